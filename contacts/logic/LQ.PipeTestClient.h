// Tests only: a client of the contact-list program's pipe outside the process, played by socat on the pipe's
// socket. Messages go in length-prefixed as the pipes carry them; what comes back is read from socat's
// output while the test serves its main loop.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client/logic/pipes/Shared.XMLCommon.h"
#include "common/vxCommonPipes.h"
#include "platform/rtl/Threads.h"
#include "platform/win/NamedPipes.h"
#include "testing/TestSupport.h"

extern char** environ;

namespace lqtest {

// One received message: its name and its parameters in order.
struct TPipeMessage {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Params;
    std::string Param(const std::string& lName) const {
        for (const auto& [k, v] : Params)
            if (k == lName) return v;
        return "<none>";
    }
};

class SocatPipeClient {
  public:
    explicit SocatPipeClient(const std::string& lOutputFile) : FOutput(lOutputFile) {}
    ~SocatPipeClient() { Stop(); }
    SocatPipeClient(const SocatPipeClient&) = delete;
    SocatPipeClient& operator=(const SocatPipeClient&) = delete;

    bool Start() {
        const std::string socat = vxtest::FindProgram("socat");
        if (socat.empty()) return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
        posix_spawn_file_actions_addopen(&fa, 1, FOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const std::string target = "UNIX-CONNECT:" + PipeSocketPath(cLQPipeName);
        std::vector<std::string> args{socat, "-b65536", "-", target};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&FPid, socat.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[0]);
        FIn = fds[1];
        if (rc != 0) FPid = -1;
        // Connected once the server's greeting has arrived.
        return FPid > 0 && RunUntil([&] { return !vxtest::ReadFileBytes(FOutput).empty(); }, 20000);
    }
    void Send(const std::string& lXml) {
        const TBytes bytes = EncodePipeMessage(nullptr, 0, lXml.data(), lXml.size());
        ssize_t n = ::write(FIn, bytes.data(), bytes.size());
        (void)n;
    }
    // Every message received so far.
    std::vector<TPipeMessage> Received() const {
        const std::string bytes = vxtest::ReadFileBytes(FOutput);
        std::vector<TPipeMessage> out;
        size_t at = 1; // the greeting
        while (at + 4 <= bytes.size()) {
            const uint32_t n = uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
                               uint32_t(uint8_t(bytes[at + 3])) << 24;
            if (at + 4 + n > bytes.size()) break;
            TvxDeserializer d;
            d.Deserialize(TBytes(bytes.begin() + long(at + 4), bytes.begin() + long(at + 4 + n)));
            TPipeMessage m;
            if (const TvxXmlElement* root = d.GetRoot()) {
                m.Name = UTF8Encode(root->GetAttributeAsString(u"name"));
                for (const TvxXmlElement* child : *root)
                    m.Params.emplace_back(UTF8Encode(child->GetAttributeAsString(u"name")),
                                          UTF8Encode(child->GetContentAsString()));
            }
            out.push_back(m);
            at += 4 + n;
        }
        return out;
    }
    // Serves the main loop until lCount messages have come.
    bool WaitFor(size_t lCount, uint32_t lTimeoutMs = 20000) const {
        return RunUntil([&] { return Received().size() >= lCount; }, lTimeoutMs);
    }
    void Stop() {
        if (FIn >= 0) ::close(FIn);
        FIn = -1;
        if (FPid <= 0) return;
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FPid = -1;
    }

  private:
    std::string FOutput;
    pid_t FPid = -1;
    int FIn = -1;
};

// A command message as the programs write it.
inline std::string Command(const std::string& lName,
                           const std::vector<std::pair<std::string, std::string>>& lParams = {}) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<command name=\"" + lName + "\">";
    for (const auto& [k, v] : lParams)
        xml += "<param name=\"" + k + "\">" + v + "</param>";
    return xml + "</command>";
}

} // namespace lqtest
