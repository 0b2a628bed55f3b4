/*
 * Keeps a list of tiles keyed by user DN and turns calls on a DN into calls on that user's view.
 * Many methods go through WithVideo, which takes FLock, looks the tile up and runs a small lambda
 * on it, so an unknown DN is silently ignored. Floating and switching also report to the layout
 * link, fetched afresh through the owner. Paint takes a longer way: it queues a notification, and
 * DoPaint looks the tile up when that runs. Area setters drop unchanged values, store the new one
 * and then tell the view, some also raising a dispatcher event.
 */
#include "client/logic/HX.Video.h"

#include <algorithm>

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"

namespace {

// A hidden tab is reported this small, so the sender codes it at the lowest size.
constexpr int32_t cHiddenTabSide = 10;

} // namespace

// ---------------------------------------------------------------- TVideo

TVideo::TVideo(TVideos* lOwner, const String& lUserCN, const String& lUserDN, IViewVideo* lView)
    : FOwner(lOwner), FView(lView), FUserDN(lUserDN), FUserCN(lUserCN) {
    // The view may be null; the tile then still keeps its names, bounds and flags. The name
    // reaches the view before Add puts the tile in the owner's list.
    if (FView) FView->SetUserCN(lUserCN);
}

TVideo::~TVideo() {
    if (FView) FView->ReleaseView();
    FView = nullptr;
}

void TVideo::SetUserCN(const String& v) {
    FUserCN = v;
    if (FView) FView->SetUserCN(v);
}

void TVideo::SetState(TVideoState v) {
    FState = v;
    if (FView) FView->SetVideoState(v);
}

// Unlike the video state, the audio state is not kept in the tile: without a view it is dropped.
void TVideo::SetAudioState(TAudioState v) {
    if (FView) FView->SetAudioState(v);
}

bool TVideo::GetDocked() const {
    return !FView || !FView->IsFloating();
}

void TVideo::Paint() {
    if (FView) FView->PaintView();
}

void TVideo::UpdateSourceSize() {
    if (FView) FView->UpdateSourceSize();
}

// Docks without telling the layout link; SwitchFloat is the path that reports a dock.
void TVideo::Dock(bool lForce) {
    if (FView && (lForce || !FExcludeFollowLayout)) FView->Dock();
}

// Does nothing when the view already floats, so a repeated call sends no second float message.
// FExcludeFollowLayout plays no part here; it holds back an unforced Dock.
void TVideo::Float() {
    if (!FView || FView->IsFloating()) return;
    TRect bounds = FView->GetBounds();
    const TPoint at = FView->GetScreenPosition();
    // Keeps the size but takes the tile's present place on screen as the corner: bounds
    // (5,5,325,245) are 320 x 240, so at screen position (100,200) they become (100,200,420,440).
    bounds = Rect(at.X, at.Y, at.X + bounds.Width(), at.Y + bounds.Height());
    IVideoLayoutLink* layout = FOwner->Layout();
    // The tile's own float is not a change to lead with; the message below says it once.
    if (layout) layout->SetAllowFollowing(false);
    // Following is off from here on, so both ways out must turn it on again. The handler does so
    // for a throw and passes the exception on; no float message is sent then.
    try {
        FView->Float(true, bounds);
        if (layout) layout->UpdateVideos();
    } catch (...) {
        if (layout) layout->SetAllowFollowing(true);
        throw;
    }
    // Following is allowed again first, so that SetVideoFloat is not sent while it is off.
    if (layout) {
        layout->SetAllowFollowing(true);
        layout->SetVideoFloat(FUserDN, FView);
    }
}

// Docks through the view directly, so a tile excluded from following docks too. The layout is
// updated before SetVideoDock reports the change, the same order as in Float.
void TVideo::SwitchFloat() {
    if (!FView) return;
    if (!FView->IsFloating()) {
        Float();
        return;
    }
    FView->Dock();
    if (IVideoLayoutLink* layout = FOwner->Layout()) {
        layout->UpdateVideos();
        layout->SetVideoDock(FUserDN);
    }
}

// Reports even without a view: the link then gets a null view and the docked state.
void TVideo::SendLayout() {
    if (IVideoLayoutLink* layout = FOwner->Layout())
        layout->SetVideoLayout(FUserDN, FView, FView && FView->IsFloating());
}

// ---------------------------------------------------------------- TVideos

TVideos::TVideos(IViewVideos* lView, TVideoLayoutLinkSource lLayout, std::function<String(const String&)> lCN,
                 std::function<String()> lMyDN)
    : FView(lView), FLayout(std::move(lLayout)), FCN(std::move(lCN)), FMyDN(std::move(lMyDN)) {}

// The queued paints are bound to this object, so they go first; one left behind could call DoPaint
// on a destroyed presenter. The tiles are then freed under the lock, releasing their views.
TVideos::~TVideos() {
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TVideos::DoPaint));
    TLockGuard g(FLock);
    FVideos.clear();
}

// Linear search; null when the user has no tile. The pointer is good only while the caller keeps
// FLock, as Delete may free the tile afterwards.
TVideo* TVideos::Find(const String& lUserDN) {
    const auto it = std::find_if(FVideos.begin(), FVideos.end(),
                                 [&](const std::unique_ptr<TVideo>& v) { return v->GetUserDN() == lUserDN; });
    return it == FVideos.end() ? nullptr : it->get();
}

// lAction runs with FLock held, so Delete on another thread cannot free the tile meanwhile; it
// must not keep the reference. A caller that needs to know about a missing user sets a default
// beforehand, as GetExcludeFollowLayout does.
void TVideos::WithVideo(const String& lUserDN, const std::function<void(TVideo&)>& lAction) {
    TLockGuard g(FLock);
    if (TVideo* v = Find(lUserDN)) lAction(*v);
}

bool TVideos::Add(const String& lUserDN) {
    TLockGuard g(FLock);
    // Checked before CreateVideoView, so a second Add for a user makes no view that no tile would
    // release.
    if (!FView || Find(lUserDN)) return false;
    IViewVideo* view = FView->CreateVideoView(lUserDN);
    const String cn = FCN ? FCN(lUserDN) : String();
    FVideos.push_back(std::make_unique<TVideo>(this, cn, lUserDN, view));
    return true;
}

bool TVideos::Delete(const String& lUserDN) {
    std::unique_ptr<TVideo> gone;
    TLockGuard g(FLock);
    const auto it = std::find_if(FVideos.begin(), FVideos.end(),
                                 [&](const std::unique_ptr<TVideo>& v) { return v->GetUserDN() == lUserDN; });
    if (it == FVideos.end()) return false;
    // The tile leaves the list before it is destroyed, so the list holds no emptied entry while
    // ReleaseView runs, still under the lock. FMainVideoUserDN is left alone even when it names
    // this user.
    gone = std::move(*it);
    FVideos.erase(it);
    gone.reset();
    return true;
}

bool TVideos::Exists(const String& lUserDN) {
    return Guarded(this, u"Exists", false, [&] {
        TLockGuard g(FLock);
        return Find(lUserDN) != nullptr;
    });
}

int32_t TVideos::Count() {
    TLockGuard g(FLock);
    return int32_t(FVideos.size());
}

std::vector<String> TVideos::GetDNs() {
    return Guarded(this, u"GetDNs", std::vector<String>(), [&] {
        TLockGuard g(FLock);
        std::vector<String> dns;
        for (const auto& v : FVideos)
            dns.push_back(v->GetUserDN());
        return dns;
    });
}

std::vector<TSmartVideoDisplayDimensions> TVideos::GetAllVideos() {
    return Guarded(this, u"GetAllVideos", std::vector<TSmartVideoDisplayDimensions>(), [&] {
        TLockGuard g(FLock);
        std::vector<TSmartVideoDisplayDimensions> list;
        for (const auto& v : FVideos) {
            TSmartVideoDisplayDimensions d{v->GetUserDN(), v->GetUserCN(), v->GetBounds(), v->GetOnScreen()};
            // Tiles other than the main user's keep their top left corner and shrink in this copy
            // alone: (10,20,330,260) becomes (10,20,20,30), while the bounds stored in the tile
            // stay as they are.
            if (FStyle == vsTabs && v->GetUserDN() != FMainVideoUserDN)
                d.DisplayBounds = Rect(d.DisplayBounds.Left, d.DisplayBounds.Top, d.DisplayBounds.Left + cHiddenTabSide,
                                       d.DisplayBounds.Top + cHiddenTabSide);
            list.push_back(d);
        }
        return list;
    });
}

void TVideos::SetDisplayBounds(const String& lUserDN, const TRect& lBounds) {
    WithVideo(lUserDN, [&](TVideo& v) { v.SetBounds(lBounds); });
}

bool TVideos::GetExcludeFollowLayout(const String& lUserDN) {
    bool exclude = false;
    WithVideo(lUserDN, [&](TVideo& v) { exclude = v.GetExcludeFollowLayout(); });
    return exclude;
}

bool TVideos::IsExcludeFollowLayout(const String& lUserDN) {
    return Guarded(this, u"IsExcludeFollowLayout", false, [&] {
        // Asks without waiting, where GetExcludeFollowLayout would block. The lock is taken by
        // hand, so a return added between here and Leave would keep it held.
        if (!FLock.TryEnter()) return false;
        const TVideo* v = Find(lUserDN);
        const bool exclude = v && v->GetExcludeFollowLayout();
        FLock.Leave();
        return exclude;
    });
}

void TVideos::SetExcludeFollowLayout(const String& lUserDN, bool lExclude) {
    WithVideo(lUserDN, [&](TVideo& v) { v.SetExcludeFollowLayout(lExclude); });
}

bool TVideos::IsDocked(const String& lUserDN) {
    bool docked = false;
    WithVideo(lUserDN, [&](TVideo& v) { docked = v.GetDocked(); });
    return docked;
}

// Not the opposite of IsDocked: for a user without a tile both answer false.
bool TVideos::IsFloated(const String& lUserDN) {
    bool floated = false;
    WithVideo(lUserDN, [&](TVideo& v) { floated = !v.GetDocked(); });
    return floated;
}

// True with no tiles at all, as is IsNoVideoFloated. A tile without a view counts as docked.
bool TVideos::IsNoVideoDocked() {
    return Guarded(this, u"IsAllVideoFloating", false, [&] {
        TLockGuard g(FLock);
        return std::none_of(FVideos.begin(), FVideos.end(), [](const auto& v) { return v->GetDocked(); });
    });
}

bool TVideos::IsNoVideoFloated() {
    return Guarded(this, u"IsAllVideoFloating", false, [&] {
        TLockGuard g(FLock);
        return std::all_of(FVideos.begin(), FVideos.end(), [](const auto& v) { return v->GetDocked(); });
    });
}

void TVideos::Dock(const String& lUserDN, bool lForce) {
    WithVideo(lUserDN, [&](TVideo& v) { v.Dock(lForce); });
}

void TVideos::Float(const String& lUserDN) {
    WithVideo(lUserDN, [&](TVideo& v) { v.Float(); });
}

void TVideos::SwitchFloat(const String& lUserDN) {
    WithVideo(lUserDN, [&](TVideo& v) { v.SwitchFloat(); });
}

void TVideos::SendLayout() {
    TLockGuard g(FLock);
    for (const auto& v : FVideos)
        v->SendLayout();
}

void TVideos::SetToForeground(const String& lUserDN) {
    if (FView) FView->SetToForeGound(lUserDN);
}

// Answers true even when there is no view to update.
bool TVideos::UpdateLayout() {
    if (FView) FView->UpdateLayout();
    return true;
}

// While a notification with the same method and DN waits, another is not added, so ten calls in a
// row give one PaintView. The tile is not looked up here, so a DN without one is queued too.
void TVideos::Paint(const String& lUserDN) {
    Guarded(this, u"Paint", [&] {
        const TvxNotificationProc proc = MakeMethod(this, &TVideos::DoPaint);
        const TValue param(lUserDN);
        if (!TvxNotificationCenter::Exists(param, false, proc)) TvxNotificationCenter::AddNotification(proc, param);
    });
}

// Finds the tile at run time, so a user deleted since Paint is passed over.
void TVideos::DoPaint(const TValue& lParam) {
    Guarded(this, u"DoPaint", [&] { WithVideo(lParam.AsString(), [](TVideo& v) { v.Paint(); }); });
}

void TVideos::UpdateState(const String& lUserDN, TVideoState lState) {
    WithVideo(lUserDN, [&](TVideo& v) { v.SetState(lState); });
}

void TVideos::UpdateAudioState(const String& lUserDN, TAudioState lState) {
    WithVideo(lUserDN, [&](TVideo& v) { v.SetAudioState(lState); });
}

void TVideos::UpdateAudioConferenceType(const String& lUserDN, TAudioConferenceType lType) {
    WithVideo(lUserDN, [&](TVideo& v) {
        if (v.GetView()) v.GetView()->UpdateAudioConferenceType(lType);
    });
}

void TVideos::UpdateIntercallState(const String& lUserDN, bool lMuted) {
    WithVideo(lUserDN, [&](TVideo& v) {
        if (v.GetView()) v.GetView()->UpdateIntercallState(lMuted);
    });
}

// Hands the rectangle straight to the view. Unlike Float, it neither works out screen coordinates
// nor tells the layout link.
void TVideos::UpdateFloatBounds(const String& lUserDN, bool lForceFloat, const TRect& lBounds) {
    WithVideo(lUserDN, [&](TVideo& v) {
        TRect bounds = lBounds;
        if (v.GetView()) v.GetView()->Float(lForceFloat, bounds);
    });
}

void TVideos::UpdateUserCN(const String& lUserDN, const String& lUserCN) {
    bool found = false;
    WithVideo(lUserDN, [&](TVideo& v) {
        v.SetUserCN(lUserCN);
        found = true;
    });
    // Raised after WithVideo has let go of FLock, so a handler can call back into the presenter. A
    // DN without a tile raises nothing.
    if (found) EventDispatcher()->NotifyEvent(this, cEventVideoUserCNChanged, lUserDN);
}

// Concerns the local user's own tile: FMyDN supplies the DN, and nothing happens when that user
// has no tile.
void TVideos::UpdateAudioType(TAudioType lAudioType, bool lSelfControl) {
    Guarded(this, u"UpdateAudioType", [&] {
        WithVideo(FMyDN ? FMyDN() : String(), [&](TVideo& v) {
            if (v.GetView()) v.GetView()->UpdateAudioType(lAudioType, lSelfControl);
        });
    });
}

void TVideos::UpdateVideoType(TVideoType lVideoType, bool lSelfControl) {
    Guarded(this, u"UpdateVideoType", [&] {
        WithVideo(FMyDN ? FMyDN() : String(), [&](TVideo& v) {
            if (v.GetView()) v.GetView()->UpdateVideoType(lVideoType, lSelfControl);
        });
    });
}

// Reaches every tile that has a view, whereas NotifyUpdatedPrivileges reaches just the tile of the
// named user.
void TVideos::NotifyUpdatedMyPrivileges() {
    TLockGuard g(FLock);
    for (const auto& v : FVideos)
        if (v->GetView()) v->GetView()->UpdateMyPrivileges();
}

void TVideos::NotifyUpdatedMyUserLevel() {
    TLockGuard g(FLock);
    for (const auto& v : FVideos)
        if (v->GetView()) v->GetView()->UpdateMyUserLevel();
}

void TVideos::NotifyUpdatedPrivileges(const String& lUserDN) {
    WithVideo(lUserDN, [](TVideo& v) {
        if (v.GetView()) v.GetView()->UpdatePrivileges();
    });
}

void TVideos::SetStyle(TVideoStyle v) {
    if (v == FStyle) return;
    const TVideoStyle old = FStyle;
    // Stored before the view is told, so a view that reads GetStyle during the update sees the new
    // style; the old one is passed along.
    FStyle = v;
    if (FView) FView->UpdateVideoStyle(old, v);
    EventDispatcher()->NotifyEvent(this, cEventVideoStyleChanged);
}

void TVideos::SetAspectRatio(TVideoAspectRatio v) {
    if (v == FAspectRatio) return;
    FAspectRatio = v;
    if (FView) FView->SetAspectRatio(v);
}

void TVideos::SetPIPRatio(float v) {
    // An exact comparison without a range check: a differing value is stored and passed on as it
    // is.
    if (v == FPIPRatio) return;
    FPIPRatio = v;
    if (FView) FView->SetPIPRatio(v);
}

void TVideos::SetShowNames(bool v) {
    if (v == FShowNames) return;
    FShowNames = v;
    if (FView) FView->UpdateShowNames();
}

void TVideos::SetMainVideoUserDN(const String& v) {
    // Setting the same user again is silent, and a user without a tile is refused. Exists takes
    // and drops FLock itself, so the view and the event handlers below are called without it.
    if (v == FMainVideoUserDN || !Exists(v)) return;
    FMainVideoUserDN = v;
    if (FView) FView->UpdateMainUserDN(v);
    EventDispatcher()->NotifyEvent(this, cEventMainVideoUserChanged);
}
