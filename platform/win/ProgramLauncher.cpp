// posix_spawn with an argument vector: no shell ever sees the arguments.
#include "platform/win/ProgramLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

extern char** environ;

// A name with a slash is not searched for but given back unchanged if it can be run. Otherwise the
// folders of PATH are tried in order and the first match wins.
String FindProgramOnPath(const String& lName) {
    const std::string name = UTF8Encode(lName);
    if (name.empty()) return {};
    auto executable = [](const std::string& p) {
        struct stat st {};
        // Folders pass the X_OK test as well, so the file type is checked too.
        return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
    };
    if (name.find('/') != std::string::npos) return executable(name) ? lName : String();
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t pos = 0;
    // The comparison includes the end, so that an empty last entry counts. An empty entry means
    // the current folder: "/usr/bin::/opt" tries /usr/bin, then ".", then /opt, and "/bin:" ends
    // with ".".
    while (pos <= dirs.size()) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(pos, end - pos);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (executable(candidate)) return UTF8Decode(candidate);
        pos = end + 1;
    }
    return {};
}

namespace {

// Blocks until the child ends and collects it, so that no zombie stays behind. A signal that
// interrupts the wait only repeats it. Each successful Spawn is followed by one such call, here or
// on a reaper thread.
int WaitStatus(pid_t lPid) {
    int status = 0;
    while (waitpid(lPid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Starts the program at lExe with lArguments (the first one its name) and standard input from
// /dev/null; lActions adds the caller's own file actions. Answers posix_spawn's error code.
int Spawn(const String& lExe, const std::vector<String>& lArguments, pid_t& lPid,
          const std::function<void(posix_spawn_file_actions_t&)>& lActions = {}) {
    std::vector<std::string> args;
    for (const String& a : lArguments)
        args.push_back(UTF8Encode(a));
    // The pointers are taken only once args is complete: growing that vector moves its strings,
    // and pointers into short ones would dangle. args has to outlive the posix_spawn call.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // File actions run in the order they were added, so a caller's action on descriptor 0 comes
    // later and replaces /dev/null.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (lActions) lActions(fa);
    lPid = -1;
    const std::string path = UTF8Encode(lExe);
    // The path is used as it is, without another search. Errors come back as the return value and
    // not in errno, which is why callers hand rc to strerror.
    const int rc = posix_spawn(&lPid, path.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc;
}

} // namespace

bool LaunchProgram(const std::vector<String>& lArguments, bool lWait, String& lError) {
    lError.clear();
    if (lArguments.empty()) {
        lError = u"No program given";
        return false;
    }
    const String exe = FindProgramOnPath(lArguments[0]);
    if (exe.empty()) {
        lError = u"Program not found: " + lArguments[0];
        return false;
    }
    pid_t pid = -1;
    // The program gets lArguments[0] as its own name just as the caller wrote it, even when exe is
    // the longer path found for it.
    if (const int rc = Spawn(exe, lArguments, pid); rc != 0) {
        lError = UTF8Decode(std::strerror(rc));
        return false;
    }
    if (!lWait) {
        // The thread outlives this call, so it holds the pid by value. Without it the ended child
        // would stay a zombie until this process ends.
        std::thread([pid] { WaitStatus(pid); }).detach();
        return true;
    }
    const int status = WaitStatus(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    // The exit code has a meaning only after a normal exit, and the signal number only when a
    // signal ended the program.
    lError = WIFEXITED(status) ? Format(u"%s exited with %d", {lArguments[0], WEXITSTATUS(status)})
                               : Format(u"%s ended by signal %d", {lArguments[0], WTERMSIG(status)});
    return false;
}

namespace {

// Reads a child's output until the child closes it (true), or until the time runs out, the output outgrows
// lMaxBytes or lGiveUp says so (false). lGiveUp is asked at least every 100 ms.
bool ReadUntilClosed(int lFd, uint32_t lTimeoutMs, size_t lMaxBytes, std::string& lOutput,
                     const std::function<bool()>& lGiveUp) {
    // A fixed end point on the steady clock: neither retries nor a change of the system time can
    // stretch the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lTimeoutMs);
    char buffer[4096];
    for (;;) {
        if (lGiveUp && lGiveUp()) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{lFd, POLLIN, 0};
        // With lGiveUp the wait is cut into slices: 5000 ms left gives a poll of 100 ms, 80 ms
        // left one of 80. Without it a single poll may use all the time left.
        const int ready = poll(&p, 1, int(std::min<int64_t>(left, lGiveUp ? 100 : INT32_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        if (ready == 0) continue;
        const ssize_t n = ::read(lFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Zero means that every writing end is closed, the one way to succeed; a negative count is
        // a read error.
        if (n <= 0) return n == 0;
        // Output of exactly lMaxBytes still passes. A piece that would go beyond is dropped whole:
        // with a limit of 5000, 4096 bytes followed by 1000 fail, and lOutput keeps the first
        // 4096.
        if (lOutput.size() + size_t(n) > lMaxBytes) return false;
        lOutput.append(buffer, size_t(n));
    }
}

} // namespace

bool RunProgramForOutput(const std::vector<String>& lArguments, uint32_t lTimeoutMs, std::string& lOutput,
                         size_t lMaxBytes) {
    lOutput.clear();
    const String exe = lArguments.empty() ? String() : FindProgramOnPath(lArguments[0]);
    if (exe.empty()) return false;
    int fds[2];
    // Both ends close on exec, so the program keeps only the copy that dup2 makes as descriptor 1.
    // The parent closes its own writing end after the spawn, since the end of the output shows
    // only when no writer is left.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t pid = -1;
    const int rc = Spawn(exe, lArguments, pid, [&](posix_spawn_file_actions_t& fa) {
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    });
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    const bool complete = ReadUntilClosed(fds[0], lTimeoutMs, lMaxBytes, lOutput, {});
    ::close(fds[0]);
    // The kill has to come before the wait, which would otherwise last as long as the program
    // chooses to run.
    if (!complete) kill(pid, SIGKILL);
    const int status = WaitStatus(pid);
    return complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool SpawnProgram(const std::vector<String>& lArguments, const String& lFolder, int32_t& lPid, String& lError) {
    lPid = 0;
    lError.clear();
    const String exe = lArguments.empty() ? String() : FindProgramOnPath(lArguments[0]);
    if (exe.empty()) {
        lError = lArguments.empty() ? String(u"No program given") : u"Program not found: " + lArguments[0];
        return false;
    }
    const std::string folder = UTF8Encode(lFolder);
    pid_t pid = -1;
    const int rc = Spawn(exe, lArguments, pid, [&](posix_spawn_file_actions_t& fa) {
        // The change of folder happens in the child alone; this process stays where it is.
        if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, folder.c_str());
    });
    if (rc != 0) {
        lError = UTF8Decode(std::strerror(rc));
        return false;
    }
    // Set only after a successful start, so lPid is 0 on every failure.
    lPid = int32_t(pid);
    std::thread([pid] { WaitStatus(pid); }).detach();
    return true;
}

bool RunProgramWithInput(const String& lExe, const std::string& lInput, uint32_t lTimeoutMs,
                         const std::function<bool()>& lStopped, std::string& lOutput, size_t lMaxBytes,
                         uint32_t lCpuLimitMs) {
    lOutput.clear();
    // The input waits in a memory file: a pipe would block on a large input, or raise SIGPIPE when the
    // program ends before reading it all.
    const int in = memfd_create("vx-input", MFD_CLOEXEC);
    if (in < 0) return false;
    // A write may take only part of the input, so the loop goes on from where it stopped. Empty
    // input skips the loop, and the program meets the end of its input at once.
    for (size_t written = 0; written < lInput.size();) {
        const ssize_t n = ::write(in, lInput.data() + written, lInput.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(in);
            return false;
        }
        written += size_t(n);
    }
    // The child's descriptor shares this file position; without the rewind it would start reading
    // behind the input.
    lseek(in, 0, SEEK_SET);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ::close(in);
        return false;
    }
    pid_t pid = -1;
    // lExe is not looked up on PATH, and it serves as the program's only argument, its name.
    const int rc = Spawn(lExe, {lExe}, pid, [&](posix_spawn_file_actions_t& fa) {
        posix_spawn_file_actions_adddup2(&fa, in, 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    });
    ::close(in);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return false;
    }
    clockid_t cpuClock{};
    // The child has not been collected yet, so its pid still belongs to it even if it has already
    // ended.
    const bool cpuLimited = lCpuLimitMs > 0 && clock_getcpuclockid(pid, &cpuClock) == 0;
    // Whole milliseconds are compared, and only more than the limit counts: 1 s and 500,999,999 ns
    // make 1500, which a limit of 1500 still allows.
    auto overCpu = [&] {
        timespec ts{};
        return cpuLimited && clock_gettime(cpuClock, &ts) == 0 &&
               int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000 > int64_t(lCpuLimitMs);
    };
    // Both conditions are asked between polls, so a program can overrun its processor time for up
    // to about 100 ms before it is stopped.
    const bool complete =
        ReadUntilClosed(out[0], lTimeoutMs, lMaxBytes, lOutput, [&] { return (lStopped && lStopped()) || overCpu(); });
    ::close(out[0]);
    if (!complete) kill(pid, SIGKILL);
    const int status = WaitStatus(pid);
    return complete && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
