// The live share's work per frame on a 1920 x 1080 X screen of its own (Xvfb) with a window that moves:
// capturing the whole screen (into the share's image, which the server writes itself, and for comparison
// through a scratch image copied out as a capture without shared image memory does), finding and capturing
// the changed areas (by the server's DAMAGE records and by the sampled grid) and coding them with the bitmap
// codec, with bytes and CPU per frame, ours and the X server's; beside ffmpeg's x11grab capturing the same
// screen, where ffmpeg is installed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ProcStat.h"
#include "platform/screen/Capture.h"
#include "share/capture/vxScreenCapture.h"
#include "share/codec/vxBitmapCodec.h"
#include "testing/ScreenImages.h"

extern char** environ;

namespace {

constexpr int cWidth = 1920, cHeight = 1080;
constexpr int cWindowWidth = 640, cWindowHeight = 480;
constexpr int cQuality = 50; // the live share's default

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Xvfb with a UI-like picture on the root and a window of text on top, for the program's life.
class TScreen {
  public:
    TScreen() {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        const std::string geometry = std::to_string(cWidth) + "x" + std::to_string(cHeight) + "x24";
        const char* argv[] = {"Xvfb",           "-displayfd", "3",   "-screen",  "0",
                              geometry.c_str(), "-nolisten",  "tcp", "-noreset", nullptr};
        if (posix_spawnp(&FPid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (FPid > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return;
        Name = ":" + number;
        setenv("DISPLAY", Name.c_str(), 1);
        D = XOpenDisplay(nullptr);
        if (!D) return;
        const Window root = DefaultRootWindow(D);
        const vxtest::TScreenImage ui = vxtest::MakeUIScreen(cWidth, cHeight);
        PutBackground(root, ui);
        Moving = XCreateSimpleWindow(D, root, 100, 100, cWindowWidth, cWindowHeight, 0, 0, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        XChangeWindowAttributes(D, Moving, CWOverrideRedirect, &a);
        PutBackground(Moving, vxtest::MakeTextScreen(cWindowWidth, cWindowHeight));
        XMapWindow(D, Moving);
        XSync(D, False);
    }
    ~TScreen() {
        if (D) XCloseDisplay(D);
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
    }
    bool Ready() const { return D != nullptr; }
    // The X server's processor time so far.
    double ServerCpuSeconds() const { return vxbench::SampleProcess(FPid).CpuSeconds; }
    // One step of the window's path over the screen: 8 pixels to the right, wrapping.
    void Step() {
        FX = (FX + 8) % (cWidth - cWindowWidth);
        XMoveWindow(D, Moving, FX, 100 + FX / 4);
        XSync(D, False);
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
        image->data = nullptr;
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(D, w, pixmap);
        XClearWindow(D, w);
        XFreePixmap(D, pixmap);
    }
    pid_t FPid = -1;
    Display* D = nullptr;
    Window Moving = 0;
    int FX = 100;
};

TScreen& Screen() {
    static TScreen screen;
    return screen;
}

// Processor time per frame of this process and of the X server over a benchmark's iterations.
class TFrameCpu {
  public:
    TFrameCpu() : FOwn(CpuSeconds(RUSAGE_SELF)), FServer(Screen().ServerCpuSeconds()) {}
    void Report(benchmark::State& state) const {
        const double frames = double(state.iterations());
        state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
        state.counters["cpu_ms_per_frame"] = (CpuSeconds(RUSAGE_SELF) - FOwn) * 1000.0 / frames;
        state.counters["server_cpu_ms_per_frame"] = (Screen().ServerCpuSeconds() - FServer) * 1000.0 / frames;
    }

  private:
    double FOwn, FServer;
};

// The share's path: the grabber's image is the server's shared memory.
void BM_CaptureFullFrame(benchmark::State& state) {
    if (!Screen().Ready()) return state.SkipWithError("no Xvfb");
    TvxScreenGrabber grabber;
    grabber.Initialize(TRect{0, 0, cWidth, cHeight}, TSize{cWidth, cHeight});
    const TRect* rect;
    const TFrameCpu cpu;
    for (auto _ : state)
        grabber.CaptureEntireArea(rect);
    cpu.Report(state);
}

// The same frame into memory of our own: the server's scratch image, then a copy.
void BM_CaptureFullFrameCopied(benchmark::State& state) {
    if (!Screen().Ready()) return state.SkipWithError("no Xvfb");
    TXScreenCapture x;
    std::vector<uint8_t> image(size_t(cWidth) * cHeight * 4);
    const TFrameCpu cpu;
    for (auto _ : state)
        x.Grab(TRect{0, 0, cWidth, cHeight}, image.data(), cWidth * 4);
    cpu.Report(state);
}

// One frame of the live share: the window moves, the changed areas are found, captured and coded.
void BM_MovingWindowFrame(benchmark::State& state) {
    if (!Screen().Ready()) return state.SkipWithError("no Xvfb");
    const auto mode = state.range(0) == 0 ? TvxChangeDetection::Damage : TvxChangeDetection::Sampling;
    TvxScreenGrabber grabber;
    grabber.SetComposited(false);
    grabber.SetChangeDetection(mode);
    grabber.Initialize(TRect{0, 0, cWidth, cHeight}, TSize{cWidth, cHeight});
    TvxBitmapEncoder encoder(true);
    encoder.InitEncoder(cWidth, cHeight, 32);
    encoder.SetQuality(cQuality);
    const TRect* rects;
    grabber.CaptureEntireArea(rects);
    TBitmapData data;
    grabber.MapBitmap(TMapAccess::Read, data);
    encoder.SetClippingRects(rects, 1);
    encoder.Encode(data.Data, true, data.Pitch);
    double bytes = 0;
    const TFrameCpu cpu;
    for (auto _ : state) {
        state.PauseTiming();
        Screen().Step();
        state.ResumeTiming();
        int count = 0;
        grabber.CaptureDirtyArea(rects, count);
        if (count > 0) {
            encoder.SetClippingRects(rects, count);
            bytes += encoder.Encode(data.Data, false, data.Pitch);
        }
    }
    state.SetLabel(mode == TvxChangeDetection::Damage ? "damage" : "sampling");
    state.counters["bytes_per_frame"] = bytes / double(state.iterations());
    // The whole process: moving the window costs little beside capture and coding.
    cpu.Report(state);
}

// ffmpeg's x11grab reading the same screen as fast as it can, to null: frames per second and CPU per frame.
void BM_FfmpegX11Grab(benchmark::State& state) {
    if (!Screen().Ready()) return state.SkipWithError("no Xvfb");
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) return state.SkipWithError("ffmpeg not installed");
    constexpr int cFrames = 300; // its start, about half a second, is in the figures
    const std::string command = "ffmpeg -loglevel error -f x11grab -framerate 1000 -video_size " +
                                std::to_string(cWidth) + "x" + std::to_string(cHeight) + " -i " + Screen().Name +
                                " -frames:v " + std::to_string(cFrames) + " -f null - </dev/null";
    double cpu = 0;
    const double server = Screen().ServerCpuSeconds();
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0) return state.SkipWithError("ffmpeg failed");
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
    }
    const double frames = double(state.iterations() * cFrames);
    state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_frame"] = cpu * 1000.0 / frames;
    state.counters["server_cpu_ms_per_frame"] = (Screen().ServerCpuSeconds() - server) * 1000.0 / frames;
}

} // namespace

BENCHMARK(BM_CaptureFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureFullFrameCopied)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovingWindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegX11Grab)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_MAIN();
