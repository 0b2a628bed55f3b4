// A real window under Xvfb with openbox: xdotool's mouse and keys (through XTEST) reach the tree.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Sets an environment variable for the scope (children inherit it), then puts the old value back.
class TScopedEnv {
  public:
    TScopedEnv(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old, FHad = true;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (FHad)
            setenv(FName, FOld.c_str(), 1);
        else
            unsetenv(FName);
    }

  private:
    const char* FName;
    std::string FOld;
    bool FHad = false;
};

std::string Output(const std::string& file) {
    return vxtest::ReadFileBytes(file);
}

TEST(FmxWindow, XdotoolMouseAndKeysReachTheControls) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("openbox");
    VX_REQUIRE_PROGRAM("xdotool");
    VX_REQUIRE_PROGRAM("xprop");
    vxtest::TempDir dir;
    // A display number nobody uses: the socket and lock files tell.
    int display = 90 + int(getpid() % 400);
    while (Exists("/tmp/.X11-unix/X" + std::to_string(display)) ||
           Exists("/tmp/.X" + std::to_string(display) + "-lock"))
        ++display;
    const std::string name = ":" + std::to_string(display);
    vxtest::ChildProcess xvfb;
    ASSERT_TRUE(
        xvfb.Start({vxtest::FindProgram("Xvfb"), name, "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                   dir.File("xvfb.log")));
    ASSERT_TRUE(RunUntil([&] { return Exists("/tmp/.X11-unix/X" + std::to_string(display)); }, 20000))
        << Output(dir.File("xvfb.log"));
    TScopedEnv envDisplay("DISPLAY", name);
    TScopedEnv envPlatform("QT_QPA_PLATFORM", "xcb");
    const std::string xdg = dir.File("xdg");
    ::mkdir(xdg.c_str(), 0700);
    TScopedEnv envXdg("XDG_RUNTIME_DIR", xdg);

    vxtest::ChildProcess wm;
    ASSERT_TRUE(wm.Start({vxtest::FindProgram("openbox"), "--sm-disable"}, dir.File("openbox.log")));
    ASSERT_TRUE(RunUntil(
        [&] {
            std::string out;
            return vxtest::RunCommand({vxtest::FindProgram("xprop"), "-root", "_NET_SUPPORTING_WM_CHECK"}, &out,
                                      5000) == 0 &&
                   out.find("window id") != std::string::npos;
        },
        20000));

    vxtest::ChildProcess probe;
    const std::string out = dir.File("probe.out");
    ASSERT_TRUE(probe.Start({VX_FMX_WINDOW_PROBE}, out));
    std::string wid;
    ASSERT_EQ(
        vxtest::RunCommand(
            {vxtest::FindProgram("xdotool"), "search", "--sync", "--onlyvisible", "--name", "^fmxprobe$"}, &wid, 20000),
        0)
        << Output(out);
    wid = wid.substr(0, wid.find('\n'));
    std::string toolId;
    ASSERT_EQ(
        vxtest::RunCommand({vxtest::FindProgram("xdotool"), "search", "--sync", "--onlyvisible", "--name", "^fmxtool$"},
                           &toolId, 20000),
        0);
    toolId = toolId.substr(0, toolId.find('\n'));
    std::string props;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("xprop"), "-id", toolId, "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE"},
                                 &props, 20000),
              0);
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos) << props;
    auto xdo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), vxtest::FindProgram("xdotool"));
        return vxtest::RunCommand(args, nullptr, 20000);
    };
    ASSERT_EQ(xdo({"windowactivate", "--sync", wid}), 0);
    // Left box: press and release at (50, 60); then over to the right box and a click there; then keys.
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "50", "60"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_EQ(xdo({"mousemove", "--window", wid, "--sync", "300", "100"}), 0);
    ASSERT_EQ(xdo({"click", "1"}), 0);
    ASSERT_TRUE(RunUntil([&] { return Output(out).find("click Right") != std::string::npos; }, 20000)) << Output(out);
    ASSERT_EQ(xdo({"type", "--delay", "20", "aB"}), 0);
    ASSERT_EQ(xdo({"key", "Escape"}), 0);
    EXPECT_EQ(probe.Wait(20000), 0) << Output(out);

    const std::string log = Output(out);
    for (const char* line :
         {"enter Left", "down Left 0 50 60", "up Left 0 50 60", "click Left", "leave Left", "enter Right",
          "down Right 0 100 100", "click Right", "key Right 65 97 0", "key Right 66 66 1", "key Right 27 0 0", "end"})
        EXPECT_NE(log.find(line), std::string::npos) << "missing \"" << line << "\" in:\n" << log;
    // The left box took the focus when pressed and the right one when pressed after it.
    EXPECT_LT(log.find("click Left"), log.find("enter Right"));
    EXPECT_EQ(log.find("activate Tool"), std::string::npos) << "shown without activation";
}

} // namespace
