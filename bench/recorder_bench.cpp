// The local recorder on a 1920 x 1080 X screen of its own (Xvfb) where a window of text moves 15 times a
// second: the share of one core the recording takes and the bytes per second it writes at 15 pictures a
// second, beside ffmpeg's x11grab coding the same screen with libx264's ultrafast preset, where ffmpeg is installed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "conference/vxConferenceRecorder.h"
#include "testing/ScreenImages.h"

// Measures what recording a moving screen costs, once with the recorder in this process and once
// with ffmpeg as a child process. Both benchmarks share one Xvfb server, started on first use,
// whose display name is put into DISPLAY. Each run starts the moving window, takes CPU and wall
// time around ten seconds of recording, stops the window and adds up the file size. Without a
// display the benchmarks are skipped.
extern char** environ;

namespace {

constexpr int cWidth = 1920, cHeight = 1080, cRate = 15, cSeconds = 10;
constexpr int cWindowWidth = 640, cWindowHeight = 480;

// User plus system time. RUSAGE_SELF covers every thread of this process; RUSAGE_CHILDREN covers
// only children that have ended and been waited for, so the running Xvfb is in neither figure.
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A file that cannot be examined counts as 0 bytes.
int64_t FileSize(const std::string& lPath) {
    struct stat st {};
    return stat(lPath.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// Xvfb with a UI-like picture on the root and a window of text that a thread of its own moves at 15 steps a
// second while a measurement runs.
class TScreen {
  public:
    TScreen() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        // Xvfb inherits the pipe's write end as descriptor 3, where -displayfd makes it write the
        // display number it picked.
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        const std::string geometry = std::to_string(cWidth) + "x" + std::to_string(cHeight) + "x24";
        const char* argv[] = {"Xvfb",           "-displayfd", "3",   "-screen",  "0",
                              geometry.c_str(), "-nolisten",  "tcp", "-noreset", nullptr};
        if (posix_spawnp(&FPid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&fa);
        // The parent must drop its own write end, or the read below would not see end of file if
        // Xvfb exits early.
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        // Reads up to the newline, waiting at most 10 seconds for each character; a timeout or end
        // of file also ends the loop.
        while (FPid > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return;
        Name = ":" + number;
        // XOpenDisplay(nullptr) reads DISPLAY, so this must come first.
        setenv("DISPLAY", Name.c_str(), 1);
        D = XOpenDisplay(nullptr);
        if (!D) return;
        const Window root = DefaultRootWindow(D);
        PutBackground(root, vxtest::MakeUIScreen(cWidth, cHeight));
        Moving = XCreateSimpleWindow(D, root, 100, 100, cWindowWidth, cWindowHeight, 0, 0, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(D, Moving, CWOverrideRedirect, &a);
        PutBackground(Moving, vxtest::MakeTextScreen(cWindowWidth, cWindowHeight));
        XMapWindow(D, Moving);
        XSync(D, False);
    }
    ~TScreen() {
        // The connection is closed before the server is killed, since Xlib by default ends the
        // process when it loses its server. The waitpid then reaps the child.
        if (D) XCloseDisplay(D);
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    bool Ready() const { return D != nullptr; }
    // Moves the window until the returned flag is cleared and the thread joined.
    void StartMoving() {
        FMoving = true;
        // While this thread runs, it alone uses the connection D; the drawing calls in the
        // constructor are finished by then.
        FMover = std::thread([this] {
            while (FMoving) {
                // Keeps the window on the screen: x wraps below 1920 - 640 = 1280, so 1276 + 8
                // becomes 4. At x = 1276 the top is 100 + 319 = 419 and the bottom 899, within
                // 1080.
                FX = (FX + 8) % (cWidth - cWindowWidth);
                XMoveWindow(D, Moving, FX, 100 + FX / 4);
                XSync(D, False);
                // Integer division gives 66 ms, to which the time of the move and the sync is
                // added.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000 / cRate));
            }
        });
    }
    void StopMoving() {
        FMoving = false;
        if (FMover.joinable()) FMover.join();
    }
    std::string Name;

  private:
    void PutBackground(Window w, const vxtest::TScreenImage& lImage) {
        const int screen = DefaultScreen(D);
        Pixmap pixmap = XCreatePixmap(D, w, unsigned(lImage.Width), unsigned(lImage.Height), 24);
        XImage* image = XCreateImage(D, DefaultVisual(D, screen), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(const_cast<uint32_t*>(lImage.Pixels.data())),
                                     unsigned(lImage.Width), unsigned(lImage.Height), 32, lImage.Width * 4);
        XPutImage(D, pixmap, DefaultGC(D, screen), image, 0, 0, 0, 0, unsigned(lImage.Width), unsigned(lImage.Height));
        // XDestroyImage would free the pixels too, but they belong to the caller's image, so the
        // pointer is cleared first.
        image->data = nullptr;
        XDestroyImage(image);
        // With a background pixmap the server repaints uncovered areas itself, so no Expose events
        // need handling. The server keeps the pixmap as long as the window uses it, which allows
        // freeing it below.
        XSetWindowBackgroundPixmap(D, w, pixmap);
        XClearWindow(D, w);
        XFreePixmap(D, pixmap);
    }
    pid_t FPid = -1;
    Display* D = nullptr;
    Window Moving = 0;
    // Not reset between runs, so a later run goes on from where the window last stopped.
    int FX = 100;
    std::atomic<bool> FMoving{false};
    std::thread FMover;
};

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

std::string OutputFile(const char* lName) {
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps the files of simultaneous runs apart.
    return std::string(tmp ? tmp : "/tmp") + "/" + lName + "." + std::to_string(getpid()) + ".mp4";
}

// The recorder over the whole screen at its own size (no scaling), medium quality, for 10 seconds.
void BM_RecordScreen(benchmark::State& state) {
    if (!Screen().Ready()) return state.SkipWithError("no Xvfb");
    const std::string file = OutputFile("recorder_bench");
    double cpu = 0, wall = 0;
    int64_t bytes = 0;
    int pictures = 0;
    for (auto _ : state) {
        auto recorder = std::make_unique<TConferenceRecorder>(nullptr, u"");
        TConferenceRecorder& r = *recorder;
        r.SetScreenRect(TRect{0, 0, cWidth, cHeight});
        r.SetTargetWidth(cWidth);
        r.SetTargetHeight(cHeight);
        r.SetFramesPerSecond(cRate);
        if (r.GetFramesPerSecond() != cRate) return state.SkipWithError("the processor rating caps the rate");
        r.SetFilename(UTF8Decode(file));
        if (!r.Open()) return state.SkipWithError("the recorder did not open");
        Screen().StartMoving();
        // The window's mover is a thread of this process, so its CPU time is part of the
        // recorder's figure.
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        r.SetRecording(true);
        std::this_thread::sleep_for(std::chrono::seconds(cSeconds));
        // Closing lies inside the measured stretch, so its work counts and the wall time comes out
        // slightly above 10 seconds.
        r.Close();
        pictures += r.GetVideoFrameNum();
        cpu += CpuSeconds(RUSAGE_SELF) - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        Screen().StopMoving();
        recorder.reset(); // finishes the file
        bytes += FileSize(file);
    }
    std::remove(file.c_str());
    // For example, 2.5 CPU seconds over 10 seconds give 0.25; several busy threads can push it
    // above 1.
    state.counters["cpu_share_of_a_core"] = cpu / wall;
    state.counters["bytes_per_second"] = double(bytes) / wall;
    state.counters["fps"] = double(pictures) / wall;
}

// ffmpeg reading the same screen at the same rate into an MP4 file with libx264's ultrafast preset.
void BM_FfmpegX11GrabLibx264(benchmark::State& state) {
    if (!Screen().Ready()) return state.SkipWithError("no Xvfb");
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return state.SkipWithError("ffmpeg not installed");
    const std::string file = OutputFile("ffmpeg_bench");
    const std::string command = "ffmpeg -loglevel error -y -f x11grab -framerate " + std::to_string(cRate) +
                                " -video_size " + std::to_string(cWidth) + "x" + std::to_string(cHeight) + " -i " +
                                Screen().Name + " -t " + std::to_string(cSeconds) +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + file + " </dev/null";
    double cpu = 0, wall = 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        Screen().StartMoving();
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        const auto t0 = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // std::system has waited for the shell by now, so the finished command's time is in the
        // children's total. Wall time includes starting the shell and ffmpeg.
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
        Screen().StopMoving();
        // Checked after StopMoving, so that a failure does not leave the mover running.
        if (status != 0) return state.SkipWithError("ffmpeg failed");
        bytes += FileSize(file);
    }
    std::remove(file.c_str());
    state.counters["cpu_share_of_a_core"] = cpu / wall;
    state.counters["bytes_per_second"] = double(bytes) / wall;
}

} // namespace

// One iteration is already a ten-second recording. Real time is reported because the benchmark's
// own thread mostly sleeps.
BENCHMARK(BM_RecordScreen)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FfmpegX11GrabLibx264)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
