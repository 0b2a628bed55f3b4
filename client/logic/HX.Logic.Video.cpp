/*
 * Links the conference engine, the presenter FVideos with its tiles, and the layout manager.
 * Commands go to the engine as requests through VideoControl; the tiles follow when
 * UserVideoStateChanged is called with a new state, which adds, updates or deletes a tile and then
 * refreshes the layout. Style and main-user changes are written to the presenter first and then
 * passed to the layout. The predicates combine user level, engine state and tiles to tell which
 * commands are on offer. Initialize must come first: until then FVideos is null, tile queries
 * answer defaults and video requests do nothing.
 */
#include "client/logic/HX.Logic.Video.h"

#include <algorithm>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.View.Layout.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxBitmap.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxVideoDeviceConfiguration.h"
#include "media/vxVideoCapture.h"

namespace {

// Made by VideoLogic() on first use and given up in MainFormClosing, which deletes the object.
// Instances made in another way never enter it.
TVideoLogic* gVideoLogic = nullptr; // main thread

// The commands whose send rate tells the two video qualities.
constexpr uint16_t cHighQualityVideo = 1200;
constexpr uint16_t cLowQualityVideo = 1223;
constexpr int32_t cRateSeconds = 10;
// Entering a meeting with a waiting list shows the conversation style with this picture-in-picture size.
constexpr int32_t cConversationPIPSize = 30;

} // namespace

// A link that is set takes the place of the global object of its kind; one left null is looked up
// at each use. The event registration holds a pointer to this object, so the destructor has to
// undo it with the same method.
TVideoLogic::TVideoLogic(TVideoLogicLinks lLinks) : FLinks(lLinks) {
    EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &TVideoLogic::MainFormClosing));
}

TVideoLogic::~TVideoLogic() {
    // The comparison keeps the end of a separately made instance from clearing the shared one.
    if (gVideoLogic == this) gVideoLogic = nullptr;
    EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &TVideoLogic::MainFormClosing));
    // Frees the presenter while the other members still exist: its callbacks capture this object
    // and reach FLinks through Attendees() and MyDN().
    Guarded(this, u"Destroy", [&] { FVideos.reset(); });
}

void TVideoLogic::MainFormClosing(TObject*, const String&) {
    if (gVideoLogic != this) return; // one made for a test has its own owner
    // Cleared before the delete, so HasVideoLogic() already answers false while the destructor
    // runs. Nothing may touch a member after the delete.
    gVideoLogic = nullptr;
    delete this;
}

// Asked anew at each call and never cached, as the data module may come and go. The result is null
// when there is neither a link nor a module, so each user has to test it.
TvxConference* TVideoLogic::Engine() const {
    if (FLinks.Conference) return FLinks.Conference;
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

TAttendeeLogic* TVideoLogic::Attendees() const {
    return FLinks.Attendees ? FLinks.Attendees : AttendeeLogic();
}

TConferenceLogic* TVideoLogic::Conference() const {
    return FLinks.ConferenceLogic ? FLinks.ConferenceLogic : ConferenceLogic();
}

TvxLayoutManager* TVideoLogic::Layout() const {
    if (FLinks.LayoutManager) return FLinks.LayoutManager;
    return LayoutManager();
}

// Builds the presenter, on which the tile, style and request methods depend. A second call
// replaces it, and the tiles of the old one go with it. Both views are kept as plain pointers and
// stay owned by the caller, who withdraws them with Finalize.
void TVideoLogic::Initialize(IViewVideos* lViewVideos, IViewMyVideo* lViewMyVideo) {
    Guarded(this, u"Initialize", [&] {
        FViewVideos = lViewVideos;
        FViewMyVideo = lViewMyVideo;
        // The presenter reaches the layout manager anew at each use: the manager may be freed before it.
        TvxLayoutManager* fixed = FLinks.LayoutManager;
        FVideos = std::make_unique<TVideos>(
            lViewVideos,
            [fixed]() -> IVideoLayoutLink* {
                if (fixed) return fixed;
                // Asks whether a manager exists before fetching it, so the presenter gets null
                // when there is none and has to cope with that.
                return HasLayoutManager() ? LayoutManager() : nullptr;
            },
            [this](const String& lUserDN) { return Attendees()->GetCN(lUserDN); }, [this] { return MyDN(); });
    });
}

// Drops only the pointers held here. FVideos lives on until the destructor or the next Initialize,
// so its queries still answer, while VideoAspectRatioChanged and VideoShowNamesChanged do nothing
// from now on.
void TVideoLogic::Finalize() {
    FViewVideos = nullptr;
    FViewMyVideo = nullptr;
}

// Before Initialize the answer is the best-fit style, not an error.
TVideoStyle TVideoLogic::GetStyle() const {
    return FVideos ? FVideos->GetStyle() : vsBestFit;
}

String TVideoLogic::GetMainUserDN() const {
    return FVideos ? FVideos->GetMainVideoUserDN() : String();
}

TVideoAspectRatio TVideoLogic::GetAspectRatio() const {
    return FVideos ? FVideos->GetAspectRatio() : vaOriginal;
}

// Empty without an engine. The methods for the own video pass this on unchecked, because State and
// VideoControl handle a missing engine themselves.
String TVideoLogic::MyDN() {
    TvxConference* e = Engine();
    return e ? e->GetDN() : String();
}

// Without an engine the state is vsUnknown, the value on which ChangeUserVideo does nothing.
TVideoState TVideoLogic::State(const String& lUserDN) {
    TvxConference* e = Engine();
    return e ? e->GetUserVideoState(lUserDN) : vsUnknown;
}

// Concerns the local user's level, not that of the user a command is aimed at.
bool TVideoLogic::IsHost() {
    return Attendees()->IsMyUserLevelHost();
}

// ---------------------------------------------------------------- actions on videos

void TVideoLogic::VideoControl(TVideoRequestState lRequest, const TStringDynArray& lUserDNs) {
    // The Play, Pause and Stop methods for one, several or all users end here. It only sends
    // requests and leaves the tiles alone; they change in UserVideoStateChanged. Pausing a
    // playing, a stopped and an unknown user therefore sends one request, for the first.
    Guarded(this, u"VideoControl", [&] {
        TvxConference* e = Engine();
        if (!e || !FVideos) return;
        for (const String& dn : lUserDNs) {
            // Read for each user just before the request, so one user's state never decides for
            // another.
            const TVideoState state = e->GetUserVideoState(dn);
            // Pausing never starts a stopped video.
            if (state == vsUnknown || (lRequest == vrsPause && state == vsStopped)) continue;
            e->SetUserVideoRequestState(dn, lRequest);
        }
    });
}

void TVideoLogic::PlayMyVideo() {
    VideoControl(vrsPlay, {MyDN()});
}
void TVideoLogic::PauseMyVideo() {
    VideoControl(vrsPause, {MyDN()});
}
void TVideoLogic::StopMyVideo() {
    VideoControl(vrsStop, {MyDN()});
}
void TVideoLogic::PlayUserVideo(const String& lUserDN) {
    VideoControl(vrsPlay, {lUserDN});
}
void TVideoLogic::PauseUserVideo(const String& lUserDN) {
    VideoControl(vrsPause, {lUserDN});
}
void TVideoLogic::StopUserVideo(const String& lUserDN) {
    VideoControl(vrsStop, {lUserDN});
}
void TVideoLogic::PlayUserVideos(const TStringDynArray& lUserDNs) {
    VideoControl(vrsPlay, lUserDNs);
}
void TVideoLogic::PauseUserVideos(const TStringDynArray& lUserDNs) {
    VideoControl(vrsPause, lUserDNs);
}
void TVideoLogic::StopUserVideos(const TStringDynArray& lUserDNs) {
    VideoControl(vrsStop, lUserDNs);
}
void TVideoLogic::PlayAllVideo() {
    // Takes the attendees rather than the tiles: a stopped video has lost its tile, so GetDNs() of
    // this class would miss the very users to be started.
    VideoControl(vrsPlay, Attendees()->GetDNs());
}
void TVideoLogic::PauseAllVideo() {
    VideoControl(vrsPause, Attendees()->GetDNs());
}
void TVideoLogic::StopAllVideo() {
    VideoControl(vrsStop, Attendees()->GetDNs());
}

void TVideoLogic::ChangeMyVideo() {
    ChangeUserVideo(MyDN());
}

// A toggle between playing and stopped: a paused video resumes, a playing one is stopped and never
// paused. An unknown state changes nothing.
void TVideoLogic::ChangeUserVideo(const String& lUserDN) {
    Guarded(this, u"ChangeUserVideo", [&] {
        switch (State(lUserDN)) {
        case vsStopped:
        case vsPaused:
            PlayUserVideo(lUserDN);
            break;
        case vsPlaying:
            StopUserVideo(lUserDN);
            break;
        default:
            break;
        }
    });
}

// ---------------------------------------------------------------- layout

void TVideoLogic::ChangeVideoStyle(TVideoStyle lStyle, const String& lMainUserDN) {
    Guarded(this, u"SetStyle", [&] {
        // The same style ends the call, and lMainUserDN is then not passed on; a new main user
        // within one style goes through ChangeVideoUserDN.
        if (!FVideos || FVideos->GetStyle() == lStyle) return;
        FVideos->SetStyle(lStyle);
        Layout()->SetVideoStyle(lStyle, lMainUserDN);
    });
}

void TVideoLogic::ChangeVideoUserDN(const String& lUserDN) {
    Guarded(this, u"SetMainUserDN", [&] {
        // Compares without regard to case, so a DN that differs only in case causes no layout
        // work.
        if (!FVideos || AnsiSameText(lUserDN, FVideos->GetMainVideoUserDN())) return;
        // Stored before the layout is told, since the call for the picture-in-picture styles
        // carries no DN. In styles other than the four below, storing it is all that happens.
        FVideos->SetMainVideoUserDN(lUserDN);
        const TVideoStyle style = FVideos->GetStyle();
        if (style == vsPIP || style == vsComposition || style == vsConversation)
            Layout()->SetVideoPIPName();
        else if (style == vsTabs)
            Layout()->SetVideoForeground(lUserDN);
    });
}

void TVideoLogic::DockVideo(const String& lUserDN, bool lForce) {
    Guarded(this, u"DockVideo", [&] {
        if (FVideos) FVideos->Dock(lUserDN, lForce);
    });
}

void TVideoLogic::FloatVideo(const String& lUserDN) {
    Guarded(this, u"FloatVideo", [&] {
        if (FVideos) FVideos->Float(lUserDN);
    });
}

void TVideoLogic::SetExcludeFollowLayout(const String& lUserDN, bool lExclude) {
    Guarded(this, u"SetExcludeFollowLayout", [&] {
        // Only a docked tile can be excluded; for any other user a true turns into false. Taking
        // the exclusion back works wherever the tile is.
        if (FVideos) FVideos->SetExcludeFollowLayout(lUserDN, lExclude && FVideos->IsDocked(lUserDN));
    });
}

// Goes user by user, so in a mixed selection the docked tiles are excluded and the others are not.
void TVideoLogic::SetExcludeFollowLayout(const TStringDynArray& lUserDNs, bool lExclude) {
    for (const String& dn : lUserDNs)
        SetExcludeFollowLayout(dn, lExclude);
}

bool TVideoLogic::GetExcludeFollowLayout(const String& lUserDN) {
    return Guarded(this, u"GetExcludeFollowLayout", false,
                   [&] { return FVideos && FVideos->GetExcludeFollowLayout(lUserDN); });
}

bool TVideoLogic::IsExcludeFollowLayout(const String& lUserDN) {
    return Guarded(this, u"IsExcludeFollowLayout", false,
                   [&] { return FVideos && FVideos->IsExcludeFollowLayout(lUserDN); });
}

void TVideoLogic::SetDisplayBounds(const String& lUserDN, const TRect& lBounds) {
    Guarded(this, u"SetDisplayBounds", [&] {
        if (FVideos) FVideos->SetDisplayBounds(lUserDN, lBounds);
    });
}

// Only passes the news to the view; the ratio is not stored here. After Finalize there is no view
// and the call does nothing.
void TVideoLogic::VideoAspectRatioChanged(TVideoAspectRatio lAspectRatio) {
    Guarded(this, u"VideoAspectRatioChanged", [&] {
        if (FViewVideos) FViewVideos->VideoAspectRatioChanged(lAspectRatio);
    });
}

void TVideoLogic::VideoShowNamesChanged(bool lShowNames) {
    Guarded(this, u"VideoShowNamesChanged", [&] {
        if (FViewVideos) FViewVideos->VideoShowNamesChanged(lShowNames);
    });
}

int32_t TVideoLogic::Count() {
    return Guarded(this, u"Count", int32_t(0), [&] { return FVideos ? FVideos->Count() : 0; });
}

// The users with a tile, which can be fewer than the attendees.
std::vector<String> TVideoLogic::GetDNs() {
    return Guarded(this, u"GetDNs", std::vector<String>(),
                   [&] { return FVideos ? FVideos->GetDNs() : std::vector<String>(); });
}

// ---------------------------------------------------------------- engine events

void TVideoLogic::ConferenceEntered() {
    Guarded(this, u"ConferenceEntered", [&] {
        // Without a waiting list the current style stays as it is.
        if (!FVideos || !Conference()->UseWaitingList()) return;
        // Sets the presenter directly instead of calling ChangeVideoStyle, so the layout manager's
        // SetVideoStyle is not called from here.
        FVideos->SetStyle(vsConversation);
        // The layout manager may have no view yet; the size is then not set.
        if (IViewLayout* view = Layout()->GetViewLayout()) view->SetVideoPIPSize(cConversationPIPSize);
    });
}

void TVideoLogic::ConferenceAudioType(TObject*, TAudioType lAudioType, bool lSelfControl) {
    Guarded(this, u"ConferenceAudioType", [&] {
        if (FVideos) FVideos->UpdateAudioType(lAudioType, lSelfControl);
    });
}

void TVideoLogic::ConferenceVideoType(TObject*, TVideoType lVideoType, bool lSelfControl) {
    Guarded(this, u"ConferenceVideoType", [&] {
        if (FVideos) FVideos->UpdateVideoType(lVideoType, lSelfControl);
    });
}

void TVideoLogic::ConferenceUserCN(TObject*, const String& lUserDN, const String& lUserCN) {
    Guarded(this, u"ConferenceUserCN", [&] {
        if (FVideos) FVideos->UpdateUserCN(lUserDN, lUserCN);
    });
}

void TVideoLogic::ConferenceVideoDisplayAspectRatio(TObject*, TVideoAspectRatio lAspectRatio) {
    // vaOriginal is replaced by the 4:3 letterbox before it reaches the layout; other ratios pass
    // unchanged.
    Guarded(this, u"ConferenceVideoDisplayAspectRatio",
            [&] { Layout()->SetVideoAspectRatio(lAspectRatio == vaOriginal ? va4x3Letterbox : lAspectRatio); });
}

void TVideoLogic::NotifyUpdatedMyPrivileges() {
    Guarded(this, u"NotifyUpdatedMyPrivileges", [&] {
        if (FVideos) FVideos->NotifyUpdatedMyPrivileges();
    });
}

void TVideoLogic::NotifyUpdatedMyUserLevel() {
    Guarded(this, u"NotifyUpdatedMyUserLevel", [&] {
        if (FVideos) FVideos->NotifyUpdatedMyUserLevel();
    });
}

void TVideoLogic::NotifyUpdatedPrivileges(const String& lUserDN) {
    Guarded(this, u"NotifyUpdatedPrivileges", [&] {
        if (FVideos) FVideos->NotifyUpdatedPrivileges(lUserDN);
    });
}

// Brings the tiles in line with a user's state: paused and playing need a tile, stopped removes
// it. Each step relies on the one before, so the order of tile, layout and paint has to stay.
void TVideoLogic::UserVideoStateChanged(const String& lUserDN, TVideoState lState) {
    Guarded(this, u"UserVideoStateChanged", [&] {
        if (!FVideos) return;
        if (lState == vsPaused || lState == vsPlaying) {
            // The tile must exist before UpdateState below can reach it. The event goes out only
            // when Add really made one, so going from playing to paused and back announces
            // nothing.
            if (!FVideos->Exists(lUserDN) && FVideos->Add(lUserDN))
                EventDispatcher()->NotifyEvent(this, cEventVideoAdded, lUserDN);
            FVideos->UpdateState(lUserDN, lState);
        } else if (lState == vsStopped) {
            // The last state is delivered while the tile still exists; after Delete there would be
            // nothing left to tell.
            FVideos->UpdateState(lUserDN, lState);
            // A stop for a user without a tile raises no event, as Delete then reports that
            // nothing was removed.
            if (FVideos->Delete(lUserDN)) EventDispatcher()->NotifyEvent(this, cEventVideoRemoved, lUserDN);
        }
        // Runs after the tile was added or deleted, so the layout arranges the new set. An unknown
        // state gets here too, without any change to the tiles.
        Layout()->UpdateVideos();
        FVideos->Paint(lUserDN);
    });
}

void TVideoLogic::UserVideoPaint(const String& lUserDN) {
    Guarded(this, u"UserVideoPaint", [&] {
        if (FVideos) FVideos->Paint(lUserDN);
    });
}

// ---------------------------------------------------------------- the engine's facts

void TVideoLogic::GetUserVideoBitmap(const String& lUserDN, const std::function<void(TvxBitmap&)>& lProc) {
    // The bitmap reaches the caller only inside lProc. Without an engine lProc is not called, so a
    // caller has to preset whatever it fills there.
    Guarded(this, u"GetUserVideoBitmap", [&] {
        if (TvxConference* e = Engine()) e->GetUserVideoBitmap(lUserDN, TBitmapProc(lProc));
    });
}

void TVideoLogic::SetVideoPrevewEnabled(bool lEnabled) {
    Guarded(this, u"SetVideoPrevewEnabled", [&] {
        if (TvxConference* e = Engine()) e->SetVideoPreviewEnabled(lEnabled);
    });
}

bool TVideoLogic::GetVideoStarted() {
    return Guarded(this, u"GetVideoStarted", false, [&] {
        TvxConference* e = Engine();
        return e && e->GetVideoStarted();
    });
}

void TVideoLogic::GetVideoPreviewBitmap(const std::function<void(TvxBitmap&)>& lProc) {
    Guarded(this, u"GetVideoCaptureBitmap", [&] {
        if (TvxConference* e = Engine()) e->GetVideoPreviewBitmap(TBitmapProc(lProc));
    });
}

TSize TVideoLogic::GetUserVideoDimensions(const String& lUserDN) {
    return Guarded(this, u"GetUserVideoDimensions", TSize{0, 0}, [&] {
        int32_t w = 0, h = 0;
        TvxConference* e = Engine();
        // The two numbers count only when the engine reports success; otherwise the size is 0 by
        // 0.
        if (!e || !e->GetUserVideoDimensions(lUserDN, w, h)) return TSize{0, 0};
        return TSize{w, h};
    });
}

// Width and height each ask the engine again. Whoever needs a matching pair takes
// GetUserVideoDimensions, since the size may change between two calls.
int32_t TVideoLogic::GetUserVideoWidth(const String& lUserDN) {
    return GetUserVideoDimensions(lUserDN).cx;
}

int32_t TVideoLogic::GetUserVideoHeight(const String& lUserDN) {
    return GetUserVideoDimensions(lUserDN).cy;
}

// Measured on the current bitmap: 640 by 480 gives about 1.33. The result 0 means that no usable
// picture was there.
float TVideoLogic::GetUserVideoAspectRatio(const String& lUserDN) {
    return Guarded(this, u"GetUserVideoAspectRatio", 0.0f, [&] {
        float ratio = 0;
        // The callback writes to a local variable by reference, so this relies on its being run
        // before GetUserVideoBitmap returns.
        if (TvxConference* e = Engine())
            e->GetUserVideoBitmap(lUserDN, TBitmapProc([&](TvxBitmap& b) {
                                      // An empty bitmap leaves the ratio at 0 instead of dividing
                                      // by zero.
                                      if (b.Height() != 0) ratio = float(b.Width()) / float(b.Height());
                                  }));
        return ratio;
    });
}

int32_t TVideoLogic::GetUserVideoFrameRate(const String& lUserDN) {
    return Guarded(this, u"GetUserVideoFrameRate", int32_t(0), [&] {
        TvxConference* e = Engine();
        return e ? e->GetUserVideoFrameRate(lUserDN) : 0;
    });
}

int32_t TVideoLogic::GetUserVideoPaintRate(const String& lUserDN) {
    return Guarded(this, u"GetUserVideoPaintRate", int32_t(0), [&] {
        TvxConference* e = Engine();
        return e ? e->GetUserVideoPaintRate(lUserDN) : 0;
    });
}

// Comes from the engine's video format text, parsed at each call, and not from a captured picture.
int32_t TVideoLogic::GetMyVideoCaptureWidth() {
    return Guarded(this, u"GetMyVideoCaptureWidth", int32_t(0), [&] {
        TvxConference* e = Engine();
        return e ? StringToVideoFormat(e->GetVideoFormat()).CaptureWidth : 0;
    });
}

int32_t TVideoLogic::GetMyVideoCaptureHeight() {
    return Guarded(this, u"GetMyVideoCaptureHeight", int32_t(0), [&] {
        TvxConference* e = Engine();
        return e ? StringToVideoFormat(e->GetVideoFormat()).CaptureHeight : 0;
    });
}

int32_t TVideoLogic::GetVideoHighQualityBitsPerSecond() {
    return Guarded(this, u"GetVideoHighQualityBitsPerSecond", int32_t(0), [&] {
        TvxConference* e = Engine();
        // Divided by 1000 with the remainder dropped, so the result counts thousands: 256900 gives
        // 256, and anything below 1000 shows as 0.
        return e ? e->GetBitsPerSecond(cRateSeconds, cHighQualityVideo) / 1000 : 0;
    });
}

int32_t TVideoLogic::GetVideoLowQualityBitsPerSecond() {
    return Guarded(this, u"GetVideoLowQualityBitsPerSecond", int32_t(0), [&] {
        TvxConference* e = Engine();
        return e ? e->GetBitsPerSecond(cRateSeconds, cLowQualityVideo) / 1000 : 0;
    });
}

String TVideoLogic::GetVideoCodecString() {
    return Guarded(this, u"GetVideoCodecString", String(u"Unknown"), [&]() -> String {
        TvxConference* e = Engine();
        if (!e) return u"Unknown";
        // Only the codes 0 and 1 have a name; any other code reads the same as a missing engine.
        switch (int(e->GetData().GetVideoCodec())) {
        case 0:
            return u"Mpeg4";
        case 1:
            return u"H.264";
        default:
            return u"Unknown";
        }
    });
}

// The caller owns the list. It is null without an engine, which is not the same as an empty list,
// so test it before use as IsExistingMyVideoDevice does.
std::unique_ptr<TStringList> TVideoLogic::GetVideoDevices() {
    return Guarded(this, u"GetVideoDevices", std::unique_ptr<TStringList>(), [&] {
        TvxConference* e = Engine();
        return e ? e->GetVideoDevices() : nullptr;
    });
}

std::unique_ptr<TStringList> TVideoLogic::GetVideoInputs() {
    return Guarded(this, u"GetVideoInputs", std::unique_ptr<TStringList>(), [&] {
        TvxConference* e = Engine();
        return e ? e->GetVideoInputs() : nullptr;
    });
}

// Like the setters that follow, this reaches only the engine of the moment. Nothing is remembered
// here, so a value set without an engine is lost.
void TVideoLogic::SetVideoDevice(const String& lDevice, bool lTryAgain) {
    Guarded(this, u"SetVideoDevice", [&] {
        if (TvxConference* e = Engine()) e->SetVideoDevice(lDevice, lTryAgain);
    });
}

void TVideoLogic::SetVideoInput(const String& lInput) {
    Guarded(this, u"SetVideoInput", [&] {
        if (TvxConference* e = Engine()) e->SetVideoInput(lInput);
    });
}

void TVideoLogic::SetVideoPriority(TVideoPriority lPriority) {
    Guarded(this, u"SetVideoPriority", [&] {
        if (TvxConference* e = Engine()) e->SetVideoPriority(lPriority);
    });
}

void TVideoLogic::SetAutomaticResolutionAdjustment(bool lValue) {
    Guarded(this, u"SetAutomaticResolutionAdjustment", [&] {
        if (TvxConference* e = Engine()) e->SetVideoAutomaticResolutionAdjustment(lValue);
    });
}

void TVideoLogic::SetConferenceVideoType(TVideoType lVideoType) {
    Guarded(this, u"SetConferenceVideoType", [&] {
        if (TvxConference* e = Engine()) e->SetConferenceVideoType(lVideoType);
    });
}

void TVideoLogic::SetConferenceSelfControl(bool lSelfControl) {
    Guarded(this, u"SetConferenceSelfControl", [&] {
        if (TvxConference* e = Engine()) e->SetConferenceVideoSelfControl(lSelfControl);
    });
}

void TVideoLogic::SaveToFileDeviceConfiguration(const String& lFileName) {
    Guarded(this, u"SaveToFileDeviceConfiguration", [&] {
        if (TvxConference* e = Engine()) e->GetVideoDeviceConfiguration().SaveToFile(lFileName);
    });
}

// ---------------------------------------------------------------- predicates

bool TVideoLogic::IsVideoAvailable() {
    return Guarded(this, u"IsVideoAvailable", false, [&] { return Conference()->IsFeatureVideoAvailable(); });
}

// Has no rule of its own and follows the conference's video feature.
bool TVideoLogic::IsVideoOnlyLayoutEnable() {
    return IsVideoAvailable();
}

bool TVideoLogic::IsMyVideoAvailable() {
    return Guarded(this, u"IsMyVideoAvailable", false, [&] {
        TXMLHXSettings* hx = GetHXSettings();
        // The settings can only forbid: when they are missing, video counts as enabled and the
        // conference feature alone decides.
        return (!hx || hx->GetVideoEnable().GetValue()) && IsVideoAvailable();
    });
}

bool TVideoLogic::IsExistingMyVideoDevice() {
    return Guarded(this, u"IsExistingMyVideoDevice", false, [&] {
        const std::unique_ptr<TStringList> devices = GetVideoDevices();
        return devices && devices->GetCount() > 0;
    });
}

// A host controls everyone. Other users control only themselves, and only while the engine's data
// grants self-control of video; without an engine that second way is closed.
bool TVideoLogic::IsVideoControlEnabled(const String& lUserDN) {
    return Guarded(this, u"IsVideoControlEnabled", false, [&] {
        TvxConference* e = Engine();
        return IsHost() || (Attendees()->IsSelf(lUserDN) && e && e->GetData().GetVideoSelfControl());
    });
}

bool TVideoLogic::IsMyVideoControlEnabled() {
    return IsVideoControlEnabled(MyDN());
}

// Checks the users with a tile, not all attendees. With no tile the answer is true, as all_of
// holds for an empty list.
bool TVideoLogic::IsAllVideoControlEnabled() {
    return Guarded(this, u"IsAllVideoControlEnabled", false, [&] {
        const std::vector<String> dns = GetDNs();
        return std::all_of(dns.begin(), dns.end(), [&](const String& dn) { return IsVideoControlEnabled(dn); });
    });
}

// Start, pause and stop follow one pattern: the user must have control, and the video must not
// already be in the state the command leads to.
bool TVideoLogic::IsMyVideoStartEnabled() {
    return IsMyVideoControlEnabled() && State(MyDN()) != vsPlaying;
}
bool TVideoLogic::IsMyVideoPauseEnabled() {
    return IsMyVideoControlEnabled() && State(MyDN()) != vsPaused;
}
bool TVideoLogic::IsMyVideoStopEnabled() {
    return IsMyVideoControlEnabled() && State(MyDN()) != vsStopped;
}
bool TVideoLogic::IsVideoStateUnknown(const String& lUserDN) {
    return State(lUserDN) == vsUnknown;
}
bool TVideoLogic::IsVideoStateStop(const String& lUserDN) {
    return State(lUserDN) == vsStopped;
}
bool TVideoLogic::IsVideoStatePause(const String& lUserDN) {
    return State(lUserDN) == vsPaused;
}
bool TVideoLogic::IsVideoStatePlay(const String& lUserDN) {
    return State(lUserDN) == vsPlaying;
}
bool TVideoLogic::IsMyVideoStateStop() {
    return IsVideoStateStop(MyDN());
}
bool TVideoLogic::IsMyVideoStatePause() {
    return IsVideoStatePause(MyDN());
}
bool TVideoLogic::IsMyVideoStatePlay() {
    return IsVideoStatePlay(MyDN());
}

// Looks at all attendees, because a stopped video has no tile and would not be found among the
// tiles. Without attendees the answer is false.
bool TVideoLogic::AnyAttendeeIn(std::initializer_list<TVideoState> lStates) {
    const std::vector<String> dns = Attendees()->GetDNs();
    return std::any_of(dns.begin(), dns.end(), [&](const String& dn) {
        const TVideoState s = State(dn);
        return std::find(lStates.begin(), lStates.end(), s) != lStates.end();
    });
}

// One playing video is enough. With one playing and one paused user a host is offered pause, stop
// and start for all.
bool TVideoLogic::IsAllVideoPauseEnabled() {
    return Guarded(this, u"IsAllVideoPauseEnabled", false, [&] { return IsHost() && AnyAttendeeIn({vsPlaying}); });
}

bool TVideoLogic::IsAllVideoStopEnabled() {
    return Guarded(this, u"IsAllVideoStopEnabled", false, [&] { return IsHost() && AnyAttendeeIn({vsPlaying}); });
}

bool TVideoLogic::IsAllVideoStartEnabled() {
    return Guarded(this, u"IsAllVideoStartEnabled", false, [&] {
        return IsHost() && AnyAttendeeIn({vsPaused, vsStopped});
    });
}

bool TVideoLogic::IsVideoSettingsEnable(const String& lUserDN) {
    return Guarded(this, u"IsVideoSettingsEnable", false, [&] {
        TAttendeeLogic* a = Attendees();
        // A room system is ruled out before the level is asked, so not even a host gets settings
        // for it; an empty DN is refused first of all.
        return !lUserDN.empty() && !a->IsRoomSystemUser(lUserDN) && (a->IsSelf(lUserDN) || IsHost());
    });
}

bool TVideoLogic::IsVideoSettingsEnable(const TStringDynArray& lUserDNs) {
    // Settings belong to one user: an empty or multiple selection is refused, and the size test
    // also protects front().
    return lUserDNs.size() == 1 && IsVideoSettingsEnable(lUserDNs.front());
}

// Tells whether this user can become the main picture. That makes sense only in the two styles
// named below, for a docked tile that is not the main one already.
bool TVideoLogic::IsVideoActivePictureEnable(const String& lUserDN) {
    return Guarded(this, u"IsVideoActivePictureEnable", false, [&] {
        if (!FVideos) return false;
        const TVideoStyle style = FVideos->GetStyle();
        return (style == vsPIP || style == vsComposition) && FVideos->Exists(lUserDN) &&
               lUserDN != FVideos->GetMainVideoUserDN() && FVideos->IsDocked(lUserDN);
    });
}

bool TVideoLogic::IsVideoActivePictureEnable(const TStringDynArray& lUserDNs) {
    return lUserDNs.size() == 1 && IsVideoActivePictureEnable(lUserDNs.front());
}

bool TVideoLogic::IsVideoFloatEnable(const String& lUserDN) {
    return Guarded(this, u"IsVideoFloatEnable", false, [&] { return FVideos && FVideos->IsDocked(lUserDN); });
}

bool TVideoLogic::IsVideoFloatEnable(const TStringDynArray& lUserDNs) {
    // One docked video in the selection is enough. A selection with a docked and a floated video
    // thus offers both floating and docking.
    return std::any_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsVideoFloatEnable(dn); });
}

bool TVideoLogic::IsVideoDockEnable(const String& lUserDN) {
    return Guarded(this, u"IsVideoDockEnable", false, [&] { return FVideos && FVideos->IsFloated(lUserDN); });
}

bool TVideoLogic::IsVideoDockEnable(const TStringDynArray& lUserDNs) {
    return std::any_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsVideoDockEnable(dn); });
}

// The one condition behind the five style commands, the aspect ratio and floating all: at least
// one tile is docked. A change here moves all seven together.
bool TVideoLogic::AnyTileDocked() {
    return Guarded(this, u"IsAnyVideoDocked", false, [&] { return FVideos && !FVideos->IsNoVideoDocked(); });
}

bool TVideoLogic::IsBestFitEnabled() {
    return AnyTileDocked();
}
bool TVideoLogic::IsTabsEnabled() {
    return AnyTileDocked();
}
bool TVideoLogic::IsPictureInPictureEnabled() {
    return AnyTileDocked();
}
bool TVideoLogic::IsCompositionEnabled() {
    return AnyTileDocked();
}
bool TVideoLogic::IsConversationEnabled() {
    return AnyTileDocked();
}
bool TVideoLogic::IsAspectRatioEnabled() {
    return AnyTileDocked();
}
bool TVideoLogic::IsFloatAllEnabled() {
    return AnyTileDocked();
}

// The counterpart of IsFloatAllEnabled: at least one tile has to be floated. With tiles of both
// kinds the two commands are on offer at once.
bool TVideoLogic::IsDockAllEnabled() {
    return Guarded(this, u"IsDockAllEnabled", false, [&] { return FVideos && !FVideos->IsNoVideoFloated(); });
}

// ---------------------------------------------------------------- singleton

TVideoLogic* VideoLogic() {
    // Made without links, so it works on the global objects. There is no lock, which is why calls
    // belong on the main thread. A call after MainFormClosing would make a new instance.
    if (!gVideoLogic) gVideoLogic = new TVideoLogic();
    return gVideoLogic;
}

// Asks without creating, for code that runs during shutdown and must not bring the object back.
bool HasVideoLogic() {
    return gVideoLogic != nullptr;
}
