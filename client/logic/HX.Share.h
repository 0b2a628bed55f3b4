// The share presenters: one TShare per document, whiteboard or live share of the meeting, bound to its share
// window (IViewShare), and TShares, which holds them, knows the active share, turns page keys into page
// changes, forwards input to a share the local user controls, follows another participant's pointer and keeps
// the scroll position in step with the layout others follow. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Share.h"
#include "common/vxConferenceTypes.h"
#include "common/vxNotificationCenter.h"
#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class TvxBitmap;
class TShares;
class TLogicTimer;
struct TInterpolator;

// The welcome page stands in for a share when none is shown; it is never in the presenter.
inline const String cWelcomePageDN = u"WP[B69936F43FA745ED8B96CE7F48472F86]";

// Remote-control mouse positions go out at most every cIntervalMs during a movement, and the newest one always
// follows from the presenter's tick once it is older than that, so the movement's end reaches the controlled
// computer (possibly twice).
class TMouseThrottle {
  public:
    static constexpr int64_t cIntervalMs = 18;
    // A new position at lNow: whether to send it at once. It waits as the newest in any case.
    bool Move(const TPoint& lPosition, int64_t lNow);
    // Whether the waiting position is due at lNow; it is then handed out and no longer waits.
    bool TakeDue(int64_t lNow, TPoint& lPosition);

  private:
    TPoint FPending;
    int64_t FPendingTime = -1; // -1: nothing waits
    int64_t FLastSent = -1;
};

// Where the view scrolls to follow a pointer at lX, lY of the view image (lImageW x lImageH): only for a
// pointer within 1/8 of the visible area's edge, and only when that moves the view. False: stay.
bool PointerFollowTarget(int32_t lX, int32_t lY, int32_t lImageW, int32_t lImageH, const TShareScrollInfo& lH,
                         const TShareScrollInfo& lV, TPoint& lFrom, TPoint& lTo);

class TShare : public TObject, public IvxFreeNotification {
  public:
    // Another participant's pointer is taken only this long after the followed one last changed.
    static constexpr int64_t cFollowLockMs = 3000;
    static constexpr uint32_t cFollowTimerMs = 40;
    static constexpr double cFollowSeconds = 0.5;
    // A pointer within 1/8 of the visible area's edge scrolls the view.
    static constexpr int32_t cFollowMarginDivisor = 8;

    TShare(TShares* lOwner, const String& lShareDN, bool lIsStored, TCSAction lCSAction);
    ~TShare() override;
    TShare(const TShare&) = delete;
    TShare& operator=(const TShare&) = delete;

    // Binds the window; when the object behind it is freed, the share forgets it and goes on without one.
    void Initialize(IViewShare* lView);

    TShares* GetOwner() const { return FOwner; }
    const String& GetShareDN() const { return FShareDN; }
    TShareType GetShareType() const { return FShareType; }
    bool GetIsDocumentShare() const { return FIsDocumentShare; }
    bool GetIsLiveShare() const { return FIsLiveShare; }
    // A live share that another participant sends.
    bool GetIsLiveView() const { return FIsLiveView; }
    bool GetIsShareOwner() const { return FIsShareOwner; }
    bool GetIsStored() const { return FIsStored; }
    TCSAction GetCSAction() const { return FCSAction; }
    // Set by the window's stop button once it asked the share logic what the storage does.
    bool GetCSActionConfirmed() const { return FCSActionConfirmed; }
    void SetCSActionConfirmed(bool v) { FCSActionConfirmed = v; }
    const String& GetScrollOriginator() const { return FScrollOriginator; }
    // The local user scrolled: the next position is the user's own, not the followed participant's.
    void ClearScrollOriginator() { FScrollOriginator.clear(); }
    IViewShare* GetView() const { return FView; }
    int32_t GetPage() const { return FPage; }
    int32_t GetStep() const { return FStep; }

    // ---- pages and steps of a document share (1-based)
    void GoToFirstPage();
    void GoToLastPage();
    void GoToPreviousPage();
    void GoToNextPage();
    void GoToPage(int32_t lPage, int32_t lStep);
    void ShowCurrentPage();

    void DownloadProgress(int32_t lPercent);
    void DownloadEnd();

    // The view's centre relative to its content; 0, 0 without a view or scroll box.
    void GetScroll(float& lHScroll, float& lVScroll);
    // A position from the followed layout.
    void SetScroll(const String& lOriginator, float lHScroll, float lVScroll);
    // The 10 ms tick: the pending mouse position, then the local scroll position for followers.
    void CheckScroll();
    // A participant's pointer (lUserID 0: the share's own live pointer).
    void SetPointerPosition(int32_t lX, int32_t lY, int32_t lUserID);

    // ---- remote-control input, view coordinates
    void HandleMouseMove(int32_t lX, int32_t lY);
    void HandleMouseDown(int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift);
    void HandleMouseUp(int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift);
    void RequestControl();
    void StopControl();
    void ActivateLiveShare();

    // ---- rotation, one angle for every page
    bool Rotate(int32_t lRotateAngle, int32_t lPage);
    bool RotateCW(int32_t lPage);
    bool RotateCCW(int32_t lPage);
    int32_t GetRotateAngle(int32_t lPage) const;

    void FreeNotification(TObject* Object) override;

  private:
    TPoint ScaleMousePos(int32_t lX, int32_t lY);
    void HandleMouseButton(const char16_t* lMethod, bool lDown, int32_t lX, int32_t lY, TMouseButton lButton,
                           TShiftState lShift);
    bool IsControlled();
    bool MayTurnPages();
    void SendPendingMouse();
    void ScrollTimerTimer(TObject* Sender);

    TShares* const FOwner;
    TvxConference* const FConference;
    const String FShareDN;
    TShareType FShareType = shDocument;
    bool FIsDocumentShare = false;
    bool FIsLiveShare = false;
    bool FIsLiveView = false;
    bool FIsShareOwner = false;
    const bool FIsStored;
    const TCSAction FCSAction;
    bool FCSActionConfirmed = false;
    IViewShare* FView = nullptr;
    TObject* FViewObject = nullptr; // the object behind FView, when it is one
    int32_t FPage = 0;
    int32_t FStep = 0;
    String FScrollOriginator;
    TMouseThrottle FMouse;        // share coordinates
    TPoint FLastMousePos{-1, -1}; // view coordinates
    float FLastHScroll = 0;
    float FLastVScroll = 0;
    int32_t FScrollUserID = 0;
    int64_t FScrollUserTime = 0;
    std::unique_ptr<TLogicTimer> FScrollTimer;
    // Held apart so that windows including this header do not meet the logic's easing names.
    std::unique_ptr<TInterpolator> FXInterpolator, FYInterpolator;
    int32_t FRotateAngle = 0;
};

// What the presenter asks of the layout manager; an unset hook does nothing.
struct TSharesLayoutHooks {
    // The active share's zoom for the participants who follow the local layout.
    std::function<void()> SetZoom;
    // The active share's relative scroll position for them.
    std::function<void(float lHScroll, float lVScroll)> SetScroll;
    // The layout changes held back until this document arrived.
    std::function<void(const String& lShareDN)> ApplyPendingChanges;
    // The layout manager's own identity: a scroll position from it is an echo.
    std::function<String()> Identity;
};

class TShares : public TObject {
  public:
    static constexpr uint32_t cScrollUpdateMs = 10;

    TShares(TvxConference* lConference, IViewShares* lView);
    ~TShares() override;
    TShares(const TShares&) = delete;
    TShares& operator=(const TShares&) = delete;

    TvxConference* GetConference() const { return FConference; }
    TSharesLayoutHooks& LayoutHooks() { return FLayoutHooks; }
    String GetActiveShareDN() const { return FActiveShareDN; }
    // The local participant's own desktop share; empty when there is none.
    String GetDesktopShareDN() VX_EXCLUDES(FLock);
    bool IsScrollUpdateEnabled() const;

    bool Add(const String& lShareDN, bool lIsStored, TCSAction lCSAction) VX_EXCLUDES(FLock);
    bool Delete(const String& lShareDN) VX_EXCLUDES(FLock);
    std::vector<String> GetDNs() VX_EXCLUDES(FLock);
    void ActivateShare(const String& lShareDN) VX_EXCLUDES(FLock);
    void Show(const String& lShareDN) VX_EXCLUDES(FLock);
    void ShowToEveryone(const String& lShareDN) VX_EXCLUDES(FLock);
    void UpdateControls() VX_EXCLUDES(FLock);
    void Paint(const String& lShareDN) VX_EXCLUDES(FLock);
    int32_t GetZoom(const String& lShareDN) VX_EXCLUDES(FLock);
    bool SetZoom(const String& lShareDN, int32_t lZoom) VX_EXCLUDES(FLock);
    void GetScroll(const String& lShareDN, float& lHScroll, float& lVScroll) VX_EXCLUDES(FLock);
    bool SetScroll(const String& lShareDN, const String& lOriginator, float lHScroll, float lVScroll)
        VX_EXCLUDES(FLock);
    void SetPointerPosition(const String& lShareDN, int32_t lX, int32_t lY) VX_EXCLUDES(FLock);
    void BringLiveShareToFront(const String& lShareDN);
    void ShareLiveStopWithConfirmation(const String& lShareDN) VX_EXCLUDES(FLock);
    void ShareLiveSaveRequest(const String& lShareDN, TvxBitmap* lShareBitmap) VX_EXCLUDES(FLock);
    bool KeyDown(const String& lShareDN, uint16_t lKey) VX_EXCLUDES(FLock);
    bool KeyUp(const String& lShareDN, uint16_t lKey) VX_EXCLUDES(FLock);
    bool Clipboard(const String& lShareDN, const String& lText) VX_EXCLUDES(FLock);
    void UpdateClipboard(const String& lShareDN, const String& lText) VX_EXCLUDES(FLock);
    void DownloadProgress(const String& lShareDN, int32_t lPercent) VX_EXCLUDES(FLock);
    void DownloadEnd(const String& lShareDN) VX_EXCLUDES(FLock);
    void HandleMouseMove(const String& lShareDN, int32_t lX, int32_t lY) VX_EXCLUDES(FLock);
    void HandleMouseDown(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift)
        VX_EXCLUDES(FLock);
    void HandleMouseUp(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift)
        VX_EXCLUDES(FLock);
    bool ConfirmedCSAction(const String& lShareDN) VX_EXCLUDES(FLock);
    void NotifyLiveShareSaved(const String& lShareDN, const String& lFileName, int32_t lResult) VX_EXCLUDES(FLock);
    void NotifyLiveShareSnapshotDone(const String& lShareDN, int32_t lResult) VX_EXCLUDES(FLock);
    void NotifyLiveSharePrintFailed(const String& lShareDN, int32_t lError) VX_EXCLUDES(FLock);
    bool Rotate(const String& lShareDN, int32_t lRotateAngle, int32_t lPage) VX_EXCLUDES(FLock);
    bool RotateCW(const String& lShareDN, int32_t lPage) VX_EXCLUDES(FLock);
    bool RotateCCW(const String& lShareDN, int32_t lPage) VX_EXCLUDES(FLock);
    int32_t GetRotate(const String& lShareDN, int32_t lPage) VX_EXCLUDES(FLock);
    int32_t GetActiveSharePage() VX_EXCLUDES(FLock);
    // The engine's name of the share, its kind word translated.
    String GetTranslatedShareCN(const String& lShareDN);

    // Runs lBody on the share under the lock; false (nothing run) for an unknown DN.
    bool WithShare(const String& lShareDN, const std::function<void(TShare&)>& lBody) VX_EXCLUDES(FLock);

  private:
    friend class TShare;
    void ScrollUpdateTimerTimer(TObject* Sender) VX_EXCLUDES(FLock);
    TShare* Find(const String& lShareDN) VX_REQUIRES(FLock);
    void MakeActive(const String& lShareDN);

    TvxConference* const FConference;
    IViewShares* const FView;
    TSharesLayoutHooks FLayoutHooks;
    // Main thread; the lock still guards every access because the views are called while it is held.
    TCriticalSection FLock;
    std::map<String, std::unique_ptr<TShare>> FShares VX_GUARDED_BY(FLock);
    String FActiveShareDN;
    std::unique_ptr<TLogicTimer> FScrollUpdateTimer;
};
