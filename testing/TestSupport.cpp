/*
 * Runs external programs as child processes for tests and gives them what they need around them:
 * temporary folders, loopback ports, window lookups, swapped program arguments and thread figures
 * from /proc. Commands flow from RunCommand through ChildProcess, which finds the executable with
 * FindProgram, sends its output to a file in a TempDir and reads that file back once the wait is
 * over. Cleanup rests on destructors, so the order in which these objects are declared matters.
 * Waiting is done by polling against a steady clock, which changes to the system time do not
 * disturb.
 */
#include "testing/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

extern char** environ;

namespace vxtest {

// Only the exact text "true" counts: CI=1 or CI=TRUE answers false.
bool UnderCI() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// A name with a slash is taken as a path and checked as it stands, without a search. Otherwise the
// first executable match in PATH order wins.
std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::stringstream ss(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::string p = dir + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    // An ordinary user's PATH often leaves these folders out, though servers may be installed
    // there.
    for (const char* d : {"/usr/sbin", "/sbin"}) {
        std::string p = std::string(d) + "/" + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
}

std::string SourceDir() {
    const char* d = std::getenv("VX_SOURCE_DIR");
    return d ? d : VX_SOURCE_ROOT;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vxtest-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
    // writable buffer.
    char* p = mkdtemp(tmpl.data());
    if (!p) throw std::runtime_error("mkdtemp failed");
    FPath = p;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports failure without throwing a filesystem error, which would end the
    // program if it left a destructor.
    std::filesystem::remove_all(FPath, ec);
}

String TempDir::UPath() const {
    return UTF8Decode(FPath + "/");
}

// The port in the address stays 0, so bind lets the kernel pick a free one and getsockname reads
// it back. Closing the socket gives up the claim: the caller should use the number soon, as
// another process can take it.
int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(s);
    return port;
}

bool WaitPort(int port, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::string& outputFile) {
    // FPid holds one child only, so an earlier one is ended before its pid is overwritten.
    Stop();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    const std::string out = outputFile.empty() ? "/dev/null" : outputFile;
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard error shares the open file of standard output, so both land in one file in the
    // order written. This must follow the action that opens descriptor 1.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::string exe = FindProgram(argv.at(0));
    // posix_spawn does not search PATH and needs some path to try; with the bare name a missing
    // program normally shows up as a failed start.
    if (exe.empty()) exe = argv[0];
    int rc = posix_spawn(&FPid, exe.c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) FPid = -1;
    return rc == 0;
}

// The child is checked before the deadline, so a time-out of 0 is a single look without sleeping.
// After a time-out FPid is kept and Wait can be called again; -1 also comes back when there is no
// child.
int ChildProcess::Wait(int timeoutMs) {
    if (FPid <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        int status = 0;
        pid_t r = waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            // Once reaped, the pid may be given to another process, so it is forgotten here and
            // Stop cannot signal a stranger.
            FPid = -1;
            // Death by a signal follows the shell's convention: SIGKILL, number 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    // Wait clears FPid when it reaps the child, so a pid still set here means SIGTERM was not
    // enough. Both waits together can take about ten seconds.
    if (Wait(5000) == -1 && FPid > 0) {
        kill(FPid, SIGKILL);
        Wait(5000);
    }
    FPid = -1;
}

std::string ReadFileBytes(const std::string& path) {
    // In one read: byte by byte, tens of megabytes of raw video take many seconds in a sanitizer build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at the end, the stream's position is the file's size; it is -1 when the open failed.
    // Files in /proc report 0 even when they have content, hence the second way of reading.
    const std::streamoff size = in.tellg();
    if (size <= 0) { // empty, or a file that tells no size
        std::ifstream again(path, std::ios::binary);
        std::string bytes;
        try {
            bytes.assign(std::istreambuf_iterator<char>(again), {});
        } catch (const std::exception&) {
            // A file of /proc whose process ended while it was read: what came before stands.
        }
        return bytes;
    }
    std::string bytes(size_t(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    // If the file shrank after its size was taken, the unread zero bytes are cut off.
    bytes.resize(size_t(in.gcount()));
    return bytes;
}

int RunCommand(const std::vector<std::string>& argv, std::string* output, int timeoutMs) {
    TempDir dir;
    std::string outFile = dir.File("out.txt");
    // Declared after the folder and so destroyed before it: a command that timed out is stopped
    // here, after its output so far was read, and before its output file is removed.
    ChildProcess p;
    if (!p.Start(argv, outFile)) return -1;
    int rc = p.Wait(timeoutMs);
    if (output) *output = ReadFileBytes(outFile);
    return rc;
}

std::vector<std::string> WindowIds(const std::string& xdotoolOutput) {
    std::vector<std::string> ids;
    std::istringstream lines(xdotoolOutput);
    // A line must be digits throughout: "4194311" is kept, while an error line that merely
    // contains a number is dropped.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) ids.push_back(line);
    return ids;
}

std::string WaitForWindowId(const std::vector<std::string>& searchArgs, int timeoutMs) {
    std::vector<std::string> argv{FindProgram("xdotool"), "search"};
    argv.insert(argv.end(), searchArgs.begin(), searchArgs.end());
    std::string id;
    // A look every 100 ms: the main loop runs in between.
    auto next = std::chrono::steady_clock::now();
    RunUntil(
        [&] {
            if (std::chrono::steady_clock::now() < next) return false;
            next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            std::string output;
            // The exit status is ignored, since only a printed id counts as success. Each search
            // may hold up the main loop for as long as xdotool runs, at most about ten seconds
            // before it is stopped.
            RunCommand(argv, &output, 10000);
            const std::vector<std::string> ids = WindowIds(output);
            if (!ids.empty()) id = ids.front();
            return !id.empty();
        },
        uint32_t(timeoutMs));
    return id;
}

namespace {

void SetArguments(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    SetProgramArguments(int(argv.size()), argv.data());
}

} // namespace

ProgramArgumentsScope::ProgramArgumentsScope(const std::vector<std::string>& arguments) {
    // Index 0, the program's name, is saved too, so a ParamCount of 2 gives three strings. The new
    // list likewise replaces everything from index 0 on.
    for (int i = 0; i <= ParamCount(); ++i)
        FSaved.push_back(UTF8Encode(ParamStr(i)));
    SetArguments(arguments);
}

ProgramArgumentsScope::~ProgramArgumentsScope() {
    SetArguments(FSaved);
}

TThreadActivity ThreadActivity(const std::string& lName) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Linux keeps at most 15 bytes of a thread's name in comm, so a longer lName never
        // matches.
        if (name != lName) continue;
        TThreadActivity t;
        t.Found = true;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name stands in parentheses and may itself hold spaces or ')', so the last ')' is the
        // one that ends it. In "12 (a) b) S 1" the state S is two characters after it.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size()) t.State = line[close + 2];
        std::ifstream status(e.path() / "status");
        std::string key;
        while (status >> key)
            if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
                uint64_t n = 0;
                status >> n;
                t.Switches += n;
                // The first letter tells the two counters apart: 40 voluntary and 3 nonvoluntary
                // switches give Waits 40 and Switches 43.
                if (key[0] == 'v') t.Waits = n;
            }
        return t;
    }
    return {};
}

} // namespace vxtest
