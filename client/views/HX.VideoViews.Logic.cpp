/*
 * Implements a video logic that keeps its user lists, style, main user and display flags in memory
 * and reads frames and sizes from the conference engine. VideoViewsLogic hands out the one
 * installed logic, making the adapter when none is set. Setters that keep a choice store it before
 * they tell the attached area or the event dispatcher, so code called back reads the new value. A
 * user counts as docked while listed in FDNs and not in FFloating.
 */
#include "client/views/HX.VideoViews.Logic.h"

#include <algorithm>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "conference/vxConference.h"

namespace {

// Looked up at each call and null without a data module, so callers must check it.
TvxConference* Engine() {
    TDataModuleConference* dm = DataModuleConference();
    return dm ? &dm->GetConference() : nullptr;
}

bool Has(const std::vector<String>& lList, const String& lDN) {
    return std::find(lList.begin(), lList.end(), lDN) != lList.end();
}
void Drop(std::vector<String>& lList, const String& lDN) {
    // remove only shifts the kept entries forward, and erase then cuts off the tail. A DN that is
    // not listed changes nothing.
    lList.erase(std::remove(lList.begin(), lList.end(), lDN), lList.end());
}

// Returned by reference so that the functions below can replace the pointer itself.
std::shared_ptr<IVideoViewsLogic>& Installed() {
    static std::shared_ptr<IVideoViewsLogic> logic;
    return logic;
}

} // namespace

float IVideoViewsLogic::GetUserVideoAspectRatio(const String& lUserDN) {
    const TSize s = GetUserVideoDimensions(lUserDN);
    // The casts come before the division to keep the fraction: 640 x 480 gives about 1.333, not 1.
    return s.cy > 0 ? float(s.cx) / float(s.cy) : 0.f;
}

IVideoViewsLogic& VideoViewsLogic() {
    if (!Installed()) Installed() = std::make_shared<TVideoViewsLogicAdapter>();
    return *Installed();
}

// Installing null makes the next VideoViewsLogic call build a new adapter. References obtained
// earlier do not keep the old logic alive.
void SetVideoViewsLogic(std::shared_ptr<IVideoViewsLogic> lLogic) {
    Installed() = std::move(lLogic);
}

void TVideoViewsLogic::GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc) {
    // Without an engine lProc is not called at all, so the caller cannot count on it having run.
    if (TvxConference* e = Engine()) e->GetUserVideoBitmap(lUserDN, lProc);
}

TSize TVideoViewsLogic::GetUserVideoDimensions(const String& lUserDN) {
    TvxConference* e = Engine();
    return e ? TSize{e->GetUserVideoWidth(lUserDN), e->GetUserVideoHeight(lUserDN)} : TSize{};
}

void TVideoViewsLogic::SetDisplayBounds(const String& lUserDN, const TRect& lBounds) {
    for (auto& [dn, r] : FDisplayBounds)
        if (dn == lUserDN) {
            r = lBounds;
            return;
        }
    FDisplayBounds.emplace_back(lUserDN, lBounds);
}

// The result points into the vector, so a later SetDisplayBounds for a new user may reallocate and
// invalidate it.
const TRect* TVideoViewsLogic::DisplayBounds(const String& lUserDN) const {
    for (const auto& [dn, r] : FDisplayBounds)
        if (dn == lUserDN) return &r;
    return nullptr;
}

String TVideoViewsLogic::GetMyDN() {
    return AttendeeLogic()->GetMyDN();
}

bool TVideoViewsLogic::IsVideoFloatEnable(const String& lUserDN) {
    return Has(FDNs, lUserDN) && !Has(FFloating, lUserDN);
}

bool TVideoViewsLogic::IsExcludeFollowLayout(const String& lUserDN) {
    return Has(FExcluded, lUserDN);
}

bool TVideoViewsLogic::IsLayoutMenuEnabled() {
    return std::any_of(FDNs.begin(), FDNs.end(), [this](const String& d) { return !Has(FFloating, d); });
}

void TVideoViewsLogic::ChangeUserVideo(const String& lUserDN) {
    TvxConference* e = Engine();
    if (!e) return;
    // Works as a toggle on the engine's state: stopped or paused asks for play, playing asks for
    // stop, and other states send no request.
    switch (e->GetUserVideoState(lUserDN)) {
    case vsStopped:
    case vsPaused:
        e->SetUserVideoRequestState(lUserDN, vrsPlay);
        break;
    case vsPlaying:
        e->SetUserVideoRequestState(lUserDN, vrsStop);
        break;
    default:
        break;
    }
}

void TVideoViewsLogic::ChangeVideoStyle(TVideoStyle lStyle, const String& lMainUserDN) {
    if (lStyle == FStyle) return;
    const TVideoStyle old = FStyle;
    FStyle = lStyle;
    // An empty DN keeps the current main user, which the area is still told below, after the style
    // change.
    if (!lMainUserDN.empty()) FMainUserDN = lMainUserDN;
    if (FArea) FArea->UpdateVideoStyle(old, lStyle);
    EventDispatcher()->NotifyEvent(nullptr, cEventVideoStyleChanged);
    if (FArea) FArea->UpdateMainUserDN(FMainUserDN);
}

void TVideoViewsLogic::ChangeVideoUserDN(const String& lUserDN) {
    if (SameText(lUserDN, FMainUserDN) || !Has(FDNs, lUserDN)) return;
    FMainUserDN = lUserDN;
    if (FArea) FArea->UpdateMainUserDN(lUserDN);
}

void TVideoViewsLogic::SetExcludeFollowLayout(const String& lUserDN, bool lExclude) {
    // Dropping first keeps the DN in the list at most once and is all that clearing the flag
    // needs. A floating or unknown user is not added back.
    Drop(FExcluded, lUserDN);
    if (lExclude && IsVideoFloatEnable(lUserDN)) FExcluded.push_back(lUserDN);
}

void TVideoViewsLogic::SetVideoFloat(const String& lUserDN, IViewVideo*) {
    // The check avoids a second entry, but the event goes out even if the user was already
    // floating.
    if (!Has(FFloating, lUserDN)) FFloating.push_back(lUserDN);
    EventDispatcher()->NotifyEvent(nullptr, cEventVideoDockChanged, lUserDN);
}

void TVideoViewsLogic::SetVideoDock(const String& lUserDN) {
    Drop(FFloating, lUserDN);
    EventDispatcher()->NotifyEvent(nullptr, cEventVideoDockChanged, lUserDN);
}

void TVideoViewsLogic::SetVideoAspectRatio(TVideoAspectRatio lAspectRatio) {
    FAspectRatio = lAspectRatio;
    if (!FArea) return;
    FArea->SetAspectRatio(lAspectRatio);
    FArea->VideoAspectRatioChanged(lAspectRatio);
}

void TVideoViewsLogic::SetVideoShowNames(bool lShowNames) {
    FShowNames = lShowNames;
    if (!FArea) return;
    FArea->VideoShowNamesChanged(lShowNames);
    FArea->UpdateShowNames();
}

void TVideoViewsLogic::SetVideoPIPSize(int32_t lPercent) {
    // The area takes a fraction, so 30 becomes 0.3. The value is not kept here.
    if (FArea) FArea->SetPIPRatio(double(lPercent) / 100.0);
}

void TVideoViewsLogic::UpdateVideos() {
    if (FArea) FArea->UpdateLayout();
}

void TVideoViewsLogic::AddUser(const String& lUserDN) {
    if (Has(FDNs, lUserDN)) return;
    FDNs.push_back(lUserDN);
    // The first user to arrive becomes the main user.
    if (FMainUserDN.empty()) FMainUserDN = lUserDN;
}

void TVideoViewsLogic::RemoveUser(const String& lUserDN) {
    Drop(FDNs, lUserDN);
    Drop(FFloating, lUserDN);
    Drop(FExcluded, lUserDN);
    // Runs after the DN has left FDNs, or front() could name the leaving user again. The earliest
    // remaining arrival takes over, and the main user is empty when nobody is left.
    if (FMainUserDN == lUserDN) FMainUserDN = FDNs.empty() ? String() : FDNs.front();
}
