// Two or three real engines in one meeting of the local meeting server: chats reach their audience once and
// in order, a flood loses nothing, the waiting room reaches the hosts, and participant commands reach the
// others as participant records.
#include <gtest/gtest.h>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonZLib.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 20000;
// A flood under sanitizers on a loaded machine takes a while.
constexpr uint32_t cFloodWaitMs = 120000;
const String cMeeting = u"meeting-9";

TBytes Rtf(const String& lText) {
    const std::string body = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset0 Segoe UI;}}{\\colortbl;\\red200\\green0"
                             "\\blue0;}\\f0\\fs22\\cf1 " +
                             UTF8Encode(lText) + "\\par}";
    return TBytes(body.begin(), body.end());
}

struct TMessage {
    String Chat, UserDN, UserCN, Text;
    TBytes Rtf;
};

// One participant: its engine and what it saw.
struct TPeer {
    explicit TPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN + u" name");
        TvxConference& e = *Engine;
        e.OnConnected = [this](TObject*) { ++Connected; };
        e.OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        e.OnConferenceEntered = [this](TObject*) { Log(u"Entered"); };
        e.OnConferenceWaiting = [this](TObject*, const TBytes&) { Log(u"Waiting"); };
        e.OnConferenceDenied = [this](TObject*, const TBytes&) { Log(u"Denied"); };
        e.OnChatAdd = [this](TObject*, const String& dn) { Log(u"ChatAdd " + dn); };
        e.OnChatDelete = [this](TObject*, const String& dn) { Log(u"ChatDelete " + dn); };
        e.OnChatText = [this](TObject*, const String& chat, const String& dn, const String& cn, const TBytes& rtf,
                              const String& text) {
            Messages.push_back({chat, dn, cn, text, rtf});
        };
        e.OnUserAdd = [this](TObject*, const String& dn) { Log(u"UserAdd " + dn); };
        e.OnUserDelete = [this](TObject*, const String& dn) { Log(u"UserDelete " + dn); };
        e.OnUserUpdate = [this](TObject*, const String& dn) { Log(u"UserUpdate " + dn); };
        e.OnUserCN = [this](TObject*, const String& dn, const String& cn) { Log(u"UserCN " + dn + u" " + cn); };
        e.OnUserRoomSystemShareEnabled = [this](TObject*, const String& dn, bool on) {
            Log(u"RoomSystemShare " + dn + (on ? u" on" : u" off"));
        };
        e.OnWaitingUserUpdate = [this](TObject*, const String& dn) { Log(u"WaitingUpdate " + dn); };
        // The record is still there while the handler runs.
        e.OnWaitingUserDelete = [this](TObject*, const String& dn) {
            Log(u"WaitingDelete " + dn + u" " + Engine->GetWaitingUserCN(dn));
        };
    }
    void Log(const String& lEvent) { Events.push_back(lEvent); }
    bool Saw(const String& lEvent) const { return std::find(Events.begin(), Events.end(), lEvent) != Events.end(); }
    int Count(const String& lEvent) const { return int(std::count(Events.begin(), Events.end(), lEvent)); }

    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::vector<String> Events;
    std::vector<TMessage> Messages;
    int Connected = 0;
};

class MeetingRelayTest : public ::testing::Test {
  protected:
    void SetUp() override { Port = Server.AddPort(TvxMeetingServer::pmPlain); }
    void TearDown() override {
        Peers.clear();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    void AddMeeting(bool lWaitingRoom = false) {
        TvxMeetingState::TMeetingConfig c;
        c.DN = cMeeting;
        c.CN = u"Review";
        c.WaitingRoom = lWaitingRoom;
        c.Hosts = {u"cn=ada", u"cn=hal"};
        Server.Meetings().AddMeeting(c);
    }
    bool WaitFor(const std::function<bool()>& lCondition, uint32_t lTimeoutMs = cWaitMs) {
        return Server.WaitFor(lCondition, lTimeoutMs);
    }
    // A participant that opened the meeting and got as far as lState ("Entered", "Waiting").
    TPeer& Join(const String& lDN, const String& lState = u"Entered") {
        Peers.push_back(std::make_unique<TPeer>(lDN));
        TPeer& p = *Peers.back();
        p.Engine->Connect(u"127.0.0.1", Port, false, false);
        EXPECT_TRUE(WaitFor([&] { return p.Connected == 1; }));
        p.Engine->Open(cMeeting);
        EXPECT_TRUE(WaitFor([&] { return p.Saw(lState); })) << UTF8Encode(lDN);
        return p;
    }
    // Everyone in has seen everyone in.
    bool AllKnowEachOther() {
        return WaitFor([&] {
            for (auto& a : Peers)
                for (auto& b : Peers)
                    if (a->Saw(u"Entered") && b->Saw(u"Entered") && !a->Saw(u"UserAdd " + b->Engine->GetDN()))
                        return false;
            return true;
        });
    }

    TvxMeetingServer Server; // outlives the peers
    int Port = 0;
    // Raised on the peers' dispatch threads.
    TCriticalSection MixedLock;
    int MixedUpdates VX_GUARDED_BY(MixedLock) = 0;
    std::vector<std::unique_ptr<TPeer>> Peers; // go first
};

} // namespace

TEST_F(MeetingRelayTest, ChatMessagesReachTheAudienceOnceAndInOrder) {
    AddMeeting();
    TPeer& a = Join(u"cn=ada");
    TPeer& b = Join(u"cn=bob");
    TPeer& c = Join(u"cn=cy");
    ASSERT_TRUE(AllKnowEachOther());

    // The sender's list too changes with the server's copy (ChatEngineTest shows nothing changes without it).
    a.Engine->OpenChat(u"chat-all", u"Everyone", true, true, true, u"");
    ASSERT_TRUE(WaitFor(
        [&] { return a.Saw(u"ChatAdd chat-all") && b.Saw(u"ChatAdd chat-all") && c.Saw(u"ChatAdd chat-all"); }));
    EXPECT_EQ(a.Engine->GetChatCN(u"chat-all"), u"Everyone");
    EXPECT_EQ(b.Engine->GetChatCN(u"chat-all"), u"Everyone");
    EXPECT_EQ(c.Engine->GetChatOwner(u"CHAT-ALL"), u"cn=ada");

    const String texts[] = {u"first", u"second", u"third"};
    for (const String& t : texts)
        a.Engine->SetChatText(u"chat-all", t, Rtf(t));
    // The chat's DN in other letters is the same chat.
    b.Engine->SetChatText(u"CHAT-All", u"reply", Rtf(u"reply"));
    ASSERT_TRUE(WaitFor([&] { return a.Messages.size() >= 4 && b.Messages.size() >= 4 && c.Messages.size() >= 4; }));
    for (TPeer* p : {&a, &b, &c}) {
        std::vector<String> got;
        for (const TMessage& m : p->Messages)
            got.push_back(m.Text);
        // A's three in order; B's reply may come before or between them, but exactly once.
        std::vector<String> fromA;
        for (const TMessage& m : p->Messages)
            if (m.UserDN == u"cn=ada") fromA.push_back(m.Text);
        EXPECT_EQ(fromA, (std::vector<String>{u"first", u"second", u"third"})) << UTF8Encode(p->Engine->GetDN());
        EXPECT_EQ(std::count(got.begin(), got.end(), u"reply"), 1);
        for (const TMessage& m : p->Messages) {
            EXPECT_EQ(m.Rtf, Rtf(m.Text)); // the font table and colours arrive as sent
            EXPECT_EQ(m.UserCN, m.UserDN + u" name");
        }
    }
    EXPECT_FALSE(WaitFor([&] { return a.Messages.size() > 4 || b.Messages.size() > 4 || c.Messages.size() > 4; }, 300));

    // A chat with one named participant: C sees neither the chat nor its messages.
    a.Engine->OpenChat(u"chat-bob", u"Bob", false, false, false, u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return a.Saw(u"ChatAdd chat-bob") && b.Saw(u"ChatAdd chat-bob"); }));
    b.Engine->SetChatText(u"chat-bob", u"private", {});
    ASSERT_TRUE(WaitFor([&] { return a.Messages.size() == 5 && b.Messages.size() == 5; }));
    EXPECT_TRUE(a.Messages.back().Rtf.empty());
    a.Engine->CloseChat(u"chat-all");
    ASSERT_TRUE(WaitFor([&] { return c.Saw(u"ChatDelete chat-all") && b.Saw(u"ChatDelete chat-all"); }));
    EXPECT_FALSE(c.Saw(u"ChatAdd chat-bob"));
    EXPECT_EQ(c.Messages.size(), 4u);
    EXPECT_EQ(b.Engine->GetChatCN(u"chat-all"), u"");
    EXPECT_EQ(b.Engine->GetChatCN(u"chat-bob"), u"Bob");
}

TEST_F(MeetingRelayTest, AThousandMessagesArriveInOrder) {
    AddMeeting();
    TPeer& a = Join(u"cn=ada");
    TPeer& b = Join(u"cn=bob");
    TPeer& c = Join(u"cn=cy");
    ASSERT_TRUE(AllKnowEachOther());
    a.Engine->OpenChat(u"chat-all", u"Everyone", true, true, true, u"");
    ASSERT_TRUE(WaitFor([&] { return b.Saw(u"ChatAdd chat-all") && c.Saw(u"ChatAdd chat-all"); }));

    constexpr int cCount = 1000;
    for (int i = 0; i < cCount; ++i)
        b.Engine->SetChatText(u"chat-all", IntToStr(i), Rtf(IntToStr(i)));
    ASSERT_TRUE(WaitFor([&] { return a.Messages.size() >= size_t(cCount) && c.Messages.size() >= size_t(cCount); },
                        cFloodWaitMs))
        << a.Messages.size() << " " << c.Messages.size();
    for (TPeer* p : {&a, &c}) {
        ASSERT_EQ(p->Messages.size(), size_t(cCount));
        for (int i = 0; i < cCount; ++i) {
            ASSERT_EQ(p->Messages[i].Text, IntToStr(i)) << UTF8Encode(p->Engine->GetDN());
            ASSERT_EQ(p->Messages[i].Rtf, Rtf(IntToStr(i)));
        }
    }
    ASSERT_TRUE(WaitFor([&] { return b.Messages.size() == size_t(cCount); }, cFloodWaitMs));
}

TEST_F(MeetingRelayTest, WaitingPeopleReachTheHostLongestWaitingFirst) {
    AddMeeting(true);
    TPeer& host = Join(u"cn=ada");
    // Zed waits first; letter order would put Amy first.
    TPeer& zed = Join(u"cn=zed", u"Waiting");
    ASSERT_TRUE(WaitFor([&] { return host.Saw(u"WaitingUpdate cn=zed"); }));
    TPeer& amy = Join(u"cn=amy", u"Waiting");
    ASSERT_TRUE(WaitFor([&] { return host.Saw(u"WaitingUpdate cn=amy"); }));
    EXPECT_EQ(host.Engine->GetWaitingUserCount(), 2);
    EXPECT_EQ(host.Engine->GetWaitingUserDNs()->GetCommaText(), u"cn=zed,cn=amy");
    EXPECT_LT(host.Engine->GetWaitingUserCreatedAt(u"cn=zed"), host.Engine->GetWaitingUserCreatedAt(u"cn=amy"));
    EXPECT_EQ(host.Engine->GetWaitingUserCN(u"cn=amy"), u"cn=amy name");

    // A second host sees who waits when it comes in.
    TPeer& cohost = Join(u"cn=hal");
    ASSERT_TRUE(WaitFor([&] { return cohost.Saw(u"WaitingUpdate cn=amy") && cohost.Saw(u"WaitingUpdate cn=zed"); }));

    // Someone who gives up waiting leaves the hosts' list.
    TPeer& quitter = Join(u"cn=quinn", u"Waiting");
    ASSERT_TRUE(WaitFor([&] { return host.Saw(u"WaitingUpdate cn=quinn"); }));
    quitter.Engine.reset();
    ASSERT_TRUE(WaitFor([&] { return host.Saw(u"WaitingDelete cn=quinn cn=quinn name"); }));
    EXPECT_EQ(host.Engine->GetWaitingUserDNs()->GetCommaText(), u"cn=zed,cn=amy");

    host.Engine->OutWaitingUserState(u"cn=zed", wsAllow);
    ASSERT_TRUE(WaitFor([&] { return zed.Saw(u"Entered") && host.Saw(u"WaitingDelete cn=zed cn=zed name"); }));
    ASSERT_TRUE(WaitFor([&] { return host.Saw(u"UserAdd cn=zed"); }));
    host.Engine->OutWaitingUserState(u"cn=amy", wsDeny);
    ASSERT_TRUE(WaitFor([&] { return amy.Saw(u"Denied") && host.Saw(u"WaitingDelete cn=amy cn=amy name"); }));
    EXPECT_EQ(host.Engine->GetWaitingUserCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return cohost.Engine->GetWaitingUserCount() == 0; }));
    EXPECT_FALSE(amy.Saw(u"Entered"));

    // Closing the room reaches everyone through the conference data.
    host.Engine->OutWaitingRoomState(wrClose);
    ASSERT_TRUE(WaitFor([&] { return zed.Engine->GetWaitingRoomState() == wrClose; }));
    EXPECT_TRUE(WaitFor([&] { return host.Engine->GetWaitingRoomState() == wrClose; }));
    // Only hosts decide: the name change after it on the same session is the barrier.
    zed.Engine->OutWaitingRoomState(wrOpen);
    zed.Engine->SetCN(u"Zed");
    ASSERT_TRUE(WaitFor([&] { return host.Saw(u"UserCN cn=zed Zed"); }));
    EXPECT_EQ(host.Engine->GetWaitingRoomState(), wrClose);
}

TEST_F(MeetingRelayTest, ParticipantCommandsReachTheOthers) {
    Server.Delay(150, 40); // a measurable round trip on loopback
    AddMeeting();
    TPeer& a = Join(u"cn=ada");
    TPeer& b = Join(u"cn=bob");
    TPeer& c = Join(u"cn=cy");
    ASSERT_TRUE(AllKnowEachOther());
    for (TPeer* p : {&a, &b, &c})
        p->Events.clear();

    a.Engine->SetCN(u"Ada Lovelace");
    ASSERT_TRUE(WaitFor([&] { return b.Saw(u"UserCN cn=ada Ada Lovelace") && c.Saw(u"UserUpdate cn=ada"); }));
    EXPECT_EQ(b.Engine->GetUsers().GetCN(u"cn=ada"), u"Ada Lovelace");
    ASSERT_TRUE(WaitFor([&] { return a.Engine->GetUsers().GetCN(u"cn=ada") == u"Ada Lovelace"; }));

    // Hidden, the participant leaves the others' view and comes back when it is no longer hidden.
    a.Engine->SetSelfUserKinds(TUserKinds{ukWeb, ukHidden});
    ASSERT_TRUE(WaitFor([&] { return b.Saw(u"UserDelete cn=ada") && c.Saw(u"UserDelete cn=ada"); }));
    EXPECT_TRUE(b.Engine->GetUsers().Exists(u"cn=ada"));
    a.Engine->SetSelfUserKinds(TUserKinds{ukWeb});
    ASSERT_TRUE(WaitFor([&] { return b.Saw(u"UserAdd cn=ada") && c.Saw(u"UserAdd cn=ada"); }));

    // A host's switch for another participant.
    a.Engine->SetRoomSystemShareEnable(u"cn=bob", true);
    ASSERT_TRUE(WaitFor([&] { return c.Saw(u"RoomSystemShare cn=bob on") && b.Saw(u"RoomSystemShare cn=bob on"); }));
    // Nobody else may.
    c.Engine->SetRoomSystemShareEnable(u"cn=bob", false);

    // The mixed list changes everywhere, the sender's too, with the server's copy.
    for (TPeer* p : {&a, &b, &c})
        p->Engine->OnRoomSystemMixedUsersUpdate = [this](TObject*, const std::vector<String>&) {
            TLockGuard g(MixedLock);
            ++MixedUpdates;
        };
    c.Engine->UpdateRoomSystemMixedUsers({u"cn=bob", u"cn=ada"});
    ASSERT_TRUE(WaitFor([&] {
        TLockGuard g(MixedLock);
        return MixedUpdates == 3;
    }));
    EXPECT_EQ(a.Engine->GetRoomSystemMixedUserDNs(), (std::vector<String>{u"cn=bob", u"cn=ada"}));
    EXPECT_FALSE(b.Saw(u"RoomSystemShare cn=bob off"));

    // A user ping reaches the others' lists.
    a.Engine->GetKeepAlive()->SetEnabled(false); // from here the samples come from this test alone
    const int32_t samples = a.Engine->GetPingList(tcpData).GetCount();
    a.Engine->SendKeepAlive();
    ASSERT_TRUE(WaitFor([&] { return a.Engine->GetPingList(tcpData).GetCount() == samples + 1; }));
    a.Engine->OutUserPing();
    const int32_t ping = a.Engine->GetPingList(tcpData).CalculateAverage(5);
    ASSERT_GT(ping, 0);
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUsers().GetPing(u"cn=ada") == ping; }));
    EXPECT_TRUE(WaitFor([&] { return c.Engine->GetUsers().GetPing(u"cn=ada") == ping; }));
}

TEST_F(MeetingRelayTest, HandsAndRecordingNoticesReachEveryone) {
    AddMeeting();
    TPeer& a = Join(u"cn=ada"); // a host
    TPeer& b = Join(u"cn=bob");
    ASSERT_TRUE(AllKnowEachOther());
    for (TPeer* p : {&a, &b}) {
        TvxConference& e = *p->Engine;
        e.OnRaiseHandAdd = [p](TObject*, const String& dn, const String& cn) { p->Log(u"Hand " + dn + u" " + cn); };
        e.OnRaiseHandDelete = [p](TObject*, const String& dn) { p->Log(u"HandDown " + dn); };
        e.OnRaiseHandDeleteAll = [p](TObject*) { p->Log(u"AllHandsDown"); };
        e.OnRecordingUserAdd = [p](TObject*, const String& dn) { p->Log(u"Records " + dn); };
        e.OnRecordingUserDelete = [p](TObject*, const String& dn) { p->Log(u"StopsRecording " + dn); };
    }
    b.Engine->RaiseHand();
    ASSERT_TRUE(WaitFor([&] { return a.Saw(u"Hand cn=bob cn=bob name") && b.Saw(u"Hand cn=bob cn=bob name"); }));
    EXPECT_EQ(a.Engine->GetRaisedUserCount(), 1);
    // A participant may not lower another's hand, nor all hands; the host may.
    b.Engine->DownUserHand(u"cn=ada");
    b.Engine->DownAllHands();
    b.Engine->NotifyStartRecording();
    ASSERT_TRUE(WaitFor([&] { return a.Saw(u"Records cn=bob") && b.Saw(u"Records cn=bob"); }));
    EXPECT_EQ(a.Count(u"HandDown cn=ada") + a.Count(u"AllHandsDown"), 0);
    EXPECT_EQ(b.Engine->GetRecordingUserCount(), 1);
    a.Engine->DownAllHands();
    b.Engine->NotifyStopRecording();
    ASSERT_TRUE(WaitFor([&] { return b.Saw(u"AllHandsDown") && b.Saw(u"StopsRecording cn=bob"); }));
    EXPECT_EQ(b.Engine->GetRaisedUserCount(), 0);
    EXPECT_EQ(b.Engine->GetRecordingUserCount(), 0);
}
