// Test entry point: the thread that runs main is the program's main thread, as in the programs, and an exception
// logged that the running test did not declare fails it. The tests run in a private home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "testing/ExpectLoggedExceptions.h"

namespace {

// HOME, the XDG folders and TMPDIR point into one folder made for the run and removed at its end, so that no
// test reads or writes the user's own data and settings, and nothing a test forgets stays in the shared
// temporary folder. Children the tests start inherit it.
class TPrivateHome {
  public:
    TPrivateHome() {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/vxhome-XXXXXX";
        if (!mkdtemp(base.data())) return;
        // Others may pass through to the temporary folder (not list it), as through the shared one: tests run
        // processes of another user against sockets in their own folders there.
        ::chmod(base.c_str(), 0711);
        FBase = base;
        FOwner = getpid();
        for (const auto& [variable, folder] : {std::pair{"HOME", "home"},
                                               {"XDG_CONFIG_HOME", "home/.config"},
                                               {"XDG_DATA_HOME", "home/.local/share"},
                                               {"XDG_STATE_HOME", "home/.local/state"},
                                               {"XDG_CACHE_HOME", "home/.cache"},
                                               {"XDG_RUNTIME_DIR", "run"},
                                               {"TMPDIR", "tmp"}}) {
            const std::string path = FBase + "/" + folder;
            std::error_code ec;
            std::filesystem::create_directories(path, ec);
            ::chmod(path.c_str(), std::string(variable) == "TMPDIR" ? 0711 : 0700);
            setenv(variable, path.c_str(), 1);
        }
    }
    ~TPrivateHome() {
        if (FBase.empty() || FOwner != getpid()) return;
        std::error_code ec;
        std::filesystem::remove_all(FBase, ec);
    }
    TPrivateHome(const TPrivateHome&) = delete;
    TPrivateHome& operator=(const TPrivateHome&) = delete;

  private:
    std::string FBase;
    pid_t FOwner = 0;
};

} // namespace

int main(int argc, char** argv) {
    const TPrivateHome home;
    InitMainThread();
    SetProgramArguments(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vxtest::InstallLoggedExceptionCheck();
    const int result = RUN_ALL_TESTS();
    vxtest::RemoveLoggedExceptionCheck();
    return result;
}
