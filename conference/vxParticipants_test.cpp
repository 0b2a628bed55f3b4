// The participant list on its own: records applied key by key, identities, device lists that keep their
// objects, the ordered raised-hand list and the defaults for unknown participants.
#include "conference/vxParticipants.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/vxExtensibleStrings.h"

namespace {

// The keys land in the payload in the order lFill sets them, and the list applies them in that
// order. Setting one key twice writes two entries, which is how the tests report a list of devices
// or cameras.
TBytes Record(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

// Payload of one audio device, to be nested under key 1210. The description is derived from lId,
// so two calls with the same arguments give devices equal in all five fields, as the kept-object
// test needs.
TBytes Device(const String& lId, int32_t lType = 4) {
    return Record([&](auto& w) {
        w.SetUnicodeString(1220, lId);
        w.SetUnicodeString(1221, lId + u" description");
        w.SetInteger(1223, lType);
    });
}

const String cBob = u"cn=Bob,o=example";

} // namespace

TEST(Participants, RecordChangesOnlyTheKeysItCarries) {
    TConferenceUsers users;
    ASSERT_TRUE(users.Add(cBob));
    // The refused second Add leaves one record, which the lookups below reach in either spelling.
    EXPECT_FALSE(users.Add(u"CN=BOB,O=EXAMPLE")); // DNs ignore case
    users.Update(cBob, Record([](auto& w) {
                     w.SetUnicodeString(1001, u"Bob");
                     w.SetInteger(1003, ulHost);
                     w.SetInteger(1005, 0x21);
                     w.SetInteger(1213, 300);
                     w.SetInteger(1300, vsPlaying);
                     w.SetInteger(1007, 0x101); // a byte-sized set keeps the low byte
                 }));
    // This record carries the name alone, so the level, privileges, volume and states checked next
    // can only come from the first one.
    users.Update(cBob, Record([](auto& w) { w.SetUnicodeString(1001, u"Robert"); }));
    EXPECT_EQ(users.GetCN(u"CN=bob,o=example"), u"Robert");
    EXPECT_EQ(users.GetLevel(cBob), ulHost);
    EXPECT_EQ(users.GetPrivileges(cBob).Mask(), 0x21u);
    EXPECT_EQ(users.GetAudioRecordingVolume(cBob), 300);
    // No record sent a playback volume, so this is the field's initial 65535.
    EXPECT_EQ(users.GetAudioPlaybackVolume(cBob), 65535);
    EXPECT_EQ(users.GetVideoState(cBob), vsPlaying);
    // 0x101 & 0xFF = 0x01.
    EXPECT_EQ(users.GetKind(cBob).Mask(), 1u);

    // Audio disabled hides the state and the conference type, whatever they hold.
    users.Update(cBob, Record([](auto& w) {
                     w.SetInteger(1200, asUnmuted);
                     w.SetInteger(1225, actVoIP);
                     w.SetBoolean(1203, false);
                 }));
    EXPECT_EQ(users.GetAudioState(cBob), asUnknown);
    EXPECT_EQ(users.GetAudioConferenceType(cBob), actNone);
    // Only the flag changes here. The asUnmuted stored while audio was disabled shows again, so
    // disabling hides the state and does not erase it.
    users.SetAudioEnabled(cBob, true);
    EXPECT_EQ(users.GetAudioState(cBob), asUnmuted);
}

TEST(Participants, UnknownParticipantsGiveTheDefaults) {
    TConferenceUsers users;
    const String who = u"nobody";
    // The default identity carries UID -1, and GetLowestUID gives the same for a list without
    // participants.
    EXPECT_EQ(users.GetUID(who).UID, -1);
    EXPECT_EQ(users.GetLowestUID().UID, -1);
    EXPECT_EQ(users.GetAudioRecordingVolume(who), 65535);
    EXPECT_EQ(users.GetAudioPlaybackVolume(who), 65535);
    EXPECT_EQ(users.GetTerminalType(who), uttUnknown);
    // The lookup gives a null pointer here, not an empty list, so callers must check before using
    // it.
    EXPECT_EQ(users.GetAudioRecordingDevices(who), nullptr);
    EXPECT_FALSE(users.Delete(who));
    TIntercallUserData ic;
    // Filled in beforehand to show that a failed lookup leaves the caller's structure untouched.
    ic.Name = u"kept";
    EXPECT_FALSE(users.GetIntercall(who, ic));
    EXPECT_EQ(ic.Name, u"kept");
}

TEST(Participants, IdentitiesIndexTheParticipant) {
    TConferenceUsers users;
    users.Add(cBob);
    users.Add(u"carol");
    const TGUID guid = TGUID::NewGuid();
    // Without key 1010 the GUID stays null, so the index entry is UID 7 with the null GUID, which
    // GetDN(int32_t) looks up.
    users.Update(cBob, Record([](auto& w) { w.SetInteger(1002, 7); }));
    EXPECT_EQ(users.GetDN(7), cBob); // the UID with the null GUID
    // The new UID and GUID arrive in one record and add a second index entry for the same
    // participant.
    users.Update(cBob, Record([&](auto& w) {
                     w.SetInteger(1002, 9);
                     w.SetGUID(1010, guid);
                 }));
    users.Update(u"carol", Record([](auto& w) { w.SetInteger(1002, 8); }));
    EXPECT_EQ(users.GetDN(TSessionUID{9, guid}), cBob);
    EXPECT_EQ(users.GetDN(7), cBob); // the earlier identity stays until the participant goes
    // The current UIDs are 9 and 8. The 7 still in the index does not count, or the result would
    // be 7.
    EXPECT_EQ(users.GetLowestUID().UID, 8);
    // The identity index holds plain pointers to the participants, so Delete has to drop the old
    // entry as well as the current one; one left behind would point to a freed object.
    EXPECT_TRUE(users.Delete(cBob));
    EXPECT_EQ(users.GetDN(7), u"");
    EXPECT_EQ(users.GetDN(TSessionUID{9, guid}), u"");
    EXPECT_EQ(users.GetDN(8), u"carol");

    // A participant whose identity is not known yet takes nobody else's with it.
    users.Add(u"dan");
    // carol moves to UID 0 with a GUID while dan has reported no identity. Removing dan must leave
    // carol's entry in the index.
    users.Update(u"carol", Record([&](auto& w) {
                     w.SetInteger(1002, 0);
                     w.SetGUID(1010, guid);
                 }));
    EXPECT_TRUE(users.Delete(u"dan"));
    EXPECT_EQ(users.GetDN(TSessionUID{0, guid}), u"carol");
}

TEST(Participants, DeviceListsKeepTheObjectsReportedAgain) {
    TConferenceUsers users;
    users.Add(cBob);
    users.Update(cBob, Record([](auto& w) {
                     w.SetUnicodeString(1211, u"mic-a");
                     w.SetByteArray(1210, Device(u"mic-a"));
                     w.SetByteArray(1210, Device(u"mic-b"));
                 }));
    // Fetched once and used to the end of the test: the list object lives as long as its
    // participant and updates change only its content.
    TConferenceUserAudioDevices* list = users.GetAudioRecordingDevices(cBob);
    ASSERT_EQ(list->Count(), 2);
    // The list owns the device; this pointer stays valid only while later records report an equal
    // one.
    TConferenceUserAudioDevice* b = list->GetItem(1);
    users.Update(cBob, Record([](auto& w) {
                     // mic-b equals the held device and keeps its object, mic-a is not reported
                     // and goes, and the order becomes mic-b, mic-c.
                     w.SetByteArray(1210, Device(u"mic-b"));
                     w.SetByteArray(1210, Device(u"mic-c", 42)); // an unknown type becomes adtUnknown
                 }));
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(0), b); // the very same object, now first as reported
    EXPECT_EQ(list->GetItem(1)->GetIdentifier(), u"mic-c");
    EXPECT_EQ(list->GetItem(1)->GetDeviceType(), adtUnknown);
    EXPECT_EQ(list->GetItem(2), nullptr);

    // A record without a list keeps it while a current device is named, and clears it once none is.
    users.Update(cBob, Record([](auto& w) { w.SetInteger(1213, 5); }));
    EXPECT_EQ(list->Count(), 2);
    // An empty name leaves no current device, and with no 1210 entry in the record the list is
    // emptied.
    users.Update(cBob, Record([](auto& w) { w.SetUnicodeString(1211, u""); }));
    EXPECT_EQ(list->Count(), 0);
}

TEST(Participants, CameraAndInputLists) {
    struct TCase {
        const char* Name;
        std::function<void(TvxExtensibleStringSetter&)> Fill;
        std::vector<String> Devices, Inputs;
    } const cases[] = {
        {"empty camera empties both", [](auto& w) { w.SetUnicodeString(1321, u""); }, {}, {}},
        {"new camera and list, no inputs",
         [](auto& w) {
             // Naming a camera drops the old input in1, and as no 1340 follows, the inputs end up
             // empty.
             w.SetUnicodeString(1321, u"cam2");
             w.SetUnicodeString(1320, u"cam1");
             w.SetUnicodeString(1320, u"cam2");
         },
         {u"cam1", u"cam2"},
         {}},
        {"inputs after the camera stay",
         [](auto& w) {
             // No 1320 entry comes, so both cameras stay. The camera name drops in1 and the later
             // 1340 entry starts the new input list, so the order of the two keys matters.
             w.SetUnicodeString(1321, u"cam1");
             w.SetUnicodeString(1340, u"in2");
         },
         {u"cam0", u"cam1"},
         {u"in2"}},
    };
    for (const TCase& c : cases) {
        // A new list per case, so that each starts from cam0, cam1 and in1 and not from what the
        // case before left.
        TConferenceUsers users;
        users.Add(cBob);
        users.Update(cBob, Record([](auto& w) {
                         w.SetUnicodeString(1320, u"cam0");
                         w.SetUnicodeString(1320, u"cam1");
                         w.SetUnicodeString(1340, u"in1");
                     }));
        users.Update(cBob, Record(c.Fill));
        EXPECT_EQ(users.GetVideoDevices(cBob), c.Devices) << c.Name;
        EXPECT_EQ(users.GetVideoInputs(cBob), c.Inputs) << c.Name;
    }
}

TEST(Participants, VoiceStrength) {
    TConferenceUsers users;
    users.Add(cBob);
    // One below the strong limit of 2000, so no time is stored. The average starts at 0 and
    // becomes (1999 + 0) / 2 = 999.
    users.AddAudioPacket(cBob, 1999);
    EXPECT_EQ(users.GetAudioLastStrongPacket(cBob), TDateTime());
    EXPECT_EQ(users.GetAudioStrength(cBob), 999);
    users.AddAudioPacket(cBob, 2000);
    EXPECT_NE(users.GetAudioLastStrongPacket(cBob), TDateTime());
    // Halves truncate toward zero: (-3 + 50) / 2 = 23 and (-3 + 0) / 2 = -1.
    TConferenceUsers fresh;
    // Separate lists are used because the average carries over from packet to packet. Here 100
    // first gives 50, the value the next packet is averaged with.
    fresh.Add(cBob);
    fresh.AddAudioPacket(cBob, 100);
    fresh.AddAudioPacket(cBob, -3);
    EXPECT_EQ(fresh.GetAudioStrength(cBob), 23);
    TConferenceUsers zero;
    zero.Add(cBob);
    zero.AddAudioPacket(cBob, -3);
    // A right shift in place of the division would give -2 here.
    EXPECT_EQ(zero.GetAudioStrength(cBob), -1);
}

TEST(Participants, RaisedHandsAreOrderedAndIgnoreCase) {
    TConferenceUsers users;
    // Only bob is a participant; dave and carol raise hands without a record, which matters for
    // DeleteAllRaisedUsers below.
    users.Add(u"bob");
    EXPECT_TRUE(users.AddRaisedUser(u"dave", u"Dave"));
    EXPECT_TRUE(users.AddRaisedUser(u"Bob", u"Bob"));
    EXPECT_TRUE(users.AddRaisedUser(u"carol", u"Carol"));
    // A duplicate is refused whatever its case, and the first entry keeps its name, as the CN
    // check below shows.
    EXPECT_FALSE(users.AddRaisedUser(u"BOB", u"again"));
    // Sorted by DN, not in the order the hands went up.
    EXPECT_EQ(users.GetRaisedUserDNs(), (std::vector<String>{u"Bob", u"carol", u"dave"}));
    EXPECT_EQ(users.GetRaisedUserCN(u"bob"), u"Bob");
    // Only participants' hands go down.
    users.DeleteAllRaisedUsers();
    EXPECT_EQ(users.GetRaisedUserDNs(), (std::vector<String>{u"carol", u"dave"}));
    EXPECT_TRUE(users.DeleteRaisedUser(u"DAVE"));
    EXPECT_FALSE(users.DeleteRaisedUser(u"dave"));
}
