// The still picture from a camera: the camera's thread keeps the last frame, the main thread turns it
// into a bitmap; both only try the lock.
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "platform/fmx/FMX.Graphics.h"

#include <cstring>

// Copies camera frames on the capture thread and converts the latest into a bitmap when the main
// thread asks. Enabling lists the devices again, picks one by name, picks a format and opens the
// stream. OnFrame and GetVideoBitmap meet in the pixel buffer under FVideoLock. The device and
// format are read without that lock, so the stream has to be stopped before they change.
int32_t ChooseStillImageFormat(const std::vector<TCaptureFormatInfo>& lFormats) {
    auto fits = [](const TCaptureFormatInfo& f) {
        return f.Width == TStillImageCapture::cWidth && f.Height == TStillImageCapture::cHeight;
    };
    // Two passes, so 24-bit RGB wins even when listed later: with another 320 x 240 format at
    // index 0 and the RGB one at 1, the answer is 1.
    for (size_t i = 0; i < lFormats.size(); ++i)
        if (fits(lFormats[i]) && lFormats[i].Color == u"RGB" && lFormats[i].Bits == 24) return int32_t(i);
    for (size_t i = 0; i < lFormats.size(); ++i)
        if (fits(lFormats[i])) return int32_t(i);
    return -1;
}

TStillImageCapture::TStillImageCapture() {
    FVideoDevices = EnumerateCaptureDevices();
    if (!FVideoDevices.empty()) {
        FCameraName = FVideoDevices.front().Name;
        ChooseDevice();
    }
}

TStillImageCapture::~TStillImageCapture() {
    // Must come first: the stream's callback uses this object.
    Stop();
    if (FVideoLock.TryEnter()) {
        FVideoBitmap.reset();
        FVideoLock.Leave();
    }
}

// Takes the first device whose name matches in any letter case. Without a match FDevice stays -1
// and Start does nothing.
void TStillImageCapture::ChooseDevice() {
    FDevice = -1;
    FVideoFormat = {};
    for (size_t i = 0; i < FVideoDevices.size(); ++i)
        if (AnsiSameText(FVideoDevices[i].Name, FCameraName)) {
            FDevice = int32_t(i);
            break;
        }
    if (FDevice < 0) return;
    const std::vector<TCaptureFormatInfo> formats = EnumerateCaptureFormats(FVideoDevices[size_t(FDevice)]);
    const int32_t chosen = ChooseStillImageFormat(formats);
    if (chosen >= 0) FVideoFormat = formats[size_t(chosen)];
}

void TStillImageCapture::Start() {
    if (FCapture || FDevice < 0 || FVideoFormat.Width <= 0) return;
    TCaptureStream::TResult r = TCaptureStream::Open(FVideoDevices[size_t(FDevice)], FVideoFormat, 0, -1,
                                                     [this](const TCaptureFrame& lFrame) { OnFrame(lFrame); });
    // A failure is only logged; FCapture stays null, so GetEnabled answers false.
    if (r.Failure != TCaptureStream::cfNone) {
        WriteLogLine(u"The still picture's camera did not start: " + r.Error);
        return;
    }
    FCapture = std::move(r.Stream);
}

void TStillImageCapture::Stop() {
    // The stream's end waits for its thread, so no frame arrives after it.
    FCapture.reset();
}

void TStillImageCapture::OnFrame(const TCaptureFrame& lFrame) {
    // The chosen formats are 32-bit ones: a frame of planes is none of them.
    if (lFrame.Planar || FPaused.load()) return;
    // Drops the frame instead of making the camera wait for the main thread.
    if (!FVideoLock.TryEnter()) return;
    const int32_t lWidth = lFrame.Width, lHeight = lFrame.Height;
    // Four bytes a pixel: 320 x 240 gives rows of 1280 bytes and 307200 in all.
    const uint32_t row = uint32_t(lWidth) * 4, size = row * uint32_t(lHeight);
    FBitmapSize = size;
    // A frame of another size, or with rows shorter than the pixels need, is refused and the
    // previous picture stays.
    const bool taken =
        lWidth == FVideoFormat.Width && lHeight == FVideoFormat.Height && lFrame.Pitches[0] >= int32_t(row);
    if (taken) {
        FvxVideoBitmap.resize(size);
        // Copied row by row because the source pitch may exceed the row length; the stored rows
        // have no padding.
        for (int32_t y = 0; y < lHeight; ++y)
            std::memcpy(FvxVideoBitmap.data() + size_t(y) * row,
                        lFrame.Planes[0] + size_t(y) * size_t(lFrame.Pitches[0]), row);
        for (size_t i = 3; i < FvxVideoBitmap.size(); i += 4)
            FvxVideoBitmap[i] = 0xFF; // opaque
        FFrameWidth = lWidth;
        FFrameHeight = lHeight;
    }
    // Released before the event is raised, so a handler that passes the work to the main thread
    // does not keep the frame locked.
    FVideoLock.Leave();
    if (!taken) return;
    ++FFrameCount;
    if (FOnFrameChanged) FOnFrameChanged(this);
}

// After true the caller has to leave FVideoLock.
bool TStillImageCapture::LockFrame() {
    if (!FPaused.load()) return FVideoLock.TryEnter();
    FVideoLock.Enter();
    return true;
}

// False can also mean that the camera's thread held the lock just now, so a later call may
// succeed.
bool TStillImageCapture::HasBitMap() {
    if (!LockFrame()) return false;
    const bool has = FFrameWidth > 0 && FFrameHeight > 0;
    FVideoLock.Leave();
    return has;
}

// The same bitmap is reused, so a later call overwrites the picture behind a pointer handed out
// earlier.
TBitmap* TStillImageCapture::GetVideoBitmap() {
    if (!LockFrame()) return nullptr;
    if (FFrameWidth > 0 && FFrameHeight > 0) {
        if (!FVideoBitmap) FVideoBitmap = std::make_unique<TBitmap>();
        if (FVideoBitmap->GetWidth() != FFrameWidth || FVideoBitmap->GetHeight() != FFrameHeight)
            FVideoBitmap->SetSize(FFrameWidth, FFrameHeight);
        // The bytes 10 20 30 FF (hexadecimal, blue first) become the colour FF302010.
        const uint8_t* p = FvxVideoBitmap.data();
        for (int32_t y = 0; y < FFrameHeight; ++y)
            for (int32_t x = 0; x < FFrameWidth; ++x, p += 4)
                FVideoBitmap->SetPixel(
                    x, y, TAlphaColor(p[3]) << 24 | TAlphaColor(p[2]) << 16 | TAlphaColor(p[1]) << 8 | p[0]);
    }
    TBitmap* out = FVideoBitmap.get();
    FVideoLock.Leave();
    return out;
}

// lBitmap must be null or come from new, as it is deleted even when no new picture follows. The
// copy belongs to the caller.
void TStillImageCapture::CreateCopyVideoBitmap(TBitmap*& lBitmap) {
    delete lBitmap;
    lBitmap = nullptr;
    if (!HasBitMap()) return;
    TBitmap* picture = GetVideoBitmap();
    // The lock was free between the two calls, so the second attempt can fail although HasBitMap
    // said yes.
    if (!picture) return;
    lBitmap = new TBitmap(*picture);
}

bool TStillImageCapture::GetEnabled() const {
    return FCapture != nullptr;
}

void TStillImageCapture::SetEnabled(bool v) {
    if (!v) {
        Stop();
        return;
    }
    // The camera's thread reads the chosen format: it ends before the choice is made again.
    Stop();
    FVideoDevices = EnumerateCaptureDevices();
    ChooseDevice();
    Start();
}

void TStillImageCapture::SetCameraName(const String& v) {
    FCameraName = v;
    // Read before Stop, which resets the stream GetEnabled looks at.
    const bool running = GetEnabled();
    Stop();
    ChooseDevice();
    if (running) Start();
}
