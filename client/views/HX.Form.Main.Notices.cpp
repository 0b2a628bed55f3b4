// The main window's notices: count badges, balloons, display messages, task dialogs and the invitation and
// meeting-information entry points.
#include "client/views/HX.Form.Main.h"

void TFormMain::DisplayMessage(const TBytes&) {}

int32_t TFormMain::TaskMessageDlg(TvxTaskIconType, const String&, const String&, const std::vector<String>&,
                                  TvxTaskButtons, int32_t, TObject*, int32_t) {
    return mrClose;
}

int32_t TFormMain::TaskMessageDlg(TvxTaskIconType, const String&, const String&, const std::vector<String>&,
                                  const String&, TvxTaskButtons, int32_t, TObject*, int32_t) {
    return mrClose;
}

int32_t TFormMain::TaskMessageDlgWithVerification(TvxTaskIconType, const String&, const String&, const String&, bool&,
                                                  const std::vector<String>&, TvxTaskButtons, int32_t, int32_t) {
    return mrClose;
}

void TFormMain::CloseAllTaskDlg() {}

void TFormMain::HideChat() {}

void TFormMain::ShowAttendees() {}

void TFormMain::HideAttendees() {}

double TFormMain::ShowMediaProfiling(TMediaShare*) {
    return 0;
}

bool TFormMain::GetUserNamePassword(String& lUser, String& lPassword, bool&) {
    lUser.clear();
    lPassword.clear();
    return false;
}

bool TFormMain::ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>&, bool&) {
    return false;
}

bool TFormMain::SelectMonitor(const TBytes&, int32_t&) {
    return false;
}

bool TFormMain::SelectMonitors(const TBytes&, std::vector<int32_t>& lChosen) {
    lChosen.clear();
    return false;
}

bool TFormMain::ShowShareLiveOptions(TXMLHXSettings&) {
    return false;
}

void TFormMain::UpdateChatBadge(TObject*, const String&) {}

void TFormMain::UpdateFilesBadge(TObject*, const String&) {}

void TFormMain::UpdateRaiseHandBadge(TObject*, const String&) {}

void TFormMain::UpdateWaitingRoomBadge(TObject*, const String&) {}

void TFormMain::OnNotifyFilesAdd(TObject*, const String&) {}

void TFormMain::OnNotifyRaiseHandAdd(TObject*, const String&) {}

void TFormMain::OnNotifyWaitingRoomAdd(TObject*, const String&) {}

void TFormMain::ShowJoinedUserBalloon(TObject*, const String&) {}

void TFormMain::PrivilegesChangedBallonTimerExpired(TObject*) {}

void TFormMain::OnServerFree(TObject*) {}
