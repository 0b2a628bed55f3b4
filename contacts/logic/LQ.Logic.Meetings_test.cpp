// The controller's meeting hand-off against the local presence server: the own meeting room, its invitation,
// the questions of logged invitations and file offers, and the meeting definitions' events.
#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.TestSession.h"
#include "testing/TestSupport.h"

namespace {

using namespace lqtest;

// Gives each test its own controller whose main view and dialogs just record. What the user would
// have been told is read from Main.Dialogs and Dialogs.Asked, while the requests go to the local
// server.
struct MeetingHandOffTest : SessionTest {
    TLQLogic Logic;
    TRecordingMainView Main;
    TRecordingDialogs Dialogs;
    void SetUp() override {
        SessionTest::SetUp();
        Logic.FViewMain = &Main;
        Logic.FViewDialog = &Dialogs;
        Logic.SetCredentials(u"alice", u"pw");
        // Registered once the views and credentials are in place. The global then points into this
        // fixture, so TearDown has to clear it before Logic is destroyed.
        SetLQLogic(&Logic);
    }
    void TearDown() override {
        SetLQLogic(nullptr);
        // The address is kept outside the fixture, so it is emptied here to stop one test's room
        // from reaching the next.
        MyAccountLogic().SetSelfMeetingURL({});
        SessionTest::TearDown();
    }
    int Count(const std::string& lCommand) const { return int(Sent(lCommand).size()); }
};

TEST_F(MeetingHandOffTest, TheOwnRoomIsReadOrTheUserToldAndItsAddressGoesOutAsTheInvitation) {
    GetLQAccountData().SetMeetingRoom(u"room-alice");
    std::unique_ptr<TLQConferenceData> room = Logic.GetMyMeeting();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetDN(), u"room-alice");
    EXPECT_TRUE(room->GetHasDetails());
    EXPECT_TRUE(Dialogs.Asked.empty());

    // A room the server does not know and an empty room name end alike: a null result and exactly
    // one error. Asked is cleared in each round so that the comparison covers a single call.
    for (const String& dn : {String(u"room-nobody"), String()}) {
        GetLQAccountData().SetMeetingRoom(dn);
        Dialogs.Asked.clear();
        EXPECT_EQ(Logic.GetMyMeeting(), nullptr);
        EXPECT_EQ(Dialogs.Asked, std::vector<String>{u"error: Unable to communicate with server. | Please try again."});
    }

    MyAccountLogic().SetSelfMeetingURL(u"https://127.0.0.1/join?dn=room-alice");
    bool sent = false;
    Logic.SendMeetingInvitation({Oid("bob"), Oid("carol")}, mtInviteMeetingRoom, sent);
    EXPECT_TRUE(sent);
    // Two recipients still make one request. Its text is the address set above, which the call
    // itself does not pass.
    const auto messages = Sent("setmessage");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Param(messages[0], "text"), "https://127.0.0.1/join?dn=room-alice");
    EXPECT_EQ(Param(messages[0], "messagetype"), std::to_string(int(mtInviteMeetingRoom)));

    SetAPSSession(nullptr);
    // sent is still true from the call before, so this also proves that the method writes false
    // itself when there is no session.
    Logic.SendMeetingInvitation({Oid("bob")}, mtInviteMeetingRoom, sent);
    EXPECT_FALSE(sent);
}

TEST_F(MeetingHandOffTest, ALoggedInvitationAsksByItsKindAndJoinsOnlyOnOk) {
    const struct {
        TLogEntryType Type;
        const char16_t* Asked; // empty: no question
    } cases[] = {
        {leVoIPInvite, u"VoIP meeting | Bob has invited you to a voip meeting.  Do you want to join?"},
        {leVideoInvite, u"Video meeting | Bob has invited you to a video meeting.  Do you want to join?"},
        {leConferenceInvite, u"Web Meeting | Bob has invited you to a web meeting.  Do you want to join?"},
        {leShareInvite, u"Web Meeting | Bob has invited you to a web meeting.  Do you want to join?"},
        {leMeetingRoomInvite, u"Web Meeting | Bob has invited you to a web meeting.  Do you want to join?"},
        {leSubscriptionRequest, u""},
        {leChat, u""},
    };
    TCommandData d;
    d.FSenderCN = u"Bob";
    // The log keeps the address percent-escaped: %3F, %3D and %26 stand for ?, = and &, so the
    // query names the room room-bob and carries a password.
    d.FText = u"https%3A%2F%2Fhost%2Fjoin%3Fdn%3Droom-bob%26password%3Dpw";
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        d.FLogEntryType = c.Type;
        // The refusal runs first, then the consent. The records and the server's request log are
        // emptied before both, so the counts below belong to one DoHistoryItem call.
        for (const bool yes : {false, true}) {
            Dialogs.Asked.clear();
            Main.Dialogs.clear();
            Server.ClearRequests();
            Dialogs.Yes = yes;
            Logic.DoHistoryItem(&d);
            // *c.Asked reads the first character, which is zero for an empty string, so those
            // kinds expect no question at all.
            EXPECT_EQ(Dialogs.Asked, *c.Asked ? std::vector<String>{c.Asked} : std::vector<String>{});
            // OK looks the meeting up for this user, then hands it to the conference client (not built beside
            // this test, which the user is told).
            const bool joins = yes && *c.Asked;
            EXPECT_EQ(Count("queryvirtualconference"), joins ? 1 : 0);
            EXPECT_EQ(Main.Dialogs, joins ? std::vector<String>{u"Error: The conference client could not be started."}
                                          : std::vector<String>{});
        }
    }
    Dialogs.Asked.clear();
    Logic.DoHistoryItem(nullptr);
    EXPECT_TRUE(Dialogs.Asked.empty());
}

TEST_F(MeetingHandOffTest, ALoggedFileOfferDownloadsItsPlainNameIntoTheSaveFolderOnOk) {
    vxtest::TempDir dir;
    // DoHistoryItem takes no target path, so this setting decides where the file lands.
    GetActiveSettingsDao()->SetSaveToFolder(UTF8Decode(dir.Path()));
    const std::string path = Server.AddDownload("notes.txt", {'h', 'i'});
    TCommandData d;
    d.FLogEntryType = leDownload;
    d.FSenderCN = u"Bob";
    // The server's path starts with /aps/, which is cut off so that it does not appear again after
    // Peer.Base().
    d.FText = Peer.Base() + UTF8Decode(path.substr(std::string("/aps/").size()));
    Dialogs.Yes = false;
    Logic.DoHistoryItem(&d);
    EXPECT_EQ(Dialogs.Asked, std::vector<String>{u"File download | Bob wants to send you the file notes.txt."});
    EXPECT_FALSE(FileExists(UTF8Decode(dir.File("notes.txt"))));

    Dialogs.Yes = true;
    Logic.DoHistoryItem(&d);
    // The download goes on after DoHistoryItem has returned, so the file is read only once the
    // session's list of running downloads is empty.
    ASSERT_TRUE(RunUntil([&] { return GetAPSSession()->GetCurrentDownloadFiles().empty(); }, 30000));
    EXPECT_EQ(vxtest::ReadFileBytes(dir.File("notes.txt")), "hi");
}

TEST_F(MeetingHandOffTest, TheDefinitionsEventsShowTheErrorAndKeepTheTemplateName) {
    Logic.OnConferenceError(nullptr, u"Duplicate Meeting ID", u"The meeting ID is already in use.", {});
    EXPECT_EQ(Main.Dialogs, std::vector<String>{u"Duplicate Meeting ID: The meeting ID is already in use."});
    String name = u"Weekly";
    // The false result goes together with an untouched name, although the name is passed by
    // reference and could be changed.
    EXPECT_FALSE(Logic.OnSetConferenceTemplateName(nullptr, name));
    EXPECT_EQ(name, u"Weekly");
}

} // namespace
