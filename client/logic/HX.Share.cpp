/*
 * Holds the open shares of a conference and turns user input, remote events and timer ticks into
 * calls on the conference and on the share views. TShares maps a share DN to its TShare and tracks
 * the active DN; many of its methods look the share up under FLock and run a body on it while the
 * lock is held. TShare keeps the page, scroll, pointer-follow, mouse and rotation state of one
 * share. A view may be absent or freed early, so its pointer is tested before use. The TShares
 * timer drives CheckScroll on the active share, which also sends delayed mouse moves.
 */
#include "client/logic/HX.Share.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.Animation.h"
#include "client/logic/HX.Logic.Clock.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "platform/screen/Windows.h"

namespace {

bool IsLiveType(TShareType t) {
    return t == shDesktop || t == shApplication || t == shWebBrowser || t == shRegion;
}

int64_t TickNow() {
    return LogicClock()->GetTickCount();
}

// The English kind words a share name may begin with, before ":".
const TShareType cKindWordTypes[] = {shWhiteboard, shDesktop, shApplication, shWebBrowser, shRegion};
// The word serves twice: with a colon it is matched against the start of a share name, and alone
// it is the key given to Tr. It therefore has to stay in English.
const char16_t* KindWord(TShareType t) {
    switch (t) {
    case shWhiteboard:
        return u"Whiteboard";
    case shDesktop:
        return u"Desktop";
    case shApplication:
        return u"Application";
    case shWebBrowser:
        return u"Web Browser";
    case shRegion:
        return u"Region";
    default:
        return u"";
    }
}

bool SameSingle(float a, float b) {
    // The class library's default tolerance for singles.
    constexpr float cResolution = 1e-4f;
    // The tolerance is absolute up to a magnitude of 1 and relative above it. Scroll fractions of
    // 0.5 and 0.50005 count as equal, 0.5 and 0.501 do not.
    return std::fabs(a - b) <= cResolution * std::max({1.0f, std::fabs(a), std::fabs(b)});
}

} // namespace

// ---------------------------------------------------------------- TMouseThrottle

bool TMouseThrottle::Move(const TPoint& lPosition, int64_t lNow) {
    // A negative FLastSent means nothing was sent yet, so the first move goes out at once. The
    // comparison is strict: a move exactly cIntervalMs after the last sent one is still held back.
    const bool now = FLastSent < 0 || lNow - FLastSent > cIntervalMs;
    if (now) FLastSent = lNow;
    // Stored even when the move is sent now, so TakeDue hands out the last position once more
    // after the mouse comes to rest.
    FPending = lPosition;
    FPendingTime = lNow;
    return now;
}

bool TMouseThrottle::TakeDue(int64_t lNow, TPoint& lPosition) {
    // Each move renews FPendingTime, so a position falls due only after more than cIntervalMs
    // without a move; -1 marks that nothing is waiting.
    if (FPendingTime < 0 || lNow - FPendingTime <= cIntervalMs) return false;
    lPosition = FPending;
    FPendingTime = -1;
    return true;
}

bool PointerFollowTarget(int32_t lX, int32_t lY, int32_t lImageW, int32_t lImageH, const TShareScrollInfo& lH,
                         const TShareScrollInfo& lV, TPoint& lFrom, TPoint& lTo) {
    if (lX < 0 || lX >= lImageW || lY < 0 || lY >= lImageH || lH.ContentSize < 0) return false;
    const int32_t cw = int32_t(std::lround(lH.ClientSize)), ch = int32_t(std::lround(lV.ClientSize));
    const int32_t px = int32_t(std::lround(lH.ViewportPosition)), py = int32_t(std::lround(lV.ViewportPosition));
    if (cw == lImageW && ch == lImageH) return false; // everything is visible
    // The margin is a fraction of the visible size. With cw 800, mx 100 and px 200, an x from 300
    // to 900 lies well inside and causes no scrolling.
    const int32_t mx = cw / TShare::cFollowMarginDivisor, my = ch / TShare::cFollowMarginDivisor;
    const bool nearH = lX - px < mx || lX - px > cw - mx;
    const bool nearV = lY - py < my || lY - py > ch - my;
    if (!nearH && !nearV) return false;
    // Centres the pointer, then limits the target to the scrollable range. With cw 800, a content
    // width of 1600 and lX 1500, 1500 - 400 = 1100 is cut to 800. The inner max keeps the upper
    // bound at 0 or more when the content is smaller than the view, as std::clamp needs low <=
    // high.
    const int32_t tx = std::clamp(lX - cw / 2, 0, std::max(0, int32_t(std::lround(lH.ContentSize - lH.ClientSize))));
    const int32_t ty = std::clamp(lY - ch / 2, 0, std::max(0, int32_t(std::lround(lV.ContentSize - lV.ClientSize))));
    // An axis counts only if the pointer is near its edge and the viewport can still move, so a
    // pointer at the rim of the content starts no empty animation. Once one axis counts, both move
    // to their targets.
    if (!((tx != px && nearH) || (ty != py && nearV))) return false;
    lFrom = TPoint{px, py};
    lTo = TPoint{tx, ty};
    return true;
}

// ---------------------------------------------------------------- TShare

TShare::TShare(TShares* lOwner, const String& lShareDN, bool lIsStored, TCSAction lCSAction)
    : FOwner(lOwner), FConference(lOwner->GetConference()), FShareDN(lShareDN), FIsStored(lIsStored),
      FCSAction(lCSAction), FScrollTimer(std::make_unique<TLogicTimer>()),
      FXInterpolator(std::make_unique<TInterpolator>()), FYInterpolator(std::make_unique<TInterpolator>()) {
    FShareType = FConference->GetShareType(lShareDN);
    // Whiteboards count as document shares here, but ShowCurrentPage, the quarter turns and the
    // page keys test for shDocument alone.
    FIsDocumentShare = FShareType == shDocument || FShareType == shWhiteboard;
    FIsLiveShare = IsLiveType(FShareType);
    FIsLiveView = FIsLiveShare && !FConference->GetShareLiveExists(lShareDN);
    FIsShareOwner = FConference->GetShareOwner(lShareDN) == FConference->GetDN();
    FScrollUserTime = TickNow();
    FScrollTimer->SetEnabled(false);
    FScrollTimer->SetInterval(cFollowTimerMs);
    FScrollTimer->OnTimer = MakeMethod(this, &TShare::ScrollTimerTimer);
}

TShare::~TShare() {
    RemoveInterfaceFreeNotifications(this);
}

void TShare::Initialize(IViewShare* lView) {
    FView = lView;
    // Free notifications work on TObject, so the view is cast across from its interface. For a
    // null view, or one that is no TObject, FViewObject is null and nothing is registered.
    FViewObject = dynamic_cast<TObject*>(lView);
    if (FViewObject) AddFreeNotification(this, FViewObject);
}

void TShare::FreeNotification(TObject* Object) {
    Guarded(this, u"FreeNotify", [&] {
        // The object is compared first, so the notice of some other object does not drop the view.
        if (Object && Object == FViewObject) {
            FView = nullptr;
            FViewObject = nullptr;
        }
    });
}

// ---- pages and steps

bool TShare::MayTurnPages() {
    const TPrivileges p = FConference->GetUserPrivileges(FConference->GetDN());
    return p.Contains(prControlFocus) || p.Contains(prViewAnyPage);
}

void TShare::GoToPage(int32_t lPage, int32_t lStep) {
    Guarded(this, u"GoToPage", [&] {
        FPage = lPage;
        FStep = lStep;
        const TPrivileges p = FConference->GetUserPrivileges(FConference->GetDN());
        // Control of the focus wins when both privileges are held: the page goes out through
        // SetShareShow and the view is not touched here. With only prViewAnyPage the page is set
        // through SetSharePage and this side's view is turned directly.
        if (p.Contains(prControlFocus)) {
            FConference->SetShareShow(FShareDN, lPage, lStep);
        } else if (p.Contains(prViewAnyPage)) {
            FConference->SetSharePage(FShareDN, lPage, lStep);
            if (FView) FView->SetPage(lPage);
        }
    });
}

void TShare::GoToNextPage() {
    Guarded(this, u"GoToNextPage", [&] {
        if (!MayTurnPages()) return;
        // Starts from the conference's position, not from FPage and FStep. Page 2 of 5 at step 3
        // of 3 leads to page 3, step 1; at step 1 of 3 it leads to page 2, step 2. At the very end
        // the same position is sent again.
        int32_t page = FConference->GetSharePage(FShareDN), step = FConference->GetShareStep(FShareDN);
        if (step < FConference->GetSharePageSteps(FShareDN, page))
            ++step;
        else if (page < FConference->GetSharePages(FShareDN)) {
            ++page;
            step = 1;
        }
        GoToPage(page, step);
    });
}

void TShare::GoToPreviousPage() {
    Guarded(this, u"GoToPreviousPage", [&] {
        if (!MayTurnPages()) return;
        int32_t page = FConference->GetSharePage(FShareDN), step = FConference->GetShareStep(FShareDN);
        if (step > 1)
            --step;
        else if (page > 1) {
            --page;
            // Going back enters the previous page at its last step: from page 3, step 1, to page
            // 2, step 4 if page 2 has 4 steps.
            step = FConference->GetSharePageSteps(FShareDN, page);
        }
        GoToPage(page, step);
    });
}

void TShare::GoToFirstPage() {
    Guarded(this, u"GoToFirstPage", [&] {
        if (FConference->GetSharePages(FShareDN) >= 1) GoToPage(1, 1);
    });
}

void TShare::GoToLastPage() {
    Guarded(this, u"GoToLastPage", [&] {
        const int32_t pages = FConference->GetSharePages(FShareDN);
        if (pages >= 1) GoToPage(pages, 1);
    });
}

void TShare::ShowCurrentPage() {
    Guarded(this, u"ShowCurrentPage", [&] {
        if (FShareType != shDocument) return;
        FPage = FConference->GetSharePage(FShareDN);
        FStep = FConference->GetShareStep(FShareDN);
        FConference->SetSharePage(FShareDN, FPage, FStep);
        if (FView) FView->SetPage(FPage);
    });
}

// ---- document download

void TShare::DownloadProgress(int32_t lPercent) {
    Guarded(this, u"DownloadProgress", [&] {
        if (!FView) return;
        FView->ShowPage(pgProgress);
        FView->DownloadProgress(lPercent, FOwner->GetTranslatedShareCN(FShareDN));
    });
}

void TShare::DownloadEnd() {
    Guarded(this, u"DownloadEnd", [&] {
        FPage = FConference->GetSharePage(FShareDN);
        FStep = FConference->GetShareStep(FShareDN);
        if (FView) {
            // The name and page count are given before SetPage, and the share page replaces the
            // progress page last, when page and fit are already set.
            FView->DownloadEnd(FOwner->GetTranslatedShareCN(FShareDN), FConference->GetSharePages(FShareDN));
            FView->SetPage(FPage);
            FView->ShowDefaultFit();
            FView->ShowPage(pgShare);
        }
        if (FOwner->FLayoutHooks.ApplyPendingChanges) FOwner->FLayoutHooks.ApplyPendingChanges(FShareDN);
    });
}

// ---- scrolling

void TShare::GetScroll(float& lHScroll, float& lVScroll) {
    lHScroll = 0;
    lVScroll = 0;
    Guarded(this, u"GetScroll", [&] {
        if (!FView) return;
        TShareScrollInfo h, v;
        FView->GetScrollInfo(h, v);
        if (h.ContentSize < 0) return;
        // The scroll value is the centre of the visible part as a fraction of the content, so
        // views of different sizes can show the same spot. With position 100, client size 400 and
        // content 1000 it is (100 + 200) / 1000 = 0.3. An empty content keeps the 0 set at the
        // start.
        if (h.ContentSize > 0) lHScroll = (h.ViewportPosition + h.ClientSize / 2) / h.ContentSize;
        if (v.ContentSize > 0) lVScroll = (v.ViewportPosition + v.ClientSize / 2) / v.ContentSize;
    });
}

void TShare::SetScroll(const String& lOriginator, float lHScroll, float lVScroll) {
    Guarded(this, u"SetScroll", [&] {
        const auto& identity = FOwner->FLayoutHooks.Identity;
        // A scroll that carries this side's own identity is an echo and is dropped before
        // FScrollOriginator changes, so CheckScroll keeps reporting local scrolling.
        if (identity && lOriginator == identity()) return;
        FScrollOriginator = lOriginator;
        if (!FView) return;
        // A live share with scroll checked follows the pointer through SetPointerPosition, so a
        // remote scroll is noted but not applied.
        if (FView->IsScrollChecked() && FIsLiveShare) return;
        TShareScrollInfo h, v;
        FView->GetScrollInfo(h, v);
        // The reverse of GetScroll: 0.3 of 1000 with client size 400 gives 300 - 200 = 100.
        const float x = lHScroll * h.ContentSize - h.ClientSize / 2;
        const float y = lVScroll * v.ContentSize - v.ClientSize / 2;
        // A NaN or infinite fraction yields no usable position, so such values do not reach the
        // view.
        if (std::isfinite(x) && std::isfinite(y)) FView->SetScroll(x, y);
    });
}

void TShare::SendPendingMouse() {
    TPoint p;
    if (FMouse.TakeDue(TickNow(), p)) FConference->SetShareMousePosition(FShareDN, p.X, p.Y);
}

void TShare::CheckScroll() {
    Guarded(this, u"CheckScroll", [&] {
        // Comes before the early returns below, so a delayed mouse move goes out even when the
        // scroll was set by someone else or has not changed.
        SendPendingMouse();
        // A non-empty originator means SetScroll took the position from another participant;
        // reporting it from here would send it around in a circle.
        if (!FScrollOriginator.empty()) return;
        float h = 0, v = 0;
        GetScroll(h, v);
        if (SameSingle(h, FLastHScroll) && SameSingle(v, FLastVScroll)) return;
        FLastHScroll = h;
        FLastVScroll = v;
        if (FOwner->FLayoutHooks.SetScroll) FOwner->FLayoutHooks.SetScroll(h, v);
    });
}

// ---- following a pointer

void TShare::SetPointerPosition(int32_t lX, int32_t lY, int32_t lUserID) {
    Guarded(this, u"SetPointerPosition", [&] {
        if (!FView || !FView->IsScrollChecked()) return;
        // User 0 takes over at once and restarts the lock. Another user than the current one must
        // wait until cFollowLockMs have passed since the last takeover, and further positions from
        // the current user do not extend that time. This keeps two moving pointers from tugging
        // the view back and forth.
        if (lUserID == 0) {
            FScrollUserID = 0;
            FScrollUserTime = TickNow();
        } else if (lUserID != FScrollUserID) {
            if (TickNow() - FScrollUserTime < cFollowLockMs) return;
            FScrollUserID = lUserID;
            FScrollUserTime = TickNow();
        }
        int32_t imageW = 0, imageH = 0;
        FConference->GetShareResampleDimensions(FShareDN, imageW, imageH);
        TShareScrollInfo h, v;
        FView->GetScrollInfo(h, v);
        TPoint from, to;
        if (!PointerFollowTarget(lX, lY, imageW, imageH, h, v, from, to)) return;
        // Initialised from the current viewport, so a new pointer position during a running
        // animation redirects it without a jump.
        FXInterpolator->Initialize(from.X, to.X, cFollowSeconds, itSemiHarmonic2);
        FYInterpolator->Initialize(from.Y, to.Y, cFollowSeconds, itSemiHarmonic2);
        FXInterpolator->Start();
        FYInterpolator->Start();
        FScrollTimer->SetEnabled(true);
    });
}

void TShare::ScrollTimerTimer(TObject*) {
    Guarded(this, u"ScrollTimerTimer", [&] {
        // Both axes are advanced even if the view has gone, so the animation still finishes and
        // the timer gets stopped.
        const double x = FXInterpolator->Update(), y = FYInterpolator->Update();
        if (FView) FView->SetScroll(float(x), float(y));
        if (FXInterpolator->FFinished && FYInterpolator->FFinished) FScrollTimer->SetEnabled(false);
    });
}

// ---- remote-control input

bool TShare::IsControlled() {
    return FIsLiveShare && FConference->GetShareControl(FShareDN);
}

TPoint TShare::ScaleMousePos(int32_t lX, int32_t lY) {
    TPoint p{lX, lY};
    Guarded(this, u"ScaleMousePos", [&] {
        int32_t sw = 0, sh = 0, vw = 0, vh = 0;
        FConference->GetShareDimensions(FShareDN, sw, sh);
        FConference->GetShareResampleDimensions(FShareDN, vw, vh);
        // View pixels become share pixels only where the sizes differ. A share 1920 wide shown 960
        // wide turns x 100 into 1920 / 960 * 100 = 200. A view size of 0 leaves the point unscaled
        // and avoids a division by zero.
        if ((sw != vw || sh != vh) && vw > 0 && vh > 0)
            p = TPoint{int32_t(std::trunc(double(sw) / vw * lX)), int32_t(std::trunc(double(sh) / vh * lY))};
    });
    return p;
}

void TShare::HandleMouseMove(int32_t lX, int32_t lY) {
    Guarded(this, u"HandleMouseMove", [&] {
        if (!IsControlled()) return;
        const TPoint view{lX, lY};
        if (view == FLastMousePos) return;
        FLastMousePos = view;
        const TPoint scaled = ScaleMousePos(lX, lY);
        // A move refused here is kept by the throttle; unless a newer one replaces it, CheckScroll
        // sends it on a later tick while this share is the active one.
        if (FMouse.Move(scaled, TickNow())) FConference->SetShareMousePosition(FShareDN, scaled.X, scaled.Y);
    });
}

void TShare::HandleMouseButton(const char16_t* lMethod, bool lDown, int32_t lX, int32_t lY, TMouseButton lButton,
                               TShiftState lShift) {
    Guarded(this, lMethod, [&] {
        if (!IsControlled()) return;
        const TPoint p = ScaleMousePos(lX, lY);
        // A member function pointer picks press or release, so both share the control check, the
        // scaling and the modifier flags. Buttons go out at once, without the throttle.
        const auto send = lDown ? &TvxConference::SetShareMouseDown : &TvxConference::SetShareMouseUp;
        (FConference->*send)(FShareDN, p.X, p.Y, lButton, lShift.Contains(ssCtrl), lShift.Contains(ssAlt),
                             lShift.Contains(ssShift));
    });
}

void TShare::HandleMouseDown(int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift) {
    HandleMouseButton(u"HandleMouseDown", true, lX, lY, lButton, lShift);
}

void TShare::HandleMouseUp(int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift) {
    HandleMouseButton(u"HandleMouseUp", false, lX, lY, lButton, lShift);
}

void TShare::RequestControl() {
    Guarded(this, u"RequestControl", [&] { FConference->SetShareRequestControl(FShareDN); });
}

void TShare::StopControl() {
    Guarded(this, u"StopControl", [&] { FConference->SetShareStopControl(FShareDN); });
}

void TShare::ActivateLiveShare() {
    Guarded(this, u"ActivateLiveShare", [&] {
        if (!FConference->GetShareLiveExists(FShareDN)) return;
        if (const uintptr_t w = FConference->GetShareLiveWindow(FShareDN)) XActivateWindow(uint32_t(w));
    });
}

// ---- rotation

bool TShare::Rotate(int32_t lRotateAngle, int32_t) {
    return Guarded(this, u"Rotate", false, [&] {
        // The remainder keeps the sign of its dividend in C++, so negative angles need the extra
        // 360: -90 becomes 270, while 450 becomes 90. The same angle again, such as 360 on an
        // unrotated share, returns false and leaves the view alone.
        int32_t angle = lRotateAngle % 360;
        if (angle < 0) angle += 360;
        if (angle == FRotateAngle) return false;
        FRotateAngle = angle;
        if (FView) FView->SetRotation(angle);
        return true;
    });
}

bool TShare::RotateCW(int32_t lPage) {
    return FShareType == shDocument && Rotate(FRotateAngle + 90, lPage);
}

bool TShare::RotateCCW(int32_t lPage) {
    return FShareType == shDocument && Rotate(FRotateAngle - 90, lPage);
}

int32_t TShare::GetRotateAngle(int32_t) const {
    // One angle holds for the whole share, whatever page is asked for.
    return FRotateAngle;
}

// ---------------------------------------------------------------- TShares

TShares::TShares(TvxConference* lConference, IViewShares* lView)
    : FConference(lConference), FView(lView), FScrollUpdateTimer(std::make_unique<TLogicTimer>()) {
    // The timer stays off while there are no shares; Add starts it and Delete stops it with the
    // last one.
    FScrollUpdateTimer->SetEnabled(false);
    FScrollUpdateTimer->SetInterval(cScrollUpdateMs);
    FScrollUpdateTimer->OnTimer = MakeMethod(this, &TShares::ScrollUpdateTimerTimer);
}

TShares::~TShares() {
    // The timer goes first, so no tick can reach the shares while they are destroyed.
    FScrollUpdateTimer.reset();
    TLockGuard g(FLock);
    FShares.clear();
}

TShare* TShares::Find(const String& lShareDN) {
    const auto it = FShares.find(lShareDN);
    return it == FShares.end() ? nullptr : it->second.get();
}

bool TShares::WithShare(const String& lShareDN, const std::function<void(TShare&)>& lBody) {
    // The body runs with the lock held, which keeps a Delete on another thread from destroying the
    // share under it. The result says only whether the share exists, not whether the body achieved
    // anything.
    TLockGuard g(FLock);
    TShare* s = Find(lShareDN);
    if (!s) return false;
    lBody(*s);
    return true;
}

bool TShares::IsScrollUpdateEnabled() const {
    return FScrollUpdateTimer->GetEnabled();
}

String TShares::GetDesktopShareDN() {
    return Guarded(this, u"GetDesktopShareDN", String(), [&] {
        TLockGuard g(FLock);
        const String self = FConference->GetDN();
        for (const auto& [dn, s] : FShares)
            if (s->GetShareType() == shDesktop && FConference->GetShareOwner(dn) == self) return dn;
        return String();
    });
}

void TShares::MakeActive(const String& lShareDN) {
    FActiveShareDN = lShareDN;
    FConference->SetActiveMediaShare(false);
}

bool TShares::Add(const String& lShareDN, bool lIsStored, TCSAction lCSAction) {
    return Guarded(this, u"Add", false, [&] {
        TLockGuard g(FLock);
        if (Find(lShareDN)) return false;
        // Tested before the insert, while an empty list still tells that this is the first share;
        // later shares do not become active by being added.
        if (FShares.empty()) MakeActive(lShareDN);
        auto share = std::make_unique<TShare>(this, lShareDN, lIsStored, lCSAction);
        IViewShare* view = nullptr;
        // The view is built around the bare TShare pointer before the share is in the list, so a
        // lookup by DN during this call does not find it yet. Initialize follows because it needs
        // the finished view.
        if (FView) FView->CreateShareView(FConference, share.get(), view);
        share->Initialize(view);
        FShares.emplace(lShareDN, std::move(share));
        FScrollUpdateTimer->SetEnabled(true);
        return true;
    });
}

bool TShares::Delete(const String& lShareDN) {
    return Guarded(this, u"Delete", false, [&] {
        String next;
        {
            // The lock covers only the removal and the choice of a successor; the switch is
            // announced after its release, because ShowToEveryone takes FLock itself.
            TLockGuard g(FLock);
            const auto it = FShares.find(lShareDN);
            if (it == FShares.end()) return false;
            // The view is released while its TShare still exists; erase destroys the share right
            // after.
            if (IViewShare* v = it->second->GetView()) v->ReleaseShareView();
            FShares.erase(it);
            if (FShares.empty()) FScrollUpdateTimer->SetEnabled(false);
            if (lShareDN != FActiveShareDN) return true;
            if (!FShares.empty()) next = FShares.begin()->first;
        }
        if (!next.empty()) {
            MakeActive(next);
            ShowToEveryone(next);
        }
        return true;
    });
}

std::vector<String> TShares::GetDNs() {
    return Guarded(this, u"GetDNs", std::vector<String>(), [&] {
        // The keys are copied under the lock, so a caller can go through the result while shares
        // come and go.
        TLockGuard g(FLock);
        std::vector<String> dns;
        for (const auto& [dn, s] : FShares)
            dns.push_back(dn);
        return dns;
    });
}

void TShares::ActivateShare(const String& lShareDN) {
    Guarded(this, u"ActivateShare", [&] {
        MakeActive(lShareDN);
        ShowToEveryone(lShareDN);
        if (lShareDN == cWelcomePageDN) return;
        if (FLayoutHooks.SetZoom) FLayoutHooks.SetZoom();
        BringLiveShareToFront(lShareDN);
    });
}

void TShares::Show(const String& lShareDN) {
    Guarded(this, u"Show", [&] {
        // An empty DN means the welcome page as well. Unlike ActivateShare, this method does not
        // call ShowToEveryone, and an unknown DN leaves the active share unchanged.
        if (lShareDN.empty() || lShareDN == cWelcomePageDN) {
            if (FView) FView->ActivateWelcomePage();
            return;
        }
        TLockGuard g(FLock);
        TShare* s = Find(lShareDN);
        if (!s) return;
        MakeActive(lShareDN);
        if (s->GetView()) s->GetView()->ActivateShare();
    });
}

void TShares::ShowToEveryone(const String& lShareDN) {
    Guarded(this, u"ShowToEveryone", [&] {
        if (FConference->GetUserPrivileges(FConference->GetDN()).Contains(prControlFocus)) {
            int32_t page = 0, step = 0;
            {
                TLockGuard g(FLock);
                TShare* s = Find(lShareDN);
                if (s && s->GetIsDocumentShare()) {
                    page = FConference->GetSharePage(lShareDN);
                    step = FConference->GetShareStep(lShareDN);
                }
            }
            // Sent after the lock is released. Shares without pages, and DNs not in the list such
            // as the welcome page, go out with page 0 and step 0.
            FConference->SetShareShow(lShareDN, page, step);
            return;
        }
        WithShare(lShareDN, [](TShare& s) {
            if (s.GetView()) s.GetView()->UpdateControls();
        });
    });
}

void TShares::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TLockGuard g(FLock);
        for (const auto& [dn, s] : FShares)
            if (s->GetView()) s->GetView()->UpdateControls();
    });
}

void TShares::Paint(const String& lShareDN) {
    Guarded(this, u"Paint", [&] {
        WithShare(lShareDN, [](TShare& s) {
            if (s.GetView()) s.GetView()->InvalidateShare();
        });
    });
}

int32_t TShares::GetZoom(const String& lShareDN) {
    return Guarded(this, u"GetZoom", 0, [&] {
        int32_t zoom = 0;
        WithShare(lShareDN, [&](TShare& s) {
            if (s.GetView()) zoom = s.GetView()->GetZoom();
        });
        return zoom;
    });
}

bool TShares::SetZoom(const String& lShareDN, int32_t lZoom) {
    return Guarded(this, u"SetZoom", false, [&] {
        return WithShare(lShareDN, [&](TShare& s) {
            // True means the share is in the list, even if it has no view to zoom.
            if (s.GetView()) s.GetView()->SetZoom(lZoom);
        });
    });
}

void TShares::GetScroll(const String& lShareDN, float& lHScroll, float& lVScroll) {
    lHScroll = 0;
    lVScroll = 0;
    Guarded(this, u"GetScroll", [&] { WithShare(lShareDN, [&](TShare& s) { s.GetScroll(lHScroll, lVScroll); }); });
}

bool TShares::SetScroll(const String& lShareDN, const String& lOriginator, float lHScroll, float lVScroll) {
    return Guarded(this, u"SetScroll", false, [&] {
        return WithShare(lShareDN, [&](TShare& s) { s.SetScroll(lOriginator, lHScroll, lVScroll); });
    });
}

void TShares::SetPointerPosition(const String& lShareDN, int32_t lX, int32_t lY) {
    Guarded(this, u"SetPointerPosition",
            [&] { WithShare(lShareDN, [&](TShare& s) { s.SetPointerPosition(lX, lY, 0); }); });
}

void TShares::BringLiveShareToFront(const String& lShareDN) {
    Guarded(this, u"BringLiveShareToFront", [&] {
        const TShareType t = FConference->GetShareType(lShareDN);
        if (t != shApplication && t != shWebBrowser) return;
        if (const uintptr_t w = FConference->GetShareLiveWindow(lShareDN)) XActivateWindow(uint32_t(w));
    });
}

void TShares::ShareLiveStopWithConfirmation(const String& lShareDN) {
    Guarded(this, u"ShareLiveStopWithConfirmation", [&] {
        WithShare(lShareDN, [](TShare& s) {
            if (s.GetView()) s.GetView()->ShareLiveStopWithConfirmation();
        });
    });
}

void TShares::ShareLiveSaveRequest(const String& lShareDN, TvxBitmap* lShareBitmap) {
    Guarded(this, u"ShareLiveSaveRequest", [&] {
        WithShare(lShareDN, [&](TShare& s) {
            if (s.GetView()) s.GetView()->ShareLiveSaveRequest(lShareBitmap);
        });
    });
}

bool TShares::KeyDown(const String& lShareDN, uint16_t lKey) {
    return Guarded(this, u"KeyDown", false, [&] {
        bool handled = false;
        WithShare(lShareDN, [&](TShare& s) {
            if (!s.GetView()) return;
            if (s.GetIsLiveShare()) {
                if (!FConference->GetShareControl(lShareDN)) return;
                FConference->SetShareKeyDown(lShareDN, lKey);
                // Only a key sent to a controlled share counts as handled; the page keys below
                // turn the page and still return false.
                handled = true;
            } else if (s.GetShareType() == shDocument) {
                // Space, right and down go forward; left and up back.
                if (lKey == 32 || lKey == 39 || lKey == 40)
                    s.GoToNextPage();
                else if (lKey == 37 || lKey == 38)
                    s.GoToPreviousPage();
            }
        });
        return handled;
    });
}

bool TShares::KeyUp(const String& lShareDN, uint16_t lKey) {
    return Guarded(this, u"KeyUp", false, [&] {
        bool handled = false;
        WithShare(lShareDN, [&](TShare& s) {
            if (!s.GetIsLiveShare() || !FConference->GetShareControl(lShareDN)) return;
            FConference->SetShareKeyUp(lShareDN, lKey);
            // The controlled computer would keep Ctrl down after an AltGr, which Windows sends as Ctrl+Alt.
            if (lKey == 18) FConference->SetShareKeyUp(lShareDN, 17);
            handled = true;
        });
        return handled;
    });
}

bool TShares::Clipboard(const String& lShareDN, const String& lText) {
    return Guarded(this, u"Clipboard", false, [&] {
        bool sent = false;
        WithShare(lShareDN, [&](TShare& s) {
            if (!s.GetIsLiveShare() || !FConference->GetShareControl(lShareDN)) return;
            // The text goes to the other end of the control session: the owner sends it to the
            // participant in control, and anyone else sends it to the owner. AnsiSameText ignores
            // case, so a DN in different case still counts as the owner's.
            const String owner = FConference->GetShareOwner(lShareDN);
            const String to =
                AnsiSameText(owner, FConference->GetDN()) ? FConference->GetShareLiveControlDN(lShareDN) : owner;
            FConference->SetShareClipboard(lShareDN, to, lText);
            sent = true;
        });
        return sent;
    });
}

void TShares::UpdateClipboard(const String& lShareDN, const String& lText) {
    Guarded(this, u"UpdateClipboard", [&] {
        WithShare(lShareDN, [&](TShare& s) {
            if (s.GetView() && FConference->GetShareControl(lShareDN)) s.GetView()->SetClipboardText(lText);
        });
    });
}

void TShares::DownloadProgress(const String& lShareDN, int32_t lPercent) {
    Guarded(this, u"DownloadProgress", [&] { WithShare(lShareDN, [&](TShare& s) { s.DownloadProgress(lPercent); }); });
}

void TShares::DownloadEnd(const String& lShareDN) {
    Guarded(this, u"DownloadEnd", [&] { WithShare(lShareDN, [&](TShare& s) { s.DownloadEnd(); }); });
}

void TShares::HandleMouseMove(const String& lShareDN, int32_t lX, int32_t lY) {
    Guarded(this, u"HandleMouseMove", [&] { WithShare(lShareDN, [&](TShare& s) { s.HandleMouseMove(lX, lY); }); });
}

void TShares::HandleMouseDown(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton,
                              TShiftState lShift) {
    Guarded(this, u"HandleMouseDown",
            [&] { WithShare(lShareDN, [&](TShare& s) { s.HandleMouseDown(lX, lY, lButton, lShift); }); });
}

void TShares::HandleMouseUp(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift) {
    Guarded(this, u"HandleMouseUp",
            [&] { WithShare(lShareDN, [&](TShare& s) { s.HandleMouseUp(lX, lY, lButton, lShift); }); });
}

bool TShares::ConfirmedCSAction(const String& lShareDN) {
    return Guarded(this, u"ConfirmedCSAction", false, [&] {
        bool confirmed = false;
        WithShare(lShareDN, [&](TShare& s) { confirmed = s.GetCSActionConfirmed(); });
        return confirmed;
    });
}

void TShares::NotifyLiveShareSaved(const String& lShareDN, const String& lFileName, int32_t lResult) {
    Guarded(this, u"NotifyLiveShareSaved", [&] {
        WithShare(lShareDN, [&](TShare& s) {
            if (s.GetView()) s.GetView()->NotifySaveResult(lFileName, lResult);
        });
    });
}

void TShares::NotifyLiveShareSnapshotDone(const String& lShareDN, int32_t lResult) {
    Guarded(this, u"NotifyLiveShareSnapshotDone", [&] {
        WithShare(lShareDN, [&](TShare& s) {
            if (s.GetView()) s.GetView()->NotifySnapshotResult(lResult);
        });
    });
}

void TShares::NotifyLiveSharePrintFailed(const String& lShareDN, int32_t lError) {
    Guarded(this, u"NotifyLiveSharePrintFailed", [&] {
        WithShare(lShareDN, [&](TShare& s) {
            if (s.GetView()) s.GetView()->NotifyPrintResult(lError);
        });
    });
}

bool TShares::Rotate(const String& lShareDN, int32_t lRotateAngle, int32_t lPage) {
    bool done = false;
    // The flag is set by the body because WithShare's own result would be true even when the angle
    // did not change.
    WithShare(lShareDN, [&](TShare& s) { done = s.Rotate(lRotateAngle, lPage); });
    return done;
}

bool TShares::RotateCW(const String& lShareDN, int32_t lPage) {
    bool done = false;
    WithShare(lShareDN, [&](TShare& s) { done = s.RotateCW(lPage); });
    return done;
}

bool TShares::RotateCCW(const String& lShareDN, int32_t lPage) {
    bool done = false;
    WithShare(lShareDN, [&](TShare& s) { done = s.RotateCCW(lPage); });
    return done;
}

int32_t TShares::GetRotate(const String& lShareDN, int32_t lPage) {
    int32_t angle = 0;
    WithShare(lShareDN, [&](TShare& s) { angle = s.GetRotateAngle(lPage); });
    return angle;
}

int32_t TShares::GetActiveSharePage() {
    return Guarded(this, u"GetActiveSharePage", 0, [&] {
        int32_t page = 0;
        // The page comes from the share's own FPage, not from the conference; 0 is returned when
        // the active DN is not in the list.
        WithShare(FActiveShareDN, [&](TShare& s) { page = s.GetPage(); });
        return page;
    });
}

String TShares::GetTranslatedShareCN(const String& lShareDN) {
    return Guarded(this, u"GetTranslatedShareCN", String(), [&] {
        // Takes no lock, so TShare can call it from inside a WithShare body.
        const String cn = FConference->GetShareCN(lShareDN);
        const TShareType t = FConference->GetShareType(lShareDN);
        for (const TShareType k : cKindWordTypes) {
            if (k != t) continue;
            const String word = String(KindWord(k)) + u":";
            // Only the kind word is translated. For "Desktop: Main" the word with its colon has 8
            // characters, so substr(7) keeps ": Main" and the translated word goes in front. A
            // name that does not begin with the word of its own type is returned unchanged.
            if (cn.compare(0, word.size(), word) == 0) return Tr(KindWord(k)) + cn.substr(word.size() - 1);
        }
        return cn;
    });
}

void TShares::ScrollUpdateTimerTimer(TObject*) {
    Guarded(this, u"ScrollUpdateTimerTimer", [&] {
        // Only the active share is checked, so its view alone reports scrolling and only its
        // delayed mouse moves are sent.
        if (FActiveShareDN == cWelcomePageDN) return;
        WithShare(FActiveShareDN, [](TShare& s) { s.CheckScroll(); });
    });
}
