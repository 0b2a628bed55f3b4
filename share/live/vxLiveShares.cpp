/*
 * Captures a shared screen area on a timer, codes what changed and hands it to the conference, and
 * in the other direction injects the mouse and keys of a participant in control. The registry owns
 * the shares by DN, finds the one a call names and passes common settings on to all of them. A
 * tick runs under the registry's lock: it checks the target window, makes the frame once, captures
 * and codes, then sends sound, marquee and pointer. Grabber and encoder must be set up for the
 * current bounds before a frame is coded. A deleted share leaves the map at once but is destroyed
 * later, on the main thread.
 */
#include "share/live/vxLiveShares.h"

#include <chrono>
#include <cmath>

#include "common/vxBitmap.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonSystem.h"
#include "common/vxLiveShareAppConditions.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxShareCursors.h"
#include "media/audio/vxAudioBuffer.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioPulse.h"
#include "media/vxImageConverters.h"
#include "net/vxSocketFraming.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TextInput.h"
#include "platform/screen/Capture.h"
#include "platform/screen/Input.h"
#include "platform/screen/ScreenMetrics.h"
#include "platform/screen/Windows.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/capture/vxScreenCapture.h"
#include "share/codec/vxBitmapCodec.h"
#include "share/live/vxWindowZOrderChecker.h"

namespace {

constexpr uint32_t cTickMs = 10;
constexpr int32_t cErrorLiveShare = 1003;
constexpr const char16_t* cFrameFailedText =
    u"Unable to share application. You may have insufficient system privileges.";
constexpr uint16_t cCommandLivePacket = 1360, cCommandLivePointer = 1361, cCommandLiveMarquee = 1362;
// Sent through OutStep at the beginning of Add and at its successful end; an Add that fails sends
// the first one only.
constexpr int32_t cStepAddStart = 4000, cStepAddEnd = 4099;
// How long a KeepActiveShare request can hold back the ticks of the other shares.
constexpr uint64_t cKeepActiveMs = 100;
constexpr uint8_t cPresentationYuv420 = 1;
// Shared sound: 20 ms frames at 16 kHz mono, coded for general audio.
constexpr int32_t cAudioRate = 16000, cAudioFrameSamples = 320, cAudioMaxPacket = 1276, cAudioBitrate = 32000,
                  cAudioComplexity = 5;
// Counted from the tick that first found the launcher's window gone, not from the start of the
// share.
constexpr uint64_t cLaunchWindowWaitMs = 2000;
// The activation gate of window shares: a click that brought the window up is over, or the pointer left.
constexpr uint64_t cGateMaxMs = 1500, cGateSettleMs = 300;
constexpr int cGateMoveDistance = 10;
// Send requests: answered within 3 s of the last one, and within 5 s of the first at the latest.
constexpr uint64_t cRequestEstimateMs = 3000, cRequestAcceptMs = 5001;

// Virtual keys of the modifiers, pressed in this order and released in the reverse one.
constexpr uint16_t cModifierKeys[] = {0x11 /* Ctrl */, 0x12 /* Alt */, 0x10 /* Shift */};
// The tool bar's error that reaches the engine's error event; others are dropped.
constexpr int32_t cErrorAnnotationToolbar = 1006;
// The X buttons of left, right and middle.
constexpr unsigned cXButtons[] = {1, 3, 2};
// X keeps no overlay out of a capture: the picture would show the annotations twice, so capture pauses while
// the presenter annotates and the viewers keep the picture sent when it began.
constexpr bool cSupportsLayeredWindow = false;

struct TPointer {
    int X = 0, Y = 0;
    bool Left = false, Middle = false, Right = false;
    bool Down() const { return Left || Middle || Right; }
};

bool QueryPointer(TXScreenCapture& x, TPointer& p) {
    return x.QueryPointer(p.X, p.Y, p.Left, p.Middle, p.Right);
}

// The steady clock does not jump when the system time is set, so the unsigned differences taken
// from it elsewhere cannot wrap because of a clock change.
uint64_t NowMs() {
    return uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The kinds that follow one window: these are watched for its disappearance, wait at the
// activation gate and pause their sound while inactive.
bool IsWindowShare(TShareType t) {
    return t == shApplication || t == shWebBrowser;
}

const char16_t* TooLargeText(TShareType t) {
    switch (t) {
    case shDesktop:
        return u"Desktop area is too large to share. Try sharing fewer monitors or use Region Share from the menu bar.";
    case shWebBrowser:
        return u"Web browser window area is too large to share. Try reducing the size of the web browser window you "
               u"want to share or use Region Share from the menu bar.";
    case shRegion:
        return u"Screen area is too large to use region share. Please use application share instead.";
    default:
        return u"Application window area is too large to share. Try reducing the size of the application window you "
               u"want to share or use Region Share from the menu bar.";
    }
}

const char16_t* NoResourcesText(TShareType t) {
    switch (t) {
    case shDesktop:
        return u"Unable to share desktop. There may be insufficient resources available to share the entire desktop. "
               u"Try sharing a region instead.";
    case shRegion:
        return u"Unable to share region. There may be insufficient resources available to share the region.";
    default:
        return u"Unable to share application. There may be insufficient resources available to share the entire "
               u"application. Try to reduce the size of the application window you want to share.";
    }
}

// The caret of this program's focused text control, on the screen: the X server keeps no caret of other
// programs. Main thread.
bool OwnCaretPosition(TPoint& lPos) {
    TCommonCustomForm* form = Screen ? Screen->GetActiveForm() : nullptr;
    const auto* text = form ? dynamic_cast<ITextInput*>(form->GetFocused()) : nullptr;
    // lPos is written only on success, so a caller must not read it after false.
    if (!text || !text->InputMethodEnabled()) return false;
    const TRectF caret = text->InputMethodCaretRect();
    const TPointF at = form->ClientToScreen(TPointF{caret.Left, caret.Top});
    lPos = TPoint{int(at.X), int(at.Y)};
    return true;
}

} // namespace

// Finds the largest scale from 1.0 down to 0.1, in tenths, that brings the area under the pixel
// limit. Both sides are multiplied by 100 to stay in whole numbers. If the limit were 4 000 000,
// 3840 x 2160 would fail at k = 7 (8 294 400 * 49 is above 400 000 000), pass at k = 6 and give
// 0.6.
float AdjustImageScale(int64_t lWidth, int64_t lHeight) {
    for (int k = 10; k >= 1; --k)
        if (lWidth * lHeight * k * k <= cMaxImagePixels * 100) return float(k) / 10.0f;
    // Nothing fits, not even a tenth. The unscaled size is returned and AdjustImageSize then finds
    // it over the limit.
    return 1.0f;
}

// ---------------------------------------------------------------- one share

TLiveShare::TLiveShare(TLiveShares& lOwner, const String& lDN, const String& lCN, TShareType lShareType,
                       uintptr_t lHandle, const String& lProcessName, int32_t lMonitorNum,
                       TFocusWindowState lFocusWindowState, bool lShowErrors)
    : FOwner(lOwner), FConference(lOwner.GetConference()), FDN(lDN), FCN(lCN), FShareType(lShareType), FWindow(lHandle),
      FMonitorNum(lMonitorNum), FProcessName(lProcessName), FFocusWindowState(lFocusWindowState) {
    // Construction reports failure through FError and not by an exception: a failing path sets it,
    // drops the encoder and returns, and Add then discards the object. The timer is made here but
    // stays off until StartDisplayCapture.
    FScreenGrabber = std::make_unique<TvxScreenGrabber>();
    FScreenGrabber->SetCaptureLayeredWindows(lOwner.GetCaptureLayeredWindows());
    FScreenGrabber->SetCaretSource(OwnCaretPosition);
    FEncoder = std::make_unique<TvxBitmapEncoder>(true); // the viewers' decoders use the macroblock cache
    // A first value; BoundsChanged replaces it with the registry's quality when the grabber
    // reports a new size.
    FEncoder->SetQuality(50);
    FCaptureTimer = std::make_unique<TTimer>();
    FCaptureTimer->SetEnabled(false);
    FCaptureTimer->SetInterval(cTickMs);
    FCaptureTimer->OnTimer = MakeMethod(this, &TLiveShare::CaptureTimerExpired);
    // Defaults that hold until Add passes on the registry's rates.
    SetEncodeFrameRate(30);
    SetAeroEncodeFrameRate(3);
    if (!IsScreenShare()) {
        // A presentation has no place on the screen. Its 1 x 1 size is a stand-by that the first
        // video frame of another size replaces, and the grabber stays unused.
        FBounds = lShareType == shPresentation ? TRect{0, 0, 1, 1} : TRect();
        return;
    }
    if (!FScreenGrabber->Ready()) {
        FError = true;
        // A null encoder marks a share that cannot work: the tick, BoundsChanged and
        // AcceptsRemoteInput test it and do nothing.
        FEncoder.reset();
        if (lShowErrors) ReportError(&FConference, FScreenGrabber->ErrorText());
        return;
    }
    TXScreenCapture& x = FScreenGrabber->GetCapture().Display();
    switch (lShareType) {
    case shDesktop: {
        const std::vector<TRect> monitors = x.Monitors();
        // A negative number shares the whole desktop. A number beyond the list, such as one of a
        // monitor unplugged since, falls back to the first monitor.
        if (lMonitorNum < 0)
            FBounds = x.RootBounds();
        else
            FBounds = monitors[size_t(lMonitorNum) < monitors.size() ? size_t(lMonitorNum) : 0];
        break;
    }
    case shApplication:
    case shWebBrowser:
        x.WindowRect(uint32_t(FWindow), FBounds);
        // The process must be known before the registration below, which files the window under
        // FProcessID and registers nothing while that is 0.
        FProcessID = XWindowProcessId(uint32_t(FWindow));
        RegisterZOrderWindow(FWindow);
        FScreenGrabber->SetBlankOutNonShareWindows(false);
        break;
    default: { // a region in the middle of the screen, until its frame moves it
        int w = 0, h = 0, dpi = 0;
        if (!GetPrimaryScreenMetrics(w, h, dpi)) w = 640, h = 480;
        // On a 1920 x 1080 screen this gives left 720, top 405, right 1200 and bottom 945.
        FBounds = TRect{3 * w / 8, 3 * h / 8, 3 * w / 8 + w / 4, 3 * h / 8 + h / 2};
    }
    }
    if (FBounds.Left >= FBounds.Right || FBounds.Top >= FBounds.Bottom) {
        FError = true;
        FEncoder.reset();
        if (lShowErrors)
            ReportError(&FConference, u"Unable to share application. The application has invalid window dimensions.");
        return;
    }
    // The result counts here and refuses the share; BoundsChanged calls the same method again but
    // only for the scale.
    if (!AdjustImageSize()) {
        FError = true;
        FEncoder.reset();
        if (lShowErrors) ReportError(&FConference, TooLargeText(lShareType));
        return;
    }
    BoundsChanged();
}

TLiveShare::~TLiveShare() {
    // Deleting has to be entered first: the frame is closed while its share is still whole, and
    // ReleaseRemoteInput lets go of modifiers it did not record itself only in that status.
    EnterDeleting();
    RegisterZOrderWindow(0);
    ReleaseRemoteInput();
    FCaptureTimer->SetEnabled(false);
    FCaptureTimer->OnTimer = nullptr;
    StopAudio();
}

void TLiveShare::ReportError(TObject* lSender, const String& lText) {
    if (FConference.OnError) FConference.OnError(lSender, cErrorLiveShare, 0, lText);
}

// Sets FImageScale as a side effect and answers whether the image of that scale keeps within the
// pixel limit.
bool TLiveShare::AdjustImageSize() {
    return Guarded(this, u"AdjustImageSize", false, [&] {
        FImageScale = AdjustImageScale(FBounds.Width(), FBounds.Height());
        return int64_t(GetWidth()) * GetHeight() <= cMaxImagePixels;
    });
}

// Brings scale, grabber and encoder in line with FBounds and has to follow a change of FBounds.
// The encoder is set up anew only when the grabber reports another size, so an area that merely
// moves keeps its coding state. After an allocation error FEncoder is null, which HandleCapture
// checks before it goes on.
void TLiveShare::BoundsChanged() {
    Guarded(this, u"BoundsChanged", [&] {
        if (!IsScreenShare() || !FEncoder) return;
        AdjustImageSize();
        switch (FScreenGrabber->Initialize(FBounds, TSize{GetWidth(), GetHeight()})) {
        case irSizeChanged:
            // A key frame: a frame of the new size that happens to hold no change would send nothing, and the
            // viewers would keep the old size until the next key frame.
            FSizeChanged = FKeyFrame = true;
            FEncoder->InitEncoder(GetWidth(), GetHeight(), 32);
            // Quality is set again after InitEncoder, with the registry's present value, so a
            // change made since the last setup is not lost.
            FEncoder->SetQuality(FOwner.GetQuality());
            break;
        case irAllocationError:
            FError = true;
            FEncoder.reset();
            StopSharing();
            ReportError(&FConference, NoResourcesText(FShareType));
            break;
        case irSizeUnchanged:
            break;
        }
    });
}

void TLiveShare::SetEncodeFrameRate(int32_t lRate) {
    // The period counts coded frames, not time: a rate of 30 gives a key frame after 300 frames,
    // about ten seconds of steady change. The lower bound of 1 makes a rate of 0 produce key
    // frames throughout and keeps CountKeyFrame working.
    FEncodeFrameInterval = IntervalOf(lRate);
    FKeyFramePeriod = std::max(1, lRate * 10);
}

void TLiveShare::SetAeroEncodeFrameRate(int32_t lRate) {
    // The pair used while the grabber reports a composited screen, where whole areas are captured
    // in place of changed rectangles; the default rate of 3 gives a period of 30 frames.
    FAeroEncodeFrameInterval = IntervalOf(lRate);
    FAeroKeyFramePeriod = std::max(1, lRate * 10);
}

void TLiveShare::SetQuality(int32_t lQuality) {
    // Without an encoder the value is not lost for good: the registry keeps it.
    if (FEncoder) FEncoder->SetQuality(lQuality);
}

void TLiveShare::SetCaptureLayeredWindows(bool lValue) {
    FScreenGrabber->SetCaptureLayeredWindows(lValue);
}

bool TLiveShare::Focused() {
    return Guarded(this, u"Focused", false, [&] {
        if (FShareType == shRegion) return true;
        if (!IsWindowShare(FShareType)) return false;
        // Uses the foreground window stored by the last activity check and asks the X server
        // nothing about it, so the answer may be one encode slot old. Another window of the shared
        // process counts as well.
        return FFGWindow != 0 && XWindowProcessId(FFGWindow) == FProcessID;
    });
}

void TLiveShare::StartDisplayCapture() {
    Guarded(this, u"StartDisplayCapture", [&] {
        // A second call while capture runs must not reset the deadlines or force another key
        // frame.
        if (FCaptureTimer->GetEnabled()) return;
        const uint64_t now = NowMs();
        // Deadlines set to now make the first tick due for everything at once.
        FNextEncodeTime = FNextCursorTime = FNextMarqueeTime = FNextRefreshTime = now;
        FRefresh = FKeyFrame = true;
        FFGWindow = 2147483647; // so the first tick sees the foreground change
        FUseMarquee = false;
        FCaptureTimer->SetEnabled(true);
    });
}

void TLiveShare::Refresh() {
    // With capture paused and the timer off no tick would answer, so the stored pause picture is
    // sent again from here. With the timer on it is enough to mark the next frame; during a pause
    // the marks wait until capture resumes.
    if (FSkipCapture && !FCaptureTimer->GetEnabled()) {
        const TBytes frame = GetLastGrabbedKeyFrame();
        if (!frame.empty())
            FConference.OutShareLivePacket(FDN, frame.data(), int(frame.size()), TRect{0, 0, GetWidth(), GetHeight()});
        return;
    }
    if (FCaptureTimer->GetEnabled()) FRefresh = FKeyFrame = true;
}

void TLiveShare::Close(TLiveShareStopReason lReason) {
    // Loss of the target only leaves a mark: the next tick calls the release handler and then
    // enters Deleting. The other reasons enter Deleting directly, without the handler.
    if (lReason == TLiveShareStopReason::ByTargetDisappearance)
        FStatus = TStatus::TargetLost;
    else
        EnterDeleting();
}

void TLiveShare::EnterDeleting() {
    // The status is set before the calls below, so a call that comes back here from CloseFrame or
    // DesktopShareEnding ends at once and the side effects happen a single time.
    if (FStatus == TStatus::Deleting) return;
    FStatus = TStatus::Deleting;
    // The frame lets go of the share's annotator while the engine still has it.
    if (FFrame && IsMainThread()) FFrame->CloseFrame();
    if (FShareType == shDesktop) FOwner.DesktopShareEnding();
}

void TLiveShare::StopSharing() {
    Guarded(this, u"StopSharing", [&] {
        // Read before EnterDeleting changes the status. A share that is already being deleted
        // sends no stop message, so repeated stops reach the conference once.
        const bool releasing = FStatus == TStatus::Deleting;
        EnterDeleting();
        FCaptureTimer->SetEnabled(false);
        if (!releasing) FConference.OutShareStop(FDN, false, csaNone);
    });
}

void TLiveShare::RequestSend(bool lImmediately) {
    const uint64_t now = NowMs();
    // 0 means that no request is open. The first request fixes FAcceptTime and later ones move
    // only the estimate; lImmediately sticks until a picture has answered the request.
    if (FAcceptTime == 0) FAcceptTime = now;
    FEstimatedTime = now + cRequestEstimateMs;
    FImmediately = FImmediately || lImmediately;
    FRefresh = true;
    if (lImmediately) Refresh();
}

bool TLiveShare::HolderDue(uint64_t lNow) const {
    if (FAcceptTime == 0) return false;
    // Requests at 1000 and 3500 put the estimate at 6500, but the first one limits the wait: 1000
    // + 5001 = 6001 is reached earlier. A steady stream of requests therefore cannot put the
    // answer off without end.
    return FImmediately || lNow >= FEstimatedTime || lNow - FAcceptTime >= cRequestAcceptMs;
}

// Tells whether a periodic action is due and moves its deadline. The next deadline is counted from
// the last one and not from now, so the coarse timer does not slow the rate: with interval 33, a
// deadline of 1000 seen at 1008 becomes 1033. A call that comes too early leaves lNext alone.
bool TLiveShare::Due(uint64_t& lNext, uint32_t lInterval, uint64_t lNow) {
    if (lNow < lNext) return false;
    lNext += lInterval;
    // A machine that fell far behind catches up at once rather than in a burst of frames.
    if (lNext + lInterval < lNow) lNext = lNow + lInterval;
    return true;
}

TPoint TLiveShare::ToWorld(const TPoint& lScreen) const {
    // GetWidth and GetHeight are those of the scaled image; dividing by the scale gives back the
    // size on the screen, as 500 at scale 0.5 becomes 1000. The point is made relative to the area
    // with the subtraction below.
    const int w = int(double(GetWidth()) / double(FImageScale)), h = int(double(GetHeight()) / double(FImageScale));
    return GetPointToWorldCoordinates(TPoint{lScreen.X - FBounds.Left, lScreen.Y - FBounds.Top}, w, h);
}

TRect TLiveShare::ToWorld(const TRect& lScreen) const {
    const int w = int(double(GetWidth()) / double(FImageScale)), h = int(double(GetHeight()) / double(FImageScale));
    const TRect r{lScreen.Left - FBounds.Left, lScreen.Top - FBounds.Top, lScreen.Right - FBounds.Left,
                  lScreen.Bottom - FBounds.Top};
    return GetRectToWorldCoordinates(r, w, h);
}

void TLiveShare::CaptureTimerExpired(TObject*) {
    TLockGuard lock(FOwner.GetSharesLock());
    // The registry's lock admits the thread that already holds it, so FCapturing is what stops a
    // tick that starts inside another one, for instance when a frame call handles messages.
    if (FCapturing || !FEncoder) return;
    if (FStatus != TStatus::Running) {
        // This branch runs once, since EnterDeleting changes the status; later ticks leave just
        // below.
        if (FStatus == TStatus::TargetLost) {
            if (FOnWindowReleased) FOnWindowReleased(FDN, FProcessID);
            EnterDeleting();
        }
        return;
    }
    FCapturing = true;
    Guarded(this, u"CaptureTimerExpired", [&] {
        // A controller set from a dispatch thread has only left a flag; here, on the timer's
        // thread, the frame learns of it.
        UpdateFrameControlDN();
        const uint64_t now = NowMs();
        // The target comes first because it may be exchanged for the launcher's next window, and
        // the steps below use FWindow and FBounds.
        if (IsWindowShare(FShareType) && !CheckTargetWindow(now)) return;
        bool toFront = false;
        if (FOwner.KeepsOtherShareActive(FDN, FShareType, now, toFront)) return;
        if (toFront && FFrame && FFrame->GetWindow() != 0) XActivateWindow(FFrame->GetWindow());
        // On the tick that makes the frame nothing is captured.
        if (!CheckFocusWindow()) return;
        HandleRefresh(now);
        HandleCapture(now);
        // FActive is brought up to date inside HandleCapture, and only when an encode slot is due,
        // so these three follow it.
        if (FActive) {
            HandleAudio();
            HandleMarquee(now);
            HandleCursor(now);
        }
        // A picture that went out answers the open send request. An inactive share sends none of
        // its own, so once the request is due the conference's last picture of it is coded again.
        // NotEncodeTime leaves the request open.
        if (FHandleCaptureResult == THandleCaptureResult::SentImage) {
            FAcceptTime = 0;
            FImmediately = false;
        } else if (FHandleCaptureResult == THandleCaptureResult::Inactive && HolderDue(now) &&
                   EncodeAndSendPreviousFrame()) {
            FAcceptTime = 0;
            FImmediately = false;
            // That picture came from a separate encoder, so the share's own next frame must not
            // build on what it coded before.
            FKeyFrame = true;
        }
    });
    // The returns above leave the lambda only, so the flag is cleared after an early end of the
    // tick too.
    FCapturing = false;
}

// False when the tick ends here: the shared window is gone (and the share stops), or its launcher's next
// window is still awaited.
bool TLiveShare::CheckTargetWindow(uint64_t lNow) {
    TXScreenCapture& x = FScreenGrabber->GetCapture().Display();
    if (x.WindowExists(uint32_t(FWindow))) {
        // A window that stays out of sight (withdrawn, not minimised) is as good as gone.
        TRect shown;
        // WindowRect alone would take a minimised window for a lost one, so that state is asked
        // for separately.
        const bool visible = x.WindowRect(uint32_t(FWindow), shown) || x.WindowMinimized(uint32_t(FWindow));
        if (!FTargetWatch.Sync(visible, lNow)) return true;
        // The timer goes off before the handler and the stop message, so no further tick finds the
        // same loss again.
        FCaptureTimer->SetEnabled(false);
        if (FOnWindowReleased) FOnWindowReleased(FDN, FProcessID);
        StopSharing();
        return false;
    }
    // Without the launch check the end of the window is the end of the share. The check is for
    // programs whose first window closes and is followed by another one.
    if (!FNeedLaunchCheck) {
        FCaptureTimer->SetEnabled(false);
        if (FOnWindowReleased) FOnWindowReleased(FDN, FProcessID);
        StopSharing();
        return false;
    }
    if (FDetectDeadTime == 0) FDetectDeadTime = lNow;
    // The first visible window of the same process that is no tool window takes over. Clearing
    // FNeedLaunchCheck lets this happen once: when the new window goes, the share ends.
    for (const TXClientWindow& w : XClientWindows())
        if (w.ProcessId == FProcessID && w.Viewable && !w.ToolWindow) {
            FNeedLaunchCheck = false;
            FWindow = w.Window;
            // Registration moves to the new window, because InFront compares the topmost
            // registered one with FWindow.
            RegisterZOrderWindow(FWindow);
            if (FFrame) {
                FFrame->ChangeTargetWindow(FWindow);
                FFrame->SetNeedWaitingForNextWindow(false);
            }
            x.WindowRect(w.Window, FBounds);
            // Grabber and encoder have to fit the new window before this same tick goes on to
            // capture it.
            BoundsChanged();
            FRefresh = true;
            return true;
        }
    // Gone first at 10 000, the share stops with the first tick at or after 12 000 that finds no
    // successor.
    if (lNow - FDetectDeadTime >= cLaunchWindowWaitMs) {
        FCaptureTimer->SetEnabled(false);
        StopSharing();
    }
    return false;
}

void TLiveShare::HandleRefresh(uint64_t lNow) {
    // Marks the next frame for a capture of the whole area, which also picks up changes the
    // grabber missed; it asks for no key frame.
    if (Due(FNextRefreshTime, uint32_t(FRefreshInterval), lNow)) FRefresh = true;
}

// Whether the share is active now; an inactive one schedules its next encode.
bool TLiveShare::UpdateActivity(uint64_t lNow) {
    TXScreenCapture& x = FScreenGrabber->GetCapture().Display();
    const bool current = SameText(FConference.GetShareDN(), FDN);
    if (!IsWindowShare(FShareType)) {
        // Also active while the presenter works on the share's frame.
        const bool active = current || (FFrame && FFrame->GetWindow() != 0 && IsOwnWindow(x.ActiveWindow()));
        // Work happens only on a change. The conference is told to show this share when the
        // presenter's use of the frame made it active while another share was the current one.
        if (active != FActive) {
            FActive = active;
            if (FFrame) FFrame->SetShowActive(active);
            if (active && !current) FConference.OutShareShow(FDN, 0, 0);
        }
        return FActive;
    }
    const uint32_t foreground = x.ActiveWindow();
    const bool minimized = x.WindowMinimized(uint32_t(FWindow));
    // Nothing about the foreground has changed, so the costly decision below is skipped and
    // FActive stays as it is. Only the marquee is followed here.
    if (foreground == FFGWindow && minimized == FFGWindowMinimized && !FForceWindowCheck) {
        if (!FActive) return false;
        TRect bounds;
        // The foreground window moved or changed size: the marquee starts, and HandleCapture sends
        // no pictures while it is on.
        if (x.WindowRect(foreground, bounds) && !(bounds == FFGWindowBounds)) {
            FFGWindowBounds = bounds;
            FUseMarquee = FMarqueeChanged = true;
        }
        TPointer pointer;
        // The drag is over once neither the left nor the right button is down. FMarqueeChanged
        // then carries the message that switches the marquee off.
        if (FUseMarquee && QueryPointer(x, pointer) && !pointer.Left && !pointer.Right) {
            FUseMarquee = false;
            FMarqueeChanged = true;
        }
        return true;
    }
    FFGWindow = foreground;
    FFGWindowMinimized = minimized;
    FFGWindowBounds = TRect();
    // The bounds stored now are the base for noticing a move later; they are emptied first so that
    // a failed query leaves no old rectangle.
    x.WindowRect(foreground, FFGWindowBounds);
    FForceWindowCheck = false;
    // Must be read before FUseMarquee is cleared: a marquee that was on still needs its closing
    // message.
    FMarqueeChanged = FUseMarquee;
    FUseMarquee = false;
    // X has no threads of windows: the shared window's process stands for its thread. Another window of that
    // process in front counts only while the shared window lies above the process's other windows.
    const bool active =
        foreground != 0 &&
        (IsOwnWindow(foreground) ||
         (!minimized && (foreground == uint32_t(FWindow) ||
                         (XWindowProcessId(foreground) == FProcessID && (FProcessID == 0 || InFront())))));
    if (active != FActive) {
        // Sound stops or resumes on the change itself, before FActive takes the new value.
        PauseAudio(!active);
        if (FFrame) FFrame->SetShowActive(active);
    }
    if (active && !FActive) {
        // Changes made while the share was inactive were not sent, so the whole area is captured
        // next.
        FRefresh = true;
        if (!current) FConference.OutShareShow(FDN, 0, 0);
        TPointer pointer;
        QueryPointer(x, pointer);
        // Arms the activation gate with the pointer's place. A button that is down now leaves the
        // release time at 0 until ActivationGateOpen sees it go up.
        FGateChangeTime = lNow;
        FGateMouseUpTime = pointer.Down() ? 0 : lNow;
        FGateMovedTime = 0;
        FGatePos = TPoint{pointer.X, pointer.Y};
    }
    FActive = active;
    return FActive;
}

// The shared window stands where the frame of its share would on Windows, kept just above it: an X frame stays
// above every window, so its place tells nothing of the shared window's.
void TLiveShare::RegisterZOrderWindow(uintptr_t lWindow) {
    // The old entry is removed under the same FProcessID it was made with, so that value must not
    // change while a window is registered. Passing 0 only removes.
    if (FZOrderWindow != 0) TWindowZOrderChecker::UnregisterHWND(FProcessID, FZOrderWindow);
    FZOrderWindow = FProcessID != 0 ? lWindow : 0;
    if (FZOrderWindow != 0) TWindowZOrderChecker::RegisterHWND(FProcessID, FZOrderWindow);
}

// The shared window is the highest of the windows its process shows on the task bar, and of the windows of the
// other shares of that process.
bool TLiveShare::InFront() {
    std::vector<uintptr_t> others;
    // Tool windows, windows off the task bar and owned ones are left out, so a dialog or palette
    // above the shared window does not make it count as covered.
    for (const TXClientWindow& w : XClientWindows())
        if (w.ProcessId == FProcessID && w.Window != uint32_t(FWindow) && w.Viewable && !w.ToolWindow &&
            !w.SkipTaskbar && w.Owner == 0)
            others.push_back(w.Window);
    return TWindowZOrderChecker::GetMostTopHWND(FProcessID, others) == FWindow;
}

bool TLiveShare::ActivationGateOpen(uint64_t lNow) {
    // Holds pictures back after a window share became active, until the click that raised it has
    // settled. Activated at 1000 with the button held and released at 1100, it opens at 1400; held
    // without moving, at 2500; with no button down, at 1300.
    if (!IsWindowShare(FShareType)) return true;
    // The first picture of a share does not wait, so the viewers see something at once.
    if (FFirstCapture) {
        FFirstCapture = false;
        FGateChangeTime = 0;
        return true;
    }
    // 0 means the gate is open; UpdateActivity arms it again at the next activation.
    if (FGateChangeTime == 0) return true;
    TXScreenCapture& x = FScreenGrabber->GetCapture().Display();
    TPointer pointer;
    if (QueryPointer(x, pointer)) {
        if (FGateMouseUpTime == 0 && !pointer.Down()) FGateMouseUpTime = lNow;
        // The distance is measured from where the pointer stood at activation, so small jitter
        // adds up to nothing. Moving more than 10 pixels counts like a release: 300 ms later the
        // gate opens.
        const double moved = std::hypot(double(pointer.X - FGatePos.X), double(pointer.Y - FGatePos.Y));
        if (FGateMovedTime == 0 && moved > cGateMoveDistance) FGateMovedTime = lNow;
    }
    const bool open = lNow - FGateChangeTime >= cGateMaxMs ||
                      (FGateMouseUpTime != 0 && lNow - FGateMouseUpTime >= cGateSettleMs) ||
                      (FGateMovedTime != 0 && lNow - FGateMovedTime >= cGateSettleMs);
    if (open) FGateChangeTime = 0;
    return open;
}

void TLiveShare::HandleCapture(uint64_t lNow) {
    Guarded(this, u"HandleCapture", [&] {
        // The result steers the send requests in CaptureTimerExpired. NotEncodeTime leaves them
        // waiting, Inactive allows the last picture to be sent again, and SentImage, set by
        // EncodeImage, closes them.
        FHandleCaptureResult = THandleCaptureResult::NotEncodeTime;
        // Capture requests are answered on whichever tick finds them, ahead of the encode
        // deadline, and with FActive as the last slot left it.
        if (HasCaptureRequests()) HandleCaptureRequests();
        if (lNow < FNextEncodeTime) return;
        if (FSkipCapture) {
            // The viewers keep the pause key frame; a send request re-codes the engine's last picture.
            FHandleCaptureResult = THandleCaptureResult::Inactive;
            Due(FNextEncodeTime, FEncodeFrameInterval, lNow);
            return;
        }
        FHandleCaptureResult = THandleCaptureResult::Inactive;
        // New bounds found in one slot are applied in the next. While a window is dragged the
        // reading differs again each time, so no picture is taken until the area holds still for a
        // slot.
        if (FBoundsChangedTime != 0 && lNow > FBoundsChangedTime) {
            FBoundsChangedTime = 0;
            BoundsChanged();
            FRefresh = true;
            if (!FEncoder) return;
        }
        // Chosen anew in each slot, since the screen may become composited or stop being so while
        // the share runs.
        const uint32_t interval = FScreenGrabber->GetComposited() ? FAeroEncodeFrameInterval : FEncodeFrameInterval;
        const auto schedule = [&] { Due(FNextEncodeTime, interval, lNow); };
        // UpdateActivity has to be asked first: it refreshes FUseMarquee and the gate's start
        // values, which the later conditions read. A slot is also skipped while the conference
        // reports a live packet still outgoing, so frames do not pile up.
        if (!UpdateActivity(lNow) || FConference.OutExist(cCommandLivePacket) || !ActivationGateOpen(lNow) ||
            FUseMarquee) {
            schedule();
            return;
        }
        // The area is followed through the shared window or, for a region without one, through its
        // frame. A desktop share keeps the bounds it was made with.
        if (FShareType != shDesktop && (FWindow != 0 || FFrame)) {
            TRect bounds;
            const bool read = FWindow != 0
                                  ? FScreenGrabber->GetCapture().Display().WindowRect(uint32_t(FWindow), bounds)
                                  : (bounds = FFrame->GetRegionBounds(), !bounds.IsEmpty());
            // A failed reading keeps the old bounds. A changed one is only stored here with its
            // time; the grabber still has the old area, so this slot must not capture.
            if (read && !(bounds == FBounds)) {
                FBounds = bounds;
                FBoundsChangedTime = lNow;
                schedule();
                return;
            }
        }
        // Counted only after the returns above, so slots without a picture do not use up the key
        // frame period.
        CountKeyFrame(FScreenGrabber->GetComposited() ? FAeroKeyFramePeriod : FKeyFramePeriod);
        schedule();
        const TRect* rects = nullptr;
        int count = 0;
        // A new size or a key frame needs the whole picture, and a composited screen is captured
        // whole in any case. FRefresh is used up here; the other two flags are cleared once the
        // frame is coded.
        if (FScreenGrabber->GetComposited() || FRefresh || FKeyFrame || FSizeChanged) {
            FScreenGrabber->CaptureEntireArea(rects);
            count = 1;
            FRefresh = false;
        } else {
            // May find no rectangle; Encode then sends nothing.
            FScreenGrabber->CaptureDirtyArea(rects, count);
        }
        Encode(rects, count);
    });
}

// A key frame starts every lPeriod frames, and again after one was asked for.
void TLiveShare::CountKeyFrame(int32_t lPeriod) {
    // With a period of 300 call 1 makes a key frame and leaves the count at 1, call 300 sets it
    // back to 0 and call 301 makes the next. A key frame asked for in between starts the period
    // again.
    if (FKeyFrame) FFrameCount = 0;
    if (FFrameCount == 0) FKeyFrame = true;
    if (++FFrameCount >= lPeriod) FFrameCount = 0;
}

void TLiveShare::Encode(const TRect* lRects, int lCount) {
    // Reset first, so that a slot which finds nothing to send is not taken for an inactive share,
    // whose last picture would be sent again.
    FHandleCaptureResult = THandleCaptureResult::NotEncodeTime;
    TBitmapData data;
    if (lCount > 0 && FScreenGrabber->MapBitmap(TMapAccess::Read, data) && data.Data) {
        EncodeImage(data.Data, data.Pitch, lRects, lCount);
        FScreenGrabber->UnmapBitmap(data);
    }
    FKeyFrame = false;
}

// Codes the changed rectangles of the image and sends them; key frames and the first frame of a new size carry
// the whole image's rectangle.
void TLiveShare::EncodeImage(const uint8_t* lImage, int lPitch, const TRect* lRects, int lCount) {
    FEncoder->SetClippingRects(lRects, lCount);
    const int size = FEncoder->Encode(lImage, FKeyFrame, lPitch);
    // Nothing was produced. FSizeChanged stays set, so the next frame that does go out still
    // carries the whole rectangle.
    if (size <= 0) return;
    // Must be worked out before FSizeChanged is cleared. Other frames pass an empty rectangle.
    const bool whole = FKeyFrame || FSizeChanged;
    FSizeChanged = false;
    FConference.OutShareLivePacket(FDN, FEncoder->GetOutput(), size,
                                   whole ? TRect{0, 0, GetWidth(), GetHeight()} : TRect{});
    FHandleCaptureResult = THandleCaptureResult::SentImage;
}

void TLiveShare::PutPresentationVideoFrame(const TVideoFrameParams& lParams) {
    // Takes the place of the timer for a presentation: the pictures come from the caller, under
    // the registry's lock, and each is coded as one whole rectangle. Bad sizes and a missing first
    // plane are dropped without a message.
    Guarded(this, u"PutPresentationVideoFrame", [&] {
        const int w = lParams.Plane1Width, h = lParams.Plane1Height;
        if (FShareType != shPresentation || !FEncoder || w <= 0 || h <= 0 || !lParams.Plane1) return;
        // A new size sets up the encoder again. The scale is 1 because video is sent in its own
        // size, and the buffer is sized for the conversion below, which relies on it.
        if (w != GetWidth() || h != GetHeight()) {
            FBounds = TRect{0, 0, w, h};
            FImageScale = 1.0f;
            FEncoder->InitEncoder(w, h, 32);
            FEncoder->SetQuality(FOwner.GetQuality());
            FPresentationVideoBuffer.assign(size_t(w) * 4 * h, 0);
            FSizeChanged = FKeyFrame = true; // as for a screen share's new size
        }
        const uint8_t* image = lParams.Plane1;
        // A pitch that is not positive is taken as closely packed rows of four bytes a pixel.
        int pitch = lParams.Plane1Pitch > 0 ? lParams.Plane1Pitch : w * 4;
        // The three planes are turned into 32-bit pixels first, since the encoder was set up for
        // 32 bits; both chroma planes must be there.
        if (lParams.Format == cPresentationYuv420) {
            if (!lParams.Plane2 || !lParams.Plane3) return;
            ConvertYuvRgbFrame(cKindYuv, cKindRgb32, FPresentationVideoBuffer.data(), w * 4,
                               const_cast<uint8_t*>(lParams.Plane1), const_cast<uint8_t*>(lParams.Plane2),
                               const_cast<uint8_t*>(lParams.Plane3), lParams.Plane1Pitch, lParams.Plane2Pitch, w, h,
                               lParams.VerticalFlip);
            image = FPresentationVideoBuffer.data();
            pitch = w * 4;
        }
        CountKeyFrame(FKeyFramePeriod);
        const TRect whole{0, 0, w, h};
        EncodeImage(image, pitch, &whole, 1);
        FKeyFrame = false;
    });
}

bool TLiveShare::EncodeAndSendPreviousFrame() {
    bool sent = false;
    // The callback works on the picture the conference holds for this share. An empty bitmap, a
    // failed mapping or an empty result leaves sent false, and the request then stays open for a
    // later tick.
    FConference.GetShareResampleBitmap(FDN, [&](TvxBitmap& lBitmap) {
        if (lBitmap.Width() <= 0 || lBitmap.Height() <= 0) return;
        // A separate encoder keeps the size and state of the share's own one untouched; the stored
        // picture may have other dimensions.
        TvxBitmapEncoder encoder(true);
        encoder.InitEncoder(lBitmap.Width(), lBitmap.Height(), 32);
        encoder.SetQuality(FOwner.GetQuality());
        TBitmapData data;
        if (!lBitmap.Map(TMapAccess::Read, data)) return;
        const int size = encoder.Encode(data.Data, true, data.Pitch);
        lBitmap.Unmap(data);
        if (size <= 0) return;
        FConference.OutShareLivePacket(FDN, encoder.GetOutput(), size, TRect{0, 0, lBitmap.Width(), lBitmap.Height()});
        sent = true;
    });
    return sent;
}

void TLiveShare::HandleCursor(uint64_t lNow) {
    Guarded(this, u"HandleCursor", [&] {
        // Due is asked first, so the slot is used up even when a pointer message is still outgoing
        // and the newer position waits for the next slot.
        if (!Due(FNextCursorTime, FCursorFrameInterval, lNow) || FConference.OutExist(cCommandLivePointer)) return;
        TXScreenCapture& x = FScreenGrabber->GetCapture().Display();
        TPointer pointer;
        if (!QueryPointer(x, pointer)) return;
        bool shapeChanged = false;
        TBytes shape;
        TPoint hotSpot;
        // The image is fetched and hashed only when the server reports another cursor.
        const uint32_t serial = x.CursorSerial();
        // Serial, hash and cursor store belong to the registry and are shared by its shares.
        if (serial != FOwner.FPrevCursorSerial) {
            TXCursorImage image;
            if (x.GetCursorImage(image)) {
                FOwner.FPrevCursorSerial = image.Serial;
                const uint32_t hash = HashBuffer64(image.Pixels.data(), image.Pixels.size() * 4);
                // Two serials can have the same picture. Only another hash counts as a new shape.
                if (hash != FOwner.FPrevHashCode) {
                    FOwner.FPrevHashCode = hash;
                    shapeChanged = true;
                    // The pixels travel with the first use of a shape. For one that is already
                    // stored the message has the hash and an empty shape.
                    if (!FOwner.GetCursors().GetCursor(int32_t(hash))) {
                        TvxBitmap bitmap(image.Width, image.Height);
                        TBitmapData d;
                        if (bitmap.Map(TMapAccess::Write, d)) {
                            // Copied row by row, because the rows of the bitmap may be further
                            // apart than the image's width.
                            for (int y = 0; y < image.Height; ++y)
                                std::memcpy(d.Data + size_t(y) * d.Pitch, image.Pixels.data() + size_t(y) * image.Width,
                                            size_t(image.Width) * 4);
                            bitmap.Unmap(d);
                        }
                        shape = bitmap.ToByteArray();
                        FOwner.GetCursors().AddCursor(int32_t(hash), shape, TPoint{image.HotX, image.HotY});
                    }
                }
                // Looked up after the shape was stored, so that a new cursor finds its own hot
                // spot. Messages that only move the pointer carry the default one.
                if (auto c = FOwner.GetCursors().GetCursor(int32_t(hash))) hotSpot = c->GetHotSpot();
            }
        }
        const TPoint position{pointer.X, pointer.Y};
        const bool down = pointer.Down();
        // A message goes out only for a new shape, another place or a change of the buttons.
        if (!shapeChanged && position == FCursorPos && down == FCursorDown) return;
        FCursorPos = position;
        FCursorDown = down;
        FConference.OutShareLivePointer(FDN, ToWorld(position), int32_t(FOwner.FPrevHashCode), down, shape, hotSpot);
    });
}

void TLiveShare::HandleMarquee(uint64_t lNow) {
    Guarded(this, u"HandleMarquee", [&] {
        // While the marquee is on its rectangle is due in each slot. After its end FMarqueeChanged
        // lets one more pass, with FUseMarquee false.
        if (!Due(FNextMarqueeTime, FMarqueeFrameInterval, lNow) || !(FUseMarquee || FMarqueeChanged)) return;
        FMarqueeChanged = false;
        if (FConference.OutExist(cCommandLiveMarquee)) return;
        FConference.OutShareLiveMarquee(FDN, ToWorld(FFGWindowBounds), FUseMarquee);
    });
}

// Makes the share's frame once the engine has the share's annotator; false on that tick, so capture starts
// with the next one.
bool TLiveShare::CheckFocusWindow() {
    // Leads on to capture for a hidden frame, for a share whose frame was already tried, and for
    // presentations.
    if (FFocusWindowState == fwsHidden || FHasAnnotator || !IsScreenShare()) return true;
    const TLiveShareFrameMaker maker = FOwner.GetFrameMaker();
    IvxShareAnnotator* annotator = FConference.GetShareAnnotator(FDN);
    // Capture does not wait for the annotator: the share runs without a frame and the next tick
    // asks again.
    if (!maker || !annotator) return true;
    // Set before the maker runs, so a maker that fails is not tried again on the next tick.
    FHasAnnotator = true;
    try {
        TLiveShareFrameParams params;
        params.Conference = &FConference;
        params.ShareDN = FDN;
        params.ShareType = FShareType;
        params.Target = FWindow;
        params.WindowName = FCN;
        params.Annotator = annotator;
        params.AllowAnnotate = FConference.GetUserPrivileges(FConference.GetDN()).Contains(prAnnotate);
        params.RegionBounds = FBounds;
        params.FocusWindowState = FFocusWindowState;
        // These callbacks hold a plain pointer to the share. That works because the share owns the
        // frame and the frame must not outlive it.
        params.OnToolbarAction = [this](TObject* Sender, TAnnotationToolbarAction lAction) {
            AnnotationToolbarAction(Sender, lAction);
        };
        params.OnToolbarError = [this](TObject* Sender, int32_t lError, const String& lDescription) {
            AnnotationToolbarError(Sender, lError, lDescription);
        };
        FFrame = maker(params);
        // Turns a null result into the same path as an exception: frame dropped, error reported,
        // share stopped.
        if (!FFrame) throw Exception(u"no frame");
        FFrame->OnSelectAudio = [this](bool lEnabled, const String& lDeviceId) {
            return SelectAudio(lEnabled, lDeviceId);
        };
        FFrame->OnStopControl = [this] { FConference.SetShareStopControl(FDN); };
        // The state that built up before the frame existed is handed over before Show, so it
        // appears correct from the start.
        FFrame->SetNeedWaitingForNextWindow(FNeedLaunchCheck);
        FFrame->SetShowActive(FActive);
        // Only a controller who is already there needs to be passed on; the flag makes the next
        // call deliver the name.
        FFrameControlDNChanged = !FControlDN.empty();
        UpdateFrameControlDN();
        FFrame->Show();
    } catch (const std::exception& e) {
        LogMethodException(this, e, u"CheckFocusWindow");
        FFrame.reset();
        ReportError(this, cFrameFailedText);
        StopSharing();
    }
    return false;
}

// The share's frame and the windows inside it count as the shared window.
bool TLiveShare::IsOwnWindow(uint32_t lWindow) {
    const uint32_t frame = FFrame ? FFrame->GetWindow() : 0;
    // Nesting is tested both ways: a window may lie inside the frame, or contain it, as when a
    // window manager puts its decoration around the frame.
    return lWindow != 0 && frame != 0 &&
           (lWindow == frame || FScreenGrabber->GetCapture().Display().WindowInside(frame, lWindow) ||
            FScreenGrabber->GetCapture().Display().WindowInside(lWindow, frame));
}

uintptr_t TLiveShare::GetFocusWindow() const {
    const uint32_t frame = FFrame ? FFrame->GetWindow() : 0;
    // The frame stands for the share when it has a window; otherwise the shared window does, which
    // is 0 for shares without one.
    return frame != 0 ? frame : FWindow;
}

void TLiveShare::UpdateActive() {
    Guarded(this, u"UpdateActive", [&] {
        // An application share is left alone: activating its frame would not bring the shared
        // program forward.
        if ((FShareType == shDesktop || FShareType == shRegion) && FFrame && FFrame->GetWindow() != 0)
            XActivateWindow(FFrame->GetWindow());
    });
}

bool TLiveShare::SelectAudio(bool lEnabled, const String&) {
    return Guarded(this, u"SelectAudio", false, [&] {
        // Allowed unless the event's handler says otherwise. A refusal returns before anything has
        // changed.
        bool allow = true;
        if (FConference.OnShareLiveEnableAudio) FConference.OnShareLiveEnableAudio(&FConference, FDN, lEnabled, allow);
        if (!allow) return false;
        // Counted once per share, so a repeated choice does not leave the meeting's sound muted.
        if (lEnabled != FAudioSelected) {
            FAudioSelected = lEnabled;
            FOwner.AudioSelected(lEnabled);
        }
        // Must be read before StopAudio clears the pointer; it decides whether the viewers need
        // the closing message.
        const bool wasCapturing = FAudioCaptureThread != nullptr;
        // Stopping first makes a repeated choice a clean restart and leaves a single capture
        // thread.
        StopAudio();
        if (lEnabled) {
            FAudioEncoder = std::make_unique<TvxAudioEncoderOpus>(uint16_t(cAudioRate), uint8_t(1), emAudio);
            FAudioEncoder->SetComplexity(cAudioComplexity);
            FAudioEncoder->SetUseDTX(false);
            FAudioEncoder->SetBitrate(cAudioBitrate);
            // Without PulseAudio the encoder exists but no thread does; HandleAudio then has
            // nothing to read, and the choice still counts as accepted.
            if (IsPulseAvailable()) {
                auto* capture = new TvxPulseIn; // what the default output plays, at 16 kHz mono
                capture->SetLoopback(true);
                FAudioCaptureThread = capture;
                capture->Start();
                // A window share that is inactive now begins paused; PauseAudio starts it when the
                // share becomes active.
                if (!FActive && IsWindowShare(FShareType)) capture->Stop();
            }
        } else if (wasCapturing) {
            FConference.OutShareLiveAudio(FDN, TBytes()); // the viewers stop playing it
        }
        return true;
    });
}

void TLiveShare::StopAudio() {
    // The pointer is taken out of the share before the thread is released, so nothing called
    // meanwhile can reach a thread that is going away.
    TvxAudioBaseThread* thread = FAudioCaptureThread;
    FAudioCaptureThread = nullptr;
    if (thread) TvxAudioBaseThread::Release(thread);
    FAudioEncoder.reset();
}

// An application share shares sound only while it is active; what played meanwhile is dropped.
void TLiveShare::PauseAudio(bool lPause) {
    Guarded(this, u"PauseAudio", [&] {
        if (!FAudioCaptureThread) return;
        // The buffer is emptied on both edges, so resuming does not begin with sound from before
        // the pause.
        if (auto buffer = FAudioCaptureThread->GetAccumulatedBuffer()) buffer->Clear();
        if (lPause)
            FAudioCaptureThread->Stop();
        else if (FAudioCaptureThread->GetStopped())
            FAudioCaptureThread->Start();
    });
}

void TLiveShare::HandleAudio() {
    Guarded(this, u"HandleAudio", [&] {
        if (!FAudioCaptureThread || !FAudioEncoder) return;
        const auto buffer = FAudioCaptureThread->GetAccumulatedBuffer();
        if (!buffer) return;
        int16_t frame[cAudioFrameSamples];
        uint8_t packet[cAudioMaxPacket];
        // Takes whole 20 ms frames and leaves the rest for the next tick: 700 waiting samples give
        // two packets and 60 samples stay.
        while (buffer->GetSampleCount() >= cAudioFrameSamples) {
            buffer->Read(frame, cAudioFrameSamples);
            const int32_t size = FAudioEncoder->EncodeFrame(frame, cAudioFrameSamples, packet, cAudioMaxPacket);
            if (size > 0) FConference.OutShareLiveAudio(FDN, packet, size);
        }
    });
}

// ---------------------------------------------------------------- remote control

bool TLiveShare::AcceptsRemoteInput() const {
    // The gate for pointer, presses and new keys. It closes when the share is not running or not
    // active, when nobody has control, while the presenter annotates, and after the encoder was
    // dropped. Key releases do not pass through it.
    return FStatus == TStatus::Running && FActive && !FControlDN.empty() && !FAnnotationMode && FEncoder;
}

// A point of the shared image on the screen; false outside the image.
bool TLiveShare::ToScreen(const TPoint& lPoint, TPoint& lScreen) const {
    if (!IsScreenShare() || lPoint.X < 0 || lPoint.Y < 0 || lPoint.X >= GetWidth() || lPoint.Y >= GetHeight())
        return false;
    // Image pixels are divided by the scale and moved to the area's corner: x 250 at scale 0.5 in
    // an area that begins at 100 lands on 600. The result is compared with the area again, because
    // rounding of the scaled size could carry it over the edge.
    lScreen = TPoint{FBounds.Left + int(std::trunc(double(lPoint.X) / double(FImageScale))),
                     FBounds.Top + int(std::trunc(double(lPoint.Y) / double(FImageScale)))};
    return lScreen.X >= FBounds.Left && lScreen.X < FBounds.Right && lScreen.Y >= FBounds.Top &&
           lScreen.Y < FBounds.Bottom;
}

// A press lands where the pointer is: only there when that is inside the shared area, whoever moved it.
bool TLiveShare::PointerInSharedArea() {
    TPointer p;
    // A position that cannot be read counts as outside, so no button is pressed blindly.
    if (!QueryPointer(FScreenGrabber->GetCapture().Display(), p)) return false;
    return p.X >= FBounds.Left && p.X < FBounds.Right && p.Y >= FBounds.Top && p.Y < FBounds.Bottom;
}

// Keys go to the focused window: for a window share it must be one of the shared program's.
bool TLiveShare::KeysReachSharedWindow() {
    // Desktop and region shares take keys wherever the focus is.
    if (!IsWindowShare(FShareType)) return true;
    const uint32_t focus = FScreenGrabber->GetCapture().Display().ActiveWindow();
    return focus != 0 && (focus == uint32_t(FWindow) || XWindowProcessId(focus) == FProcessID);
}

void TLiveShare::SetControlDN(const String& lControlDN) {
    Guarded(this, u"SetControlDN", [&] {
        // The same controller again changes nothing, and keys held meanwhile stay down.
        if (lControlDN == FControlDN) return;
        // What the former controller holds is let go at once.
        ReleaseRemoteInput();
        FControlDN = lControlDN;
        // The frame is the main thread's: a call from a dispatch thread reaches it with the next tick.
        FFrameControlDNChanged = true;
        if (IsMainThread()) UpdateFrameControlDN();
    });
}

void TLiveShare::UpdateFrameControlDN() {
    // While there is no frame the flag stays set, so the name is not lost.
    if (!FFrameControlDNChanged || !FFrame) return;
    FFrameControlDNChanged = false;
    FFrame->SetControlDN(FControlDN);
}

void TLiveShare::SetMousePosition(const TPoint& lPoint) {
    Guarded(this, u"SetMousePosition", [&] {
        TPoint at;
        if (!AcceptsRemoteInput() || !ToScreen(lPoint, at)) return;
        InjectXPointerMove(at.X, at.Y);
    });
}

// Presses and releases travel on dispatch threads of their own, so a release may come before its press: it
// waits for the press and follows it at once. Each lands at its own point, which must lie in the shared image.
void TLiveShare::SetMouseDown(const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt, bool lShift) {
    Guarded(this, u"SetMouseDown", [&] {
        const auto b = size_t(lButton);
        TPoint at;
        // The button's number is checked against the table before it serves as an index.
        if (b >= std::size(cXButtons) || !AcceptsRemoteInput() || !ToScreen(lPoint, at)) return;
        // The pointer is moved first and its real place is then read back, since the presenter may
        // be moving the mouse at the same time. The press is given up when it would land outside
        // the area.
        InjectXPointerMove(at.X, at.Y);
        if (!PointerInSharedArea()) return;
        const bool wanted[] = {lCtrl, lAlt, lShift};
        // Modifiers go down before the button, so the program sees, for example, a Ctrl click.
        // Only those that were really injected are recorded, and only recorded ones are released
        // later.
        for (size_t i = 0; i < std::size(cModifierKeys); ++i)
            if (wanted[i] && InjectXKey(cModifierKeys[i], true)) FDownModifiers |= uint8_t(1u << i);
        if (!InjectXButton(cXButtons[b], true)) return;
        FDownMouseButtons |= uint8_t(1u << b);
        // The release overtook this press. It is done now, with the modifiers of the press, so the
        // button does not stay down.
        if (FEarlyMouseUps & (1u << b)) {
            FEarlyMouseUps &= uint8_t(~(1u << b));
            ReleaseMouseButton(b, lCtrl, lAlt, lShift);
        }
    });
}

void TLiveShare::SetMouseUp(const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt, bool lShift) {
    Guarded(this, u"SetMouseUp", [&] {
        const auto b = size_t(lButton);
        TPoint at;
        if (b >= std::size(cXButtons) || !AcceptsRemoteInput() || !ToScreen(lPoint, at)) return;
        // The button is not down yet, so the release is only remembered. The pointer stays where
        // it is, and SetMouseDown completes the pair.
        if (!(FDownMouseButtons & (1u << b))) {
            FEarlyMouseUps |= uint8_t(1u << b);
            return;
        }
        InjectXPointerMove(at.X, at.Y);
        ReleaseMouseButton(b, lCtrl, lAlt, lShift);
    });
}

// The button goes up, then the requested modifiers this participant holds.
void TLiveShare::ReleaseMouseButton(size_t lButton, bool lCtrl, bool lAlt, bool lShift) {
    // The button rises before the modifiers, so the program still sees them at the end of the
    // click.
    InjectXButton(cXButtons[lButton], false);
    FDownMouseButtons &= uint8_t(~(1u << lButton));
    const bool wanted[] = {lCtrl, lAlt, lShift};
    for (size_t i = std::size(cModifierKeys); i-- > 0;)
        if (wanted[i] && (FDownModifiers & (1u << i))) {
            InjectXKey(cModifierKeys[i], false);
            FDownModifiers &= uint8_t(~(1u << i));
        }
}

void TLiveShare::SetKeyDown(uint16_t lKey) {
    Guarded(this, u"SetKeyDown", [&] {
        if (!AcceptsRemoteInput() || !KeysReachSharedWindow()) return;
        // Automatic repeat sends the key again, but it is listed once, so one SetKeyUp is enough
        // to clear it.
        if (InjectXKey(lKey, true) && std::find(FDownKeys.begin(), FDownKeys.end(), lKey) == FDownKeys.end())
            FDownKeys.push_back(lKey);
    });
}

void TLiveShare::SetKeyUp(uint16_t lKey) {
    Guarded(this, u"SetKeyUp", [&] {
        // AcceptsRemoteInput is not asked here: a key that went down must come up again even if
        // the share became inactive or lost its controller in between.
        const auto it = std::find(FDownKeys.begin(), FDownKeys.end(), lKey);
        if (it == FDownKeys.end()) return; // only keys this participant pressed
        FDownKeys.erase(it);
        InjectXKey(lKey, false);
    });
}

void TLiveShare::ReleaseRemoteInput() {
    Guarded(this, u"ReleaseRemoteInput", [&] {
        // Lets go of what the participant holds, buttons first, then keys, then modifiers in
        // reverse order. It runs when control changes hands, when annotation begins and when the
        // share is destroyed.
        for (size_t b = 0; b < std::size(cXButtons); ++b)
            if (FDownMouseButtons & (1u << b)) InjectXButton(cXButtons[b], false);
        for (const uint16_t key : FDownKeys)
            InjectXKey(key, false);
        // The modifiers go up whatever was pressed, as they did when the share went.
        if (FDownModifiers != 0 || FStatus == TStatus::Deleting)
            for (size_t i = std::size(cModifierKeys); i-- > 0;)
                if (FDownModifiers & (1u << i) || (FStatus == TStatus::Deleting && IsXKeyDown(cModifierKeys[i])))
                    InjectXKey(cModifierKeys[i], false);
        // The early releases go as well; one left over would cut short the first press of the next
        // controller.
        FDownMouseButtons = FDownModifiers = FEarlyMouseUps = 0;
        FDownKeys.clear();
    });
}

// ---------------------------------------------------------------- annotation mode

void TLiveShare::AnnotationToolbarAction(TObject* Sender, TAnnotationToolbarAction lAction) {
    Guarded(this, u"AnnotationToolbarAction", [&] {
        // Actions count only when they come from the annotation tool form. The frame check covers
        // the cases below and the two mode methods, which use FFrame without testing it.
        if (!dynamic_cast<TFormAnnotationTool*>(Sender) || !FFrame) return;
        switch (lAction) {
        case ataClose:
            // StopSharing closes the frame itself when it is the first to end the share on the
            // main thread. The call below also covers a share that was already ending, so
            // CloseFrame may run twice.
            StopSharing();
            FFrame->CloseFrame();
            break;
        case ataSetEditMode:
            FFrame->SetEditMode();
            break;
        case ataSetViewMode:
            LeaveAnnotationMode();
            break;
        case ataSetAnnotateMode:
            FFrame->SetAnnotateMode();
            break;
        // This action pauses capture and starts annotating; ataSetAnnotateMode above changes only
        // the frame.
        case ataStartAnnotateMode:
            EnterAnnotationMode();
            break;
        case ataStartFileChoise:
            FFrame->StartFileChoice();
            break;
        case ataEndFileChoice:
            FFrame->EndFileChoice();
            break;
        }
    });
}

void TLiveShare::AnnotationToolbarError(TObject*, int32_t lError, const String& lDescription) {
    Guarded(this, u"AnnotationToolbarError", [&] {
        // The tool bar's code travels as the detail beside the engine's own number.
        if (lError == cAnnotationImageMissing && FConference.OnError)
            FConference.OnError(this, cErrorAnnotationToolbar, lError, lDescription);
    });
}

void TLiveShare::EnterAnnotationMode() {
    // The lock keeps a tick from running between the pause picture and the flags set below.
    TLockGuard lock(FOwner.GetSharesLock());
    FOwner.PutOtherAnnotatorsInViewMode(FDN);
    // Sent before the grabber changes mode and capture is skipped, because this is the picture the
    // viewers look at from now on. FPauseKeyFrameSent keeps it to one for each stay in annotation
    // mode; after a failure the next start tries again.
    if (!FPauseKeyFrameSent) SendPauseKeyFrame();
    FScreenGrabber->SetAnnotationMode(true);
    if (FScreenGrabber->GetComposited()) FAnnotatingOnAero = true;
    // With cSupportsLayeredWindow false this holds in every case; FAnnotatingOnAero matters only
    // if that constant changes.
    if (FAnnotatingOnAero || !cSupportsLayeredWindow) FSkipCapture = true;
    FAnnotationMode = true;
    // What the participant in control holds is let go: no input reaches the screen while the presenter draws.
    ReleaseRemoteInput();
}

void TLiveShare::LeaveAnnotationMode() {
    TLockGuard lock(FOwner.GetSharesLock());
    // The frame's view mode tells the tool bar, whose action comes back here.
    if (FLeavingAnnotationMode) return;
    FLeavingAnnotationMode = true;
    FFrame->SetViewMode();
    FLeavingAnnotationMode = false;
    FAnnotatingOnAero = false;
    // A timer that stood still leaves old deadlines behind; they are moved to now before it starts
    // again.
    if (FScreenGrabber->GetComposited() && !FCaptureTimer->GetEnabled())
        FNextEncodeTime = FNextCursorTime = FNextMarqueeTime = NowMs();
    // The status decides, so leaving the mode does not revive a share that is ending.
    FCaptureTimer->SetEnabled(FStatus == TStatus::Running);
    FScreenGrabber->SetAnnotationMode(false);
    FPauseKeyFrameSent = FSkipCapture = false;
    FAnnotationMode = false;
    // What changed while capture paused reaches the viewers with the next frame.
    FRefresh = true;
    TLockGuard g(FLastGrabbedKeyFrameLock);
    // The stored picture belongs to this pause only and is out of date from here.
    FLastGrabbedKeyFrame.clear();
}

// The whole area as a key frame, captured with the annotations off the screen; the viewers keep it while the
// presenter annotates.
void TLiveShare::SendPauseKeyFrame() {
    Guarded(this, u"SendPauseKeyFrame", [&] {
        if (!FEncoder || !IsScreenShare()) return;
        // The annotations are hidden just for the capture and come back before the picture is
        // coded. The caller has made sure that there is a frame.
        FFrame->SetAnnotationsHidden(true);
        const TRect* rects = nullptr;
        FScreenGrabber->CaptureEntireArea(rects);
        FFrame->SetAnnotationsHidden(false);
        TBitmapData data;
        if (!FScreenGrabber->MapBitmap(TMapAccess::Read, data) || !data.Data) return;
        FEncoder->SetClippingRects(rects, 1);
        // Coded directly and not through Encode, because this picture must be a key frame whatever
        // FKeyFrame and the slots say.
        const int size = FEncoder->Encode(data.Data, true, data.Pitch);
        FScreenGrabber->UnmapBitmap(data);
        if (size <= 0) return;
        FSizeChanged = false;
        FFrameCount = 1; // the next key frame comes a period after this one
        FConference.OutShareLivePacket(FDN, FEncoder->GetOutput(), size, TRect{0, 0, GetWidth(), GetHeight()});
        FPauseKeyFrameSent = true;
        TLockGuard g(FLastGrabbedKeyFrameLock);
        // A copy is kept, since the encoder's output is its own buffer and the next frame is coded
        // into it.
        FLastGrabbedKeyFrame.assign(FEncoder->GetOutput(), FEncoder->GetOutput() + size);
    });
}

TBytes TLiveShare::GetLastGrabbedKeyFrame() {
    TLockGuard g(FLastGrabbedKeyFrameLock);
    // Returns a copy made under the lock, so the caller can send it after the lock is free.
    return FLastGrabbedKeyFrame;
}

// ---------------------------------------------------------------- capture requests

void TLiveShare::RequestCapture(std::shared_ptr<ILiveShareCaptureRequest> lRequest) {
    Guarded(this, u"RequestCapture", [&] {
        if (!lRequest) return;
        // The caller does not wait: requests arrive under the registry's lock, and waiting here
        // for the answers to finish would hold up the other shares.
        if (!FRequestListLock.TryEnter()) return; // dropped: the list is busy answering
        FRequestList.push_back(std::move(lRequest));
        FRequestListLock.Leave();
    });
}

bool TLiveShare::HasCaptureRequests() {
    TLockGuard g(FRequestListLock);
    return !FRequestList.empty();
}

void TLiveShare::HandleCaptureRequests() {
    Guarded(this, u"HandleCaptureRequests", [&] {
        // An inactive window share may be covered by other windows, so no picture is taken and the
        // waiting requests get a failure.
        if (!FActive) {
            NotifyCaptureDone(TLiveShareCaptureResult::FailedNonActive, nullptr);
            return;
        }
        // One picture serves the requests that wait now. It lives until this method ends, so a
        // request that needs it longer has to copy it in NotifyDone.
        std::unique_ptr<TvxBitmap> picture;
        if (FEncoder && IsScreenShare()) {
            const TRect* rects = nullptr;
            FScreenGrabber->CaptureEntireArea(rects);
            picture = FScreenGrabber->CloneBitmap();
            // The capture took the grabber's changes: the next frame sends the whole area.
            FRefresh = true;
        }
        const bool made = picture && picture->Width() > 0 && picture->Height() != 0;
        // A failure passes no bitmap, so requests must look at the result before they use the
        // pointer.
        NotifyCaptureDone(made ? TLiveShareCaptureResult::Succeed : TLiveShareCaptureResult::FailedOther,
                          made ? picture.get() : nullptr);
    });
}

void TLiveShare::NotifyCaptureDone(TLiveShareCaptureResult lResult, const TvxBitmap* lBitmap) {
    bool had = false;
    {
        TLockGuard g(FRequestListLock);
        // Remembered under the lock because the list is emptied there. The frame is told
        // afterwards, outside the lock, and only when somebody had asked.
        had = !FRequestList.empty();
        for (const auto& request : FRequestList)
            try {
                request->NotifyDone(FDN, lResult, lBitmap);
            } catch (...) {
                // One request's failure does not keep the others from their answer.
            }
        FRequestList.clear();
    }
    if (had && FFrame) FFrame->NotifyCaptureCompleted();
}

// ---------------------------------------------------------------- the registry

namespace {
ILiveShareMainWindow* gMainWindow = nullptr;
} // namespace

ILiveShareMainWindow* LiveShareMainWindow() {
    return gMainWindow;
}

// The pointer is not owned, so the program has to pass null before its window goes: Add and
// DesktopShareEnding call it later.
void SetLiveShareMainWindow(ILiveShareMainWindow* lWindow) {
    gMainWindow = lWindow;
}

TLiveShares::TLiveShares(TvxConference& lConference)
    : FConference(lConference), FCursors(std::make_unique<TvxCursors>()), FSystemParameters(&SystemParameters()) {
    FConference.SetLiveShares(this);
}

TLiveShares::~TLiveShares() {
    // The registry is withdrawn from the conference first, before the shares go. Their destructors
    // still use the conference and this object, so the map is cleared here and not left to the
    // members' destruction.
    FConference.SetLiveShares(nullptr);
    TLockGuard lock(FSharesLock);
    FShares.clear();
    // Shares that were never deleted one by one still hold their counts, so the display settings
    // and the meeting's sound are given back here.
    if (FLiveShareCount > 0) FSystemParameters->Restore();
    if (FLiveAudioCount > 0) FConference.SetAudioListenerMute(false);
}

void TLiveShares::ScreenShareStarting() {
    Guarded(this, u"ScreenShareStarting", [&] {
        TLockGuard lock(FSharesLock);
        // Counts the screen shares whose settings are in force. The settings are switched off at
        // each start, but put back only when the last share has ended.
        ++FLiveShareCount;
        if (FCaptureDisableUIEffects) {
            FSystemParameters->SetDropShadow(false);
            FSystemParameters->SetUIEffects(false);
            FSystemParameters->SetWindowAnimation(false);
        }
        if (FCaptureDisableWallpaper) FSystemParameters->SetEnableDesktopWallpaper(false);
    });
}

void TLiveShares::ScreenShareEnded() {
    Guarded(this, u"ScreenShareEnded", [&] {
        TLockGuard lock(FSharesLock);
        // With two shares the first end takes the count from 2 to 1 and changes nothing; the
        // second reaches 0 and restores. The test for > 0 makes a surplus call harmless to the
        // count.
        if (FLiveShareCount > 0 && --FLiveShareCount == 0) FSystemParameters->Restore();
    });
}

void TLiveShares::AudioSelected(bool lSelected) {
    // The meeting is muted while at least one share sends sound, because the loopback capture
    // takes what the default output plays and would send the voices back. A surplus deselection
    // gives -1, which counts as 0 and is stored as 0 below.
    const int32_t count = lSelected ? ++FLiveAudioCount : std::max(0, --FLiveAudioCount);
    if (count == 0) FLiveAudioCount = 0;
    FConference.SetAudioListenerMute(count > 0);
}

void TLiveShares::SetFrameMaker(TLiveShareFrameMaker lMaker) {
    TLockGuard lock(FSharesLock);
    FFrameMaker = std::move(lMaker);
}

namespace {
TvxConference* gFrameMakerConference = nullptr;
TLiveShareFrameMaker gProgramFrameMaker;
} // namespace

void SetProgramLiveShareFrameMaker(TvxConference* lConference, TLiveShareFrameMaker lMaker) {
    // There is one slot for the whole program, so registering for another engine replaces the
    // earlier entry.
    gFrameMakerConference = lConference;
    gProgramFrameMaker = lConference ? std::move(lMaker) : nullptr;
}

TLiveShareFrameMaker TLiveShares::GetFrameMaker() {
    TLockGuard lock(FSharesLock);
    // The registry's own maker wins. The program's applies only to the engine it was registered
    // for. A copy is returned, so it can be called after the lock is released.
    if (!FFrameMaker && gFrameMakerConference == &FConference) return gProgramFrameMaker;
    return FFrameMaker;
}

uintptr_t TLiveShares::GetFocusWindow(const String& lDN) {
    return Guarded(this, u"GetFocusWindow", uintptr_t(0), [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        return s ? s->GetFocusWindow() : 0;
    });
}

void TLiveShares::UpdateActiveShare() {
    Guarded(this, u"UpdateActiveShare", [&] {
        const String current = FConference.GetShareDN();
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(current)) s->UpdateActive();
    });
}

bool TLiveShares::SelectAudio(const String& lDN, bool lEnabled, const String& lDeviceId) {
    return Guarded(this, u"SelectAudio", false, [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        return s && s->SelectAudio(lEnabled, lDeviceId);
    });
}

TLiveShare* TLiveShares::Find(const String& lDN) {
    // The lock is taken here even when the caller has it already, so it must admit the same thread
    // twice. A pointer found is sure to stay valid only while the caller itself holds the lock.
    TLockGuard lock(FSharesLock);
    const auto it = FShares.find(lDN);
    return it == FShares.end() ? nullptr : it->second.get();
}

// Makes a share or, for a DN that exists, announces the present one again; kind, window and
// monitor of the call are then not used for it. A share that fails to construct is dropped before
// it reaches the map, with the settings count taken back and the conference not told of a share.
bool TLiveShares::Add(const String& lDN, const String& lCN, TShareType lShareType, uintptr_t lWindow,
                      const String& lProcessName, int32_t lMonitorNum, TFocusWindowState lFocusWindowState,
                      bool lShowErrors, bool lAllowRemote) {
    return Guarded(this, u"Add", false, [&] {
        FConference.OutStep(cStepAddStart, String(), TBytes());
        // A desktop share of the monitor that holds the main window (or of all of them) minimises it, unless
        // a window of the program waits for an answer.
        ILiveShareMainWindow* main = LiveShareMainWindow();
        // Decided before the share is made, but carried out only once it exists, so a failed share
        // leaves the window as it was.
        const bool minimize = lShareType == shDesktop && main && !main->IsInModalState() &&
                              (lMonitorNum < 0 || lMonitorNum == main->GetMonitorNum());
        TLockGuard lock(FSharesLock);
        TLiveShare* share = nullptr;
        if (const auto it = FShares.find(lDN); it != FShares.end()) {
            share = it->second.get();
        } else {
            // Relies on the order of the enumerators: the kinds from shDesktop to shRegion are
            // those that capture the screen.
            const bool screen = lShareType >= shDesktop && lShareType <= shRegion;
            // Runs before the constructor, so effects and wallpaper are off by the time the area
            // is captured. The error path below must balance it.
            if (screen) ScreenShareStarting();
            auto made = std::make_unique<TLiveShare>(*this, lDN, lCN, lShareType, lWindow, lProcessName, lMonitorNum,
                                                     lFocusWindowState, lShowErrors);
            if (made->GetError()) {
                if (screen) ScreenShareEnded();
                return false;
            }
            // The registry's settings are copied before the share enters the map; later changes
            // reach it through SetForAll. Quality is missing here because BoundsChanged reads it
            // from the registry.
            made->SetEncodeFrameRate(FEncodeFrameRate);
            made->SetAeroEncodeFrameRate(FAeroEncodeFrameRate);
            made->SetCursorFrameRate(FCursorFrameRate);
            made->SetMarqueeFrameRate(FMarqueeFrameRate);
            made->SetRefreshInterval(FRefreshInterval);
            // The plain pointer stays good after the move, since the map takes over the same
            // object.
            share = made.get();
            FShares[lDN] = std::move(made);
        }
        if (minimize) {
            const TLiveShareWindowState state = main->GetWindowState();
            // A second desktop share finds the window minimised by the first one and must not
            // store that. Maximised before the first share, it is still restored to maximised
            // after the last. If the user opened it in between, the newer state is stored.
            if (!FMainWindowMinimized || state != TLiveShareWindowState::Minimized)
                FWindowStateBeforeDesktopShare = state;
            FMainWindowMinimized = true;
            // Animation is off while the window goes down and is then set back to the value
            // returned here, so the first pictures do not show it shrinking.
            const bool animation = SetWindowAnimation(false);
            main->SetWindowState(TLiveShareWindowState::Minimized);
            SetWindowAnimation(animation);
        }
        // The conference learns of the share and shows it before capture starts, so the first live
        // packet belongs to a share it knows.
        FConference.OutShareAdd(lDN, lCN, String(), String(), share->GetShareType(), share->GetWidth(),
                                share->GetHeight(), lAllowRemote);
        FConference.OutShareShow(lDN, 0, 0);
        // The other shares are refreshed too; those with a running timer send a key frame next.
        for (auto& [dn, s] : FShares)
            s->Refresh();
        FActiveShare = share;
        if (share->IsScreenShare()) share->StartDisplayCapture();
        FConference.OutStep(cStepAddEnd, String(), TBytes());
        return true;
    });
}

bool TLiveShares::AddApplication(const String& lDN, const String& lCN, uintptr_t lWindow, const String& lProcessName,
                                 bool lIsRunning) {
    return Guarded(this, u"AddApplication", false, [&] {
        // Add must have succeeded before the launch check is set, since it is stored in the share
        // itself.
        if (!Add(lDN, lCN, shApplication, lWindow, lProcessName, -1, fwsNormal, true, false)) return false;
        // Only a program started for this share can still be showing a launcher's window; one that
        // was running already is shared by the window it has.
        if (!lIsRunning)
            if (TLiveShare* share = Find(lDN))
                share->SetNeedLaunchCheck(IsLaunchWindowApp(ExtractFileName(lProcessName)));
        return true;
    });
}

void TLiveShares::DesktopShareEnding() {
    Guarded(this, u"SetStatus", [&] {
        if (!FMainWindowMinimized) return;
        // Cleared first, so a second call, as from another desktop share that ends, does not touch
        // the window again.
        FMainWindowMinimized = false;
        ILiveShareMainWindow* main = LiveShareMainWindow();
        // The window stays as it is when it was minimised before the share, or when the user has
        // opened it in the meantime.
        if (!main || FWindowStateBeforeDesktopShare == TLiveShareWindowState::Minimized ||
            main->GetWindowState() != TLiveShareWindowState::Minimized)
            return;
        const bool animation = SetWindowAnimation(false);
        main->SetWindowState(FWindowStateBeforeDesktopShare);
        SetWindowAnimation(animation);
    });
}

void TLiveShares::Release(std::unique_ptr<TLiveShare> lShare) {
    // Entering Deleting first means that a late tick returns at once and the main window is given
    // back now, not with the delayed destruction.
    lShare->Close(TLiveShareStopReason::ByUser);
    // Balances the count of AudioSelected for a share that goes while its sound is on; otherwise
    // the meeting would stay muted.
    if (lShare->GetSharingAudio()) AudioSelected(false);
    lShare->StopTimer();
    // The timer and the display connection belong to the main thread; a tick that runs now ends first.
    std::shared_ptr<TLiveShare> held(std::move(lShare));
    TThread::ForceQueue(nullptr, [held]() mutable { held.reset(); });
}

void TLiveShares::Delete(const String& lDN) {
    Guarded(this, u"Delete", [&] {
        TLockGuard lock(FSharesLock);
        const auto it = FShares.find(lDN);
        if (it == FShares.end()) return;
        // Takes back the count from Add, which was made for screen shares alone.
        if (it->second->IsScreenShare()) ScreenShareEnded();
        // The plain pointer has to go before the object does.
        if (FActiveShare == it->second.get()) FActiveShare = nullptr;
        // The share is moved out before the entry is erased, since erasing would destroy it here,
        // on whatever thread asked.
        std::unique_ptr<TLiveShare> share = std::move(it->second);
        FShares.erase(it);
        Release(std::move(share));
    });
}

void TLiveShares::Close(const String& lDN, TLiveShareStopReason lReason) {
    Guarded(this, u"Close", [&] {
        // Closing changes only the share's status; it stays in the map, and Exists finds it, until
        // Delete.
        if (TLiveShare* s = Find(lDN)) s->Close(lReason);
    });
}

bool TLiveShares::Exists(const String& lDN) {
    return Guarded(this, u"Exists", false, [&] { return Find(lDN) != nullptr; });
}

bool TLiveShares::Exists(uintptr_t lWindow) {
    return Guarded(this, u"Exists", false, [&] {
        TLockGuard lock(FSharesLock);
        for (auto& [dn, s] : FShares)
            if (s->GetWindow() == lWindow && lWindow != 0) return true;
        return false;
    });
}

uintptr_t TLiveShares::GetWindow(const String& lDN) {
    return Guarded(this, u"GetWindow", uintptr_t(0), [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        return s ? s->GetWindow() : 0;
    });
}

TRect TLiveShares::GetBounds(const String& lDN) {
    return Guarded(this, u"GetBounds", TRect(), [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        // An unknown DN and a presentation give an empty rectangle; the size of a presentation is
        // not a place on the screen.
        return s && s->IsScreenShare() ? s->GetBounds() : TRect();
    });
}

bool TLiveShares::Focused(const String& lDN) {
    return Guarded(this, u"Focused", false, [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        return s && s->Focused();
    });
}

int32_t TLiveShares::GetMonitorNum(const String& lDN) {
    return Guarded(this, u"GetMonitorNum", int32_t(0), [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        // An unknown DN gives 0, which is a valid monitor number too; Exists tells the two apart.
        return s ? s->GetMonitorNum() : 0;
    });
}

TShareType TLiveShares::GetType(const String& lDN) {
    return Guarded(this, u"GetType", shDesktop, [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        // An unknown DN gives shDesktop, so this answer does not show that the share exists.
        return s ? s->GetShareType() : shDesktop;
    });
}

int32_t TLiveShares::GetActiveCount() {
    TLockGuard lock(FSharesLock);
    // Counts screen shares only; presentations are not in it.
    return FLiveShareCount;
}

void TLiveShares::PutPresentationVideoFrame(const String& lDN, const TVideoFrameParams& lParams) {
    Guarded(this, u"PutPresentationVideoFrame", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->PutPresentationVideoFrame(lParams);
    });
}

void TLiveShares::SetWindowReleasedEvent(const String& lDN, std::function<void(const String&, uint32_t)> lHandler) {
    Guarded(this, u"SetWindowReleasedEvent", [&] {
        TLockGuard lock(FSharesLock);
        // The handler is called from a tick, with the registry's lock held, and gets the share's
        // DN and process.
        if (TLiveShare* s = Find(lDN)) s->SetOnWindowReleased(std::move(lHandler));
    });
}

bool TLiveShares::IsLaunchOnlyApp(const String& lFileName) {
    // The leading :: picks the free function; without it the method would call itself.
    return ::IsLaunchOnlyApp(lFileName);
}

void TLiveShares::Refresh() {
    Guarded(this, u"Refresh", [&] {
        TLockGuard lock(FSharesLock);
        for (auto& [dn, s] : FShares)
            s->Refresh();
    });
}

void TLiveShares::RequestSend(const String& lDN, bool lImmediately) {
    Guarded(this, u"RequestSendFrame", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->RequestSend(lImmediately);
    });
}

void TLiveShares::RequestSend(bool lImmediately) {
    Guarded(this, u"RequestSendAnnotationModeFrame", [&] {
        const String current = FConference.GetShareDN();
        TLockGuard lock(FSharesLock);
        for (auto& [dn, s] : FShares)
            if (SameText(dn, current)) s->RequestSend(lImmediately);
    });
}

void TLiveShares::KeepActiveShare(const String& lDN) {
    TLockGuard lock(FSharesLock);
    // A new request replaces an unfinished one, so one share at a time is favoured.
    FKeepActiveDN = lDN;
    FKeepActiveTime = NowMs();
}

// Asked by each share at its tick; true means that the share skips this tick in favour of another.
// After a request at 5000 for B, share A waits until 5100 at the latest. If B is a desktop share
// it is brought to the front on its ticks until then; if it is an application share, its first
// tick ends the request and A goes on.
bool TLiveShares::KeepsOtherShareActive(const String& lDN, TShareType lType, uint64_t lNow, bool& lToFront) {
    lToFront = false;
    TLockGuard lock(FSharesLock);
    if (FKeepActiveDN.empty()) return false;
    const bool expired = lNow - FKeepActiveTime >= cKeepActiveMs;
    // An old request for another DN does not block, so a kept share that was deleted meanwhile
    // cannot hold up the rest.
    if (lDN != FKeepActiveDN) return !expired;
    // A desktop or region share keeps the request to its end and shows its frame; any other ends it at once.
    if (expired || (lType != shDesktop && lType != shRegion))
        FKeepActiveDN.clear();
    else
        lToFront = true;
    return false;
}

std::vector<uintptr_t> TLiveShares::GetFocusWindows() {
    std::vector<uintptr_t> focus, targets;
    GetShareWindows(focus, targets);
    return focus;
}

void TLiveShares::GetShareWindows(std::vector<uintptr_t>& lFocusWindows, std::vector<uintptr_t>& lTargetWindows) {
    // Emptied before the guarded part, so a caller's old contents do not survive. Shares without a
    // frame window or a target add nothing to that list.
    lFocusWindows.clear();
    lTargetWindows.clear();
    Guarded(this, u"GetFocusWindows", [&] {
        TLockGuard lock(FSharesLock);
        for (auto& [dn, s] : FShares) {
            if (ILiveShareFrame* f = s->GetFrame())
                if (const uint32_t w = f->GetWindow(); w != 0) lFocusWindows.push_back(w);
            if (const uintptr_t w = s->GetWindow(); w != 0) lTargetWindows.push_back(w);
        }
    });
}

// ---------------------------------------------------------------- remote control and annotation of the registry

void TLiveShares::SetControlDN(const String& lDN, const String& lControlDN) {
    Guarded(this, u"SetControlDN", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->SetControlDN(lControlDN);
    });
}

String TLiveShares::GetControlDN(const String& lDN) {
    return Guarded(this, u"GetControlDN", String(), [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        return s ? s->GetControlDN() : String();
    });
}

void TLiveShares::DeleteControlDN(const String& lControlDN) {
    Guarded(this, u"DeleteControlDN", [&] {
        // An empty DN would match the shares that nobody controls.
        if (lControlDN.empty()) return;
        TLockGuard lock(FSharesLock);
        // The participant may control several shares at once. SetControlDN also lets go of the
        // keys and buttons held in each.
        for (auto& [dn, s] : FShares)
            if (s->GetControlDN() == lControlDN) s->SetControlDN(String());
    });
}

void TLiveShares::SetMousePosition(const String& lDN, const TPoint& lPoint) {
    Guarded(this, u"SetMousePosition", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->SetMousePosition(lPoint);
    });
}

void TLiveShares::SetMouseDown(const String& lDN, const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt,
                               bool lShift) {
    Guarded(this, u"SetMouseDown", [&] {
        // The lock puts calls from different dispatch threads in a row, so a press and its release
        // cannot change the button bits at the same moment.
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->SetMouseDown(lPoint, lButton, lCtrl, lAlt, lShift);
    });
}

void TLiveShares::SetMouseUp(const String& lDN, const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt,
                             bool lShift) {
    Guarded(this, u"SetMouseUp", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->SetMouseUp(lPoint, lButton, lCtrl, lAlt, lShift);
    });
}

void TLiveShares::SetKeyDown(const String& lDN, uint16_t lKey) {
    Guarded(this, u"SetKeyDown", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->SetKeyDown(lKey);
    });
}

void TLiveShares::SetKeyUp(const String& lDN, uint16_t lKey) {
    Guarded(this, u"SetKeyUp", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN)) s->SetKeyUp(lKey);
    });
}

void TLiveShares::InvalidateAnnotationMode() {
    Guarded(this, u"InvalidateAnnotationMode", [&] {
        // One interruption at a time: until ValidateAnnotationMode has used the remembered DN, a
        // further call does nothing.
        if (!FPendingAnnotationShareDN.empty()) return;
        ILiveShareFrame* frame = nullptr;
        {
            TLockGuard lock(FSharesLock);
            // Takes the first active share that is annotating and has a frame, and stores its DN
            // so the mode can be given back later.
            for (auto& [dn, s] : FShares)
                if (s->GetAnnotationMode() && s->GetActive() && s->GetFrame()) {
                    FPendingAnnotationShareDN = dn;
                    frame = s->GetFrame();
                    break;
                }
        }
        // The frame's view mode comes back through the tool bar to the share, which takes the lock itself.
        if (frame) frame->SetViewMode();
    });
}

void TLiveShares::ValidateAnnotationMode() {
    Guarded(this, u"ValidateAnnotationMode", [&] {
        if (FPendingAnnotationShareDN.empty()) return;
        const String dn = FPendingAnnotationShareDN;
        // Emptied before the frame is looked up, so the pair can be used again even if the share
        // has gone meanwhile.
        FPendingAnnotationShareDN.clear();
        ILiveShareFrame* frame = nullptr;
        {
            TLockGuard lock(FSharesLock);
            if (TLiveShare* s = Find(dn)) frame = s->GetFrame();
        }
        if (!frame) return;
        // Annotate mode has to be entered before the surface to draw on can be shown. The calls
        // are made without the lock, as in InvalidateAnnotationMode.
        frame->SetAnnotateMode();
        frame->SetEditMode();
    });
}

void TLiveShares::PutAnnotatorsInViewMode() {
    Guarded(this, u"PutAnnotatorsInViewMode", [] {});
}

void TLiveShares::PutOtherAnnotatorsInViewMode(const String&) {
    Guarded(this, u"PutOtherAnnotatorsInViewMode", [] {});
}

void TLiveShares::RequestCapture(const String& lDN, std::shared_ptr<ILiveShareCaptureRequest> lRequest) {
    Guarded(this, u"RequestCapture", [&] {
        TLockGuard lock(FSharesLock);
        // A request for an unknown share is dropped without NotifyDone, so the caller must not
        // count on an answer.
        if (TLiveShare* s = Find(lDN)) s->RequestCapture(std::move(lRequest));
    });
}

void TLiveShares::NotifySaved(const String& lDN, const String& lFileName, int32_t lResult) {
    Guarded(this, u"NotifySaved", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN))
            if (ILiveShareFrame* f = s->GetFrame()) f->NotifySaved(lFileName, lResult);
    });
}

void TLiveShares::NotifySnapshotDone(const String& lDN, int32_t lResult) {
    Guarded(this, u"NotifySnapshotDone", [&] {
        TLockGuard lock(FSharesLock);
        if (TLiveShare* s = Find(lDN))
            if (ILiveShareFrame* f = s->GetFrame()) f->NotifySnapshotDone(lResult);
    });
}

TPointF TLiveShares::GetNotifierScreenPosistion(const String& lDN) {
    return Guarded(this, u"GetNotifierScreenPosistion", TPointF(), [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        ILiveShareFrame* f = s ? s->GetFrame() : nullptr;
        // A default point also stands for an unknown share or one without a frame, so it cannot be
        // told from a real position there.
        return f ? f->GetNotifierScreenPosistion() : TPointF();
    });
}

TObject* TLiveShares::GetShareLiveObjectAtNotifierPosition(const String& lDN) {
    return Guarded(this, u"GetShareLiveObjectAtNotifierPosition", static_cast<TObject*>(nullptr), [&] {
        TLockGuard lock(FSharesLock);
        TLiveShare* s = Find(lDN);
        ILiveShareFrame* f = s ? s->GetFrame() : nullptr;
        return f ? f->GetObjectAtNotifierPosistion() : nullptr;
    });
}

// Each setter stores a changed value and passes it on to every share.
template <class T>
void TLiveShares::SetForAll(const char16_t* lName, T& lField, T lValue, void (TLiveShare::*lSetter)(T)) {
    Guarded(this, lName, [&] {
        // An equal value ends here, so setting a quality or rate twice costs the shares nothing.
        if (lValue == lField) return;
        // The stored value serves shares made later, the loop those that exist now. A setting
        // therefore needs both its field here and a setter in the share.
        lField = lValue;
        TLockGuard lock(FSharesLock);
        for (auto& [dn, s] : FShares)
            (s.get()->*lSetter)(lValue);
    });
}

void TLiveShares::SetEncodeFrameRate(int32_t lFrames) {
    SetForAll(u"SetEncodeFrameRate", FEncodeFrameRate, lFrames, &TLiveShare::SetEncodeFrameRate);
}

void TLiveShares::SetAeroEncodeFrameRate(int32_t lFrames) {
    SetForAll(u"SetAeroEncodeFrameRate", FAeroEncodeFrameRate, lFrames, &TLiveShare::SetAeroEncodeFrameRate);
}

void TLiveShares::SetCursorFrameRate(int32_t lFrames) {
    SetForAll(u"SetCursorFrameRate", FCursorFrameRate, lFrames, &TLiveShare::SetCursorFrameRate);
}

void TLiveShares::SetMarqueeFrameRate(int32_t lFrames) {
    SetForAll(u"SetMarqueeFrameRate", FMarqueeFrameRate, lFrames, &TLiveShare::SetMarqueeFrameRate);
}

void TLiveShares::SetRefreshInterval(int32_t lMs) {
    SetForAll(u"SetRefreshInterval", FRefreshInterval, lMs, &TLiveShare::SetRefreshInterval);
}

void TLiveShares::SetQuality(int32_t lQuality) {
    // The stored quality is also what shares read when their encoder is set up for a new size.
    SetForAll(u"SetQuality", FQuality, lQuality, &TLiveShare::SetQuality);
}

void TLiveShares::SetCaptureLayeredWindows(bool lValue) {
    SetForAll(u"SetCaptureLayeredWindows", FCaptureLayeredWindows, lValue, &TLiveShare::SetCaptureLayeredWindows);
}
