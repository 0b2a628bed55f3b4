// The server's answers about room systems, its proxy participants and its recording reach their events.
#include <gtest/gtest.h>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"

namespace {

using RoomSystemEngineTest = vxtest::EngineFixture;

// Builds a payload from whatever keys the callback sets. The test writes commands and keys as
// plain numbers, so a constant changed by mistake in the engine makes it fail.
template <class F> TBytes Payload(F&& lKeys) {
    TvxExtensibleStringSetter w;
    lKeys(w);
    return w.ToByteArray();
}

} // namespace

TEST_F(RoomSystemEngineTest, AnswersReachTheirEvents) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    // One record is present from the start, so the two deletions below can be told apart by the
    // size of the list.
    TRoomSystemDialInInfo known;
    known.FUserDN = u"cn=room";
    Engine->GetData().GetRoomSystemDialInInfos().Add(known);

    std::vector<String> seen;
    Engine->OnProxyStatus = [&](TObject*, const String& lDN, int32_t lCode, const String& lAddress) {
        seen.push_back(u"status " + lDN + u" " + IntToStr(lCode) + u" [" + lAddress + u"]");
    };
    Engine->OnError = [&](TObject*, int32_t lType, int32_t lCode, const String& lText) {
        seen.push_back(u"error " + IntToStr(lType) + u" " + IntToStr(lCode) + u" " + lText);
    };
    Engine->OnConferenceRoomSystemDialInInfoUpdate = [&](TObject*) {
        // The size is read while the event runs, which shows that the record is removed before the
        // event is raised.
        seen.push_back(u"dial-in " + IntToStr(int32_t(Engine->GetData().GetRoomSystemDialInInfos().GetInfos().size())));
    };
    Engine->OnSSRecordingError = [&](TObject*, const String& lMessage, bool lStop) {
        seen.push_back(u"recording error " + lMessage + (lStop ? u" stopped" : u""));
    };
    Engine->OnSSRecordingState = [&](TObject*, TRecordingState lState, int32_t lTime) {
        seen.push_back(u"recording " + IntToStr(int32_t(lState)) + u" " + IntToStr(lTime));
    };
    // A status without an address; a room system without a dial-in record still updates the views.
    Server.Send(data, 2300, Payload([](auto& w) {
                    w.SetUnicodeString(1000, u"cn=proxy");
                    w.SetInteger(8060, 180);
                }));
    Server.Send(data, 2301, Payload([](auto& w) {
                    // The code is set before the type, yet the event gives the type first, hence
                    // "error 2 486".
                    w.SetInteger(8061, 486);
                    w.SetInteger(8062, 2);
                    w.SetUnicodeString(8063, u"Busy here");
                }));
    // This name matches no record: the list stays at 1 and the update is still raised. The next
    // message removes the known room system and gives 0.
    Server.Send(data, 2418, Payload([](auto& w) { w.SetUnicodeString(1000, u"cn=other"); }));
    Server.Send(data, 2418, Payload([](auto& w) { w.SetUnicodeString(1000, u"cn=room"); }));
    Server.Send(data, 2502, Payload([](auto& w) {
                    w.SetUnicodeString(7650, u"Disk full");
                    w.SetBoolean(7651, true);
                }));
    Server.Send(data, 2503, Payload([](auto& w) {
                    // Paused appears as 5 in the expected text, which pins the enumerator's value
                    // in the protocol.
                    w.SetInteger(7652, int32_t(TRecordingState::Paused));
                    w.SetInteger(7653, 95);
                }));
    // Six messages give six events. The assertion ends the test on a timeout, so the comparison
    // below, which also checks their order, runs only on a full list.
    ASSERT_TRUE(Server.WaitFor([&] { return seen.size() == 6; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(seen, (std::vector<String>{u"status cn=proxy 180 []", u"error 2 486 Busy here", u"dial-in 1",
                                         u"dial-in 0", u"recording error Disk full stopped", u"recording 5 95"}));
}
