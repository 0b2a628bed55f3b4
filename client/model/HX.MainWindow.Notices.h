// What the main window tells the user without interrupting and how it asks: the count badges of the side
// menu, the short balloons (their texts, picture, time and the control they point at), when a privilege
// notice waits for the role notice on screen, the task dialogs it shows for the logic and how their
// results read, and the server's display messages before they are shown. The form applies the answers.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "client/logic/Shared.View.Dialog.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- badges

// A badge on a side-menu button is placed this far from the top right corner of the button's picture.
inline constexpr float cBadgeOffsetX = 10;
inline constexpr float cBadgeOffsetY = 6;

struct TCountBadgeState {
    bool Visible = false;
    // The count in decimal (also while hidden, so that the badge is sized for it when it appears).
    String Text;
};
TCountBadgeState CountBadgeState(int32_t lCount);

// The picture badges of raised hands and of the waiting room: only users who may see them are shown them.
bool PictureBadgeVisible(bool lMayShow, int32_t lUnchecked);

// What lights the side-menu button's badge, which shows no number.
struct TSideMenuBadgeInput {
    int32_t ChatUnread = 0;
    int32_t FilesUnread = 0;
    int32_t UncheckedRaiseHands = 0;
    bool MayShowRaiseHand = false;
    int32_t UncheckedWaitingRoom = 0;
    bool MayShowWaitingRoom = false;
};
bool SideMenuBadgeVisible(const TSideMenuBadgeInput& lInput);

// ---------------------------------------------------------------- balloons

// The main window's controls that notices point at.
enum class TNoticeAnchor : uint8_t { SideMenu, ViewAttendees, ViewChat, ViewFiles, Invite, MeetingInfo, RaiseHand };
// The control's name in the main window ("ButtonSideMenu", "ButtonViewAttendees", ...).
String NoticeAnchorName(TNoticeAnchor lAnchor);
// A side-menu notice points at its panel's button while the side menu is open; a closed menu hides that
// button, so the notice points at the side-menu button instead.
TNoticeAnchor SideMenuNoticeAnchor(TNoticeAnchor lPanelButton, bool lSideMenuOpen);

inline constexpr uint32_t cNoticeAutoHideMs = 5000;
// A privilege notice that arrives while the role notice is on screen comes this much later.
inline constexpr uint32_t cDeferredPrivilegesNoticeMs = 3000;

// A standard balloon: header, message and picture, with a close button, never taking the focus.
struct TMainWindowNotice {
    String Caption;
    String Message;
    // A picture of the window's image list; empty: none.
    String ImageName;
    uint32_t AutoHideMs = cNoticeAutoHideMs;
    TNoticeAnchor Anchor = TNoticeAnchor::SideMenu;
    // Owned balloons go with the window; the privilege notice has no owner.
    bool OwnedByWindow = true;
    // Notices of the meeting's events are not shown while another window is active; answers to the
    // user's own clicks always are.
    bool OnlyWhileActive = true;
};

// The notices of the dispatcher's events: a handout added, a hand raised, someone in the waiting room.
TMainWindowNotice FileAddedNotice(const String& lFileName, bool lSideMenuOpen);
TMainWindowNotice RaisedHandNotice(const String& lUserCN, bool lSideMenuOpen);
TMainWindowNotice WaitingRoomEntryNotice(const String& lUserCN, bool lSideMenuOpen);
// A chat opened in the meeting, with the CN of its owner.
TMainWindowNotice NewChatNotice(const String& lOwnerCN, bool lSideMenuOpen);
// The logic's texts of a changed privilege or role.
TMainWindowNotice PrivilegesNotice(const String& lCaption, const String& lMessage, uint32_t lDurationMs,
                                   bool lSideMenuOpen);
TMainWindowNotice UserLevelNotice(const String& lCaption, const String& lMessage, bool lSideMenuOpen);
// Answers to copying the meeting's link, id or address.
TMainWindowNotice LinkCopiedNotice();
TMainWindowNotice MeetingIdCopiedNotice();
TMainWindowNotice MeetingUrlCopiedNotice();

// What a privilege notice does when it arrives.
enum class TPrivilegesNoticeStep : uint8_t {
    None,
    ShowNow,
    // Keep its texts and show it cDeferredPrivilegesNoticeMs later (while the window is active then).
    Defer
};
TPrivilegesNoticeStep PrivilegesNoticeStep(const String& lMessage, bool lUserLevelBalloonOpen, bool lWindowActive);

// The address others join with: the meeting's address and, when the meeting has one, its participant
// password, percent-encoded so that it cannot end or add a parameter.
String MeetingParticipantUrl(const String& lConferenceAddress, const String& lParticipantPassword);

// Help opens the meeting's own manual when its branding names one, else the manual's page of the topic.
String HelpAddress(const String& lBrandedManualUrl, const String& lTopicUrl);

// A label shows "&" as the mark of an accelerator: each one is doubled so that the address reads as it is.
String MeetingUrlLabelText(const String& lUrl);

// ---------------------------------------------------------------- task dialogs

// Dialogs that the window ends (the meeting closed) answer the Close button's result.
inline constexpr int32_t cTaskDialogClosedResult = 8;
// The index of the custom button that gave lResult, -1 for a common button's result.
int32_t CustomButtonIndex(int32_t lResult, size_t lCustomButtonCount);

struct TTaskDialogRequest {
    TvxTaskIconType IconType = itNone;
    String Instruction;
    String Text;
    std::vector<String> CustomButtons;
    TvxTaskButtons CommonButtons;
    int32_t Position = cDialogScreenCenter;
    String VerificationText;
};
// An error: the error icon, "Error", the message and the single button "OK".
TTaskDialogRequest ErrorTaskDialog(const String& lMessage);
// After the user raised a hand.
TTaskDialogRequest RaisedHandTaskDialog();

// ---------------------------------------------------------------- display messages

// The texts of a server's display message and its kind (0 balloon, 1 task dialog, 2 corner pop-up).
struct TDisplayMessageTexts {
    uint8_t MessageType = 0;
    String Header;
    String Message;
    String Button;
    String Verification;
    String Hyperlink;
};
// The server sends its texts untranslated; in the main window its balloons (0) are shown as corner pop-ups.
void PrepareDisplayMessage(TDisplayMessageTexts& lTexts, const std::function<String(const String&)>& lTranslate);
