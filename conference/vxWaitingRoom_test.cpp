// The waiting room: the list of people waiting, its payloads and the engine's handling of 400-403.
#include "conference/vxWaitingRoom.h"

#include <gtest/gtest.h>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxEngineTestFixture.h"
#include "testing/ExpectLoggedExceptions.h"

namespace {

// Tests the waiting list by itself, then the payloads, then the engine with a test server sending
// and receiving the commands. Waiting builds the 400 payloads for the payload and engine tests;
// WaitingEngineTest turns each callback into a text in Seen, so that order, name and count are
// compared in one string. An engine test connects, calls Watch if it needs callbacks, sends, and
// waits for the total number of entries before it indexes Seen. The times are fractions of one
// day: 0.375 is 9:00, the others are about 10:00 and 11:00.
const TDateTime cNine(46000.375), cTen(46000.41666), cEleven(46000.45833);

// Everything but the DN, the times and the name is fixed. A null lCN leaves the name key out
// altogether, which differs from sending an empty name; audio and video are left out in either
// case.
TBytes Waiting(const String& lDN, TDateTime lSince, TDateTime lUpdated, const String* lCN = nullptr) {
    TWaitingUserData d;
    d.DN = lDN;
    d.UID = 7;
    d.OSType = osMacOSX;
    d.State = wsAllow;
    d.CreatedAt = lSince;
    d.UpdatedAt = lUpdated;
    if (lCN) {
        d.HasCN = true;
        d.CN = *lCN;
    }
    return d.ToData();
}

} // namespace

TEST(ConferenceWaitingUsers, FirstWaitingSinceIsKeptAndLongestWaitingComesFirst) {
    TConferenceWaitingUsers users(nullptr);
    // The latest comer is added first, so insertion order cannot produce the expected result.
    EXPECT_TRUE(users.Upsert(u"cn=late", 1, osWindows, wsDeny, cEleven, cEleven));
    EXPECT_TRUE(users.Upsert(u"cn=early", 2, osAndroid, wsDeny, cTen, cTen));
    // A later update with another waiting-since time keeps the first and takes the rest.
    EXPECT_FALSE(users.Upsert(u"cn=late", 3, osiOS, wsExpel, cNine, cEleven + 0.01));
    EXPECT_EQ(users.GetWaitingUserCreatedAt(u"cn=late"), cEleven);
    EXPECT_EQ(users.GetWaitingUserUpdatedAt(u"cn=late"), cEleven + 0.01);
    EXPECT_EQ(users.GetWaitingUserUID(u"cn=late"), 3);
    EXPECT_EQ(users.GetWaitingUserOSType(u"cn=late"), osiOS);
    EXPECT_EQ(users.GetWaitingUserState(u"cn=late"), wsExpel);
    EXPECT_TRUE(users.Upsert(u"cn=first", 4, osWindows, wsDeny, cNine, cNine));
    const auto dns = users.GetWaitingUserDNs();
    // Ordered by time, 9:00, 10:00, 11:00. The map's own DN order would put cn=early before
    // cn=first, so this fails if the sort is lost.
    EXPECT_EQ(dns->GetCommaText(), u"cn=first,cn=early,cn=late");
    // Index 2 is cn=late, whose UID went from 1 to 3 in the second Upsert: the attached object is
    // the updated record.
    EXPECT_EQ(static_cast<TConferenceWaitingUser*>(dns->GetObject(2))->FUID, 3);
    EXPECT_EQ(users.GetWaitingUserCount(), 3);

    EXPECT_TRUE(users.UpdateCN(u"cn=early", u"Early"));
    EXPECT_TRUE(users.UpdateAudio(u"cn=early", true));
    EXPECT_TRUE(users.UpdateVideo(u"cn=early", true));
    // Must not create a record; the count of 2 after the deletions below would show it.
    EXPECT_FALSE(users.UpdateCN(u"cn=nobody", u"Nobody"));
    EXPECT_EQ(users.GetWaitingUserCN(u"cn=early"), u"Early");
    EXPECT_TRUE(users.GetWaitingUserAudio(u"cn=early") && users.GetWaitingUserVideo(u"cn=early"));

    users.Delete(u"cn=early");
    users.Delete(u"cn=nobody");
    EXPECT_EQ(users.GetWaitingUserCount(), 2);
    // The defaults of an unknown DN.
    EXPECT_EQ(users.GetWaitingUserState(u"cn=early"), wsDeny);
    EXPECT_EQ(users.GetWaitingUserCN(u"cn=early"), u"");
    EXPECT_EQ(users.GetWaitingUserUID(u"cn=early"), 0);
    EXPECT_EQ(users.GetWaitingUserOSType(u"cn=early"), osUnknown);
    EXPECT_FALSE(users.GetWaitingUserAudio(u"cn=early") || users.GetWaitingUserVideo(u"cn=early"));
    EXPECT_EQ(users.GetWaitingUserCreatedAt(u"cn=early"), TDateTime());
}

TEST(ConferenceWaitingUsers, OptionalKeysAreToldFromAbsent) {
    const String cn = u"Ada";
    const TWaitingUserData named = TWaitingUserData::FromData(Waiting(u"cn=ada", cNine, cTen, &cn));
    EXPECT_TRUE(named.HasCN);
    EXPECT_EQ(named.CN, u"Ada");
    EXPECT_FALSE(named.HasAudio || named.HasVideo);
    EXPECT_EQ(named.CreatedAt, cNine);
    EXPECT_EQ(named.UpdatedAt, cTen);
    EXPECT_EQ(named.OSType, osMacOSX);
    EXPECT_EQ(named.State, wsAllow);
    EXPECT_FALSE(TWaitingUserData::FromData(Waiting(u"cn=ada", cNine, cTen)).HasCN);

    // The keys are spelled as numbers because the constants are local to the implementation, and
    // so that a changed key fails here.
    const TvxExtensibleStringGetter decision(WaitingUserStateData(u"cn=ada", wsExpel));
    EXPECT_EQ(decision.GetUnicodeString(1000), u"cn=ada");
    EXPECT_EQ(decision.GetInteger(807), int32_t(wsExpel));
    EXPECT_EQ(TvxExtensibleStringGetter(WaitingRoomStateData(wrClose)).GetInteger(3187), int32_t(wrClose));
}

namespace {

class WaitingEngineTest : public vxtest::EngineFixture {
  protected:
    // Name and count are read from the engine inside the handler, so each text shows the list as
    // it stood during the callback, for example "update cn=ada [Ada] 1".
    void Watch() {
        Engine->OnWaitingUserUpdate = [this](TObject*, const String& dn) {
            Seen.push_back(u"update " + dn + u" [" + Engine->GetWaitingUserCN(dn) + u"] " +
                           IntToStr(Engine->GetWaitingUserCount()));
        };
        Engine->OnWaitingUserDelete = [this](TObject*, const String& dn) {
            Seen.push_back(u"delete " + dn + u" [" + Engine->GetWaitingUserCN(dn) + u"] " +
                           IntToStr(Engine->GetWaitingUserCount()));
            // Thrown after the entry is stored, so a failing handler can still be seen in Seen.
            if (ThrowOnDelete) throw Exception(u"handler failed");
        };
        Engine->OnWaitingListState = [this](TObject*, const TBytes& data) {
            Seen.push_back(u"state " + IntToStr(TvxExtensibleStringGetter(data).GetInteger(3187)));
        };
    }
    // lCount is the total since the start of the test, as Seen is not cleared between steps. False
    // when the time runs out, and callers assert on it before indexing.
    bool WaitSeen(size_t lCount) {
        return Server.WaitFor([&] { return Seen.size() >= lCount; }, vxtest::cEngineWaitMs);
    }
    std::vector<String> Seen;
    bool ThrowOnDelete = false;
};

} // namespace

TEST_F(WaitingEngineTest, UpdatesAndDeletionsReachTheHost) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    Watch();
    const String ada = u"Ada";
    Server.Send(data, 400, Waiting(u"cn=ada", cTen, cTen, &ada));
    Server.Send(data, 400, Waiting(u"cn=bob", cNine, cNine));
    // A later update without a name keeps the name; the earlier waiting-since stays.
    Server.Send(data, 400, Waiting(u"cn=ada", cEleven, cEleven));
    ASSERT_TRUE(WaitSeen(3));
    EXPECT_EQ(Seen[0], u"update cn=ada [Ada] 1");
    EXPECT_EQ(Seen[1], u"update cn=bob [] 2");
    EXPECT_EQ(Seen[2], u"update cn=ada [Ada] 2");
    EXPECT_EQ(Engine->GetWaitingUserCreatedAt(u"cn=ada"), cTen);
    EXPECT_EQ(Engine->GetWaitingUserUpdatedAt(u"cn=ada"), cEleven);
    EXPECT_EQ(Engine->GetWaitingUserDNs()->GetCommaText(), u"cn=bob,cn=ada");

    // The handler still sees the record; it goes afterwards, also when the handler fails.
    Server.Send(data, 401, WaitingUserDeleteData(u"cn=ada"));
    ASSERT_TRUE(WaitSeen(4));
    // The count is still 2, ada and bob, as the record is removed after the handler has run.
    EXPECT_EQ(Seen[3], u"delete cn=ada [Ada] 2");
    {
        vxtest::ExpectLoggedExceptions failed(u"InWaitingListDeleteSync", 1);
        ThrowOnDelete = true;
        Server.Send(data, 401, WaitingUserDeleteData(u"cn=bob"));
        ASSERT_TRUE(WaitSeen(5));
        EXPECT_EQ(Seen[4], u"delete cn=bob [] 1");
        // Has to be waited for: the entry is stored before the handler throws, and the record goes
        // only after that.
        ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetWaitingUserCount() == 0; }, vxtest::cEngineWaitMs));
        // Reset before the next deletion, whose handler would otherwise throw as well.
        ThrowOnDelete = false;
    }
    Server.Send(data, 401, WaitingUserDeleteData(u"cn=unknown"));
    Server.Send(data, 402, WaitingRoomStateData(wrClose));
    ASSERT_TRUE(WaitSeen(7));
    // A deletion for an unknown DN is still reported, with an empty name and nobody left in the
    // list.
    EXPECT_EQ(Seen[5], u"delete cn=unknown [] 0");
    EXPECT_EQ(Seen[6], u"state 1");
}

TEST_F(WaitingEngineTest, WithEventsOffTheListIsLeftButDeletionsHappen) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    Watch();
    Server.Send(data, 400, Waiting(u"cn=ada", cTen, cTen));
    // Makes sure ada is in the list before events are switched off.
    ASSERT_TRUE(WaitSeen(1));
    Engine->SetEvents(false);
    Server.Send(data, 400, Waiting(u"cn=bob", cTen, cTen));
    Server.Send(data, 401, WaitingUserDeleteData(u"cn=ada"));
    ASSERT_TRUE(WaitSeen(3));
    // The handler is still called for bob, but the count stays at 1 because he was not added.
    EXPECT_EQ(Seen[1], u"update cn=bob [] 1");
    // Ada is still counted during her own deletion and gone after it, which leaves 0.
    EXPECT_EQ(Seen[2], u"delete cn=ada [] 1");
    EXPECT_EQ(Engine->GetWaitingUserCount(), 0);
}

TEST_F(WaitingEngineTest, HostDecisionsAndRoomState) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    Engine->OutWaitingUserState(u"cn=ada", wsAllow);
    Engine->OutWaitingRoomState(wrClose);
    EXPECT_EQ(WaitingUserStateOf(Received(data, 402).at(0)), wsAllow);
    EXPECT_EQ(WaitingUserDNOf(Received(data, 402).at(0)), u"cn=ada");
    EXPECT_EQ(WaitingRoomStateOf(Received(data, 403).at(0)), wrClose);
    // Off until the meeting allows a waiting room and the room's state calls for one; both are set
    // below.
    EXPECT_FALSE(Engine->UseWaitingList());
    Engine->GetData().SetAllowWaitingRoom(true);
    Engine->GetData().SetWaitingRoomState(wrMaxNumberLimited);
    EXPECT_TRUE(Engine->UseWaitingList());
    EXPECT_EQ(Engine->GetWaitingRoomState(), wrMaxNumberLimited);
}
