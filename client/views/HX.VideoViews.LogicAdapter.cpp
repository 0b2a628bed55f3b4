// The video views' questions and actions answered by the video logic, its presenter and the layout manager.
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/views/HX.VideoViews.Logic.h"

// FVideo, when set, wins over the shared logic. Otherwise the shared logic is looked up again on
// each call and not kept, so a view made before the logic exists starts to get answers once it
// does. Null means there is no logic now, and the callers in this class test for it before use.
TVideoLogic* TVideoViewsLogicAdapter::Video() const {
    if (FVideo) return FVideo;
    return HasVideoLogic() ? VideoLogic() : nullptr;
}

// Found in the same way as the video logic but independently of it: one can be there while the
// other is missing, so a method that needs both tests both.
TvxLayoutManager* TVideoViewsLogicAdapter::Layout() const {
    if (FLayout) return FLayout;
    return HasLayoutManager() ? LayoutManager() : nullptr;
}

// Null has two causes, no video logic or a logic that returns no presenter, and callers need only
// this one test for both.
TVideos* TVideoViewsLogicAdapter::Videos() const {
    TVideoLogic* v = Video();
    return v ? v->GetVideos() : nullptr;
}

// ---------------------------------------------------------------- frames

void TVideoViewsLogicAdapter::GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc) {
    // Without a logic the request is dropped and lProc is not called, so a caller must not wait
    // for it to run.
    if (TVideoLogic* v = Video()) v->GetUserVideoBitmap(lUserDN, lProc);
}

TSize TVideoViewsLogicAdapter::GetUserVideoDimensions(const String& lUserDN) {
    TVideoLogic* v = Video();
    // Without a logic the caller gets a value-initialized size and has to cope with it before
    // computing a ratio from it.
    return v ? v->GetUserVideoDimensions(lUserDN) : TSize{};
}

void TVideoViewsLogicAdapter::SetDisplayBounds(const String& lUserDN, const TRect& lBounds) {
    if (TVideoLogic* v = Video()) v->SetDisplayBounds(lUserDN, lBounds);
}

bool TVideoViewsLogicAdapter::IsDebugMode() {
    TVideoLogic* v = Video();
    return v && v->GetIsDebugMode();
}

bool TVideoViewsLogicAdapter::IsHighSpeedDrawing() {
    TVideoLogic* v = Video();
    return v && v->GetIsHighSpeedDrawing();
}

// The engine reports no capture or encoder figures yet: those stay 0.
IVideoViewsLogic::TVideoStatistics TVideoViewsLogicAdapter::GetVideoStatistics(const String& lUserDN) {
    TVideoStatistics r;
    if (TVideoLogic* v = Video()) {
        // The two bit rates are asked without a user, so they do not depend on lUserDN; the frame
        // rate and the paint rate below are that user's own.
        r.HighQualityKbps = v->GetVideoHighQualityBitsPerSecond();
        r.LowQualityKbps = v->GetVideoLowQualityBitsPerSecond();
        r.FrameRate = v->GetUserVideoFrameRate(lUserDN);
        r.PaintRate = v->GetUserVideoPaintRate(lUserDN);
    }
    return r;
}

// ---------------------------------------------------------------- the presenter's choices

TVideoStyle TVideoViewsLogicAdapter::GetStyle() {
    TVideoLogic* v = Video();
    // With no logic the answer is a fixed style, so a view can lay itself out before a meeting
    // supplies one.
    return v ? v->GetStyle() : vsBestFit;
}

TVideoAspectRatio TVideoViewsLogicAdapter::GetAspectRatio() {
    TVideoLogic* v = Video();
    return v ? v->GetAspectRatio() : vaOriginal;
}

String TVideoViewsLogicAdapter::GetMainUserDN() {
    TVideoLogic* v = Video();
    return v ? v->GetMainUserDN() : String();
}

bool TVideoViewsLogicAdapter::GetShowNames() {
    TVideos* v = Videos();
    // A missing presenter means names are shown. This is the reverse of the other yes/no questions
    // here, which answer false when there is nobody to ask.
    return !v || v->GetShowNames();
}

String TVideoViewsLogicAdapter::GetMyDN() {
    // Comes from the attendee logic, so it can be answered even while Video() is null.
    return HasAttendeeLogic() ? AttendeeLogic()->GetMyDN() : String();
}

std::vector<String> TVideoViewsLogicAdapter::GetDNs() {
    TVideoLogic* v = Video();
    // The list is returned by value: a view may keep or change it without touching the logic, but
    // it does not follow later changes.
    return v ? v->GetDNs() : std::vector<String>();
}

bool TVideoViewsLogicAdapter::IsVideoFloatEnable(const String& lUserDN) {
    TVideoLogic* v = Video();
    return v && v->IsVideoFloatEnable(lUserDN);
}

bool TVideoViewsLogicAdapter::IsExcludeFollowLayout(const String& lUserDN) {
    TVideoLogic* v = Video();
    return v && v->IsExcludeFollowLayout(lUserDN);
}

bool TVideoViewsLogicAdapter::IsVideoControlEnabled(const String& lUserDN) {
    TVideoLogic* v = Video();
    return v && v->IsVideoControlEnabled(lUserDN);
}

bool TVideoViewsLogicAdapter::IsLayoutMenuEnabled() {
    TVideoLogic* v = Video();
    // The whole layout menu depends on the one question whether best fit is enabled.
    return v && v->IsBestFitEnabled();
}

bool TVideoViewsLogicAdapter::IsDockAllEnabled() {
    TVideoLogic* v = Video();
    return v && v->IsDockAllEnabled();
}

// ---------------------------------------------------------------- actions

void TVideoViewsLogicAdapter::ChangeUserVideo(const String& lUserDN) {
    if (TVideoLogic* v = Video()) v->ChangeUserVideo(lUserDN);
}

void TVideoViewsLogicAdapter::ChangeVideoStyle(TVideoStyle lStyle, const String& lMainUserDN) {
    // Like the other actions passed to the logic, this does nothing and reports nothing when there
    // is no logic.
    if (TVideoLogic* v = Video()) v->ChangeVideoStyle(lStyle, lMainUserDN);
}

void TVideoViewsLogicAdapter::ChangeVideoUserDN(const String& lUserDN) {
    if (TVideoLogic* v = Video()) v->ChangeVideoUserDN(lUserDN);
}

void TVideoViewsLogicAdapter::SetExcludeFollowLayout(const String& lUserDN, bool lExclude) {
    if (TVideoLogic* v = Video()) v->SetExcludeFollowLayout(lUserDN, lExclude);
}

// ---------------------------------------------------------------- the layout manager

void TVideoViewsLogicAdapter::SetVideoFloat(const String& lUserDN, IViewVideo* lView) {
    if (TvxLayoutManager* l = Layout()) l->SetVideoFloat(lUserDN, lView);
}

void TVideoViewsLogicAdapter::SetVideoDock(const String& lUserDN) {
    if (TvxLayoutManager* l = Layout()) l->SetVideoDock(lUserDN);
}

void TVideoViewsLogicAdapter::SetVideoBounds(const String& lUserDN, IViewVideo* lView) {
    if (TvxLayoutManager* l = Layout()) l->SetVideoBounds(lUserDN, lView);
}

void TVideoViewsLogicAdapter::SetVideoAspectRatio(TVideoAspectRatio lAspectRatio) {
    // The ratio is set through the layout manager, while GetAspectRatio reads it from the video
    // logic; this class does not itself carry the value from one to the other.
    if (TvxLayoutManager* l = Layout()) l->SetVideoAspectRatio(lAspectRatio);
}

void TVideoViewsLogicAdapter::SetVideoShowNames(bool lShowNames) {
    // The manager and the logic are tested separately, so if just one of them exists it is still
    // told.
    if (TvxLayoutManager* l = Layout()) l->SetVideoShowNames(lShowNames);
    // The menu's own click checked it already; a change from elsewhere reaches the menu here.
    if (TVideoLogic* v = Video()) v->VideoShowNamesChanged(lShowNames);
}

void TVideoViewsLogicAdapter::SetVideoPIPSize(int32_t lPercent) {
    TvxLayoutManager* l = Layout();
    // The manager reads the size from the window's size box, which holds lPercent now.
    if (l && l->GetViewLayout()) {
        // lPercent is not passed on here, so the size box must hold the new value before this
        // method is called. The return keeps the presenter from being given the ratio a second
        // time.
        l->SetVideoPIPSize();
        return;
    }
    // Without a manager, or with a manager that has no view layout, the presenter gets the size as
    // a fraction: 25 becomes 0.25. The value is not limited to a range here.
    if (TVideos* v = Videos()) v->SetPIPRatio(float(lPercent) / 100.0f);
}

void TVideoViewsLogicAdapter::UpdateVideos() {
    if (TvxLayoutManager* l = Layout()) l->UpdateVideos();
}

bool TVideoViewsLogicAdapter::IsDockedVideoHidden() {
    TvxLayoutManager* l = Layout();
    if (!l) return false;
    const TScreenLayout layout = l->GetLayout();
    // In loShare the docked video is hidden unless the video panel floats, in loClassic unless the
    // side menu is open. Any other layout gives false, so a new layout that can hide the docked
    // video needs its own clause here.
    return (layout == loShare && !l->IsVideoPanelFloating()) || (layout == loClassic && !l->GetSideMenuOpen());
}
