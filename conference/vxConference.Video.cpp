// The participant's own camera: start with format choice and encoder set-up, pacing of captured frames,
// the encoding thread that sends the pictures (1200) on the video session, the server's video requests,
// and received pictures handed to the sending participant for decoding.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxClassesGenerics.h"
#include "common/vxCommonCPUID.h"
#include "common/vxCommonSystem.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxConferenceVideo.h"
#include "conference/vxParticipants.h"
#include "media/vxH264Codec.h"
#include "media/vxImageConverters.h"
#include "media/vxMpeg4SpCodec.h"
#include "platform/rtl/DateUtils.h"
#include "platform/video/VideoCapture.h"

namespace {

// Keys shared by several records. kHeight is the coded height in a picture record, but the height
// asked for in the server's request that InSmartVideoHeight reads.
enum : int32_t {
    kVideoState = 1300,
    kMaxFrames = 1305,
    kUID = 1303,
    kFrame = 1304,
    kPicture = 1306,
    kWidth = 1307,
    kHeight = 1308,
    kRequestState = 1309,
    kCodec = 1311,
    kUUID = 1312,
    kTimestamp = 1355,
    kDevice = 1320,
    kCurrentDevice = 1321,
    kInput = 1340,
    kCurrentInput = 1341,
    kUserDN = 1000,
    kDisplayWidth = 1350,
    kDisplayHeight = 1351,
    kOnScreen = 1353,
};
// Also used to look into the session's queues: VideoCaptured checks whether a picture is still
// waiting to go out, and ThinVideoPackets clears received ones.
constexpr uint16_t cVideoPacket = 1200;
constexpr uint16_t cVideoState = 1201;
constexpr uint16_t cSmartVideoDimensions = 2800;
constexpr uint16_t cVideoDevicesSelf = 1210;
constexpr uint16_t cVideoInputsSelf = 1220;
constexpr uint32_t cCaptureTimeoutMs = 15000;
constexpr uint32_t cFirstFrameTimeoutMs = 5000;
constexpr uint32_t cDeviceTimerMs = 1000;
// For this long after a successful start the server's height requests are put off, not dropped, so
// that they cannot restart the camera in quick succession.
constexpr int64_t cSmartVideoHoldMs = 60000;
// Zero bytes added behind a received picture, so its buffer is longer than the coded data.
constexpr int32_t cSpareBytes = 64;

// A steady clock, so a change of the computer's time cannot disturb the pacing or the measured
// encoding times.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Splits at line feeds and drops empty lines: "A\n\nB" gives A and B. At the last line find
// returns npos, which is cut to the text's length, so a missing final line feed does no harm.
std::vector<String> Lines(const String& lText) {
    std::vector<String> lines;
    size_t start = 0;
    while (start < lText.size()) {
        const size_t end = std::min(lText.find(u'\n', start), lText.size());
        if (end > start) lines.push_back(lText.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A captured frame into the capture bitmap, which must be at least the frame's size: planar YUV 4:2:0 is
// converted (turned upright when stored bottom-up), 32-bit pixels are copied row by row; other layouts are not
// taken.
bool CopyCapturedFrame(TvxBitmap& lBitmap, const TVideoFrameParams& p) {
    const int32_t w = p.Plane1Width, h = p.Plane1Height;
    // A larger bitmap is accepted and then filled from its top left corner; VideoCaptured makes a
    // bitmap of the exact size before its own copy.
    if (!p.Plane1 || w <= 0 || h <= 0 || lBitmap.Width() < w || lBitmap.Height() < h) return false;
    if (p.Format == 1 && (!p.Plane2 || !p.Plane3)) return false;
    if (p.Format != 1 && p.Format != 7) return false;
    TBitmapData d;
    if (!lBitmap.Map(TMapAccess::Write, d)) return false;
    if (p.Format == 1) {
        ConvertYuvRgbFrame(cKindYuv, cKindRgb32, d.Data, d.Pitch, const_cast<uint8_t*>(p.Plane1),
                           const_cast<uint8_t*>(p.Plane2), const_cast<uint8_t*>(p.Plane3), p.Plane1Pitch, p.Plane2Pitch,
                           w, h, p.VerticalFlip);
    } else {
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = d.Data + ptrdiff_t(y) * d.Pitch;
            // Rows are copied one at a time because the two pitches may differ. The offsets are
            // signed, so a negative pitch works as well. The fourth byte is then set to 255, which
            // makes the picture opaque.
            std::memcpy(row, p.Plane1 + ptrdiff_t(y) * p.Plane1Pitch, size_t(w) * 4);
            for (int32_t x = 0; x < w; ++x)
                row[x * 4 + 3] = 255;
        }
    }
    lBitmap.Unmap(d);
    return true;
}

// Colour format, bit depth and coding size are left out on purpose of the comparison:
// UpdateVideoFormats uses it to tell whether an MJPG format merely repeats an uncompressed one.
bool SameShape(const TVideoFormat& a, const TVideoFormat& b) {
    return a.Enabled == b.Enabled && a.CaptureWidth == b.CaptureWidth && a.CaptureHeight == b.CaptureHeight &&
           a.InterlaceMode == b.InterlaceMode && a.FrameRate == b.FrameRate;
}

} // namespace

// ---------------------------------------------------------------- pacing

int32_t TvxVideoPacer::MaxFrames(int64_t lPeakFrames, int32_t lPeakFramesCount, int32_t lPercentOfCycles) {
    // Nothing has been timed since the last start, so the full rate is allowed.
    if (lPeakFramesCount <= 0) return 30;
    // The average of the measured rates, cut to the share of time that encoding may take. Five
    // pictures of 10 ms each add 100 apiece: 500 / 5 is 100 a second, and 10 percent of that
    // allows 10 frames. The result stays within 1 to 30.
    return std::clamp(int32_t(std::lround(double(lPeakFrames) / lPeakFramesCount * lPercentOfCycles * 0.01)), 1, 30);
}

// The lower of the two limits wins: 10 wanted with 25 possible gives 10, and 25 wanted with 10
// possible gives 10. A negative wish is raised to 1.
int32_t TvxVideoPacer::TargetRate(int32_t lVideoFrames, int32_t lMaxFrames) {
    if (lVideoFrames == 0) return 30;
    if (lVideoFrames < lMaxFrames) return std::max(lVideoFrames, 1);
    return lMaxFrames;
}

// Spreads the dropped frames evenly. The counter times the drop rate grows with each frame, and a
// frame is dropped when that product passes a whole number. From 30 to 15 frames the rate is 15 *
// 1.05 / 30 = 0.525: the products 0.525, 1.05, 1.575, 2.1 keep the first and third frame and drop
// the second and fourth.
bool TvxVideoPacer::Keep(int64_t lNow, int32_t lCaptureRate, int32_t lTarget) {
    // Capture rate and target are looked at once a second; a new target takes effect at the next
    // turn, when the counter also starts again.
    if (!FReduceRateTime || lNow - *FReduceRateTime >= 1000) {
        FReduceRateTime = lNow;
        // The cap matters at low targets: from 30 to 1 the formula gives 1.015, and a rate of 1 or
        // more would drop every frame. With 0.999 the first frame of each second passes.
        FEncodeReduceRate = lTarget < lCaptureRate && lCaptureRate > 0
                                ? std::min(double(lCaptureRate - lTarget) * 1.05 / lCaptureRate, 0.999)
                                : 0;
        FReduceCounter = 0;
    }
    ++FReduceCounter;
    return std::trunc(double(FReduceCounter) * FEncodeReduceRate) ==
           std::trunc(double(FReduceCounter - 1) * FEncodeReduceRate);
}

// If either side is too small, both are replaced by a size in the given aspect, rounded down to
// blocks of 16. For 150 x 100 (1.5) the height becomes 144 and the width 216, cut to 208. The
// aspect must be above zero, as it is divided by.
void EnsureMinimumVideoSize(int32_t& lWidth, int32_t& lHeight, double lAspect) {
    if (lWidth >= 176 && lHeight >= 144) return;
    const long double aspect = lAspect;
    // 11:9 is the shape of 176 x 144. A narrower picture is held at the minimum width and a wider
    // one at the minimum height, so that the other side comes out at least as large as its own
    // minimum.
    if (aspect < 11.0L / 9.0L) {
        lWidth = 176;
        lHeight = int32_t(std::floor(176.0L / aspect / 16.0L)) * 16;
    } else {
        lHeight = 144;
        lWidth = int32_t(std::floor(aspect * 144.0L / 16.0L)) * 16;
    }
}

// Undoes the small distortion that rounding sizes brings: 320 x 238 is 1.345 and becomes 4:3
// again, while 5:4 (1.25) lies too far away and stays. Without this, repeated size changes would
// let the shape drift.
double SnapAspectRatio(double lAspect) {
    if (lAspect <= 0) return 4.0 / 3.0;
    for (const double a : {4.0 / 3.0, 16.0 / 9.0})
        if (std::abs(lAspect - a) < 0.05) return a;
    return lAspect;
}

// Width and height come in as the current coding size and are changed just when the result is
// true. A request for 360 on a 1280 x 720 capture coded at full size gives 640 x 360. A request
// above the capture height is cut to it, so nothing is enlarged.
bool SmartVideoCodingSize(int32_t lRequestedHeight, int32_t lCaptureHeight, double lCaptureAspect, bool lMpeg4,
                          int32_t& lWidth, int32_t& lHeight) {
    const double aspect = SnapAspectRatio(lHeight == 0 ? 0 : double(lWidth) / double(lHeight));
    int32_t h = std::min(lCaptureHeight, lRequestedHeight);
    int32_t w = int32_t(std::lround(h * aspect));
    if (lMpeg4) {
        // MPEG-4 gets a width in whole blocks, with the height fitted to it. For 240 lines in 16:9
        // the width 427 becomes 432, the height 243, and the even height below 242.
        w = (w + 15) / 16 * 16;
        h = int32_t(std::lround(w / aspect));
    }
    w -= w % 4;
    h -= h % 2;
    if (w <= 0 || h <= 0) return false;
    // The encoder set-up grows a small size to the minimum; compared as it will be coded, a small request
    // does not rebuild the encoder at every key picture.
    int32_t codedW = w, codedH = h;
    EnsureMinimumVideoSize(codedW, codedH, lCaptureAspect);
    const auto blocks = [](int32_t v) { return (v + 15) / 16; };
    // Compared in blocks of 16 pixels: 360 and 368 lines both take 23 blocks, so a change between
    // them is not worth a new encoder.
    if (blocks(codedW) == blocks(lWidth) && blocks(codedH) == blocks(lHeight)) return false;
    lWidth = w;
    lHeight = h;
    return true;
}

// ---------------------------------------------------------------- life

void TvxConference::CreateVideo() {
    // The device configuration gets a plain pointer to the capture that FVideo owns, so whoever
    // replaces the capture must hand over the new one, as SetVideoCapture does.
    FVideo = std::make_unique<TvxConferenceVideo>();
    FVideo->FVideoCapture = std::make_unique<TVideoCapture>();
    FVideo->FVideoDeviceConfiguration.SetVideoCapture(FVideo->FVideoCapture.get());
    TConferenceUserVideoHooks hooks;
    hooks.H264Supported = [this] { return H264Supported(); };
    hooks.GetLoopbackVideo = [this](TvxBitmap& b, int32_t h) { GetLoopbackVideo(b, h); };
    hooks.PacketsWaiting = [this](const TSessionUID& lUID) { return OutVideoPacketsExist(lUID); };
    hooks.Paint = [this](const String& lDN) {
        if (OnUserVideoPaint) OnUserVideoPaint(this, lDN);
    };
    hooks.H264Change = [this](const String& lDN, bool lDecoding) {
        if (OnUserVideoH264DecodingChange) OnUserVideoH264DecodingChange(this, lDN, lDecoding);
    };
    hooks.Error = [this](int32_t lType, int32_t lCode) {
        if (OnError) OnError(this, lType, lCode, String());
    };
    // The participants reach back into the conference through these functions, all of which hold
    // this object's pointer.
    FUsers->SetVideoHooks(std::move(hooks));
    // Interval, handler and wake signal are set before the timer is enabled. The signal is needed
    // because OnVideoDeviceTimer puts the timer to rest after its first tick.
    FVideo->FDeviceTimer = std::make_unique<TvxTimer>();
    FVideo->FDeviceTimer->SetInterval(cDeviceTimerMs);
    FVideo->FDeviceTimer->OnTimer = MakeMethod(this, &TvxConference::OnVideoDeviceTimer);
    FVideo->FDeviceTimer->SetWake(FVideoDeviceWake);
    FVideo->FDeviceTimer->SetEnabled(true);
}

void TvxConference::DestroyVideo() {
    // Nothing to take down when CreateVideo did not run or failed before making FVideo.
    if (!FVideo) return;
    // The order matters. The flag turns away frames still arriving, dropping FAlive disarms
    // procedures already posted, and the capture is stopped before the encoding thread is joined,
    // because it is the capture thread that starts that one.
    FVideo->FDestroying = true;
    FVideo->FAlive.reset();
    FVideo->FDeviceTimer.reset();
    EndVideoStartWait();
    if (FVideo->FVideoCapture) {
        FVideo->FVideoCapture->SetOnCapture(nullptr);
        FVideo->FVideoCapture->SetOnCaptureEx(nullptr);
        FVideo->FVideoCapture->Stop(cCaptureTimeoutMs);
    }
    // Set after the capture was stopped and before the join; the thread's loop tests it between
    // pictures, so a picture being encoded is finished first.
    FVideo->FEncodingStop = true;
    if (FVideo->FEncodingThread.joinable()) FVideo->FEncodingThread.join();
    FVideo->FVideoCapture.reset();
}

int64_t TvxConference::VideoNow() const {
    return SteadyMs();
}

void TvxConference::PostVideo(std::function<void()> lProc) {
    // The weak pointer is tested when the procedure runs on the main thread, not when it is
    // posted. Once DestroyVideo has reset FAlive, procedures still waiting in the queue do
    // nothing.
    std::weak_ptr<bool> alive = FVideo->FAlive;
    TThreadQueue::Main()->Post([alive, proc = std::move(lProc)] {
        if (alive.lock()) proc();
    });
}

// ---------------------------------------------------------------- settings and queries

String TvxConference::GetVideoDevice() const {
    return FVideo && FVideo->FVideoCapture ? FVideo->FVideoCapture->GetDevice() : String();
}

bool TvxConference::VideoCaptureDialog() {
    return Guarded(this, u"VideoCaptureDialog", false, [&] {
        TVideoCaptureBase* c = FVideo->FVideoCapture.get();
        return c && c->DialogExists();
    });
}

void TvxConference::ShowVideoCaptureDialog(TObject* lParent) {
    Guarded(this, u"ShowVideoCaptureDialog", [&] {
        if (TVideoCaptureBase* c = FVideo->FVideoCapture.get()) c->ShowDialog(lParent);
    });
}

TVideoCaptureBase* TvxConference::GetVideoCapture() {
    return FVideo->FVideoCapture.get();
}

TvxVideoDeviceConfiguration& TvxConference::GetVideoDeviceConfiguration() {
    return FVideo->FVideoDeviceConfiguration;
}

TVideoState TvxConference::GetVideoState() const {
    return FVideo->FVideoState;
}

bool TvxConference::GetVideoStarted() const {
    return FVideo->FVideoStarted;
}

void TvxConference::SetVideoPreviewEnabled(bool lEnabled) {
    FVideo->FVideoPreview = lEnabled;
}

bool TvxConference::H264Supported() {
    return true; // every x86-64 processor has SSE2
}

// Takes ownership of the new capture; a null one is ignored and the current one stays. The old
// capture loses its callbacks and is stopped before it is destroyed. The new one is not started
// here.
void TvxConference::SetVideoCapture(std::unique_ptr<TVideoCaptureBase> lVideoCapture) {
    Guarded(this, u"SetVideoCapture", [&] {
        if (!lVideoCapture) return;
        if (FVideo->FVideoCapture) {
            FVideo->FVideoCapture->SetOnCapture(nullptr);
            FVideo->FVideoCapture->SetOnCaptureEx(nullptr);
            FVideo->FVideoCapture->Stop(cCaptureTimeoutMs);
        }
        FVideo->FVideoCapture = std::move(lVideoCapture);
        FVideo->FVideoDeviceConfiguration.SetVideoCapture(FVideo->FVideoCapture.get());
    });
}

// Each entry carries its TvxDeviceSelection as a TvxBox; the database's defaults come first, excluded
// cameras are left out.
std::unique_ptr<TStringList> TvxConference::GetVideoDevices() {
    // Made outside the guarded part, so the caller gets a list, possibly empty, even when there is
    // no capture to ask.
    auto list = std::make_unique<TStringList>(true);
    Guarded(this, u"GetVideoDevices", [&] {
        TVideoCaptureBase* c = FVideo->FVideoCapture.get();
        if (!c) return;
        const TVideoCaptureState s = c->VideoState();
        // In other states, such as during a start, the device list is not asked for and the result
        // stays empty.
        if (s != VideoStarted && s != VideoStopped && s != VideoError) return;
        std::vector<std::pair<String, TvxDeviceSelection>> devices;
        for (const String& d : Lines(c->GetDevices())) {
            const std::shared_ptr<TvxDeviceInfo> info = GetDeviceInfo(dtVideo, d);
            const TvxDeviceSelection selection = info ? info->GetSelection() : dsNotSpecified;
            if (selection != dsExclude) devices.emplace_back(d, selection);
        }
        // Stable, so cameras with the same selection keep the order in which the capture lists
        // them.
        std::stable_sort(devices.begin(), devices.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& [name, selection] : devices)
            list->AddObject(name, new TvxBox<TvxDeviceSelection>(selection));
    });
    return list;
}

namespace {
std::vector<String> Names(const TStringList& lList) {
    std::vector<String> names;
    for (int i = 0; i < lList.GetCount(); ++i)
        names.push_back(lList.Get(i));
    return names;
}
} // namespace

std::unique_ptr<TStringList> TvxConference::GetVideoInputs() {
    auto list = std::make_unique<TStringList>();
    Guarded(this, u"GetVideoInputs", [&] {
        TVideoCaptureBase* c = FVideo->FVideoCapture.get();
        if (!c) return;
        const TVideoCaptureState s = c->VideoState();
        if (s != VideoStarted && s != VideoStopped && s != VideoError) return;
        for (const String& d : Lines(c->GetInputs()))
            list->Add(d);
    });
    return list;
}

// An empty name stands for the default camera, picked from the list that already leaves out
// excluded ones. lTryAgain lets a caller restart the camera in use, which would otherwise count as
// no change.
void TvxConference::SetVideoDevice(const String& lDevice, bool lTryAgain) {
    Guarded(this, u"SetVideoDevice", [&] {
        TVideoCaptureBase* c = FVideo->FVideoCapture.get();
        if (!c) return;
        String device = lDevice;
        if (device.empty()) device = c->DefaultVideoDevice(Names(*GetVideoDevices()));
        if (device == c->GetDevice() && !lTryAgain) return;
        FVideoDevice = device;
        c->SetDevice(device);
        ResetVideo();
    });
}

void TvxConference::SetVideoInput(const String& lInput) {
    // The input is just remembered here; OpenVideo hands it to the capture, so a restart is what
    // puts it into effect.
    if (lInput == FVideoInput) return;
    FVideoInput = lInput;
    ResetVideo();
}

void TvxConference::SetVideoQuality(TVideoQuality lQuality) {
    // The quality is read when the encoder is set up, hence the restart.
    if (lQuality == FVideo->FVideoQuality) return;
    FVideo->FVideoQuality = lQuality;
    ResetVideo();
}

String TvxConference::GetVideoFormat() {
    TLockGuard g(FVideo->FVideoEncodingLock);
    return VideoFormatToString(FVideo->FVideoFormat);
}

void TvxConference::SetVideoFormat(const String& lFormat) {
    Guarded(this, u"SetVideoFormat", [&] {
        {
            // The lock covers the comparison and the change, and ends before ResetVideo, which may
            // run a whole camera start. Setting the same text again does not disturb a running
            // camera.
            TLockGuard g(FVideo->FVideoEncodingLock);
            if (lFormat == VideoFormatToString(FVideo->FVideoFormat)) return;
            StringToVideoFormat(lFormat, FVideo->FVideoFormat);
        }
        ResetVideo();
    });
}

void TvxConference::SetVideoPriority(TVideoPriority lPriority) {
    // Percentages of the measured encoding rate that MaxFrames allows. If the encoder manages 100
    // pictures a second, the second step permits 10 and the third 25. Priorities beyond the last
    // step use 75.
    constexpr int32_t cShares[] = {5, 10, 25, 50, 75};
    FVideo->FVideoPercentOfCycles = cShares[std::min<int>(lPriority, 4)];
}

void TvxConference::UpdateVideoFormat() {
    Guarded(this, u"UpdateVideoFormat", [&] {
        UpdateVideoFormats();
        TLockGuard g(FVideo->FVideoEncodingLock);
        StringToVideoFormat(FVideo->FVideoCapture->GetFormat(), FVideo->FVideoFormat);
    });
}

// The procedure runs with the encoding lock held, so the bitmap cannot be replaced or written
// meanwhile. Camera frames arriving in that time are dropped, so it should be brief and must not
// keep the reference.
void TvxConference::GetVideoPreviewBitmap(const TBitmapProc& lProc) {
    TLockGuard g(FVideo->FVideoEncodingLock);
    if (FVideo->FVideoCaptureBitmap && lProc) lProc(*FVideo->FVideoCaptureBitmap);
}

void TvxConference::GetLoopbackVideo(TvxBitmap& lBitmap, int32_t) {
    TLockGuard g(FVideo->FVideoEncodingLock);
    TvxBitmap* coding = FVideo->FVideoCodingBitmap.get();
    // The caller's bitmap must have exactly the coding size; otherwise it is left as it was.
    if (!coding || coding->Width() != lBitmap.Width() || coding->Height() != lBitmap.Height()) return;
    TBitmapData d;
    if (!coding->Map(TMapAccess::Read, d)) return;
    lBitmap.CopyAndMakeOpaque(d.Data, false, d.Pitch);
    coding->Unmap(d);
}

// ---------------------------------------------------------------- start and stop

void TvxConference::OutVideoState(TVideoState lState) {
    TvxExtensibleStringSetter w;
    w.SetInteger(kVideoState, lState);
    OutData(w.ToByteArray(), cVideoState, tcpData);
}

// The local state ends as unknown rather than stopped. The next UpdateVideoState therefore sees a
// difference and sends the state again, even if that is stopped.
void TvxConference::AnnounceVideoStopped() {
    OutVideoState(vsStopped);
    OutVideoState(vsUnknown);
    FVideo->FVideoState = vsUnknown;
}

void TvxConference::OutVideoDevicesSelf() {
    TvxExtensibleStringSetter w;
    // The same key is written once per device, and the device in use follows under a key of its
    // own.
    const auto devices = GetVideoDevices();
    for (int i = 0; i < devices->GetCount(); ++i)
        w.SetUnicodeString(kDevice, devices->Get(i));
    w.SetUnicodeString(kCurrentDevice, GetVideoDevice());
    OutData(w.ToByteArray(), cVideoDevicesSelf, tcpData);
}

void TvxConference::OutVideoInputsSelf() {
    TvxExtensibleStringSetter w;
    const auto inputs = GetVideoInputs();
    for (int i = 0; i < inputs->GetCount(); ++i)
        w.SetUnicodeString(kInput, inputs->Get(i));
    w.SetUnicodeString(kCurrentInput, FVideo->FVideoCapture ? FVideo->FVideoCapture->GetInput() : String());
    OutData(w.ToByteArray(), cVideoInputsSelf, tcpData);
}

// Rebuilds the list that FindVideoFormat searches. A handler first fills a scratch configuration
// with saved formats; these are then merged with what the camera offers and written to the real
// one, sorted by width and then height.
void TvxConference::UpdateVideoFormats() {
    Guarded(this, u"UpdateVideoFormats", [&] {
        TvxVideoDeviceConfiguration& config = FVideo->FVideoDeviceConfiguration;
        TVideoCaptureBase& capture = *FVideo->FVideoCapture;
        TvxVideoDeviceConfiguration scratch(true);
        scratch.SetDeviceName(capture.GetDevice());
        scratch.SetConfigurationFilename(config.GetConfigurationFilename());
        scratch.SetVersion(config.GetVersionMajor(), config.GetVersionMinor());
        if (OnVideoDeviceConfiguration) OnVideoDeviceConfiguration(this, scratch);
        std::vector<TVideoFormat> saved;
        for (const String& t : scratch.Formats())
            saved.push_back(StringToVideoFormat(t));
        // Read back after the event, as the handler may have named another file. Clearing the real
        // configuration below would otherwise lose it.
        const String file = scratch.GetConfigurationFilename();
        config.Clear();
        config.SetDeviceName(capture.GetDevice());
        config.SetConfigurationFilename(file);
        config.SetVersion(scratch.GetVersionMajor(), scratch.GetVersionMinor());

        std::vector<TVideoFormat> listed;
        // Goes in before the first larger size, which keeps the list ascending; equal sizes keep
        // their order of arrival. FindVideoFormat takes the first of equally near formats, so this
        // order decides ties.
        auto insert = [&](const TVideoFormat& f) {
            auto it = std::find_if(listed.begin(), listed.end(), [&](const TVideoFormat& l) {
                return l.CaptureWidth > f.CaptureWidth ||
                       (l.CaptureWidth == f.CaptureWidth && l.CaptureHeight > f.CaptureHeight);
            });
            listed.insert(it, f);
        };
        auto add = [&](TVideoFormat f) {
            const TvxVideoCaptureEnumerationMode mode = scratch.GetEnumerationMode();
            if (mode != emEnumerateOnly && mode != emEnumerateAndStandard) return;
            if (f.CaptureHeight <= 0) return;
            // A size already in the list is not added again, so the order of the passes below
            // decides which of several formats with one size is kept.
            for (const auto& l : listed)
                if (l.Width == f.CaptureWidth && l.Height == f.CaptureHeight) return;
            // Every computer this runs on rates at least 4, which enables every size.
            f.Enabled = true;
            f.Visible = true;
            // Saved settings for the same capture size win over what the camera reports: frame
            // rate and interlace mode are taken over, a disabled one stays disabled, and an
            // invisible one does not enter the list.
            for (const auto& s : saved)
                if (s.CaptureWidth == f.CaptureWidth && s.CaptureHeight == f.CaptureHeight) {
                    f.Visible = s.Visible;
                    f.Enabled = f.Enabled && s.Enabled;
                    f.FrameRate = s.FrameRate;
                    f.InterlaceMode = s.InterlaceMode;
                    break;
                }
            if (f.Visible) insert(f);
        };
        std::vector<TVideoFormat> offered;
        for (int32_t i = 0; i < capture.Format_Count(); ++i)
            offered.push_back(StringToVideoFormat(capture.Format_Index(i)));
        auto pass = [&] {
            // Looks for the first enabled format that is not MJPG. An MJPG format of the same
            // shape is passed over in the first loop, so the uncompressed one can take that size.
            const TVideoFormat* firstOther = nullptr;
            for (const auto& f : offered)
                if (f.Enabled && f.Color != u"MJPG") {
                    firstOther = &f;
                    break;
                }
            // The loops run in order of preference: MJPG, then RGB, both at 24 bits, then the rest
            // except NV12 and IANV. An MJPG format passed over here can still enter in the last
            // loop if nothing took its size.
            for (const auto& f : offered)
                if (f.Color == u"MJPG" && f.Bits == 24 && !(firstOther && SameShape(*firstOther, f))) add(f);
            for (const auto& f : offered)
                if (f.Color == u"RGB" && f.Bits == 24) add(f);
            for (const auto& f : offered)
                if (f.Color != u"NV12" && f.Color != u"IANV") add(f);
        };
        if (!offered.empty()) {
            pass();
            if (listed.empty() && scratch.GetEnumerationMode() == emEnumerateOnly) {
                scratch.SetEnumerationMode(emEnumerateAndStandard);
                pass();
            }
        }
        // Visible saved sizes that the camera did not offer are added as well, so a configuration
        // can supply formats by itself.
        for (const auto& s : saved) {
            if (!s.Visible) continue;
            const bool known = std::any_of(listed.begin(), listed.end(), [&](const TVideoFormat& l) {
                return l.CaptureWidth == s.CaptureWidth && l.CaptureHeight == s.CaptureHeight;
            });
            if (!known) insert(s);
        }
        for (const auto& f : listed)
            config.Formats().push_back(VideoFormatToString(f));
    });
}

// An exact size wins, then the nearest height among formats at least as large in both directions,
// then the nearest height of all. For 640 x 480 with 320 x 240, 800 x 600 and 1280 x 720 on the
// list the result is 800 x 600. The text is empty if no enabled format reaches the rate.
String TvxConference::FindVideoFormat(int32_t lWidth, int32_t lHeight, double lRate) {
    String text;
    Guarded(this, u"FindVideoFormat", [&] {
        int32_t bestAbove = INT32_MAX, bestAll = INT32_MAX;
        String above, all;
        for (const String& t : FVideo->FVideoDeviceConfiguration.Formats()) {
            const TVideoFormat f = StringToVideoFormat(t);
            if (!f.Enabled || f.FrameRate < lRate) continue;
            if (f.Width == lWidth && f.Height == lHeight) {
                text = t;
                return;
            }
            const int32_t d = std::abs(f.Height - lHeight);
            if (f.Width >= lWidth && f.Height >= lHeight && d < bestAbove) {
                bestAbove = d;
                above = t;
            }
            // Kept for requests larger than anything listed: OpenVideo asks for 99999 x 99999, and
            // the smallest difference in height then belongs to the tallest format.
            if (d < bestAll) {
                bestAll = d;
                all = t;
            }
        }
        text = !above.empty() ? above : all;
    });
    return text;
}

String TvxConference::VideoDetails() {
    TVideoCaptureBase* c = FVideo->FVideoCapture.get();
    if (!c) return u"FVideoCapture = nil";
    String format;
    {
        // The format is changed from the encoding thread too, so it is copied under the lock; the
        // rest of the text is put together without it.
        TLockGuard g(FVideo->FVideoEncodingLock);
        format = VideoFormatToString(FVideo->FVideoFormat);
    }
    String text = u"CaptureDevice = " + c->GetDevice() + u"; CaptureFormat = " + format + u"; OnVideoCaptureEvent = " +
                  BoolToStr(FVideo->FProblemVideoEvent, true) + u"; ValidVideoBitmap = " +
                  BoolToStr(FVideo->FProblemVideoBitmap, true);
    if (c->LastErrorCode() != 0 || !c->LastErrorText().empty())
        text += u"; CaptureError = " + IntToStr(c->LastErrorCode()) + u"/" + c->LastErrorText();
    if (!c->LastLog().empty()) text += u"; Log = " + c->LastLog();
    const String file = FVideo->FVideoDeviceConfiguration.GetConfigurationFilename();
    if (LowerCase(file).find(u".xvf") != String::npos) text += u"; Xvf = " + file;
    return text;
}

// Replaces bitmaps and encoder in one step under the lock, so neither the capture nor the encoding
// thread sees a mix of old and new. It runs within a camera start and, for a mere change of size,
// on the encoding thread. It returns 100 for an unusable size, 105 for a missing codec and 0
// otherwise, including when making the encoder threw.
int32_t TvxConference::InitializeVideoEncoder() {
    TvxConferenceVideo& v = *FVideo;
    TLockGuard g(v.FVideoEncodingLock);
    TVideoFormat& f = v.FVideoFormat;
    // Odd sizes are refused because the codecs store colour at half the width and height.
    if (f.CaptureWidth <= 0 || f.CaptureHeight <= 0 || f.Width <= 0 || f.Height <= 0 || f.Width % 2 || f.Height % 2)
        return 100;
    const double aspect = double(f.CaptureWidth) / double(f.CaptureHeight);
    // The size is grown in FVideoFormat itself, so later readers see what is really coded.
    EnsureMinimumVideoSize(f.Width, f.Height, aspect);
    // A bitmap of the right size is kept, and with it the preview's last picture.
    if (!v.FVideoCaptureBitmap || v.FVideoCaptureBitmap->Width() != f.CaptureWidth ||
        v.FVideoCaptureBitmap->Height() != f.CaptureHeight)
        v.FVideoCaptureBitmap = std::make_unique<TvxBitmap>(f.CaptureWidth, f.CaptureHeight);
    // Released before the coding bitmap is replaced, because the encoder's frame was made with a
    // pointer to that bitmap.
    v.FVideoEncoder.reset();
    v.FVideoEncoderFrame.reset();
    v.FVideoEncoderParams.reset();
    v.FVideoCodingBitmap = std::make_unique<TvxBitmap>(f.Width, f.Height);
    v.FVideoBitmapEnabled = true;
    const bool crisp = v.FVideoQuality == vqCrisp;
    const int32_t bitrate = v.FBitrate;
    try {
        if (v.FCodec == vcH264) {
            if (!H264Supported()) return 105;
            auto p = std::make_unique<TvxH264VideoEncoderParams>();
            p->FrameOrientation = TvxH264FrameOrientation::foFlipVertical;
            p->SetDefaults();
            const uint32_t q = crisp ? 28 : 31;
            if (bitrate > 0) {
                p->SetRateControlMode(rcVariableBitrate);
                // Aims at two thirds of the meeting's maximum and leaves the rest for peaks:
                // 384000 gives a target of 256000 with 384000 as the ceiling. Below the floor
                // fixed values apply: 45000 would give 30000, so 32000 and 48000 are used.
                const int32_t target = int32_t(std::lround(bitrate * 2.0 / 3.0));
                p->SetBitrate(uint32_t(target < 32000 ? 32000 : target));
                p->SetMaxBitrate(uint32_t(target < 32000 ? 48000 : bitrate));
                p->SetFrameRate(30);
            } else {
                p->SetRateControlMode(rcConstantQuality);
                // Without a bit rate limit the quality is fixed instead. In H.264 a lower
                // quantizer means a finer picture, so crisp uses 28 and 29 where normal uses 31
                // and 32.
                p->SetFixedQp(q, q + 1);
                p->SetFrameRate(15);
            }
            p->SetSrcColorFormat(cfRgb32);
            p->SetWidth(f.Width);
            p->SetHeight(f.Height);
            p->SetKeyFrameInterval(30);
            // The frame refers to the coding bitmap, so what EncodeVideoFrame scales into the
            // bitmap is what the encoder reads.
            v.FVideoEncoderFrame = std::make_unique<TvxVideoFrame>(v.FVideoCodingBitmap.get());
            v.FVideoEncoder = std::make_unique<TvxH264VideoEncoder>(*p);
            v.FVideoEncoderParams = std::move(p);
        } else {
            auto p = std::make_unique<TvxMpeg4SpVideoEncoderParams>();
            p->FrameOrientation = TvxMPEG4SPFrameOrientation::foMpeg4SpFlipVert;
            p->SetDefaults();
            if (bitrate > 0) {
                p->SetBitrate(uint32_t(std::lround(bitrate * 2.0 / 3.0)));
                p->SetRateControlMode(sqMpeg4SpCbr);
                p->SetFrameRate(30);
            } else {
                p->SetFrameRate(15);
                p->SetRateControlMode(sqMpeg4SpConstantQ);
                p->SetQScale(crisp ? 5 : 7);
            }
            p->SetSrcColorFormat(cfRgb32);
            p->SetWidth(f.Width);
            p->SetHeight(f.Height);
            // Counted in frames, worth five seconds: 150 at 30 frames a second and 75 at 15.
            p->SetKeyFrameInterval(int32_t(std::trunc(p->GetFrameRate())) * 5000 / 1000);
            v.FVideoEncoderFrame = std::make_unique<TvxVideoFrame>(v.FVideoCodingBitmap.get());
            v.FVideoEncoder = std::make_unique<TvxMpeg4SpVideoEncoder>(*p);
            v.FVideoEncoderParams = std::move(p);
        }
    } catch (const std::exception& E) {
        // No encoder: no frame is ever taken, and the start ends with "no frame".
        LogMethodException(this, E, u"InitializeVideoEncoder");
        v.FVideoEncoder.reset();
        v.FVideoEncoderFrame.reset();
        v.FVideoEncoderParams.reset();
    }
    v.FPacer.ClearKeyFrameTime();
    // While playing, the encoding thread is woken at once and need not wait for the next camera
    // frame. A full camera start takes this back, since OpenVideo resets the flag afterwards.
    if (v.FVideoState == vsPlaying) v.FFrameAvailable = faKeyFrame;
    // With 0 here EncodeVideoFrame makes the next picture a key picture whatever was asked for; a
    // new encoder has no earlier picture to refer to.
    v.FVideoFrame = 0;
    return 0;
}

// Runs on the main thread and ends in one of two ways: a failure is reported here, or the capture
// has been started and FinishVideoStart completes the work when the first frame arrives or the
// wait runs out. FVideoStarted therefore says nothing yet when this returns.
void TvxConference::OpenVideo() {
    TvxConferenceVideo& v = *FVideo;
    TVideoCaptureBase* capture = v.FVideoCapture.get();
    if (!capture) return;
    try {
        EndVideoStartWait(); // this start replaces one still waiting for its first frame
        v.FLastVideoDeviceStarted = false;
        if (capture->GetDevice().empty()) return;
        OutStep(2000, String(), {});
        bool abort = false;
        if (OnVideoStart) OnVideoStart(this, abort);
        // Checked before the capture is stopped, so a handler that aborts leaves a running camera
        // running.
        if (abort) return OutStep(2005, String(), {});
        {
            TLockGuard g(v.FVideoEncodingLock);
            // Keeps the encoding thread from working on the old bitmaps during the change;
            // InitializeVideoEncoder sets it again.
            v.FVideoBitmapEnabled = false;
        }
        capture->Stop(cCaptureTimeoutMs);
        if (capture->Input_Count() > 0) {
            if (OnVideoInput) OnVideoInput(this, capture->GetDevice(), FVideoInput);
            // The input is read again after the event, and an empty one leaves the camera's own
            // choice.
            if (!FVideoInput.empty()) capture->SetInput(FVideoInput);
        }
        OutVideoDevicesSelf();
        OutVideoInputsSelf();
        UpdateVideoFormats();
        auto fail = [this](int32_t lStep, int32_t lCode, bool lReport) { VideoStartFailed(lStep, lCode, lReport); };
        if (v.FVideoDeviceConfiguration.Formats().empty()) return fail(2004, 101, true);

        // The sizes asked for: the chosen format's, else the preferred start size.
        TVideoFormat chosen;
        const TVideoCodec codec = FData->GetVideoCodec();
        {
            TLockGuard g(v.FVideoEncodingLock);
            // Copied under the lock, since a change of size asked for by the server writes the
            // format from the encoding thread.
            chosen = v.FVideoFormat;
            v.FCodec = codec;
            v.FBitrate = FData->GetMaxVideoBitrate() * 1000;
        }
        int32_t codingW = 320, codingH = 240, requestW, requestH;
        // An enabled format was either set by the user or stored by an earlier start, which marks
        // it enabled below. A restart thus keeps its sizes instead of asking for the preferred one
        // again.
        if (chosen.Enabled) {
            requestW = chosen.CaptureWidth;
            requestH = chosen.CaptureHeight;
            codingW = chosen.Width;
            codingH = chosen.Height;
        } else {
            if (OnConferenceVideoGetPreferredStartupResolution)
                OnConferenceVideoGetPreferredStartupResolution(this, codingW, codingH);
            // A handler that leaves no usable size gets the default.
            if (codingW < 1 || codingH < 1) {
                codingW = 320;
                codingH = 240;
            }
            requestW = codingW;
            requestH = codingH;
        }
        const int32_t maxW = FData->GetMaxVideoWidth(), maxH = FData->GetMaxVideoHeight();
        // A maximum of 0 means that the meeting sets no limit in that direction.
        auto limit = [&](int32_t& w, int32_t& h) {
            if (maxW > 0) w = std::min(w, maxW);
            if (maxH > 0) h = std::min(h, maxH);
        };
        limit(requestW, requestH);
        limit(codingW, codingH);
        // The capture format: the tallest, preferably of 5 frames a second or more, within the maxima.
        String captureText;
        // With automatic adjustment the camera runs near the size wanted and can be switched
        // later. Otherwise it runs as large as allowed and just the coding size is scaled down, so
        // later changes need no camera restart.
        if (v.FVideoAutomaticResolutionAdjustment) {
            captureText = FindVideoFormat(requestW, requestH, 0);
        } else if (maxW > 0 && maxH > 0) {
            // The rate is given up before the size: if no format reaches 5 frames a second, the
            // search is repeated without that demand.
            captureText = FindVideoFormat(maxW, maxH, 5);
            if (captureText.empty()) captureText = FindVideoFormat(maxW, maxH, 0);
        } else {
            captureText = FindVideoFormat(99999, 99999, 5);
            if (captureText.empty()) captureText = FindVideoFormat(99999, 99999, 0);
        }
        if (captureText.empty()) return fail(2004, 101, true);
        TVideoFormat format = StringToVideoFormat(captureText);
        // The coding size: the nearest configured size within the capture size, in the capture's aspect.
        const TVideoFormat nearest = StringToVideoFormat(FindVideoFormat(codingW, codingH, 0));
        int32_t w = std::min(nearest.Width, format.CaptureWidth), h = std::min(nearest.Height, format.CaptureHeight);
        const float aspect =
            format.CaptureHeight == 0 ? 4.0f / 3.0f : float(format.CaptureWidth) / float(format.CaptureHeight);
        // Grows the shorter side to match the capture's shape, so the picture is not distorted.
        // With a 1280 x 720 capture and 640 x 480 as nearest size, 640 is less than 480 * 1.778,
        // so the width becomes 853, and 852 after the rounding below.
        if (w >= h * aspect)
            h = int32_t(std::lround(w / aspect));
        else
            w = int32_t(std::lround(h * aspect));
        // For MPEG-4 the width goes up to whole blocks and the height follows: 853 becomes 864,
        // and the height 486.
        if (codec == vcMPEG4SP) {
            w = (w + 15) / 16 * 16;
            h = int32_t(std::lround(w / aspect));
        }
        w -= w % 4;
        h -= h % 2;
        // Applied again, because fitting the aspect and rounding up can pass the maxima.
        limit(w, h);
        format.Width = w;
        format.Height = h;
        format.Enabled = true;
        {
            TLockGuard g(v.FVideoEncodingLock);
            v.FVideoFormat = format;
        }
        // The capture gets the text from the list, which describes its own format; the coding size
        // is a matter for the encoder alone.
        capture->SetFormat(captureText);
        const int32_t init = InitializeVideoEncoder();
        if (init == 105) return fail(2007, 105, false);
        if (init != 0) return fail(2003, 100, true);

        // Cleared before the capture starts. VideoCaptured sets FVideoStarted with the first
        // frame, and a value left from before would keep that frame from being announced.
        v.FVideoStarted = v.FVideoClosed = v.FVideoBadInput = false;
        {
            TLockGuard g(v.FVideoEncodingLock);
            // Timings of the former size would mislead the frame rate limit, and the check for an
            // unchanging picture starts over.
            v.FVideoPeakFrames = 0;
            v.FVideoPeakFramesCount = 0;
            v.FIdenticalCount = 0;
        }
        v.FVideoStartAttempted = true;
        // Drops a request left by the encoder set-up: until the new capture delivers, there is no
        // frame worth encoding.
        v.FFrameAvailable = faNone;
        capture->SetFrameRate(format.FrameRate);
        // The callbacks are set once encoder and bitmaps are ready and before the start, so the
        // first frame already finds its receiver.
        capture->SetOnCapture([this](const uint8_t* lBuffer, int32_t lSize) { OnVideoCapture(lBuffer, lSize); });
        capture->SetOnCaptureEx([this](const TVideoFrameParams& lParams) { OnVideoCaptureEx(lParams); });
        OutStep(2000, VideoDetails(), {});
        // The first frame is awaited without holding up the main thread: the capture thread posts its
        // arrival, the timer ends the wait after 5000 ms; either finishes the start there.
        const uint32_t serial = ++v.FStartSerial;
        // Set before Start, because the first frame may arrive while Start is still running; the
        // serial number was raised just before for the same reason.
        v.FStartPending = true;
        // Success means no more than that the capture is running. Whether the camera works is
        // decided by the first frame.
        if (capture->Start(cCaptureTimeoutMs)) {
            std::weak_ptr<bool> alive = v.FAlive;
            v.FStartTimer = TThreadQueue::Main()->AddTimer(cFirstFrameTimeoutMs, [this, alive, serial] {
                if (alive.lock()) FinishVideoStart(serial, true);
            });
            return;
        }
        v.FStartPending = false;
        AnnounceVideoStopped();
        if (OnVideoFailed) OnVideoFailed(this, 2006);
        const int32_t code = capture->LastErrorCode();
        const String error = capture->LastErrorText();
        int32_t errorCode = 102;
        String details = VideoDetails();
        // The capture's code alone does not tell why it failed, so the system code in the error
        // text is used as well to recognise a camera held by another program.
        if ((code == 106 || code == 107) &&
            (error.find(u"[8007001F]") != String::npos || error.find(u"[800705AA]") != String::npos ||
             error.find(u"[80040217]") != String::npos)) {
            details = u"Device in use; " + details;
            errorCode = 103;
        } else if (code == 108) {
            details = u"Set format failed; " + details;
            errorCode = 104;
        }
        OutStep(2006, details, {});
        if (OnError) OnError(this, 1002, errorCode, String());
    } catch (const std::exception& E) {
        const auto* e = dynamic_cast<const Exception*>(&E);
        OutStep(2001, (e ? e->Message() : UTF8Decode(E.what())) + u"; " + VideoDetails(), {});
        AnnounceVideoStopped();
        if (OnVideoFailed) OnVideoFailed(this, 2001);
        LogMethodException(this, E, u"OpenVideo");
    }
}

// On the main thread once the first frame reached the encoder, or the wait for it is over; a notice of
// an earlier start, or one after the capture was closed, is dropped.
void TvxConference::FinishVideoStart(uint32_t lSerial, bool lTimedOut) {
    Guarded(this, u"OpenVideo", [&] {
        TvxConferenceVideo& v = *FVideo;
        // The first frame and the timer can both report the same start. Whichever comes first
        // clears FStartPending, and the other one stops here.
        if (!v.FStartPending || lSerial != v.FStartSerial) return;
        if (!v.FVideoStarted && !v.FVideoClosed && !lTimedOut) return;
        EndVideoStartWait();
        // Tested before the timeout counts: if a frame arrived just as the timer ran out, the
        // start is a success.
        if (v.FVideoStarted) {
            // Must precede UpdateVideoState, which does nothing until this is set.
            v.FLastVideoDeviceStarted = true;
            UpdateVideoState();
            // Starts the time during which SmartVideoUpdateDimensions refuses changes.
            v.FLastCaptureInitTime = VideoNow();
            OutStep(2099, String(), {});
            if (OnVideoStarted) OnVideoStarted(this);
        } else if (!v.FVideoClosed) {
            VideoStartFailed(2002, 102, true);
        }
    });
}

// Works without a wait in progress too: a timer value of 0 means that none is set. After this, a
// notice still queued finds no start pending.
void TvxConference::EndVideoStartWait() {
    FVideo->FStartPending = false;
    if (FVideo->FStartTimer) TThreadQueue::Main()->RemoveTimer(FVideo->FStartTimer);
    FVideo->FStartTimer = 0;
}

// The stop is announced before the step and the events, so a handler already finds the state
// unknown. The step is reported when lReport is set, and OnError is raised when lCode is not 0.
void TvxConference::VideoStartFailed(int32_t lStep, int32_t lCode, bool lReport) {
    AnnounceVideoStopped();
    if (lReport) OutStep(lStep, VideoDetails(), {});
    if (OnVideoFailed) OnVideoFailed(this, lStep);
    if (lCode && OnError) OnError(this, 1002, lCode, String());
}

void TvxConference::CloseVideo() {
    Guarded(this, u"CloseVideo", [&] {
        TVideoCaptureBase* capture = FVideo->FVideoCapture.get();
        if (!capture) return;
        // A capture that did not stop within the timeout is not marked closed, and a pending start
        // keeps waiting.
        if (capture->Stop(cCaptureTimeoutMs)) {
            FVideo->FVideoClosed = true;
            EndVideoStartWait(); // a start still waiting for its first frame ends without a word
        }
    });
}

// The state turns unknown first, so frames that arrive while the capture is stopping are no longer
// taken for sending.
void TvxConference::StopCamera() {
    AnnounceVideoStopped();
    CloseVideo();
}

// May be called from another thread, such as the encoding thread after a change of size. The work
// is then posted, because OpenVideo stops the capture, raises events and sets a timer on the main
// thread.
void TvxConference::ResetVideo() {
    if (!TThreadQueue::Main()->IsOwnerThread()) {
        PostVideo([this] { ResetVideo(); });
        return;
    }
    Guarded(this, u"ResetVideo", [&] {
        // A change of settings alone does not turn on a camera whose last start succeeded unless
        // FVideoStartAttempted is set; after a start without success this tries again.
        if (FVideo->FVideoCapture && (FVideo->FVideoStartAttempted || !FVideo->FLastVideoDeviceStarted)) OpenVideo();
    });
}

// ---------------------------------------------------------------- states

void TvxConference::InVideoRequestState(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    // Values outside 0 to 2 are pulled to the nearest one, so 7 counts as 2 and a negative number
    // as 0. The value is stored at once, and the main thread acts on whatever is newest when it
    // gets there.
    FVideo->FVideoRequestState = TVideoRequestState(std::clamp(r.GetInteger(kRequestState), 0, 2));
    PostVideo([this] { UpdateVideoState(); });
}

void TvxConference::UpdateVideoState() {
    Guarded(this, u"UpdateVideoState", [&] {
        // Until the first start the state stays unknown.
        if (!FVideo->FLastVideoDeviceStarted) return;
        TVideoState wanted = vsStopped;
        switch (FVideo->FVideoRequestState.load()) {
        case vrsPause:
            wanted = vsPaused;
            break;
        case vrsPlay:
            wanted = vsPlaying;
            break;
        default:
            break;
        }
        // Nothing is sent while the state stays the same, so repeated requests cost no traffic.
        if (wanted == FVideo->FVideoState) return;
        if (wanted == vsPlaying) {
            TLockGuard g(FVideo->FVideoEncodingLock);
            // The pacer is used by the capture thread under this lock. Its key picture time is
            // cleared before the state turns to playing, so the first frame after that is not
            // measured against the old time.
            FVideo->FPacer.ClearKeyFrameTime();
        }
        FVideo->FVideoState = wanted;
        OutVideoState(wanted);
    });
}

// ---------------------------------------------------------------- capture and encoding

void TvxConference::OnVideoCapture(const uint8_t* lBuffer, int32_t lSize) {
    VideoCaptured(nullptr, lBuffer, lSize);
}

void TvxConference::OnVideoCaptureEx(const TVideoFrameParams& lParams) {
    VideoCaptured(&lParams, nullptr, 0);
}

// The capture thread only tries the lock: a busy encoder drops the frame.
void TvxConference::VideoCaptured(const TVideoFrameParams* lParams, const uint8_t* lBuffer,
                                  int32_t lSize) VX_NO_THREAD_SAFETY_ANALYSIS {
    TvxConferenceVideo& v = *FVideo;
    v.FProblemVideoEvent = true;
    if (v.FDestroying) return;
    try {
        const int64_t now = VideoNow();
        ++v.FCaptureCounter;
        if (v.FCaptureRateTime == 0) v.FCaptureRateTime = now;
        // Counts what the camera delivers, including frames dropped further down, because Keep
        // needs the true rate to work out how many to leave out.
        if (now - v.FCaptureRateTime >= 1000) {
            v.FVideoCaptureRate = v.FCaptureCounter;
            v.FCaptureCounter = 0;
            v.FCaptureRateTime = now;
        }
        if (!v.FVideoEncodingLock.TryEnter()) return;
        // Leaves the lock on each of the early returns below and also when something throws.
        struct TLeave {
            TCriticalSection& Lock;
            ~TLeave() VX_NO_THREAD_SAFETY_ANALYSIS { Lock.Leave(); }
        } leave{v.FVideoEncodingLock};
        TVideoFrameParams packed;
        if (!lParams) {
            // The packed form is taken only at the capture size.
            const int32_t w = v.FVideoFormat.CaptureWidth, h = v.FVideoFormat.CaptureHeight;
            // A buffer of another size, such as one from before a change of format, is dropped,
            // since its rows could not be found.
            if (lSize != TVideoCaptureBase::GetBitmapBufferSize(2, w, h)) return;
            packed.Format = 7;
            packed.NumOfPlanes = 1;
            packed.Plane1 = lBuffer;
            packed.Plane1Width = w;
            packed.Plane1Height = h;
            packed.Plane1Pitch = w * 4;
            lParams = &packed;
        }
        const TVideoFrameParams& frame = *lParams;
        // The preview follows the camera also while nothing is sent.
        bool copied = v.FVideoPreview && v.FVideoCaptureBitmap && CopyCapturedFrame(*v.FVideoCaptureBitmap, frame);
        // Comes before the first frame is noted, so without an encoder the start runs into its
        // timeout.
        if (!v.FVideoEncoder) return;
        const int32_t w = frame.Plane1Width, h = frame.Plane1Height;
        if (w <= 0 || h <= 0) return;
        // Cameras may deliver another size than the one configured. The bitmap follows the frame,
        // and the encoder's size is reached by scaling. A new bitmap is empty, so the preview's
        // copy no longer counts.
        if (!v.FVideoCaptureBitmap || v.FVideoCaptureBitmap->Width() != w || v.FVideoCaptureBitmap->Height() != h) {
            v.FVideoCaptureBitmap = std::make_unique<TvxBitmap>(w, h);
            copied = false;
        }
        // The exchange lets one frame per start through. The notice carries the serial, so it
        // cannot complete a later start.
        if (!v.FVideoStarted.exchange(true)) {
            const uint32_t serial = v.FStartSerial;
            PostVideo([this, serial] { FinishVideoStart(serial, false); });
        }
        v.FProblemVideoBitmap = true;
        bool queued = true;
        // One picture is under way at a time. While the session is not connected, the last picture
        // has not left the queue or the encoder has not taken its frame, new ones are refused. A
        // slow line thus lowers the frame rate instead of building up delay.
        const bool session = WithActive(tcpVideo, [&](TvxTCPSession& s) {
            queued = !s.GetConnected() || s.OutExist(cVideoPacket) || v.FFrameAvailable != faNone;
        });
        if (!session || queued) {
            v.FPacer.Reject(now);
            return;
        }
        // Placed after the start notice, so the camera counts as started, and its preview runs,
        // even when nobody has asked for the picture.
        if (v.FVideoState != vsPlaying) return;
        v.FVideoMaxFrames =
            TvxVideoPacer::MaxFrames(v.FVideoPeakFrames, v.FVideoPeakFramesCount, v.FVideoPercentOfCycles);
        const int32_t target = TvxVideoPacer::TargetRate(FVideoFrames, v.FVideoMaxFrames);
        // Until the first second has been counted, 30 is assumed as the camera's rate.
        if (!v.FPacer.Keep(now, v.FVideoCaptureRate > 0 ? v.FVideoCaptureRate.load() : 30, target)) return;
        if (!v.FPacer.RejectWindowOver(now)) return;
        // With the preview on, the frame is already in the bitmap and is not copied twice.
        if (!copied && !CopyCapturedFrame(*v.FVideoCaptureBitmap, frame)) return;
        // Started with the first frame to be sent and kept until DestroyVideo. It polls
        // FFrameAvailable, sleeping 1 ms between looks, and is created under the encoding lock.
        if (!v.FEncodingThread.joinable())
            v.FEncodingThread = std::thread([this] {
                TThread::NameThreadForDebugging(u"Video Encoding Thread");
                while (!FVideo->FEncodingStop) {
                    if (FVideo->FFrameAvailable != faNone)
                        EncodeVideoFrame();
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        if (v.FPacer.KeyFrameDue(now, FVideoKeyFrameTime)) {
            // Set before FFrameAvailable, as the encoding thread starts on the latter and must
            // find both. The size changes with a key picture, because a new encoder begins with
            // one anyway.
            if (v.FRequestedVideoHeight) v.FSmartVideoDoUpdateDimensions = true;
            v.FPacer.KeyFrameSent(now);
            v.FFrameAvailable = faKeyFrame;
        } else {
            v.FFrameAvailable = faInterFrame;
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"OnVideoCapture");
    }
}

void TvxConference::EncodeVideoFrame() {
    TvxConferenceVideo& v = *FVideo;
    try {
        // A height the server asked for is applied before the key picture, with the lock released: the
        // change may restart the capture.
        int32_t requested = 0;
        {
            TLockGuard g(v.FVideoEncodingLock);
            if (v.FSmartVideoDoUpdateDimensions) requested = v.FRequestedVideoHeight;
            v.FSmartVideoDoUpdateDimensions = false;
        }
        // The request is cleared just if it is still the one handled: if 720 arrives while 360 is
        // being applied, 720 stays. When the change was put off, the height stays as well and is
        // tried at the next key picture.
        if (requested > 0 && SmartVideoUpdateDimensions(requested))
            v.FRequestedVideoHeight.compare_exchange_strong(requested, 0);
        TLockGuard g(v.FVideoEncodingLock);
        // Taking the flag lets the capture thread offer the next frame, though it cannot copy one
        // before this lock is free.
        TvxFrameAction action = v.FFrameAvailable.exchange(faNone);
        // The first picture of a new encoder, including one set up a moment ago by the change of
        // size.
        if (v.FVideoFrame == 0) action = faKeyFrame;
        if (!v.FVideoBitmapEnabled || !v.FVideoEncoder || !v.FVideoCodingBitmap || !v.FVideoCaptureBitmap) return;
        const int64_t start = SteadyMs();
        if (v.FVideoStartTime == 0) v.FVideoStartTime = start;
        // Done in place on the capture bitmap, at the camera's full size: after scaling, the lines
        // of the two fields would be mixed.
        if (v.FVideoFormat.InterlaceMode != imOff)
            v.FVideoCaptureBitmap->Deinterlace(v.FVideoFormat.InterlaceMode == imBottomFieldFirst);
        TvxBitmap& coding = *v.FVideoCodingBitmap;
        coding.StretchBlt(0, 0, coding.Width(), coding.Height(), v.FVideoCaptureBitmap.get(), 0, 0,
                          v.FVideoCaptureBitmap->Width(), v.FVideoCaptureBitmap->Height());
        const uint8_t* out = nullptr;
        int size = 0;
        TvxExtensibleStringSetter w;
        const int32_t maxFrames = v.FVideoMaxFrames;
        if (action == faKeyFrame) {
            v.FVideoEncoder->EncodeFrame(*v.FVideoEncoderFrame, ftIntraFrame, out, size);
            // Numbering starts again at 1 with each key picture. Receivers rely on it:
            // InVideoPacket and ThinVideoPackets take frame 1 for a key picture.
            v.FVideoFrame = 1;
            // Size and codec travel with key pictures alone, so a receiver can set up its decoder
            // there and must have seen one before other pictures.
            w.SetInteger(kWidth, coding.Width());
            w.SetInteger(kHeight, coding.Height());
            w.SetInteger(kMaxFrames, maxFrames);
            w.SetInteger(kCodec, v.FCodec);
            v.FSentMaxFrames = maxFrames;
            // Back to the usual interval, in case a new participant had shortened it to 2000.
            FVideoKeyFrameTime = 5000;
        } else {
            const uint32_t average = v.FVideoCaptureBitmap->FastAverage();
            int32_t diff = 0;
            // Adds up how far each of the four bytes of the average colour moved since the last
            // picture. A change of 1 in two of them gives 2, which still counts as the same
            // picture.
            for (int shift = 0; shift < 32; shift += 8)
                diff += std::abs(int32_t((average >> shift) & 255) - int32_t((v.FLastAverage >> shift) & 255));
            v.FLastAverage = average;
            v.FVideoEncoder->EncodeFrame(*v.FVideoEncoderFrame, ftDefaultFrame, out, size);
            // Looks for a camera that delivers an unchanging picture. After the first second, the
            // sixth picture with a difference below 4 marks the input as bad. One larger
            // difference clears the suspicion, and -1 ends the check in both cases.
            if (v.FIdenticalCount >= 0) {
                if (diff < 4 && start - v.FVideoStartTime > 1000) {
                    if (++v.FIdenticalCount > 5) {
                        v.FVideoBadInput = true;
                        v.FIdenticalCount = -1;
                    }
                } else if (diff >= 4) {
                    v.FIdenticalCount = -1;
                }
            }
            ++v.FVideoFrame;
            // Between key pictures the limit is sent just when it changed.
            if (maxFrames != v.FSentMaxFrames) {
                w.SetInteger(kMaxFrames, maxFrames);
                v.FSentMaxFrames = maxFrames;
            }
        }
        w.SetInteger(kUID, FSelfUID);
        const TGUID uuid = GetSelfGUID();
        // An empty GUID is left out; the receiving side then keeps its default, which is equally
        // empty.
        if (uuid != TGUID()) w.SetGUID(kUUID, uuid);
        w.SetInteger(kFrame, v.FVideoFrame);
        w.SetByteArray(kPicture, TBytes(out, out + size));
        OutData(w.ToByteArray(), cVideoPacket, tcpVideo);
        const int64_t elapsed = SteadyMs() - start;
        // The time covers scaling, encoding and handing over the data. 33 ms adds lround(30.3) =
        // 30 to the sum that MaxFrames averages. A time of 0 ms cannot be divided by and is not
        // counted.
        if (elapsed > 0) {
            ++v.FVideoPeakFramesCount;
            v.FVideoPeakFrames += std::lround(1000.0 / double(elapsed));
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"EncodeFrame");
    }
}

// ---------------------------------------------------------------- smart video

void TvxConference::SetVideoAutomaticResolutionAdjustment(bool lValue) {
    FVideo->FVideoAutomaticResolutionAdjustment = lValue;
}

bool TvxConference::GetVideoAutomaticResolutionAdjustment() const {
    return FVideo->FVideoAutomaticResolutionAdjustment;
}

void TvxConference::SetSmartVideoDisplayDimensions(const String&,
                                                   const std::vector<TSmartVideoDisplayDimensions>& lVideos) {
    Guarded(this, u"SetSmartVideoDisplayDimensions", [&] {
        if (lVideos.empty()) return;
        const float scale = GetMonitorDpiScale() > 0 ? GetMonitorDpiScale() : 1.0f;
        TvxExtensibleStringSetter w;
        bool added = false;
        for (const TSmartVideoDisplayDimensions& d : lVideos) {
            // Turned into units without display scaling: 300 pixels at a scale of 1.5 are sent as
            // 200. A scale that is not positive counts as 1.
            const auto width = int32_t(std::trunc(float(d.DisplayBounds.Width()) / scale));
            const auto height = int32_t(std::trunc(float(d.DisplayBounds.Height()) / scale));
            // Left out whole, before its name is written, so that the repeated keys stay in step
            // from one video to the next. If no video remains, no record is sent.
            if (width <= 0 || height <= 0) continue;
            w.SetUnicodeString(kUserDN, d.UserDN);
            w.SetInteger(kDisplayWidth, width);
            w.SetInteger(kDisplayHeight, height);
            w.SetBoolean(kOnScreen, d.OnScreen);
            added = true;
        }
        if (added) OutData(w.ToByteArray(), cSmartVideoDimensions, tcpData);
    });
}

// The session's dispatch thread: the height the server wants of this camera.
void TvxConference::InSmartVideoHeight(const TBytes& lData) {
    Guarded(this, u"InSmartVideoHeight",
            [&] { FVideo->FRequestedVideoHeight = std::max(TvxExtensibleStringGetter(lData).GetInteger(kHeight), 0); });
}

// The encoding thread, the lock released. False while the capture is too new to change.
bool TvxConference::SmartVideoUpdateDimensions(int32_t lHeight) {
    // True means that the request was dealt with, even if nothing had to change, and lets
    // EncodeVideoFrame clear it.
    return Guarded(this, u"SmartVideoUpdateDimensions", false, [&] {
        TvxConferenceVideo& v = *FVideo;
        const int32_t maxH = FData->GetMaxVideoHeight();
        if (maxH > 0) lHeight = std::min(lHeight, maxH);
        if (VideoNow() - v.FLastCaptureInitTime < cSmartVideoHoldMs) return false;
        TVideoFormat format;
        bool mpeg4 = false;
        {
            // Works on a copy, so the search for a format does not hold the lock and the capture
            // thread can go on taking frames.
            TLockGuard g(v.FVideoEncodingLock);
            format = v.FVideoFormat;
            mpeg4 = v.FCodec == vcMPEG4SP;
        }
        const double aspect =
            format.CaptureHeight == 0 ? 4.0 / 3.0 : double(format.CaptureWidth) / double(format.CaptureHeight);
        bool captureChanged = false;
        // The camera is switched for a clear difference alone, a quarter of its height or more. At
        // 720 lines a request for 600 differs by 120, less than 180, and changes the coding size
        // at most; a request for 360 looks for another camera format.
        if (v.FVideoAutomaticResolutionAdjustment &&
            std::abs(lHeight - format.CaptureHeight) >= format.CaptureHeight / 4) {
            const String text = FindVideoFormat(int32_t(std::trunc(lHeight * aspect)), lHeight, 0);
            TVideoFormat found = StringToVideoFormat(text);
            if (!text.empty() &&
                (found.CaptureWidth != format.CaptureWidth || found.CaptureHeight != format.CaptureHeight)) {
                // The old coding size is kept as the base from which the new one is worked out
                // below.
                found.Width = format.Width;
                found.Height = format.Height;
                found.Enabled = true; // the restart keeps this choice
                format = found;
                captureChanged = true;
            }
        }
        int32_t w = format.Width, h = format.Height;
        const double captureAspect =
            format.CaptureHeight == 0 ? 4.0 / 3.0 : double(format.CaptureWidth) / double(format.CaptureHeight);
        const bool sizeChanged = SmartVideoCodingSize(lHeight, format.CaptureHeight, captureAspect, mpeg4, w, h);
        format.Width = w;
        format.Height = h;
        if (captureChanged || sizeChanged) {
            // Written before the restart, because OpenVideo takes its sizes from this format.
            TLockGuard g(v.FVideoEncodingLock);
            v.FVideoFormat = format;
        }
        // A restart sets up the encoder as well, so one of the two is enough. As this is the
        // encoding thread, ResetVideo posts the restart to the main thread.
        if (captureChanged)
            ResetVideo();
        else if (sizeChanged)
            InitializeVideoEncoder();
        return true;
    });
}

// ---------------------------------------------------------------- cameras coming and going

void TvxConference::OnVideoDeviceTimer(TObject*) {
    Guarded(this, u"OnVideoDeviceTimer", [&] {
        TVideoCaptureBase* c = FVideo->FVideoCapture.get();
        // Until the next notice (which wakes it) the ticks would find nothing: taken below, after the rest,
        // so that a notice that comes meanwhile wakes it.
        FVideo->FDeviceTimer->Rest();
        const TvxDeviceState state = TakeVideoDeviceState();
        if (!c || state == dsNormal) return;
        const String current = c->GetDevice();
        // The old list has to be read before the refresh, as the new camera is found by comparing
        // the two.
        const std::vector<String> before = Lines(c->GetDevices());
        c->RefreshDevices();
        const std::vector<String> devices = Lines(c->GetDevices());
        // The name is remembered and given to the capture before the restart, and the event comes
        // last. The new list needs no sending of its own here, as OpenVideo does that.
        auto select = [&](const String& lDevice) {
            FVideoDevice = lDevice;
            c->SetDevice(lDevice);
            ResetVideo();
            if (OnVideoDeviceChange) OnVideoDeviceChange(this, state, current, lDevice);
        };
        if (state == dsAdded) {
            for (const String& d : devices)
                if (std::find(before.begin(), before.end(), d) == before.end()) {
                    // The first camera that was not there before decides: an excluded one is
                    // ignored and no further one is considered.
                    if (!IsDeviceExcluded(dtVideo, d)) select(d);
                    return;
                }
            return;
        }
        // The camera in use is still there, so another one went; the picture goes on and just the
        // list is sent again.
        if (std::find(devices.begin(), devices.end(), current) != devices.end()) return OutVideoDevicesSelf();
        // The camera in use is gone, so the first one not excluded takes over.
        for (const String& d : devices)
            if (!IsDeviceExcluded(dtVideo, d)) return select(d);
        // No camera is left. The stop is announced before the capture is closed, and the device in
        // the event is empty.
        AnnounceVideoStopped();
        CloseVideo();
        if (OnVideoDeviceChange) OnVideoDeviceChange(this, dsRemoved, current, String());
        OutVideoDevicesSelf();
    });
}

// ---------------------------------------------------------------- received pictures

// Pictures of this sender still queued behind a newer key picture are not worth decoding.
void TvxConference::ThinVideoPackets(const TSessionUID& lUID) {
    WithActive(tcpVideo, [&](TvxTCPSession& s) {
        // The first function picks the packets of this sender, by UID and UUID together; the
        // second recognises a key picture by its frame number 1. Packets of other senders are not
        // touched.
        s.InClearBeforeNewest(cVideoPacket, TTCPCommandFunc([&](const TTCPCommand& c) {
                                  const TvxExtensibleStringGetter r(c.GetData());
                                  return SameSessionUID(TSessionUID{r.GetInteger(kUID), r.GetGUID(kUUID)}, lUID);
                              }),
                              TTCPCommandFunc([](const TTCPCommand& c) {
                                  return TvxExtensibleStringGetter(c.GetData()).GetInteger(kFrame) == 1;
                              }));
    });
}

// Returns false when a key picture brought a new size or codec and the decoder was set anew;
// InVideoPacketSync is the part that tells the application of changed dimensions.
bool TvxConference::InVideoPacket(const TBytes& lData) {
    bool handled = true;
    Guarded(this, u"InVideoPacket", [&] {
        const TvxExtensibleStringGetter r(lData);
        TSessionUID uid;
        uid.UID = r.GetInteger(kUID);
        if (r.GetTypeExist(kUUID)) uid.UUID = r.GetGUID(kUUID);
        const int32_t frame = r.GetInteger(kFrame);
        TBytes picture = r.GetByteArray(kPicture);
        // An empty picture stays empty, so that the test further down can still recognise it.
        if (!picture.empty()) picture.resize(picture.size() + cSpareBytes, 0);
        const String dn = FUsers->GetDN(uid);
        // A picture from someone who is not, or no longer, a participant is dropped.
        if (dn.empty()) return;
        if (r.GetTypeExist(kMaxFrames)) FUsers->SetVideoMaxFrames(dn, r.GetInteger(kMaxFrames));
        if (frame == 1) {
            const int32_t width = r.GetInteger(kWidth), height = r.GetInteger(kHeight);
            // 255 marks a record that names no codec; it then does not count as a change of codec.
            const int32_t codec = r.GetTypeExist(kCodec) ? r.GetInteger(kCodec) : 255;
            // Just key pictures carry a size, so other frames must not reach this comparison:
            // their missing values would reset the decoder.
            if (width != FUsers->GetVideoDecoderWidth(dn) || height != FUsers->GetVideoDecoderHeight(dn) ||
                (codec != 255 && codec != FUsers->GetVideoCodec(dn))) {
                handled = false;
                FUsers->SetVideo(dn, width, height, codec);
            }
        }
        const TDateTime stamp = r.GetTypeExist(kTimestamp) ? r.GetDateTime(kTimestamp) : NowUTCDateTime();
        // Comes before the new picture is handed over, so outdated ones are gone from the queue
        // first.
        ThinVideoPackets(uid);
        // Packets without a picture are passed on for the own participant alone.
        if (!picture.empty() || dn == GetDN()) FUsers->AddVideoPacket(dn, frame, picture, stamp);
    });
    return handled;
}

void TvxConference::InVideoPacketSync(const TBytes& lData) {
    // Checked first, so that without a listener no picture record is parsed a second time.
    if (!OnUserVideoDimensionsChanged) return;
    const TvxExtensibleStringGetter r(lData);
    TSessionUID uid;
    uid.UID = r.GetInteger(kUID);
    if (r.GetTypeExist(kUUID)) uid.UUID = r.GetGUID(kUUID);
    const String dn = FUsers->GetDN(uid);
    int32_t w = 0, h = 0;
    // The dimensions come from the stored participant, not from the record, and nothing is raised
    // while they are not known.
    if (!dn.empty() && FUsers->GetVideoDimensions(dn, w, h)) OnUserVideoDimensionsChanged(this, dn, w, h);
}
