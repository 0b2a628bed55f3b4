// The settings dialog's pages as values: which list item, radio button or tick a stored setting shows, and what
// a shown choice stores again. The pages bind their controls to these; the conversions live here so that a
// stored value the lists do not hold (a history limit of 300, a balloon of 20 s) is shown and saved one way.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

// The dialog's page choice.
enum TSettingsTabState : int32_t {
    ctsUnknown,
    stsGeneral,
    stsAccount,
    stsMessageChat,
    stsState,
    stsPriority,
    stsConnection,
    sts3rdParty
};

// The four kinds of event a notification definition shows.
enum TNotificationType : int32_t { ntPresence, ntChat, ntPopup, ntInvite };

namespace lqsettings {

// "ShowMainWindowAtStartUp" as the "Minimize to notification area on startup" box shows it and stores it.
inline bool MinimizeBoxTicked(bool lShowMainWindowAtStartUp) {
    return !lShowMainWindowAtStartUp;
}
inline bool ShowMainWindowAtStartUpOf(bool lTicked) {
    return !lTicked;
}

// "PopupMessageMaxCount": the history limit list's items and their values.
const std::vector<String>& HistoryLimitItems();
int32_t HistoryLimitItemOf(int32_t lStored); // "100 messages" for a value the list does not hold
int32_t HistoryLimitOfItem(int32_t lItem);   // 100 when no item is chosen
// Whether a new history limit keeps fewer messages than the old one (0 keeps all), so that the lists, pruned
// to it, must be loaded again.
inline bool HistoryLimitLowered(int32_t lOld, int32_t lNew) {
    return lNew > 0 && (lOld <= 0 || lNew < lOld);
}

// The display lists of the chat, message and other-notification sections; the presence section has a tick.
const std::vector<String>& DisplayItems(TNotificationType lKind);
// The item selected when the frame is created, before a stored value is shown.
int32_t InitialDisplayItem(TNotificationType lKind);
// The item a stored duration (ms, or a negative code) selects; lCurrent stays for a duration above every
// balloon's.
int32_t DisplayItemOf(TNotificationType lKind, int32_t lStoredMs, int32_t lCurrent);
// The duration code an item stores; 0 for no item.
int32_t DisplayDurationOfItem(TNotificationType lKind, int32_t lItem);
// "Show balloon" of the presence section: ticked by any stored duration but -1, never unticked by one.
inline bool PresenceBalloonTicked(int32_t lStoredMs, bool lCurrent) {
    return lCurrent || lStoredMs != -1;
}
inline int32_t PresenceDurationOf(bool lTicked) {
    return lTicked ? 10000 : -1;
}
// The other notifications' display type: 0 for a balloon, 1 for a dialog.
inline int32_t InviteDisplayTypeOfItem(int32_t lItem) {
    return lItem == 2 ? 0 : 1;
}

// One section's sound list: the four built-in sounds, the user's own files met in this dialog, "Other...".
class TSoundList {
  public:
    static constexpr int32_t cBuiltInCount = 4;
    static const String& BuiltIn(int32_t lIndex); // "nudge.wav", "message.wav", "invite.wav", "presence.wav"

    // The index a stored file name selects, adding an existing file of the user's own; a file that is neither
    // built in, known nor on disk keeps lRemembered. A result past the list selects "Other...".
    int32_t Choose(const String& lFileName, int32_t lRemembered);
    // Items in list order, "Other..." (as given, translated by the caller) last.
    std::vector<String> Items(const String& lOther) const;
    int32_t OtherIndex() const { return cBuiltInCount + int32_t(FOwnFiles.size()); }
    // The file name an item stores: empty for none and for "Other...".
    String FileOfItem(int32_t lItem) const;
    const std::vector<String>& OwnFiles() const { return FOwnFiles; }

  private:
    std::vector<String> FOwnFiles;
};

// "AwaySeconds" in the away-time edit: whole minutes as text; typed text keeps at most two digits; a text that
// is no number stores 10 minutes.
String AwayTimeTextOf(int32_t lAwaySeconds);
String FilterAwayTimeText(const String& lTyped);
int32_t AwaySecondsOf(const String& lText);

// Radio groups stored as one number, in the order of their buttons.
// "ProgramUpdate": "Always notify" 0, "Do not notify" 1, "Automatically update" 2;
// "AppCloseAction": "Always ask" 0, "Always close" 1, "Always minimize" 2;
// "DefaultMessageType": "Send Message" 0, "Start Chat" 1, "Invite to My Meeting Room" 2.
// A stored value outside 0…2 ticks none; the checked button (or none, -1) stores its index, none storing 2.
inline int32_t RadioOfValue(int32_t lStored) {
    return lStored >= 0 && lStored <= 2 ? lStored : -1;
}
inline int32_t ValueOfRadio(int32_t lChecked) {
    return lChecked == 0 || lChecked == 1 ? lChecked : 2;
}

} // namespace lqsettings
