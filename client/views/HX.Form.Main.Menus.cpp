// The main window's menus, tool bar and control state: the ordered control rules, role and privilege
// changes, the lock controls and the menus hidden until the meeting has opened.
#include "client/views/HX.Form.Main.h"

void TFormMain::UpdateControls() {}

void TFormMain::PrivilegesChanged(const String&, TPrivileges, const String&, const String&, int32_t) {}

void TFormMain::UserLevelChanged(const String&, TUserLevel, const String&, const String&) {}

void TFormMain::UpdateAttendeeNumber() {}

void TFormMain::CloseMainMenu() {}

void TFormMain::UpdateDefaultRoleMenu(TUserLevel) {}

void TFormMain::SetContactsMenuVisible(bool) {}

void TFormMain::ConferenceFeaturesChanged(const TConferenceFeatures&) {}

void TFormMain::UpdateLockControls(bool) {}

void TFormMain::HideMenusUntilPreparionComplete(bool) {}

void TFormMain::UpdateMainMenuMessages() {}
