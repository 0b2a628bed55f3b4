/*
 * Checks the conference record through its public interface: the state after construction, the
 * feature switches, and how clearing, copying, comparing and reading a server payload treat its
 * fields. Switches are not set directly on a record; a test changes the meeting's or the profile's
 * settings and then reads the switches derived from them. Payloads are built with a setter under
 * numeric keys, turned into bytes and handed to the record through a getter. Every test creates
 * its own records, so the tests share no state and can run in any order.
 */
#include "common/Shared.VCSConferenceTypes.h"

#include <gtest/gtest.h>

#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"

namespace {

// Wraps the given elements in the root element and returns UTF-8 bytes, the form Overlay is given
// here; payload keys 3053 and 3054 take such bytes compressed.
TBytes Data(const char16_t* Elements) {
    return UTF8Bytes(String(u"<settings>") + Elements + u"</settings>");
}

} // namespace

TEST(VCSConferenceData, NewRecordHasTheBuiltInFeatures) {
    TVCSConferenceData d;
    // Starts with every switch off, so a switch left out of the list below is expected to be off.
    // The list turns on 26 of the 30.
    TConferenceFeatures expected;
    for (bool TConferenceFeatures::*on : {&TConferenceFeatures::FAnnotate,
                                          &TConferenceFeatures::FAudio,
                                          &TConferenceFeatures::FChat,
                                          &TConferenceFeatures::FInvites,
                                          &TConferenceFeatures::FJoinLeaveSound,
                                          &TConferenceFeatures::FNetworkTools,
                                          &TConferenceFeatures::FPrintShare,
                                          &TConferenceFeatures::FRecordMeeting,
                                          &TConferenceFeatures::FRemoteControl,
                                          &TConferenceFeatures::FRemoteFileAccess,
                                          &TConferenceFeatures::FSaveShare,
                                          &TConferenceFeatures::FServerSideRecording,
                                          &TConferenceFeatures::FShareApplication,
                                          &TConferenceFeatures::FShareDesktop,
                                          &TConferenceFeatures::FShareDocument,
                                          &TConferenceFeatures::FShareFiles,
                                          &TConferenceFeatures::FShareMedia,
                                          &TConferenceFeatures::FSharePowerPoint,
                                          &TConferenceFeatures::FShareRegion,
                                          &TConferenceFeatures::FShareWebBrowser,
                                          &TConferenceFeatures::FShareWhiteboard,
                                          &TConferenceFeatures::FSystemInfo,
                                          &TConferenceFeatures::FVideo,
                                          &TConferenceFeatures::FVideoXvf,
                                          &TConferenceFeatures::FVoiceActivation,
                                          &TConferenceFeatures::FRemoteGiveControl})
        expected.*on = true;
    // The defaulted comparison covers every member, so a switch added to the struct that is on in
    // a new record must also join the list above.
    EXPECT_TRUE(d.GetFeatures() == expected);
    EXPECT_TRUE(d.GetHXFeatures() == expected);
    EXPECT_FALSE(d.GetFeatures().FOutlookIntegration || d.GetFeatures().FQA || d.GetFeatures().FRaiseHand);
    EXPECT_FALSE(d.GetFeatures().FAudioFullDuplex);

    // The header gives the audio sources and the chat colour no initial value, so these two
    // results come from construction. Mask 5 is 1 + 4, two sources.
    EXPECT_EQ(5u, d.GetAudioSources().Mask());
    EXPECT_EQ(u"#000000", d.GetChatFontColor());
    EXPECT_EQ(12, d.GetChatFontSize());
    EXPECT_EQ(320, d.GetVideoWidth());
    EXPECT_EQ(15, d.GetAutoEnableMinutes());
    EXPECT_EQ(ctFullLayout, d.GetRecordLayout());
    EXPECT_EQ(32u, d.GetPrivileges().Mask()); // the base record was cleared as well
    EXPECT_EQ(4u, d.GetDN().size());
}

TEST(VCSConferenceData, FeatureSwitchesFollowTheSettings) {
    TVCSConferenceData d;
    // One switch goes from on to off and the other from off to on, so both directions are covered.
    // No call rereads the switches: changing the settings is enough.
    d.GetMeetingSettings().Overlay(Data(u"<elem name=\"FeatureVideo\">0</elem><elem name=\"FeatureQA\">1</elem>"),
                                   soMeeting, false);
    EXPECT_FALSE(d.GetFeatures().FVideo);
    EXPECT_TRUE(d.GetFeatures().FQA);
    EXPECT_TRUE(d.GetHXFeatures().FVideo); // the profile's switches follow the profile's settings only
    // A single value set directly must reach the switches just as an overlay does.
    d.GetProfileSettings().SetSettingValue(u"FeatureChat", false);
    EXPECT_FALSE(d.GetHXFeatures().FChat);
    EXPECT_TRUE(d.GetFeatures().FChat);

    TConferenceFeatures own;
    // Reading the same settings by hand must give the same switches as the record's own update.
    TVCSConferenceData::ReadConferenceFeatures(own, d.GetMeetingSettings());
    EXPECT_TRUE(own == d.GetFeatures());
    // The overlay had turned this one off, so the two sets now differ in exactly one switch.
    own.FVideo = true;
    EXPECT_TRUE(own != d.GetFeatures());

    // Resetting the settings must carry through to the switches: video returns to on, QA to off,
    // and the profile's chat to on.
    d.Clear();
    EXPECT_TRUE(d.GetFeatures().FVideo);
    EXPECT_FALSE(d.GetFeatures().FQA);
    EXPECT_TRUE(d.GetHXFeatures().FChat);
}

TEST(VCSConferenceData, ClearKeepsLayoutFullScreenAndAspectRatio) {
    TVCSConferenceData d;
    // The values set here differ from those of a new record; otherwise a kept field could not be
    // told from a reset one.
    d.SetLayout(loVideo);
    d.SetFullScreen(true);
    d.SetVideoDisplayAspectRatio(va16x9Cropped);
    // A single source, so the return to mask 5 after Clear is visible.
    d.SetAudioSources(TAudioSources{asPhone});
    d.SetChatFontColor(u"#FF0000");
    d.SetWaitingRoomState(wrClose);
    d.SetAllowMediaVolumeControl(true);
    d.Clear();
    EXPECT_EQ(loVideo, d.GetLayout());
    EXPECT_TRUE(d.GetFullScreen());
    EXPECT_EQ(va16x9Cropped, d.GetVideoDisplayAspectRatio());
    EXPECT_EQ(5u, d.GetAudioSources().Mask());
    EXPECT_EQ(u"#000000", d.GetChatFontColor());
    EXPECT_EQ(wrOpen, d.GetWaitingRoomState());
    // Clear covers this field even though IsDifferent leaves it out.
    EXPECT_FALSE(d.GetAllowMediaVolumeControl());
}

TEST(VCSConferenceData, AssignAndIsDifferent) {
    TVCSConferenceData a, b;
    a.SetCN(u"Town hall");
    a.SetVideoType(vtEveryone);
    a.SetMaxVideoFrames(10);
    a.SetAllowMediaVolumeControl(true);
    // Both features are on in a new record, so finding them off in the copy proves the settings
    // were carried over.
    a.GetMeetingSettings().Overlay(Data(u"<elem name=\"FeatureVideo\">0</elem>"), soMeeting, false);
    a.GetProfileSettings().Overlay(Data(u"<elem name=\"FeatureAudio\">0</elem>"), soProfile, false);
    EXPECT_TRUE(b.IsDifferent(&a));

    b.Assign(&a);
    EXPECT_EQ(u"Town hall", b.GetCN());
    EXPECT_EQ(vtEveryone, b.GetVideoType());
    EXPECT_EQ(10, b.GetMaxVideoFrames());
    EXPECT_TRUE(b.GetAllowMediaVolumeControl());
    EXPECT_FALSE(b.GetFeatures().FVideo); // through the settings' change handler
    EXPECT_FALSE(b.GetHXFeatures().FAudio);
    EXPECT_FALSE(b.IsDifferent(&a));

    b.SetAllowMediaVolumeControl(false); // not compared
    EXPECT_FALSE(b.IsDifferent(&a));
    b.SetChatFontColor(u"#000001");
    EXPECT_TRUE(b.IsDifferent(&a));
    // The colour is made equal again first; otherwise it alone would satisfy the last check and
    // the settings comparison would go untested.
    b.SetChatFontColor(a.GetChatFontColor());
    b.GetMeetingSettings().SetSettingValue(u"ShareLiveFrames", 3);
    EXPECT_TRUE(b.IsDifferent(&a));

    // Takes over a's base part, so the difference reported next cannot come from the base fields.
    TCommonConferenceData plain;
    plain.Assign(&a);
    EXPECT_TRUE(a.IsDifferent(&plain)); // a record without the running meeting's part
    b.Assign(&plain);                   // only the base part
    // The value from the earlier full copy survives; a reset would have given vtHosts.
    EXPECT_EQ(vtEveryone, b.GetVideoType());
}

// The server's conference data: the groups read together, each from a present leading key.
TEST(VCSConferenceData, ConferenceDataGroups) {
    TVCSConferenceData d;
    // Seeded so that the empty code expected later proves an overwrite and not merely an untouched
    // field.
    d.SetAudioConferenceCode(u"old code");
    d.SetDefaultMode(TGUID::NewGuid());
    const TGUID mode = TGUID::NewGuid();
    TModeTemplate preset;
    preset.SetName(u"Lecture");
    TRoomSystemContact contact;
    contact.SetContactId(u"c1");
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(3013, u"+1 555"); // the phone block: absent code and pin become empty
    w.SetUnicodeString(3015, u"4711");
    w.SetInteger(3090, cpIntercall); // the call provider with the Intercall block
    w.SetUnicodeString(3091, u"conf-9");
    w.SetInteger(3105, isStarting);
    w.SetUnicodeString(3100, u"code-1");
    w.SetGUID(3140, mode);
    w.SetByteArray(3142, preset.ToData());
    // A repeated key carries a list, one item per entry. The empty entry yields no template, so
    // the count below is 1, not 2.
    w.SetByteArray(3142, TBytes{});
    w.SetByteArray(3160, contact.ToData());
    w.SetByteArray(3160, contact.ToData()); // the same id again is not taken twice
    w.SetInteger(3174, 3);
    // This key defines RoomLimit as an integer with default 40, and 3053 supplies the meeting's
    // value 12. The record must end up with 12, held as a number.
    w.SetByteArray(3054, CompressBytes(UTF8Bytes(String(u"<settings><s name=\"RoomLimit\" typeBase=\"Integer\"") +
                                                 u" ruleName=\"STANDARD\" default=\"40\"/></settings>")));
    w.SetByteArray(3053, CompressBytes(Data(u"<elem name=\"RoomLimit\">12</elem>")));
    d.ApplyConferenceData(TvxExtensibleStringGetter(w.ToByteArray()));

    EXPECT_EQ(d.GetAudioPhoneNumber(), u"+1 555");
    EXPECT_EQ(d.GetAudioConferenceCode(), u"");
    EXPECT_EQ(d.GetAudioAttendeePin(), u"4711");
    EXPECT_EQ(d.GetCallProvider(), cpIntercall);
    EXPECT_EQ(d.GetCallProviderConferenceID(), u"conf-9");
    EXPECT_EQ(d.IntercallData.State, isStarting);
    EXPECT_EQ(d.IntercallData.ConferenceCode, u"code-1");
    EXPECT_EQ(d.GetDefaultMode(), mode);
    ASSERT_EQ(d.GetModeTemplates().GetCount(), 1);
    EXPECT_EQ(d.GetModeTemplates().GetItem(0)->GetName(), u"Lecture");
    EXPECT_EQ(d.GetRoomSystemContacts().Count(), 1);
    EXPECT_EQ(d.GetRoomSystemLicenseCount(), 3);
    EXPECT_EQ(d.GetMeetingSettings().GetSettingValue(u"RoomLimit"), TClientSettingValue(12));
    // A new record has a four-character value here, and the payload carries none, so the field is
    // emptied and not kept.
    EXPECT_EQ(d.GetDN(), u""); // always assigned

    // A payload without the leading keys leaves every group as it was.
    d.ApplyConferenceData(TvxExtensibleStringGetter(TBytes{}));
    // The pin stays because the phone block's leading key is absent; in the first payload that key
    // was present, which is why the missing code was emptied.
    EXPECT_EQ(d.GetAudioAttendeePin(), u"4711");
    EXPECT_EQ(d.IntercallData.ConferenceCode, u"code-1");
    EXPECT_EQ(d.GetModeTemplates().GetCount(), 1);
    EXPECT_EQ(d.GetMeetingSettings().GetSettingValue(u"RoomLimit"), TClientSettingValue(12));
}
