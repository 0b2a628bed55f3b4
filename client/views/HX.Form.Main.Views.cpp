// Members of the main window's views whose features come later (layout and docking, shares, media,
// recording, hot keys, guidance, printing): they answer neutrally, from the window's own geometry where
// the logic asks for sizes.
#include "client/views/HX.Form.Main.h"

#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Placeholders.h"
#include "common/vxLog.h"

namespace {

TSize ControlSize(const TControl* lControl) {
    if (!lControl) return {};
    return {int32_t(lControl->GetWidth()), int32_t(lControl->GetHeight())};
}

TRect ControlScreenBounds(const TControl* lControl) {
    const TRectF local = lControl->GetAbsoluteRect();
    const TPointF at = lControl->LocalToScreen({0, 0});
    return {int32_t(at.X), int32_t(at.Y), int32_t(at.X + local.Width()), int32_t(at.Y + local.Height())};
}

} // namespace

// ---- IViewPrinter
void TFormMain::PrintBitmap(const String&, TvxBitmap*) {}

// ---- IViewMediaShares
void TFormMain::CreateMediaShareView(TvxConference*, TMediaShare*, IViewMediaShare*& lView) {
    lView = nullptr;
}

// ---- IViewLayout
void TFormMain::GetLayoutData(TLayoutData&) {}
void TFormMain::SetLayoutData(const TLayoutData&) {}
void TFormMain::SetRibbonExpanded(bool) {}
bool TFormMain::IsLayoutAvailable() {
    return false;
}
void TFormMain::OpenSideMenu(bool, float) {}
void TFormMain::CloseSideMenu(bool) {}
void TFormMain::FloatVideos(const TRect&) {}
bool TFormMain::IsVideoAreaFloating() {
    return false;
}
void TFormMain::DockVideos() {}
bool TFormMain::GetFloatingVideosBounds(TRect& lBounds, int32_t& lMonitor) {
    lBounds = {};
    lMonitor = 0;
    return false;
}
void TFormMain::GetVideoAreaScreenBounds(TRect& lBounds) {
    lBounds =
        Guarded(this, u"GetVideoAreaScreenBounds", TRect{}, [&] { return ControlScreenBounds(LayoutVideoContainer); });
}
void TFormMain::FloatChats(const TRect&) {}
bool TFormMain::IsChatFloating() {
    return false;
}
void TFormMain::DockChats() {}
bool TFormMain::GetFloatingChatsBounds(TRect& lBounds, int32_t& lMonitor) {
    lBounds = {};
    lMonitor = 0;
    return false;
}
void TFormMain::GetChatScreenBounds(TRect& lBounds) {
    lBounds = Guarded(this, u"GetChatScreenBounds", TRect{}, [&] { return ControlScreenBounds(FFrameChats); });
}
void TFormMain::GetDocksiteSize(TSize& lSize) {
    lSize = ControlSize(LayoutMainContent);
}
void TFormMain::GetShareAreaSize(TSize& lSize) {
    lSize = ControlSize(TabControlSliderShare);
}
void TFormMain::GetVideoAreaSize(TSize& lSize) {
    lSize = ControlSize(LayoutVideoContainer);
}
float TFormMain::GetSideMenuWidth() {
    return LayoutSideMenu ? LayoutSideMenu->GetWidth() : 0;
}
TScreenLayout TFormMain::GetCurrentLayout() {
    return FCurrentLayout;
}
void TFormMain::SetFollowMyLayoutChecked(bool) {}
bool TFormMain::IsFollowMyLayoutChecked() {
    return false;
}
void TFormMain::SetMainVideoUser(const String&) {}
void TFormMain::SetVideoPIPSize(int32_t) {}
int32_t TFormMain::GetVideoPIPSize() {
    return 0;
}
bool TFormMain::IsFullScreenBarVisible() {
    return false;
}
void TFormMain::SetFullScreen(bool) {}
void TFormMain::ChangedSideMenuActiveType() {}
bool TFormMain::IsLayoutLocked() {
    return false;
}
void TFormMain::ExtraLayoutHook() {}
void TFormMain::GetClassicMinSize(TSize& lSize) {
    lSize = {};
}
void TFormMain::GetVideoSplitterClientMinSize(TSize& lSize) {
    lSize = {};
}
void TFormMain::GetVideoSplitterMinSize(TSize& lSize) {
    lSize = {};
}
bool TFormMain::IsFloatingAreaMinimized(int32_t) {
    return false;
}
void TFormMain::SetMainFormBounds(const TRect&) {}
void TFormMain::GetMainFormBounds(TRect& lBounds, int32_t& lMonitor) {
    lBounds = GetBounds();
    lMonitor = 0;
}

// ---- IViewShares
void TFormMain::CreateShareView(TvxConference*, TShare*, IViewShare*& lView) {
    lView = nullptr;
}
void TFormMain::ActivateWelcomePage() {}

// ---- IViewHXDisplayMessage
void TFormMain::AskAllowRemoteControl(const String&, const String&) {}
void TFormMain::AskAllowRequestedControl(const String&, const String&, const String&, const String&) {}

// ---- IViewMain members of later features
void TFormMain::VoIPAudioLockup() {}
bool TFormMain::ShowTermsOfService() {
    return true;
}
void TFormMain::HideAudioControls() {}
void TFormMain::UpdateAudioControlMenu(TAudioType, bool, TUserLevel) {}
void TFormMain::UpdateSpeakerMuteState(bool) {}
void TFormMain::UpdateAudioVideoControls() {}
void TFormMain::ReloadAudioSettings(const String&) {}
void TFormMain::UpdateIntegratedAudio() {}
void TFormMain::UpdateVideoResolutionControls(TUserLevel, int32_t, int32_t, int32_t, int32_t) {}
void TFormMain::HideVideoControls() {}
void TFormMain::UpdateVideoControlMenu(TVideoType, bool, TUserLevel) {}
void TFormMain::UpdateFrameRateMenu(int32_t, bool) {}
void TFormMain::ShowChat(bool) {}
void TFormMain::StopRecordingCloud() {}
void TFormMain::ShowRecordingByOthers(const String&) {}
void TFormMain::HideRecordingByOthers() {}
void TFormMain::SetRecordingCloudState(TRecordingState, int32_t) {}
void TFormMain::NotifyLocalRecordingError() {}
void TFormMain::NotifyLocalRecordingWarning() {}
void TFormMain::PhoneBridgeConnection(bool) {}
void TFormMain::ApplyHotKeys(TXMLHXSettings&) {}
void TFormMain::HotKeyPressed(bool) {}
bool TFormMain::IsKeyDown(int32_t) {
    return false;
}
void TFormMain::ShowGuidance(bool) {}
void TFormMain::CloseGuidance() {}

// ---- dispatcher handlers of later features
void TFormMain::OnNotifyChatsAdd(TObject*, const String&) {}
void TFormMain::OnVideoStyleMenusChange(TObject*, const String&) {}
void TFormMain::OnVideoStyleChange(TObject*, const String&) {}
void TFormMain::OnVideoSubMenusChange(TObject*, const String&) {}
