// What an idle joined conference client costs: starts the local meeting server (its own certificate for the
// run), a private sound server with a silent microphone and a speaker (when pulseaudio is installed, so voice
// runs as in a real meeting) and `hx` joined to its meeting "demo" on a display of its own (Xvfb unless
// DISPLAY is set), lets the join settle, then reads the three processes' CPU time and each thread's wake-ups
// from /proc over 30 s. The profile is a new user's who ticked "Do not show this again" in the device set-up
// window: an idle client shows none. Goals: under 0.2 % of a core and fewer than 10 main-thread wake-ups a
// second for the client. Beside them, in the same run: what each stage of the voice thread costs on a frame of
// a silent microphone, timed in this process on the CPU time of its thread (the echo canceller set as the
// engine sets it, then with each of its parts off and while the loudspeaker plays, and the encoder that runs
// while the microphone is open).
// Arguments: [measured seconds [settle seconds [keep | wizard | nosound]...]]; keep leaves the run's folder with
// the programs' output, wizard lets the set-up window open as for a new user, nosound runs no sound server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcStat.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioVoIP.h"
#include "platform/aec/EchoCanceller.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& lArgs, const std::vector<std::string>& lEnv, const std::string& lOut,
            int lExtraFd = -1, const std::string& lExtraPath = {}) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, lOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (lExtraFd >= 0)
        posix_spawn_file_actions_addopen(&fa, lExtraFd, lExtraPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv, envp;
    for (const std::string& a : lArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The run's own values replace the inherited ones of the same names.
    for (const std::string& e : lEnv)
        envp.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& own : lEnv)
            replaced |= own.compare(0, name.size(), name) == 0;
        if (!replaced) envp.push_back(*e);
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

void Stop(pid_t lPid) {
    if (lPid <= 0) return;
    kill(lPid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(lPid, nullptr, WNOHANG) == lPid) return;
        std::this_thread::sleep_for(50ms);
    }
    kill(lPid, SIGKILL);
    waitpid(lPid, nullptr, 0);
}

// The first match of lPattern's group 1 in the file, waiting up to 20 s for it to appear.
std::string WaitForLine(const std::string& lPath, const std::regex& lPattern, pid_t lWriter) {
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(lPath);
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, lPattern)) return m[1];
        if (waitpid(lWriter, nullptr, WNOHANG) == lWriter) return {};
        std::this_thread::sleep_for(100ms);
    }
    return {};
}

bool Has(int argc, char** argv, const char* lWord) {
    for (int i = 3; i < argc; ++i)
        if (std::string(argv[i]) == lWord) return true;
    return false;
}

bool WaitForFile(const std::string& lPath, pid_t lWriter) {
    for (int i = 0; i < 200; ++i) {
        if (access(lPath.c_str(), F_OK) == 0) return true;
        if (waitpid(lWriter, nullptr, WNOHANG) == lWriter) return false;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

void WriteFile(const std::string& lPath, const std::string& lText) {
    std::ofstream(lPath) << lText;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One stage's CPU time per 20 ms frame of digital silence, and as a share of a core at 50 frames a second.
template <typename F> void PrintStage(const char* lWhat, F&& lRun) {
    constexpr int cWarmFrames = 100, cFrames = 1500;
    for (int i = 0; i < cWarmFrames; ++i)
        lRun();
    const double t0 = ThreadCpuSeconds();
    for (int i = 0; i < cFrames; ++i)
        lRun();
    const double us = (ThreadCpuSeconds() - t0) * 1e6 / cFrames;
    const double percent = us * (1000.0 / cVoIPFrameMs) / 1e4;
    std::printf("  %-44s %7.1f us a frame = %.3f %% of a core, x_goal %.2f\n", lWhat, us, percent, percent / 0.2);
}

// The voice thread's stages on a silent microphone's frame, each alone.
void PrintVoiceStages() {
    std::printf("voice thread's stages on a frame of digital silence (this process, one thread):\n");
    const std::vector<int16_t> silence(cVoIPFrameSamples, 0);
    std::vector<int16_t> out(cVoIPFrameSamples);
    // The engine's options: echo cancellation, noise reduction at level 4 and the microphone control.
    // The echo stage rests while the loudspeaker is silent: the last case gives its cost while someone talks.
    static const char* const cCases[] = {"echo canceller as the engine sets it", "  without the microphone control",
                                         "  without noise reduction", "  without echo cancellation",
                                         "  while the loudspeaker plays a talk"};
    std::vector<int16_t> talk(cVoIPFrameSamples);
    for (int i = 0; i < cVoIPFrameSamples; ++i)
        talk[i] = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440 * i / 16000));
    for (int c = 0; c < 5; ++c) {
        std::unique_ptr<TEchoCanceller> aec = CreateEchoCanceller(TAecBackend::WebRtc);
        if (!aec) aec = CreateEchoCanceller(TAecBackend::Speex);
        if (!aec) {
            std::printf("  no echo canceller could be loaded\n");
            return;
        }
        aec->SetAecEnabled(c != 3);
        aec->SetNoiseReduction(c != 2, c != 2 ? 4 : 0);
        aec->SetMicControl(c != 1);
        // each frame run through, as the first 20 s of a silence are
        aec->SetSkipSettledSilence(false);
        const int16_t* played = c == 4 ? talk.data() : silence.data();
        PrintStage(cCases[c], [&] { aec->Process(silence.data(), played, out.data()); });
    }
    // After 20 s of digital silence the canceller has settled on it and no longer runs its frames.
    if (std::unique_ptr<TEchoCanceller> aec = CreateEchoCanceller(TAecBackend::WebRtc)) {
        aec->SetNoiseReduction(true, 4);
        aec->SetMicControl(true);
        for (int i = 0; i < 1000; ++i)
            aec->Process(silence.data(), silence.data(), out.data());
        PrintStage("  once it has settled on the silence (20 s)",
                   [&] { aec->Process(silence.data(), silence.data(), out.data()); });
    }
    PrintStage("level of the frame", [&] {
        volatile int32_t level = GetFrameMaxAmplitude(silence.data(), cVoIPFrameSamples);
        (void)level;
    });
    if (!IsOpusLoaded() && !LoadOpusLibrary()) return;
    TvxAudioEncoderOpus encoder(16000, 1, emVoIP);
    encoder.SetComplexity(5);
    encoder.SetUseDTX(true);
    encoder.SetBitrate(CaptureQualityBitrate(4));
    uint8_t coded[255];
    PrintStage("Opus encode, only while the microphone is open",
               [&] { encoder.EncodeFrame(silence.data(), cVoIPFrameSamples, coded, sizeof coded); });
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
    const double settle = argc > 2 ? std::atof(argv[2]) : 15;
    const bool keep = Has(argc, argv, "keep"), wizard = Has(argc, argv, "wizard");
    const bool sound = !Has(argc, argv, "nosound") && access("/usr/bin/pulseaudio", X_OK) == 0;
    char tmpl[] = "/tmp/vx-hx-idle-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    for (const char* sub : {"/home", "/config", "/data", "/data/Halvern", "/data/Halvern/Quorvane", "/runtime", "/tmp",
                            "/pulse", "/pulse/home", "/pulse/run", "/pulse/state"})
        mkdir((dir + sub).c_str(), 0700);
    if (!wizard)
        WriteFile(
            dir + "/data/Halvern/Quorvane/hx_settings.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings_XML>\n  <accounts>\n    <account DN=\"DEFAULT\">\n"
            "      <option name=\"ConfiguratorVerification\" value=\"True\"/>\n    </account>\n  </accounts>\n"
            "</settings_XML>\n");
    const std::string cert = dir + "/cert.pem", key = dir + "/key.pem";
    const std::string req = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -addext "
                            "subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
                            key + " -out " + cert + " 2>/dev/null";
    if (std::system(req.c_str()) != 0) {
        std::fprintf(stderr, "hx_idle_bench: openssl could not make a certificate\n");
        return 1;
    }
    pid_t xvfb = -1, server = -1, hx = -1, pulse = -1;
    int rc = 1;
    std::vector<std::string> env = {"HOME=" + dir + "/home",          "XDG_CONFIG_HOME=" + dir + "/config",
                                    "XDG_DATA_HOME=" + dir + "/data", "XDG_RUNTIME_DIR=" + dir + "/runtime",
                                    "TMPDIR=" + dir + "/tmp",         "SSL_CERT_FILE=" + cert};
    do {
        if (sound) {
            // The microphone hears a sink nothing plays into: silence, as from a muted room.
            const std::string socket = dir + "/pulse/native";
            WriteFile(dir + "/pulse/idle.pa",
                      "load-module module-native-protocol-unix auth-anonymous=1 socket=" + socket +
                          "\nload-module module-null-sink sink_name=speaker rate=48000 channels=2 "
                          "sink_properties=device.description=Speaker\n"
                          "load-module module-null-sink sink_name=room rate=16000 channels=1\n"
                          "load-module module-remap-source master=room.monitor source_name=mic "
                          "source_properties=device.description=Microphone\n"
                          "set-default-sink speaker\nset-default-source mic\n");
            pulse =
                Spawn({"/usr/bin/pulseaudio", "-n", "-F", dir + "/pulse/idle.pa", "--daemonize=no",
                       "--exit-idle-time=-1", "--disallow-exit", "--realtime=no", "--high-priority=no"},
                      {"HOME=" + dir + "/pulse/home", "XDG_RUNTIME_DIR=" + dir + "/pulse/run",
                       "PULSE_RUNTIME_PATH=" + dir + "/pulse/run/pulse", "PULSE_STATE_PATH=" + dir + "/pulse/state"},
                      dir + "/pulse.log");
            if (!WaitForFile(socket, pulse)) {
                std::fprintf(stderr, "hx_idle_bench: the sound server did not start (%s/pulse.log)\n", dir.c_str());
                break;
            }
            env.push_back("PULSE_SERVER=unix:" + socket);
        }
        server = Spawn({VX_MEETING_SERVER, "--port", "0", "--certificate", cert, "--key", key, "--meeting", "demo"}, {},
                       dir + "/server.log");
        const std::string port = WaitForLine(dir + "/server.log", std::regex("listening on [^:]*:([0-9]+)"), server);
        if (port.empty()) {
            std::fprintf(stderr, "hx_idle_bench: the meeting server did not start\n");
            break;
        }
        if (!std::getenv("DISPLAY")) {
            xvfb = Spawn({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
                         dir + "/xvfb.log", 3, dir + "/display");
            const std::string display = WaitForLine(dir + "/display", std::regex("([0-9]+)"), xvfb);
            if (display.empty()) {
                std::fprintf(stderr, "hx_idle_bench: Xvfb did not start\n");
                break;
            }
            env.push_back("DISPLAY=:" + display);
        }
        const std::string link = "http://127.0.0.1/join?dn=demo&ports=" + port + "&userid=idle&usercn=Idle";
        // VX_IDLE_HX runs another build of the client (an older one, for a figure before a change).
        const char* program = std::getenv("VX_IDLE_HX");
        hx = Spawn({program && *program ? program : VX_HX, "/URL=" + link}, env, dir + "/hx.log");
        std::printf("hx %d joins %s (%s, %s); settling %.0f s\n", int(hx), link.c_str(),
                    sound ? "voice on a silent microphone" : "no sound server",
                    wizard ? "the set-up window open" : "no set-up window", settle);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        if (waitpid(hx, nullptr, WNOHANG) == hx) {
            hx = -1;
            std::fprintf(stderr, "hx_idle_bench: hx ended (its output: %s/hx.log)\n", dir.c_str());
            break;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const vxbench::TProcSample hx0 = vxbench::SampleProcess(hx), server0 = vxbench::SampleProcess(server);
        const vxbench::TProcSample pulse0 = sound ? vxbench::SampleProcess(pulse) : vxbench::TProcSample();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const vxbench::TProcSample hx1 = vxbench::SampleProcess(hx), server1 = vxbench::SampleProcess(server);
        const vxbench::TProcSample pulse1 = sound ? vxbench::SampleProcess(pulse) : vxbench::TProcSample();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const vxbench::TIdleCost client = vxbench::IdleCost(hx0, hx1, elapsed);
        vxbench::PrintIdleCost("idle joined hx", client, 0.2);
        const auto main = std::find_if(client.Threads.begin(), client.Threads.end(),
                                       [&](const vxbench::TThreadIdle& t) { return t.Tid == hx; });
        if (main != client.Threads.end())
            std::printf("hx main thread: %.1f wake-ups a second (goal below 10: %s), x_goal %.2f\n",
                        main->WakeupsPerSecond, main->WakeupsPerSecond < 10 ? "met" : "missed",
                        main->WakeupsPerSecond / 10);
        vxbench::PrintIdleCost("meeting server with one idle client", vxbench::IdleCost(server0, server1, elapsed),
                               0.2);
        if (sound)
            vxbench::PrintIdleCost("sound server with the idle client", vxbench::IdleCost(pulse0, pulse1, elapsed),
                                   0.2);
        PrintVoiceStages();
        rc = 0;
    } while (false);
    Stop(hx);
    Stop(server);
    Stop(xvfb);
    Stop(pulse);
    if (keep)
        std::printf("the programs' output stays in %s\n", dir.c_str());
    else
        std::system(("rm -rf " + dir).c_str());
    return rc;
}
