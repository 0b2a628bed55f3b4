// The layout manager: areas and the loading of layouts into the main window, the video relayout and the
// shown-video report, the meeting layout and the local layout, and follow-my-layout's messages both ways.
#include "client/logic/HX.LayoutManager.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.Chat.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.View.Layout.h"
#include "common/Shared.Settings.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

// Works out how the side menu, share, video and chat panes divide the main window, loads that into
// the view and mirrors it between the conference's clients. A layout change runs from SetLayout
// through LoadLayout and AdjustLayoutData to the view, while UpdateVideos only arms a timer that
// lays out the videos later. When Following() holds, setters also write one message at a time into
// the shared FSetter, begun by BeginMessage and finished by Send. Incoming bytes pass through
// Receive and Dispatch with following paused, so setters reached on the way stay silent. The
// relative sizes are kept as fractions and stored with the local layout.
TvxLayoutManager* gLayoutManager = nullptr; // main thread

const char16_t* const cCreateError =
    u"Do not create a TvxLayoutManager object manually. Use the global LayoutManager function instead.";

// Keys of the layout messages.
constexpr int32_t cKeyType = 100;
// Carries the sending manager's FSelf, so that Dispatch can tell this client's own docking records
// and rectangles when they come back.
constexpr int32_t cKeySender = 99;
constexpr int32_t cKey0 = 0;
constexpr int32_t cKey1 = 1;
constexpr int32_t cKey2 = 2;
constexpr int32_t cKey3 = 3;
constexpr int32_t cKey4 = 4;
constexpr int32_t cKey5 = 5;
// Types from here on are not ours and are ignored.
constexpr int32_t cFirstUnknownType = 20;
// A floating tile's rectangle is its client area less this on each side.
constexpr int32_t cTileBorder = 4;
// Upper bounds for numbers that Dispatch and RestoreLocalLayout cast to an enum. Each must stay
// the last value of its enum, or values above it are refused or clamped.
constexpr TVideoStyle cLastStyle = vsConversation;
constexpr TVideoAspectRatio cLastAspectRatio = va16x9Cropped;
constexpr uint8_t cLastSideMenuType = 3;

// Styles for which a style message also names a user. SendVideoStyle and Dispatch both ask here,
// so the writer and the reader agree on when key 1 counts.
bool HasMainUser(TVideoStyle lStyle) {
    return lStyle == vsTabs || lStyle == vsPIP || lStyle == vsComposition;
}

// Cuts toward zero, 2.9 to 2 and -2.9 to -2, so a computed pane does not get a pixel more than its
// share. The value must fit an int32_t.
int32_t Trunc(double v) {
    return int32_t(std::trunc(v));
}

// Holds AllowFollowing cleared for a scope, also when the scope fails.
class TFollowingPause {
  public:
    explicit TFollowingPause(TvxLayoutManager& lManager) : FManager(lManager) { FManager.SetAllowFollowing(false); }
    // Sets true whatever the value was before, so these scopes must not be nested: the end of the
    // inner one would switch following on for the rest of the outer one.
    ~TFollowingPause() { FManager.SetAllowFollowing(true); }
    TFollowingPause(const TFollowingPause&) = delete;
    TFollowingPause& operator=(const TFollowingPause&) = delete;

  private:
    TvxLayoutManager& FManager;
};

// Gives a variable another value for a scope and puts the old one back at its end, also when an
// exception leaves the scope. As the old value is saved, these scopes can be nested.
template <class T> class TValueScope {
  public:
    TValueScope(T& lTarget, T lValue) : FTarget(lTarget), FOld(lTarget) { FTarget = lValue; }
    ~TValueScope() { FTarget = FOld; }
    TValueScope(const TValueScope&) = delete;
    TValueScope& operator=(const TValueScope&) = delete;

  private:
    // A reference, so the target must outlive the scope; here the targets are fields of the
    // manager.
    T& FTarget;
    T FOld;
};

// A rectangle of a message (keys 1 to 4 in world coordinates of the monitor in key 5) in screen pixels;
// false when a key is missing.
bool ReadRect(const TvxExtensibleStringGetter& r, TRect& lScreen) {
    int32_t v[5] = {};
    for (int32_t k = cKey1; k <= cKey5; ++k)
        if (!r.TryGetInteger(k, v[k - 1])) return false;
    // The index selects the monitor for the conversion below, so a negative one is refused before
    // it is used.
    if (v[4] < 0) return false;
    // Keys 3 and 4 hold width and height, while Rect takes right and bottom: 10, 20, 300, 200
    // becomes Rect(10, 20, 310, 220).
    lScreen = WorldRectToScreen(Rect(v[0], v[1], v[0] + v[2], v[1] + v[3]), v[4]);
    return true;
}

} // namespace

// ---------------------------------------------------------------- life

void TvxLayoutManager::Create() {
    // Throws on every call; instances come from CreateInstance or from LayoutManager().
    throw Exception(cCreateError);
}

// The caller owns the result. It is not entered as the global manager, so MainFormClosing leaves
// it alone.
std::unique_ptr<TvxLayoutManager> TvxLayoutManager::CreateInstance(TLayoutManagerLinks lLinks) {
    return std::unique_ptr<TvxLayoutManager>(new TvxLayoutManager(std::move(lLinks)));
}

// FSelf is a new GUID for each instance, which is what tells two managers' messages apart. The
// video update timer starts switched off because UpdateVideos arms it on demand. The timers and
// the event call back into this object, so the destructor has to undo the event registration.
TvxLayoutManager::TvxLayoutManager(TLayoutManagerLinks lLinks)
    : FLinks(std::move(lLinks)), FSetter(std::make_unique<TvxExtensibleStringSetter>()),
      FSelf(GUIDToString(TGUID::NewGuid())), FVideoUpdateTimer(std::make_unique<TLogicTimer>()),
      FVideoDimensionsSendUpdateTimer(std::make_unique<TLogicTimer>()) {
    FVideoUpdateTimer->SetEnabled(false);
    FVideoUpdateTimer->SetInterval(cVideoUpdateIntervalMs);
    FVideoUpdateTimer->OnTimer = MakeMethod(this, &TvxLayoutManager::VideoUpdateTimer);
    FVideoDimensionsSendUpdateTimer->SetInterval(cVideoDimensionsIntervalMs);
    FVideoDimensionsSendUpdateTimer->OnTimer = MakeMethod(this, &TvxLayoutManager::VideoDimensionsTimer);
    EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &TvxLayoutManager::MainFormClosing));
}

TvxLayoutManager::~TvxLayoutManager() {
    // Covers a global manager deleted by other means than MainFormClosing, so that LayoutManager()
    // does not hand out a dangling pointer.
    if (gLayoutManager == this) gLayoutManager = nullptr;
    EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &TvxLayoutManager::MainFormClosing));
    FVideoDimensionsSendUpdateTimer->SetEnabled(false);
}

void TvxLayoutManager::MainFormClosing(TObject*, const String&) {
    if (gLayoutManager != this) return; // a manager made for a test has its own owner
    gLayoutManager = nullptr;
    // The global manager owns itself from LayoutManager() on and ends here. No member may be
    // touched after this line.
    delete this;
}

// A linked conference takes precedence over the data module's. The result can be null, and callers
// test it before use.
TvxConference* TvxLayoutManager::Engine() const {
    if (FLinks.Conference) return FLinks.Conference;
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

// Null while there is no video logic, so Videos() and its callers must cope with a client that has
// no videos at all.
TVideoLogic* TvxLayoutManager::Video() const {
    if (FLinks.VideoLogic) return FLinks.VideoLogic;
    return HasVideoLogic() ? VideoLogic() : nullptr;
}

TVideos* TvxLayoutManager::Videos() const {
    TVideoLogic* v = Video();
    return v ? v->GetVideos() : nullptr;
}

// The link, when set, decides alone; otherwise the conference logic does, and without one the
// feature counts as off.
bool TvxLayoutManager::VideoOn() const {
    if (FLinks.VideoFeatureOn) return FLinks.VideoFeatureOn();
    return HasConferenceLogic() && ConferenceLogic()->IsFeatureVideoAvailable();
}

bool TvxLayoutManager::ChatOn() const {
    if (FLinks.ChatFeatureOn) return FLinks.ChatFeatureOn();
    return HasConferenceLogic() && ConferenceLogic()->IsFeatureChatAvailable();
}

// Tells either the link or the chats, not both. Callers invoke it after the view has been told to
// float or dock.
void TvxLayoutManager::ChatFloatStateChanged(bool lFloating) {
    if (FLinks.ChatFloatStateChanged)
        FLinks.ChatFloatStateChanged(lFloating);
    else if (HasChatLogic() && ChatLogic()->GetChats())
        ChatLogic()->GetChats()->FloatStateChanged(lFloating);
}

// ---------------------------------------------------------------- properties

float TvxLayoutManager::GetNormalSideMenuWidth() const {
    // The stored fraction includes the splitter, which is taken off here: a site 1000 wide with
    // 0.25 gives 250 less cSplitter. SplitterMoved and AdjustLayoutData add the splitter back when
    // they store the fraction.
    return float(Docksite().cx) * FRelSideMenuWidth - cSplitter;
}

bool TvxLayoutManager::GetSideMenuOpen() const {
    return FViewLayout && FViewLayout->GetSideMenuWidth() != 0;
}

bool TvxLayoutManager::IsChatPanelFloating() const {
    return FViewLayout && FViewLayout->IsChatFloating();
}

bool TvxLayoutManager::IsVideoPanelFloating() const {
    return FViewLayout && FViewLayout->IsVideoAreaFloating();
}

// The timer's enabled state is itself the pending flag: UpdateVideos sets it and a finished
// VideoUpdateTimer clears it.
bool TvxLayoutManager::IsVideoUpdatePending() const {
    return FVideoUpdateTimer->GetEnabled();
}

// The gate for outgoing messages. Either the user has follow-my-layout checked or ApplyMyLayout is
// running, and in both cases a TFollowingPause overrides it and keeps the setters quiet.
bool TvxLayoutManager::Following() const {
    return FAllowFollowing && (FApplyLayout || (FViewLayout && FViewLayout->IsFollowMyLayoutChecked()));
}

// Gives 0 by 0 without a view, which is why code that divides by the site size tests it first.
TSize TvxLayoutManager::Docksite() const {
    TSize s{0, 0};
    if (FViewLayout) FViewLayout->GetDocksiteSize(s);
    return s;
}

// Needs a view; the callers check FViewLayout. The view fills in the panes on top of a fresh
// record made for the present site size.
TLayoutData TvxLayoutManager::CurrentLayoutData() {
    const TSize site = Docksite();
    TLayoutData d = NewLayoutData(FViewLayout->GetCurrentLayout(), site.cx, site.cy, FViewLayout->GetSideMenuWidth());
    FViewLayout->GetLayoutData(d);
    return d;
}

// ---------------------------------------------------------------- areas

TSize TvxLayoutManager::CalcSideMenuArea() {
    if (!FViewLayout) return {0, 0};
    const TSize site = Docksite();
    TSize classic{0, 0};
    FViewLayout->GetClassicMinSize(classic);
    // A closed menu takes no width, but the area keeps its full height below.
    const int32_t width = GetSideMenuOpen() ? std::max(Trunc(site.cx * double(FRelSideMenuWidth)), classic.cx) : 0;
    return {width, std::max(site.cy, classic.cy)};
}

// Size of the share pane for a layout, never under the view's minimum. With W 1300, S 300 and
// FRelShareWidth 0.75, styles 1 and 2 give 1000 * 0.75 = 750 of width and the full height. Style 3
// divides the height instead: H 800 with FRelShareHeight 0.75 gives 600. Layouts without a case
// here get 0 by 0.
TSize TvxLayoutManager::CalcShareArea(TScreenLayout lLayout) {
    if (!FViewLayout) return {0, 0};
    const TSize site = Docksite();
    const int32_t W = site.cx, H = site.cy;
    const float menu = FViewLayout->GetSideMenuWidth();
    // What the open menu takes from the width, splitter included. A closed menu has no splitter
    // either, so nothing is taken.
    const int32_t S = menu > 0 ? Trunc(menu) + cSplitter : 0;
    TSize min{0, 0};
    FViewLayout->GetVideoSplitterClientMinSize(min);
    switch (lLayout) {
    case loStyle1:
    case loStyle2:
        return {std::max(Trunc((W - S) * double(FRelShareWidth)), min.cx), std::max(H, min.cy)};
    case loStyle3:
        return {std::max(W - S, min.cx), std::max(Trunc(H * double(FRelShareHeight)), min.cy)};
    case loShare:
    case loClassic:
        return {std::max(W - S, min.cx), std::max(H, min.cy)};
    default:
        return {0, 0};
    }
}

// The video pane gets what the share pane and one splitter leave over, so it must use the same S
// as CalcShareArea. Continuing the numbers there, styles 1 and 2 leave 1300 - 300 - 750 = 250 less
// cSplitter. The minimum is applied last, so in a narrow window share and video together can
// exceed the site.
TSize TvxLayoutManager::CalcVideoArea(TScreenLayout lLayout) {
    if (!FViewLayout) return {0, 0};
    const TSize site = Docksite();
    const int32_t W = site.cx, H = site.cy;
    const float menu = FViewLayout->GetSideMenuWidth();
    const int32_t S = menu > 0 ? Trunc(menu) + cSplitter : 0;
    TSize min{0, 0};
    FViewLayout->GetVideoSplitterMinSize(min);
    switch (lLayout) {
    case loStyle1:
    case loStyle2: {
        const TSize share = CalcShareArea(lLayout);
        return {std::max(W - S - share.cx - cSplitter, min.cx), std::max(H, min.cy)};
    }
    case loStyle3: {
        const TSize share = CalcShareArea(lLayout);
        return {std::max(W - S, min.cx), std::max(H - share.cy - cSplitter, min.cy)};
    }
    case loVideo:
        return {std::max(W - S, min.cx), std::max(H, min.cy)};
    case loClassic: {
        TSize classic{0, 0};
        FViewLayout->GetClassicMinSize(classic);
        // In the classic layout the video sits in the menu's column above the classic pane. H 800
        // with FRelVideoHeight 0.25 asks for 200. The outer min is applied last, so when the
        // height is short the classic pane keeps its minimum and the video gives way, even below
        // its own minimum.
        const int32_t height =
            std::min(std::max(Trunc(H * double(FRelVideoHeight)), min.cy), H - cSplitter - classic.cy);
        return {std::max(Trunc(menu), min.cx), height};
    }
    default:
        return {0, 0};
    }
}

// ---------------------------------------------------------------- adjusting and loading

void TvxLayoutManager::AdjustLayoutData(TLayoutData& lData, bool lLoading) {
    if (!FViewLayout) return;
    // Taken before the view changes, as the floating panels to be kept are read from it further
    // down.
    const TLayoutData current = CurrentLayoutData();
    const TSize site = Docksite();
    TLayoutAreaData& menu = lData.Panes[cLayoutPaneSideMenu];
    TLayoutAreaData& video = lData.Panes[cLayoutPaneVideo];
    TLayoutAreaData& chat = lData.Panes[cLayoutPaneChat];
    TLayoutAreaData& further = lData.Panes[cLayoutPaneFurther];
    TLayoutAreaData& share = lData.Panes[cLayoutPaneShare];
    int32_t d = 0;
    // A record with a closed menu has width 0 and leaves FRelSideMenuWidth alone, so the menu
    // later opens at its former width.
    if (menu.Width > 0) {
        d = Trunc(menu.Width);
        // With its splitter, as a moved splitter keeps it and the menu opens at it less the splitter: the
        // width alone would narrow the menu by a splitter at every load.
        if (site.cx > 0) FRelSideMenuWidth = float(d + cSplitter) / float(site.cx);
        menu.Width = float(d);
        d += cSplitter;
    }
    // Remembers the size of a docked pane before hiding it. A pane that is already hidden or
    // floating does not overwrite the remembered normal size.
    const auto hide = [](TLayoutAreaData& p, TSize& lNormal) {
        if (p.State == lpsDocked) lNormal = {Trunc(p.Width), Trunc(p.Height)};
        p.State = lpsHidden;
    };
    // Chat stays only in a locked layout, and not in the pure share or video layouts, which have
    // no room beside their one pane.
    if (!FViewLayout->IsLayoutLocked() || lData.Layout == loShare || lData.Layout == loVideo)
        hide(chat, FNormalChatSize);
    TVideoLogic* logic = Video();
    // Must come before the floating check below: that check looks for a docked pane, so a video
    // hidden here is not brought back by it.
    if (!logic || !logic->IsMyVideoAvailable()) hide(video, FNormalVideoSize);
    if (!lLoading) {
        RoundLayoutData(lData);
        return;
    }
    const TLayoutAreaData& nowVideo = current.Panes[cLayoutPaneVideo];
    const TLayoutAreaData& nowChat = current.Panes[cLayoutPaneChat];
    // A panel the user has floated survives a change of layout: its whole current pane replaces
    // the docked one. The llDockVideos flag forces docking, and so does loVideo, where the video
    // is the layout itself.
    if (!FLoadFlags.Contains(llDockVideos) && lData.Layout != loVideo && nowVideo.State == lpsFloating &&
        video.State == lpsDocked)
        video = nowVideo;
    if (!FLoadFlags.Contains(llDockChats) && nowChat.State == lpsFloating && chat.State == lpsDocked) chat = nowChat;
    const bool divided = lData.Layout == loStyle1 || lData.Layout == loStyle2 || lData.Layout == loStyle3 ||
                         lData.Layout == loWebinar || lData.Layout == loClassic;
    // Divided layouts put the share on one side and stack video, chat and further in the remaining
    // column. With zero fractions the sizes in the record are kept.
    if (divided && FRelShareWidth > 0 && FRelVideoHeight > 0) {
        // Example: Width 1300, d 300 and FRelShareWidth 0.75 give s = 750, and rest = 250 less
        // cSplitter. With Height 800 and FRelVideoHeight 0.25, v is 200.
        const int32_t s = Trunc((lData.Width - d) * double(FRelShareWidth));
        const int32_t v = Trunc(lData.Height * double(FRelVideoHeight));
        const float rest = float(lData.Width - d - s - cSplitter);
        share.Width = float(s);
        if (chat.State != lpsFloating) chat.Width = rest;
        if (further.State != lpsFloating) further.Width = rest;
        if (video.State != lpsFloating && lData.Layout != loStyle3) video.Width = rest;
        if (video.State == lpsDocked) {
            video.Height = float(v);
            // Chat and further share the height under the video. With 800 and v 200, a single
            // docked pane gets 600; with both docked and chat 350 high, further gets the remaining
            // 250.
            const bool chatDocked = chat.State == lpsDocked, furtherDocked = further.State == lpsDocked;
            if (chatDocked && furtherDocked)
                further.Height = float(lData.Height - v) - chat.Height;
            else if (chatDocked)
                chat.Height = float(lData.Height - v);
            else if (furtherDocked)
                further.Height = float(lData.Height - v);
            if (lData.Layout == loStyle3) share.Height = float(lData.Height - v - cSplitter);
        }
    }
    // The area functions have the last word on menu, video and share, since they also hold the
    // view's minimum sizes. Chat and further keep the sizes worked out above. The functions read
    // the menu width from the view, not from the record.
    const TSize menuArea = CalcSideMenuArea(), videoArea = CalcVideoArea(lData.Layout),
                shareArea = CalcShareArea(lData.Layout);
    menu.Width = float(menuArea.cx);
    menu.Height = float(menuArea.cy);
    video.Width = float(videoArea.cx);
    video.Height = float(videoArea.cy);
    share.Width = float(shareArea.cx);
    share.Height = float(shareArea.cy);
    RoundLayoutData(lData);
}

// Needs a view, which SetLayout and Dispatch check. The record is taken by value because
// AdjustLayoutData rewrites it. lLoading tells a layout chosen here from a record received from
// another client.
void TvxLayoutManager::LoadLayout(TLayoutData lData, bool lLoading) {
    // While this is set, VideoUpdateTimer postpones its work, so the videos are not laid out in
    // panes that are still changing.
    TValueScope<bool> loading(FLoadingLayout, true);
    AdjustLayoutData(lData, lLoading);
    // A loaded layout is the one to dock back to; a received record keeps the layout last set.
    if (lData.Layout != loShare) FLayoutForVideoDocking = lLoading ? lData.Layout : FLayout;
    FViewLayout->SetLayoutData(lData);
    if (FLinks.LayoutLoaded) FLinks.LayoutLoaded();
}

// Remembers the layout even without a view, so that ReloadLayout and SetAll can use it later. With
// a view it loads the layout first and sends afterwards, because SetAll and SetDocking read the
// result back from the view.
void TvxLayoutManager::SetLayout(TScreenLayout lLayout) {
    FLayout = lLayout;
    if (!FViewLayout) return;
    const TSize site = Docksite();
    LoadLayout(NewLayoutData(lLayout, site.cx, site.cy, FViewLayout->GetSideMenuWidth()), true);
    UpdateVideos();
    if (!Following()) return;
    SetAll();
    // In the pure share and video layouts there is no division of panes to pass on, so no docking
    // record goes out.
    if (lLayout != loShare && lLayout != loVideo) SetDocking();
}

// Returns to the layout that LoadLayout last noted. As loShare is not noted there, leaving a pure
// share layout brings back the one before it.
void TvxLayoutManager::SetLayoutForVideoDocking() {
    SetLayout(FLayoutForVideoDocking);
}

void TvxLayoutManager::ReloadLayout(TvxLoadLayoutFlags lFlags) {
    // The flags apply to this one load; the scope restores them, so the next SetLayout keeps
    // floating panels again if it did before.
    TValueScope<TvxLoadLayoutFlags> flags(FLoadFlags, lFlags);
    SetLayout(FLayout);
}

// Turns the pixel sizes after a drag back into fractions, the reverse of the area functions, so
// that the division holds at another window size. Only the fraction that the current layout uses
// is changed.
void TvxLayoutManager::SplitterMoved() {
    if (!FViewLayout) return;
    const TSize site = Docksite();
    const float menu = FViewLayout->GetSideMenuWidth();
    const int32_t S = menu > 0 ? Trunc(menu) + cSplitter : 0;
    TSize share{0, 0}, video{0, 0};
    FViewLayout->GetShareAreaSize(share);
    FViewLayout->GetVideoAreaSize(video);
    switch (FViewLayout->GetCurrentLayout()) {
    case loStyle1:
    case loStyle2:
        // Measured against the width without the menu, as CalcShareArea applies it: a share of 750
        // in 1300 - 300 gives 0.75. The test avoids dividing by zero in a window no wider than its
        // menu.
        if (site.cx - S > 0) FRelShareWidth = float(share.cx) / float(site.cx - S);
        break;
    case loStyle3:
        if (site.cy > 0) FRelShareHeight = float(share.cy) / float(site.cy);
        break;
    case loClassic:
        if (site.cy > 0) FRelVideoHeight = float(video.cy) / float(site.cy);
        break;
    default:
        break;
    }
    // S includes the splitter, as GetNormalSideMenuWidth expects. A closed menu is skipped, so its
    // last width is kept for reopening.
    if (menu > 0 && site.cx > 0) FRelSideMenuWidth = float(S) / float(site.cx);
    if (Following()) SetDocking();
}

void TvxLayoutManager::ChangeSideMenuOpened(bool lOpened, bool lAnimation) {
    Guarded(this, u"ChangeSideMenuOpened", [&] {
        if (!FViewLayout) return;
        if (lOpened)
            FViewLayout->OpenSideMenu(lAnimation, GetNormalSideMenuWidth());
        else
            FViewLayout->CloseSideMenu(lAnimation);
    });
}

void TvxLayoutManager::SetSideMenuActiveType(uint8_t v) {
    // Nothing is sent when the type stays the same, so a repeated call from the view causes no
    // traffic.
    if (v == FSideMenuActiveType) return;
    FSideMenuActiveType = v;
    if (!FViewLayout) return;
    FViewLayout->ChangedSideMenuActiveType();
    if (Following()) SendSideMenuActiveType();
}

void TvxLayoutManager::SendSideMenuActiveType() {
    if (!Following()) return;
    BeginMessage(lmSideMenuActiveType).SetInteger(cKey0, FSideMenuActiveType);
    Send();
}

// ---------------------------------------------------------------- floating panels and full screen

void TvxLayoutManager::SwitchChatPanelFloat() {
    if (!FViewLayout) return;
    if (FViewLayout->IsChatFloating()) {
        FViewLayout->DockChats();
        ChatFloatStateChanged(false);
        if (Following()) SendChatPanelDock();
        return;
    }
    TRect bounds{};
    FViewLayout->GetChatScreenBounds(bounds);
    FViewLayout->FloatChats(bounds);
    ChatFloatStateChanged(true);
    if (Following()) SendChatPanelFloat();
}

void TvxLayoutManager::SwitchVideoPanelFloat() {
    if (!FViewLayout) return;
    if (FViewLayout->IsVideoAreaFloating()) {
        FViewLayout->DockVideos();
        if (Following()) SendVideoPanelDock();
        return;
    }
    TRect bounds{};
    FViewLayout->GetVideoAreaScreenBounds(bounds);
    FViewLayout->FloatVideos(bounds);
    if (Following()) SendVideoPanelFloat();
}

// For a floating panel that was moved or resized: it repeats the float message with the new
// rectangle, as there is no separate bounds message for panels.
void TvxLayoutManager::UpdateFloatingChatPanel() {
    if (Following() && IsChatPanelFloating()) SendChatPanelFloat();
}

void TvxLayoutManager::UpdateFloatingVideosPanel() {
    if (Following() && FViewLayout && FViewLayout->IsVideoAreaFloating()) SendVideoPanelFloat();
}

void TvxLayoutManager::SendChatPanelDock() {
    BeginMessage(lmChatPanelDock);
    Send();
}

void TvxLayoutManager::SendChatPanelFloat() {
    SendPanelRect(lmChatPanelFloat, false);
}

void TvxLayoutManager::SendVideoPanelDock() {
    BeginMessage(lmVideoPanelDock);
    Send();
}

void TvxLayoutManager::SendVideoPanelFloat() {
    SendPanelRect(lmVideoPanelFloat, true);
}

// The visible full screen bar is the state; the manager keeps no flag of its own that could differ
// from the view.
bool TvxLayoutManager::IsFullScreen() const {
    return FViewLayout && FViewLayout->IsFullScreenBarVisible();
}

void TvxLayoutManager::SetFullScreen(bool lOn) {
    if (!FViewLayout || lOn == IsFullScreen()) return;
    FViewLayout->SetFullScreen(lOn);
    UpdateVideos();
    if (Following()) SetAll();
}

void TvxLayoutManager::SwitchFullScreen() {
    if (!FViewLayout) return;
    FViewLayout->SetFullScreen(!IsFullScreen());
    UpdateVideos();
    if (Following()) SetAll();
}

// Unlike SetFullScreen it does not compare first, so it lays out the videos and sends even when
// full screen was already off.
void TvxLayoutManager::ExitFullScreen() {
    if (FViewLayout) FViewLayout->SetFullScreen(false);
    UpdateVideos();
    if (Following()) SetAll();
}

// ---------------------------------------------------------------- the video area

void TvxLayoutManager::UpdateVideos() {
    FVideoUpdateTimer->SetEnabled(true);
}

void TvxLayoutManager::VideoUpdateTimer(TObject*) {
    Guarded(this, u"VideoUpdateTimer", [&] {
        if (FLoadingLayout) return; // tried again on the next tick
        if (FViewLayout)
            if (TVideos* videos = Videos()) {
                // The view gives the size in percent: 25 becomes a ratio of 0.25. It is read on
                // each relayout, so SetVideoPIPSize needs no more than UpdateVideos.
                videos->SetPIPRatio(float(FViewLayout->GetVideoPIPSize()) * 0.01f);
                videos->UpdateLayout();
            }
        // Reached also without a view or videos, so the timer does not keep ticking for nothing.
        // Only the return during a load leaves it armed.
        FVideoUpdateTimer->SetEnabled(false);
    });
}

// Reports the sizes at which the videos are shown. A link replaces the engine call entirely and is
// called even without an engine, then with an empty DN.
void TvxLayoutManager::VideoDimensionsTimer(TObject*) {
    Guarded(this, u"VideoDimensionsTimer", [&] {
        TVideos* videos = Videos();
        TvxConference* engine = Engine();
        if (!videos) return;
        const String dn = engine ? engine->GetDN() : String();
        if (FLinks.ReportVideoDimensions)
            FLinks.ReportVideoDimensions(dn, videos->GetAllVideos());
        else if (engine)
            engine->SetSmartVideoDisplayDimensions(dn, videos->GetAllVideos());
    });
}

// The style and the main user are set before sending because SendVideoStyle reads both back from
// the videos rather than taking them as arguments.
void TvxLayoutManager::SetVideoStyle(TVideoStyle lStyle, const String& lMainUserDN) {
    if (TVideos* videos = Videos()) {
        videos->SetStyle(lStyle);
        videos->SetMainVideoUserDN(lMainUserDN);
    }
    UpdateVideos();
    if (Following()) SendVideoStyle();
}

void TvxLayoutManager::SendVideoStyle() {
    TVideos* videos = Videos();
    if (!videos) return;
    TvxExtensibleStringSetter& w = BeginMessage(lmVideoStyle);
    w.SetInteger(cKey0, videos->GetStyle());
    if (HasMainUser(videos->GetStyle())) w.SetUnicodeString(cKey1, videos->GetMainVideoUserDN());
    Send();
}

void TvxLayoutManager::SetVideoPIPName() {
    UpdateVideos();
    TVideos* videos = Videos();
    if (!Following() || !videos) return;
    BeginMessage(lmVideoPIPName).SetUnicodeString(cKey0, videos->GetMainVideoUserDN());
    Send();
}

void TvxLayoutManager::SetVideoPIPSize() {
    UpdateVideos();
    if (!Following() || !FViewLayout) return;
    BeginMessage(lmVideoPIPSize).SetInteger(cKey0, FViewLayout->GetVideoPIPSize());
    Send();
}

void TvxLayoutManager::SetVideoShowNames(bool lShowNames) {
    if (TVideos* videos = Videos()) videos->SetShowNames(lShowNames);
    UpdateVideos();
    if (!Following()) return;
    BeginMessage(lmVideoShowNames).SetBoolean(cKey0, lShowNames);
    Send();
}

void TvxLayoutManager::SetVideoAspectRatio(TVideoAspectRatio lAspectRatio) {
    if (TVideos* videos = Videos()) videos->SetAspectRatio(lAspectRatio);
    if (TVideoLogic* logic = Video()) logic->VideoAspectRatioChanged(lAspectRatio);
    UpdateVideos();
    if (!Following()) return;
    BeginMessage(lmVideoAspectRatio).SetInteger(cKey0, lAspectRatio);
    Send();
}

void TvxLayoutManager::SetVideoForeground(const String& lUserDN) {
    UpdateVideos();
    if (!Following()) return;
    BeginMessage(lmVideoForeground).SetUnicodeString(cKey0, lUserDN);
    Send();
}

// The index counts in the order of GetAllVideos. It has a meaning only in tabs style with at least
// two videos; other calls and indexes out of range do nothing.
void TvxLayoutManager::SetVideoForeground(int32_t lIndex) {
    TVideos* videos = Videos();
    if (!videos || videos->GetStyle() != vsTabs) return;
    const std::vector<TSmartVideoDisplayDimensions> all = videos->GetAllVideos();
    if (all.size() > 1 && lIndex >= 0 && size_t(lIndex) < all.size()) SetVideoForeground(all[size_t(lIndex)].UserDN);
}

void TvxLayoutManager::SetVideoDock(const String& lUserDN) {
    if (Following()) {
        BeginMessage(lmVideoDock).SetUnicodeString(cKey0, lUserDN);
        Send();
    }
    // Raised whether or not following is on, since listeners on this client need the change as
    // well.
    EventDispatcher()->NotifyEvent(this, cEventVideoDockChanged, lUserDN);
}

void TvxLayoutManager::SetVideoFloat(const String& lUserDN, IViewVideo* lView) {
    if (Following()) SendTileRect(lmVideoFloat, lUserDN, lView);
    EventDispatcher()->NotifyEvent(this, cEventVideoDockChanged, lUserDN);
}

void TvxLayoutManager::SetVideoBounds(const String& lUserDN, IViewVideo* lView) {
    if (Following()) SendTileRect(lmVideoBounds, lUserDN, lView);
}

// Sends without asking Following(), so it also works while SetAllVideos has following paused.
// SetVideoDock and SetVideoFloat, by contrast, stay silent then.
void TvxLayoutManager::SetVideoLayout(const String& lUserDN, IViewVideo* lView, bool lFloating) {
    if (!FViewLayout) return;
    if (lFloating) {
        SendTileRect(lmVideoFloat, lUserDN, lView);
        return;
    }
    BeginMessage(lmVideoDock).SetUnicodeString(cKey0, lUserDN);
    Send();
}

// ---------------------------------------------------------------- shares

bool TvxLayoutManager::ActiveShare(TLayoutShareState& lState, bool lMedia) const {
    const auto& active = lMedia ? FLinks.Shares.ActiveMediaShare : FLinks.Shares.ActiveShare;
    return active && active(lState);
}

// Writes the keys that Dispatch reads for the same type, so both sides have to change together.
// Only a scroll names its sender, which Dispatch passes on to the share.
void TvxLayoutManager::SendShare(TLayoutMessageType lType, const TLayoutShareState& lState) {
    TvxExtensibleStringSetter& w = BeginMessage(lType);
    if (lType == lmScroll) w.SetUnicodeString(cKeySender, FSelf);
    w.SetUnicodeString(cKey0, lState.DN);
    switch (lType) {
    case lmScroll:
        w.SetReal(cKey2, lState.ScrollHorizontal);
        w.SetReal(cKey3, lState.ScrollVertical);
        break;
    case lmRotate:
        w.SetInteger(cKey5, lState.Page);
        w.SetInteger(cKey4, lState.Rotation);
        break;
    // Dispatch ignores a zoom of 0, so such a message has no effect on the receiver.
    default: // the zooms
        w.SetInteger(cKey1, lState.Zoom);
        break;
    }
    Send();
}

void TvxLayoutManager::SendActiveShare(TLayoutMessageType lType) {
    TLayoutShareState s;
    if (ActiveShare(s, lType == lmMediaZoom)) SendShare(lType, s);
}

void TvxLayoutManager::SetZoom() {
    if (Following()) SendActiveShare(lmZoom);
}

void TvxLayoutManager::SetRotate() {
    if (Following()) SendActiveShare(lmRotate);
}

void TvxLayoutManager::SetMediaZoom() {
    if (Following()) SendActiveShare(lmMediaZoom);
}

// Vertical comes first here, while the message and the receiving link put horizontal first. The
// active share supplies the DN; the positions given replace those it reports.
void TvxLayoutManager::SetScroll(float lVertical, float lHorizontal) {
    TLayoutShareState s;
    if (!Following() || !ActiveShare(s, false)) return;
    s.ScrollHorizontal = lHorizontal;
    s.ScrollVertical = lVertical;
    SendShare(lmScroll, s);
}

// ---------------------------------------------------------------- leading

void TvxLayoutManager::SetAll() {
    TvxConference* engine = Engine();
    if (engine)
        engine->SetConferenceLayout(FViewLayout ? FViewLayout->GetCurrentLayout() : FLayout, IsFullScreen(),
                                    FTargetUserDN);
    TVideos* videos = Videos();
    if (FViewLayout && videos) {
        BeginMessage(lmVideoPIPName).SetUnicodeString(cKey0, videos->GetMainVideoUserDN());
        Send();
        BeginMessage(lmVideoPIPSize).SetInteger(cKey0, FViewLayout->GetVideoPIPSize());
        Send();
        BeginMessage(lmVideoShowNames).SetBoolean(cKey0, videos->GetShowNames());
        Send();
    }
    if (videos) {
        SendVideoStyle();
        BeginMessage(lmVideoAspectRatio).SetInteger(cKey0, videos->GetAspectRatio());
        Send();
    }
    if (!Following()) return;
    for (const TLayoutMessageType type : {lmZoom, lmRotate, lmScroll, lmMediaZoom})
        SendActiveShare(type);
    SendSideMenuActiveType();
    if (FViewLayout) {
        BeginMessage(lmShowTabGroups).SetBoolean(cKey0, FViewLayout->IsLayoutAvailable());
        Send();
    }
}

// Sends the panes as they are in the view now, not as FLayout would load them. The receiver
// decodes the record against its own site size. The sender key is needed so that Dispatch does not
// load this client's own record again.
void TvxLayoutManager::SetDocking() {
    if (!FViewLayout) return;
    const TBytes record = LayoutDataToBytes(CurrentLayoutData());
    TvxExtensibleStringSetter& w = BeginMessage(lmDocking);
    w.SetByteArray(cKey0, record);
    w.SetUnicodeString(cKeySender, FSelf);
    w.SetReal(cKey1, FRelShareWidth);
    w.SetReal(cKey2, FRelShareHeight);
    Send();
}

void TvxLayoutManager::SetAllVideos() {
    // SendLayout goes through all tiles; with following paused, the setters that ask Following()
    // add no messages of their own to those it sends.
    TFollowingPause pause(*this);
    if (TVideos* videos = Videos()) videos->SendLayout();
}

// Sends everything once, even if follow-my-layout is not checked, because FApplyLayout makes
// Following() true for the scope. The videos come last, so the receiver places single tiles after
// its panes have been set.
void TvxLayoutManager::ApplyMyLayout() {
    TValueScope<bool> apply(FApplyLayout, true);
    SetAll();
    SetDocking();
    SetAllVideos();
}

void TvxLayoutManager::ApplyMyLayoutToUser(const String& lUserDN) {
    // Send and SetAll pass this DN to the conference. The scope must end with the call, or later
    // messages would still go to this one user.
    TValueScope<String> target(FTargetUserDN, lUserDN);
    ApplyMyLayout();
}

// The message is built in the one shared setter, so it must be sent before the next BeginMessage,
// which clears it. The returned reference is for adding keys to the current message only.
TvxExtensibleStringSetter& TvxLayoutManager::BeginMessage(TLayoutMessageType lType) {
    FSetter->Clear();
    FSetter->SetInteger(cKeyType, lType);
    return *FSetter;
}

void TvxLayoutManager::Send() {
    // Without a conference the message is dropped; the next BeginMessage clears the setter.
    if (TvxConference* engine = Engine()) engine->SetConferenceLayoutData(FSetter->ToByteArray(), FTargetUserDN);
}

// Completes a message the caller has begun and sends it. It writes left, top, width and height
// relative to the monitor, the form ReadRect turns back. Key 0 is left to the caller, who may have
// put a user's DN there.
void TvxLayoutManager::SendRect(int32_t lMonitor, const TRect& lScreen) {
    const TRect world = ScreenRectToWorld(lScreen, lMonitor);
    FSetter->SetUnicodeString(cKeySender, FSelf);
    FSetter->SetInteger(cKey1, world.Left);
    FSetter->SetInteger(cKey2, world.Top);
    FSetter->SetInteger(cKey3, world.Width());
    FSetter->SetInteger(cKey4, world.Height());
    FSetter->SetInteger(cKey5, lMonitor);
    Send();
}

void TvxLayoutManager::SendTileRect(TLayoutMessageType lType, const String& lUserDN, IViewVideo* lView) {
    if (!lView) return;
    const TRect bounds = lView->GetBounds();
    const TRect client = lView->GetClientBounds();
    // The corner comes from the outer bounds and the size from the client area: a tile at 100, 50
    // with a client area of 324 by 184 gives 320 by 180 at 100, 50.
    const TRect screen = Rect(bounds.Left, bounds.Top, bounds.Left + client.Width() - cTileBorder,
                              bounds.Top + client.Height() - cTileBorder);
    BeginMessage(lType).SetUnicodeString(cKey0, lUserDN);
    SendRect(lView->GetMonitorIndex(), screen);
}

void TvxLayoutManager::SendPanelRect(TLayoutMessageType lType, bool lVideo) {
    if (!FViewLayout) return;
    TRect bounds{};
    int32_t monitor = 0;
    const bool floating = lVideo ? FViewLayout->GetFloatingVideosBounds(bounds, monitor)
                                 : FViewLayout->GetFloatingChatsBounds(bounds, monitor);
    // Checked before BeginMessage, so a panel that is not floating sends nothing and leaves the
    // setter untouched.
    if (!floating) return;
    BeginMessage(lType);
    SendRect(monitor, bounds);
}

// ---------------------------------------------------------------- following

void TvxLayoutManager::Receive(const TBytes& lData) {
    if (!FReceiveEnabled) return;
    const TvxExtensibleStringGetter r(lData);
    int32_t type = -1;
    // A message cut short or without its type says nothing we could apply whole.
    if (!r.IsComplete() || !r.TryGetInteger(cKeyType, type)) return;
    {
        // Applying a message changes the view and the videos; if their setters sent again, two
        // clients that follow each other would answer back and forth.
        TFollowingPause pause(*this);
        Dispatch(type, r, lData);
    }
    // Set also when Dispatch ignored the message. From here on, Receive for the meeting layout no
    // longer restores the local layout.
    FLayoutReceived = true;
}

void TvxLayoutManager::Dispatch(int32_t lType, const TvxExtensibleStringGetter& r, const TBytes& lData) {
    // Keeps the number in range before the cast to the enum. A number in range without a case
    // below simply falls through the switch.
    if (lType < 0 || lType >= cFirstUnknownType) return;
    String sender;
    // The result is not tested because many types are sent without this key.
    r.TryGetUnicodeString(cKeySender, sender);
    const bool own = sender == FSelf;
    TVideos* videos = Videos();
    String dn;
    int32_t value = 0;
    bool flag = false;
    TRect rect{};
    switch (TLayoutMessageType(lType)) {
    case lmDocking: {
        TBytes record;
        TLayoutData data;
        const TSize site = Docksite();
        if (own || !FViewLayout || !r.TryGetByteArray(cKey0, record) ||
            !LayoutDataFromBytes(record, site.cx, site.cy, data))
            return;
        // Goes to LoadLayout directly rather than to SetLayout, so FLayout stays as this client
        // last set it, and false keeps the sizes of the record.
        LoadLayout(data, false);
        break;
    }
    case lmVideoStyle:
        if (!r.TryGetInteger(cKey0, value) || value < 0 || value > cLastStyle || !videos) return;
        videos->SetStyle(TVideoStyle(value));
        // The style holds even if the main user is missing or empty; the former main user then
        // stays.
        if (HasMainUser(TVideoStyle(value)) && r.TryGetUnicodeString(cKey1, dn) && !dn.empty()) {
            videos->SetMainVideoUserDN(dn);
            if (value == vsTabs)
                videos->SetToForeground(dn);
            else if (FViewLayout)
                FViewLayout->SetMainVideoUser(dn);
        }
        UpdateVideos();
        break;
    case lmVideoShowNames:
        if (!r.TryGetBoolean(cKey0, flag) || !videos) return;
        videos->SetShowNames(flag);
        if (TVideoLogic* logic = Video()) logic->VideoShowNamesChanged(flag);
        UpdateVideos();
        break;
    case lmVideoPIPName:
        if (!r.TryGetUnicodeString(cKey0, dn) || !videos) return;
        videos->SetMainVideoUserDN(dn);
        if (FViewLayout) FViewLayout->SetMainVideoUser(dn);
        UpdateVideos();
        break;
    case lmVideoPIPSize:
        if (!r.TryGetInteger(cKey0, value)) return;
        if (FViewLayout) FViewLayout->SetVideoPIPSize(value);
        UpdateVideos();
        break;
    case lmVideoDock:
        if (!r.TryGetUnicodeString(cKey0, dn)) return;
        if (TVideoLogic* logic = Video()) logic->DockVideo(dn, false);
        UpdateVideos();
        break;
    case lmVideoFloat:
    case lmVideoBounds:
        if (own || !r.TryGetUnicodeString(cKey0, dn) || !ReadRect(r, rect) || !videos) return;
        // Both types move the tile. The flag tells a tile that starts to float from one that only
        // moves, and just the first needs a relayout of the tiles left behind.
        videos->UpdateFloatBounds(dn, lType == lmVideoFloat, rect);
        if (lType == lmVideoFloat) UpdateVideos();
        break;
    case lmVideoForeground:
        if (!r.TryGetUnicodeString(cKey0, dn) || !videos) return;
        videos->SetToForeground(dn);
        break;
    case lmVideoPanelFloat:
        if (own || !ReadRect(r, rect) || !FViewLayout) return;
        FViewLayout->FloatVideos(rect);
        break;
    case lmVideoPanelDock:
        if (FViewLayout) FViewLayout->DockVideos();
        break;
    case lmZoom:
        if (!r.TryGetUnicodeString(cKey0, dn) || !r.TryGetInteger(cKey1, value) || value == 0 || !FViewLayout) return;
        if (FLinks.Shares.SetZoom && FLinks.Shares.SetZoom(dn, value)) StoreForShare(dn, lData);
        break;
    case lmScroll: {
        double h = 0, v = 0;
        if (!r.TryGetUnicodeString(cKey0, dn) || !r.TryGetReal(cKey2, h) || !r.TryGetReal(cKey3, v) || !FViewLayout)
            return;
        // Without the link, or when it reports false, the whole message is kept for
        // ApplyPendingChanges.
        if (!FLinks.Shares.SetScroll || !FLinks.Shares.SetScroll(dn, sender, h, v)) StoreForShare(dn, lData);
        break;
    }
    case lmMediaZoom:
        if (!r.TryGetUnicodeString(cKey0, dn) || !r.TryGetInteger(cKey1, value) || value == 0) return;
        if (FLinks.Shares.SetMediaZoom) FLinks.Shares.SetMediaZoom(dn, value);
        break;
    case lmShowTabGroups:
        if (!r.TryGetBoolean(cKey0, flag)) return;
        if (FViewLayout) FViewLayout->SetRibbonExpanded(flag);
        break;
    case lmChatPanelFloat:
        if (own || !ReadRect(r, rect) || !FViewLayout) return;
        FViewLayout->FloatChats(rect);
        ChatFloatStateChanged(true);
        break;
    case lmChatPanelDock:
        if (!FViewLayout) return;
        FViewLayout->DockChats();
        ChatFloatStateChanged(false);
        break;
    case lmVideoAspectRatio:
        if (!r.TryGetInteger(cKey0, value) || value < 0 || value > cLastAspectRatio || !videos) return;
        videos->SetAspectRatio(TVideoAspectRatio(value));
        if (TVideoLogic* logic = Video()) logic->VideoAspectRatioChanged(TVideoAspectRatio(value));
        UpdateVideos();
        break;
    case lmSideMenuActiveType:
        if (!r.TryGetInteger(cKey0, value) || value < 0 || value > cLastSideMenuType) return;
        // Written to the field directly; SetSideMenuActiveType would skip the view when the type
        // is unchanged.
        FSideMenuActiveType = uint8_t(value);
        if (FViewLayout) FViewLayout->ChangedSideMenuActiveType();
        break;
    case lmRotate: {
        int32_t page = 0;
        if (!r.TryGetUnicodeString(cKey0, dn) || !r.TryGetInteger(cKey5, page) || !r.TryGetInteger(cKey4, value) ||
            !FViewLayout)
            return;
        if (FLinks.Shares.Rotate && FLinks.Shares.Rotate(dn, value, page)) StoreForShare(dn, lData);
        break;
    }
    }
}

// Keeps the raw bytes in order of arrival, so that a replay takes the same way through Receive and
// the latest change wins.
void TvxLayoutManager::StoreForShare(const String& lShareDN, const TBytes& lData) {
    FPendingLayoutChanges[lShareDN].push_back(lData);
}

void TvxLayoutManager::ApplyPendingChanges(const String& lShareDN) {
    const auto it = FPendingLayoutChanges.find(lShareDN);
    if (it == FPendingLayoutChanges.end()) return;
    // Moved out and erased before the replay, because Receive can add to the entry of the same
    // share; the loop would otherwise run over a vector that is growing.
    const std::vector<TBytes> stored = std::move(it->second);
    FPendingLayoutChanges.erase(it);
    // Received again, a message that still finds no share is stored again for the next download.
    for (const TBytes& m : stored)
        Receive(m);
    // The replay's own stores belong to this download and end with it.
    FPendingLayoutChanges.erase(lShareDN);
}

// ---------------------------------------------------------------- the meeting layout and the local layout

void TvxLayoutManager::Receive(TScreenLayout lLayout, bool lFullScreen) {
    if (!FReceiveEnabled || !FViewLayout) return;
    {
        TFollowingPause pause(*this);
        if (FLayoutReceived || !RestoreLocalLayout(lLayout, lFullScreen)) {
            // The same layout is not loaded again, except the first time, when the view has to be
            // filled at all. A floating video area also holds the load back.
            if ((lLayout != FViewLayout->GetCurrentLayout() || !FLayoutReceived) && !FViewLayout->IsVideoAreaFloating())
                SetLayout(lLayout);
            if (lFullScreen != IsFullScreen()) FViewLayout->SetFullScreen(lFullScreen);
        }
        FLayoutReceived = true;
    }
}

// Applies the stored layout, or returns false before changing anything if the settings do not ask
// for it. Read-only settings take the meeting's value from the parameters instead. Needs a view
// and runs inside the caller's pause, so the SetLayout calls send nothing.
bool TvxLayoutManager::RestoreLocalLayout(TScreenLayout lLayout, bool lFullScreen) {
    THXSettingsDao& dao = GetSettingsDao();
    if (!dao.GetUseLocalLayout() || !dao.GetGuidanceVerification()) return false;
    // Set before SetLayout below, which computes the pane sizes from these fractions.
    FRelShareWidth = dao.GetLocalRelShareWidth();
    FRelShareHeight = dao.GetLocalRelShareHeight();
    FRelVideoHeight = dao.GetLocalRelVideoHeight();
    FRelSideMenuWidth = dao.GetLocalRelSideMenuWidth();
    if (TVideos* videos = Videos()) {
        // The stored number is limited to the known styles before the cast, so 99 would become
        // cLastStyle and -1 would become 0.
        videos->SetStyle(TVideoStyle(std::clamp<int32_t>(dao.GetLocalVideoStyle(), 0, cLastStyle)));
        videos->SetAspectRatio(dao.GetLocalVideoAspectRatio());
        if (TVideoLogic* logic = Video()) logic->VideoAspectRatioChanged(dao.GetLocalVideoAspectRatio());
        if (dao.GetLocalPIPRatio() > 0) videos->SetPIPRatio(dao.GetLocalPIPRatio());
    }
    if (dao.IsFullScreenReadOnly()) {
        FViewLayout->SetFullScreen(lFullScreen);
    } else {
        // Full screen and window bounds come before the layout, as SetLayout measures the dock
        // site they determine.
        FViewLayout->SetFullScreen(dao.GetLocalFullScreen());
        const TRect bounds = dao.GetLocalMainFormBounds();
        // Empty bounds are what StoreLocalLayout writes for a minimized window; the window then
        // stays where it is.
        if (!bounds.IsEmpty()) FViewLayout->SetMainFormBounds(WorldRectToScreen(bounds, dao.GetLocalMainFormMonitor()));
    }
    const bool video = VideoOn();
    if (dao.IsLayoutReadOnly()) {
        SetLayout(lLayout);
    } else {
        // Before SetLayout, which takes the menu's width from the view to divide the rest.
        ChangeSideMenuOpened(dao.GetLocalSideMenuOpen(), false);
        if (video) {
            // SetLayout overwrites this with any layout but loShare, so the stored value matters
            // when the window comes back in the pure share layout.
            FLayoutForVideoDocking = dao.GetLocalScreenLayoutForDocking();
            SetLayout(dao.GetLocalScreenLayout());
        } else {
            SetLayout(lLayout);
        }
    }
    const TRect videoBounds = dao.GetLocalFloatVideoBounds();
    // Floated after the layout is loaded, and only when a rectangle has been stored; otherwise the
    // videos stay docked.
    if (video && dao.GetLocalFloatVideo() && !videoBounds.IsEmpty())
        FViewLayout->FloatVideos(WorldRectToScreen(videoBounds, dao.GetLocalFloatVideoMonitor()));
    const TRect chatBounds = dao.GetLocalFloatChatsBounds();
    if (ChatOn() && dao.GetLocalFloatChats() && !chatBounds.IsEmpty()) {
        FViewLayout->FloatChats(WorldRectToScreen(chatBounds, dao.GetLocalFloatChatsMonitor()));
        ChatFloatStateChanged(true);
    }
    return true;
}

// The counterpart of RestoreLocalLayout, and the two must keep the same fields. Values of a
// read-only setting or of a feature that is off are left as stored, so a meeting without video
// does not wipe the video settings.
void TvxLayoutManager::StoreLocalLayout() {
    if (!FViewLayout) return;
    THXSettingsDao& dao = GetSettingsDao();
    const bool video = VideoOn();
    if (!dao.IsLayoutReadOnly() && video) {
        dao.SetLocalScreenLayout(FLayout);
        dao.SetLocalScreenLayoutForDocking(FLayoutForVideoDocking);
    }
    if (!dao.IsFullScreenReadOnly()) dao.SetLocalFullScreen(IsFullScreen());
    dao.SetLocalRelShareWidth(FRelShareWidth);
    dao.SetLocalRelShareHeight(FRelShareHeight);
    dao.SetLocalRelSideMenuWidth(FRelSideMenuWidth);
    dao.SetLocalSideMenuOpen(GetSideMenuOpen());
    TRect bounds{};
    int32_t monitor = 0;
    if (video) {
        dao.SetLocalRelVideoHeight(FRelVideoHeight);
        if (TVideos* videos = Videos()) {
            dao.SetLocalVideoStyle(videos->GetStyle());
            dao.SetLocalVideoAspectRatio(videos->GetAspectRatio());
            dao.SetLocalPIPRatio(videos->GetPIPRatio());
        }
        // A minimized floating panel does not count as floating, so the next start does not bring
        // it back with the bounds of a minimized window.
        if (FViewLayout->IsVideoAreaFloating() && !FViewLayout->IsFloatingAreaMinimized(0)) {
            dao.SetLocalFloatVideo(true);
            // If the view gives no bounds, the flag is still set and the rectangle stored earlier
            // remains in use.
            if (FViewLayout->GetFloatingVideosBounds(bounds, monitor)) {
                dao.SetLocalFloatVideoMonitor(monitor);
                // Stored relative to the monitor saved beside it; both are needed to turn the
                // rectangle back into screen pixels.
                dao.SetLocalFloatVideoBounds(ScreenRectToWorld(bounds, monitor));
            }
        } else {
            dao.SetLocalScreenLayout(FLayoutForVideoDocking);
            dao.SetLocalFloatVideo(false);
        }
    }
    if (ChatOn()) {
        // Area 1 is the chats, as 0 is the videos and 2 the main window. The flag is written
        // either way, so docked chats clear an earlier true.
        const bool floating = FViewLayout->IsChatFloating() && !FViewLayout->IsFloatingAreaMinimized(1);
        dao.SetLocalFloatChats(floating);
        if (floating && FViewLayout->GetFloatingChatsBounds(bounds, monitor)) {
            dao.SetLocalFloatChatsMonitor(monitor);
            dao.SetLocalFloatChatsBounds(ScreenRectToWorld(bounds, monitor));
        }
    }
    if (FViewLayout->IsFloatingAreaMinimized(2)) {
        // Empty bounds mark a minimized window, and RestoreLocalLayout then sets no position.
        dao.SetLocalMainFormBounds(TRect{});
    } else {
        FViewLayout->GetMainFormBounds(bounds, monitor);
        dao.SetLocalMainFormMonitor(monitor);
        dao.SetLocalMainFormBounds(ScreenRectToWorld(bounds, monitor));
    }
}

// ---------------------------------------------------------------- singleton

TvxLayoutManager* LayoutManager() {
    // Created on first use and released from the unique_ptr, since the manager deletes itself in
    // MainFormClosing. A call after that creates a new one. There is no lock, so call it from the
    // main thread only.
    if (!gLayoutManager) gLayoutManager = TvxLayoutManager::CreateInstance().release();
    return gLayoutManager;
}

// Lets code ask without creating a manager, which LayoutManager() would do, for instance during
// shutdown.
bool HasLayoutManager() {
    return gLayoutManager != nullptr;
}
