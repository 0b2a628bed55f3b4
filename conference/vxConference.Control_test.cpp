// The host's control commands and the participant setters carry exactly their keys and send only real
// changes; raised hands and recording users change the model before their events; the engine's queries
// add the telephone number and judge talking by the rules.
#include <gtest/gtest.h>

#include <functional>

#include "common/Shared.DataFolder.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "platform/rtl/DateUtils.h"

namespace {

// The tests expect own-user messages such as 3000 to carry cSelf, so it has to equal the DN the
// engine has after the fixture's Connect. cBob is the other participant.
const String cBob = u"cn=bob";
const String cSelf = u"cn=ada,o=example";

using TKeys = std::function<void(TvxExtensibleStringSetter&)>;
// One call and the message it must cause. Keys writes the expected payload; left empty it stands
// for a message without keys, as for DownAllHands. A case with Command 0 may also just prepare the
// model for the cases after it.
struct TSendCase {
    const char* Name;
    std::function<void(TvxConference&)> Call;
    uint16_t Command; // 0: sends nothing
    TKeys Keys;
};

TBytes Payload(const TKeys& lKeys) {
    TvxExtensibleStringSetter w;
    // Calling an empty std::function throws, so cases without keys need this test. They end up
    // with the bytes of a setter nothing was written to.
    if (lKeys) lKeys(w);
    return w.ToByteArray();
}

// What the server is taken to have last reported about Bob: recording volume 100, ANC on, a camera
// and a video input. SettersSendOnlyChanges depends on what is left out too: AEC, boost, playback
// volume, microphone and speaker stay at their defaults.
TBytes BobRecord() {
    return Payload([](auto& w) {
        w.SetUnicodeString(1000, cBob);
        w.SetInteger(1213, 100);
        w.SetBoolean(1201, true);
        w.SetUnicodeString(1321, u"Cam A");
        w.SetUnicodeString(1341, u"Input 1");
    });
}

class ControlEngineTest : public vxtest::EngineFixture {
  protected:
    // Runs the cases in order and expects the server to receive exactly the payloads of those that send,
    // in the same order, among the commands the cases name.
    void ExpectSent(const std::vector<TSendCase>& lCases) {
        // The connection whose log is read below. A failed ASSERT leaves only this helper, not the
        // test that called it, so ExpectSent should stay the last statement of a test.
        const int data = Connect();
        ASSERT_GT(data, 0);
        // Bob is put straight into the model, so the cases can start without waiting for a message
        // from the server.
        Engine->GetUsers().Add(cBob);
        Engine->GetUsers().Update(cBob, BobRecord());
        std::set<uint16_t> commands;
        std::vector<std::pair<uint16_t, TBytes>> expected;
        std::vector<const char*> names;
        for (const TSendCase& c : lCases) {
            c.Call(*Engine);
            // The call has been made by now; a silent case only adds nothing to the expected list.
            // A message it sends by mistake is noticed only if another case names the same
            // command.
            if (!c.Command) continue;
            // Collects the commands to look for, so that other traffic on the connection does not
            // disturb the comparison.
            commands.insert(c.Command);
            expected.emplace_back(c.Command, Payload(c.Keys));
            names.push_back(c.Name);
        }
        std::vector<std::pair<uint16_t, TBytes>> sent;
        // The result is not checked here: after a timeout the size comparison below fails and
        // shows how many messages came.
        Server.WaitFor(
            [&] {
                // The condition can run many times and reads the whole log on each run. Without
                // clearing, messages found earlier would be counted twice.
                sent.clear();
                for (const auto& l : Server.Log(data))
                    if (l.Incoming && commands.count(l.Command)) sent.emplace_back(l.Command, l.Data);
                // Uses >= so that a surplus message ends the wait at once and is then reported by
                // the exact comparison.
                return sent.size() >= expected.size();
            },
            vxtest::cEngineWaitMs);
        // Has to be an ASSERT: the loop indexes sent by the positions of expected and would run
        // past the end of a shorter list.
        ASSERT_EQ(sent.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            // Adds the case's name to a failure message, since several cases share a command
            // number.
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(sent[i].first, expected[i].first);
            // Payloads are compared as whole byte arrays, so a missing or additional key fails
            // just as a wrong value does.
            EXPECT_EQ(sent[i].second, expected[i].second);
        }
    }
};

// Commands and keys are written as plain numbers rather than taken from the engine's constants. A
// constant changed by mistake in the engine thus makes a case fail instead of changing both sides
// alike.
TEST_F(ControlEngineTest, SendersCarryExactlyTheirKeys) {
    const TGUID mode = StringToGUID(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    const TBytes layout{1, 2, 3};
    // All 16 privilege bits set, which must arrive as 65535 both for the meeting (key 3051) and
    // for a single user (key 1005).
    const TPrivileges all = TPrivileges::FromMask(0xFFFF);
    const std::vector<TSendCase> cases = {
        {"meeting's types",
         [](TvxConference& e) {
             // Gives the model known values for the setters that send only half of a pair: audio
             // type 2, video type 1, both self-control switches off. It has to be the first case,
             // since later ones read these values back in their payloads.
             e.GetData().SetAudioType(atEveryone);
             e.GetData().SetAudioSelfControl(false);
             e.GetData().SetVideoType(vtHostsAndPresenters);
             e.GetData().SetVideoSelfControl(false);
         },
         0,
         {}},
        {"SetPassword", [](TvxConference& e) { e.SetPassword(u"secret"); }, 1404,
         [](auto& w) { w.SetUnicodeString(3002, u"secret"); }},
        {"SetEnable", [](TvxConference& e) { e.SetEnable(false); }, 1414, [](auto& w) { w.SetBoolean(3017, false); }},
        {"SetConferenceLayout to everyone", [](TvxConference& e) { e.SetConferenceLayout(loVideo, true, u""); }, 1406,
         [](auto& w) {
             // No key 1000 here: a layout for everyone is recognised by the missing DN, and an
             // empty string under that key would fail the comparison.
             w.SetInteger(3070, 5);
             w.SetBoolean(3071, true);
         }},
        {"SetConferenceLayout to one", [](TvxConference& e) { e.SetConferenceLayout(loShare, false, cBob); }, 1406,
         [](auto& w) {
             w.SetInteger(3070, 4);
             w.SetBoolean(3071, false);
             // With a target the DN joins the same command 1406, after the two layout keys.
             w.SetUnicodeString(1000, cBob);
         }},
        {"SetConferenceLayoutData", [&](TvxConference& e) { e.SetConferenceLayoutData(layout, u""); }, 1407,
         [&](auto& w) { w.SetByteArray(3072, layout); }},
        {"SetConferenceAudioType", [](TvxConference& e) { e.SetConferenceAudioType(atHosts); }, 1420,
         [](auto& w) {
             w.SetInteger(3010, 0);
             // The caller gave only the type; this false is the switch stored in the model by the
             // first case.
             w.SetBoolean(3019, false);
         }},
        {"SetConferenceAudioTypeAndSelfControl",
         [](TvxConference& e) { e.SetConferenceAudioTypeAndSelfControl(atOffForEveryone, true); }, 1420,
         [](auto& w) {
             w.SetInteger(3010, 3);
             w.SetBoolean(3019, true);
         }},
        {"SetConferenceAudioSelfControl", [](TvxConference& e) { e.SetConferenceAudioSelfControl(true); }, 1420,
         [](auto& w) {
             // Type 2 is the model's atEveryone, not the 3 sent by the case just before. It shows
             // that sending leaves the conference data alone and that the setter reads the data,
             // not its last message.
             w.SetInteger(3010, 2);
             w.SetBoolean(3019, true);
         }},
        {"SetConferenceAudioBand", [](TvxConference& e) { e.SetConferenceAudioBand(abNarrowBand); }, 1421,
         [](auto& w) { w.SetInteger(3012, 0); }},
        {"SetConferenceVideoType", [](TvxConference& e) { e.SetConferenceVideoType(vtEveryone); }, 1422,
         [](auto& w) {
             w.SetInteger(3020, 2);
             // Again the model's switch, this time the video one.
             w.SetBoolean(3027, false);
         }},
        {"SetConferenceVideoTypeAndSelfControl",
         [](TvxConference& e) { e.SetConferenceVideoTypeAndSelfControl(vtHosts, true); }, 1422,
         [](auto& w) {
             w.SetInteger(3020, 0);
             w.SetBoolean(3027, true);
         }},
        {"SetConferenceVideoSelfControl", [](TvxConference& e) { e.SetConferenceVideoSelfControl(true); }, 1422,
         [](auto& w) {
             // Type 1 comes from the first case, although the preceding case has just sent 0: the
             // video pair follows the same rule as the audio pair.
             w.SetInteger(3020, 1);
             w.SetBoolean(3027, true);
         }},
        {"SetConferenceVideoResolution", [](TvxConference& e) { e.SetConferenceVideoResolution(640, 360); }, 1423,
         [](auto& w) {
             w.SetInteger(3021, 640);
             w.SetInteger(3022, 360);
         }},
        {"SetConferenceVideoFrames", [](TvxConference& e) { e.SetConferenceVideoFrames(24); }, 1424,
         [](auto& w) { w.SetInteger(3023, 24); }},
        {"SetConferencePrivileges all", [&](TvxConference& e) { e.SetConferencePrivileges(all); }, 1427,
         [](auto& w) { w.SetInteger(3051, 65535); }},
        {"SetConferencePrivileges some",
         [](TvxConference& e) {
             // Two privileges at the ends of the range, bit 1 and bit 15: 2 + 32768 gives 0x8002.
             // This catches a mask cut to 15 bits or one that turns negative.
             e.SetConferencePrivileges(TPrivileges{prPrint, prViewParticipantPhoneNumbers});
         },
         1427, [](auto& w) { w.SetInteger(3051, 0x8002); }},
        {"SetConferenceModeSelectedID", [&](TvxConference& e) { e.SetConferenceModeSelectedID(mode); }, 1428,
         [&](auto& w) { w.SetGUID(3141, mode); }},
        {"SetConferenceDefaultRole", [](TvxConference& e) { e.SetConferenceDefaultRole(TDefaultRole::Presenter); },
         1429, [](auto& w) { w.SetInteger(3150, 2); }},
        {"CallDialout", [](TvxConference& e) { e.CallDialout(cBob, u"Bob", u"+1 555", u"12"); }, 2100,
         [](auto& w) {
             // All four strings differ, so two keys exchanged by mistake would show.
             w.SetUnicodeString(7000, cBob);
             w.SetUnicodeString(7001, u"Bob");
             w.SetUnicodeString(7002, u"+1 555");
             w.SetUnicodeString(7003, u"12");
         }},
        {"CallMute", [](TvxConference& e) { e.CallMute(cBob, true); }, 2101,
         [](auto& w) {
             w.SetUnicodeString(7000, cBob);
             w.SetBoolean(7010, true);
         }},
        {"CallHangup", [](TvxConference& e) { e.CallHangup(cBob); }, 2102,
         [](auto& w) { w.SetUnicodeString(7000, cBob); }},
        {"CallLock", [](TvxConference& e) { e.CallLock(true); }, 2200, [](auto& w) { w.SetBoolean(7011, true); }},
        {"NotifyStartRecording", [](TvxConference& e) { e.NotifyStartRecording(); }, 3000,
         [](auto& w) { w.SetUnicodeString(1000, cSelf); }},
        {"NotifyStopRecording", [](TvxConference& e) { e.NotifyStopRecording(); }, 3001,
         [](auto& w) { w.SetUnicodeString(1000, cSelf); }},
        {"SetQuestionnaireResult", [&](TvxConference& e) { e.SetQuestionnaireResult(layout); }, 1701,
         [&](auto& w) { w.SetByteArray(5002, layout); }},
        {"RaiseHand", [](TvxConference& e) { e.RaiseHand(); }, 2900,
         [](auto& w) {
             // Raising a hand carries the own DN and the name to show; lowering one, in the next
             // case, needs only the DN.
             w.SetUnicodeString(1000, cSelf);
             w.SetUnicodeString(1001, u"Ada");
         }},
        {"DownUserHand", [](TvxConference& e) { e.DownUserHand(cBob); }, 2901,
         [](auto& w) { w.SetUnicodeString(1000, cBob); }},
        {"DownAllHands", [](TvxConference& e) { e.DownAllHands(); }, 2902, {}},
        {"SetUserLevel", [](TvxConference& e) { e.SetUserLevel(cBob, ulHost); }, 1001,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetInteger(1003, 2);
         }},
        {"SetUserPrivileges", [&](TvxConference& e) { e.SetUserPrivileges(cBob, all); }, 1002,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             // The whole set travels as a mask under key 1005. Adding or deleting a single
             // privilege uses key 1004 with its ordinal instead.
             w.SetInteger(1005, 65535);
         }},
        {"AddUserPrivilege", [](TvxConference& e) { e.AddUserPrivilege(cBob, prQA); }, 1003,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             // The ordinal itself, 14, and not the bit 1 << 14 = 16384.
             w.SetInteger(1004, 14);
         }},
        {"DeleteUserPrivilege", [](TvxConference& e) { e.DeleteUserPrivilege(cBob, prChat); }, 1004,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetInteger(1004, 3);
         }},
        {"SetUserExpel", [](TvxConference& e) { e.SetUserExpel(cBob, true); }, 1008,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetBoolean(7020, true);
         }},
        {"SetUserAudioState", [](TvxConference& e) { e.SetUserAudioState(cBob, asMuted); }, 1101,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             // The states and types in this and the following cases go out as enum ordinals, so
             // reordering those enums would change the messages.
             w.SetInteger(1200, 1);
         }},
        {"SetUserAudioEnabled", [](TvxConference& e) { e.SetUserAudioEnabled(cBob, true); }, 1104,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetBoolean(1203, true);
         }},
        {"SetUserAudioConferenceType", [](TvxConference& e) { e.SetUserAudioConferenceType(cBob, actCallProvider); },
         1117,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetInteger(1225, 2);
         }},
        {"SetUserVideoRequestState", [](TvxConference& e) { e.SetUserVideoRequestState(cBob, vrsPlay); }, 1202,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetInteger(1309, 2);
         }},
        {"SetUserVideoRefresh", [](TvxConference& e) { e.SetUserVideoRefresh(cBob); }, 1205,
         [](auto& w) { w.SetUnicodeString(1000, cBob); }},
    };
    ExpectSent(cases);
}

// The conditional setters compare with what the server last reported (or the defaults of an unknown DN).
TEST_F(ControlEngineTest, SettersSendOnlyChanges) {
    // The silent calls come first, and each has a later case that sends the same command. A
    // message one of them sent by mistake would therefore pass the command filter and push the
    // expected list out of step.
    const std::vector<TSendCase> cases = {
        {"volume already reported", [](TvxConference& e) { e.SetUserAudioRecordingVolume(cBob, 100); }, 0, {}},
        {"never reported: 65535", [](TvxConference& e) { e.SetUserAudioRecordingVolume(u"cn=eve", 65535); }, 0, {}},
        {"playback default", [](TvxConference& e) { e.SetUserAudioPlaybackVolume(cBob, 65535); }, 0, {}},
        {"ANC already on", [](TvxConference& e) { e.SetUserAudioANC(cBob, true); }, 0, {}},
        {"AEC already off", [](TvxConference& e) { e.SetUserAudioAEC(cBob, false); }, 0, {}},
        {"boost already off", [](TvxConference& e) { e.SetUserAudioRecordingBoost(cBob, false); }, 0, {}},
        {"no microphone", [](TvxConference& e) { e.SetUserAudioRecordingDevice(cBob, u""); }, 0, {}},
        {"no speaker", [](TvxConference& e) { e.SetUserAudioPlaybackDevice(cBob, u""); }, 0, {}},
        {"camera already reported", [](TvxConference& e) { e.SetUserVideoDevice(cBob, u"Cam A"); }, 0, {}},
        {"input always sends", [](TvxConference& e) { e.SetUserVideoInput(cBob, u"Input 1"); }, 1221,
         [](auto& w) {
             // Bob's record already holds "Input 1", yet the message must go out: the video input
             // is the one setter here that does not compare first.
             w.SetUnicodeString(1000, cBob);
             w.SetUnicodeString(1341, u"Input 1");
         }},
        {"camera in other letters", [](TvxConference& e) { e.SetUserVideoDevice(cBob, u"cam a"); }, 1211,
         [](auto& w) {
             // The reported name is "Cam A". Device names are compared with regard to case, unlike
             // DNs, so "cam a" counts as another camera.
             w.SetUnicodeString(1000, cBob);
             w.SetUnicodeString(1321, u"cam a");
         }},
        {"another's volume", [](TvxConference& e) { e.SetUserAudioRecordingVolume(cBob, 200); }, 1112,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             // Key 1009 tells whether the target is the own participant: false for Bob, true in
             // the case for cSelf below.
             w.SetBoolean(1009, false);
             w.SetInteger(1213, 200);
         }},
        {"again while on its way", [](TvxConference& e) { e.SetUserAudioRecordingVolume(cBob, 200); }, 1112,
         [](auto& w) {
             // The model still holds the reported 100, because sending 200 did not change it. The
             // second call therefore differs from the model as the first did and is sent again.
             w.SetUnicodeString(1000, cBob);
             w.SetBoolean(1009, false);
             w.SetInteger(1213, 200);
         }},
        {"own volume", [](TvxConference& e) { e.SetUserAudioPlaybackVolume(cSelf, 7); }, 1116,
         [](auto& w) {
             // Nothing has reported a playback volume of 7 for the own user, so the value differs
             // from the model and is sent.
             w.SetUnicodeString(1000, cSelf);
             w.SetBoolean(1009, true);
             w.SetInteger(1217, 7);
         }},
        {"ANC off", [](TvxConference& e) { e.SetUserAudioANC(cBob, false); }, 1102,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             // BobRecord reported ANC as on, so here switching it off is the change, while AEC and
             // boost start off and change by being switched on.
             w.SetBoolean(1201, false);
         }},
        {"AEC on", [](TvxConference& e) { e.SetUserAudioAEC(cBob, true); }, 1103,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetBoolean(1202, true);
         }},
        {"boost on", [](TvxConference& e) { e.SetUserAudioRecordingBoost(cBob, true); }, 1113,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetBoolean(1214, true);
         }},
        {"microphone", [](TvxConference& e) { e.SetUserAudioRecordingDevice(cBob, u"Mic"); }, 1111,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             // No microphone was reported, which equals an empty name; that is why the empty name
             // above was silent and this one is sent.
             w.SetUnicodeString(1211, u"Mic");
         }},
        {"speaker", [](TvxConference& e) { e.SetUserAudioPlaybackDevice(cBob, u"Spk"); }, 1115,
         [](auto& w) {
             w.SetUnicodeString(1000, cBob);
             w.SetUnicodeString(1216, u"Spk");
         }},
    };
    ExpectSent(cases);
}

TEST_F(ControlEngineTest, ServerNoticesReachTheirEvents) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    // Both start with values of their own, so the first query can show that the definition is
    // emptied although nothing has been received.
    int32_t id = 7;
    TBytes definition{9};
    EXPECT_FALSE(Engine->GetQuestionnaireDefinition(id, definition));
    EXPECT_TRUE(definition.empty());

    std::vector<String> seen;
    Engine->OnConferenceEnable = [&](TObject*, const TBytes& d) {
        // The event hands over the payload itself, so its size is enough to tell that it arrived
        // whole.
        seen.push_back(u"enable " + IntToStr(int(d.size())));
    };
    // Makes one handler for each event, all writing to the same list so that their order can be
    // checked. lName is captured by value because the returned handler lives longer than this
    // call.
    auto notice = [&](const char16_t* lName) {
        return [&seen, lName](TObject*, const String& file) { seen.push_back(String(lName) + u" " + file); };
    };
    Engine->OnConferencePlayBegin = notice(u"play");
    Engine->OnConferencePlayEnd = notice(u"played");
    Engine->OnConferenceRecordBegin = notice(u"record");
    Engine->OnConferenceRecordEnd = notice(u"recorded");
    // Kept in a variable because the expected text below is built from its size.
    const TBytes enable = Payload([](auto& w) { w.SetBoolean(3017, true); });
    Server.Send(data, 1414, enable);
    // The questionnaire raises none of the events set above. It is only stored, and is read back
    // at the end of the test.
    Server.Send(data, 1700, Payload([](auto& w) {
                    w.SetInteger(5000, 42);
                    w.SetByteArray(5001, TBytes{1, 2});
                }));
    // Its content is not checked below. The five events counted show that it raises none of them
    // and that the messages after it still get through.
    Server.Send(data, 1800, TBytes{5});
    // Numbers the files in sending order: 131 carries f1, 132 f2, 140 f3 and 141 f4, so a command
    // wired to the wrong event shows up in the text.
    int n = 0;
    for (const uint16_t command : {131, 132, 140, 141})
        Server.Send(data, command, Payload([&](auto& w) { w.SetUnicodeString(403, u"f" + IntToStr(++n)); }));
    // 130 without 404: the own GUID becomes the null GUID.
    Server.Send(data, 130, Payload([](auto& w) {
                    // The new identity: key 402 holds the UID, 401 the DN and 400 the name.
                    w.SetInteger(402, 77);
                    w.SetUnicodeString(401, u"cn=ada2");
                    w.SetUnicodeString(400, u"Ada Two");
                }));
    // Five events: one for enabling and one for each of the four file notices.
    ASSERT_TRUE(Server.WaitFor([&] { return seen.size() == 5; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(seen, (std::vector<String>{u"enable " + IntToStr(int(enable.size())), u"play f1", u"played f2",
                                         u"record f3", u"recorded f4"}));
    // 130 raises none of the recorded events, so its effect on the UID is awaited instead. It was
    // sent last, so once it has been handled the questionnaire sent before it has been too.
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetSelfUID() == 77; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(Engine->GetSelfGUID(), TGUID{});
    EXPECT_EQ(Engine->GetDN(), u"cn=ada2");
    EXPECT_EQ(Engine->GetCN(), u"Ada Two");
    ASSERT_TRUE(Engine->GetQuestionnaireDefinition(id, definition));
    // The 7 from the start is replaced only now that a definition is there.
    EXPECT_EQ(id, 42);
    EXPECT_EQ(definition, (TBytes{1, 2}));
}

TEST_F(ControlEngineTest, HandsAndRecordingUsersChangeTheModelFirst) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    // Makes Bob a participant. Nobody does the same for zed and amy, a difference that matters
    // when all hands are lowered.
    Server.Send(data, 1007, Payload([](auto& w) { w.SetUnicodeString(1000, cBob); }));
    std::vector<String> seen;
    TConferenceUsers& users = Engine->GetUsers();
    Engine->OnRaiseHandAdd = [&](TObject*, const String& dn, const String& cn) {
        // Asks the model for the name from inside the handler: "kept" is right only if the hand
        // was stored before the event was raised. The handlers below use the counts in the same
        // way.
        seen.push_back(u"raise " + dn + u" " + cn + u" kept " + users.GetRaisedUserCN(dn));
    };
    Engine->OnRaiseHandDelete = [&](TObject*, const String& dn) {
        seen.push_back(u"down " + dn + u" left " + IntToStr(Engine->GetRaisedUserCount()));
    };
    Engine->OnRaiseHandDeleteAll = [&](TObject*) {
        seen.push_back(u"all down, left " + IntToStr(Engine->GetRaisedUserCount()));
    };
    Engine->OnRecordingUserAdd = [&](TObject*, const String& dn) {
        seen.push_back(u"records " + dn + u" " + IntToStr(Engine->GetRecordingUserCount()));
    };
    Engine->OnRecordingUserDelete = [&](TObject*, const String& dn) {
        seen.push_back(u"stops " + dn + u" " + IntToStr(Engine->GetRecordingUserCount()));
    };
    // Lowering a hand uses this too, with an empty name, since the DN is what identifies the hand.
    auto hand = [](const String& dn, const String& cn) {
        return Payload([&](auto& w) {
            w.SetUnicodeString(1000, dn);
            w.SetUnicodeString(1001, cn);
        });
    };
    const TBytes named = Payload([](auto& w) { w.SetUnicodeString(1000, cBob); });
    Server.Send(data, 2900, hand(cBob, u"Bob"));
    // The event repeats the DN and name of the message, "CN=Bob" and "Robert", while the model
    // goes on giving the first name, Bob. No second hand is added.
    Server.Send(data, 2900, hand(u"CN=Bob", u"Robert")); // the same hand, whatever the letters
    Server.Send(data, 2900, hand(u"cn=zed", u"Zed"));    // not a participant
    Server.Send(data, 2900, hand(u"cn=amy", u"Amy"));
    // Three hands are up at this point: Bob, Zed and Amy. Taking Amy's down leaves 2, and
    // repeating it leaves 2 again but still raises the event.
    Server.Send(data, 2901, hand(u"cn=amy", u""));
    Server.Send(data, 2901, hand(u"cn=amy", u"")); // no hand any more: still raised
    // Needs no payload. Bob's hand goes and Zed's remains, which leaves 1.
    Server.Send(data, 2902, {});
    Server.Send(data, 3000, named);
    Server.Send(data, 3001, named);
    // Four raised, two lowered, one for all and two for recording make nine.
    ASSERT_TRUE(Server.WaitFor([&] { return seen.size() == 9; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(seen, (std::vector<String>{
                        u"raise cn=bob Bob kept Bob",
                        u"raise CN=Bob Robert kept Bob",
                        u"raise cn=zed Zed kept Zed",
                        u"raise cn=amy Amy kept Amy",
                        u"down cn=amy left 2",
                        u"down cn=amy left 2",
                        u"all down, left 1", // the hand of a non-participant stays
                        u"records cn=bob 1",
                        u"stops cn=bob 0",
                    }));
    const auto raised = Engine->GetRaisedUserDNs();
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(raised->GetCount(), 1);
    EXPECT_EQ((*raised)[0], u"cn=zed");
    EXPECT_EQ(Engine->GetRecordingUserDNs()->GetCount(), 0);
}

// ---------------------------------------------------------------- queries without a server

TBytes CallerRecord(const String& lPhone, TicState lState, TUserKinds lKinds) {
    // Bob's record as a telephone caller. The kinds travel as a mask under 1007, the number under
    // 1701 and the state of the call under 1703.
    return Payload([&](auto& w) {
        w.SetUnicodeString(1000, cBob);
        w.SetUnicodeString(1001, u"Bob");
        w.SetInteger(1007, int32_t(lKinds.Mask()));
        w.SetUnicodeString(1701, lPhone);
        w.SetInteger(1703, lState);
    });
}

// The first row meets every condition and shows the number. Each further row changes a single
// field of it, so a failing row points to the one condition that is not respected.
TEST(ConferenceQueries, PhoneNumberOnlyWhenAllFourConditionsHold) {
    struct TCase {
        const char* Name;
        TAudioSources Sources;
        TCallProvider Provider;
        // The privilege of the local user who is looking, not of Bob whose number is shown.
        bool MayView;
        String Phone;
        TicState State;
        TUserKinds Kinds;
        const char16_t* Expected;
    };
    // Holds both sources, so that the row without the call provider still has VoIP and differs in
    // just that one respect.
    const TAudioSources call{asVoIP, asCallProvider};
    const TCase cases[] = {
        {"all hold", call, cpIntercall, true, u"+1 555", stConnected, {ukCall}, u"Bob (+1 555)"},
        {"no call-provider audio", {asVoIP}, cpIntercall, true, u"+1 555", stConnected, {ukCall}, u"Bob"},
        {"no provider", call, cpNone, true, u"+1 555", stConnected, {ukCall}, u"Bob"},
        {"may not view numbers", call, cpIntercall, false, u"+1 555", stConnected, {ukCall}, u"Bob"},
        {"ringing", call, cpIntercall, true, u"+1 555", stRinging, {ukCall}, u"Bob"},
        {"no number", call, cpIntercall, true, u"", stConnected, {ukCall}, u"Bob"},
        {"not a caller", call, cpIntercall, true, u"+1 555", stConnected, {ukWeb}, u"Bob"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh engine for each row keeps values from carrying over. It is never connected; the
        // rows write straight into its model.
        TvxConference engine;
        // The engine has to know its own DN to find the record with the viewer's privileges, which
        // is filled in below under the same DN.
        engine.SetDN(cSelf);
        engine.GetData().SetAudioSources(c.Sources);
        engine.GetData().SetCallProvider(c.Provider);
        engine.GetUsers().Add(cSelf);
        engine.GetUsers().Add(cBob);
        engine.GetUsers().Update(cSelf, Payload([&](auto& w) {
                                     w.SetUnicodeString(1000, cSelf);
                                     // Privileges arrive as a mask, so the ordinal has to be
                                     // shifted into a bit; 0 means none at all.
                                     w.SetInteger(1005, c.MayView ? 1 << prViewParticipantPhoneNumbers : 0);
                                 }));
        engine.GetUsers().Update(cBob, CallerRecord(c.Phone, c.State, c.Kinds));
        // The number is added only to the returned name; the stored name is plain "Bob" in every
        // row.
        EXPECT_EQ(engine.GetUserCN(cBob), c.Expected);
    }
}

TEST(ConferenceQueries, TalkingNow) {
    // A fixed moment instead of the clock makes the limit exact to the millisecond.
    const TDateTime at = EncodeDateTime(2026, 3, 1, 10, 0, 0, 0);
    // The window includes its end: 200 ms after the packet still counts, 201 ms no longer does.
    EXPECT_TRUE(IsRecentStrongPacket(at, IncMilliSecond(at, 200)));
    EXPECT_FALSE(IsRecentStrongPacket(at, IncMilliSecond(at, 201)));
    EXPECT_FALSE(IsRecentStrongPacket(TDateTime(0), at)); // never talked

    TvxConference engine;
    // Starts with VoIP alone, so at first only audio packets can make Bob active.
    engine.GetData().SetAudioSources(TAudioSources{asVoIP});
    engine.GetUsers().Add(cBob);
    // The record holds nothing but the DN, which leaves the telephone's talking flag unset until
    // later.
    engine.GetUsers().Update(cBob, Payload([](auto& w) { w.SetUnicodeString(1000, cBob); }));
    EXPECT_FALSE(engine.GetUserAudioActive(cBob));
    // One below the limit: a packet of 1999 is too weak, while 2000 already counts as talking.
    engine.GetUsers().AddAudioPacket(cBob, 1999);
    EXPECT_FALSE(engine.GetUserAudioActive(cBob));
    engine.GetUsers().AddAudioPacket(cBob, 2000);
    EXPECT_TRUE(engine.GetUserAudioActive(cBob));
    // Bob's strong packet is still in the model. The switch to telephone audio alone must make it
    // irrelevant.
    engine.GetData().SetAudioSources(TAudioSources{asCallProvider});
    engine.GetData().SetCallProvider(cpIntercall);
    EXPECT_FALSE(engine.GetUserAudioActive(cBob)); // without VoIP only the telephone counts
    engine.GetUsers().Update(cBob, Payload([](auto& w) {
                                 w.SetUnicodeString(1000, cBob);
                                 // Key 1704 is the telephone's own talking flag, and it makes Bob
                                 // active without any new packet.
                                 w.SetBoolean(1704, true);
                             }));
    EXPECT_TRUE(engine.GetUserAudioActive(cBob));
    // An unknown DN gives false instead of an error.
    EXPECT_FALSE(engine.GetUserAudioActive(u"cn=nobody"));
}

TEST(ConferenceQueries, UnknownParticipantsAndThePath) {
    TvxConference engine;
    // Unknown users get -1 because 0 is a valid id, as the check on Bob below shows.
    EXPECT_EQ(engine.GetUserID(u"cn=nobody"), -1);
    // The same default lets SettersSendOnlyChanges expect no message when 65535 is set for a DN
    // that was never reported.
    EXPECT_EQ(engine.GetUserAudioRecordingVolume(u"cn=nobody"), 65535);
    // With no users there is still a list, just an empty one, so callers can ask for its count
    // without testing for null.
    EXPECT_EQ(engine.GetUserDNs()->GetCount(), 0);
    engine.GetUsers().Add(cBob);
    engine.GetUsers().Update(cBob, Payload([](auto& w) {
                                 w.SetUnicodeString(1000, cBob);
                                 // An id of 0 given explicitly must not be mistaken for "unknown".
                                 w.SetInteger(1002, 0);
                             }));
    EXPECT_EQ(engine.GetUserID(cBob), 0);
    // A longer text with an address and a suffix must come back unchanged, not cut down to the
    // phrase in it.
    engine.GetUsers().SetConnection(cBob, u"HTTP tunnel proxy using 127.0.0.1:3128 [PAC]");
    EXPECT_EQ(engine.GetUserConnection(cBob), u"HTTP tunnel proxy using 127.0.0.1:3128 [PAC]");
    engine.GetUsers().SetConnection(cBob, u"Carrier pigeon");
    EXPECT_EQ(engine.GetUserConnection(cBob), u"Carrier pigeon"); // no known phrase: kept as it is
    // Nothing has been set yet, so the data folder is used.
    EXPECT_EQ(engine.GetPath(), GetDataFolder());
    engine.SetPath(u"/tmp/elsewhere");
    EXPECT_EQ(engine.GetPath(), u"/tmp/elsewhere");
    // Setting an empty path takes the override back rather than leaving an empty result.
    engine.SetPath(u"");
    EXPECT_EQ(engine.GetPath(), GetDataFolder());
}

} // namespace
