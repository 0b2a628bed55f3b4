// Camera video end to end: a 640 x 480 camera at 30 frames a second is captured, encoded, relayed by the
// local meeting server and decoded by a second engine, all in this process over loopback. Reported: the
// pictures per second that arrive, the process's CPU per stream (both engines and the server), and the
// glass-to-glass delay from the capture callback to the receiver's paint event (goal: at most 150 ms);
// beside it, ffmpeg's own x264 zerolatency encode of the same frames. The camera stamps its frame number
// into the picture as 16 black or white blocks, which the receiver reads back.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "conference/vxConference.h"
#include "media/vxVideoCapture.h"
#include "platform/rtl/Threads.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// 16 blocks of 32 pixels take 512 of the 640 columns, so the number fits in one row. 16 bits last
// for 65536 frames, about 36 minutes at 30 a second.
constexpr int cW = 640, cH = 480, cRate = 30, cBlock = 32, cBits = 16;
using TClock = std::chrono::steady_clock;

// User and system time of all threads of the process, so the difference of two calls includes both
// engines and the server.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A camera that paints a moving picture with its frame number in it, 30 times a second.
class TBenchCamera : public TVideoCaptureBase {
  public:
    TBenchCamera() {
        {
            // The inner block releases the lock before the thread starts.
            TLockGuard g(FLock);
            FDevices = {u"Bench camera"};
        }
        TThread::Start();
    }
    // The thread has to end here, because Execute uses FTimes and its lock, which are destroyed
    // before the base class's destructor runs.
    ~TBenchCamera() override {
        Terminate();
        WaitFor();
    }
    void SetDevice(const String& Value) override {
        TLockGuard g(FLock);
        FDevice = Value;
        // The single format on offer has to agree with cW, cH and the four-byte pixels that
        // Execute raises.
        FFormats = {u"640x480 RGB, 32 bits, True, 640x480, 30 fps, True, 0"};
    }
    // Called for the receiver while the camera thread appends, hence the lock. An unknown number,
    // including ReadFrameNumber's UINT32_MAX, gives a default time point, which the caller takes
    // as no time.
    TClock::time_point CaptureTime(uint32_t lFrame) {
        std::lock_guard<std::mutex> g(FTimesLock);
        return lFrame < FTimes.size() ? FTimes[lFrame] : TClock::time_point();
    }

  protected:
    void Execute() override {
        std::vector<uint8_t> px(size_t(cW) * cH * 4);
        uint32_t n = 0;
        auto next = TClock::now();
        while (!Terminated()) {
            const TVideoCaptureState s = FVideoState;
            // The thread answers the requested states itself: start becomes started and stop
            // becomes stopped. Pictures are made only in the started state; otherwise it looks
            // again every 5 ms.
            if (s == VideoStart) FVideoState = VideoStarted;
            if (s == VideoStop) FVideoState = VideoStopped;
            if (FVideoState != VideoStarted) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            for (int y = 0; y < cH; ++y)
                for (int x = 0; x < cW; ++x) {
                    uint8_t* p = px.data() + (size_t(y) * cW + x) * 4;
                    // The pattern changes with n, so the encoder has motion to code: a ramp moving
                    // 3 pixels a frame, a second one moving vertically, and a checkerboard of
                    // 40-pixel squares that flips every 8 frames.
                    p[0] = uint8_t((x + 3 * n) % 256);
                    p[1] = uint8_t((y * 2 + n) % 256);
                    p[2] = uint8_t(((x / 40 + y / 40 + n / 8) % 2) * 180);
                    p[3] = 255;
                }
            // The lowest bit is leftmost: n = 5 paints white, black, white and then black blocks.
            // They are drawn after the pattern, so they cover it.
            for (int b = 0; b < cBits; ++b) {
                const uint8_t v = (n >> b) & 1 ? 255 : 0;
                for (int y = 0; y < cBlock; ++y)
                    for (int x = 0; x < cBlock; ++x) {
                        uint8_t* p = px.data() + (size_t(y) * cW + size_t(b) * cBlock + x) * 4;
                        p[0] = p[1] = p[2] = v;
                    }
            }
            {
                // The time is stored before the picture goes out, so it is there when the receiver
                // looks it up. One entry per frame keeps the index equal to the frame number.
                std::lock_guard<std::mutex> g(FTimesLock);
                FTimes.push_back(TClock::now());
            }
            Raise(px.data(), int32_t(px.size()));
            ++n;
            // Stepping from the previous due time rather than from now keeps the time spent
            // painting from lowering the rate. The step is 33333 µs.
            next += std::chrono::microseconds(1000000 / cRate);
            std::this_thread::sleep_until(next);
        }
    }

  private:
    std::mutex FTimesLock;
    std::vector<TClock::time_point> FTimes;
};

// Reads back the number that Execute painted, or returns UINT32_MAX if the bitmap can't be mapped.
// It expects the picture at its original size, since the block positions are fixed.
uint32_t ReadFrameNumber(TvxBitmap& b) {
    TBitmapData d;
    if (!b.Map(TMapAccess::Read, d)) return UINT32_MAX;
    uint32_t n = 0;
    for (int bit = 0; bit < cBits; ++bit) {
        // The centre of each block is sampled, row 16 and column 32 * bit + 16, away from edges
        // that lossy coding blurs. The threshold of 128 tolerates changed levels.
        const uint8_t* p = d.Data + (cBlock / 2) * d.Pitch + (bit * cBlock + cBlock / 2) * 4;
        if (p[1] > 128) n |= 1u << bit;
    }
    b.Unmap(d);
    return n;
}

// One side of the call; the engine's callbacks set the flags and RunUntil waits for them.
struct TPeer {
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false, Entered = false;
};

void EndToEnd(benchmark::State& state) {
    TvxMeetingServer server;
    const int port = server.AddPort(TvxMeetingServer::pmPlain);
    TvxMeetingState::TMeetingConfig c;
    c.DN = u"cn=bench";
    c.Hosts = {u"cn=ada"};
    server.Meetings().AddMeeting(c);
    TPeer a, b;
    for (auto* p : {&a, &b}) {
        p->Engine->SetDN(p == &a ? u"cn=ada" : u"cn=bob");
        p->Engine->SetCN(p == &a ? u"Ada" : u"Bob");
        p->Engine->OnConnected = [p](TObject*) { p->Connected = true; };
        p->Engine->OnConferenceEntered = [p](TObject*) { p->Entered = true; };
        p->Engine->Connect(u"127.0.0.1", port, false, false);
        RunUntil([p] { return p->Connected; }, 20000);
        p->Engine->Open(u"cn=bench");
        RunUntil([p] { return p->Entered; }, 20000);
    }
    auto camera = std::make_unique<TBenchCamera>();
    // The engine takes ownership of the camera, so this plain pointer is kept for looking up the
    // capture times.
    TBenchCamera* cam = camera.get();
    a.Engine->SetVideoCapture(std::move(camera));
    a.Engine->SetVideoFrames(30);
    a.Engine->SetVideoPriority(vpHighest); // the largest share of the processor the engine allows itself
    // Asking for the camera's own size keeps the blocks where ReadFrameNumber looks for them.
    a.Engine->OnConferenceVideoGetPreferredStartupResolution = [](TObject*, int32_t& w, int32_t& h) {
        w = cW;
        h = cH;
    };
    std::mutex lock;
    std::vector<double> delays;
    size_t frames = 0;
    b.Engine->OnUserVideoPaint = [&](TObject*, const String& lDN) {
        // The time is taken before the bitmap is fetched, so reading the number back doesn't count
        // as delay.
        const auto now = TClock::now();
        b.Engine->GetUserVideoBitmap(lDN, TBitmapProc([&](TvxBitmap& bmp) {
                                         const uint32_t n = ReadFrameNumber(bmp);
                                         const auto t = cam->CaptureTime(n);
                                         std::lock_guard<std::mutex> g(lock);
                                         // Each picture read counts towards the frame rate, but it
                                         // adds a delay only if its capture time is known.
                                         ++frames;
                                         if (t != TClock::time_point())
                                             delays.push_back(
                                                 std::chrono::duration<double, std::milli>(now - t).count());
                                     }));
    };
    a.Engine->SetVideoDevice(u"Bench camera", false);
    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    // Waits for more than ten pictures, so that connecting and starting the codec stay out of the
    // measured stretch.
    RunUntil(
        [&] {
            std::lock_guard<std::mutex> g(lock);
            return frames > 10;
        },
        20000);
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(lock);
            frames = 0;
            delays.clear();
        }
        const double cpu0 = CpuSeconds();
        const auto t0 = TClock::now();
        // Serves as a five-second wait during which RunUntil can keep handling events; its limit
        // of 6000 ms lies above that, so the condition normally ends it.
        RunUntil([&] { return TClock::now() - t0 > std::chrono::seconds(5); }, 6000);
        const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
        const double cpu = CpuSeconds() - cpu0;
        std::lock_guard<std::mutex> g(lock);
        std::sort(delays.begin(), delays.end());
        state.counters["fps"] = double(frames) / seconds;
        // A share of one core: 1.5 s of processor time over 5 s gives 30.
        state.counters["cpu_per_stream_%"] = 100 * cpu / seconds;
        // -1 stands for no delay measured. With 150 sorted delays the median is entry 75 and the
        // 95th percentile entry 142.
        state.counters["delay_median_ms"] = delays.empty() ? -1 : delays[delays.size() / 2];
        state.counters["delay_p95_ms"] = delays.empty() ? -1 : delays[delays.size() * 95 / 100];
    }
    a.Engine->StopCamera();
}
// One iteration already lasts five seconds. Real time is reported because the measuring thread's
// own CPU time would leave out the other threads.
BENCHMARK(EndToEnd)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// ffmpeg's x264 with the zero-latency tuning on the same kind of frames, for comparison.
void FfmpegX264ZeroLatency(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = TClock::now();
        // The null output discards the result, so no file is written. The time includes starting
        // ffmpeg and generating the test pictures.
        const int rc = std::system("ffmpeg -hide_banner -loglevel error -nostdin -f lavfi -i "
                                   "testsrc2=size=640x480:rate=30 -frames:v 300 -pix_fmt yuv420p -threads 1 "
                                   "-c:v libx264 -preset ultrafast -tune zerolatency -f null - ");
        const double seconds = std::chrono::duration<double>(TClock::now() - t0).count();
        if (rc != 0) state.SkipWithError("ffmpeg failed");
        // 300 is the frame count given on the command line, and the two have to change together. A
        // run of 0.5 s gives 600 frames a second.
        state.counters["fps"] = 300 / seconds;
    }
}
BENCHMARK(FfmpegX264ZeroLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
