// The invitation windows of a window of the test's own on a private X display, joined to the local meeting
// server and driven by xdotool as a user: the Invite button's kinds as the meeting allows them, and the
// room-system window's dial-out and dial-in pages, whose calls and addresses go through the server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/program/HX.LinkSteps.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.InviteByQuorvaneMail.h"
#include "client/views/HX.Form.InviteMeetingRoom.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.InviteKindSelection.h"
#include "client/views/HX.Frame.RoomSystemExplanation.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxLanguage.h"
#include "controls/FMX.vxClipboard.h"
#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer matches this pattern against the modules and functions on a leak's stack, so a
    // leak of the program's own is still reported.
    return "leak:libdbus-1.so\n";
}

using namespace hxtest;

namespace {

// Started at the first call and kept to the end of the process. At 1280 by 900 it has room for the
// main window, which Join sets to 1200 by 800.
TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x900x24"};
    return display;
}

// Conference-data keys of the meeting record: the room-system licences and the most room systems.
constexpr int32_t cDataRoomSystemLicenseCount = 3174, cDataMaxRoomSystemUsersNum = 3180;
// cProxyStatus goes from the test to the program, in SendStatus. The other four are requests of
// the program, which the tests count and read through Meeting.Sent.
constexpr uint16_t cProxyStatus = 2300, cSipPlaceCall = 2410, cSipHangUp = 2411, cSipProxyAdd = 2417,
                   cSipProxyDelete = 2418;
// Keys inside those commands. cKeyDN names the call or address set in a status report, a hang-up
// and a deletion alike.
constexpr int32_t cKeyDN = 1000, cKeyProxyStatus = 8060, cKeyCallAddress = 8050;
// cSendInvites is read from what the program sent; cConferenceData is sent to it, to report the
// address sets again.
constexpr uint16_t cSendInvites = 300, cConferenceData = 1403;
// Keys of the meeting record. The contacts' and the dial-in sets' keys are repeated, one value for
// each entry; the others hold a single setting.
constexpr int32_t cDataRoomSystemDialInInfos = 3170, cDataRoomSystemContacts = 3160, cDataEnabledRSSIP = 3175,
                  cDataEnabledRSSIPS = 3176, cDataRequireRegistration = 3181;
// Fields of cSendInvites, compared with what the mail window showed and what was typed into it.
constexpr int32_t cKeySubject = 605, cKeyEmails = 650;
constexpr int32_t cDataMessageJoinID = 3080, cDataMessageTemplates = 3085;

// Types into the focused control of lControl's window, and waits for the window to have read it all.
void TypeInto(TFmxObject& lControl, const std::string& lText, const std::function<bool()>& lDone) {
    // Raises the window but leaves the focus within it alone, so a caller clicks the control
    // first, or has it focused already.
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(lControl)});
    Tool("xdotool", {"type", "--delay", "20", lText});
    // xdotool returns once the keys are sent, not once they are read. lDone, usually a comparison
    // with the whole text, closes that gap, so the checks that follow see the final state.
    EXPECT_TRUE(RunUntil(lDone, cWaitMs)) << lText;
}

// Selects the address box's text and deletes it, as a user would.
void ClearAddress(TFormInviteMeetingRoom& lForm) {
    RaiseAndClick(*lForm.ComboEditAddress);
    // Two keys in one call: the first selects the whole text, the second deletes the selection.
    Tool("xdotool", {"key", "ctrl+a", "BackSpace"});
    EXPECT_TRUE(RunUntil([&] { return lForm.ComboEditAddress->GetText().empty(); }, cWaitMs));
}

// A balloon has faded in and has nothing left to paint, so the picture shows it.
void WaitPainted(TFormBalloonBase& lBalloon) {
    // An opacity of 1 means the fade has ended; an empty update rectangle means the last repaint
    // is done too. Either alone could leave a half-drawn picture.
    EXPECT_TRUE(RunUntil(
        [&] { return lBalloon.GetCalloutRectanglePopup().GetOpacity() >= 1 && lBalloon.GetUpdateRect().IsEmpty(); },
        cWaitMs));
}

using TFill = std::function<void(TvxExtensibleStringSetter&)>;

TBytes RoomSystemData(int32_t lLicences, int32_t lMaxRoomSystems, const TFill& lMore) {
    TvxExtensibleStringSetter w;
    w.SetInteger(cDataRoomSystemLicenseCount, lLicences);
    w.SetInteger(cDataMaxRoomSystemUsersNum, lMaxRoomSystems);
    // lMore may be unset, as MoreData is in the tests that need no further keys, and calling an
    // empty std::function throws.
    if (lMore) lMore(w);
    return w.ToByteArray();
}

// A saved room system (with a name) or an entry of the call history (used on a day after 1899).
TBytes RoomSystemContact(const String& lId, const String& lName, const String& lAddress,
                         TRoomSystemProtocolType lProtocol, double lLastUsed = 0) {
    // The tests tell the two kinds apart by the name: with one the entry shows in the grid of
    // saved systems, without one in the address box's list. lLastUsed counts days, so 46000 is a
    // thousand days later than 45000.
    TRoomSystemContact c;
    c.SetContactId(lId);
    c.SetName(lName);
    c.SetAddress(lAddress);
    c.SetProtocol(lProtocol);
    c.SetLastUsed(TDateTime(lLastUsed));
    return c.ToData();
}

// A test first sets MoreData if it needs further keys, then calls Join, then opens the windows
// through OpenKinds or OpenRoomSystems. It plays the server's part with SendStatus and
// Meeting.Send, and reads the program's requests from Meeting.Sent.
struct Invitations : ::testing::Test {
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
    }
    // Returns void because the ASSERT macros leave the function with a plain return.
    void Join(bool lHost, const std::function<bool()>& lThen = {}, int32_t lLicences = 1, int32_t lMaxRoomSystems = 5) {
        // Serve fills the meeting's configuration here, so MoreData has to be set before Join; a
        // later change of it would not reach the record.
        ASSERT_TRUE(Meeting.Serve([&](TvxMeetingState::TMeetingConfig& m) {
            // With no hosts in the meeting Ada enters without the host role, which a test can then
            // change by a message.
            if (!lHost) m.Hosts.clear();
            m.ConferenceData = RoomSystemData(lLicences, lMaxRoomSystems, MoreData);
        }));
        InitOffscreenApplication(VX_FMX_FONTS_CONF); // on the display started above
        ASSERT_TRUE(Meeting.Open(cWaitMs, lHost, true));
        // Runs once Ada is in, before the wait for the Invite button below. A test that enters
        // without the host role uses it to give her a role that may invite.
        if (lThen) ASSERT_TRUE(lThen());
        TFormMain& f = *Meeting.Main;
        f.SetWindowState(wsNormal);
        f.SetBounds(0, 0, 1200, 800);
        ASSERT_TRUE(RunUntil([&] { return ShownAtSize(f, 1200, 800) && f.ButtonInvite->ParentedVisible(); }, cWaitMs));
        // Brings the layout up to the size just set, before clicks rely on the controls' places.
        f.Realign();
    }
    // Runs after a failed assertion in the test as well, so the meeting is closed in either case.
    void TearDown() override { EXPECT_TRUE(Meeting.Close(cWaitMs)); }
    TFormMain& Main() { return *Meeting.Main; }

    // Clicks Invite until its balloon shows (a notice may lie over the button for its few seconds).
    TFrameInviteKindSelectionHX* OpenKinds() {
        // Stays null when ten attempts, of up to three seconds each, brought no balloon; callers
        // check for that.
        TFrameInviteKindSelectionHX* frame = nullptr;
        for (int attempt = 0; attempt < 10 && !frame; ++attempt) {
            RaiseAndClick(*Main().ButtonInvite);
            RunUntil(
                [&] {
                    // Fetched again at each check, as it may be null before the first opening.
                    // From then on it exists even while its balloon is closed, so the balloon is
                    // asked for too.
                    frame = Main().GetFrameInvite();
                    return frame && Main().GetShownBalloon(frame) && frame->ButtonInviteByEmail->ParentedVisible();
                },
                3000);
            // A frame left from an earlier opening is no success: set back to null, it lets the
            // loop click again.
            if (frame && !Main().GetShownBalloon(frame)) frame = nullptr;
        }
        return frame;
    }
    TFormInviteMeetingRoom* OpenRoomSystems() {
        TFrameInviteKindSelectionHX* kinds = OpenKinds();
        // Without the host role the button is hidden, and the caller gets null instead of a click
        // on nothing.
        if (!kinds || !kinds->ButtonInviteByRoomSystem->GetVisible()) return nullptr;
        RaiseAndClick(*kinds->ButtonInviteByRoomSystem);
        TFormInviteMeetingRoom* form = nullptr;
        RunUntil(
            [&] {
                // The window belongs to the program's commands, so it is asked for there until it
                // exists, is visible and shows the dial-out page's call button.
                form = dynamic_cast<TFormInviteMeetingRoom*>(HXLogic().Commands().GetInviteMeetingRoomView());
                return form && form->GetVisible() && form->ButtonCallNow->ParentedVisible();
            },
            cWaitMs);
        if (form) form->Realign();
        return form;
    }
    static std::vector<String> ShownKinds(TFrameInviteKindSelectionHX& lFrame) {
        // Names are collected in the layout's own order and hidden buttons are skipped, so a
        // comparison checks both which kinds are offered and how they are arranged.
        std::vector<String> shown;
        for (int i = 0; i < lFrame.FlowLayoutContent->GetChildrenCount(); ++i)
            if (auto* b = dynamic_cast<TControl*>(lFrame.FlowLayoutContent->GetChild(i)); b && b->GetVisible())
                shown.push_back(b->GetName());
        return shown;
    }
    void SendStatus(const String& lDN, int32_t lStatus) {
        // Plays the server reporting a change of the call or address set named by lDN. The tests
        // send 2 when a call is answered and 6 when an address set has been created.
        Meeting.Send(cProxyStatus, [&](TvxExtensibleStringSetter& w) {
            w.SetUnicodeString(cKeyDN, lDN);
            w.SetInteger(cKeyProxyStatus, lStatus);
        });
    }

    // The text of the error dialog that lClick brings up, answered with OK.
    static String ErrorOf(TControl& lButton) {
        String error;
        // Set up before the click, so that it is ready when the dialog opens. It reads the text
        // first and then sets OK as the result, which ends the dialog.
        vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
            error = Trim(f.GetTaskPanel().GetContent().GetText().GetTextStr());
            f.SetModalResult(mrOk);
        });
        RaiseAndClick(lButton);
        // Waits for the dialog to be gone as well as read; an open one would stand in the way of
        // the caller's next click. If none comes, the empty text fails the caller's comparison.
        EXPECT_TRUE(RunUntil([&] { return !error.empty() && !vxtest::OpenTaskForm(); }, cWaitMs));
        return error;
    }

    // Declared before Meeting, so the font configuration is in place when Meeting is made and
    // still there when it is destroyed.
    vxtest::EnvScope Fonts{{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF}};
    vxtest::TMeetingWindow Meeting;
    // Join's configuration step reads this, so locals a test captures by reference must live until
    // Join has returned.
    TFill MoreData; // further keys of the meeting record, set before Join
};

TEST_F(Invitations, TheKindsFollowTheMeetingAndBecomingHostAddsRoomSystemAtTheNextShowing) {
    // A presenter may invite; room systems are for hosts.
    Join(false, [&] {
        // Sent as the server would, with Ada's own DN, so the program takes it as a change of her
        // role. Presenter is enough for the Invite button that Join waits for next.
        Meeting.SendParticipant(AttendeeLogic()->GetMyDN(), u"Ada", ulPresenter, TUserKinds{ukWeb});
        return RunUntil([] { return AttendeeLogic()->IsMyUserLevelHostOrPresenter(); }, cWaitMs);
    });
    TFrameInviteKindSelectionHX* kinds = OpenKinds();
    ASSERT_NE(kinds, nullptr) << "the Invite button opened its balloon";
    // Compares the order too, and the missing fourth entry shows that a presenter gets no room
    // systems.
    EXPECT_EQ(ShownKinds(*kinds),
              (std::vector<String>{u"ButtonInviteByEmail", u"ButtonInviteByQuorvaneMail", u"ButtonCopyLink"}));
    // One button and the gap below it. Three buttons at two a row take two rows, which leaves the
    // frame 2 * 79 = 158 lower than its default height.
    const float rowHeight = TFrameInviteKindSelection::cKindButtonHeight + TFrameInviteKindSelection::cKindRowGap;
    EXPECT_EQ(rowHeight, 79);
    EXPECT_FLOAT_EQ(kinds->GetHeight(), kinds->GetDefaultFrameHeight() - 2 * rowHeight) << "two rows";
    TFormBalloonFrame& balloon = *Main().GetFormInvite();
    // What the balloon adds around its content: the callout's tip and the padding above and below.
    // The comparison allows one pixel of difference.
    const float balloonExtra = balloon.GetCalloutRectanglePopup().GetCalloutLength() + balloon.GetPadding().GetTop() +
                               balloon.GetPadding().GetBottom();
    EXPECT_NEAR(balloon.GetHeight(), kinds->GetHeight() + balloonExtra, 1);
    WaitPainted(balloon);
    Screenshot("invitation-kinds-participant.png");
    // Kept for the comparison after the promotion, when the same frame holds four buttons.
    const float twoRows = kinds->GetHeight();

    // The balloon must be closed before the role changes: the new kind is expected at a new
    // showing, not in one already open.
    balloon.Close();
    ASSERT_TRUE(RunUntil([&] { return !balloon.GetVisible(); }, cWaitMs));
    Meeting.SendParticipant(AttendeeLogic()->GetMyDN(), u"Ada", ulHost, TUserKinds{ukWeb});
    ASSERT_TRUE(RunUntil([] { return AttendeeLogic()->IsMyUserLevelHost(); }, cWaitMs));
    // The frame outlives its closed balloon, so its button can still be read, and it has not
    // followed the new role yet.
    EXPECT_FALSE(kinds->ButtonInviteByRoomSystem->GetVisible()) << "nothing changes before the next showing";
    kinds = OpenKinds();
    ASSERT_NE(kinds, nullptr);
    // The new kind comes last in the layout, behind the three a presenter had.
    EXPECT_EQ(ShownKinds(*kinds).back(), u"ButtonInviteByRoomSystem");
    EXPECT_FLOAT_EQ(kinds->GetHeight(), twoRows) << "four buttons still fit in two rows";
    WaitPainted(balloon);
    Screenshot("invitation-kinds-host.png");
}

// Follows one invitation from an empty window to the server: the Send button, the recipient's chip
// and the command that goes out, then the window's own end.
TEST_F(Invitations, TheServicesMailIsWrittenInItsWindowAndSentThroughTheServer) {
    Join(true);
    TFrameInviteKindSelectionHX* kinds = OpenKinds();
    ASSERT_NE(kinds, nullptr);
    EXPECT_EQ(kinds->ButtonInviteByQuorvaneMail->GetText(), HXLogic().GetProductName() + u" Email");
    RaiseAndClick(*kinds->ButtonInviteByQuorvaneMail);
    TFormInviteByQuorvaneMailHX* mail = nullptr;
    // Fetched by its type among the windows shown, and assigned inside the condition, so the
    // pointer is set exactly when the wait succeeds.
    ASSERT_TRUE(RunUntil([&] { return (mail = ShownForm<TFormInviteByQuorvaneMailHX>()) != nullptr; }, cWaitMs));
    // A weak reference taken while the window lives. It turns empty when the window is freed,
    // which the last check needs and the plain pointer could not tell.
    TWeak<TFormInviteByQuorvaneMailHX> alive(mail);
    ASSERT_TRUE(RunUntil([&] { return mail->ButtonSend->ParentedVisible(); }, cWaitMs));
    mail->Realign();
    EXPECT_FALSE(mail->CheckBoxSendCopy->ParentedVisible()) << "the conference client's window has no copy to self";
    // With no recipient there is nothing to send; the button is checked again after an address has
    // been typed.
    EXPECT_FALSE(mail->ButtonSend->GetEnabled());
    // A click into the empty box makes a first chip, already in edit mode and holding the focus.
    RaiseAndClick(*mail->FramedVertScrollBoxDestination);
    ASSERT_TRUE(RunUntil([&] { return mail->GetChips(false).size() == 1; }, cWaitMs));
    TFrameInviteDestinationListItem* chip = mail->GetChips(false)[0];
    // The window is passed, not the chip, because TypeInto only has to raise it: the keys go to
    // the chip's edit field, which has the focus.
    TypeInto(*mail, "grace@example.org", [&] { return chip->EditName->GetText() == u"grace@example.org"; });
    EXPECT_TRUE(mail->ButtonSend->GetEnabled());
    // Return ends the editing and keeps the chip. The wait below watches the edit mode, as the
    // text does not change.
    Tool("xdotool", {"key", "Return"});
    ASSERT_TRUE(RunUntil([&] { return !chip->GetEditMode(); }, cWaitMs));
    mail->Realign();
    EXPECT_TRUE(RunUntil([&] { return mail->GetUpdateRect().IsEmpty(); }, cWaitMs));
    Screenshot("invitation-mail.png");
    // Copied before Send, because the window closes after sending and its controls must not be
    // read then.
    const String subject = mail->EditSubject->GetText();
    RaiseAndClick(*mail->ButtonSend);
    ASSERT_TRUE(RunUntil([&] { return !Meeting.Sent(cSendInvites).empty(); }, cWaitMs));
    EXPECT_EQ(Meeting.Sent(cSendInvites)[0].GetUnicodeString(cKeyEmails), u"grace@example.org");
    EXPECT_EQ(Meeting.Sent(cSendInvites)[0].GetUnicodeString(cKeySubject), subject);
    EXPECT_TRUE(RunUntil([&] { return !alive; }, cWaitMs)) << "the sent invitation's window closed";
}

// The service mail's HTML body: a click on a web or mail link opens it with the desktop's opener, a link of any
// other scheme opens nothing.
TEST_F(Invitations, TheServicesMailBodyOpensOnlyItsWebAndMailLinksOnTheDesktop) {
    // In place before any link is clicked. Opened() later gives what was opened, one address a
    // line in the order of opening.
    TFakeOpener opener;
    const String cWeb = u"https://example.org/join?m=1", cMail = u"mailto:host@example.org";
    // Makes an HTML template the default invitation, so that the mail window shows its body with
    // links in the viewer. The captured addresses are locals of this test, still alive when Join
    // runs this.
    MoreData = [&](TvxExtensibleStringSetter& w) {
        TMessageTemplate invite;
        invite.SetConferenceMessageType(cmtInvite);
        invite.SetIsDefault(true);
        invite.SetContentType(ctHTML);
        invite.SetSubject(u"Weekly");
        // The links to be refused come first and the mail link last, which the wait for the body
        // relies on.
        invite.SetMessage(u"<p>Join us.</p>" + LinksHtml(RefusedLinks()) + LinksHtml({cWeb, cMail}));
        w.SetGUID(cDataMessageJoinID, TGUID{});
        w.SetByteArray(cDataMessageTemplates, invite.ToData());
    };
    Join(true);
    TFrameInviteKindSelectionHX* kinds = OpenKinds();
    ASSERT_NE(kinds, nullptr);
    RaiseAndClick(*kinds->ButtonInviteByQuorvaneMail);
    TFormInviteByQuorvaneMailHX* mail = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (mail = ShownForm<TFormInviteByQuorvaneMailHX>()) != nullptr; }, cWaitMs));
    TvxHtmlViewer& body = *mail->HtmlViewerMessageBody;
    // A box for the last link means the text before it has been laid out as well, so all the links
    // can be clicked.
    ASSERT_TRUE(RunUntil([&] { return OnScreen(mail) && body.ParentedVisible() && LinkBox(body, cMail); }, cWaitMs));
    Screenshot("invitation-mail-html.png");
    // A true result says the click found its link. Had one of these opened, its address would
    // stand before the web link in the final comparison.
    for (const String& href : RefusedLinks())
        EXPECT_TRUE(ClickLink(body, href)) << UTF8Encode(href);
    ASSERT_TRUE(ClickLink(body, cWeb));
    // Waits for the web link before the mail link is clicked, which fixes the order of the two
    // lines compared below.
    ASSERT_TRUE(RunUntil([&] { return !opener.Opened().empty(); }, cWaitMs));
    ASSERT_TRUE(ClickLink(body, cMail));
    ASSERT_TRUE(RunUntil([&] { return opener.Opened().find("mailto") != std::string::npos; }, cWaitMs));
    // An exact comparison, so one address more, or one opened twice, fails.
    EXPECT_EQ(opener.Opened(), UTF8Encode(cWeb + u"\n" + cMail + u"\n"));
    mail->Close();
}

// Walks the address box through its prefixes first, then places two calls: one is hung up while it
// rings, the other is answered and its status watched until it goes.
TEST_F(Invitations, TheRoomSystemAddressChoosesItsProtocolAndConnectNowCallsThroughTheServer) {
    Join(true);
    TFormInviteMeetingRoom* rs = OpenRoomSystems();
    ASSERT_NE(rs, nullptr) << "Room System opened the room-system window";
    EXPECT_TRUE(rs->ImageCheckboxDialOut->GetIsChecked());
    EXPECT_EQ(rs->ComboBoxProtocol->GetCount(), 3) << "H323, SIP and SIPS are enabled";

    // An empty address is refused before anything is sent.
    String error;
    {
        // Lives in a block of its own, so the answering ends before the later clicks and a dialog
        // that should not come would not be answered unseen.
        vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
            error = Trim(f.GetTaskPanel().GetContent().GetText().GetTextStr());
            f.SetModalResult(mrOk);
        });
        RaiseAndClick(*rs->ButtonCallNow);
        ASSERT_TRUE(RunUntil([&] { return !error.empty(); }, cWaitMs));
    }
    EXPECT_EQ(error, u"The address was not in a valid format. Please check the address and try again.");
    // The error box alone would not prove it; this shows that no call went out.
    EXPECT_TRUE(Meeting.Sent(cSipPlaceCall).empty());

    RaiseAndClick(*rs->ComboEditAddress);
    // Capitals on purpose: a prefix counts in either case. It switches to Manual and selects SIPS.
    TypeInto(*rs->ComboEditAddress, "SIPS:x", [&] { return rs->ComboEditAddress->GetText() == u"SIPS:x"; });
    EXPECT_TRUE(rs->RadioButtonManual->GetIsChecked());
    EXPECT_EQ(rs->GetSelectedProtocol(), ptSIPS);
    ClearAddress(*rs);
    // Without a prefix the choice falls back to Auto, so the manual choice made by the earlier
    // text does not stick.
    TypeInto(*rs->ComboEditAddress, "x", [&] { return rs->ComboEditAddress->GetText() == u"x"; });
    EXPECT_TRUE(rs->RadioButtonAuto->GetIsChecked());
    EXPECT_EQ(rs->GetSelectedProtocol(), ptAuto);

    ClearAddress(*rs);
    // The blank after the colon belongs to the case: "sip: x" still selects SIP, and choosing Auto
    // then leaves "x", with the prefix and the blank both gone.
    TypeInto(*rs->ComboEditAddress, "sip: x", [&] { return rs->ComboEditAddress->GetText() == u"sip: x"; });
    EXPECT_EQ(rs->GetSelectedProtocol(), ptSIP);
    RaiseAndClick(*rs->RadioButtonAuto);
    ASSERT_TRUE(RunUntil([&] { return rs->RadioButtonAuto->GetIsChecked(); }, cWaitMs));
    EXPECT_EQ(rs->ComboEditAddress->GetText(), u"x") << "Auto takes the prefix away";
    RaiseAndClick(*rs->RadioButtonManual);
    ASSERT_TRUE(RunUntil([&] { return rs->RadioButtonManual->GetIsChecked(); }, cWaitMs));
    // The earlier SIP is not remembered: Manual begins again with the first entry of the protocol
    // list.
    EXPECT_EQ(rs->ComboEditAddress->GetText(), u"h323:x") << "Manual takes the first protocol, H323";

    ClearAddress(*rs);
    TypeInto(*rs->ComboEditAddress, "sip:room@127.0.0.1",
             [&] { return rs->ComboEditAddress->GetText() == u"sip:room@127.0.0.1"; });
    // The server rings the room system and names the call; a ringing call can be disconnected, and the
    // server's end of it lets Connect Now call again.
    const std::vector<String> calls{u"cn=sip-call-1", u"cn=sip-call-2"};
    // The first call is hung up while ringing, the second is left ringing for the answer after the
    // loop. That the second can be placed shows the first one's end was taken in.
    for (size_t call = 0; call < calls.size(); ++call) {
        RaiseAndClick(*rs->ButtonCallNow);
        // Requests add up over the test, so call 0 expects one and call 1 expects two; a click
        // that sent two would not match.
        ASSERT_TRUE(RunUntil([&] { return Meeting.Sent(cSipPlaceCall).size() == call + 1; }, cWaitMs)) << call;
        EXPECT_EQ(Meeting.Sent(cSipPlaceCall)[call].GetUnicodeString(cKeyCallAddress), u"sip:room@127.0.0.1");
        ASSERT_TRUE(RunUntil([&] { return rs->GetCallStatus() == csRinging; }, cWaitMs)) << call;
        EXPECT_EQ(rs->LabelCallStatus->GetText(), u"Connecting...");
        EXPECT_TRUE(rs->ButtonHangUp->GetEnabled()) << "a ringing call can be disconnected";
        EXPECT_FALSE(rs->ButtonCallNow->GetEnabled());
        if (call == 0) {
            RaiseAndClick(*rs->ButtonHangUp);
            ASSERT_TRUE(RunUntil([&] { return !Meeting.Sent(cSipHangUp).empty(); }, cWaitMs));
            // The hang-up must carry the name the server gave the call, not the address that was
            // typed.
            EXPECT_EQ(Meeting.Sent(cSipHangUp)[0].GetUnicodeString(cKeyDN), calls[0]);
            ASSERT_TRUE(RunUntil([&] { return rs->GetCallStatus() == csNotConnected; }, cWaitMs))
                << "the server ended the call";
            EXPECT_FALSE(rs->LabelCallStatus->GetVisible());
            EXPECT_FALSE(rs->ButtonHangUp->GetEnabled());
            EXPECT_TRUE(rs->ButtonCallNow->GetEnabled());
        }
    }
    SendStatus(calls[1], 2); // the room system answers
    // The blank at the end belongs to the label's text and must match.
    ASSERT_TRUE(RunUntil([&] { return rs->LabelCallStatus->GetText() == u"Connected "; }, cWaitMs));
    // Taken when the test notices the text, a little after it appeared, so the measured time can
    // fall short of the real one. The limit below, 2900 ms, leaves room for that.
    const auto shownAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(rs->ImageCheck->GetVisible());
    EXPECT_EQ(rs->LabelCallStatus->GetFontColor(), TFormInviteMeetingRoom::cConnectedColor);
    Screenshot("room-system-connected.png");
    // Nothing is clicked here: the label goes by itself, and its text is emptied with it.
    ASSERT_TRUE(RunUntil([&] { return !rs->LabelCallStatus->GetVisible(); }, cWaitMs));
    EXPECT_GE(std::chrono::steady_clock::now() - shownAt, std::chrono::milliseconds(2900));
    EXPECT_EQ(rs->LabelCallStatus->GetText(), u"");
}

// A room system that joins brings up the balloon that tells the host how to send it video: at Attendees while
// the side menu is open, at the side menu's button while it is closed. Its close button closes it; left alone it
// goes after five seconds. A plain attendee brings none.
TEST_F(Invitations, ARoomSystemJoiningExplainsSendingItVideoInABalloonThatClosesByItsButtonOrInFiveSeconds) {
    Join(true);
    TFormMain& f = Main();
    // Lets an attendee in as the server would, then waits until the attendee list knows the name,
    // so that the checks after it see a program that has handled the arrival.
    const auto arrive = [&](const String& lDN, const String& lCN, TUserKinds lKinds) {
        Meeting.SendParticipant(lDN, lCN, ulParticipant, lKinds);
        ASSERT_TRUE(RunUntil([&] { return AttendeeLogic()->GetCN(lDN) == lCN; }, cWaitMs)) << UTF8Encode(lCN);
    };
    const auto sideMenu = [&](bool lOpen) {
        // The button toggles, so it is clicked only if the menu is not already as wanted.
        if (f.ButtonSideMenu->GetIsChecked() != lOpen) ClickControl(*f.ButtonSideMenu);
        ASSERT_TRUE(RunUntil([&] { return f.ButtonSideMenu->GetIsChecked() == lOpen; }, cWaitMs));
    };
    const auto shown = [&] {
        // The window must be shown with the explanation as its content, so one that shows
        // something else does not count.
        TFormBalloonFrame* b = f.GetFormJoinedUser();
        return b && b->GetVisible() && b->GetBalloonContent() == f.GetFrameRoomSystemExplanation() && OnScreen(b);
    };

    arrive(u"cn=carl", u"Carl", TUserKinds{ukWeb});
    // Null, not just hidden: no balloon has been made so far.
    EXPECT_EQ(f.GetFormJoinedUser(), nullptr) << "an attendee who is no room system";

    sideMenu(true);
    // ukSIP is what sets this arrival apart from Carl's.
    arrive(u"cn=room-1", u"Room 1", TUserKinds{ukWeb, ukSIP});
    ASSERT_TRUE(RunUntil(shown, cWaitMs));
    // Taken only now, since neither is sure to exist before the first showing. The same window
    // serves the second room system further down.
    TFormBalloonFrame& balloon = *f.GetFormJoinedUser();
    TFrameRoomSystemExplanation& frame = *f.GetFrameRoomSystemExplanation();
    // The anchor follows the menu: the Attendees button while it is open, the menu's own button
    // once it is closed.
    EXPECT_EQ(balloon.GetAnchor(), f.ButtonViewAttendees);
    EXPECT_EQ(balloon.GetCalloutRectanglePopup().GetStyleLookup(), u"calloutpanelnotifystyle");
    EXPECT_EQ(frame.LabelHeader->GetText(), u"Send Video to Room Systems");
    EXPECT_EQ(frame.LabelMessage->GetText(),
              u"Select up to six attendees whose video will be displayed to Room System attendees.");
    // The bitmap for scale 1, whose 500 by 109 pixels give the width the image control must have
    // at least.
    const TBitmap* picture = frame.ImageExplanationIcon->GetMultiResBitmap().ItemOfScale(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 500);
    EXPECT_EQ(picture->GetHeight(), 109);
    EXPECT_GE(frame.ImageExplanationIcon->GetWidth(), 500) << "the picture is not shrunk";
    EXPECT_NE(frame.ImageHeaderIcon->GetMultiResBitmap().ItemOfScale(1), nullptr);
    // The message's lines fit above the picture.
    EXPECT_LE(frame.LabelMessage->GetBoundsRect().Bottom, frame.ImageExplanationIcon->GetBoundsRect().Top);
    WaitPainted(balloon);
    Screenshot("room-system-explanation.png");
    ClickControl(*frame.ButtonClose);
    ASSERT_TRUE(RunUntil([&] { return !balloon.GetVisible(); }, cWaitMs)) << "the close button closes it";

    sideMenu(false);
    arrive(u"cn=room-2", u"Room 2", TUserKinds{ukWeb, ukSIP});
    ASSERT_TRUE(RunUntil(shown, cWaitMs));
    // Starts when the balloon is seen, somewhat after it opened; the limit of 4500 ms allows for
    // that within the five seconds.
    const auto shownAt = std::chrono::steady_clock::now();
    EXPECT_EQ(balloon.GetAnchor(), f.ButtonSideMenu);
    ASSERT_TRUE(RunUntil([&] { return !balloon.GetVisible(); }, cWaitMs));
    EXPECT_GE(std::chrono::steady_clock::now() - shownAt, std::chrono::milliseconds(4500));
}

std::set<std::vector<String>> GridRows(const TInviteMeetingRoomGrid& lGrid) {
    // Row 0 holds the headers, so the rows start at 1. A set leaves their order open and compares
    // name, address and protocol.
    std::set<std::vector<String>> rows;
    for (int row = 1; row < lGrid.GetRowCount(); ++row)
        rows.insert({lGrid.GetCells(0, row), lGrid.GetCells(1, row), lGrid.GetCells(2, row)});
    return rows;
}

std::vector<String> ListOf(TvxComboEdit& lBox) {
    // A vector, unlike the grid's set, because the history's order is part of what is checked.
    std::vector<String> items;
    for (int i = 0; i < lBox.GetItems().GetCount(); ++i)
        items.push_back(lBox.GetItems().Get(i));
    return items;
}

// Saved room systems and the call history come with the meeting; those of a protocol the meeting does not
// offer are left out. A saved one clicked fills in its address and protocol, an entry of the history picked
// from the address box's list likewise, and both are called as they stand. Closed and opened again, the
// window shows the same lists again.
TEST_F(Invitations, SavedRoomSystemsAndTheCallHistoryFillInTheAddressAndShowAgainAtTheNextOpening) {
    MoreData = [](TvxExtensibleStringSetter& w) {
        // Leaves H323 and SIP on offer, so the two SIPS entries, Vault and h3, must not show up
        // anywhere.
        w.SetBoolean(cDataEnabledRSSIPS, false);
        // The entries are given out of order, by last use 45000, 46000, 46500 and 45500, so a list
        // that kept the order of arrival would not pass.
        for (const TBytes& c : {RoomSystemContact(u"c1", u"Board Room", u"sip:board@127.0.0.1", ptSIP),
                                RoomSystemContact(u"c2", u"Lab", u"lab@127.0.0.1", ptH323),
                                RoomSystemContact(u"c3", u"Vault", u"vault@127.0.0.1", ptSIPS),
                                RoomSystemContact(u"c4", u"Lobby", u"lobby@127.0.0.1", ptAuto),
                                RoomSystemContact(u"h1", u"", u"old@127.0.0.1", ptSIP, 45000),
                                RoomSystemContact(u"h2", u"", u"new@127.0.0.1", ptAuto, 46000),
                                RoomSystemContact(u"h3", u"", u"sips:s@127.0.0.1", ptSIPS, 46500),
                                RoomSystemContact(u"h4", u"", u"h323:mid@127.0.0.1", ptH323, 45500)})
            w.SetByteArray(cDataRoomSystemContacts, c);
    };
    Join(true);
    // Addresses stand here as they were saved, with or without a prefix; the protocol has its own
    // column.
    const std::set<std::vector<String>> saved{{u"Board Room", u"sip:board@127.0.0.1", u"SIP"},
                                              {u"Lab", u"lab@127.0.0.1", u"H323"},
                                              {u"Lobby", u"lobby@127.0.0.1", u"Auto"}};
    // By last use 46000, 45500, 45000. The SIP entry gains its prefix, the H323 one already has it
    // and gets no second, and the Auto one stays bare.
    const std::vector<String> history{u"new@127.0.0.1", u"h323:mid@127.0.0.1", u"sip:old@127.0.0.1"};
    // The first opening goes through everything, the second only looks at the lists and the empty
    // address box, after the calls of the first.
    for (int opening = 1; opening <= 2; ++opening) {
        TFormInviteMeetingRoom* rs = OpenRoomSystems();
        ASSERT_NE(rs, nullptr) << opening;
        TInviteMeetingRoomGrid& grid = *rs->GridAddressBook;
        TvxComboEdit& address = *rs->ComboEditAddress;
        EXPECT_TRUE(grid.ParentedVisible());
        EXPECT_EQ(GridRows(grid), saved) << opening;
        EXPECT_EQ(ListOf(address), history) << opening << ": the most recent first";
        EXPECT_EQ(address.GetText(), u"") << opening;
        EXPECT_TRUE(rs->RadioButtonAuto->GetIsChecked()) << opening;
        if (opening == 2) break;
        // The fourth column has no width and so stays out of sight; the three visible ones take
        // 217 + 160 + 99 = 476.
        EXPECT_EQ((std::vector<float>{grid.GetColumnWidth(0), grid.GetColumnWidth(1), grid.GetColumnWidth(2),
                                      grid.GetColumnWidth(3)}),
                  (std::vector<float>{217, 160, 99, 0}));
        EXPECT_FLOAT_EQ(rs->FrameFooter->GetButtonOK().GetHeight(), 24) << "the footer's button keeps its height";
        EXPECT_TRUE(RunUntil([&] { return rs->GetUpdateRect().IsEmpty(); }, cWaitMs));
        Screenshot("room-system-saved.png");

        // The prefix is written once, and the protocol follows the saved one.
        const struct {
            const char16_t* Name;
            const char16_t* Address;
            TRoomSystemProtocolType Protocol;
        } clicks[] = {{u"Board Room", u"sip:board@127.0.0.1", ptSIP},
                      {u"Lobby", u"lobby@127.0.0.1", ptAuto},
                      {u"Lab", u"h323:lab@127.0.0.1", ptH323}};
        for (const auto& c : clicks) {
            // The row is looked up by name, as the grid's order is not assumed. 0 is the header's
            // row and so means not found.
            int row = 0;
            for (int r = 1; r < grid.GetRowCount(); ++r)
                if (grid.GetCells(0, r) == c.Name) row = r;
            ASSERT_GT(row, 0) << UTF8Encode(c.Name);
            RaiseAndClick(*grid.GetRowControl(row));
            // The selection and the address must both have arrived before the protocol is read.
            ASSERT_TRUE(
                RunUntil([&] { return grid.GetSelectedRow() == row && address.GetText() == c.Address; }, cWaitMs))
                << UTF8Encode(c.Name);
            EXPECT_EQ(rs->GetSelectedProtocol(), c.Protocol) << UTF8Encode(c.Name);
        }
        RaiseAndClick(*rs->ButtonCallNow);
        ASSERT_TRUE(RunUntil([&] { return Meeting.Sent(cSipPlaceCall).size() == 1; }, cWaitMs));
        EXPECT_EQ(Meeting.Sent(cSipPlaceCall)[0].GetUnicodeString(cKeyCallAddress), u"h323:lab@127.0.0.1");
        ASSERT_TRUE(RunUntil([&] { return rs->GetCallStatus() == csRinging; }, cWaitMs));
        // The server names calls by number, and this is the first of this test.
        SendStatus(u"cn=sip-call-1", 2);
        ASSERT_TRUE(RunUntil([&] { return rs->GetCallStatus() == csConnected; }, cWaitMs));
        EXPECT_EQ(ListOf(address), history) << "a connected call reads the history again, once";

        // The box's button opens the list; each Down takes the next entry into the box, Return closes it.
        auto* button = dynamic_cast<TControl*>(address.FindStyleResource(u"button"));
        ASSERT_TRUE(button && button->ParentedVisible()) << "the address box shows its list's button";
        RaiseAndClick(*button);
        ASSERT_TRUE(RunUntil([&] { return address.GetDroppedDown(); }, cWaitMs));
        // One key at a time, each waited for: the first Down takes the newest entry, the second
        // the one after it, and that one is then called.
        for (size_t entry = 0; entry < 2; ++entry) {
            Tool("xdotool", {"key", "Down"});
            ASSERT_TRUE(RunUntil([&] { return address.GetText() == history[entry]; }, cWaitMs)) << entry;
        }
        EXPECT_EQ(address.GetListBox()->GetItemIndex(), 1);
        // For the picture: the selection's fade (under 0.1 s) has ended and the list has painted it.
        const auto fadeFrom = std::chrono::steady_clock::now();
        EXPECT_TRUE(RunUntil(
            [&] {
                return std::chrono::steady_clock::now() - fadeFrom > std::chrono::milliseconds(300) &&
                       FormOfObject(address.GetListBox())->GetUpdateRect().IsEmpty();
            },
            cWaitMs));
        Screenshot("room-system-history.png");
        Tool("xdotool", {"key", "Return"});
        ASSERT_TRUE(RunUntil([&] { return !address.GetDroppedDown(); }, cWaitMs));
        // Return closes the list and leaves the entry in the box. The prefix selects H323, just as
        // if it had been typed.
        EXPECT_EQ(address.GetText(), history[1]);
        EXPECT_EQ(rs->GetSelectedProtocol(), ptH323);
        RaiseAndClick(*rs->ButtonCallNow);
        ASSERT_TRUE(RunUntil([&] { return Meeting.Sent(cSipPlaceCall).size() == 2; }, cWaitMs));
        // Called exactly as the history lists it, prefix included.
        EXPECT_EQ(Meeting.Sent(cSipPlaceCall)[1].GetUnicodeString(cKeyCallAddress), history[1]);

        // Closes the window with its own button; the loop's next turn then opens it again through
        // the Invite balloon.
        RaiseAndClick(rs->FrameFooter->GetButtonOK());
        ASSERT_TRUE(RunUntil([&] { return !rs->GetVisible(); }, cWaitMs));
    }
}

// The meeting's lock comes before every other refusal; a protocol the meeting does not offer, typed as a
// prefix, and a meeting that requires registration are refused next. Nothing reaches the server.
TEST_F(Invitations, ConnectNowAndCreateAddressesRefuseWhatTheMeetingDoesNotAllow) {
    // Two separate limits: SIP is off, which concerns calling out, and registration is required,
    // which concerns addresses for calling in.
    MoreData = [](TvxExtensibleStringSetter& w) {
        w.SetBoolean(cDataEnabledRSSIP, false);
        w.SetInteger(cDataRequireRegistration, rgRestricted);
    };
    Join(true);
    TFormInviteMeetingRoom* rs = OpenRoomSystems();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->ComboBoxProtocol->GetCount(), 2) << "H323 and SIPS";
    RaiseAndClick(*rs->ComboEditAddress);
    // The prefix is understood though SIP is not on offer: it switches to Manual, but the list has
    // nothing to select, hence ptUnknown.
    TypeInto(*rs->ComboEditAddress, "sip:room@127.0.0.1",
             [&] { return rs->ComboEditAddress->GetText() == u"sip:room@127.0.0.1"; });
    EXPECT_TRUE(rs->RadioButtonManual->GetIsChecked());
    EXPECT_EQ(rs->GetSelectedProtocol(), ptUnknown) << "no SIP to select";

    const String limited = u"You attempted to connect through a protocol limited by Administrators. Please contact "
                           u"your System Administrator.";
    const String registration = u"You cannot receive calls from Room System when Registration is on. Use \u2018Connect "
                                u"to Room System\u2019 or end your meeting and turn off Registration.";
    const String lockedCall = u"Connection failed. The meeting room is locked. Unlock the meeting, and then try again.";
    const String lockedCreate = u"Failed to create an address because the meeting room was locked. Please unlock the "
                                u"meeting room and try again.";
    // Changes the page and waits for its tab, so the next click meets a button that is really
    // shown.
    auto Page = [&](TvxImageCheckbox* lButton, TTabItem* lTab) {
        RaiseAndClick(*lButton);
        ASSERT_TRUE(RunUntil([&] { return rs->TabControlContents->GetActiveTab() == lTab; }, cWaitMs));
        rs->Realign();
    };
    // The meeting is still unlocked here, so these first two refusals show their own reasons.
    // Further down the same two buttons must give the lock's reason.
    EXPECT_EQ(ErrorOf(*rs->ButtonCallNow), limited);
    Page(rs->ImageCheckboxDialIn, rs->TabItemDialIn);
    EXPECT_EQ(ErrorOf(*rs->ButtonCreateAddress), registration);

    // The host locks the meeting with the main window's button, once the notices of the entry (one of them on
    // that button) have gone; the server tells the meeting.
    ASSERT_TRUE(RunUntil([] { return ShownForm<TFormBalloonStandard>() == nullptr; }, cWaitMs));
    RaiseAndClick(*Main().ButtonLock);
    ASSERT_TRUE(RunUntil([] { return ConferenceLogic()->IsConferenceLocked(); }, cWaitMs));
    EXPECT_TRUE(RunUntil([&] { return Main().ButtonLock->GetText() == u"Locked"; }, cWaitMs));
    // Registration is still required, yet the text is now the lock's, which shows the order of the
    // two checks. The call button below does the same for the protocol.
    EXPECT_EQ(ErrorOf(*rs->ButtonCreateAddress), lockedCreate);
    Page(rs->ImageCheckboxDialOut, rs->TabItemDialOut);
    EXPECT_EQ(ErrorOf(*rs->ButtonCallNow), lockedCall);
    // The whole test is covered by these two counts, as Meeting.Sent keeps the requests from the
    // start.
    EXPECT_TRUE(Meeting.Sent(cSipPlaceCall).empty());
    EXPECT_TRUE(Meeting.Sent(cSipProxyAdd).empty());
}

TEST_F(Invitations, DialInAddressSetsGrowTheListUntilItScrollsAndLeaveWithTheHostRole) {
    Join(true);
    TFormInviteMeetingRoom* rs = OpenRoomSystems();
    ASSERT_NE(rs, nullptr);
    RaiseAndClick(*rs->ImageCheckboxDialIn);
    ASSERT_TRUE(RunUntil([&] { return rs->TabControlContents->GetActiveTab() == rs->TabItemDialIn; }, cWaitMs));
    EXPECT_FALSE(rs->GridDialInAddressList->GetVisible()) << "no address set yet";
    // The list exists before its first row, merely hidden, so one reference serves the whole test.
    TInviteMeetingRoomGrid& grid = *rs->GridDialInAddressList;
    // Three sets fit without a scroll bar and the fourth brings it, so both layouts are checked on
    // the way.
    for (int sets = 1; sets <= 4; ++sets) {
        // The button comes back once the status sent at the end of the turn before has arrived.
        ASSERT_TRUE(RunUntil([&] { return rs->ButtonCreateAddress->GetEnabled(); }, cWaitMs)) << sets;
        rs->Realign();
        // A click that a notice of the main window took is given again, as a user would; the button is
        // disabled once a creation went out, so no set is asked for twice.
        const auto created = [&] { return Meeting.Sent(cSipProxyAdd).size() == size_t(sets); };
        for (int attempt = 0; attempt < 5 && !created(); ++attempt) {
            if (rs->ButtonCreateAddress->GetEnabled()) RaiseAndClick(*rs->ButtonCreateAddress);
            // The result is dropped, because the loop's head asks the same and the assertion after
            // the loop decides.
            RunUntil(created, 3000);
        }
        ASSERT_TRUE(RunUntil(created, cWaitMs)) << sets;
        // One more than the sets, for the header row.
        ASSERT_TRUE(RunUntil([&] { return grid.GetRowCount() == sets + 1; }, cWaitMs)) << sets;
        EXPECT_EQ(Meeting.Sent(cSipProxyAdd).size(), size_t(sets));
        EXPECT_FALSE(rs->ButtonCreateAddress->GetEnabled()) << "one creation at a time";
        // Reports the new set as created, which ends the creation and lets the next turn use the
        // button again.
        SendStatus(u"cn=room-proxy-" + IntToStr(sets), 6);
        if (sets == 3) {
            // A header of 20 and three rows of 82 give 266, the height the list keeps when it
            // starts to scroll.
            EXPECT_FLOAT_EQ(grid.GetHeight(), 20 + 3 * 82);
            EXPECT_FLOAT_EQ(grid.GetColumnWidth(1), 221);
            EXPECT_FALSE(grid.GetVerticalScrollBarVisible());
            rs->Realign();
            Screenshot("room-system-three-sets.png");
        }
    }
    // A set again: which address stands in which row is not checked here, only that the four are
    // there.
    std::set<String> addresses;
    for (int row = 1; row < grid.GetRowCount(); ++row)
        addresses.insert(grid.GetCells(1, row));
    EXPECT_EQ(addresses, (std::set<String>{u"sip:room-1@127.0.0.1", u"sip:room-2@127.0.0.1", u"sip:room-3@127.0.0.1",
                                           u"sip:room-4@127.0.0.1"}));
    // The rows stand on screen in the grid's order.
    for (int row = 2; row < grid.GetRowCount(); ++row)
        EXPECT_GT(grid.GetRowControl(row)->GetPosition().GetY(), grid.GetRowControl(row - 1)->GetPosition().GetY());
    // The scroll bar's 20 come out of the address column: 221 with three sets, 201 with four.
    EXPECT_FLOAT_EQ(grid.GetColumnWidth(1), 201);
    EXPECT_TRUE(grid.GetVerticalScrollBarVisible());
    EXPECT_EQ(rs->ButtonCreateAddress->GetText(), u"Create Additional Address");

    // A row's Invite offers the room-system kinds only, and copies the row's addresses.
    auto* cell = dynamic_cast<TFrameInviteMeetingRoomGridButtonCell*>(grid.GetCellControl(2, 1));
    // Null if the cell held another kind of control; the clicks below need the Invite and Delete
    // buttons of this one.
    ASSERT_NE(cell, nullptr);
    // After four rows the list may have scrolled; the first row has to be in view before its
    // button is clicked.
    grid.GetScrollBox()->SetViewportPosition({0, 0});
    rs->Realign();
    TFrameInviteKindSelectionRS* rsKinds = nullptr;
    for (int attempt = 0; attempt < 5 && !rsKinds; ++attempt) {
        RaiseAndClick(*cell->ButtonInvite);
        RunUntil(
            [&] {
                // As in OpenKinds, the frame can exist while its balloon is closed, so both are
                // asked for before the attempt counts.
                rsKinds = rs->GetFrameInviteKind();
                return rsKinds && rs->GetFormInvite()->GetVisible() && rsKinds->ButtonInviteByEmail->ParentedVisible();
            },
            3000);
        if (rsKinds && !rs->GetFormInvite()->GetVisible()) rsKinds = nullptr;
    }
    ASSERT_NE(rsKinds, nullptr) << "the row's Invite opened its balloon";
    EXPECT_EQ(ShownKinds(*rsKinds), (std::vector<String>{u"ButtonInviteByEmail", u"ButtonInviteByQuorvaneMail",
                                                         u"ButtonCopyRoomSystemAddresses"}));
    // The frame carries the addresses of the row it was opened from, and the copy button puts this
    // text on the clipboard.
    EXPECT_EQ(rsKinds->GetTagString(), grid.GetCells(1, 1));
    WaitPainted(*rs->GetFormInvite());
    Screenshot("room-system-row-invite.png");
    RaiseAndClick(*rsKinds->ButtonCopyRoomSystemAddresses);
    ASSERT_TRUE(RunUntil([&] { return vxFMXClipboard().HasText(); }, cWaitMs));
    EXPECT_EQ(vxFMXClipboard().GetText(), grid.GetCells(1, 1));

    // A row's Delete asks the server to drop its set; the list follows the server's answer and, with three
    // sets again, widens its address column and loses the scroll bar. The copy's balloon is gone first.
    ASSERT_TRUE(RunUntil([] { return ShownForm<TFormBalloonStandard>() == nullptr; }, cWaitMs));
    auto* second = dynamic_cast<TFrameInviteMeetingRoomGridButtonCell*>(grid.GetCellControl(2, 2));
    ASSERT_NE(second, nullptr);
    // Both are copied before the click, since the row and its cells are gone once the server has
    // dropped the set. Column 3 holds the DN by which the server knows it.
    const String deletedDN = grid.GetCells(3, 2), deletedAddress = grid.GetCells(1, 2);
    RaiseAndClick(*second->ButtonDelete);
    ASSERT_TRUE(RunUntil([&] { return !Meeting.Sent(cSipProxyDelete).empty(); }, cWaitMs));
    EXPECT_EQ(Meeting.Sent(cSipProxyDelete)[0].GetUnicodeString(cKeyDN), deletedDN);
    // The header and three sets. The list waits for the server, so the row does not go at the
    // click itself.
    ASSERT_TRUE(RunUntil([&] { return grid.GetRowCount() == 4; }, cWaitMs)) << "the server dropped the set";
    // Taking the deleted address out of the expected set shows that this row went and no other.
    addresses.erase(deletedAddress);
    std::set<String> left;
    for (int row = 1; row < grid.GetRowCount(); ++row)
        left.insert(grid.GetCells(1, row));
    EXPECT_EQ(left, addresses);
    EXPECT_EQ(Meeting.Sent(cSipProxyDelete).size(), 1u);
    // With three sets again the layout must be exactly the earlier one: 20 + 3 * 82 high, the
    // address column 221 wide.
    EXPECT_FLOAT_EQ(grid.GetHeight(), 20 + 3 * 82);
    EXPECT_FLOAT_EQ(grid.GetColumnWidth(1), 221);
    EXPECT_FALSE(grid.GetVerticalScrollBarVisible());

    // Takes the host role away. The sets are then reported once more, and the program, now a
    // participant's, must empty its list on that report.
    Meeting.SendParticipant(AttendeeLogic()->GetMyDN(), u"Ada", ulParticipant, TUserKinds{ukWeb});
    ASSERT_TRUE(RunUntil([] { return !AttendeeLogic()->IsMyUserLevelHost(); }, cWaitMs));
    // The server reports the address sets again, as after any change of them.
    Meeting.Send(cConferenceData, [&](TvxExtensibleStringSetter& w) {
        // The sets are read from the server's own data, one value under the same key for each, so
        // the message is not empty: the list empties because of the role.
        for (const TRoomSystemDialInInfo& info : Meeting.Engine().GetData().GetRoomSystemDialInInfos().GetInfos())
            w.SetByteArray(cDataRoomSystemDialInInfos, info.ToData());
    });
    // Only the header row is left.
    ASSERT_TRUE(RunUntil([&] { return grid.GetRowCount() == 1; }, cWaitMs))
        << "a participant gets no dial-in addresses";
}

// The program's texts in German, and in English as they stand, from catalogues of its own in the user's
// language folder while the scope lasts; the language in use before comes back at its end.
class TGermanCatalogue {
  public:
    // Remembers the culture and the folder before anything changes, then writes both catalogues
    // and has the languages read again so that they are found. The folder must end in a separator,
    // as the language's name is put straight behind it.
    explicit TGermanCatalogue(const std::vector<std::pair<std::string, std::string>>& lMessages)
        : FCulture(UILanguage().GetCulture()), FFolder(UTF8Encode(UILanguage().GetUserLanguageDirectory())) {
        // The English catalogue has no messages, so each text comes out as its own id. It is not
        // written if the German one failed.
        Ok = Write("de", lMessages) && Write("en", {});
        UILanguage().UpdateUserLanguages();
    }
    // The catalogues go first and the languages are read again without them; only then is the
    // earlier culture set, from what is left.
    ~TGermanCatalogue() {
        for (const char* language : {"de", "en"})
            std::filesystem::remove_all(FFolder + language);
        UILanguage().UpdateUserLanguages();
        UILanguage().SetCulture(FCulture);
    }
    // Stays false if either catalogue could not be made. A constructor cannot use the ASSERT
    // macros, so the test checks this itself.
    bool Ok = false;

  private:
    bool Write(const std::string& lLanguage, const std::vector<std::pair<std::string, std::string>>& lMessages) {
        const std::string messages = FFolder + lLanguage + "/LC_MESSAGES";
        std::filesystem::create_directories(messages);
        std::ofstream po(messages + "/hx.po");
        // The entry with the empty id is the catalogue's header. It declares UTF-8, without which
        // the umlaut in the German texts would not be read properly.
        po << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
        // Id and text are written as they stand, so they must hold no quotation marks or
        // backslashes of their own.
        for (const auto& [id, text] : lMessages)
            po << "\nmsgid \"" << id << "\"\nmsgstr \"" << text << "\"\n";
        // Everything must be on disk before msgfmt reads the file.
        po.close();
        std::string output;
        // The compiled catalogue is looked up by the module's name, so it may not be called hx
        // like its source.
        const std::string mo = messages + "/" + UTF8Encode(UILanguage().GetModuleName()) + ".mo";
        const bool ok = vxtest::RunCommand({"msgfmt", "-o", mo, messages + "/hx.po"}, &output) == 0;
        EXPECT_TRUE(ok) << output;
        return ok;
    }
    String FCulture;
    std::string FFolder;
};

// A change of the language while the invitation windows are open (the settings dialog makes it on OK) writes
// their texts again in the new language, and back.
TEST_F(Invitations, ALanguageChangeWritesTheTextsOfTheOpenInvitationWindowsAgain) {
    // The catalogues are compiled with this tool, which the other tests do not need.
    VX_REQUIRE_PROGRAM("msgfmt");
    Join(true);
    TFormInviteMeetingRoom* rs = OpenRoomSystems();
    ASSERT_NE(rs, nullptr);
    RaiseAndClick(*rs->ImageCheckboxDialIn);
    ASSERT_TRUE(RunUntil([&] { return rs->TabControlContents->GetActiveTab() == rs->TabItemDialIn; }, cWaitMs));
    rs->Realign();
    // Makes one address set, so that the list has a row whose Delete button can be translated and
    // the button reads "Create Additional Address".
    RaiseAndClick(*rs->ButtonCreateAddress);
    ASSERT_TRUE(RunUntil([&] { return rs->GridDialInAddressList->GetRowCount() == 2; }, cWaitMs));
    auto* cell = dynamic_cast<TFrameInviteMeetingRoomGridButtonCell*>(rs->GridDialInAddressList->GetCellControl(2, 1));
    ASSERT_NE(cell, nullptr);
    TFrameInviteKindSelectionHX* kinds = OpenKinds();
    ASSERT_NE(kinds, nullptr);
    RaiseAndClick(*kinds->ButtonInviteByQuorvaneMail);
    TFormInviteByQuorvaneMailHX* mail = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (mail = ShownForm<TFormInviteByQuorvaneMailHX>()) != nullptr; }, cWaitMs));

    // Made only after the windows are open, so they were built with the English texts and have to
    // be rewritten, not built in German.
    TGermanCatalogue german({{"Invite Room System", "Raumsystem einladen"},
                             {"Connect Now", "Jetzt verbinden"},
                             {"Disconnect", "Trennen"},
                             {"Receive Calls from Room Systems", "Anrufe von Raumsystemen empfangen"},
                             {"Address", "Adresse"},
                             {"Create Additional Address", "Weitere Adresse erstellen"},
                             {"Delete", "L\u00f6schen"},
                             {"%s Email", "%s E-Mail"},
                             {"Edit Meeting Invitation", "Einladung bearbeiten"},
                             {"Reply To:", "Antwort an:"},
                             {"Send", "Senden"},
                             {"Subject:", "Betreff:"}});
    ASSERT_TRUE(german.Ok);
    const String product = HXLogic().GetProductName();
    using TTexts = std::vector<String>;
    // Reads the controls anew at each call, in the order of the two lists below. The pointers date
    // from before the change, so the windows must have been kept and not replaced.
    auto Texts = [&] {
        return TTexts{rs->GetCaption(),
                      rs->ButtonCallNow->GetText(),
                      rs->ButtonHangUp->GetText(),
                      rs->ImageCheckboxDialIn->GetText(),
                      rs->GridDialInAddressList->GetHeader(1),
                      rs->ButtonCreateAddress->GetText(),
                      cell->ButtonDelete->GetText(),
                      kinds->ButtonInviteByQuorvaneMail->GetText(),
                      mail->GetCaption(),
                      mail->LabelReplyTo->GetText(),
                      mail->ButtonSend->GetText(),
                      mail->LabelSubject->GetText()};
    };
    const TTexts english{u"Invite Room System",
                         u"Connect Now",
                         u"Disconnect",
                         u"Receive Calls from Room Systems",
                         u"Address",
                         u"Create Additional Address",
                         u"Delete",
                         product + u" Email",
                         u"Edit Meeting Invitation",
                         u"Reply To:",
                         u"Send",
                         u"Subject:"};
    // Line for line the translations of the English list. The product's name stays, as only the
    // words around the %s are translated.
    const TTexts inGerman{u"Raumsystem einladen",
                          u"Jetzt verbinden",
                          u"Trennen",
                          u"Anrufe von Raumsystemen empfangen",
                          u"Adresse",
                          u"Weitere Adresse erstellen",
                          u"L\u00f6schen",
                          product + u" E-Mail",
                          u"Einladung bearbeiten",
                          u"Antwort an:",
                          u"Senden",
                          u"Betreff:"};
    EXPECT_EQ(Texts(), english);
    // The texts are compared right after this call without any wait, so the windows must be
    // rewritten before it returns.
    UILanguage().SetCulture(u"de");
    EXPECT_EQ(Texts(), inGerman);
    rs->Realign();
    EXPECT_TRUE(RunUntil([&] { return rs->GetUpdateRect().IsEmpty(); }, cWaitMs));
    Screenshot("room-system-german.png");
    // The way back checks that the translated texts were not taken as the new originals.
    UILanguage().SetCulture(u"en");
    EXPECT_EQ(Texts(), english);
}

// The menu of a menu item, open and on the screen.
TMenuView* OpenMenu(TMenuItem& lItem) {
    // Null while the menu has not been opened; callers ask again until it is visible and fully
    // painted.
    TMenuView* v = lItem.GetSubView();
    TCommonCustomForm* f = v ? FormOfObject(v) : nullptr;
    return f && f->GetVisible() && f->GetUpdateRect().IsEmpty() ? v : nullptr;
}

// A step's condition that types Down into the open menu, a key each time the selection has moved, until the
// item is selected.
std::function<bool()> DownTo(TMenuItem& lMenu, TMenuItem& lItem) {
    // Shared because std::function copies the condition, and every copy must know at which
    // selection the last key was sent.
    auto keyedAt = std::make_shared<const TFmxObject*>(&lMenu); // never a row: the first call types
    // The two items are held by reference and must outlive the steps; the key state starts afresh
    // with each call of DownTo.
    return [&lMenu, &lItem, keyedAt] {
        TMenuView* v = OpenMenu(lMenu);
        if (!v) return false;
        if (v->GetSelected() == &lItem) return true;
        // The condition is asked many times while one key is on its way. With nothing selected,
        // the first call sends Down and notes that; until the selection moves, later calls send
        // nothing, so the wanted item is not overrun.
        if (v->GetSelected() != *keyedAt) {
            *keyedAt = v->GetSelected();
            Tool("xdotool", {"key", "Down"});
        }
        return false;
    };
}

// Keyboard only: F10 selects the menu bar's first title, the arrows move along it and down its menus, Return
// opens a sub-menu and chooses; Alt does as F10, and Escape closes the open menu first, then the bar. The
// Meeting menu's invitation items open their windows so.
TEST_F(Invitations, TheMeetingMenusInvitationWindowsAreReachedByF10AltArrowsReturnAndEscape) {
    // What follows only queues the steps; they run in steps.Run near the end. A step waits for its
    // condition and then sends the next key, and the locals captured by reference must last until
    // then.
    Join(true);
    TFormMain& f = Main();
    ASSERT_TRUE(
        RunUntil([&] { return f.MenuItemRoomSystem->GetVisible() && f.MenuItemInvite->GetEnabled(); }, cWaitMs));
    const std::string main = WindowOf(f);
    // Selected on the bar but not opened, which tells the state after F10, Alt or Escape from that
    // of an open menu.
    auto barAt = [&](TMenuItem* lItem) {
        return ActiveMenuView() == f.MainMenu && f.MainMenu->GetSelected() == lItem && !lItem->GetIsOpen();
    };
    // For the pictures: the selection's fade (under 0.1 s) has ended and every window has painted it.
    std::chrono::steady_clock::time_point since;
    // Used as a step's action, so that the step after it can measure the time with Settled.
    auto Mark = [&] { since = std::chrono::steady_clock::now(); };
    auto Settled = [&] {
        if (std::chrono::steady_clock::now() - since < std::chrono::milliseconds(300)) return false;
        // Every visible window is looked at, because an open menu is a window of its own.
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (Screen->GetForm(i)->GetVisible() && !Screen->GetForm(i)->GetUpdateRect().IsEmpty()) return false;
        return true;
    };
    std::vector<String> bar;
    TFormInviteByQuorvaneMailHX* mail = nullptr;
    vxtest::TSteps steps(cWaitMs / 4);
    Tool("xdotool", {"windowactivate", "--sync", main});
    // F10 must not go out before the main window is active, or it would reach another window or
    // none.
    steps.Then(
        "idle", [&] { return ActiveMenuView() == nullptr && f.GetActive(); },
        [&] {
            Tool("xdotool", {"key", "F10"});
        });
    steps.Then(
        "F10 selects the first title", [&] { return barAt(f.MenuItemMeeting); }, Mark);
    steps.Then(
        "the title lit", [&] { return barAt(f.MenuItemMeeting) && Settled(); },
        [&] {
            Screenshot("menu-bar-f10.png");
            Tool("xdotool", {"key", "Right"});
        });
    // Asks only that the selection has left the first title. Which title it reached is noted here
    // and compared after the run.
    steps.Then(
        "Right", [&] { return ActiveMenuView() == f.MainMenu && f.MainMenu->GetSelected() != f.MenuItemMeeting; },
        [&] {
            bar.push_back(f.MainMenu->GetSelected()->GetText());
            Tool("xdotool", {"key", "Left"});
        });
    steps.Then(
        "Left", [&] { return barAt(f.MenuItemMeeting); },
        [&] {
            Tool("xdotool", {"key", "Down"});
        });
    // Return is sent only once the Invite item is selected, however many items stand above it.
    steps.Then("Down opens the menu", DownTo(*f.MenuItemMeeting, *f.MenuItemInvite), [&] {
        Tool("xdotool", {"key", "Return"});
    });
    steps.Then("Return opens the sub-menu", DownTo(*f.MenuItemInvite, *f.MenuItemQuorvaneMail), Mark);
    steps.Then(
        "the row lit", [&] { return Settled(); },
        [&] {
            Screenshot("menu-bar-invite-by-keys.png");
            Tool("xdotool", {"key", "Return"});
        });
    // The mail window takes the focus as it comes; the user goes back to the main window.
    steps.Then(
        "Return chooses: the mail window",
        [&] {
            // Set by the condition itself, so the pointer is still at hand for the check after the
            // run.
            mail = ShownForm<TFormInviteByQuorvaneMailHX>();
            return ActiveMenuView() == nullptr && mail && mail->GetActive();
        },
        [&] {
            Tool("xdotool", {"windowactivate", "--sync", main});
        });
    steps.Then(
        "the main window active", [&] { return f.GetActive(); },
        [&] {
            Tool("xdotool", {"key", "alt"});
        });
    steps.Then(
        "Alt selects the first title", [&] { return barAt(f.MenuItemMeeting); },
        [&] {
            Tool("xdotool", {"key", "Down"});
        });
    // Any open menu under the title will do here, as it is closed again at once.
    steps.Then(
        "Down", [&] { return OpenMenu(*f.MenuItemMeeting) != nullptr; },
        [&] {
            Tool("xdotool", {"key", "Escape"});
        });
    // The first Escape ends only the menu: the title stays selected, and Return can open the menu
    // from there.
    steps.Then(
        "Escape closes the menu, the bar stays", [&] { return barAt(f.MenuItemMeeting); },
        [&] {
            Tool("xdotool", {"key", "Return"});
        });
    steps.Then("Return opens it again", DownTo(*f.MenuItemMeeting, *f.MenuItemInvite), [&] {
        Tool("xdotool", {"key", "Return"});
    });
    steps.Then("the sub-menu", DownTo(*f.MenuItemInvite, *f.MenuItemRoomSystem), [&] {
        Tool("xdotool", {"key", "Return"});
    });
    // Declared outside the step because its condition assigns it; it must last until the run is
    // over.
    TFormInviteMeetingRoom* rs = nullptr;
    steps.Then(
        "the room-system window",
        [&] {
            // The same way to the window as in OpenRoomSystems, but it must also be active and no
            // menu may be left open.
            rs = dynamic_cast<TFormInviteMeetingRoom*>(HXLogic().Commands().GetInviteMeetingRoomView());
            return ActiveMenuView() == nullptr && rs && rs->GetActive() && rs->ButtonCallNow->ParentedVisible();
        },
        [&] {
            Tool("xdotool", {"windowactivate", "--sync", main});
        });
    steps.Then(
        "the main window active again", [&] { return f.GetActive(); },
        [&] {
            Tool("xdotool", {"key", "F10"});
        });
    // With no menu open, a single Escape is enough to leave the bar.
    steps.Then(
        "F10 again", [&] { return barAt(f.MenuItemMeeting); },
        [&] {
            Tool("xdotool", {"key", "Escape"});
        });
    steps.Then("Escape leaves the bar", [&] { return ActiveMenuView() == nullptr; });
    // Runs the whole queue; on failure the message names the step that did not come about.
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(bar, std::vector<String>{f.MenuItemLayout->GetText()}) << "the title after Meeting";
    // Leaving the bar must also drop its selection, or a title would stay lit.
    EXPECT_EQ(f.MainMenu->GetSelected(), nullptr);
    EXPECT_NE(mail, nullptr);
}

} // namespace
