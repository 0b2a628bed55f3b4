/*
 * Tests the contact-list program's pipe endpoints, first by comparing the exact bytes of a
 * contacts answer, then by running them against the conference client's classes. In the pipe tests
 * one side broadcasts that it is alive, the other connects in response, and commands then flow
 * both ways. Delivery is asynchronous, so each step waits with RunUntil for a visible effect
 * before the next one builds on it.
 */
#include "client/logic/pipes/LQ.PipeEndpoints.h"

#include <gtest/gtest.h>

#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/HX.LQPipe.h"
#include "client/logic/pipes/Shared.ContactServer.h"
#include "common/vxTestScopes.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

TEST(LQContactsAnswer, AttributesInTheirOrderEmptyOnesLeftOut) {
    TLQContactEntry ann;
    ann.DisplayName = u"Ann";
    ann.Department = u"R&D";
    ann.State = scsBusy;
    ann.Id = StringToGUID(u"{0A1B2C3D-0000-4000-8000-00000000000A}");
    // The three bytes 1, 2, 3 appear as the Base64 text AQID in the expected output.
    ann.Picture = {1, 2, 3};
    TLQContactEntry group;
    group.IsGroup = true;
    group.DisplayName = u"Team";
    // Enumerators travel as ordinals: scgpLow is written as 2, and scsBusy above as 1.
    group.Priority = scgpLow;
    group.Id = StringToGUID(u"{0A1B2C3D-0000-4000-8000-0000000000F0}");
    // With only a name set, the default state scsUnknown is written as 4, DN is absent and the
    // element closes itself because it has no picture.
    TLQContactEntry noId;
    noId.DisplayName = u"Ghost";
    const TBytes b = BuildTobrelContactsAnswer(u"17", {ann, group, noId});
    EXPECT_EQ(std::string(b.begin(), b.end()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<command name=\"SetTobrelContacts\" AsyncResult=\"17\">\r\n"
              "  <param name=\"Contact\" DisplayName=\"Ann\" Department=\"R&amp;D\" State=\"1\" "
              "DN=\"0a1b2c3d-0000-4000-8000-00000000000a\">\r\n"
              "    AQID\r\n"
              "  </param>\r\n"
              "  <param name=\"ContactGroup\" DisplayName=\"Team\" Priority=\"2\">"
              "0a1b2c3d-0000-4000-8000-0000000000f0</param>\r\n"
              "  <param name=\"Contact\" DisplayName=\"Ghost\" State=\"4\"/>\r\n"
              "</command>");
}

namespace {
// Both programs' ends in this process, over the real sockets.
class LQEndpoints : public ::testing::Test {
  protected:
    // Pointing the runtime directory at a temporary one keeps the test's pipes apart from those of
    // programs running in the same session.
    void SetUp() override { FEnv.Set("XDG_RUNTIME_DIR", FRuntime.Path().c_str()); }
    vxtest::TempDir FRuntime;
    vxtest::EnvScope FEnv;
};
} // namespace

TEST_F(LQEndpoints, TheClientAnnouncedByTheConferenceClientConnectsAndAnswers) {
    THXPipeServer pipe(nullptr);
    pipe.SetActive(true);
    TContactServer contacts(&pipe);
    // Routes incoming commands to contacts; without it LQConnected would not be recorded and the
    // first wait would time out.
    pipe.SetContactDeserializer(contacts.GetDeserializer());
    TLQHXPipeClient lq;
    lq.FOnGetContacts = [](std::vector<TLQContactEntry>& lEntries) {
        TLQContactEntry e;
        e.DisplayName = u"Solo";
        e.Id = StringToGUID(u"{0A1B2C3D-0000-4000-8000-000000000001}");
        e.State = scsOnline;
        lEntries = {e};
    };
    std::vector<std::pair<String, size_t>> invites;
    lq.FOnInvite = [&](const String& lUrl, const std::vector<TGUID>& lIds) { invites.emplace_back(lUrl, lIds.size()); };

    // The broadcast makes lq connect and send LQConnected, which is what adds the one instance
    // waited for.
    pipe.BroadcastAlive();
    ASSERT_TRUE(RunUntil([&] { return contacts.GetConnectedLQInstances().size() == 1; }, 10000));
    std::vector<String> names;
    // The returned request must be kept in a variable: destroying it unregisters its id, and the
    // answer would then call nothing.
    auto request = contacts.GetTobrelContacts(
        [&](const String&, const String& lName, bool, const String&, const String&, const TBytes&, TSharedContactState,
            TSharedContactGroupPriority, bool lFinished) { names.push_back(lFinished ? u"(end)" : lName); });
    // One contact gives two calls, the contact itself and the finishing one.
    ASSERT_TRUE(RunUntil([&] { return names.size() == 2; }, 10000));
    EXPECT_EQ(names, (std::vector<String>{u"Solo", u"(end)"}));
    // The braced id is parsed, sent bare and decoded again by lq, so a count of 1 shows it
    // survived the round trip.
    ASSERT_TRUE(contacts.InviteToConference({u"{0A1B2C3D-0000-4000-8000-000000000001}"}, u"https://m/join?dn=x"));
    ASSERT_TRUE(RunUntil([&] { return invites.size() == 1; }, 10000));
    EXPECT_EQ(invites[0], (std::pair<String, size_t>{u"https://m/join?dn=x", 1}));

    lq.Close();
    ASSERT_TRUE(RunUntil([&] { return contacts.GetConnectedLQInstances().empty(); }, 10000));
    EXPECT_FALSE(lq.GetConnected());
}

TEST_F(LQEndpoints, TheProgramKeepsTheMeetingsTheConferenceClientReports) {
    TLQMeetingsPipeServer lq;
    lq.GetServer().SetActive(true);
    // The delegate below captures dn and handle by reference, so changing them changes what the
    // next report contains.
    String dn = u"m1";
    uint64_t handle = 11;
    TLQMessages hx;
    hx.FOnConferenceInfo = [&](String& lDN, bool& lHasMainView, uint64_t& lHandle) {
        lDN = dn;
        lHasMainView = true;
        lHandle = handle;
    };
    lq.GetServer().BroadcastAlive(); // connects, and reports the open meeting at once
    ASSERT_TRUE(RunUntil([&] { return lq.GetRunningConferences().size() == 1; }, 10000));
    EXPECT_EQ(lq.GetRunningConferences().at(u"m1"), 11u);
    handle = 22;
    hx.SendConferenceOpen(); // a DN already listed gets the new handle
    dn = u"m2";
    hx.SendConferenceOpen();
    // Waiting for the second entry also covers the new handle of m1, because that report was sent
    // earlier on the same pipe.
    ASSERT_TRUE(RunUntil([&] { return lq.GetRunningConferences().size() == 2; }, 10000));
    EXPECT_EQ(lq.GetRunningConferences().at(u"m1"), 22u);
    // The current DN is m2, so that entry goes and m1 stays.
    hx.SendConferenceClose();
    ASSERT_TRUE(RunUntil([&] { return lq.GetRunningConferences().size() == 1; }, 10000));
    EXPECT_EQ(lq.GetRunningConferences().count(u"m1"), 1u);
}
