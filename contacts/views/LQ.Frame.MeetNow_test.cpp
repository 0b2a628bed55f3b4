// The meetings page as a user meets it, in this process on an offscreen window: when "Join Now" may be
// pressed and what a join asks for, the own room's URL with its password and the label that shows it, and
// the invitation choices the account's settings allow.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/views/shared/Shared.Frame.InviteKindSelection.h"
#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Frame.MeetNow.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// Signs a test account in, puts the page on a form of its own and records each join instead of
// letting it reach the controller. The tests drive the page through the form's key and mouse entry
// points, so focus and hit testing take part as they do for a user.
class MeetNowPage : public ::testing::Test, protected lqviewstest::TSignedInAccount {
  protected:
    void SetUp() override {
        SignIn();
        Form.SetClientWidth(384); // the page beside the main window's side menu
        Form.SetClientHeight(600);
        Page = new TFrameMeetNow(&Form);
        Page->SetAlign(TAlignLayout::Client);
        Page->SetParent(&Form);
        // The button's state is noted in the middle of the join, because the page enables the
        // button again afterwards and a later look could not tell the difference.
        Page->FOnJoin = [this](const String& lID, const String& lPassword) {
            Joins.push_back({lID, lPassword});
            JoinEnabledDuringJoin = Page->ButtonJoinExistingMeeting->GetEnabled();
        };
        Form.MakeScreenshot(1);
    }
    void TearDown() override {
        // The page goes while the account is still signed in and before its owner, the form, which
        // as a member of the fixture outlives TearDown.
        delete Page;
        SignOut();
    }
    // Sends each character as a key press with key code 0, so it arrives as text and not as a
    // command key. The text goes to whichever control has the focus, so set that first.
    void Type(const String& lText) {
        for (Char ch : lText) {
            Word key = 0;
            Char c = ch;
            Form.KeyDown(key, c, {});
        }
    }
    // Sends the key down and up again; the page's handler for the password box is a key-up one, so
    // a press alone would not join. The key is set anew in between because KeyDown takes it by
    // reference and may change it.
    void Press(Word lKey) {
        Word key = lKey;
        Char c = 0;
        Form.KeyDown(key, c, {});
        key = lKey;
        Form.KeyUp(key, c, {});
    }
    void ClickOn(TControl& lControl) {
        const TPointF at = lControl.GetAbsoluteRect().CenterPoint();
        Form.MouseMove({}, at.X, at.Y);
        Form.MouseDown(mbLeft, {ssLeft}, at.X, at.Y);
        Form.MouseUp(mbLeft, {}, at.X, at.Y);
    }

    TForm Form{nullptr};
    TFrameMeetNow* Page = nullptr;
    std::vector<std::pair<String, String>> Joins;
    // Starts as true, so the later check for false holds only if a join really ran and found the
    // button disabled.
    bool JoinEnabledDuringJoin = true;
};

TEST_F(MeetNowPage, JoinNowIsEnabledExactlyWhileThereIsAMeetingIDAndEnterInThePasswordBoxJoinsAllTheSame) {
    TvxButton& join = *Page->ButtonJoinExistingMeeting;
    EXPECT_FALSE(join.GetEnabled()) << "disabled at first";
    // Enter in the password box joins even while the button is disabled (with the ID as it stands).
    Page->EditPassword->SetFocus();
    Type(u"p&1");
    Press(vkReturn);
    ASSERT_EQ(Joins.size(), 1u);
    EXPECT_EQ(Joins[0], (std::pair<String, String>{u"", u"p&1"}));
    EXPECT_FALSE(join.GetEnabled()) << "an empty ID keeps it disabled after the join";

    Page->EditMeetingID->SetFocus();
    // The ID goes from "r" to "room" and back to "roo"; it is not empty after any of the steps, so
    // the button stays enabled throughout.
    const struct {
        Word Key;
        String Typed;
        bool Enabled;
    } steps[] = {{0, u"r", true}, {0, u"oom", true}, {vkBack, u"", true}};
    for (const auto& s : steps) {
        if (s.Key) Press(s.Key);
        Type(s.Typed);
        EXPECT_EQ(join.GetEnabled(), s.Enabled) << UTF8Encode(Page->EditMeetingID->GetText());
    }
    // The box is emptied in code, but the last character is then typed and deleted by key, so the
    // button's state comes from the typing itself.
    Page->EditMeetingID->SetText(u"");
    Page->EditMeetingID->SetFocus();
    Type(u"x");
    Press(vkBack);
    EXPECT_FALSE(join.GetEnabled()) << "the last character deleted";
    Type(u"room-bob");
    ASSERT_TRUE(join.GetEnabled());
    ClickOn(join);
    ASSERT_EQ(Joins.size(), 2u);
    // The password typed for the first join is still in its box, so it goes along with the second
    // one.
    EXPECT_EQ(Joins[1], (std::pair<String, String>{u"room-bob", u"p&1"}));
    EXPECT_FALSE(JoinEnabledDuringJoin) << "disabled while the join runs";
    EXPECT_TRUE(join.GetEnabled()) << "enabled again after it";
    const std::unique_ptr<TBitmap> shot = Form.MakeScreenshot(1);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-meet-now.png")));
}

TEST_F(MeetNowPage, TheRoomsURLCarriesItsPasswordEscapedAndTheInformationLabelShowsItsAmpersand) {
    // Inside a value "&", space and "/" become %26, %20 and %2F; only the "&" that joins the two
    // parameters stays plain, and only that one is doubled in the label. Without a password the
    // parameter is left out altogether.
    const struct {
        String DN, Password, URLTail, Label;
    } rooms[] = {
        {u"room-alice", u"", u"join?dn=room-alice", u"join?dn=room-alice"},
        {u"room-alice", u"a&b c", u"join?dn=room-alice&password=a%26b%20c", u"join?dn=room-alice&&password=a%26b%20c"},
        {u"r&d room", u"x/y", u"join?dn=r%26d%20room&password=x%2Fy", u"join?dn=r%26d%20room&&password=x%2Fy"},
    };
    const String base = u"https://" + HostNameStr() + u"/";
    for (const auto& r : rooms) {
        TLQConferenceData room;
        room.SetDN(r.DN);
        room.SetParticipantPassword(r.Password);
        Page->SetMyMeetingRoomData(&room);
        EXPECT_EQ(Page->GetMyMeetingURL(), base + r.URLTail);
        EXPECT_EQ(MyAccountLogic().GetSelfMeetingURL(), base + r.URLTail);
        EXPECT_EQ(Page->ButtonMeetingInfo->GetText(), u"Meeting ID : " + r.DN);
        EXPECT_GT(Page->ButtonMeetingInfo->GetWidth(), 100) << "as wide as its text and 40 more";
        ClickOn(*Page->ButtonMeetingInfo);
        ASSERT_TRUE(Page->GetLabelMeetingInfoURL());
        EXPECT_EQ(Page->GetLabelMeetingInfoURL()->GetText(), base + r.Label);
        // Closed in each round, so that the next room's click opens the balloon again and its
        // label is checked afresh.
        Page->GetFormMeetingInfo()->Close();
    }
    // Without a room the URL is emptied; signing out empties the button.
    Page->SetMyMeetingRoomData(nullptr);
    EXPECT_EQ(Page->GetMyMeetingURL(), u"");
    Page->ClearMeetingData();
    EXPECT_EQ(Page->ButtonMeetingInfo->GetText(), u"");
    // The check follows the pointer, so it counts on ClearMeetingData leaving a data object with
    // an empty DN and not null.
    EXPECT_EQ(Page->GetMyConferenceData()->GetDN(), u"");
    // The URL is kept by the account logic as well as by the page, so it is emptied here lest it
    // outlast this test.
    MyAccountLogic().SetSelfMeetingURL(u"");
}

TEST_F(MeetNowPage, TheInvitationBalloonOffersContactsOnlyWhileTheAccountAllowsThem) {
    TXMLLQSettings* settings = GetLQSettingsFiles().Settings->GetActiveSettings();
    ASSERT_TRUE(settings);
    // Going from off to on and back to off shows that the choice follows the setting at each
    // opening, in both directions, and is not fixed when the balloon is first built.
    for (const bool allowed : {false, true, false}) {
        settings->GetAllowContacts().SetProductValue(allowed);
        ClickOn(*Page->ButtonInviteMembers);
        ASSERT_TRUE(Page->GetFrameInvite());
        EXPECT_EQ(Page->GetFrameInvite()->GetInviteByContactVisible(), allowed);
        EXPECT_EQ(Page->GetFrameInvite()->ButtonInviteByContact->GetVisible(), allowed);
        EXPECT_TRUE(Page->GetFrameInvite()->ButtonCopyLink->GetVisible());
        Page->GetFormInvite()->Close();
    }
}

} // namespace
