// A private PulseAudio for tests, started and stopped by the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/PulseAudio.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace audiotest {

// A user-mode server in a private folder (it runs as root this way too, without --system).
class TPulseServer {
  public:
    // lScript: more lines of the server's start-up script (devices of the test).
    explicit TPulseServer(bool lWithSink, const std::string& lScript = {}) {
        for (const char* d : {"run", "home", "state"})
            std::filesystem::create_directories(FDir.File(d));
        std::ofstream pa(FDir.File("test.pa"));
        // Anonymous access lets the test's clients connect without sharing an authentication
        // cookie with the server.
        pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << Socket() << "\n";
        // The null sink gives Play a device to play to on a machine without sound hardware.
        // Without it, "testsink" exists only if lScript makes one.
        if (lWithSink)
            pa << "load-module module-null-sink sink_name=testsink rate=48000 channels=2 "
                  "sink_properties=device.description=TestSink\n"
                  "set-default-sink testsink\n";
        pa << lScript;
        // Closed before the server starts, so that the whole script is on disk when the server
        // reads it.
        pa.close();
        // The private home, runtime and state folders keep the server apart from the user's own
        // PulseAudio, and -n skips the default start-up script. The idle time of -1 keeps it
        // running while no client is connected.
        FServer.Start({"env", "HOME=" + FDir.File("home"), "XDG_RUNTIME_DIR=" + FDir.File("run"),
                       "PULSE_RUNTIME_PATH=" + FDir.File("run/pulse"), "PULSE_STATE_PATH=" + FDir.File("state"),
                       "pulseaudio", "-n", "-F", FDir.File("test.pa"), "--daemonize=no", "--exit-idle-time=-1",
                       "--disallow-exit", "--realtime=no", "--high-priority=no",
                       "--log-target=file:" + FDir.File("pulse.log"), "--log-level=info"},
                      FDir.File("stderr"));
        // The socket appears once the protocol module is loaded, so its existence serves as the
        // sign of a started server. After 20 seconds without it Ready() is false, which a test
        // should check before connecting.
        FReady = RunUntil([&] { return std::filesystem::exists(Socket()); }, 20000);
        PaSetServer(UTF8Decode("unix:" + Socket()));
    }
    ~TPulseServer() {
        PaSetServer(u"");
        FServer.Stop();
    }
    bool Ready() const { return FReady; }
    std::string Socket() const { return FDir.File("native"); }
    std::string File(const std::string& n) const { return FDir.File(n); }
    // A client program of this server.
    int Client(std::vector<std::string> lArgs, std::string* lOut = nullptr) {
        lArgs.insert(lArgs.begin(), {"env", "PULSE_SERVER=unix:" + Socket()});
        return vxtest::RunCommand(lArgs, lOut);
    }
    vxtest::ChildProcess& Player() { return FPlayer; }
    void Play(const std::string& lWav) {
        FPlayer.Start({"env", "PULSE_SERVER=unix:" + Socket(), "paplay", "-d", "testsink", lWav});
    }

  private:
    // Declared first and so destroyed last, after the processes that use files in it.
    vxtest::TempDir FDir;
    vxtest::ChildProcess FServer, FPlayer;
    bool FReady = false;
};

// Expands to three statements, the last without its semicolon, so it cannot be the body of an if
// without braces.
#define REQUIRE_PULSE()                                                                                                \
    VX_REQUIRE_PROGRAM("pulseaudio");                                                                                  \
    VX_REQUIRE_PROGRAM("paplay");                                                                                      \
    VX_REQUIRE_PROGRAM("pactl")

} // namespace audiotest
