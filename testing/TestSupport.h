// Helpers shared by the tests: private temporary folders, free loopback ports, child processes and
// the rule for missing peers (skip outside CI, fail under CI=true).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/rtl/Types.h"

namespace vxtest {

// True when running under CI (CI=true): a missing peer is then a failure, not a skip.
bool UnderCI();
// Path of a program on PATH, or empty.
std::string FindProgram(const std::string& name);
// The project's source folder (for fixtures): VX_SOURCE_DIR, else the one the tests were built from, so that a
// test binary run by hand from any folder finds them too.
std::string SourceDir();

// A private folder (mode 0700) removed with its content at the end of the scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return FPath; }
    String UPath() const; // with a trailing '/'
    std::string File(const std::string& name) const { return FPath + "/" + name; }

  private:
    std::string FPath;
};

// A loopback port that was free a moment ago.
int FreePort();
// Waits until 127.0.0.1:port accepts connections.
bool WaitPort(int port, int timeoutMs = 10000);

// A child process started without a shell; stopped (TERM, then KILL) at the end of the scope.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // stdin from /dev/null; stdout and stderr to the given file (or /dev/null when empty).
    bool Start(const std::vector<std::string>& argv, const std::string& outputFile = {});
    void Stop();
    // Waits for exit; answers the exit status, or -1 on time-out.
    int Wait(int timeoutMs);
    pid_t Pid() const { return FPid; }

  private:
    pid_t FPid = -1;
};

// The whole content of a file as bytes (empty when it cannot be read).
std::string ReadFileBytes(const std::string& path);

// The first thread of this process with the given name: its state letter in /proc ('S' while it sleeps) and
// how often it was switched out so far, by its own waits (Waits) and by those and the scheduler (Switches).
struct TThreadActivity {
    bool Found = false;
    char State = 0;
    uint64_t Waits = 0;
    uint64_t Switches = 0;
};
TThreadActivity ThreadActivity(const std::string& lName);

// Runs a command (argument list, no shell) and answers its exit status; output goes to `output`.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr, int timeoutMs = 60000);

// The window ids among the lines xdotool printed. A window that goes away while xdotool looks at it makes
// xdotool print an X error ("BadWindow") before or in place of the ids: such lines are no ids.
std::vector<std::string> WindowIds(const std::string& xdotoolOutput);

// The first window that `xdotool search <searchArgs>` finds, asked again from the main loop until one shows
// or timeoutMs is up (empty then). In place of xdotool's own --sync, which waits without end when the window
// never comes, ends at once with an X error when another window goes away while it looks, and keeps the main
// loop from running (so a window of the test's own process cannot show) while it waits.
std::string WaitForWindowId(const std::vector<std::string>& searchArgs, int timeoutMs);

// The program's arguments (ParamStr) are `arguments` for the scope's life, then the old ones again.
class ProgramArgumentsScope {
  public:
    explicit ProgramArgumentsScope(const std::vector<std::string>& arguments);
    ~ProgramArgumentsScope();
    ProgramArgumentsScope(const ProgramArgumentsScope&) = delete;
    ProgramArgumentsScope& operator=(const ProgramArgumentsScope&) = delete;

  private:
    std::vector<std::string> FSaved;
};

} // namespace vxtest

// Skips the test outside CI, fails it under CI, when `program` is not installed.
#define VX_REQUIRE_PROGRAM(program)                                                                                    \
    do {                                                                                                               \
        if (::vxtest::FindProgram(program).empty()) {                                                                  \
            if (::vxtest::UnderCI()) FAIL() << "missing test peer: " << (program);                                     \
            GTEST_SKIP() << "missing test peer: " << (program) << " (scripts/install-deps.sh)";                        \
        }                                                                                                              \
    } while (0)
