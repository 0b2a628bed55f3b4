// The main window in the meeting's states: opening, opened, connected and disconnected, the status bar,
// the connection rating, the reconnect question and the join and screen-name prompts.
#include "client/views/HX.Form.Main.h"

void TFormMain::UpdateConferenceAddress(const String&) {}

void TFormMain::ConferenceOpening() {}

void TFormMain::ConferenceHasOpened() {}

void TFormMain::ConferenceHasConnected() {}

void TFormMain::ConferenceHasDisconnected() {}

void TFormMain::UpdatePing(int32_t) {}

void TFormMain::ShowConnectionRating() {}

bool TFormMain::ShowJoinDialog(String&, String&) {
    return false;
}

void TFormMain::UpdateCaption(const String&) {}

void TFormMain::AskScreenName(const String&) {}

void TFormMain::ReconnectTimerExpired(TObject*) {}
