/*
 * Builds plain values for the main window: badge states, notices, dialog requests and prepared
 * texts, leaving the display to the caller. Event notices go through one helper that picks the
 * anchor from the side menu's state, while answers to copying go through another that keeps a
 * fixed anchor and lifts the active-window limit. Both start from the defaults of
 * TMainWindowNotice, so a builder sets only what differs. Nothing is kept between calls; just
 * PrepareDisplayMessage changes its argument in place.
 */
#include "client/model/HX.MainWindow.Notices.h"

#include "common/vxLanguage.h"
#include "net/vxSocketUri.h"

namespace {

// lPanelButton is the button wanted while the menu is open; SideMenuNoticeAnchor may replace it.
// Time, ownership and the active-window limit keep the struct's defaults: 5000 ms, owned, shown
// only while active.
TMainWindowNotice SideMenuNotice(const String& lCaption, const String& lMessage, const char16_t* lImageName,
                                 TNoticeAnchor lPanelButton, bool lSideMenuOpen) {
    TMainWindowNotice n;
    n.Caption = lCaption;
    n.Message = lMessage;
    n.ImageName = lImageName;
    n.Anchor = SideMenuNoticeAnchor(lPanelButton, lSideMenuOpen);
    return n;
}

// Takes its anchor as given, so unlike SideMenuNotice the result does not depend on whether the
// side menu is open.
TMainWindowNotice CopiedNotice(const String& lCaption, const String& lMessage, const char16_t* lImageName,
                               TNoticeAnchor lAnchor) {
    TMainWindowNotice n;
    n.Caption = lCaption;
    n.Message = lMessage;
    n.ImageName = lImageName;
    n.Anchor = lAnchor;
    // The user has just asked for the copy, so the confirmation must appear even when another
    // window is active.
    n.OnlyWhileActive = false;
    return n;
}

} // namespace

TCountBadgeState CountBadgeState(int32_t lCount) {
    // The text is filled in for every count: 0 gives a hidden badge with "0", 12 a visible one
    // with "12". A negative count is hidden as well.
    return {lCount > 0, IntToStr(lCount)};
}

bool PictureBadgeVisible(bool lMayShow, int32_t lUnchecked) {
    return lMayShow && lUnchecked > 0;
}

bool SideMenuBadgeVisible(const TSideMenuBadgeInput& lInput) {
    // Unread chats and files count without any right, while the waiting room and raised hands go
    // through PictureBadgeVisible. Three unchecked waiting-room entries without the right
    // therefore light nothing, but a single unread chat is enough.
    return lInput.ChatUnread > 0 || lInput.FilesUnread > 0 ||
           PictureBadgeVisible(lInput.MayShowWaitingRoom, lInput.UncheckedWaitingRoom) ||
           PictureBadgeVisible(lInput.MayShowRaiseHand, lInput.UncheckedRaiseHands);
}

String NoticeAnchorName(TNoticeAnchor lAnchor) {
    // There is no default label, so a compiler that checks enum switches can point out a new
    // anchor that has no name here.
    switch (lAnchor) {
    case TNoticeAnchor::SideMenu:
        return u"ButtonSideMenu";
    case TNoticeAnchor::ViewAttendees:
        return u"ButtonViewAttendees";
    case TNoticeAnchor::ViewChat:
        return u"ButtonViewChat";
    case TNoticeAnchor::ViewFiles:
        return u"ButtonViewFiles";
    case TNoticeAnchor::Invite:
        return u"ButtonInvite";
    case TNoticeAnchor::MeetingInfo:
        return u"ButtonMeetingInfo";
    case TNoticeAnchor::RaiseHand:
        return u"ButtonRaiseHand";
    }
    // Reached only with a value outside the enumerators; the name is then empty.
    return {};
}

TNoticeAnchor SideMenuNoticeAnchor(TNoticeAnchor lPanelButton, bool lSideMenuOpen) {
    return lSideMenuOpen ? lPanelButton : TNoticeAnchor::SideMenu;
}

TMainWindowNotice FileAddedNotice(const String& lFileName, bool lSideMenuOpen) {
    // Only the pattern is translated and the file name is put in afterwards, so translations must
    // keep the %s.
    return SideMenuNotice(Tr(u"Handout added"), Format(Tr(u"%s has been shared."), {lFileName}),
                          u"ImageNotificationFile", TNoticeAnchor::ViewFiles, lSideMenuOpen);
}

TMainWindowNotice RaisedHandNotice(const String& lUserCN, bool lSideMenuOpen) {
    return SideMenuNotice(Tr(u"Raised hand"), Format(Tr(u"%s raised a hand."), {lUserCN}),
                          u"ImageNotificationRaiseHand", TNoticeAnchor::ViewAttendees, lSideMenuOpen);
}

TMainWindowNotice WaitingRoomEntryNotice(const String& lUserCN, bool lSideMenuOpen) {
    return SideMenuNotice(Tr(u"New Entry"), Format(Tr(u"%s is in the Waiting Room."), {lUserCN}),
                          u"ImageNotificationWaitingRoomOpened", TNoticeAnchor::ViewAttendees, lSideMenuOpen);
}

TMainWindowNotice NewChatNotice(const String& lOwnerCN, bool lSideMenuOpen) {
    return SideMenuNotice(Tr(u"New chat is opened"), Format(Tr(u"%s started a chat."), {lOwnerCN}),
                          u"ImageNotificationChat", TNoticeAnchor::ViewChat, lSideMenuOpen);
}

TMainWindowNotice PrivilegesNotice(const String& lCaption, const String& lMessage, uint32_t lDurationMs,
                                   bool lSideMenuOpen) {
    // Starts as an ordinary side-menu notice; the next two lines then replace the default time and
    // ownership.
    TMainWindowNotice n =
        SideMenuNotice(lCaption, lMessage, u"ImageNotificationPrivilege", TNoticeAnchor::ViewAttendees, lSideMenuOpen);
    // The caller's duration replaces cNoticeAutoHideMs, which the role notice keeps.
    n.AutoHideMs = lDurationMs;
    n.OwnedByWindow = false;
    return n;
}

// Shares picture and anchor with the privilege notice but stays owned by the window and uses the
// default time. The texts are passed on as they come, without translation here.
TMainWindowNotice UserLevelNotice(const String& lCaption, const String& lMessage, bool lSideMenuOpen) {
    return SideMenuNotice(lCaption, lMessage, u"ImageNotificationPrivilege", TNoticeAnchor::ViewAttendees,
                          lSideMenuOpen);
}

TMainWindowNotice LinkCopiedNotice() {
    return CopiedNotice(Tr(u"Link Copied"), Tr(u"The link to the meeting room has been copied to the clipboard."),
                        u"ImageNotificationInviteLink", TNoticeAnchor::Invite);
}

TMainWindowNotice MeetingIdCopiedNotice() {
    return CopiedNotice(Tr(u"Meeting ID Copied"),
                        Tr(u"Meeting ID of the meeting room has been copied to the clipboard."), u"",
                        TNoticeAnchor::MeetingInfo);
}

TMainWindowNotice MeetingUrlCopiedNotice() {
    return CopiedNotice(Tr(u"Meeting URL Copied"),
                        Tr(u"Meeting URL of the meeting room has been copied to the clipboard."), u"",
                        TNoticeAnchor::MeetingInfo);
}

TPrivilegesNoticeStep PrivilegesNoticeStep(const String& lMessage, bool lUserLevelBalloonOpen, bool lWindowActive) {
    // Tested before the balloon, so an empty message never leads to a deferred notice with nothing
    // to say.
    if (lMessage.empty()) return TPrivilegesNoticeStep::None;
    // The role notice is read first; the deferred one is shown or dropped by the window's state when it is due.
    if (lUserLevelBalloonOpen) return TPrivilegesNoticeStep::Defer;
    // With no role notice in the way, an inactive window drops the notice for good; it is not kept
    // for later.
    return lWindowActive ? TPrivilegesNoticeStep::ShowNow : TPrivilegesNoticeStep::None;
}

String MeetingParticipantUrl(const String& lConferenceAddress, const String& lParticipantPassword) {
    if (lParticipantPassword.empty()) return lConferenceAddress;
    // The password is appended with "&", so lConferenceAddress must already have its query part.
    // Only the password is escaped: "a b" is added as "a%20b", while the address stays untouched.
    return lConferenceAddress + u"&password=" + TUri::EscapeDataString(lParticipantPassword);
}

String HelpAddress(const String& lBrandedManualUrl, const String& lTopicUrl) {
    return lBrandedManualUrl.empty() ? lTopicUrl : lBrandedManualUrl;
}

String MeetingUrlLabelText(const String& lUrl) {
    String text;
    // A lower bound only: each "&" adds one more character, and the string grows if needed.
    text.reserve(lUrl.size());
    for (char16_t c : lUrl) {
        text += c;
        // Every "&" is doubled on its own, without looking at its neighbours: "a&&b" becomes
        // "a&&&&b". Text that has been through here must not go through again.
        if (c == u'&') text += c;
    }
    return text;
}

int32_t CustomButtonIndex(int32_t lResult, size_t lCustomButtonCount) {
    // Subtracting in 64 bits keeps a result near the lower end of int32_t from overflowing.
    const int64_t index = int64_t(lResult) - cCustomButtonResult;
    // With three buttons, 102 gives index 2 and 103 gives -1. Results below cCustomButtonResult
    // give a negative index and end as -1 too.
    return index >= 0 && index < int64_t(lCustomButtonCount) ? int32_t(index) : -1;
}

// The instruction is translated here, but lMessage is shown as given, so the caller passes text
// ready for the user.
TTaskDialogRequest ErrorTaskDialog(const String& lMessage) {
    TTaskDialogRequest r;
    r.IconType = itError;
    r.Instruction = Tr(u"Error");
    r.Text = lMessage;
    r.CommonButtons = TvxTaskButtons{tbOK};
    return r;
}

TTaskDialogRequest RaisedHandTaskDialog() {
    TTaskDialogRequest r;
    r.IconType = itInformation;
    r.Instruction = Tr(u"Raised hand");
    r.Text = Tr(u"You sought help from the host");
    r.CommonButtons = TvxTaskButtons{tbOK};
    return r;
}

void PrepareDisplayMessage(TDisplayMessageTexts& lTexts, const std::function<String(const String&)>& lTranslate) {
    // The pointers let one loop rewrite all five fields in place. Empty fields are skipped,
    // because a gettext-style lookup of an empty string can return the catalogue's header instead
    // of nothing.
    for (String* text : {&lTexts.Header, &lTexts.Message, &lTexts.Button, &lTexts.Verification, &lTexts.Hyperlink})
        if (!text->empty()) *text = lTranslate(*text);
    // Kinds other than 0 pass through unchanged. A second call would leave the kind at 2 but
    // translate the texts again, so call this once per message.
    if (lTexts.MessageType == 0) lTexts.MessageType = 2;
}
