/*
 * Lists capture devices with their formats and inputs, and runs a capture from a video4linux
 * camera or from a video file played as one. The File flag of a device entry chooses the path: the
 * media reader for a file, libv4l2 for a camera. An opened stream has its own thread, which calls
 * the frame handler until the stream is destroyed or its source fails, and destruction waits for
 * that thread. Frame memory belongs to the stream and is reused, so a handler must copy what it
 * keeps. The file's path is shared by the whole process under a lock.
 */
#include "platform/video/VideoCapture.h"
#include "platform/mediafile/MediaFile.h"
#include "platform/video/VideoDevices.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Guards the two variables below; it is not recursive, so code that holds it must not call
// VideoCaptureFile.
std::mutex GFileLock;
std::string GFile;
// Tells a path set to empty, which means no file, from a path never set, which leaves the choice
// to the environment.
bool GFileSet = false;

// Repeats a request that a signal interrupted; any other failure returns with errno untouched for
// the caller to examine. The descriptor is expected to come from v4l2_open.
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
// The bits are those of an average pixel: a 4:2:0 picture has 8 for luma and 4 for its two
// quarter-size chroma planes, hence 12. A camera format that is missing here is not listed and
// cannot be opened.
constexpr TFourCC cFourCCs[] = {{V4L2_PIX_FMT_YUYV, u"YUY2", 16},
                                {V4L2_PIX_FMT_MJPEG, u"MJPG", 24},
                                {V4L2_PIX_FMT_NV12, u"NV12", 12},
                                {V4L2_PIX_FMT_YUV420, u"I420", 12},
                                {V4L2_PIX_FMT_BGR24, u"RGB", 24}};

// Null means that the format is not offered, and callers skip it. The pointer leads into the
// constant table, so it stays valid.
const TFourCC* FourCCOf(uint32_t lPixel) {
    for (const auto& f : cFourCCs)
        if (f.Pixel == lPixel) return &f;
    return nullptr;
}

// Looks for colour and depth together first, then for the colour alone. "RGB" with 32 bits, as the
// video file reports it, matches no row in the first pass and gets the 24-bit RGB row from the
// second.
const TFourCC* FourCCOf(const String& lColor, int32_t lBits) {
    for (const auto& f : cFourCCs)
        if (lColor == f.Color && (lBits == 0 || lBits == f.Bits)) return &f;
    for (const auto& f : cFourCCs)
        if (lColor == f.Color) return &f;
    return nullptr;
}

// The video file's size and rate.
bool ProbeFile(const std::string& lPath, TCaptureFormatInfo& lFormat) {
    vxmediafile::TMediaFileReader reader;
    if (!reader.Open(lPath, true) || !reader.Info().HasVideo) return false;
    lFormat.Color = u"RGB";
    lFormat.Bits = 32;
    lFormat.Width = reader.Info().Width;
    lFormat.Height = reader.Info().Height;
    lFormat.FrameRate = reader.Info().FrameRate;
    return true;
}

// Shows the last part of the path: "/tmp/clip.mkv" becomes "Video file (clip.mkv)". A path without
// a slash is shown whole.
String FileDeviceName(const std::string& lPath) {
    const size_t slash = lPath.rfind('/');
    return u"Video file (" + UTF8Decode(slash == std::string::npos ? lPath : lPath.substr(slash + 1)) + u")";
}

// The length is bounded by the field, so a name that fills it without a terminating zero is not
// read past its end.
String CardName(const v4l2_capability& lCap) {
    return UTF8Decode(std::string_view(reinterpret_cast<const char*>(lCap.card),
                                       strnlen(reinterpret_cast<const char*>(lCap.card), sizeof lCap.card)));
}

bool IsCapture(const v4l2_capability& lCap) {
    // The general capabilities cover the whole device, while device_caps describes the opened
    // node. A camera's metadata node may report capture in the first but not in the second, so the
    // second is preferred where the driver fills it.
    const uint32_t caps = (lCap.capabilities & V4L2_CAP_DEVICE_CAPS) ? lCap.device_caps : lCap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// Returns the highest rate for one format and size, or 0 when the driver lists no interval. In
// that case opening with no other rate given leaves the camera's rate alone.
double BestRate(int lFd, uint32_t lPixel, uint32_t lWidth, uint32_t lHeight) {
    double best = 0;
    v4l2_frmivalenum iv{};
    iv.pixel_format = lPixel;
    iv.width = lWidth;
    iv.height = lHeight;
    for (iv.index = 0; Xioctl(lFd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) == 0; ++iv.index) {
        // The driver gives the time between frames, so the rate is the inverse: 1/30 s gives 30.
        // For a range, the shortest interval is the fastest rate.
        const v4l2_fract& f = iv.type == V4L2_FRMIVAL_TYPE_DISCRETE ? iv.discrete : iv.stepwise.min;
        if (f.numerator > 0) best = std::max(best, double(f.denominator) / double(f.numerator));
        // A range is described by a single entry, so there is nothing further to ask for.
        if (iv.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
    }
    return best;
}

// The planes of a YUV 4:2:0 picture laid out one after the other; an odd size rounds the chroma up.
TCaptureFrame PlanarFrame(const uint8_t* lData, int32_t lWidth, int32_t lHeight) {
    // For 5 by 3 pixels the chroma planes are 3 by 2: Y takes 15 bytes, U starts at 15 and V at
    // 21, and the picture ends at 27, the size PlanarBytes gives.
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

// Must agree with the layout in PlanarFrame, since the conversion buffer is allocated with this
// size and divided by that function.
size_t PlanarBytes(int32_t lWidth, int32_t lHeight) {
    return size_t(lWidth) * size_t(lHeight) + 2 * size_t((lWidth + 1) / 2) * size_t((lHeight + 1) / 2);
}

// Plays the file at its own pace, as often as the rate asks, scaled to the asked size and looping at its end.
class TFileStream final : public TCaptureStream {
  public:
    TFileStream(std::unique_ptr<vxmediafile::TMediaFileReader> lReader, std::string lPath, int32_t lWidth,
                int32_t lHeight, bool lPlanar, double lRate, TFrameHandler lHandler)
        : FReader(std::move(lReader)), FPath(std::move(lPath)), FWidth(lWidth), FHeight(lHeight), FPlanar(lPlanar),
          FRate(lRate), FHandler(std::move(lHandler)) {
        // Started in the constructor's body, when the members that Run uses have been initialised.
        FThread = std::thread([this] { Run(); });
    }
    // Waits for a handler call that is under way, so a stream must not be destroyed from inside
    // its own handler: the thread would be joining itself.
    ~TFileStream() override {
        {
            // The flag is set under the lock, so the change cannot fall between the thread's test
            // of it and its going to sleep, where the notification would be lost.
            std::lock_guard<std::mutex> g(FStopLock);
            FStop = true;
        }
        FStopped.notify_all();
        FThread.join();
    }

    // The reader at the stream's size and layout.
    static void Configure(vxmediafile::TMediaFileReader& lReader, int32_t lWidth, int32_t lHeight, bool lPlanar) {
        // Planes of an odd size are read one pixel larger and cut by the frame's size.
        if (lPlanar)
            lReader.SetOutputSize(lWidth + (lWidth & 1), lHeight + (lHeight & 1));
        else
            lReader.SetOutputSize(lWidth, lHeight, vxmediafile::TPictureFormat::Bgra);
    }
    // Back to the file's start (a file that cannot be positioned is opened again); false when it shows no
    // picture.
    static bool Rewind(vxmediafile::TMediaFileReader& lReader, const std::string& lPath, int32_t lWidth,
                       int32_t lHeight, bool lPlanar) {
        // Seeking keeps the open reader and its output settings. Only when that fails is the file
        // opened again, and then the size and layout are set again before a picture is read.
        if (lReader.Seek(0)) return true;
        if (!lReader.Open(lPath, true) || !lReader.Info().HasVideo) return false;
        Configure(lReader, lWidth, lHeight, lPlanar);
        return true;
    }
    // Passes over frames of other kinds, such as sound; false means that the reader has nothing
    // more to give.
    static bool NextPicture(vxmediafile::TMediaFileReader& lReader, vxmediafile::TDecodedFrame& lFrame) {
        while (lReader.Next(lFrame))
            if (lFrame.Kind == vxmediafile::TFrameKind::Video) return true;
        return false;
    }

  private:
    // Keeps a copy of the picture, which the reader reuses on its next call.
    void Take(const vxmediafile::TDecodedFrame& f) {
        if (FPlanar) {
            // The reader was given even sizes, so half the height is exact: a 5 by 3 picture is
            // read as 6 by 4 and has 2 chroma rows.
            const size_t y = size_t(f.YStride) * size_t(f.Height), c = size_t(f.UStride) * size_t(f.Height / 2);
            FPicture.resize(y + 2 * c);
            std::memcpy(FPicture.data(), f.Y, y);
            std::memcpy(FPicture.data() + y, f.U, c);
            std::memcpy(FPicture.data() + y + c, f.V, c);
            FFrame.Planar = true;
            // Set for each picture, because resizing the vector may have moved its memory.
            FFrame.Planes[0] = FPicture.data();
            FFrame.Planes[1] = FPicture.data() + y;
            FFrame.Planes[2] = FPicture.data() + y + c;
            FFrame.Pitches[0] = f.YStride;
            FFrame.Pitches[1] = f.UStride;
            FFrame.Pitches[2] = f.VStride;
        } else {
            FPicture.assign(f.Y, f.Y + size_t(f.YStride) * size_t(f.Height));
            FFrame.Planes[0] = FPicture.data();
            FFrame.Pitches[0] = f.YStride;
        }
        // The asked size, not the one read: for a width of 5 read as 6, the pitch steps over the
        // extra pixel in each row.
        FFrame.Width = FWidth;
        FFrame.Height = FHeight;
    }

    // Sends one frame per tick of the asked rate and reads the file forward to match. At 10 a
    // second, a file with 25 pictures a second has those at 0.04 and 0.08 read by tick 1, and the
    // one at 0.08 is shown while 0.12 waits. At 50 a second, each picture is sent twice.
    void Run() {
        using TClock = std::chrono::steady_clock;
        const auto period = std::chrono::duration<double>(1.0 / FRate);
        const auto start = TClock::now();
        // The file's time at which the current round began, and where the last picture stood within it.
        double round = 0, last = 0;
        vxmediafile::TDecodedFrame next;
        bool ahead = false; // next holds a picture not yet due
        bool any = false;
        for (int64_t tick = 0;; ++tick) {
            {
                std::unique_lock<std::mutex> g(FStopLock);
                // Counted from the start rather than from the previous tick, so delays do not add
                // up. After a slow handler the due time is already past, the wait ends at once and
                // the stream catches up.
                const auto due = start + std::chrono::duration_cast<TClock::duration>(period * double(tick));
                // The lock is held for the wait only, not during the handler, so the destructor
                // can set the flag while a frame is being handled.
                if (FStopped.wait_until(g, due, [this] { return FStop; })) return;
            }
            const double now = double(tick) / FRate;
            // Every picture due by now is read; the last of them is shown, as a camera shows what it sees.
            for (;;) {
                if (!ahead && !NextPicture(*FReader, next)) {
                    // The next round starts one picture after the last one.
                    round += last + 1.0 / FRate;
                    // With the last picture at 9.96 s and 25 a second, the round has just grown by
                    // 10.0, so a picture at 0 in the next round is due at 10.0. Growing by a full
                    // period even for a file with one picture keeps the reading loop from running
                    // on without end.
                    last = 0;
                    // If the file can no longer be read, the thread ends and no more frames come;
                    // the destructor still joins it.
                    if (!Rewind(*FReader, FPath, FWidth, FHeight, FPlanar) || !NextPicture(*FReader, next)) return;
                }
                ahead = true;
                // The first picture is taken whatever its time, so there is something to show at
                // tick 0 even if the file's times begin later.
                if (round + next.Time > now && any) break;
                Take(next);
                last = next.Time;
                any = true;
                // The picture has been used, so the next pass reads a new one; after the break
                // above it stays in next for a later tick.
                ahead = false;
            }
            FHandler(FFrame);
        }
    }

    const std::unique_ptr<vxmediafile::TMediaFileReader> FReader;
    const std::string FPath;
    const int32_t FWidth, FHeight;
    const bool FPlanar;
    // Must be above 0, since it divides both the period and the time of a tick; the code that
    // opens the file puts 30 in place of a missing rate.
    const double FRate;
    const TFrameHandler FHandler;
    std::vector<uint8_t> FPicture;
    TCaptureFrame FFrame;
    std::mutex FStopLock;
    std::condition_variable FStopped;
    bool FStop = false; // guarded by FStopLock
    std::thread FThread;
};

class TV4L2Stream final : public TCaptureStream {
  public:
    // Also cleans up after an Open that failed halfway, so each step checks whether its resource
    // was obtained. The thread is joined first because it uses the descriptor, the converter and
    // the buffers; streaming stops before the buffers are unmapped, and the descriptor is closed
    // last.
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

    // The order matters: input, format, rate, buffers, streaming, and the thread at the end. A
    // failure returns at once with the reason and releases nothing itself; the caller drops the
    // object and the destructor does the rest.
    TFailure Open(const TCaptureDeviceInfo& lDevice, const TCaptureFormatInfo& lFormat, double lFrameRate, int lInput,
                  TFrameHandler lHandler, String& lError) {
        FHandler = std::move(lHandler);
        // Non-blocking, so fetching a frame that is not there gives EAGAIN instead of holding up
        // the thread and with it the destructor.
        FFd = v4l2_open(lDevice.Node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (FFd < 0) return lError = u"Cannot find specified device.", cfNoDevice;
        // Chosen before the format, since a change of input may change the format in force.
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
        // The driver may adjust what was asked and writes its choice back into fmt. The
        // converter's source and the frame size are taken from that answer, not from the request.
        FSource = fmt;
        FWidth = int32_t(fmt.fmt.pix.width);
        FHeight = int32_t(fmt.fmt.pix.height);
        const double rate = lFrameRate > 0 ? lFrameRate : lFormat.FrameRate;
        if (rate > 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            // The interval is given in thousandths to keep fractional rates: 29.97 becomes
            // 1000/29970. Adding 0.5 rounds to the nearest whole number.
            parm.parm.capture.timeperframe = {1000, uint32_t(rate * 1000 + 0.5)};
            Xioctl(FFd, VIDIOC_S_PARM, &parm); // a camera that keeps its own rate still captures
        }
        FConvert = v4lconvert_create(FFd);
        if (!FConvert) return lError = u"Cannot create the converter.", cfStart;
        FPlanar = cc->Pixel == V4L2_PIX_FMT_YUV420;
        // The target starts as a copy of the source to keep its size and other fields, then gets
        // its own pixel format, row length and total size.
        FDest = FSource;
        FDest.fmt.pix.pixelformat = FPlanar ? V4L2_PIX_FMT_YUV420 : V4L2_PIX_FMT_BGR24;
        FDest.fmt.pix.bytesperline = uint32_t(FPlanar ? FWidth : FWidth * 3);
        FDest.fmt.pix.sizeimage = uint32_t(FPlanar ? PlanarBytes(FWidth, FHeight) : size_t(FWidth * FHeight * 3));
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver may grant another number than the four asked for, so the loop below uses the
        // returned count. With fewer than two, none could be filled while another is being read.
        if (Xioctl(FFd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) return lError = u"Cannot get buffers.", cfStart;
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (Xioctl(FFd, VIDIOC_QUERYBUF, &b) < 0) return lError = u"Cannot query a buffer.", cfStart;
            void* p = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, FFd, b.m.offset);
            // Recorded before the check, so that a buffer which is mapped but cannot be queued is
            // still unmapped by the destructor, which skips MAP_FAILED entries.
            FBuffers.push_back({p, b.length});
            if (p == MAP_FAILED || Xioctl(FFd, VIDIOC_QBUF, &b) < 0) return lError = u"Cannot map a buffer.", cfStart;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(FFd, VIDIOC_STREAMON, &type) < 0) return lError = u"Cannot start streaming.", cfStart;
        // Set once streaming has begun, so the destructor sends the stop request only when there
        // is something to stop.
        FStreaming = true;
        FThread = std::thread([this] { Run(); });
        return cfNone;
    }

  private:
    struct TBuffer {
        void* Start;
        size_t Length;
    };
    // Takes filled buffers from the driver, converts each into memory of its own and calls the
    // handler. The two vectors never change size, so the frames that point into them are set up
    // once before the loop.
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
            // The wait ends after 100 ms at the latest, which bounds how long a stop goes
            // unnoticed when the camera sends nothing.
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
            // Handed back before the result is looked at, so that a broken frame also returns its
            // buffer; otherwise the driver would run out of them. The handler works on the
            // converted copy, which the driver does not overwrite.
            Xioctl(FFd, VIDIOC_QBUF, &b);
            // A conversion error gives a negative number and a damaged picture may give too few
            // bytes; both differ from the full size, and the handler then gets no frame.
            if (n != int(converted.size())) continue; // a broken frame, as MJPEG cameras send now and then
            if (FPlanar) {
                FHandler(planar);
                continue;
            }
            // Widens each pixel from 3 to 4 bytes with an opaque alpha: the pixel at byte 3 of the
            // source goes to byte 4 of the target.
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
    // Atomic because the destructor sets it while the thread reads it without a lock.
    std::atomic<bool> FStop{false};
    TFrameHandler FHandler;
    std::thread FThread;
};

} // namespace

// A new file is a camera plugged in, and the old one a camera removed, for the device monitors.
void SetVideoCaptureFile(const std::string& lPath) {
    // Read before the lock is taken, since this call takes the same lock. The answer may come from
    // the environment, so setting the path already given there announces no change.
    const std::string before = VideoCaptureFile();
    {
        std::lock_guard<std::mutex> g(GFileLock);
        GFile = lPath;
        GFileSet = true;
    }
    if (before == lPath) return;
    // Sent after the lock is released, so a listener may ask for the file and gets the new path.
    // Going from one file to another sends the removal first, then the addition.
    if (!before.empty()) NotifyVideoDeviceChange(TVideoDeviceChange::Removed, UTF8Decode(before));
    if (!lPath.empty()) NotifyVideoDeviceChange(TVideoDeviceChange::Added, UTF8Decode(lPath));
}

std::string VideoCaptureFile() {
    std::lock_guard<std::mutex> g(GFileLock);
    // Once a path has been set, the environment no longer counts, even if that path is empty.
    if (GFileSet) return GFile;
    const char* env = std::getenv("VX_VIDEO_CAPTURE_FILE");
    return env ? env : "";
}

std::vector<TCaptureDeviceInfo> EnumerateCaptureDevices() {
    std::vector<TCaptureDeviceInfo> devices;
    for (int i = 0; i < 64; ++i) {
        const std::string node = "/dev/video" + std::to_string(i);
        const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // Gaps in the numbering are normal, so a node that does not open is passed over and the
        // search goes on.
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && IsCapture(cap)) devices.push_back({CardName(cap), node, false});
        close(fd);
    }
    const std::string file = VideoCaptureFile();
    if (!file.empty()) devices.push_back({FileDeviceName(file), file, true});
    return devices;
}

// An empty list stands for a device that cannot be opened as well as for one with no format from
// the table.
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
            // The width and height of a single size are filled in for discrete entries only; a
            // range of sizes adds nothing to the list.
            if (s.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
            formats.push_back({cc->Color, cc->Bits, int32_t(s.discrete.width), int32_t(s.discrete.height),
                               BestRate(fd, d.pixelformat, s.discrete.width, s.discrete.height)});
        }
    }
    v4l2_close(fd);
    return formats;
}

// Each name is added in the order of the driver's indexes from 0, so a position in the list is the
// number to pass as lInput when opening.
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
        auto reader = std::make_unique<vxmediafile::TMediaFileReader>();
        if (!reader->Open(lDevice.Node, true) || !reader->Info().HasVideo) {
            r.Failure = cfNoDevice;
            r.Error = u"Cannot find specified device.";
            return r;
        }
        const vxmediafile::TMediaFileInfo& own = reader->Info();
        const int32_t w = lFormat.Width > 0 ? lFormat.Width : own.Width;
        const int32_t h = lFormat.Height > 0 ? lFormat.Height : own.Height;
        // The rate asked for comes first, then the format's, then the file's own; a value of 0
        // passes the choice on to the next.
        const double rate = lFrameRate > 0 ? lFrameRate : lFormat.FrameRate > 0 ? lFormat.FrameRate : own.FrameRate;
        const bool planar = lFormat.Color == u"I420";
        // The first picture is read to see that the file plays; the stream starts from the beginning.
        TFileStream::Configure(*reader, w, h, planar);
        vxmediafile::TDecodedFrame first;
        // The trial uses up the first picture, so the reader is taken back to the start; without
        // that the stream would begin with the second.
        if (!TFileStream::NextPicture(*reader, first) || !TFileStream::Rewind(*reader, lDevice.Node, w, h, planar)) {
            r.Failure = cfStart;
            r.Error = u"The video file did not play.";
            return r;
        }
        r.Stream = std::make_unique<TFileStream>(std::move(reader), lDevice.Node, w, h, planar, rate > 0 ? rate : 30.0,
                                                 std::move(lHandler));
        return r;
    }
    auto s = std::make_unique<TV4L2Stream>();
    r.Failure = s->Open(lDevice, lFormat, lFrameRate, lInput, std::move(lHandler), r.Error);
    // The stream is handed over only on success; otherwise it is destroyed here on return, which
    // releases whatever Open had obtained.
    if (r.Failure == cfNone) r.Stream = std::move(s);
    return r;
}
