// For the contact-list program's window tests: the xdotool and ImageMagick steps they drive its windows and
// read them with (each waits at most cWaitMs unless it takes its own time), and the home, display, profiles
// and presence server they run the programs with.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

namespace lqtest {

constexpr int cWaitMs = 120000; // a sanitised program starts slowly on a loaded machine

// Runs a tool found on the path and answers what it wrote.
inline std::string Tool(const std::string& lName, std::vector<std::string> lArgs, int lTimeoutMs = 30000) {
    lArgs.insert(lArgs.begin(), vxtest::FindProgram(lName));
    std::string output;
    vxtest::RunCommand(lArgs, &output, lTimeoutMs);
    return output;
}

// The visible window of a process with that caption, waiting for it; empty when none came. xdotool's search
// ends at once with an X error when a window of the program goes away while it looks (the sign-in window's
// helpers do as the main window comes), so a search without an id is made again until the time is up.
inline std::string WaitForWindow(pid_t lPid, const std::string& lName, int lWaitMs = cWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lWaitMs);
    std::vector<std::string> ids;
    while (ids.empty() && std::chrono::steady_clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ids = vxtest::WindowIds(Tool(
            "xdotool", {"search", "--sync", "--onlyvisible", "--all", "--pid", std::to_string(lPid), "--name", lName},
            int(std::max<int64_t>(left.count(), 1))));
        if (ids.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ids.empty() ? std::string() : ids.front();
}

// As WaitForWindow, but each search answers at once and is made again from the main loop (RunUntil) until a
// window (a visible one unless lAny) shows; empty when none came.
inline std::string PollForWindow(pid_t lPid, const std::string& lName, int lWaitMs = cWaitMs, bool lAny = false) {
    std::string id;
    RunUntil(
        [&] {
            std::vector<std::string> args{"search"};
            if (!lAny) args.push_back("--onlyvisible");
            for (const char* a : {"--all", "--pid"})
                args.push_back(a);
            args.push_back(std::to_string(lPid));
            args.push_back("--name");
            args.push_back(lName);
            const std::vector<std::string> ids = vxtest::WindowIds(Tool("xdotool", args));
            if (!ids.empty()) id = ids.front();
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return !id.empty();
        },
        lWaitMs);
    return id;
}

// Waits until the program of lLogin has asked lServer for its commands lPolls more times: it then has taken every
// command queued for it before (a poll goes out once the answer before was taken).
inline bool WaitForPolls(TvxPresenceServer& lServer, const std::string& lLogin, size_t lPolls) {
    const std::string sid = lServer.SessionOf(lLogin);
    const size_t before = lServer.Requests().size();
    return RunUntil(
        [&] {
            size_t n = 0;
            const auto all = lServer.Requests();
            for (size_t i = before; i < all.size(); ++i)
                if (all[i].Path.find("getcommands") != std::string::npos)
                    for (const auto& [name, value] : all[i].Params)
                        n += name == "sid" && value == sid;
            return n >= lPolls;
        },
        cWaitMs);
}

// Waits until lOther has set its presence on lServer and the program of lLogin has polled since, so that it
// knows lOther.
inline bool WaitUntilKnown(TvxPresenceServer& lServer, const std::string& lLogin, const std::string& lOther) {
    return RunUntil([&] { return lServer.PresenceState(lOther) == "online" && !lServer.PresenceCN(lOther).empty(); },
                    cWaitMs) &&
           WaitForPolls(lServer, lLogin, 3);
}

// The process's visible windows. Without --all xdotool answers the windows that match any one of the terms,
// and every window's name matches ".*": every window of the display (the window manager's frames and each of
// their parts, the root, other programs' windows).
inline std::vector<std::string> VisibleWindows(pid_t lPid) {
    return vxtest::WindowIds(
        Tool("xdotool", {"search", "--onlyvisible", "--all", "--pid", std::to_string(lPid), "--name", ".*"}));
}

// The process's visible windows other than lBefore, waiting until one shows.
inline std::vector<std::string> NewWindows(pid_t lPid, const std::vector<std::string>& lBefore) {
    std::vector<std::string> found;
    RunUntil(
        [&] {
            found.clear();
            for (const std::string& id : VisibleWindows(lPid))
                if (std::find(lBefore.begin(), lBefore.end(), id) == lBefore.end()) found.push_back(id);
            return !found.empty();
        },
        cWaitMs);
    return found;
}

// A picture of the window in the artefacts folder.
inline void Screenshot(const std::string& lWindow, const std::string& lFile) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", lWindow, std::string(VX_FMX_ARTEFACTS) + "/" + lFile});
}

// Raises the window and clicks a point of it (lCount times, 80 ms apart, with lButton).
inline void ClickAt(const std::string& lWindow, int lX, int lY, int lButton = 1, int lCount = 1) {
    Tool("xdotool", {"windowactivate", "--sync", lWindow});
    Tool("xdotool", {"mousemove", "--window", lWindow, std::to_string(lX), std::to_string(lY)});
    if (lCount == 1)
        Tool("xdotool", {"click", std::to_string(lButton)});
    else
        Tool("xdotool", {"click", "--repeat", std::to_string(lCount), "--delay", "80", std::to_string(lButton)});
}

// Whether a part of the window shows more than one plain colour (something is drawn there).
inline bool RegionDrawn(const std::string& lWindow, int lX, int lY, int lWidth, int lHeight, const std::string& lFile) {
    Tool("import", {"-window", lWindow, lFile});
    const std::string deviation = Tool("convert", {lFile, "-crop",
                                                   std::to_string(lWidth) + "x" + std::to_string(lHeight) + "+" +
                                                       std::to_string(lX) + "+" + std::to_string(lY),
                                                   "+repage", "-format", "%[fx:standard_deviation]", "info:"});
    return std::atof(deviation.c_str()) > 0.01;
}

// The window's place on the screen as xdotool reads it: left, top, width, height.
inline std::array<int, 4> Geometry(const std::string& lWindow) {
    const std::string out = Tool("xdotool", {"getwindowgeometry", "--shell", lWindow});
    std::array<int, 4> g{-1, -1, -1, -1};
    const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
    for (size_t k = 0; k < 4; ++k)
        if (const size_t at = out.find(std::string("\n") + keys[k]); at != std::string::npos)
            g[k] = std::atoi(out.c_str() + at + 1 + std::strlen(keys[k]));
        else if (out.rfind(keys[k], 0) == 0)
            g[k] = std::atoi(out.c_str() + std::strlen(keys[k]));
    return g;
}

// The geometry once the window keeps it between two looks (the window manager places and sizes a new window
// after it is mapped).
inline std::array<int, 4> SettledGeometry(const std::string& lWindow) {
    std::array<int, 4> last = Geometry(lWindow), now = last;
    RunUntil(
        [&] {
            Tool("xdotool", {"sleep", "0.2"});
            now = Geometry(lWindow);
            const bool same = now == last;
            last = now;
            return same;
        },
        cWaitMs);
    return now;
}

// The pointer's place on the screen: x, y.
inline std::array<int, 2> PointerAt() {
    const std::string out = Tool("xdotool", {"getmouselocation", "--shell"});
    std::array<int, 2> at{-1, -1};
    for (size_t k = 0; k < 2; ++k)
        if (const size_t p = out.find(k == 0 ? "X=" : "Y="); p != std::string::npos)
            at[k] = std::atoi(out.c_str() + p + 2);
    return at;
}

// Runs the click that opens a menu (lOpen) and waits until the process shows that menu: a window of its own,
// new, at the pointer (a menu opens there, or turns left or up at the screen's edge). Keys and clicks meant
// for the menu go only after it: on a loaded machine it can take long to come. Empty when none came.
template <class TOpen> std::string OpenMenu(pid_t lPid, TOpen&& lOpen) {
    const std::vector<std::string> before = VisibleWindows(lPid);
    lOpen();
    const std::array<int, 2> at = PointerAt();
    std::string menu;
    RunUntil(
        [&] {
            for (const std::string& id : VisibleWindows(lPid)) {
                if (std::find(before.begin(), before.end(), id) != before.end()) continue;
                const std::array<int, 4> g = Geometry(id);
                constexpr int cNear = 8;
                if (at[0] >= g[0] - cNear && at[0] <= g[0] + g[2] + cNear && at[1] >= g[1] - cNear &&
                    at[1] <= g[1] + g[3] + cNear)
                    menu = id;
            }
            if (menu.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return !menu.empty();
        },
        cWaitMs);
    return menu;
}

// Starts Alice's program, signed in with her name and password as its arguments, and answers her main window
// once it shows, activated and standing still; empty when it did not come.
inline std::string StartAlice(vxtest::ChildProcess& lAlice, const std::string& lLog) {
    if (!lAlice.Start({VX_LQ_PROGRAM, "USERNAME=alice@local", "PASSWORD=alice"}, lLog)) return {};
    const std::string main = WaitForWindow(lAlice.Pid(), "^Quorvane - Alice$");
    if (main.empty()) return {};
    Tool("xdotool", {"windowactivate", "--sync", main});
    SettledGeometry(main);
    return main;
}

// What every test gives the programs it starts: a folder of its own as their home, with the desktop's
// configuration below it, a display of its own, the test fonts, and the test authority trusted. Fixtures
// derive from it beside ::testing::Test.
struct TProgramHome {
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    vxtest::ScopedEnv Home{"HOME", Dir.Path()};
    vxtest::ScopedEnv Config{"XDG_CONFIG_HOME", Dir.File("config")};
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
};

// The program's setting in a data folder (its XDG_DATA_HOME) that names the presence server it signs in to.
inline void WriteServerSetting(const std::string& lData, const std::string& lServer) {
    std::filesystem::create_directories(lData + "/Halvern/Quorvane");
    std::ofstream(lData + "/Halvern/Quorvane/quorvane.ini") << "[Server]\nname=" << lServer << "\n";
}

// A profile of the program in a folder of its own: its data folder naming the presence server, and its
// runtime folder.
struct TProfile {
    std::string Data, Runtime;
    TProfile(const std::string& lFolder, const std::string& lServer)
        : Data(lFolder + "/data"), Runtime(lFolder + "/run") {
        WriteServerSetting(Data, lServer);
        std::filesystem::create_directories(Runtime);
        std::filesystem::permissions(Runtime, std::filesystem::perms::owner_all);
    }
    // The command line that starts the program with lArgs in this profile.
    std::vector<std::string> Command(const std::vector<std::string>& lArgs) const {
        std::vector<std::string> argv{vxtest::FindProgram("env"), "XDG_DATA_HOME=" + Data, "XDG_RUNTIME_DIR=" + Runtime,
                                      VX_LQ_PROGRAM};
        argv.insert(argv.end(), lArgs.begin(), lArgs.end());
        return argv;
    }
};

// Alice and Bob, each in the other's contacts on the test's presence server, each with a profile of their own
// below the home folder: for the tests that run both programs side by side.
struct TAliceAndBob : TProgramHome {
    TvxPresenceServer Server;
    std::map<std::string, TProfile> Profiles; // "alice" and "bob"

    // The display of that size with its window manager, and the server with both accounts (with lLinked each
    // already in the other's "My Contacts"); a fatal failure when either did not start.
    void StartDisplayAndServer(const std::string& lScreen, bool lLinked) {
        ASSERT_TRUE(X.Start(lScreen) && X.StartWindowManager()) << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok && Server.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
        Server.AddAccount({"alice@local", "alice", "Alice", {"bob@local"}, false});
        Server.AddAccount({"bob@local", "bob", "Bob", {"alice@local"}, false});
        if (lLinked) Server.LinkAccounts("alice@local", "bob@local");
        ASSERT_GT(Server.StartTLS(), 0);
        const std::string base = "https://127.0.0.1:" + std::to_string(Server.TLSPort()) + "/aps/";
        for (const std::string user : {"alice", "bob"})
            Profiles.emplace(user, TProfile(Dir.File(user), base));
    }
    // The program of that user ("alice" or "bob") in the user's profile, signed in with the user's name as
    // the password; it writes to the user's log.
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lUser) {
        return lProcess.Start(Profiles.at(lUser).Command({"USERNAME=" + lUser + "@local", "PASSWORD=" + lUser}),
                              Dir.File(lUser + ".log"));
    }
    std::string Log(const std::string& lName) const { return vxtest::ReadFileBytes(Dir.File(lName + ".log")); }
};

} // namespace lqtest
