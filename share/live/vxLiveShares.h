// This client's own live shares: the registry the engine calls to add, stop, ask and tune them, and one
// share's capture loop on a 10 ms main-thread timer that codes the changed areas with the bitmap codec and
// hands the engine image, pointer and marquee packets.
//
// Threads. The engine calls the registry from the main thread and from its dispatch threads; every registry
// call and every capture tick (main thread) takes FSharesLock, so a share is never asked while it captures.
// A share leaves the registry under the lock and is freed on the main thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "conference/vxLiveCapture.h"
#include "conference/vxLiveShareControl.h"
#include "conference/vxShares.h"
#include "platform/rtl/Threads.h"
#include "share/annotation/FMX.vxAnnotationToolLogic.h"
#include "share/live/vxLiveShareFrame.h"
#include "share/live/vxLiveShareFrameRules.h"
#include "share/live/vxLiveShareMainWindow.h"

class TvxAudioCaptureThread;
class TvxAudioEncoderOpus;
class TvxConference;
class TvxCursors;
class TvxSystemParameters;
class TvxBitmapEncoder;
class TvxScreenGrabber;
class TLiveShares;

// The scale of a share's coded image: the first tenth from 1.0 down whose image has at most cMaxImagePixels;
// 1.0 when even 0.1 is too large (the share is then refused).
constexpr int64_t cMaxImagePixels = 4608000;
float AdjustImageScale(int64_t lWidth, int64_t lHeight);

class TLiveShare : public TObject {
  public:
    enum class TStatus : uint8_t { Running, Deleting, TargetLost };
    enum class THandleCaptureResult : uint8_t { SentImage, Inactive, NotEncodeTime };
    using TOnWindowReleasedEvent = std::function<void(const String& lDN, uint32_t lPID)>;

    TLiveShare(TLiveShares& lOwner, const String& lDN, const String& lCN, TShareType lShareType, uintptr_t lHandle,
               const String& lProcessName, int32_t lMonitorNum, TFocusWindowState lFocusWindowState, bool lShowErrors);
    ~TLiveShare() override;

    bool GetError() const { return FError; }
    const String& GetDN() const { return FDN; }
    TShareType GetShareType() const { return FShareType; }
    bool IsScreenShare() const { return FShareType >= shDesktop && FShareType <= shRegion; }
    const TRect& GetBounds() const { return FBounds; }
    // The single-precision scale is multiplied at full precision: 3840 x 0.7 gives 2687, as the viewers expect.
    int32_t GetWidth() const { return int32_t(double(FBounds.Width()) * double(FImageScale)); }
    int32_t GetHeight() const { return int32_t(double(FBounds.Height()) * double(FImageScale)); }
    float GetImageScale() const { return FImageScale; }
    uintptr_t GetWindow() const { return FWindow; }
    // The frame's window when the share has a frame, else the shared window.
    uintptr_t GetFocusWindow() const;
    ILiveShareFrame* GetFrame() const { return FFrame.get(); }
    // Desktop and region shares bring their frame to the front.
    void UpdateActive();
    int32_t GetMonitorNum() const { return FMonitorNum; }
    TStatus GetStatus() const { return FStatus; }
    bool GetActive() const { return FActive; }
    bool Focused();

    void SetEncodeFrameRate(int32_t lRate);
    void SetAeroEncodeFrameRate(int32_t lRate);
    void SetCursorFrameRate(int32_t lRate) { FCursorFrameInterval = IntervalOf(lRate); }
    void SetMarqueeFrameRate(int32_t lRate) { FMarqueeFrameInterval = IntervalOf(lRate); }
    void SetRefreshInterval(int32_t lMs) { FRefreshInterval = lMs; }
    void SetQuality(int32_t lQuality);
    void SetCaptureLayeredWindows(bool lValue);
    void SetOnWindowReleased(TOnWindowReleasedEvent lEvent) { FOnWindowReleased = std::move(lEvent); }
    void SetNeedLaunchCheck(bool v) { FNeedLaunchCheck = v; }

    void StartDisplayCapture();
    void Refresh();
    void Close(TLiveShareStopReason lReason);
    // No tick starts after this; any thread.
    void StopTimer() { FCaptureTimer->SetEnabled(false); }
    void RequestSend(bool lImmediately);
    // One frame of a presentation share: a new size starts the coded image again; planar YUV 4:2:0 frames are
    // converted, 32-bit ones coded as they are.
    void PutPresentationVideoFrame(const TVideoFrameParams& lParams);
    // Shares, or stops sharing, the sound this computer plays (the default output's monitor), as the share's
    // frame asks; false when the engine refused. lDeviceId is not used: the default output is shared.
    bool SelectAudio(bool lEnabled, const String& lDeviceId);
    bool GetSharingAudio() const { return FAudioSelected; }
    // For the tests and the benchmark: one pass of the capture timer.
    void CaptureTimerExpired(TObject* Sender);

    // Remote control, from the engine's dispatch threads under the registry's lock. Input is injected only
    // while the share runs, is active, has given control (ControlDN not empty) and is not in annotation mode;
    // every point must lie inside the shared image, so input lands only in the shared area.
    const String& GetControlDN() const { return FControlDN; }
    void SetControlDN(const String& lControlDN);
    void SetMousePosition(const TPoint& lPoint);
    void SetMouseDown(const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt, bool lShift);
    void SetMouseUp(const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt, bool lShift);
    void SetKeyDown(uint16_t lKey);
    void SetKeyUp(uint16_t lKey);

    // Annotation mode, driven by the tool bar in the share's frame (main thread).
    void AnnotationToolbarAction(TObject* Sender, TAnnotationToolbarAction lAction);
    void AnnotationToolbarError(TObject* Sender, int32_t lError, const String& lDescription);
    bool GetAnnotationMode() const { return FAnnotationMode; }
    bool GetSkipCapture() const { return FSkipCapture; }
    TBytes GetLastGrabbedKeyFrame();

    // Capture requests: answered by the next tick, which captures for them even when no frame is due.
    void RequestCapture(std::shared_ptr<ILiveShareCaptureRequest> lRequest);
    void NotifyCaptureDone(TLiveShareCaptureResult lResult, const TvxBitmap* lBitmap);
    bool HasCaptureRequests();

  private:
    static uint32_t IntervalOf(int32_t lRate) { return lRate > 0 ? uint32_t((1000 + lRate / 2) / lRate) : 1000; }
    void ReportError(TObject* lSender, const String& lText);
    bool AdjustImageSize();
    void BoundsChanged();
    void StopSharing();
    // Deleting from now on; a desktop share gives the main window back its state.
    void EnterDeleting();
    bool Due(uint64_t& lNext, uint32_t lInterval, uint64_t lNow);
    void HandleRefresh(uint64_t lNow);
    void HandleCapture(uint64_t lNow);
    void HandleCursor(uint64_t lNow);
    void HandleMarquee(uint64_t lNow);
    bool UpdateActivity(uint64_t lNow);
    bool ActivationGateOpen(uint64_t lNow);
    // The shared window in the process's list of the z-order checker (0: none).
    void RegisterZOrderWindow(uintptr_t lWindow);
    bool InFront();
    bool CheckTargetWindow(uint64_t lNow);
    bool CheckFocusWindow();
    bool IsOwnWindow(uint32_t lWindow);
    bool EncodeAndSendPreviousFrame();
    bool HolderDue(uint64_t lNow) const;
    TPoint ToWorld(const TPoint& lScreen) const;
    TRect ToWorld(const TRect& lScreen) const;
    void CountKeyFrame(int32_t lPeriod);
    void Encode(const TRect* lRects, int lCount);
    void HandleAudio();
    void StopAudio();
    void PauseAudio(bool lPause);
    void EncodeImage(const uint8_t* lImage, int lPitch, const TRect* lRects, int lCount);
    bool AcceptsRemoteInput() const;
    bool ToScreen(const TPoint& lPoint, TPoint& lScreen) const;
    bool PointerInSharedArea();
    bool KeysReachSharedWindow();
    // Lets go of every button and key the participant in control holds.
    void ReleaseRemoteInput();
    void ReleaseMouseButton(size_t lButton, bool lCtrl, bool lAlt, bool lShift);
    void UpdateFrameControlDN();
    void EnterAnnotationMode();
    void LeaveAnnotationMode();
    void SendPauseKeyFrame();
    void HandleCaptureRequests();

    TLiveShares& FOwner;
    TvxConference& FConference;
    const String FDN, FCN;
    const TShareType FShareType;
    uintptr_t FWindow = 0;
    const int32_t FMonitorNum;
    String FProcessName;
    uint32_t FProcessID = 0;
    uintptr_t FZOrderWindow = 0;
    TFocusWindowState FFocusWindowState;
    TRect FBounds;
    uint64_t FBoundsChangedTime = 0;
    float FImageScale = 1.0f;
    std::unique_ptr<TvxScreenGrabber> FScreenGrabber;
    std::unique_ptr<TvxBitmapEncoder> FEncoder;
    std::unique_ptr<TTimer> FCaptureTimer;
    uint32_t FEncodeFrameInterval = 33, FAeroEncodeFrameInterval = 333, FCursorFrameInterval = 33,
             FMarqueeFrameInterval = 33;
    int32_t FRefreshInterval = 4000;
    uint64_t FNextEncodeTime = 0, FNextCursorTime = 0, FNextMarqueeTime = 0, FNextRefreshTime = 0;
    bool FRefresh = false, FKeyFrame = false, FSizeChanged = false, FFirstCapture = true;
    int32_t FFrameCount = 0, FKeyFramePeriod = 300, FAeroKeyFramePeriod = 30;
    uint32_t FFGWindow = 0;
    bool FFGWindowMinimized = false;
    TRect FFGWindowBounds;
    bool FUseMarquee = false, FMarqueeChanged = false, FForceWindowCheck = false, FNeedLaunchCheck = false;
    uint64_t FDetectDeadTime = 0;
    TPoint FCursorPos{-1, -1};
    bool FCursorDown = false;
    // The activation gate of window shares.
    uint64_t FGateChangeTime = 0, FGateMouseUpTime = 0, FGateMovedTime = 0;
    TPoint FGatePos;
    bool FActive = false, FCapturing = false, FError = false;
    TStatus FStatus = TStatus::Running;
    THandleCaptureResult FHandleCaptureResult = THandleCaptureResult::NotEncodeTime;
    // Send requests: armed by the engine's threads, settled by the tick; guarded by the registry's lock.
    uint64_t FAcceptTime = 0, FEstimatedTime = 0;
    bool FImmediately = false;
    TOnWindowReleasedEvent FOnWindowReleased;
    std::vector<uint8_t> FPresentationVideoBuffer;
    std::unique_ptr<ILiveShareFrame> FFrame;
    bool FHasAnnotator = false;
    // Shared sound: the capture thread fills its buffer, the tick codes and sends it.
    bool FAudioSelected = false;
    TvxAudioCaptureThread* FAudioCaptureThread = nullptr;
    std::unique_ptr<TvxAudioEncoderOpus> FAudioEncoder;
    // Remote control: under the registry's lock.
    String FControlDN;
    uint8_t FDownMouseButtons = 0; // bit n: TMouseButton n held by the participant in control
    uint8_t FDownModifiers = 0;    // bits 0-2: Ctrl, Alt, Shift held for those buttons
    uint8_t FEarlyMouseUps = 0;    // releases that came before their press
    std::vector<uint16_t> FDownKeys;
    bool FFrameControlDNChanged = false;
    TLiveShareTargetWatch FTargetWatch;
    // Annotation mode: main thread, read by the input calls under the registry's lock.
    std::atomic<bool> FAnnotationMode{false};
    bool FPauseKeyFrameSent = false, FSkipCapture = false, FAnnotatingOnAero = false, FLeavingAnnotationMode = false;
    TCriticalSection FLastGrabbedKeyFrameLock;
    TBytes FLastGrabbedKeyFrame VX_GUARDED_BY(FLastGrabbedKeyFrameLock);
    TCriticalSection FRequestListLock;
    std::vector<std::shared_ptr<ILiveShareCaptureRequest>> FRequestList VX_GUARDED_BY(FRequestListLock);
};

class TLiveShares : public TObject, public IvxLiveShares, public IvxLiveShareControl {
  public:
    // Attaches itself to the engine, and detaches when freed.
    explicit TLiveShares(TvxConference& lConference);
    ~TLiveShares() override;

    TvxConference& GetConference() { return FConference; }
    TvxCursors& GetCursors() { return *FCursors; }
    TCriticalSection& GetSharesLock() VX_RETURN_CAPABILITY(FSharesLock) { return FSharesLock; }
    // The desktop appearance that screen shares switch off while they run (the process's own by default).
    void SetSystemParameters(TvxSystemParameters& lParameters) { FSystemParameters = &lParameters; }
    // How this program makes the frame around a share; without one, shares capture without a frame.
    void SetFrameMaker(TLiveShareFrameMaker lMaker);
    TLiveShareFrameMaker GetFrameMaker();
    // The share frame's choice of shared sound for the share of the DN; false when refused or not there.
    bool SelectAudio(const String& lDN, bool lEnabled, const String& lDeviceId);
    // Counts the shares sharing sound: the meeting's own sound is muted while any does.
    void AudioSelected(bool lSelected);
    // The share of the DN for the tests and the benchmark; null when there is none.
    TLiveShare* Find(const String& lDN);

    bool Add(const String& lDN, const String& lCN, TShareType lShareType, uintptr_t lWindow, const String& lProcessName,
             int32_t lMonitorNum, TFocusWindowState lFocusWindowState, bool lShowErrors, bool lAllowRemote) override;
    bool AddApplication(const String& lDN, const String& lCN, uintptr_t lWindow, const String& lProcessName,
                        bool lIsRunning) override;
    void Delete(const String& lDN) override;
    void Close(const String& lDN, TLiveShareStopReason lReason) override;
    bool Exists(const String& lDN) override;
    bool Exists(uintptr_t lWindow) override;
    uintptr_t GetWindow(const String& lDN) override;
    uintptr_t GetFocusWindow(const String& lDN) override;
    TRect GetBounds(const String& lDN) override;
    bool Focused(const String& lDN) override;
    int32_t GetMonitorNum(const String& lDN) override;
    TShareType GetType(const String& lDN) override;
    int32_t GetActiveCount() override;
    bool GetSharingLiveAudio() override { return FLiveAudioCount > 0; }
    void SetWindowReleasedEvent(const String& lDN, std::function<void(const String&, uint32_t)> lHandler) override;
    void PutPresentationVideoFrame(const String& lDN, const TVideoFrameParams& lParams) override;
    bool IsLaunchOnlyApp(const String& lFileName) override;

    void Refresh();
    void RequestSend(const String& lDN, bool lImmediately);
    void RequestSend(bool lImmediately) override;
    void KeepActiveShare(const String& lDN) override;
    void UpdateActiveShare() override;
    // The frame window of every share that has one.
    std::vector<uintptr_t> GetFocusWindows();
    // The frame windows and the shared windows of all shares; neither list holds a 0.
    void GetShareWindows(std::vector<uintptr_t>& lFocusWindows, std::vector<uintptr_t>& lTargetWindows);
    // The share in annotation mode leaves it for a while (its frame in view mode) and comes back to it.
    void InvalidateAnnotationMode() override;
    void ValidateAnnotationMode() override;
    // Hooks for the share views' annotators; a live share keeps its own mode.
    void PutAnnotatorsInViewMode() override;
    void PutOtherAnnotatorsInViewMode(const String& lExcept);

    // Remote control of the share of lDN; see TLiveShare.
    void SetControlDN(const String& lDN, const String& lControlDN) override;
    String GetControlDN(const String& lDN) override;
    // Every share controlled by the participant loses its controller (the participant left).
    void DeleteControlDN(const String& lControlDN) override;
    void SetMousePosition(const String& lDN, const TPoint& lPoint) override;
    void SetMouseDown(const String& lDN, const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt,
                      bool lShift) override;
    void SetMouseUp(const String& lDN, const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt,
                    bool lShift) override;
    void SetKeyDown(const String& lDN, uint16_t lKey) override;
    void SetKeyUp(const String& lDN, uint16_t lKey) override;

    void RequestCapture(const String& lDN, std::shared_ptr<ILiveShareCaptureRequest> lRequest) override;
    void NotifySaved(const String& lDN, const String& lFileName, int32_t lResult) override;
    void NotifySnapshotDone(const String& lDN, int32_t lResult) override;
    TPointF GetNotifierScreenPosistion(const String& lDN) override;
    TObject* GetShareLiveObjectAtNotifierPosition(const String& lDN) override;

    void SetEncodeFrameRate(int32_t lFrames) override;
    void SetCursorFrameRate(int32_t lFrames) override;
    void SetMarqueeFrameRate(int32_t lFrames) override;
    void SetAeroEncodeFrameRate(int32_t lFrames);
    void SetRefreshInterval(int32_t lMs);
    int32_t GetQuality() override { return FQuality; }
    void SetQuality(int32_t lQuality) override;
    bool GetCaptureLayeredWindows() override { return FCaptureLayeredWindows; }
    void SetCaptureLayeredWindows(bool lValue) override;
    bool GetQualityEnabled() override { return FQualityEnabled; }
    void SetQualityEnabled(bool v) override { FQualityEnabled = v; }
    bool GetCaptureDisableAero() override { return FCaptureDisableAero; }
    void SetCaptureDisableAero(bool v) override { FCaptureDisableAero = v; }
    bool GetDisableAeroEnabled() override { return FDisableAeroEnabled; }
    void SetDisableAeroEnabled(bool v) override { FDisableAeroEnabled = v; }
    bool GetCaptureDisableUIEffects() override { return FCaptureDisableUIEffects; }
    void SetCaptureDisableUIEffects(bool v) override { FCaptureDisableUIEffects = v; }
    bool GetDisableUIEffectsEnabled() override { return FDisableUIEffectsEnabled; }
    void SetDisableUIEffectsEnabled(bool v) override { FDisableUIEffectsEnabled = v; }
    bool GetCaptureDisableWallpaper() override { return FCaptureDisableWallpaper; }
    void SetCaptureDisableWallpaper(bool v) override { FCaptureDisableWallpaper = v; }
    bool GetDisableWallpaperEnabled() override { return FDisableWallpaperEnabled; }
    void SetDisableWallpaperEnabled(bool v) override { FDisableWallpaperEnabled = v; }

    // Read by the shares' ticks under the lock.
    int32_t GetEncodeFrameRate() const override { return FEncodeFrameRate; }
    int32_t GetAeroEncodeFrameRate() const override { return FAeroEncodeFrameRate; }
    // Whether the share of lDN skips its tick for another share that is kept active; lToFront: it is the kept
    // one and its frame comes to the front.
    bool KeepsOtherShareActive(const String& lDN, TShareType lType, uint64_t lNow, bool& lToFront);
    // A desktop share that ends gives the main window back the state it had before the share minimised it.
    void DesktopShareEnding();
    uint32_t FPrevHashCode = 0; // the cursor hash the last pointer packet carried; main thread
    uint32_t FPrevCursorSerial = 0;

  private:
    template <class T> void SetForAll(const char16_t* lName, T& lField, T lValue, void (TLiveShare::*lSetter)(T));
    // Wallpaper and effects go off with the first screen share, and come back after the last.
    void ScreenShareStarting();
    void ScreenShareEnded();
    // Frees the share on the main thread, after any tick that runs now.
    void Release(std::unique_ptr<TLiveShare> lShare);

    TvxConference& FConference;
    TCriticalSection FSharesLock;
    std::map<String, std::unique_ptr<TLiveShare>> FShares VX_GUARDED_BY(FSharesLock);
    std::unique_ptr<TvxCursors> FCursors;
    TLiveShare* FActiveShare VX_GUARDED_BY(FSharesLock) = nullptr;
    int32_t FQuality = 50;
    bool FQualityEnabled = true, FCaptureLayeredWindows = true, FCaptureDisableAero = false, FDisableAeroEnabled = true,
         FCaptureDisableWallpaper = true, FDisableWallpaperEnabled = true, FCaptureDisableUIEffects = true,
         FDisableUIEffectsEnabled = true;
    int32_t FEncodeFrameRate = 30, FMarqueeFrameRate = 30, FAeroEncodeFrameRate = 3, FCursorFrameRate = 30,
            FRefreshInterval = 4000;
    int32_t FLiveShareCount VX_GUARDED_BY(FSharesLock) = 0;
    std::atomic<int32_t> FLiveAudioCount{0};
    TvxSystemParameters* FSystemParameters;
    TLiveShareFrameMaker FFrameMaker VX_GUARDED_BY(FSharesLock);
    String FKeepActiveDN VX_GUARDED_BY(FSharesLock);
    uint64_t FKeepActiveTime VX_GUARDED_BY(FSharesLock) = 0;
    // Set while a desktop share keeps the main window minimised; main thread.
    bool FMainWindowMinimized = false;
    TLiveShareWindowState FWindowStateBeforeDesktopShare = TLiveShareWindowState::Normal;
    // The share whose annotation mode is suspended; main thread.
    String FPendingAnnotationShareDN;
};
