/*
 * Checks the pipe server and client over real local sockets. Most tests attach a recorder to a
 * component, drive one end, wait in RunUntil for the recorded events to reach a state and then
 * compare them. The other end is a child process, a component on the same thread or a bare socket.
 * Events arrive on the thread that owns the component, so a result caused by another thread or
 * process is waited for before it is checked. The recorder is declared before the component it is
 * attached to, so it is destroyed after it.
 */
#include "common/vxCommonPipes.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/win/NamedPipes.h"
#include "testing/TestSupport.h"

namespace {
// Repeats the alphabet, so Pattern(28) ends in "zab". Lost or shifted bytes change the text unless
// the shift is a multiple of 26. Expected texts from the peer rely on its building the same
// pattern.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

// Gives the length and a 32-bit FNV-1a hash, so an echo of a large message stays short while a
// changed byte still shows. An empty text gives "0 811c9dc5", the hash's start value. The peer's
// "got" replies have to be computed the same way to match.
std::string Summary(const std::string& t) {
    uint32_t h = 2166136261u;
    // Read as unsigned, so that a byte above 127 is not sign-extended into the upper bits of the
    // hash.
    for (unsigned char c : t)
        h = (h ^ c) * 16777619u;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%zu %08x", t.size(), h);
    return buf;
}

struct TError {
    uintptr_t Pipe;
    TPipeContext Context;
    int32_t Code;
};

// Records every event of a pipe component, in order of arrival.
struct TRecorder {
    std::vector<std::pair<uintptr_t, std::string>> Messages;
    // Where each stream stood when its handler was entered, before anything was read; a receiver
    // expects 0.
    std::vector<int64_t> StreamPositions;
    std::vector<uintptr_t> Connects, Disconnects;
    std::vector<TError> Errors;
    std::vector<uint32_t> Sent;
    std::vector<std::pair<bool, uint32_t>> Alive;
    // Takes messages, disconnects and errors in one list, which keeps their order relative to each
    // other; connects, sent notices and announcements go only into their own lists.
    std::vector<std::string> Events;

    // Copies the text out at once, because the stream and its bytes end with the call. The
    // position is noted first, since reading moves it.
    void Message(TObject*, uintptr_t pipe, TStream& s) {
        StreamPositions.push_back(s.GetPosition());
        std::string t(size_t(s.GetSize()), '\0');
        s.ReadBuffer(t.data(), int64_t(t.size()));
        Messages.emplace_back(pipe, t);
        Events.push_back("message");
    }
    void Connect(TObject*, uintptr_t pipe) { Connects.push_back(pipe); }
    void Disconnect(TObject*, uintptr_t pipe) {
        Disconnects.push_back(pipe);
        Events.push_back("disconnect");
    }
    void Error(TObject*, uintptr_t pipe, TPipeContext c, int32_t code) {
        Errors.push_back({pipe, c, code});
        Events.push_back("error");
    }
    void SentEvent(TObject*, uintptr_t, uint32_t size) { Sent.push_back(size); }
    void AliveEvent(TObject*, bool active, uint32_t id) { Alive.emplace_back(active, id); }

    // A template because server and client share these four events by name. OnPipeConnect exists
    // only on the server and OnServerAlive only on the client, so tests set those themselves. The
    // handlers keep a plain pointer to this recorder, and several components may share one.
    template <class T> void Attach(T& c) {
        c.OnPipeMessage = MakeMethod(this, &TRecorder::Message);
        c.OnPipeDisconnect = MakeMethod(this, &TRecorder::Disconnect);
        c.OnPipeError = MakeMethod(this, &TRecorder::Error);
        c.OnPipeSent = MakeMethod(this, &TRecorder::SentEvent);
    }
    // The texts received so far, without their pipes.
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (auto& m : Messages)
            t.push_back(m.second);
        return t;
    }
};

class Pipes : public ::testing::Test {
  protected:
    // Gives each test its own runtime folder for the sockets. It has to be set before a server,
    // client or peer starts, or they would look for each other in the user's real folder.
    void SetUp() override { setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1); }
    // Puts the peer program's path first, as argv[0], and the given arguments after it; its log
    // goes into the test's runtime folder.
    bool StartPeer(const std::vector<std::string>& args) {
        std::vector<std::string> argv{VX_PIPE_PEER};
        argv.insert(argv.end(), args.begin(), args.end());
        return FPeer.Start(argv, FRuntime.File("peer.log"));
    }
    static bool Send(TvxPipeClient& c, const std::string& t) { return c.Write(t.data(), int32_t(t.size())); }
    static bool Send(TvxPipeServer& s, uintptr_t pipe, const std::string& t) {
        return s.Write(pipe, t.data(), int32_t(t.size()));
    }
    // Declared before the peer so that it is destroyed after it: the folder with the log and
    // sockets outlasts the process that uses them.
    vxtest::TempDir FRuntime;
    vxtest::ChildProcess FPeer;
};

// Catches only EPipeException; another type passes through and fails the test by itself. A missing
// exception is a non-fatal failure, so the checks that follow still run.
template <class F> void ExpectPipeException(F f, const String& text) {
    try {
        f();
        ADD_FAILURE() << "no EPipeException";
    } catch (const EPipeException& e) {
        EXPECT_EQ(e.Message(), text);
    }
}
} // namespace

TEST_F(Pipes, ClientOfAServerInAnotherProcess) {
    TRecorder r;
    std::unique_ptr<TvxPipeClient> client(TvxPipeClient::CreateUnowned());
    r.Attach(*client);
    client->OnServerAlive = MakeMethod(&r, &TRecorder::AliveEvent);
    client->SetPipeName(cHXPipeName);
    // The client already exists with its handler set at this point. The server announces itself
    // when it starts, and a listener created later could miss that one notice.
    ASSERT_TRUE(StartPeer({"serve", "vxHXPipe", std::to_string(cHXPipeServerID)}));
    // The server announces itself to the other processes of the user.
    ASSERT_TRUE(RunUntil([&] { return !r.Alive.empty(); }, 10000));
    EXPECT_EQ(r.Alive[0], (std::pair<bool, uint32_t>(true, cHXPipeServerID)));
    ASSERT_TRUE(client->Connect(2000));
    EXPECT_TRUE(client->Connect()); // already connected

    // Properties cannot change under a connection.
    ExpectPipeException([&] { client->SetPipeName(u"other"); }, u"Cannot change property when client is connected!");
    ExpectPipeException([&] { client->SetServerName(u"x"); }, u"Cannot change property when client is connected!");

    const std::string big = Pattern(10000);
    EXPECT_TRUE(Send(*client, big));
    EXPECT_TRUE(Send(*client, "first"));
    EXPECT_TRUE(Send(*client, "second"));
    EXPECT_TRUE(client->Write(nullptr, 0)); // crosses the pipe, reaches no handler
    EXPECT_TRUE(Send(*client, "after"));
    for (const char* cmd : {"send 10000", "send 65535", "send 65536", "prefix 65535"})
        EXPECT_TRUE(Send(*client, cmd));
    // The queue keeps order, so each payload comes before the "wrote" line that reports its
    // result. 65536 is one above the limit: its write fails and leaves only the report. The
    // prefixed message is 65538 bytes long and passes, because the limit counts the 65535 bytes
    // after the prefix. The empty message has no entry.
    const std::vector<std::string> expected{"got " + Summary(big),
                                            "got " + Summary("first"),
                                            "got " + Summary("second"),
                                            "got " + Summary("after"),
                                            Pattern(10000),
                                            "wrote 10000 1",
                                            Pattern(65535),
                                            "wrote 65535 1",
                                            "wrote 65536 0",
                                            "PFX" + Pattern(65535),
                                            "wrote 65535 1"};
    ASSERT_TRUE(RunUntil([&] { return r.Messages.size() >= expected.size(); }, 10000));
    EXPECT_EQ(r.Texts(), expected);
    EXPECT_EQ(r.StreamPositions, std::vector<int64_t>(expected.size(), 0));
    EXPECT_EQ(r.Messages[0].first, client->GetPipe());
    // Nine writes: the pattern, "first", "second", the empty one, "after" and four commands. The
    // notices are separate from the replies and may still be on their way when the last reply is
    // in, hence a wait of their own.
    ASSERT_TRUE(RunUntil([&] { return r.Sent.size() == 9; }, 5000));
    EXPECT_EQ(r.Sent[0], 10000u);
    EXPECT_EQ(r.Sent[3], 0u); // the empty message was written

    // Only the announcement of the end is asked for here; the connection stays up and carries the
    // next command.
    EXPECT_TRUE(Send(*client, "dead"));
    ASSERT_TRUE(RunUntil([&] { return r.Alive.size() == 2; }, 5000));
    EXPECT_EQ(r.Alive[1], (std::pair<bool, uint32_t>(false, cHXPipeServerID)));

    // The server's process ends: the client reports the broken pipe and the end of the connection.
    EXPECT_TRUE(Send(*client, "quit"));
    // Waits for both events, since the error and the disconnect are reported separately.
    ASSERT_TRUE(RunUntil([&] { return !r.Errors.empty() && !r.Disconnects.empty(); }, 10000));
    EXPECT_EQ(r.Errors.size(), 1u);
    EXPECT_EQ(r.Errors[0].Context, pcWorker);
    EXPECT_EQ(r.Errors[0].Code, ERROR_BROKEN_PIPE);
    EXPECT_EQ(r.Disconnects.size(), 1u);
    EXPECT_FALSE(client->GetConnected());
    EXPECT_FALSE(Send(*client, "nobody"));
    EXPECT_EQ(FPeer.Wait(5000), 0);
    EXPECT_FALSE(client->Connect(100));
}

TEST_F(Pipes, ServerOfClientsInAnotherProcess) {
    TRecorder r;
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    r.Attach(*server);
    server->OnPipeConnect = MakeMethod(&r, &TRecorder::Connect);
    server->SetPipeName(cLQPipeName);
    server->SetServerID(cLQPipeServerID);
    EXPECT_TRUE(server->Broadcast("x", 1)); // nobody to write to
    server->SetActive(true);
    ASSERT_TRUE(server->GetActive());
    // Setting the name it already has is accepted while active; only a different name throws.
    EXPECT_NO_THROW(server->SetPipeName(u"vxLQPipe"));
    ExpectPipeException([&] { server->SetPipeName(u"other"); }, u"Cannot change property while server is active!");

    ASSERT_TRUE(StartPeer({"clients", "vxLQPipe", "3"}));
    ASSERT_TRUE(RunUntil([&] { return r.Messages.size() == 3; }, 10000));
    ASSERT_EQ(server->GetClientCount(), 3);
    EXPECT_EQ(r.Connects.size(), 3u);
    // The three clients may connect in any order, so a pipe is matched to its client by the number
    // each sends after a six-character prefix.
    std::map<std::string, uintptr_t> pipeOf; // "0".."2" -> pipe
    for (auto& [pipe, text] : r.Messages)
        pipeOf[text.substr(6)] = pipe;
    ASSERT_EQ(pipeOf.size(), 3u);
    // Emptied so that the later count covers the answers alone: one to the largest message, one to
    // the prefixed one and three to the broadcast make 5. The refused writes add none.
    r.Messages.clear();

    // The write limit of the server and the prefix form.
    const std::string max = Pattern(65535), over = Pattern(65536);
    EXPECT_FALSE(Send(*server, 12345678, "no such client"));
    EXPECT_FALSE(Send(*server, pipeOf["0"], over));
    EXPECT_TRUE(Send(*server, pipeOf["0"], max));
    EXPECT_TRUE(server->Write(pipeOf["1"], "PREFIX", 6, max.data(), int32_t(max.size())));
    // An oversized broadcast stops at the first client and reaches nobody; the next one reaches all.
    EXPECT_FALSE(server->Broadcast(over.data(), int32_t(over.size())));
    EXPECT_TRUE(server->Broadcast("b1", 2));
    ASSERT_TRUE(RunUntil([&] { return r.Messages.size() == 5; }, 10000));
    // Answers of different clients may interleave freely; order holds only within one pipe, so
    // they are grouped before comparing.
    std::map<uintptr_t, std::vector<std::string>> byPipe;
    for (auto& [pipe, text] : r.Messages)
        byPipe[pipe].push_back(text);
    EXPECT_EQ(byPipe[pipeOf["0"]], (std::vector<std::string>{"got 0 " + Summary(max), "got 0 " + Summary("b1")}));
    EXPECT_EQ(byPipe[pipeOf["1"]],
              (std::vector<std::string>{"got 1 " + Summary("PREFIX" + max), "got 1 " + Summary("b1")}));
    EXPECT_EQ(byPipe[pipeOf["2"]], (std::vector<std::string>{"got 2 " + Summary("b1")}));

    // A client that closes its end: a disconnect, no error.
    EXPECT_TRUE(Send(*server, pipeOf["1"], "bye"));
    ASSERT_TRUE(RunUntil([&] { return r.Disconnects.size() == 1; }, 10000));
    EXPECT_EQ(r.Disconnects[0], pipeOf["1"]);
    EXPECT_EQ(server->GetClientCount(), 2);
    // The whole process goes: the others end the same way.
    EXPECT_TRUE(Send(*server, pipeOf["0"], "quit"));
    ASSERT_TRUE(RunUntil([&] { return r.Disconnects.size() == 3; }, 10000));
    EXPECT_TRUE(r.Errors.empty());
    EXPECT_EQ(server->GetClientCount(), 0);
    EXPECT_TRUE(server->GetActive());
    server->SetActive(false);
    EXPECT_FALSE(server->GetActive());
}

// Runs without the fixture because no server is activated here, so no socket folder is needed.
TEST(PipeProperties, NamesAreChecked) {
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    std::unique_ptr<TvxPipeClient> client(TvxPipeClient::CreateUnowned());
    EXPECT_EQ(server->GetPipeName(), u"PipeServer");
    EXPECT_EQ(client->GetPipeName(), u"PipeServer");
    EXPECT_TRUE(server->GetDeactivateOnFree());
    // Empty, containing a backslash, and one character over the longest accepted length of 256.
    for (const String& bad : {String(), String(u"a\\b"), String(257, u'p')}) {
        ExpectPipeException([&] { server->SetPipeName(bad); }, u"Invalid pipe name specified!");
        ExpectPipeException([&] { client->SetPipeName(bad); }, u"Invalid pipe name specified!");
    }
    EXPECT_NO_THROW(server->SetPipeName(String(256, u'p')));
    EXPECT_NO_THROW(client->SetPipeName(String(256, u'p')));
    EXPECT_FALSE(client->Write("x", 1)); // not connected
    EXPECT_THROW(server->GetClients(0), EListError);
}

TEST_F(Pipes, ConnectsByLocalComputerNameAndDeactivatesCleanly) {
    TRecorder sr, cr;
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    sr.Attach(*server);
    server->SetPipeName(u"vxLocal");
    server->SetActive(true);
    char host[256] = {};
    // One byte less than the zeroed buffer, so the name stays terminated even if it is cut off.
    gethostname(host, sizeof host - 1);
    std::vector<std::unique_ptr<TvxPipeClient>> clients;
    // An empty server name means this computer, and the computer's own name has to match whatever
    // its letter case.
    for (String name : {String(), UpperCase(UTF8Decode(host)), LowerCase(UTF8Decode(host))}) {
        clients.emplace_back(TvxPipeClient::CreateUnowned());
        cr.Attach(*clients.back());
        clients.back()->SetPipeName(u"vxLocal");
        clients.back()->SetServerName(name);
        EXPECT_TRUE(clients.back()->Connect(2000)) << UTF8Encode(name);
    }
    std::unique_ptr<TvxPipeClient> remote(TvxPipeClient::CreateUnowned());
    remote->SetPipeName(u"vxLocal");
    remote->SetServerName(u"another-computer");
    EXPECT_FALSE(remote->Connect(100));
    // Connect can return before the server has entered the client in its list, so the count is
    // waited for.
    ASSERT_TRUE(RunUntil([&] { return server->GetClientCount() == 3; }, 5000));

    // One client leaves on its own: its disconnect is reported on both sides.
    clients[0]->Disconnect();
    EXPECT_FALSE(clients[0]->GetConnected());
    // Checked without waiting: Disconnect has stopped the worker and reported the end by the time
    // it returns. The server learns of it later.
    EXPECT_EQ(cr.Disconnects.size(), 1u);
    ASSERT_TRUE(RunUntil([&] { return sr.Disconnects.size() == 1; }, 5000));

    // Deactivation ends every thread and reports no error; the clients see the server go.
    server->SetActive(false);
    EXPECT_FALSE(server->GetActive());
    // The client that left by itself counted one disconnect; the two still connected bring it to
    // three.
    ASSERT_TRUE(RunUntil([&] { return server->GetClientCount() == 0 && cr.Disconnects.size() == 3; }, 5000));
    EXPECT_TRUE(sr.Errors.empty());
    EXPECT_EQ(sr.Disconnects.size(), 1u); // none reported while shutting down
    // ...and it can serve again.
    server->SetActive(true);
    EXPECT_TRUE(clients[1]->Connect(2000));
    ASSERT_TRUE(RunUntil([&] { return server->GetClientCount() == 1; }, 5000));
    server.reset(); // destroying an active server with a client
    ASSERT_TRUE(RunUntil([&] { return !clients[1]->GetConnected(); }, 5000));
}

// A last message before leaving: waiting until it is written lets none go, even while the notices of
// earlier writes still wait in this thread's queue, and a pipe without a connection has nothing to wait for.
TEST_F(Pipes, WaitingUntilWrittenLosesNoMessageBeforeTheClientGoes) {
    TRecorder sr;
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    sr.Attach(*server);
    server->SetPipeName(u"vxLeave");
    server->SetActive(true);
    std::unique_ptr<TvxPipeClient> idle(TvxPipeClient::CreateUnowned());
    idle->SetPipeName(u"vxLeave");
    EXPECT_FALSE(idle->WaitWritten(100));
    // Repeated because a lost last message would depend on timing and might not show in a single
    // round.
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<TvxPipeClient> client(TvxPipeClient::CreateUnowned());
        client->SetPipeName(u"vxLeave");
        ASSERT_TRUE(client->Connect(2000));
        // Messages pile up over the rounds, so each round counts its five from here.
        const size_t before = sr.Messages.size();
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(Send(*client, "m" + std::to_string(i) + " " + Pattern(size_t(1000 * i))));
        EXPECT_TRUE(client->WaitWritten(10000)) << round;
        // Destroyed straight after the wait: what has gone into the pipe must still reach the
        // server after its sender is gone.
        client.reset();
        ASSERT_TRUE(RunUntil([&] { return sr.Messages.size() == before + 5; }, 5000)) << round;
        EXPECT_EQ(sr.Messages.back().second.substr(0, 3), "m4 ");
    }
}

TEST_F(Pipes, AnOversizedMessageEndsTheConnection) {
    TRecorder r;
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    r.Attach(*server);
    server->SetPipeName(u"vxLimit");
    server->SetActive(true);
    // A bare socket stands in for the client component, so that a header can be sent that is not
    // followed by a message.
    int fd = ConnectPipe(u"vxLimit", 2000);
    ASSERT_GE(fd, 0);
    // All bits set reads as 4294967295 in either byte order. The server has to end the connection
    // on these four bytes alone, since no payload follows.
    const uint8_t header[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(send(fd, header, 4, MSG_NOSIGNAL), 4);
    ASSERT_TRUE(RunUntil([&] { return r.Disconnects.size() == 1; }, 5000));
    // Only the disconnect was waited for, so this also requires the error to be reported no later
    // than the disconnect.
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_EQ(r.Errors[0].Context, pcWorker);
    EXPECT_EQ(r.Errors[0].Code, ERROR_INVALID_DATA);
    EXPECT_TRUE(r.Messages.empty());
    ClosePipe(fd);
}

TEST_F(Pipes, AProcessOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    TRecorder r;
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    r.Attach(*server);
    server->SetPipeName(u"vxGuarded");
    server->SetActive(true);
    const std::string path = PipeSocketPath(u"vxGuarded");
    // The listener runs on its own thread, so the socket file may appear some time after SetActive
    // returns; the chmod below needs it to exist.
    ASSERT_TRUE(RunUntil([&] { return access(path.c_str(), F_OK) == 0; }, 5000));
    // Only the credential check stands in the way once the folders are open to the other user.
    const std::string dir = FRuntime.Path();
    // 0711 lets others pass through a folder without listing it; connecting to the socket also
    // needs write permission on the socket file.
    for (const std::string& d : {dir, dir + "/vx", dir + "/vx/pipes"})
        chmod(d.c_str(), 0711);
    chmod(path.c_str(), 0666);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(2);
        pollfd p{fd, POLLIN, 0};
        uint8_t b = 0;
        // Exit codes tell the stages apart: 3 the user could not be changed, 2 the connect failed,
        // 1 connected but no byte came, 0 a byte was received. A closed connection also wakes
        // poll, but recv then returns 0, which gives 1. _exit skips the exit handlers and buffers
        // copied from the parent.
        _exit(poll(&p, 1, 5000) == 1 && recv(fd, &b, 1, 0) == 1 ? 0 : 1);
    }
    ASSERT_TRUE(RunUntil([&] { return !r.Errors.empty(); }, 5000));
    EXPECT_EQ(r.Errors[0].Context, pcListener);
    EXPECT_EQ(r.Errors[0].Code, ERROR_ACCESS_DENIED);
    EXPECT_EQ(server->GetClientCount(), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1); // connected, never greeted
    for (const std::string& d : {dir, dir + "/vx", dir + "/vx/pipes"})
        chmod(d.c_str(), 0700);
}

TEST_F(Pipes, ListeningPausesAbove101ThreadsAndResumes) {
    std::unique_ptr<TvxPipeServer> server(TvxPipeServer::CreateUnowned());
    server->SetPipeName(u"vxMany");
    server->SetActive(true);
    std::vector<std::unique_ptr<TvxPipeClient>> clients;
    // Keeps the client even when Connect fails, so indexes follow the order of attempts: 0 to 101
    // are the served clients and the refused ones come after them.
    auto connectOne = [&](uint32_t waitMs) {
        clients.emplace_back(TvxPipeClient::CreateUnowned());
        clients.back()->SetPipeName(u"vxMany");
        return clients.back()->Connect(waitMs);
    };
    // 101 clients and the listener are 102 threads: the 102nd client is still served, then listening stops.
    for (int i = 0; i < 102; ++i)
        ASSERT_TRUE(connectOne(5000)) << i;
    ASSERT_TRUE(RunUntil([&] { return server->GetClientCount() == 102; }, 10000));
    EXPECT_FALSE(connectOne(200));
    EXPECT_TRUE(server->GetActive());
    // The first departure still finds more than 100 threads: no listening yet.
    clients[0]->Disconnect();
    ASSERT_TRUE(RunUntil([&] { return server->GetClientCount() == 101; }, 10000));
    EXPECT_FALSE(connectOne(200));
    // Waits for each departure before the next, so the count falls in single steps: 100 after the
    // second client has left, 99 after the third.
    for (int i = 1; i <= 2; ++i) {
        clients[size_t(i)]->Disconnect();
        ASSERT_TRUE(RunUntil([&] { return server->GetClientCount() == 101 - i; }, 10000));
    }
    // By the third departure at most 100 are counted: listening has resumed.
    EXPECT_TRUE(RunUntil([&] { return connectOne(200); }, 10000));
    // Deactivation waits at most a second; threads that take longer still end and leave the list.
    server->SetActive(false);
    EXPECT_FALSE(server->GetActive());
    EXPECT_TRUE(RunUntil([&] { return server->GetClientCount() == 0; }, 10000));
}
