/*
 * Pins down the conference value types by checking ordinals, bit masks, session equality and
 * hashing, recorder ID wrapping and payload round trips. The enumeration checks run at compile
 * time, so a shifted ordinal stops the build, while the rest are independent GoogleTest cases that
 * share little beyond a small GUID builder. The recording case also reads its payload through the
 * extensible-string getter, which ties type ids and values to the encoding itself and not just to
 * a matching pair of methods.
 */
#include "common/vxConferenceTypes.h"

#include <gtest/gtest.h>

#include "common/vxClasses.h"
#include "common/vxExtensibleStrings.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Fills the 16 bytes in memory order with First, First + 1 and so on, so Guid(0) holds 00 to 0F,
// the input that the hash test needs.
TGUID Guid(uint8_t First) {
    TGUID g;
    uint8_t* p = reinterpret_cast<uint8_t*>(&g);
    for (int i = 0; i < 16; ++i)
        p[i] = uint8_t(First + i);
    return g;
}

} // namespace

// The ordinals travel on the wire: the last member of each enumeration pins its order's length.
static_assert(ulHost == 2 && int(TDefaultRole::Participant) == 3 && ukProxy == 5 && uttUnknown == 4);
// These ordinals are also bit positions in the set masks tested below, so moving a member changes
// the stored masks too.
static_assert(prViewParticipantList == 5 && prViewParticipantPhoneNumbers == 15 && wsExpel == 2);
static_assert(wrMaxNumberLimited == 2 && rgOpen == 2 && atOffForEveryone == 3 && asCallProvider == 2);
static_assert(asUnmuted == 2 && abWideBand == 1 && actCallProvider == 2 && dtAlreadyDialedIn == 3);
static_assert(vtOffForEveryone == 3 && vsPlaying == 3 && vrsPlay == 2 && vpHighest == 4 && vqCrisp == 1);
static_assert(va16x9Cropped == 4 && shPresentation == 8 && stJpg == 2 && dsOptimize == 1);
static_assert(int(TLiveShareStopReason::ByTargetDisappearance) == 1 && loClassic == 6 && fwsHidden == 3);
static_assert(ctFullLayout == 2 && int(TRecordingState::Resuming) == 6 && ramHostAndAttendeeJoin == 2);
static_assert(csaWillUnassociate == 4 && rtMonthly == 3 && cmtDenyMessage == 6 && ctNone == 2);
static_assert(mlPersonal == 3 && int(TScheme::SchemeHttps) == 1 && vmAECM == 1);
static_assert(int(TNetworkTool::ntRouting) == 3 && ptH323 == 4 && dmPCM == 1 && cpIntercall == 1);
static_assert(isFailed == 6 && stDialOutFailed == 8 && sizeof(TPrivilege) == 1 && sizeof(TicState) == 1);

TEST(ConferenceTypes, SetsTravelAsBitMasks) {
    // Ordinal n becomes bit n: prViewParticipantList is 5, and 1 << 5 is 32.
    EXPECT_EQ(32u, cDefaultPrivileges.Mask());
    // Bits 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(5u, (TAudioSources{asVoIP, asCallProvider}.Mask()));
    EXPECT_EQ(0x8001u, (TPrivileges{prSave, prViewParticipantPhoneNumbers}.Mask()));
    EXPECT_EQ(0x14u, (TRoomSystemProtocolTypes{ptSIP, ptH323}.Mask()));
}

TEST(SessionUID, SameSessionUIDRules) {
    const TGUID none{}, a = Guid(1), b = Guid(2);
    const struct {
        TSessionUID L, R;
        bool Same;
    } cases[] = {
        {{7, none}, {7, none}, true}, {{7, a}, {7, none}, true}, // a null UUID on either side: the UIDs decide
        {{7, none}, {7, b}, true},    {{7, a}, {8, none}, false},
        {{7, a}, {9, a}, true}, // equal UUIDs: the UIDs are ignored
        {{7, a}, {7, b}, false},
    };
    // The function and both operators must agree. The relation is not transitive: {7, a} matches
    // {7, none} and that matches {7, b}, yet {7, a} and {7, b} differ.
    for (const auto& c : cases) {
        EXPECT_EQ(c.Same, SameSessionUID(c.L, c.R)) << c.L.UID << "/" << c.R.UID;
        EXPECT_EQ(c.Same, c.L == c.R);
        EXPECT_EQ(!c.Same, c.L != c.R);
    }
}

TEST(SessionUID, HashOfTheGuidBytes) {
    // lookup3 hashlittle of the bytes 00..0F with initial value 0 is 0x5E84EAFC; the low 28 bits remain.
    EXPECT_EQ(0x0E84EAFC, SessionUIDHash(Guid(0)));
    for (int i = 0; i < 200; ++i) {
        // The UID of a new session is derived from its UUID, so hashing the UUID again must
        // reproduce it, within 0 to 2^28 - 1.
        const TSessionUID id = NewSessionUID();
        EXPECT_FALSE(id.UUID.IsEmpty());
        EXPECT_EQ(SessionUIDHash(id.UUID), id.UID);
        EXPECT_GE(id.UID, 0);
        EXPECT_LT(id.UID, 1 << 28);
    }
    EXPECT_NE(NewSessionUID().UUID, NewSessionUID().UUID);
}

TEST(SessionUID, ComparerKeysADictionary) {
    // Repeated calls hand out the same comparer instance.
    auto comparer = TSessionUID::TSessionUIDComparer::Default();
    EXPECT_EQ(comparer, TSessionUID::TSessionUIDComparer::Default());
    TvxDictionary<TSessionUID, int> participants(comparer);
    const TSessionUID joined = NewSessionUID();
    participants.Add(joined, 1);
    int v = 0;
    // This lookup works because the hash code is the UID alone. A hash that included the UUID
    // would separate two keys that compare equal.
    EXPECT_TRUE(participants.TryGetValue(TSessionUID{joined.UID, TGUID{}}, v)); // known by its UID alone
    EXPECT_EQ(1, v);
    // The hash code matches here, but two different UUIDs that are not null make the keys unequal.
    EXPECT_FALSE(participants.TryGetValue(TSessionUID{joined.UID, Guid(3)}, v));
    EXPECT_EQ(joined.UID, comparer->GetHashCode(joined));
}

// Wrapping applies to the recorder ID in either letter case and leaves other text alone.
// Unwrapping ignores the case of the prefix, stops at the first "]" and drops what follows it.
TEST(SessionUID, WrapAndUnwrapTheRecorderID) {
    const String id = cServerRecorderSessionID;
    const String lower = LowerCase(id);
    EXPECT_EQ(u"SR[" + id + u"]", WrapSessionID(id));
    EXPECT_EQ(u"SR[" + lower + u"]", WrapSessionID(lower));
    const struct {
        String Text, Unwrapped;
    } cases[] = {
        {u"SR[" + lower + u"]", lower},
        {u"sr[" + id + u"]tail", id},
        {u"SR[" + id, u"SR[" + id}, // no "]" after it
        {u"SR[]", u""},
        {u"SR[a]b]", u"a"},
        {u"X" + id, u"X" + id},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Unwrapped, UnwrapSessionID(c.Text)) << UTF8Encode(c.Text);
    EXPECT_EQ(u"CN=someone", WrapSessionID(u"CN=someone"));
    EXPECT_EQ(u"SR[x]", WrapSessionID(u"SR[x]"));
}

TEST(RecordingParams, DefaultsAndPayload) {
    TRecordingParams p;
    p.SetDefaults();
    EXPECT_TRUE(p.ContentID.IsEmpty());
    EXPECT_EQ(ctFullLayout, p.Layout);
    EXPECT_EQ(640, p.VideoWidth);
    EXPECT_EQ(480, p.VideoHeight);
    EXPECT_EQ(5, p.VideoFrameRate);
    EXPECT_EQ(500, p.VideoBitrateKbps);
    EXPECT_EQ(48000, p.AudioBitrateKbps);

    p.ContentID = Guid(9);
    p.ContentCN = u"Réunion.mp4";
    p.Layout = ctShare;
    p.VideoWidth = 1920;
    p.VideoHeight = 1080;
    TRecordingParams q;
    // The accented letter in ContentCN makes the round trip cover text outside ASCII.
    q.FromData(p.ToData());
    EXPECT_EQ(p.ContentID, q.ContentID);
    EXPECT_EQ(p.ContentCN, q.ContentCN);
    EXPECT_EQ(ctShare, q.Layout);
    EXPECT_EQ(1920, q.VideoWidth);
    EXPECT_EQ(1080, q.VideoHeight);
    EXPECT_EQ(5, q.VideoFrameRate);
    EXPECT_EQ(48000, q.AudioBitrateKbps);
    // Reading by raw type id fixes 7620 as the width and 7610 as the layout, which a round trip
    // alone would not notice.
    const TvxExtensibleStringGetter r(p.ToData());
    EXPECT_EQ(1920, r.GetInteger(7620));
    EXPECT_EQ(ctShare, r.GetInteger(7610));

    // An empty payload overwrites the earlier values with zeros and empty text. It does not bring
    // back SetDefaults, so the width is 0 and not 640.
    q.FromData({});
    EXPECT_TRUE(q.ContentID.IsEmpty());
    EXPECT_TRUE(q.ContentCN.empty());
    EXPECT_EQ(ctVideos, q.Layout);
    EXPECT_EQ(0, q.VideoWidth);
    EXPECT_EQ(0, q.AudioBitrateKbps);
}

TEST(IntercallData, ClearAndAssignKeepTheirOwnDateTime) {
    TvxDateTime mine, theirs;
    TIntercallData a, b;
    a.ProcessedAt = &mine;
    b.ProcessedAt = &theirs;
    b.State = isContextCreated;
    b.Pin = u"1234";
    b.TollFree = true;
    b.Status = 3;
    // Differs from the cleared value 1, so the check after Clear shows a real reset.
    b.Announcement = 0;
    theirs.SetUTCDateTime(EncodeDate(2021, 7, 1));
    // Assign copies the date through the pointers, so each object keeps pointing at its own
    // TvxDateTime.
    a.Assign(b);
    EXPECT_EQ(&mine, a.ProcessedAt);
    EXPECT_EQ(EncodeDate(2021, 7, 1), mine.GetUTCDateTime());
    EXPECT_EQ(isContextCreated, a.State);
    EXPECT_EQ(u"1234", a.Pin);
    EXPECT_TRUE(a.TollFree);
    a.Clear();
    EXPECT_EQ(&mine, a.ProcessedAt);
    EXPECT_EQ(isUnknown, a.State);
    EXPECT_TRUE(a.Pin.empty());
    EXPECT_FALSE(a.TollFree);
    EXPECT_EQ(0, a.Status);
    EXPECT_EQ(1, a.Announcement);
    EXPECT_EQ(255, TIntercallUserData{}.RoleType);
}
