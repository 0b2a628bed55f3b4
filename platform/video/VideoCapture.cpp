#include "platform/video/VideoCapture.h"
#include "platform/video/VideoDevices.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

std::mutex GFileLock;
std::string GFile;
bool GFileSet = false;

int Xioctl(int lFd, unsigned long lRequest, void* lArg) {
    int r;
    do
        r = v4l2_ioctl(lFd, lRequest, lArg);
    while (r < 0 && errno == EINTR);
    return r;
}

// The four-character codes of the formats offered, as the format texts name them.
struct TFourCC {
    uint32_t Pixel;
    const char16_t* Color;
    int32_t Bits;
};
constexpr TFourCC cFourCCs[] = {{V4L2_PIX_FMT_YUYV, u"YUY2", 16},
                                {V4L2_PIX_FMT_MJPEG, u"MJPG", 24},
                                {V4L2_PIX_FMT_NV12, u"NV12", 12},
                                {V4L2_PIX_FMT_YUV420, u"I420", 12},
                                {V4L2_PIX_FMT_BGR24, u"RGB", 24}};

const TFourCC* FourCCOf(uint32_t lPixel) {
    for (const auto& f : cFourCCs)
        if (f.Pixel == lPixel) return &f;
    return nullptr;
}

const TFourCC* FourCCOf(const String& lColor, int32_t lBits) {
    for (const auto& f : cFourCCs)
        if (lColor == f.Color && (lBits == 0 || lBits == f.Bits)) return &f;
    for (const auto& f : cFourCCs)
        if (lColor == f.Color) return &f;
    return nullptr;
}

// Runs a program (no shell) with its standard output on a pipe; answers the read end, or -1.
int SpawnReading(const std::vector<std::string>& lArgs, pid_t& lPid) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : lArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&lPid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    return fds[0];
}

std::string RunForOutput(const std::vector<std::string>& lArgs) {
    pid_t pid;
    const int fd = SpawnReading(lArgs, pid);
    if (fd < 0) return {};
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            out.append(buf, size_t(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(fd);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// The video file's size and rate, from ffprobe ("640,480,30/1").
bool ProbeFile(const std::string& lPath, TCaptureFormatInfo& lFormat) {
    const std::string out = RunForOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "stream=width,height,r_frame_rate", "-of", "csv=p=0", "--", lPath});
    int w = 0, h = 0;
    long num = 0, den = 0;
    if (std::sscanf(out.c_str(), "%d,%d,%ld/%ld", &w, &h, &num, &den) != 4 || w <= 0 || h <= 0) return false;
    lFormat.Color = u"RGB";
    lFormat.Bits = 32;
    lFormat.Width = w;
    lFormat.Height = h;
    lFormat.FrameRate = den > 0 ? double(num) / double(den) : 0;
    return true;
}

String FileDeviceName(const std::string& lPath) {
    const size_t slash = lPath.rfind('/');
    return u"Video file (" + UTF8Decode(slash == std::string::npos ? lPath : lPath.substr(slash + 1)) + u")";
}

String CardName(const v4l2_capability& lCap) {
    return UTF8Decode(std::string_view(reinterpret_cast<const char*>(lCap.card),
                                       strnlen(reinterpret_cast<const char*>(lCap.card), sizeof lCap.card)));
}

bool IsCapture(const v4l2_capability& lCap) {
    const uint32_t caps = (lCap.capabilities & V4L2_CAP_DEVICE_CAPS) ? lCap.device_caps : lCap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

double BestRate(int lFd, uint32_t lPixel, uint32_t lWidth, uint32_t lHeight) {
    double best = 0;
    v4l2_frmivalenum iv{};
    iv.pixel_format = lPixel;
    iv.width = lWidth;
    iv.height = lHeight;
    for (iv.index = 0; Xioctl(lFd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
        const v4l2_fract& f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
        if (f.numerator > 0) best = std::max(best, double(f.denominator) / double(f.numerator));
        if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return best;
}

// How long ffmpeg may take to hand over the file's first frame; within the capture's start time-out.
constexpr int cFileStartTimeoutMs = 10000;

// The planes of a YUV 4:2:0 picture laid out one after the other; an odd size rounds the chroma up.
TCaptureFrame PlanarFrame(const uint8_t* lData, int32_t lWidth, int32_t lHeight) {
    const int32_t cw = (lWidth + 1) / 2, ch = (lHeight + 1) / 2;
    TCaptureFrame f;
    f.Planar = true;
    f.Width = lWidth;
    f.Height = lHeight;
    f.Planes[0] = lData;
    f.Planes[1] = lData + size_t(lWidth) * size_t(lHeight);
    f.Planes[2] = f.Planes[1] + size_t(cw) * size_t(ch);
    f.Pitches[0] = lWidth;
    f.Pitches[1] = f.Pitches[2] = cw;
    return f;
}

size_t PlanarBytes(int32_t lWidth, int32_t lHeight) {
    return size_t(lWidth) * size_t(lHeight) + 2 * size_t((lWidth + 1) / 2) * size_t((lHeight + 1) / 2);
}

// Plays the file through ffmpeg at its own pace, looping, scaled to the asked size.
class TFileStream final : public TCaptureStream {
  public:
    TFileStream(int lFd, pid_t lPid, int32_t lWidth, int32_t lHeight, bool lPlanar, TFrameHandler lHandler)
        : FFd(lFd), FPid(lPid), FWidth(lWidth), FHeight(lHeight), FPlanar(lPlanar), FHandler(std::move(lHandler)) {
        FThread = std::thread([this] { Run(); });
    }
    ~TFileStream() override {
        kill(FPid, SIGTERM);
        FThread.join();
        close(FFd);
        int status;
        while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
    }

  private:
    void Run() {
        std::vector<uint8_t> frame(FPlanar ? PlanarBytes(FWidth, FHeight) : size_t(FWidth) * size_t(FHeight) * 4);
        TCaptureFrame packed;
        packed.Planes[0] = frame.data();
        packed.Pitches[0] = FWidth * 4;
        packed.Width = FWidth;
        packed.Height = FHeight;
        const TCaptureFrame planar = PlanarFrame(frame.data(), FWidth, FHeight);
        for (;;) {
            size_t got = 0;
            while (got < frame.size()) {
                const ssize_t n = read(FFd, frame.data() + got, frame.size() - got);
                if (n > 0)
                    got += size_t(n);
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    return;
            }
            FHandler(FPlanar ? planar : packed);
        }
    }
    const int FFd;
    const pid_t FPid;
    const int32_t FWidth, FHeight;
    const bool FPlanar;
    const TFrameHandler FHandler;
    std::thread FThread;
};

class TV4L2Stream final : public TCaptureStream {
  public:
    ~TV4L2Stream() override {
        FStop = true;
        if (FThread.joinable()) FThread.join();
        if (FStreaming) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Xioctl(FFd, VIDIOC_STREAMOFF, &type);
        }
        for (auto& b : FBuffers)
            if (b.Start != MAP_FAILED) v4l2_munmap(b.Start, b.Length);
        if (FConvert) v4lconvert_destroy(FConvert);
        if (FFd >= 0) v4l2_close(FFd);
    }

    TFailure Open(const TCaptureDeviceInfo& lDevice, const TCaptureFormatInfo& lFormat, double lFrameRate, int lInput,
                  TFrameHandler lHandler, String& lError) {
        FHandler = std::move(lHandler);
        FFd = v4l2_open(lDevice.Node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (FFd < 0) return lError = u"Cannot find specified device.", cfNoDevice;
        if (lInput >= 0 && Xioctl(FFd, VIDIOC_S_INPUT, &lInput) < 0)
            return lError = u"Cannot select the input.", cfSetFormat;
        const TFourCC* cc = FourCCOf(lFormat.Color, lFormat.Bits);
        if (!cc) return lError = u"Cannot set format: unknown colour " + lFormat.Color + u".", cfSetFormat;
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = uint32_t(lFormat.Width);
        fmt.fmt.pix.height = uint32_t(lFormat.Height);
        fmt.fmt.pix.pixelformat = cc->Pixel;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        if (Xioctl(FFd, VIDIOC_S_FMT, &fmt) < 0) return lError = u"Cannot set format.", cfSetFormat;
        FSource = fmt;
        FWidth = int32_t(fmt.fmt.pix.width);
        FHeight = int32_t(fmt.fmt.pix.height);
        const double rate = lFrameRate > 0 ? lFrameRate : lFormat.FrameRate;
        if (rate > 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parm.parm.capture.timeperframe = {1000, uint32_t(rate * 1000 + 0.5)};
            Xioctl(FFd, VIDIOC_S_PARM, &parm); // a camera that keeps its own rate still captures
        }
        FConvert = v4lconvert_create(FFd);
        if (!FConvert) return lError = u"Cannot create the converter.", cfStart;
        FPlanar = cc->Pixel == V4L2_PIX_FMT_YUV420;
        FDest = FSource;
        FDest.fmt.pix.pixelformat = FPlanar ? V4L2_PIX_FMT_YUV420 : V4L2_PIX_FMT_BGR24;
        FDest.fmt.pix.bytesperline = uint32_t(FPlanar ? FWidth : FWidth * 3);
        FDest.fmt.pix.sizeimage = uint32_t(FPlanar ? PlanarBytes(FWidth, FHeight) : size_t(FWidth * FHeight * 3));
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(FFd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) return lError = u"Cannot get buffers.", cfStart;
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (Xioctl(FFd, VIDIOC_QUERYBUF, &b) < 0) return lError = u"Cannot query a buffer.", cfStart;
            void* p = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, b.m.offset);
            FBuffers.push_back({p, b.length});
            if (p == MAP_FAILED || Xioctl(FFd, VIDIOC_QBUF, &b) < 0) return lError = u"Cannot map a buffer.", cfStart;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(FFd, VIDIOC_STREAMON, &type) < 0) return lError = u"Cannot start streaming.", cfStart;
        FStreaming = true;
        FThread = std::thread([this] { Run(); });
        return cfNone;
    }

  private:
    struct TBuffer {
        void* Start;
        size_t Length;
    };
    void Run() {
        std::vector<uint8_t> converted(FDest.fmt.pix.sizeimage), bgra(size_t(FWidth) * size_t(FHeight) * 4);
        TCaptureFrame packed;
        packed.Planes[0] = bgra.data();
        packed.Pitches[0] = FWidth * 4;
        packed.Width = FWidth;
        packed.Height = FHeight;
        const TCaptureFrame planar = PlanarFrame(converted.data(), FWidth, FHeight);
        while (!FStop) {
            pollfd p{FFd, POLLIN, 0};
            const int r = poll(&p, 1, 100);
            if (r <= 0) continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (Xioctl(FFd, VIDIOC_DQBUF, &b) < 0) {
                if (errno == EAGAIN) continue;
                return; // the camera went away
            }
            const int n = v4lconvert_convert(FConvert, &FSource, &FDest, static_cast<uint8_t*>(FBuffers[b.index].Start),
                                             int(b.bytesused), converted.data(), int(converted.size()));
            Xioctl(FFd, VIDIOC_QBUF, &b);
            if (n != int(converted.size())) continue; // a broken frame, as MJPEG cameras send now and then
            if (FPlanar) {
                FHandler(planar);
                continue;
            }
            for (size_t i = 0, o = 0; i < converted.size(); i += 3, o += 4) {
                bgra[o] = converted[i];
                bgra[o + 1] = converted[i + 1];
                bgra[o + 2] = converted[i + 2];
                bgra[o + 3] = 255;
            }
            FHandler(packed);
        }
    }
    int FFd = -1;
    bool FPlanar = false;
    v4lconvert_data* FConvert = nullptr;
    v4l2_format FSource{}, FDest{};
    int32_t FWidth = 0, FHeight = 0;
    std::vector<TBuffer> FBuffers;
    bool FStreaming = false;
    std::atomic<bool> FStop{false};
    TFrameHandler FHandler;
    std::thread FThread;
};

} // namespace

// A new file is a camera plugged in, and the old one a camera removed, for the device monitors.
void SetVideoCaptureFile(const std::string& lPath) {
    const std::string before = VideoCaptureFile();
    {
        std::lock_guard<std::mutex> g(GFileLock);
        GFile = lPath;
        GFileSet = true;
    }
    if (before == lPath) return;
    if (!before.empty()) NotifyVideoDeviceChange(TVideoDeviceChange::Removed, UTF8Decode(before));
    if (!lPath.empty()) NotifyVideoDeviceChange(TVideoDeviceChange::Added, UTF8Decode(lPath));
}

std::string VideoCaptureFile() {
    std::lock_guard<std::mutex> g(GFileLock);
    if (GFileSet) return GFile;
    const char* env = std::getenv("VX_VIDEO_CAPTURE_FILE");
    return env ? env : "";
}

std::vector<TCaptureDeviceInfo> EnumerateCaptureDevices() {
    std::vector<TCaptureDeviceInfo> devices;
    for (int i = 0; i < 64; ++i) {
        const std::string node = "/dev/video" + std::to_string(i);
        const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && IsCapture(cap)) devices.push_back({CardName(cap), node, false});
        close(fd);
    }
    const std::string file = VideoCaptureFile();
    if (!file.empty()) devices.push_back({FileDeviceName(file), file, true});
    return devices;
}

std::vector<TCaptureFormatInfo> EnumerateCaptureFormats(const TCaptureDeviceInfo& lDevice) {
    std::vector<TCaptureFormatInfo> formats;
    if (lDevice.File) {
        TCaptureFormatInfo f;
        if (ProbeFile(lDevice.Node, f)) formats.push_back(f);
        return formats;
    }
    const int fd = v4l2_open(lDevice.Node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return formats;
    v4l2_fmtdesc d{};
    d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (d.index = 0; Xioctl(fd, VIDIOC_ENUM_FMT, &d) == 0; ++d.index) {
        if (d.flags & V4L2_FMT_FLAG_EMULATED) continue; // libv4l2's own conversions are not the camera's
        const TFourCC* cc = FourCCOf(d.pixelformat);
        if (!cc) continue;
        v4l2_frmsizeenum s{};
        s.pixel_format = d.pixelformat;
        for (s.index = 0; Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) == 0; ++s.index) {
            if (s.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
            formats.push_back({cc->Color, cc->Bits, int32_t(s.discrete.width), int32_t(s.discrete.height),
                               BestRate(fd, d.pixelformat, s.discrete.width, s.discrete.height)});
        }
    }
    v4l2_close(fd);
    return formats;
}

std::vector<String> EnumerateCaptureInputs(const TCaptureDeviceInfo& lDevice) {
    std::vector<String> inputs;
    if (lDevice.File) return inputs;
    const int fd = v4l2_open(lDevice.Node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return inputs;
    v4l2_input in{};
    for (in.index = 0; Xioctl(fd, VIDIOC_ENUMINPUT, &in) == 0; ++in.index)
        inputs.push_back(UTF8Decode(std::string_view(reinterpret_cast<const char*>(in.name),
                                                     strnlen(reinterpret_cast<const char*>(in.name), 32))));
    v4l2_close(fd);
    // A camera with one input has nothing to choose.
    if (inputs.size() < 2) inputs.clear();
    return inputs;
}

TCaptureStream::TResult TCaptureStream::Open(const TCaptureDeviceInfo& lDevice, const TCaptureFormatInfo& lFormat,
                                             double lFrameRate, int lInput, TFrameHandler lHandler) {
    TResult r;
    if (lDevice.File) {
        TCaptureFormatInfo own;
        if (!ProbeFile(lDevice.Node, own)) {
            r.Failure = cfNoDevice;
            r.Error = u"Cannot find specified device.";
            return r;
        }
        const int32_t w = lFormat.Width > 0 ? lFormat.Width : own.Width;
        const int32_t h = lFormat.Height > 0 ? lFormat.Height : own.Height;
        const double rate = lFrameRate > 0 ? lFrameRate : lFormat.FrameRate > 0 ? lFormat.FrameRate : own.FrameRate;
        const bool planar = lFormat.Color == u"I420";
        char rateText[32];
        std::snprintf(rateText, sizeof rateText, "%.4f", rate > 0 ? rate : 30.0);
        pid_t pid;
        const int fd =
            SpawnReading({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-stream_loop", "-1", "-i",
                          lDevice.Node, "-vf", "scale=" + std::to_string(w) + ":" + std::to_string(h), "-r", rateText,
                          "-f", "rawvideo", "-pix_fmt", planar ? "yuv420p" : "bgra", "pipe:1"},
                         pid);
        if (fd < 0) {
            r.Failure = cfStart;
            r.Error = u"Cannot start ffmpeg.";
            return r;
        }
        // ffmpeg takes a moment to start, as a camera does to open (on a busy machine several seconds): the
        // start is over once the first frame is on its way.
        pollfd ready{fd, POLLIN, 0};
        int polled;
        do {
            polled = poll(&ready, 1, cFileStartTimeoutMs);
        } while (polled < 0 && errno == EINTR);
        if (polled <= 0 || !(ready.revents & POLLIN)) {
            kill(pid, SIGTERM);
            close(fd);
            int status;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            r.Failure = cfStart;
            r.Error = u"The video file did not play.";
            return r;
        }
        r.Stream = std::make_unique<TFileStream>(fd, pid, w, h, planar, std::move(lHandler));
        return r;
    }
    auto s = std::make_unique<TV4L2Stream>();
    r.Failure = s->Open(lDevice, lFormat, lFrameRate, lInput, std::move(lHandler), r.Error);
    if (r.Failure == cfNone) r.Stream = std::move(s);
    return r;
}
