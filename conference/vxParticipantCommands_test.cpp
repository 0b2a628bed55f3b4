// Participant commands: the own name and kinds, user pings, room-system mixed users, follow layout,
// congestion and status reports between one engine and the local meeting server.
#include "conference/vxParticipantCommands.h"

#include <gtest/gtest.h>

#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"

TEST(ParticipantCommands, StatusElapsedTime) {
    const auto status = [](bool lStamp, int64_t lValue) {
        TvxExtensibleStringSetter w;
        w.SetByteArray(7900, TBytes{'<', 'x', '/', '>'});
        if (lStamp) {
            w.SetInteger(501, int32_t(uint64_t(lValue) >> 32));
            w.SetInteger(502, int32_t(uint32_t(uint64_t(lValue))));
        }
        return TStatusData::FromData(w.ToByteArray());
    };
    // The low half is unsigned: a stamp whose bit 31 is set must not borrow from the high half.
    const int64_t stamp = (int64_t(3) << 32) | 0x80000001;
    EXPECT_EQ(status(true, stamp).Stamp, stamp);
    struct TCase {
        bool HasStamp;
        int64_t Now;
        uint64_t Elapsed;
    } const cases[] = {
        {true, stamp + 2500000000, 2500000}, // 2.5 s in microseconds
        {true, stamp + 1499, 1},             // rounded
        {true, stamp, 0},
        {true, stamp - 1000, 0}, // a stamp from the future
        {false, stamp + 1000000, 0},
    };
    for (const TCase& c : cases) {
        const TStatusData d = status(c.HasStamp, stamp);
        EXPECT_EQ(d.ElapsedMicroseconds(c.Now, 1000000000), c.Elapsed) << c.Now - stamp;
        EXPECT_EQ(d.XmlData.size(), 4u);
    }
}

namespace {

using ParticipantEngineTest = vxtest::EngineFixture;

} // namespace

TEST_F(ParticipantEngineTest, OwnNameAndKinds) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    Engine->SetCN(u"Ada Lovelace");
    // Without a name, the login name stands in, then the computer's name.
    Engine->SetCN(u"");
    Engine->SetSelfUserKinds(TUserKinds{ukWeb, ukHidden});
    const auto names = Received(data, 1000, 2);
    ASSERT_EQ(names.size(), 2u);
    const TvxExtensibleStringGetter first(names[0]);
    EXPECT_EQ(first.GetUnicodeString(1000), u"cn=ada,o=example");
    EXPECT_EQ(first.GetUnicodeString(1001), u"Ada Lovelace");
    const String fallback = GetNetworkUserName().empty() ? GetComputerNameText() : GetNetworkUserName();
    EXPECT_FALSE(fallback.empty());
    EXPECT_EQ(TvxExtensibleStringGetter(names[1]).GetUnicodeString(1001), fallback);
    EXPECT_EQ(Engine->GetCN(), fallback);
    const TvxExtensibleStringGetter kinds(Received(data, 1017).at(0));
    EXPECT_EQ(kinds.GetUnicodeString(1000), u"cn=ada,o=example");
    EXPECT_EQ(kinds.GetInteger(1007), (1 << ukWeb) | (1 << ukHidden));
    EXPECT_EQ(Engine->GetSelfUserKinds(), (TUserKinds{ukWeb, ukHidden}));
}

TEST_F(ParticipantEngineTest, UserPingWaitsForSamples) {
    Server.Delay(150, 40); // a measurable round trip on loopback
    const int data = Connect();
    ASSERT_GT(data, 0);
    Engine->GetKeepAlive()->SetEnabled(false); // from here the samples come from this test alone
    // On a slow machine the keep-alive thread may have measured once already.
    const int32_t samples = Engine->GetPingList(tcpData).GetCount();
    Engine->OutUserPing();
    Engine->UpdateRoomSystemMixedUsers({u"cn=b", u"cn=a", u"cn=b"});
    // Commands leave in order: by the time 3100 arrives the ping would have.
    ASSERT_EQ(Received(data, 3100).size(), 1u);
    if (samples == 0) {
        EXPECT_EQ(Server.Received(data, 1006), 0);
    }
    Engine->SendKeepAlive();
    ASSERT_TRUE(
        Server.WaitFor([&] { return Engine->GetPingList(tcpData).GetCount() == samples + 1; }, vxtest::cEngineWaitMs));
    Engine->OutUserPing();
    const auto pings = Received(data, 1006, samples == 0 ? 1 : 2);
    ASSERT_GE(pings.size(), 1u);
    const TUserPingData p = TUserPingData::FromData(pings.back());
    EXPECT_EQ(p.DN, u"cn=ada,o=example");
    EXPECT_EQ(p.PingData, Engine->GetPingList(tcpData).CalculateAverage(5));
    EXPECT_GE(p.PingData, 40);
    EXPECT_EQ(p.MeanData, Engine->GetPingList(tcpData).FMean);
    EXPECT_EQ(p.PingAudio, -1); // no audio session: its list is empty
    EXPECT_EQ(RoomSystemMixedUsersOf(Received(data, 3100).at(0)), (std::vector<String>{u"cn=b", u"cn=a", u"cn=b"}));
    // The sender's own list waits for the server's copy, which this server does not send.
    EXPECT_TRUE(Engine->GetRoomSystemMixedUserDNs().empty());
    Engine->SetRoomSystemShareEnable(u"cn=room", true);
    const TvxExtensibleStringGetter share(Received(data, 3101).at(0));
    EXPECT_EQ(share.GetUnicodeString(1000), u"cn=room");
    EXPECT_TRUE(share.GetBoolean(1800));
}

TEST_F(ParticipantEngineTest, NoticesAndStatusReports) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    std::vector<String> seen;
    Engine->OnUserFollowLayout = [&](TObject*) { seen.push_back(u"follow"); };
    Engine->OnUserCongested = [&](TObject*, const String& dn) { seen.push_back(u"congested " + dn); };
    Engine->OnStatus = [&](TObject*, const TBytes& xml, uint64_t elapsed) {
        seen.push_back(u"status " + IntToStr(int32_t(xml.size())) + (elapsed > 0 ? u" timed" : u" untimed"));
    };
    TvxExtensibleStringSetter congested;
    congested.SetUnicodeString(1000, u"cn=bob");
    Server.Send(data, 1013, {});
    Server.Send(data, 1014, congested.ToByteArray());
    TvxExtensibleStringSetter report;
    report.SetByteArray(7900, TBytes(10, 'x'));
    Server.Send(data, 3900, report.ToByteArray());
    // The engine's own request comes back with its stamp.
    Engine->GetStatus(nullptr);
    const TBytes request = Received(data, 3900).at(0);
    TvxExtensibleStringSetter answer;
    answer.SetByteArray(7900, TBytes(3, 'y'));
    const TvxExtensibleStringGetter r(request);
    answer.SetInteger(501, r.GetInteger(501));
    answer.SetInteger(502, r.GetInteger(502));
    Server.Send(data, 3900, answer.ToByteArray());
    ASSERT_TRUE(Server.WaitFor([&] { return seen.size() == 4; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(seen, (std::vector<String>{u"follow", u"congested cn=bob", u"status 10 untimed", u"status 3 timed"}));
}

TEST_F(ParticipantEngineTest, SystemInformationAndVideoGettersAnswerFromTheModel) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    TvxSystemInformation report;
    report.Computer().SystemModel = u"Model 7";
    TvxExtensibleStringSetter bob;
    bob.SetUnicodeString(1000, u"cn=bob");
    bob.SetByteArray(1400, CompressBytes(report.SaveToXml(false)));
    Server.Send(data, 1007, bob.ToByteArray());
    TvxExtensibleStringSetter carl; // a telephone line reports none
    carl.SetUnicodeString(1000, u"cn=carl");
    carl.SetInteger(1002, 13);
    Server.Send(data, 1007, carl.ToByteArray());
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetUserID(u"cn=carl") == 13; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(Engine->GetUserSysInfo(u"cn=carl"), nullptr);
    TvxSystemInformation* info = Engine->GetUserSysInfo(u"CN=Bob");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Computer().SystemModel, u"Model 7");
    EXPECT_EQ(info, Engine->GetUserSysInfo(u"cn=bob")); // the model's own object, not a copy
    EXPECT_EQ(Engine->GetUserSysInfo(u"cn=nobody"), nullptr);

    // No picture is decoded: neutral answers, procedures never called.
    for (const String dn : {u"cn=bob", u"cn=nobody"}) {
        EXPECT_EQ(Engine->GetUserVideoFrameRate(dn), 0);
        EXPECT_EQ(Engine->GetUserVideoPaintRate(dn), 0);
        int32_t w = -1, h = -1;
        Engine->GetUserVideoResolution(dn, w, h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(Engine->GetUserVideoWidth(dn), 0);
        EXPECT_EQ(Engine->GetUserVideoHeight(dn), 0);
        EXPECT_EQ(Engine->GetUserVideoBitmap(dn), nullptr);
        int calls = 0;
        Engine->GetUserVideoBitmap(dn, TBitmapProc([&](TvxBitmap&) { ++calls; }));
        Engine->GetUserVideoBitmap(dn, TGetVideoBitmapWithTimestampProc([&](TvxBitmap&, TDateTime) { ++calls; }));
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(ParticipantEngineTest, PingsAndMixedUsersFromTheServer) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    TvxExtensibleStringSetter bob;
    bob.SetUnicodeString(1000, u"cn=bob");
    bob.SetInteger(1002, 12);
    Server.Send(data, 1007, bob.ToByteArray());
    TUserPingData ping;
    ping.DN = u"CN=Bob"; // participants are found whatever the letter case
    ping.PingData = 41;
    ping.MeanAudio = 52;
    ping.StdDevVideo = 9;
    Server.Send(data, 1006, ping.ToData());
    // Raised on the dispatch thread.
    TCriticalSection lock;
    std::vector<String> mixed;
    Engine->OnRoomSystemMixedUsersUpdate = [&](TObject*, const std::vector<String>& dns) {
        TLockGuard g(lock);
        mixed = dns;
    };
    Server.Send(data, 3100, RoomSystemMixedUsersData({u"cn=bob", u"cn=ada,o=example"}));
    ASSERT_TRUE(Server.WaitFor(
        [&] {
            TLockGuard g(lock);
            return !mixed.empty();
        },
        vxtest::cEngineWaitMs));
    EXPECT_EQ(mixed, (std::vector<String>{u"cn=bob", u"cn=ada,o=example"}));
    EXPECT_EQ(Engine->GetRoomSystemMixedUserDNs(), mixed);
    // 1006 and 3100 come in order on the one dispatch thread.
    EXPECT_EQ(Engine->GetUsers().GetPing(u"cn=bob"), 41);
    int32_t mean = 0, deviation = 0;
    Engine->GetUsers().GetPingStatistics(u"cn=bob", 1, mean, deviation);
    EXPECT_EQ(mean, 52);
    Engine->GetUsers().GetPingStatistics(u"cn=bob", 2, mean, deviation);
    EXPECT_EQ(deviation, 9);
}
