// A private PulseAudio for a test: its own folders and socket, one null sink per name given (the first the
// default), stopped with the object. The process's sound layer is pointed at it for its lifetime.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "platform/audio/PulseAudio.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace vxtest {

// A user-mode server in a private folder (it runs as root this way too, without --system).
class PulseServer {
  public:
    // lSinks: stereo 48 kHz null sinks, each shown by its name; lScript: more lines of the server's start-up
    // script (the test's own devices).
    explicit PulseServer(const std::vector<std::string>& lSinks, const std::string& lScript = {}) {
        for (const char* d : {"run", "home", "state"})
            std::filesystem::create_directories(FDir.File(d));
        std::ofstream pa(FDir.File("test.pa"));
        pa << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << Socket() << "\n";
        for (const std::string& sink : lSinks)
            pa << "load-module module-null-sink sink_name=" << sink << " rate=48000 channels=2 "
               << "sink_properties=device.description=" << sink << "\n";
        if (!lSinks.empty()) {
            pa << "set-default-sink " << lSinks[0] << "\n";
            FDefaultSink = lSinks[0];
        }
        pa << lScript;
        pa.close();
        FServer.Start({"env", "HOME=" + FDir.File("home"), "XDG_RUNTIME_DIR=" + FDir.File("run"),
                       "PULSE_RUNTIME_PATH=" + FDir.File("run/pulse"), "PULSE_STATE_PATH=" + FDir.File("state"),
                       "pulseaudio", "-n", "-F", FDir.File("test.pa"), "--daemonize=no", "--exit-idle-time=-1",
                       "--disallow-exit", "--realtime=no", "--high-priority=no",
                       "--log-target=file:" + FDir.File("pulse.log"), "--log-level=info"},
                      FDir.File("stderr"));
        // The socket's file shows once it is bound, a moment before the server listens on it: a client
        // connecting then is refused, so the server is ready once a client got an answer.
        FReady = RunUntil([&] { return std::filesystem::exists(Socket()) && Client({"pactl", "info"}) == 0; }, 20000);
        PaSetServer(UTF8Decode("unix:" + Socket()));
    }
    ~PulseServer() {
        PaSetServer(u"");
        for (ChildProcess& c : FChildren)
            c.Stop();
        FPlayer.Stop();
        FServer.Stop();
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool Ready() const { return FReady; }
    std::string Socket() const { return FDir.File("native"); }
    std::string File(const std::string& n) const { return FDir.File(n); }
    // A client program of this server (pactl, parec, ...).
    int Client(std::vector<std::string> lArgs, std::string* lOut = nullptr) {
        return RunCommand(ClientCommand(std::move(lArgs)), lOut);
    }
    std::vector<std::string> ClientCommand(std::vector<std::string> lArgs) const {
        lArgs.insert(lArgs.begin(), {"env", "PULSE_SERVER=unix:" + Socket()});
        return lArgs;
    }
    // A client program that runs until the server stops, its output in a file of the server's folder.
    void Background(std::vector<std::string> lArgs, const std::string& lOutput) {
        FChildren.emplace_back().Start(ClientCommand(std::move(lArgs)), File(lOutput));
    }
    // A null sink works in 2 s blocks unless a stream asks for less: a recorder on its monitor keeps it
    // at the pace of a sound card.
    void KeepPaced(const std::string& lSink) {
        Background({"parec", "--latency-msec=10", "-d", lSink + ".monitor", "--rate=8000", "--channels=1"},
                   lSink + ".keeper.raw");
    }
    // Plays a file on the default sink.
    void Play(const std::string& lWav) { FPlayer.Start(ClientCommand({"paplay", "-d", FDefaultSink, lWav})); }
    ChildProcess& Player() { return FPlayer; }

  private:
    TempDir FDir;
    ChildProcess FServer, FPlayer;
    std::list<ChildProcess> FChildren; // not moved: each stops its process when freed
    std::string FDefaultSink;
    bool FReady = false;
};

// What a sink of the server plays, recorded from its monitor as 16 kHz mono 16-bit samples into a file in the
// server's folder while the object lives; the low latency keeps a null sink from working in two-second blocks.
class SinkRecording {
  public:
    SinkRecording(const PulseServer& lServer, const std::string& lSink) : FFile(lServer.File(lSink + ".raw")) {
        FStarted = FRecorder.Start(lServer.ClientCommand({"parec", "-d", lSink + ".monitor", "--rate=16000",
                                                          "--channels=1", "--format=s16le", "--latency-msec=10"}),
                                   FFile);
    }
    bool Started() const { return FStarted; }
    const std::string& File() const { return FFile; }
    // The samples recorded so far.
    std::vector<int16_t> Samples() const {
        std::ifstream in(FFile, std::ios::binary);
        std::vector<int16_t> samples;
        int16_t s = 0;
        while (in.read(reinterpret_cast<char*>(&s), sizeof s))
            samples.push_back(s);
        return samples;
    }
    // The largest sample magnitude recorded so far.
    int Peak() const {
        int peak = 0;
        for (const int16_t s : Samples())
            peak = std::max(peak, std::abs(int(s)));
        return peak;
    }
    void Stop() { FRecorder.Stop(); }

  private:
    std::string FFile;
    ChildProcess FRecorder;
    bool FStarted = false;
};

} // namespace vxtest

#define VX_REQUIRE_PULSE()                                                                                             \
    VX_REQUIRE_PROGRAM("pulseaudio");                                                                                  \
    VX_REQUIRE_PROGRAM("pactl");                                                                                       \
    VX_REQUIRE_PROGRAM("paplay");                                                                                      \
    VX_REQUIRE_PROGRAM("parec")
