// The other process of the pipe tests: a server or a set of clients that answer what they receive.
//   vx_pipe_peer serve <pipe> <server id>   serve, announce, answer each message (see Answer)
//   vx_pipe_peer clients <pipe> <count>     connect <count> clients, each says "hello <i>" and answers
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/vxCommonPipes.h"
#include "platform/rtl/Threads.h"

namespace {
std::string Text(TStream& s) {
    std::string t(size_t(s.GetSize()), '\0');
    s.ReadBuffer(t.data(), int64_t(t.size()));
    return t;
}

uint32_t Hash(const std::string& t) {
    uint32_t h = 2166136261u;
    for (unsigned char c : t)
        h = (h ^ c) * 16777619u;
    return h;
}

std::string Summary(const std::string& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%zu %08x", t.size(), Hash(t));
    return buf;
}

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

struct TServe {
    TvxPipeServer* Server = nullptr;
    bool Quit = false;
    void Reply(uintptr_t pipe, const std::string& t) { Server->Write(pipe, t.data(), int32_t(t.size())); }
    // "send N": a message of N pattern bytes, then "wrote N <0|1>"; "prefix N": the same after "PFX";
    // "dead": announce the end; "quit": leave at once; anything else: "got <length> <hash>".
    void Message(TObject*, uintptr_t pipe, TStream& stream) {
        const std::string t = Text(stream);
        if (t.rfind("send ", 0) == 0 || t.rfind("prefix ", 0) == 0) {
            const bool prefix = t[0] == 'p';
            const size_t n = std::stoul(t.substr(prefix ? 7 : 5));
            const std::string data = Pattern(n);
            const bool ok = prefix ? Server->Write(pipe, "PFX", 3, data.data(), int32_t(n))
                                   : Server->Write(pipe, data.data(), int32_t(n));
            Reply(pipe, "wrote " + std::to_string(n) + (ok ? " 1" : " 0"));
        } else if (t == "dead") {
            Server->BroadcastDead();
        } else if (t == "quit") {
            std::_Exit(0); // the server disappears as a process that ends does
        } else {
            Reply(pipe, "got " + Summary(t));
        }
    }
};

int Serve(const String& pipe, uint32_t id) {
    TServe s;
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    s.Server = server.get();
    server->SetPipeName(pipe);
    server->SetServerID(int32_t(id));
    server->OnPipeMessage = MakeMethod(&s, &TServe::Message);
    server->SetActive(true);
    server->BroadcastAlive();
    RunUntil([&] { return s.Quit; }, 60000);
    return 0;
}

struct TClients {
    std::vector<std::unique_ptr<TvxPipeClient>> Clients;
    int Index(TObject* sender) {
        for (size_t i = 0; i < Clients.size(); ++i)
            if (Clients[i].get() == sender) return int(i);
        return -1;
    }
    // "bye": this client disconnects; "quit": leave at once; anything else: "got <i> <length> <hash>".
    void Message(TObject* sender, uintptr_t, TStream& stream) {
        const std::string t = Text(stream);
        const int i = Index(sender);
        auto& c = *Clients[size_t(i)];
        if (t == "bye")
            c.Disconnect();
        else if (t == "quit")
            std::_Exit(0);
        else {
            const std::string r = "got " + std::to_string(i) + " " + Summary(t);
            c.Write(r.data(), int32_t(r.size()));
        }
    }
    bool AnyConnected() const {
        for (auto& c : Clients)
            if (c->GetConnected()) return true;
        return false;
    }
};

int Clients(const String& pipe, int count) {
    TClients s;
    for (int i = 0; i < count; ++i) {
        s.Clients.emplace_back(TvxPipeClient::CreateUnowned());
        auto& c = *s.Clients.back();
        c.SetPipeName(pipe);
        c.OnPipeMessage = MakeMethod(&s, &TClients::Message);
        if (!RunUntil([&] { return c.Connect(1000); }, 10000)) return 2;
        const std::string hello = "hello " + std::to_string(i);
        c.Write(hello.data(), int32_t(hello.size()));
    }
    RunUntil([&] { return !s.AnyConnected(); }, 60000);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    InitMainThread();
    if (argc != 4) return 64;
    const std::string mode = argv[1];
    const String pipe = UTF8Decode(argv[2]);
    if (mode == "serve") return Serve(pipe, uint32_t(std::stoul(argv[3])));
    if (mode == "clients") return Clients(pipe, std::stoi(argv[3]));
    return 64;
}
