// The main window's badges, notices, task dialogs and display messages as the form applies them.
#include "client/model/HX.MainWindow.Notices.h"

#include <gtest/gtest.h>

namespace {

// Turns the result into a narrow string, so that expectations can be plain literals and failures
// print readably.
std::string U8(const String& s) {
    return UTF8Encode(s);
}

// Covers the three badge functions: the number badge, the picture badges with their rights, and
// the side-menu badge that combines them.
TEST(MainWindowBadges, CountsAndWhatLightsTheSideMenuBadge) {
    EXPECT_FALSE(CountBadgeState(0).Visible);
    // The text is there even though the badge is hidden.
    EXPECT_EQ(U8(CountBadgeState(0).Text), "0");
    EXPECT_TRUE(CountBadgeState(1).Visible);
    EXPECT_EQ(U8(CountBadgeState(12).Text), "12");
    // Visibility tests for more than zero, not for non-zero, so a negative count must not show the
    // badge.
    EXPECT_FALSE(CountBadgeState(-1).Visible);

    struct TCase {
        const char* What;
        TSideMenuBadgeInput In;
        bool Visible;
    };
    // Designated initialisers leave the unnamed fields at zero or false, so each row shows just
    // what matters to it. Rows that expect false although something is unchecked prove that the
    // count alone is not enough. In the last row hands and waiting room each have one entry and
    // neither right is given.
    const TCase cases[] = {
        {"nothing", {}, false},
        {"chats unread", {.ChatUnread = 1}, true},
        {"no chats, files unread", {.ChatUnread = 0, .FilesUnread = 2}, true},
        {"waiting room hidden from the user", {.UncheckedWaitingRoom = 3, .MayShowWaitingRoom = false}, false},
        {"waiting room shown", {.UncheckedWaitingRoom = 1, .MayShowWaitingRoom = true}, true},
        {"waiting room shown, nobody unchecked", {.UncheckedWaitingRoom = 0, .MayShowWaitingRoom = true}, false},
        {"hands hidden from the user", {.UncheckedRaiseHands = 2, .MayShowRaiseHand = false}, false},
        {"hands shown", {.UncheckedRaiseHands = 1, .MayShowRaiseHand = true}, true},
        {"rights crossed", {.UncheckedRaiseHands = 1, .UncheckedWaitingRoom = 1, .MayShowWaitingRoom = false}, false},
    };
    // The row's description is added to the failure message, as the line number is the same for
    // all rows.
    for (const TCase& c : cases)
        EXPECT_EQ(SideMenuBadgeVisible(c.In), c.Visible) << c.What;
    EXPECT_FALSE(PictureBadgeVisible(false, 5));
    EXPECT_TRUE(PictureBadgeVisible(true, 1));
}

// Runs the notice builders and compares every field of the result, so a changed default in
// TMainWindowNotice shows up here too.
TEST(MainWindowNotices, TextsPicturesAndTheButtonTheyPointAt) {
    struct TCase {
        const char* What;
        TMainWindowNotice Notice;
        const char* Caption;
        const char* Message;
        const char* Image;
        const char* Anchor;
        bool Owned;
        bool OnlyWhileActive;
        uint32_t AutoHideMs;
    };
    // The handout appears twice to show that only the anchor changes with the menu. The name "50%s
    // off" checks that Format does not read an inserted value as a pattern again. The privilege
    // row is the one with its own time and no owner, and the three copied rows are those that
    // ignore the active window. Expected texts are the English source strings, so the test needs
    // Tr to return them unchanged.
    const TCase cases[] = {
        {"handout, menu open", FileAddedNotice(u"plan.pdf", true), "Handout added", "plan.pdf has been shared.",
         "ImageNotificationFile", "ButtonViewFiles", true, true, 5000},
        {"handout, menu closed", FileAddedNotice(u"plan.pdf", false), "Handout added", "plan.pdf has been shared.",
         "ImageNotificationFile", "ButtonSideMenu", true, true, 5000},
        {"hand, menu open", RaisedHandNotice(u"Ann", true), "Raised hand", "Ann raised a hand.",
         "ImageNotificationRaiseHand", "ButtonViewAttendees", true, true, 5000},
        {"waiting, menu closed", WaitingRoomEntryNotice(u"Bob", false), "New Entry", "Bob is in the Waiting Room.",
         "ImageNotificationWaitingRoomOpened", "ButtonSideMenu", true, true, 5000},
        {"a %s in a name stays as it is", RaisedHandNotice(u"50%s off", true), "Raised hand", "50%s off raised a hand.",
         "ImageNotificationRaiseHand", "ButtonViewAttendees", true, true, 5000},
        {"privileges: the logic's time, no owner", PrivilegesNotice(u"Privileges", u"You may share.", 7000, true),
         "Privileges", "You may share.", "ImageNotificationPrivilege", "ButtonViewAttendees", false, true, 7000},
        {"role, menu closed", UserLevelNotice(u"Role", u"You are a presenter.", false), "Role", "You are a presenter.",
         "ImageNotificationPrivilege", "ButtonSideMenu", true, true, 5000},
        {"link copied", LinkCopiedNotice(), "Link Copied",
         "The link to the meeting room has been copied to the clipboard.", "ImageNotificationInviteLink",
         "ButtonInvite", true, false, 5000},
        {"id copied", MeetingIdCopiedNotice(), "Meeting ID Copied",
         "Meeting ID of the meeting room has been copied to the clipboard.", "", "ButtonMeetingInfo", true, false,
         5000},
        {"address copied", MeetingUrlCopiedNotice(), "Meeting URL Copied",
         "Meeting URL of the meeting room has been copied to the clipboard.", "", "ButtonMeetingInfo", true, false,
         5000},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(U8(c.Notice.Caption), c.Caption) << c.What;
        EXPECT_EQ(U8(c.Notice.Message), c.Message) << c.What;
        EXPECT_EQ(U8(c.Notice.ImageName), c.Image) << c.What;
        // Comparing the name rather than the enumerator tests NoticeAnchorName along with the
        // anchor.
        EXPECT_EQ(U8(NoticeAnchorName(c.Notice.Anchor)), c.Anchor) << c.What;
        EXPECT_EQ(c.Notice.OwnedByWindow, c.Owned) << c.What;
        EXPECT_EQ(c.Notice.OnlyWhileActive, c.OnlyWhileActive) << c.What;
        EXPECT_EQ(c.Notice.AutoHideMs, c.AutoHideMs) << c.What;
    }
}

// Goes through the decision in its order: empty message, role notice open, window active.
TEST(MainWindowNotices, APrivilegeNoticeWaitsForTheRoleNoticeOnScreen) {
    struct TCase {
        const char* Message;
        bool UserLevelOpen;
        bool Active;
        TPrivilegesNoticeStep Step;
    };
    // The second row shows that an empty message wins over an open role notice. The last row shows
    // that the open notice wins over an inactive window: "m" is deferred, not dropped.
    const TCase cases[] = {
        {"", false, true, TPrivilegesNoticeStep::None},
        {"", true, true, TPrivilegesNoticeStep::None},
        {"m", false, true, TPrivilegesNoticeStep::ShowNow},
        {"m", false, false, TPrivilegesNoticeStep::None},
        {"m", true, true, TPrivilegesNoticeStep::Defer},
        // Whether it is shown is decided when it is due.
        {"m", true, false, TPrivilegesNoticeStep::Defer},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PrivilegesNoticeStep(UTF8Decode(c.Message), c.UserLevelOpen, c.Active), c.Step)
            << c.Message << " " << c.UserLevelOpen << " " << c.Active;
}

TEST(MainWindowNotices, TheParticipantPasswordCannotEndTheLinksParameter) {
    EXPECT_EQ(U8(MeetingParticipantUrl(u"https://m.example/join?dn=42", u"")), "https://m.example/join?dn=42");
    // The password holds characters that would break the link: unescaped, "&dn=7" would add a
    // second dn parameter and "#x" would start the fragment. Escaped, the space becomes %20, "&"
    // %26, "=" %3D and "#" %23, so all of it stays the value of password.
    EXPECT_EQ(U8(MeetingParticipantUrl(u"https://m.example/join?dn=42", u"a b&dn=7#x")),
              "https://m.example/join?dn=42&password=a%20b%26dn%3D7%23x");
}

TEST(MainWindowNotices, EveryAmpersandOfTheMeetingAddressIsShown) {
    // The single "&" becomes two and the pair "&&" becomes four, so a label that folds each pair
    // into one shows the original address.
    EXPECT_EQ(U8(MeetingUrlLabelText(u"https://m.example/j?id=1&password=a&&b")),
              "https://m.example/j?id=1&&password=a&&&&b");
    EXPECT_EQ(U8(MeetingUrlLabelText(u"")), "");
}

// Checks both ends of the custom-button range first, then the fields of the two ready-made
// dialogs.
TEST(MainWindowTaskDialogs, ResultsAndTheDialogsTheWindowAsks) {
    // Custom results count up from 100, so with three buttons the valid ones are 100 to 102.
    EXPECT_EQ(CustomButtonIndex(100, 3), 0);
    EXPECT_EQ(CustomButtonIndex(102, 3), 2);
    EXPECT_EQ(CustomButtonIndex(103, 3), -1);
    // Without custom buttons even the first custom result has no index.
    EXPECT_EQ(CustomButtonIndex(100, 0), -1);
    // Closing by the window gives 8, which is below the custom range and must not be taken for a
    // button.
    EXPECT_EQ(CustomButtonIndex(cTaskDialogClosedResult, 3), -1);
    EXPECT_EQ(CustomButtonIndex(1, 3), -1);

    const TTaskDialogRequest error = ErrorTaskDialog(u"Disk full");
    EXPECT_EQ(error.IconType, itError);
    EXPECT_EQ(U8(error.Instruction), "Error");
    EXPECT_EQ(U8(error.Text), "Disk full");
    EXPECT_EQ(error.CommonButtons, TvxTaskButtons{tbOK});
    // No custom buttons, so OK is the only button offered.
    EXPECT_TRUE(error.CustomButtons.empty());

    const TTaskDialogRequest hand = RaisedHandTaskDialog();
    EXPECT_EQ(hand.IconType, itInformation);
    EXPECT_EQ(U8(hand.Instruction), "Raised hand");
    EXPECT_EQ(U8(hand.Text), "You sought help from the host");
    EXPECT_EQ(hand.CommonButtons, TvxTaskButtons{tbOK});
    EXPECT_EQ(hand.Position, cDialogScreenCenter);
}

TEST(MainWindowDisplayMessages, TextsAreTranslatedAndABalloonBecomesAPopup) {
    int calls = 0;
    // Captures by reference so that the counter outside is raised; the angle brackets mark a text
    // that was passed through.
    const auto translate = [&](const String& s) {
        ++calls;
        return u"<" + s + u">";
    };
    // The values follow the order of the fields: kind, header, message, button, verification,
    // hyperlink. Verification is left empty on purpose.
    TDisplayMessageTexts t{0, u"Notice", u"Server restarts", u"Yes,No", u"", u"<a href=\"x\">More</a>"};
    PrepareDisplayMessage(t, translate);
    EXPECT_EQ(t.MessageType, 2);
    EXPECT_EQ(U8(t.Header), "<Notice>");
    EXPECT_EQ(U8(t.Message), "<Server restarts>");
    // The button list is handed over as one string; it is not split at the comma before
    // translation.
    EXPECT_EQ(U8(t.Button), "<Yes,No>");
    EXPECT_EQ(U8(t.Verification), "") << "an empty text is not looked up";
    EXPECT_EQ(U8(t.Hyperlink), "<<a href=\"x\">More</a>>");
    // Five texts, one of them empty, make four calls.
    EXPECT_EQ(calls, 4);

    // Only kind 0 is replaced; a task dialog (1) and a corner pop-up (2) keep their kind.
    for (uint8_t type : {1, 2}) {
        TDisplayMessageTexts other{type, u"h", u"m", {}, {}, {}};
        PrepareDisplayMessage(other, translate);
        EXPECT_EQ(other.MessageType, type);
    }
}

} // namespace
