// The meetings page's invitations that reach the presence server, with Alice's session on the local presence
// server: the service's mail with the room's invitation templates, and chosen contacts confirmed before they
// get the room's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "client/views/shared/Shared.Form.InviteByQuorvaneMail.h"
#include "client/views/shared/Shared.Frame.ContactList.h"
#include "client/views/shared/Shared.Frame.InviteKindSelection.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.TestSession.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/views/LQ.Frame.MeetNow.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

using lqtest::Param;
using lqtest::WireGuid;
using lqviewstest::NameOf;
using lqviewstest::WhenShown;

// Puts a meetings page in a main window, with a signed-in session and three favourites behind it.
// Room is filled here but not given to the page: a test that needs it calls SetMyMeetingRoomData
// itself. The order in SetUp and TearDown matters, because the page looks up the global logic both
// when it is made and when it is destroyed.
struct MeetNowInvitations : lqtest::SessionTest {
    TLQLogic Logic;
    TvxXmlDocumentEx FavoritesDoc;
    TXMLFavoriteData Favorites{&FavoritesDoc};
    TForm Main{nullptr};
    TFrameMeetNow* Page = nullptr;
    TLQConferenceData Room;
    vxtest::TempDir Dir;

    void SetUp() override {
        fmxtest::InitGui();
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        SessionTest::SetUp();
        // Must come before the page is made: its constructor hangs the room callback on whatever
        // logic is registered at that moment.
        SetLQLogic(&Logic);
        Settings.AddUser(0, u"alice");
        Favorites.SetSaveOnFree(false);
        Favorites.SetCurrentIndex(u"alice");
        MyAccountLogic().SetFavoriteData(&Favorites);
        // One contact per state that matters to the picker: online and away are offered, offline
        // is left out.
        const struct {
            const char* Login;
            const char16_t* CN;
            TPresenceState State;
        } contacts[] = {{"bob", u"Bob", csOnline}, {"carol", u"Carol", csAway}, {"dave", u"Dave", csOffline}};
        for (const auto& c : contacts) {
            TMemberOID* m = Oids.AddMemberOID(Oid(c.Login));
            m->SetFCN(c.CN);
            m->FState = c.State;
            MyAccountLogic().AddFavoriteContact(m->FOid);
        }
        Main.SetClientWidth(384);
        Main.SetClientHeight(600);
        Page = new TFrameMeetNow(&Main);
        Page->SetAlign(TAlignLayout::Client);
        Page->SetParent(&Main);
        Main.Show();
        Main.MakeScreenshot(1);
        Room.SetDN(u"room-alice");
        Room.SetConferenceID(TGUID::NewGuid());
        Room.SetEmailInviteID(StringToGUID(u"{6F1D1A52-3B9E-4C7A-9A51-1F0A2B3C4D5E}")); // the server's second
        Room.SetEmailRsvpID(TGUID::NewGuid());
        Room.SetReplyTo(u"alice@example.org");
        Room.SetEmailToSelf(true);
    }
    void TearDown() override {
        // The mail window has no owner, so deleting the page would not take it along. The pointer
        // is null when the window has already closed, and deleting null does nothing.
        delete Page->GetFormInviteByMail();
        delete Page;
        // Lets queued work run while the logic and the session still exist.
        ProcessMessages();
        // Favorites and Logic are members of the fixture and die with it, so the global pointers
        // to them are taken back first.
        MyAccountLogic().SetFavoriteData(nullptr);
        SetLQLogic(nullptr);
        SessionTest::TearDown();
    }
    // Returns copies in the order they were logged, so a result stays usable after the server's
    // log is cleared.
    std::vector<TvxPresenceServer::TLoggedRequest> Sent(const std::string& lCommand) const {
        std::vector<TvxPresenceServer::TLoggedRequest> sent;
        for (const auto& r : Server.Requests())
            if (r.Command == lCommand) sent.push_back(r);
        return sent;
    }
    // The invitation balloon's choice, as a user opens the balloon and clicks it.
    void Choose(TvxImageButton* TFrameInviteKindSelection::*lChoice) {
        Page->ButtonInviteMembers->Click();
        // A failed ASSERT in a helper leaves the helper, not the test; the caller's own checks
        // have to notice that nothing was opened.
        ASSERT_TRUE(Page->GetFrameInvite());
        (Page->GetFrameInvite()->*lChoice)->Click();
    }
};

// Runs twice with the same room: without registration the mail is filled, sent and checked on the
// server; with registration the window opens with no templates. The canned subject is followed
// from the merge answer through the edit box into the sent request.
TEST_F(MeetNowInvitations, TheServiceMailOffersTheRoomsInvitationTemplatesAndSendsThroughTheServiceForTheRoom) {
    Server.SetCommandHandler("GetMergedMessageTemplate", [](TvxPresenceServer&, const auto&) {
        return TvxPresenceServer::AnswerDocument(
            {{"Subject", "Alice's room"}, {"Message", "Join me in my room"}, {"ContentType", "0"}});
    });
    Server.SetCommandHandler("SendInvites",
                             [](TvxPresenceServer&, const auto&) { return TvxPresenceServer::AnswerDocument({}); });
    // The server's templates: two invitations and a reminder; the room's invitation template is the second
    // invitation. A room that asks for registration invites with RSVP templates, of which the server has none.
    const struct {
        TRegistration Registration;
        std::vector<String> Offered;
    } cases[] = {{rgNone, {u"Invitation", u"Formal invitation"}}, {rgOpen, {}}};
    for (const auto& c : cases) {
        Room.SetRequireRegistration(c.Registration);
        // The page works on its own copy, so the changed registration reaches it through this call
        // and not through Room itself.
        Page->SetMyMeetingRoomData(&Room);
        // Cleared after the page has its room, so that the counts below cover just what this
        // choice sends.
        Server.ClearRequests();
        Choose(&TFrameInviteKindSelection::ButtonInviteByQuorvaneMail);
        TFormInviteByQuorvaneMail* mail = Page->GetFormInviteByMail();
        ASSERT_TRUE(mail);
        EXPECT_EQ(Sent("GetMessageTemplates").size(), 1u) << "the list is read anew";
        std::vector<String> offered;
        for (const TMessageTemplate* t : mail->GetTemplateList())
            offered.push_back(t->GetName());
        EXPECT_EQ(offered, c.Offered);
        // The window opens even with an empty list. There is nothing to send, so this round closes
        // it by hand.
        if (c.Offered.empty()) {
            mail->Close();
            ProcessMessages();
            continue;
        }
        // The room's template is chosen and filled from the server for the room.
        ASSERT_TRUE(mail->ComboBoxTemplates->GetSelected());
        EXPECT_EQ(mail->ComboBoxTemplates->GetSelected()->GetText(), u"Formal invitation");
        const auto merged = Sent("GetMergedMessageTemplate");
        // At least one merge request is needed for back() below; how many there are is left open,
        // and the last one is checked.
        ASSERT_FALSE(merged.empty());
        EXPECT_EQ(Param(merged.back(), "ConferenceID"), WireGuid(Room.GetConferenceID()));
        EXPECT_EQ(mail->EditSubject->GetText(), u"Alice's room");
        EXPECT_TRUE(mail->CheckBoxSendCopy->GetIsChecked()) << "the room's copy to self";
        const std::string file = Dir.File("to.txt");
        // The temporary stream is closed at the end of this statement, so the address is on disk
        // before the import reads the file.
        std::ofstream(file) << "zoe@example.org\n";
        mail->ImportFile(UTF8Decode(file));
        mail->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-meet-now-mail.png")));
        mail->ButtonSend->Click();
        const auto sent = Sent("SendInvites");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Param(sent[0], "ConferenceID"), WireGuid(Room.GetConferenceID()));
        EXPECT_EQ(Param(sent[0], "Emails"), "zoe@example.org");
        EXPECT_EQ(Param(sent[0], "Subject"), "Alice's room");
        EXPECT_EQ(Param(sent[0], "EmailToSelf"), "1");
        ProcessMessages();
        EXPECT_EQ(Page->GetFormInviteByMail(), nullptr) << "sent, the window closed";
    }
}

// Follows the whole chain from the balloon through the picker and the confirmation to the server
// and the conference hook. A cancelled confirmation must send and enter nothing; an accepted one
// does both once.
TEST_F(MeetNowInvitations, ChosenContactsAreConfirmedBeforeTheyGetTheRoomsLink) {
    Server.SetMeetingServer("127.0.0.1:9");
    GetLQAccountData().SetMeetingRoom(u"room-alice");
    std::vector<String> entered;
    TLQConferenceHooks hooks;
    // Records the link in place of entering a meeting, so entries can be counted.
    hooks.EnterConference = [&](const String& lURL) { entered.push_back(lURL); };
    SetLQConferenceHooks(hooks);

    // The cancelled round has to come first: entered is not cleared between rounds, so its size
    // matches Invitations only because the counts run 0, then 1.
    const struct {
        const char16_t* Picked;
        int Answer; // of the confirmation
        size_t Invitations;
    } cases[] = {{u"Carol", mrCancel, 0}, {u"Bob", mrOk, 1}};
    for (const auto& c : cases) {
        Server.ClearRequests();
        std::vector<String> offered, confirmed;
        // Starts as true so that the check below fails if the picker never appears.
        bool hideOfflineShown = true;
        // Set up before the click, because the picker is modal and the click does not return until
        // it has been answered.
        WhenShown<TFormAddContacts>([&](TFormAddContacts& lPicker) {
            TFrameSharedContactList& list = *lPicker.FrameSharedContactList;
            hideOfflineShown = list.CheckBoxHideOfflineContacts->GetVisible();
            lPicker.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-meet-now-picker.png")));
            list.ShowFavoriteList();
            TvxColoredTreeView& tree = *list.TreeViewFavorite;
            for (int i = 0; i < tree.GetCount(); ++i) {
                offered.push_back(NameOf(tree.GetItem(i)));
                if (offered.back() == c.Picked) tree.SetItemSelected(tree.GetItem(i), true);
            }
            // Set up before the picker's OK for the same reason: the page opens the confirmation
            // as soon as the picker returns.
            WhenShown<TFormConfirmActionForContacts>([&](TFormConfirmActionForContacts& lConfirm) {
                EXPECT_EQ(lConfirm.GetCaption(), u"Meet with following contacts");
                lConfirm.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-meet-now-confirm.png")));
                for (TSharedContact* contact : lConfirm.GetList())
                    confirmed.push_back(contact->GetDisplayName());
                if (c.Answer == mrOk)
                    lConfirm.Frame2ButtonsFooter->GetButtonOK().Click();
                else
                    lConfirm.SetModalResult(mrCancel);
            });
            lPicker.Frame2ButtonsFooter->GetButtonOK().Click();
        });
        Choose(&TFrameInviteKindSelection::ButtonInviteByContact);
        ProcessMessages();
        // The order of the tree is not under test, so the names are sorted before they are
        // compared.
        std::sort(offered.begin(), offered.end());
        EXPECT_EQ(offered, (std::vector<String>{u"Bob", u"Carol"})) << "Dave is offline";
        EXPECT_FALSE(hideOfflineShown);
        // Holds for the cancelled round too: the confirmation is shown with the picked contact
        // whatever the answer will be.
        EXPECT_EQ(confirmed, std::vector<String>{c.Picked});
        const auto sent = Sent("setmessage");
        ASSERT_EQ(sent.size(), c.Invitations);
        EXPECT_EQ(entered.size(), c.Invitations);
        if (c.Invitations) EXPECT_NE(sent[0].Body.find(WireGuid(Oid("bob"))), std::string::npos) << sent[0].Body;
    }

    // A selection that expands to nobody asks nothing.
    TLQContactGroup empty(std::make_unique<TNodeDataOids>(Oids.AddGroupOID(TGUID::NewGuid())));
    bool asked = false;
    WhenShown<TFormConfirmActionForContacts>(
        [&](TFormConfirmActionForContacts& lConfirm) {
            asked = true;
            // Should the window appear after all, this ends its modal loop, and the test fails
            // below instead of hanging.
            lConfirm.SetModalResult(mrCancel);
        },
        0);
    // Called directly, past the picker, with a group that was just made and has no members.
    Page->ShowConfirmationForMeeting({&empty});
    ProcessMessages();
    EXPECT_FALSE(asked);
    // The hook refers to the local entered, so it is removed before that goes out of scope.
    SetLQConferenceHooks({});
}

} // namespace
