/*
 * Captures video on a worker thread, and turns capture formats into text and back. Start and Stop
 * write a request into FVideoState, set FRequested and poll until the worker, running Execute, has
 * stored the outcome. The device, format and input are chosen as text under FLock and copied when
 * a start is handled, so they must be set before Start, with the device first because it refills
 * the format and input lists. Frames travel from the stream's callback to the handlers under the
 * separate FCaptureLock: packed ones through Raise, planar ones through RaiseEx.
 */
#include "media/vxVideoCapture.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include "common/vxLog.h"
#include "platform/video/VideoCapture.h"

namespace {

// The last item gets a line break too, and an empty list gives empty text.
String Joined(const std::vector<String>& lItems) {
    String text;
    for (const auto& s : lItems)
        text += s + u"\n";
    return text;
}

// The text up to lSeparator, and the rest past it; false (nothing cut) when the separator is missing.
bool Cut(String& lRest, const String& lSeparator, String& lHead) {
    const size_t p = lRest.find(lSeparator);
    if (p == String::npos) return false;
    // The head must be taken first, because the next line overwrites the text it is cut from.
    lHead = lRest.substr(0, p);
    lRest = lRest.substr(p + lSeparator.size());
    return true;
}

// Text that is not a number counts as 0, so a damaged size or bit count does not stop the parsing.
int32_t IntOf(const String& s) {
    return StrToIntDef(Trim(s), 0);
}

template <class T> T At(const std::vector<String>& lList, int32_t lIndex, T lDefault, auto lMap) {
    // The sign is tested before the cast, since -1 as size_t would be a huge index.
    return lIndex >= 0 && size_t(lIndex) < lList.size() ? lMap(lList[size_t(lIndex)]) : lDefault;
}

} // namespace

// Keeps four significant digits, so 29.97003 becomes "29.97". The invariant settings fix the
// decimal point, and the parser uses the same ones, so the text does not depend on regional
// settings.
String VideoFrameRateToString(double lRate) {
    return FloatToStrF(lRate, ffGeneral, 4, 0, TFormatSettings::Invariant());
}

// The separators written here are the ones StringToVideoFormat cuts at, in the same order, so the
// two must change together. A result looks like "640x480 RGB, 24 bits, True, 640x480, 30 fps,
// True, 0".
String VideoFormatToString(const TVideoFormat& f) {
    return IntToStr(f.CaptureWidth) + u"x" + IntToStr(f.CaptureHeight) + u" " + f.Color + u", " + IntToStr(f.Bits) +
           u" bits, " + BoolToStr(f.Enabled, true) + u", " + IntToStr(f.Width) + u"x" + IntToStr(f.Height) + u", " +
           VideoFrameRateToString(f.FrameRate) + u" fps, " + BoolToStr(f.Visible, true) + u", " +
           IntToStr(f.InterlaceMode);
}

// Cuts the text piece by piece from the left and stops at the first missing separator. Fields read
// up to then are set, and the others keep what the caller had in f, apart from Visible and
// InterlaceMode, which are reset first. "640x480 RGB" therefore sets the capture width and height
// but not the colour, as no ", " follows it.
void StringToVideoFormat(const String& lText, TVideoFormat& f) {
    f.Visible = true;
    f.InterlaceMode = imOff;
    String rest = lText, part;
    if (!Cut(rest, u"x", part)) return;
    f.CaptureWidth = IntOf(part);
    if (!Cut(rest, u" ", part)) return;
    f.CaptureHeight = IntOf(part);
    if (!Cut(rest, u", ", part)) return;
    f.Color = part;
    if (!Cut(rest, u" bits", part)) return;
    f.Bits = IntOf(part);
    // After " bits" the rest starts with ", ", so this cut yields an empty head and merely drops
    // the separator. The next cut yields the Enabled word.
    if (!Cut(rest, u", ", part)) return;
    if (!Cut(rest, u", ", part)) return;
    f.Enabled = part == u"True";
    if (!Cut(rest, u"x", part)) return;
    f.Width = IntOf(part);
    if (!Cut(rest, u", ", part)) return;
    f.Height = IntOf(part);
    if (!Cut(rest, u" fps", part)) return;
    f.FrameRate = double(StrToFloat(Trim(part), TFormatSettings::Invariant()));
    // What follows " fps" is ", Visible, Interlace".
    if (!rest.empty() && rest[0] == u',') rest = rest.substr(1);
    // Without a comma, find gives npos and substr takes the whole rest, so text that ends after
    // the Visible word still works.
    const size_t comma = rest.find(u',');
    const String visible = Trim(rest.substr(0, comma));
    // An empty word means the text ended at " fps"; such a format counts as visible.
    f.Visible = visible == u"True" || visible.empty();
    if (comma != String::npos) {
        int32_t mode = 0;
        // The range check comes before the cast, so a number outside 0 to 2, or no number, becomes
        // imOff.
        f.InterlaceMode = TryStrToInt(Trim(rest.substr(comma + 1)), mode) && mode >= 0 && mode <= 2
                              ? TVideoInterlaceMode(mode)
                              : imOff;
    }
}

TVideoFormat StringToVideoFormat(const String& lText) {
    TVideoFormat f;
    StringToVideoFormat(lText, f);
    return f;
}

// ---------------------------------------------------------------- the capture base

TVideoCaptureBase::TVideoCaptureBase() = default;

TVideoCaptureBase::~TVideoCaptureBase() = default;

// Raise calls the handler while holding this same lock. A call from another thread therefore waits
// for a running handler, and once it returns the old one is no longer in use.
void TVideoCaptureBase::SetOnCapture(TVideoCaptureEvent lHandler) {
    TLockGuard g(FCaptureLock);
    FOnCapture = std::move(lHandler);
}

void TVideoCaptureBase::SetOnCaptureEx(TVideoCaptureExEvent lHandler) {
    TLockGuard g(FCaptureLock);
    FOnCaptureEx = std::move(lHandler);
}

void TVideoCaptureBase::Raise(const uint8_t* lBuffer, int32_t lSize) {
    TLockGuard g(FCaptureLock);
    if (FOnCapture) FOnCapture(lBuffer, lSize);
}

// Holds the lock for the whole call, so a slow handler delays the next frame and a change of
// handler. The getters use FLock and are not held up by it.
void TVideoCaptureBase::RaiseEx(const TVideoFrameParams& lParams) {
    TLockGuard g(FCaptureLock);
    if (FOnCaptureEx) FOnCaptureEx(lParams);
}

int32_t TVideoCaptureBase::LastErrorCode() const {
    TLockGuard g(FLock);
    return FLastErrorCode;
}
String TVideoCaptureBase::LastErrorText() const {
    TLockGuard g(FLock);
    return FLastErrorText;
}
String TVideoCaptureBase::LastLog() const {
    TLockGuard g(FLock);
    return FLastLog;
}
void TVideoCaptureBase::SetLastLog(const String& Text) {
    TLockGuard g(FLock);
    FLastLog = Text;
}
// Code and text change under one lock, so neither can be read while half written.
void TVideoCaptureBase::SetCaptureError(int32_t Code, const String& Text) {
    TLockGuard g(FLock);
    FLastErrorCode = Code;
    FLastErrorText = Text;
}

// Like the other getters here, this returns a copy made under FLock, because the lists can be
// replaced from another thread.
String TVideoCaptureBase::GetDevices() {
    TLockGuard g(FLock);
    return Joined(FDevices);
}
String TVideoCaptureBase::GetDevice() {
    TLockGuard g(FLock);
    return FDevice;
}
void TVideoCaptureBase::SetDevice(const String& Value) {
    TLockGuard g(FLock);
    FDevice = Value;
}
String TVideoCaptureBase::GetFormats() {
    TLockGuard g(FLock);
    return Joined(FFormats);
}
String TVideoCaptureBase::GetFormat() {
    TLockGuard g(FLock);
    return FFormat;
}
// Just stores the text; whether it matches a listed format is decided when the worker handles the
// next start.
void TVideoCaptureBase::SetFormat(const String& Value) {
    TLockGuard g(FLock);
    FFormat = Value;
}
void TVideoCaptureBase::ClearFormats() {
    TLockGuard g(FLock);
    FFormats.clear();
}
String TVideoCaptureBase::GetInputs() {
    TLockGuard g(FLock);
    return Joined(FInputs);
}
String TVideoCaptureBase::GetInput() {
    TLockGuard g(FLock);
    return FInput;
}
void TVideoCaptureBase::SetInput(const String& Value) {
    TLockGuard g(FLock);
    FInput = Value;
}
uint8_t TVideoCaptureBase::GetVideoOrientation() {
    TLockGuard g(FLock);
    return FVideoOrientation;
}
void TVideoCaptureBase::SetVideoOrientation(uint8_t Value) {
    TLockGuard g(FLock);
    FVideoOrientation = Value;
}
// An index outside the list gives empty text, here and in the format and input versions.
String TVideoCaptureBase::Device_Index(int32_t lIndex) {
    TLockGuard g(FLock);
    return At(FDevices, lIndex, String(), [](const String& s) { return s; });
}
int32_t TVideoCaptureBase::Device_Count() {
    TLockGuard g(FLock);
    return int32_t(FDevices.size());
}
String TVideoCaptureBase::Format_Index(int32_t lIndex) {
    TLockGuard g(FLock);
    return At(FFormats, lIndex, String(), [](const String& s) { return s; });
}
int32_t TVideoCaptureBase::Format_Count() {
    TLockGuard g(FLock);
    return int32_t(FFormats.size());
}
String TVideoCaptureBase::Input_Index(int32_t lIndex) {
    TLockGuard g(FLock);
    return At(FInputs, lIndex, String(), [](const String& s) { return s; });
}
int32_t TVideoCaptureBase::Input_Count() {
    TLockGuard g(FLock);
    return int32_t(FInputs.size());
}

String TVideoCaptureBase::DefaultVideoDevice(const std::vector<String>& lDevices) {
    return lDevices.empty() ? String() : lDevices.front();
}

// Posts a request for the worker and waits for its answer. FLockForStartStop lets one request run
// at a time. The clock starts before that lock is taken, so time spent waiting for another caller
// counts against Timeout.
bool TVideoCaptureBase::Request(TVideoCaptureState lRequest, TVideoCaptureState lDone, uint32_t Timeout) {
    const auto start = std::chrono::steady_clock::now();
    TLockGuard g(FLockForStartStop);
    // The state is stored before the event is set, so a worker woken by the event finds the new
    // request.
    FVideoState = lRequest;
    FRequested.SetEvent();
    for (;;) {
        const TVideoCaptureState s = FVideoState;
        // The state is looked at before the clock, so even a Timeout of 0 gets one check.
        // VideoError ends the wait early. After a timeout the request stays posted and the worker
        // may still carry it out.
        if (s == lDone || s == VideoError) break;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(Timeout)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return FVideoState == lDone;
}

bool TVideoCaptureBase::Start(uint32_t Timeout) {
    return Request(VideoStart, VideoStarted, Timeout);
}

bool TVideoCaptureBase::Stop(uint32_t Timeout) {
    return Request(VideoStop, VideoStopped, Timeout);
}

// Sizes in bytes; an unknown type gives 0. For 640x480, type 1 is a full plane plus two quarter
// planes, 307200 + 153600 = 460800, and type 2 is four bytes a pixel, 1228800.
int32_t TVideoCaptureBase::GetBitmapBufferSize(uint8_t ColorType, int32_t Width, int32_t Height) {
    switch (ColorType) {
    case 1:
        return Width * Height + 2 * (Width / 2) * (Height / 2);
    case 2:
        return Width * 4 * Height;
    case 3:
        // Rows of three bytes a pixel are rounded up to a multiple of 4: a width of 101 needs 303
        // bytes and takes 304.
        return ((Width * 3 + 3) & ~3) * Height;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- the concrete capture

namespace {
std::mutex GDialogLock;
TCaptureControlsDialog& DialogSlot() {
    static auto* dialog = new TCaptureControlsDialog; // never freed: asked until the program ends
    return *dialog;
}
// Hands out a copy, so the dialog runs after the lock is released and may itself call
// SetCaptureControlsDialog without blocking.
TCaptureControlsDialog CaptureControlsDialog() {
    std::lock_guard<std::mutex> g(GDialogLock);
    return DialogSlot();
}
} // namespace

void SetCaptureControlsDialog(TCaptureControlsDialog lDialog) {
    std::lock_guard<std::mutex> g(GDialogLock);
    DialogSlot() = std::move(lDialog);
}

TVideoCapture::TVideoCapture() {
    // The device list is filled before the worker starts, so it is ready as soon as the object
    // exists.
    RefreshDevices();
    TThread::Start();
}

// The worker uses this object's members, so it has to be finished before they are destroyed;
// WaitFor ensures that.
TVideoCapture::~TVideoCapture() {
    Terminate();
    WaitFor();
}

// Devices are listed without the lock, and FLock is taken just to store the result, so the getters
// do not wait for the hardware query.
void TVideoCapture::RefreshDevices() {
    std::vector<String> names;
    for (const auto& d : EnumerateCaptureDevices())
        names.push_back(d.Name);
    TLockGuard g(FLock);
    FDevices = names;
}

// Stops a running capture, allowing 15 seconds, then reads the device's formats and inputs and
// makes the first input the current one. A name that matches no device is still stored but leaves
// both lists empty. An empty name clears the device and leaves the lists as they were.
void TVideoCapture::SetDevice(const String& Value) {
    Stop(15000);
    std::vector<String> formats, inputs;
    if (!Value.empty())
        for (const auto& d : EnumerateCaptureDevices())
            if (d.Name == Value) {
                for (const auto& f : EnumerateCaptureFormats(d)) {
                    TVideoFormat v;
                    // A listed format starts with its output size equal to its capture size, and
                    // as enabled and visible.
                    v.Visible = v.Enabled = true;
                    v.CaptureWidth = v.Width = f.Width;
                    v.CaptureHeight = v.Height = f.Height;
                    v.Color = f.Color;
                    v.Bits = f.Bits;
                    v.FrameRate = f.FrameRate;
                    formats.push_back(VideoFormatToString(v));
                }
                inputs = EnumerateCaptureInputs(d);
                break;
            }
    TLockGuard g(FLock);
    FDevice = Value;
    if (Value.empty()) return;
    FInput.clear();
    FInputs = inputs;
    if (!inputs.empty()) FInput = inputs.front();
    FFormats = formats;
}

// Looks the stored name up among the devices present at this moment, so one that has been
// unplugged is no longer found. lInfo is written only on success.
bool TVideoCapture::ChosenDevice(TCaptureDeviceInfo& lInfo) {
    const String device = GetDevice();
    if (device.empty()) return false;
    for (const auto& d : EnumerateCaptureDevices())
        if (d.Name == device) {
            lInfo = d;
            return true;
        }
    return false;
}

std::vector<TCaptureControlInfo> TVideoCapture::GetControls() {
    TCaptureDeviceInfo info;
    return ChosenDevice(info) ? EnumerateCaptureControls(info) : std::vector<TCaptureControlInfo>();
}

// Works on the chosen device directly and does not need a running capture. lError is filled here
// when the device is missing.
bool TVideoCapture::SetControl(uint32_t lId, int32_t lValue, String& lError) {
    TCaptureDeviceInfo info;
    if (!ChosenDevice(info)) {
        lError = u"Cannot find specified device.";
        return false;
    }
    return SetCaptureControl(info, lId, lValue, lError);
}

// Needs both an installed dialog and a device that reports at least one control.
bool TVideoCapture::DialogExists() {
    return CaptureControlsDialog() && !GetControls().empty();
}

void TVideoCapture::ShowDialog(TObject* lParent) {
    // The local copy keeps the function valid for the call, even if another thread replaces the
    // dialog meanwhile.
    const TCaptureControlsDialog dialog = CaptureControlsDialog();
    if (dialog && DialogExists()) dialog(*this, GetDevice(), lParent);
}

// A bad index yields empty text, which leaves the rate of a fresh TVideoFormat.
double TVideoCapture::Format_FrameRate_Index(int32_t lIndex) {
    return StringToVideoFormat(Format_Index(lIndex)).FrameRate;
}

void TVideoCapture::ReleaseGraph() {
    FStream.reset();
}

// Runs on the worker and ends with FVideoState at VideoStarted or VideoError. Error details are
// stored before the state, so a caller whose Start returns false on an error can read them at
// once.
void TVideoCapture::StartCapture() {
    ReleaseGraph();
    String device, formatText, input;
    std::vector<String> formats, inputs;
    {
        // All choices are copied under one lock, so they belong together. The lock is then
        // released, because opening a device can be slow and SetCaptureError takes the same lock.
        TLockGuard g(FLock);
        device = FDevice;
        formatText = FFormat;
        formats = FFormats;
        input = FInput;
        inputs = FInputs;
        FLastErrorCode = 0;
        FLastErrorText.clear();
    }
    TCaptureDeviceInfo info;
    bool found = false;
    for (const auto& d : EnumerateCaptureDevices())
        if (d.Name == device) {
            info = d;
            found = true;
        }
    if (!found) {
        SetCaptureError(101, u"Cannot find specified device.");
        FVideoState = VideoError;
        return;
    }
    // The exact text wins; else a listed format of the same size, colour and bits (and rate when asked).
    SetLastLog(u"Applying format");
    const TVideoFormat wanted = StringToVideoFormat(formatText);
    const double rate = GetFrameRate();
    TVideoFormat chosen;
    bool have = false;
    for (const auto& text : formats) {
        const TVideoFormat f = StringToVideoFormat(text);
        // Rates are compared to two decimals by cutting off the rest: 15.004 and 15 both give 1500
        // and match. A rate of 0 accepts any.
        if (text == formatText || (f.CaptureWidth == wanted.CaptureWidth && f.CaptureHeight == wanted.CaptureHeight &&
                                   f.Color == wanted.Color && f.Bits == wanted.Bits &&
                                   (rate == 0 || std::trunc(f.FrameRate * 100) == std::trunc(rate * 100)))) {
            chosen = f;
            have = true;
            break;
        }
    }
    // The video file plays at any size, as 32-bit pixels or as YUV planes.
    if (!have && info.File && wanted.CaptureWidth > 0 && wanted.CaptureHeight > 0 &&
        ((wanted.Color == u"RGB" && wanted.Bits == 32) || wanted.Color == u"I420")) {
        chosen = wanted;
        have = true;
    }
    if (!have) {
        SetCaptureError(104, u"Cannot find selected format.");
        FVideoState = VideoError;
        return;
    }
    TCaptureFormatInfo fi{chosen.Color, chosen.Bits, chosen.CaptureWidth, chosen.CaptureHeight, chosen.FrameRate};
    // Stays at -1 when the chosen input is not in the list.
    int inputIndex = -1;
    for (size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i] == input) inputIndex = int(i);
    SetLastLog(u"Run media");
    auto r = TCaptureStream::Open(info, fi, rate, inputIndex, [this](const TCaptureFrame& f) {
        // Packed frames are passed on as 32-bit pixels, so the size is the type 2 size, four bytes
        // a pixel.
        if (!f.Planar) return Raise(f.Planes[0], GetBitmapBufferSize(2, f.Width, f.Height));
        TVideoFrameParams p;
        p.Format = 1;
        p.NumOfPlanes = 3;
        p.Plane1 = f.Planes[0];
        p.Plane2 = f.Planes[1];
        p.Plane3 = f.Planes[2];
        p.Plane1Width = f.Width;
        p.Plane1Height = f.Height;
        // Chroma sides are rounded up so that an odd last column or row is covered: a width of 101
        // gives 51.
        p.Plane2Width = p.Plane3Width = (f.Width + 1) / 2;
        p.Plane2Height = p.Plane3Height = (f.Height + 1) / 2;
        p.Plane1Pitch = f.Pitches[0];
        p.Plane2Pitch = f.Pitches[1];
        p.Plane3Pitch = f.Pitches[2];
        RaiseEx(p);
    });
    switch (r.Failure) {
    case TCaptureStream::cfNone:
        // The stream is stored before the state changes, so it is in place when Start sees
        // VideoStarted.
        FStream = std::move(r.Stream);
        SetLastLog(u"Media running.");
        FVideoState = VideoStarted;
        return;
    case TCaptureStream::cfNoDevice:
        SetCaptureError(101, r.Error);
        break;
    case TCaptureStream::cfSetFormat:
        SetCaptureError(108, r.Error);
        break;
    case TCaptureStream::cfStart:
        SetCaptureError(107, u"Cannot run media. [" + r.Error + u"]");
        break;
    }
    FVideoState = VideoError;
}

// The worker's loop. A handled request leaves a state that is no longer a request, so the next
// round falls through to the wait. Streams are opened and released on this thread alone, which is
// why FStream needs no lock here.
void TVideoCapture::Execute() {
    Guarded(this, u"Execute", [&] {
        while (!Terminated()) {
            switch (FVideoState.load()) {
            case VideoStart:
                StartCapture();
                break;
            case VideoStop:
                ReleaseGraph();
                FVideoState = VideoStopped;
                break;
            default:
                // A request and the end set the event after the state, so none is missed: nothing else to look at.
                FRequested.WaitFor(INFINITE);
            }
        }
        const TVideoCaptureState s = FVideoState;
        // Ending the thread drops the stream and reports VideoStopped, while VideoError is kept so
        // that the failure stays visible.
        if (s == VideoStarted || s == VideoStop || s == VideoError) {
            ReleaseGraph();
            if (s != VideoError) FVideoState = VideoStopped;
        }
    });
}
