/*
 * Pins down how the meeting record, its templates and its room-system entries behave: default
 * values, what clearing and assigning keep, what counts as a difference, and the exact payload and
 * XML they produce. Payload tests fix the order of the entry ids and then read the bytes back,
 * because a round trip alone would not notice a changed order. Everything runs on records built in
 * memory, with small helpers supplying recognisable GUIDs, contacts and the list of entry ids in a
 * payload.
 */
#include "common/vxConferenceTypes.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/vxExtensibleStrings.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Fills the GUID with sixteen consecutive byte values in memory order, so Guid(1) holds 1 to 16.
// Different arguments give different GUIDs, and none of them is the empty one, which lets a test
// tell a kept id from a cleared or mixed-up one.
TGUID Guid(uint8_t First) {
    TGUID g;
    uint8_t* p = reinterpret_cast<uint8_t*>(&g);
    for (int i = 0; i < 16; ++i)
        p[i] = uint8_t(First + i);
    return g;
}

// The type ids of a payload's entries, in payload order.
std::vector<int> EntryIds(const TBytes& Data) {
    std::vector<int> ids;
    size_t i = 0;
    while (i + 2 <= Data.size()) {
        // An entry starts with a little-endian 16-bit head: the low 13 bits are the id, bits 13
        // and 14 the number of length bytes that follow. The bytes 58 22 02 AA BB give the head
        // 0x2258, so the width is 1, the id 0x0258 = 600 and the length 2, and the next entry
        // starts right after BB.
        const unsigned head = Data[i] | (Data[i + 1] << 8);
        const int width = (head >> 13) & 3;
        i += 2;
        size_t length = 0;
        // The length is little-endian too. A width of 0 leaves it at 0, and the entry then
        // consists of its head alone.
        for (int k = 0; k < width && i < Data.size(); ++k)
            length |= size_t(Data[i++]) << (8 * k);
        ids.push_back(int(head & 0x1FFF));
        i += length;
    }
    return ids;
}

TRoomSystemContact* Contact(const String& Id, const String& Name, const String& Address,
                            TRoomSystemProtocolType Protocol, TDateTime LastUsed = TDateTime()) {
    // The contact is allocated with new because the address lists take over what they accept; a
    // contact that Add refuses still has to be freed by the test. With LastUsed left out, the
    // contact counts as never used.
    auto* c = new TRoomSystemContact;
    c->SetContactId(Id);
    c->SetName(Name);
    c->SetAddress(Address);
    c->SetProtocol(Protocol);
    c->SetLastUsed(LastUsed);
    return c;
}

} // namespace

// The templates travel in one fixed key order; reading the bytes back gives the same record.
TEST(Templates, WireOrderAndRoundTrip) {
    TModeTemplate mode;
    mode.SetModeTemplateID(Guid(7));
    mode.SetDN(u"CN=mode");
    mode.SetName(u"Lecture");
    mode.SetLevel(TModeLevel(2));
    mode.SetAudioSelfControl(false);
    mode.SetMaxVideoWidth(1280);
    mode.SetPrivileges(TPrivileges::FromMask(0x0105));
    mode.SetDefaultRole(TDefaultRole(1));
    // The expected bytes are built by hand in ascending key order. Fields the test never set are
    // listed with their defaults, such as 704 and 709, because the template writes every entry and
    // does not skip zeros.
    TvxExtensibleStringSetter w;
    w.SetGUID(700, Guid(7));
    w.SetUnicodeString(701, u"CN=mode");
    w.SetUnicodeString(702, u"Lecture");
    w.SetInteger(703, 2);
    w.SetInteger(704, int32_t(atHosts));
    w.SetBoolean(705, false);
    w.SetInteger(706, int32_t(vtHosts));
    w.SetBoolean(707, true);
    w.SetInteger(708, 1280);
    w.SetInteger(709, 0);
    w.SetInteger(710, int32_t(loStyle1));
    // The mask 0x0105 has bits 0, 2 and 8 set, which are the ordinals of prSave, prAnnotate and
    // prViewAnyPage. Moving a value in that enumeration changes what stored masks mean.
    w.SetInteger(711, 0x0105);
    w.SetInteger(712, 1);
    EXPECT_EQ(mode.ToData(), w.ToByteArray());
    TModeTemplate back;
    back.FromData(mode.ToData());
    EXPECT_EQ(back.ToData(), mode.ToData());

    TMessageTemplate message;
    message.SetMessageTemplateID(Guid(1));
    message.SetPreviewMessageTemplateID(Guid(2));
    message.SetSubject(u"Invitation");
    message.SetIsDefault(true);
    TvxExtensibleStringSetter m;
    m.SetGUID(600, Guid(1));
    // Entry 607 comes second, between 600 and 601, so the message template's order is not the
    // numeric one. The empty name and message are still written, as empty strings under 601 and
    // 604.
    m.SetGUID(607, Guid(2));
    m.SetUnicodeString(601, u"");
    m.SetInteger(602, int32_t(cmtAll));
    m.SetUnicodeString(604, u"");
    m.SetUnicodeString(605, u"Invitation");
    m.SetInteger(606, int32_t(ctText));
    m.SetBoolean(609, true);
    EXPECT_EQ(message.ToData(), m.ToByteArray());
    TMessageTemplate copy;
    copy.Assign(&message);
    EXPECT_EQ(copy.ToData(), message.ToData());
}

TEST(CommonConferenceData, NewRecordDefaults) {
    TCommonConferenceData d;
    // A new record makes up a DN of one capital letter and three digits, for example "K042".
    ASSERT_EQ(4u, d.GetDN().size());
    EXPECT_TRUE(d.GetDN()[0] >= u'A' && d.GetDN()[0] <= u'Z');
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(IsAsciiDigit(d.GetDN()[i])) << UTF8Encode(d.GetDN());
    EXPECT_FALSE(d.GetConferenceID().IsEmpty());
    for (int32_t limit : {d.GetMaxVideos(), d.GetMaxAudios(), d.GetMaxHosts(), d.GetMaxPresenters()})
        EXPECT_EQ(2147483647, limit);
    EXPECT_EQ(0, d.GetMaxLiveFrames());
    EXPECT_TRUE(d.GetEnabled());
    // 32 is bit 5, the ordinal of prViewParticipantList, so a new record starts with exactly
    // cDefaultPrivileges.
    EXPECT_EQ(32u, d.GetPrivileges().Mask());
    EXPECT_EQ(-1, d.GetInviteReminder());
    EXPECT_EQ(-1, d.GetRegionID());
    EXPECT_TRUE(d.GetIsUserMeeting());
    EXPECT_EQ(TDefaultRole::Password, d.GetDefaultRole());
    EXPECT_EQ(GetLocalTimeZoneID(), d.GetTimeZone());
    EXPECT_FALSE(d.GetCulture().empty());
    EXPECT_EQ(1, d.IntercallData.Announcement);
    ASSERT_NE(nullptr, d.IntercallData.ProcessedAt);
    // A second record made at this moment must get another ConferenceID, so the id is generated
    // for each record and is not a fixed default.
    EXPECT_NE(TCommonConferenceData().GetConferenceID(), d.GetConferenceID());
}

TEST(CommonConferenceData, ClearKeepsWhatItKeeps) {
    TCommonConferenceData d;
    // Every field set from here to the list entries differs from its default, so that after Clear
    // a kept value and a reset value can be told apart. The first group, up to the start time, is
    // expected to survive, the rest to go back to defaults.
    d.SetOwnerAccountID(Guid(1));
    d.SetOrganizationID(Guid(2));
    d.SetHostName(u"meet.example");
    d.SetScheme(TScheme::SchemeHttps);
    d.SetReplyTo(u"host@example");
    d.SetWatermark({1, 2, 3});
    d.SetDefaultMode(Guid(3));
    d.SetSelectedMode(Guid(4));
    d.Ads.push_back(TAd{0.5f, u"https://ad", {9}, u"png"});
    d.GetStart()->SetUTCDateTime(EncodeDate(2021, 7, 1));
    d.SetCN(u"Weekly");
    d.SetDuration(60);
    d.SetMaxVideos(4);
    d.SetPrivileges(TPrivileges{prChat});
    d.SetEmailInviteID(Guid(5));
    d.SetProductLogoData({7});
    d.IntercallData.Pin = u"99";
    d.GetMessageTemplates().Add(new TMessageTemplate);
    d.GetModeTemplates().Add(new TModeTemplate);
    d.GetRoomSystemContacts().Add(Contact(u"c1", u"Room", u"sip:room@example", ptSIP));
    d.GetRoomSystemDialInInfos().Add(TRoomSystemDialInInfo{{u"a"}, u"CN=r", true});
    // The id has to be read before Clear, which gives the record a new ConferenceID instead of
    // emptying it.
    const TGUID before = d.GetConferenceID();

    d.Clear();
    EXPECT_EQ(Guid(1), d.GetOwnerAccountID());
    EXPECT_EQ(Guid(2), d.GetOrganizationID());
    EXPECT_EQ(u"meet.example", d.GetHostName());
    EXPECT_EQ(TScheme::SchemeHttps, d.GetScheme());
    EXPECT_EQ(u"host@example", d.GetReplyTo());
    EXPECT_EQ((TBytes{1, 2, 3}), d.GetWatermark());
    EXPECT_EQ(Guid(3), d.GetDefaultMode());
    EXPECT_EQ(Guid(4), d.GetSelectedMode());
    EXPECT_EQ(1u, d.Ads.size());
    // The start time survives although the duration next to it goes back to 0, so a cleared record
    // keeps its moment but not its length.
    EXPECT_EQ(EncodeDate(2021, 7, 1), d.GetStart()->GetUTCDateTime());

    EXPECT_NE(before, d.GetConferenceID());
    EXPECT_TRUE(d.GetCN().empty());
    EXPECT_EQ(0, d.GetDuration());
    EXPECT_EQ(2147483647, d.GetMaxVideos());
    EXPECT_EQ(32u, d.GetPrivileges().Mask());
    EXPECT_TRUE(d.GetEmailInviteID().IsEmpty());
    EXPECT_TRUE(d.GetProductLogoData().empty());
    EXPECT_TRUE(d.IntercallData.Pin.empty());
    EXPECT_EQ(0, d.GetMessageTemplates().GetCount());
    EXPECT_EQ(0, d.GetModeTemplates().GetCount());
    EXPECT_EQ(0, d.GetRoomSystemContacts().Count());
    EXPECT_TRUE(d.GetRoomSystemDialInInfos().GetInfos().empty());
}

TEST(CommonConferenceData, TimesFollowTheMeetingZone) {
    TCommonConferenceData d;
    d.SetTimeZone(u"Tokyo Standard Time");
    d.GetStart()->SetUTCDateTime(EncodeDateTime(2021, 7, 1, 12, 0, 0, 0));
    // Tokyo is nine hours ahead of UTC all year, so 12:00 UTC reads as 21:00.
    EXPECT_EQ(EncodeDateTime(2021, 7, 1, 21, 0, 0, 0), d.GetStart()->GetDateTime());
    d.IntercallData.ProcessedAt->SetUTCDateTime(EncodeDateTime(2021, 7, 1, 12, 0, 0, 0));
    d.SetTimeZone(u"W. Europe Standard Time");
    // Changing the zone keeps the UTC moment and moves the local reading: 12:00 UTC is 14:00 in
    // western Europe in July, when summer time adds a second hour. The provider's ProcessedAt has
    // to follow the meeting zone as well, although it sits in a nested record.
    EXPECT_EQ(EncodeDateTime(2021, 7, 1, 14, 0, 0, 0), d.GetStart()->GetDateTime());
    EXPECT_EQ(EncodeDateTime(2021, 7, 1, 14, 0, 0, 0), d.IntercallData.ProcessedAt->GetDateTime());
    // The opposite direction: a local time is set and the UTC time derived. In December the offset
    // is one hour, so 9:00 becomes 8:00, which shows that the offset depends on the date and not
    // just on the zone.
    d.GetCreated()->SetDateTime(EncodeDateTime(2021, 12, 1, 9, 0, 0, 0));
    EXPECT_EQ(EncodeDateTime(2021, 12, 1, 8, 0, 0, 0), d.GetCreated()->GetUTCDateTime());
}

TEST(CommonConferenceData, AssignKeepsTheReceiversListsAndObjects) {
    TCommonConferenceData source, target;
    source.SetCN(u"Board");
    source.SetTimeZone(u"Tokyo Standard Time");
    source.GetStart()->SetUTCDateTime(EncodeDate(2021, 7, 1));
    source.SetWatermark({4, 5});
    source.SetDefaultMode(Guid(1));
    source.IntercallData.Pin = u"42";
    source.IntercallData.ProcessedAt->SetUTCDateTime(EncodeDate(2020, 1, 1));
    source.Ads.push_back(TAd{1.0f, u"u", {}, u""});
    source.GetMessageTemplates().Add(new TMessageTemplate);
    target.GetModeTemplates().Add(new TModeTemplate);
    target.GetRoomSystemContacts().Add(Contact(u"c1", u"Room", u"sip:r", ptSIP));
    target.SetSelectedMode(Guid(2));
    // These pointers are remembered because callers may hold on to the date objects. Assign has to
    // copy dates into the receiver's objects and must not replace them or share those of the
    // source.
    TvxDateTime* start = target.GetStart();
    TvxDateTime* processed = target.IntercallData.ProcessedAt;

    target.Assign(&source);
    // Assigning null must change nothing. It comes before the checks on purpose: if it cleared the
    // record, they would all fail.
    target.Assign(nullptr);
    EXPECT_EQ(u"Board", target.GetCN());
    EXPECT_EQ(source.GetConferenceID(), target.GetConferenceID());
    EXPECT_EQ(source.GetDN(), target.GetDN());
    EXPECT_EQ(start, target.GetStart());
    EXPECT_EQ(EncodeDate(2021, 7, 1), target.GetStart()->GetUTCDateTime());
    EXPECT_EQ(processed, target.IntercallData.ProcessedAt);
    EXPECT_EQ(EncodeDate(2020, 1, 1), processed->GetUTCDateTime());
    EXPECT_EQ(u"42", target.IntercallData.Pin);
    EXPECT_EQ(1u, target.Ads.size());
    EXPECT_EQ((TBytes{4, 5}), target.GetWatermark());
    // The lists stay out of Assign in both directions: the source's message template does not
    // arrive, and the target's own mode template and contact are still there.
    EXPECT_EQ(0, target.GetMessageTemplates().GetCount());
    EXPECT_EQ(1, target.GetModeTemplates().GetCount());
    EXPECT_EQ(1, target.GetRoomSystemContacts().Count());
    // The mode ids are not copied either. The source's DefaultMode, Guid(1), does not show up, and
    // the target keeps the SelectedMode it had.
    EXPECT_TRUE(target.GetDefaultMode().IsEmpty());
    EXPECT_EQ(Guid(2), target.GetSelectedMode());
}

TEST(CommonConferenceData, IsDifferentComparesAndIgnores) {
    using TChange = std::function<void(TCommonConferenceData&)>;
    // Changes that must not make two records count as different. A field belongs in this table or
    // in the next one, so a new field of the record needs a decision and a line in one of them.
    const struct {
        const char* Name;
        TChange Change;
    } ignored[] = {
        {"LastUpdated", [](TCommonConferenceData& d) { d.GetLastUpdated()->SetUTCDateTime(TDateTime(5)); }},
        {"MessageTemplates", [](TCommonConferenceData& d) { d.GetMessageTemplates().Add(new TMessageTemplate); }},
        {"ModeTemplates", [](TCommonConferenceData& d) { d.GetModeTemplates().Add(new TModeTemplate); }},
        {"RoomSystemContacts",
         [](TCommonConferenceData& d) { d.GetRoomSystemContacts().Add(Contact(u"x", u"", u"", ptSIP)); }},
        {"RoomSystemDialInInfos",
         [](TCommonConferenceData& d) {
             d.GetRoomSystemDialInInfos().Add(TRoomSystemDialInInfo{{}, u"CN=x"});
         }},
        {"VerticalMarket", [](TCommonConferenceData& d) { d.SetVerticalMarket(vmAECM); }},
        {"IntercallData", [](TCommonConferenceData& d) { d.IntercallData.Pin = u"1"; }},
        {"Ads", [](TCommonConferenceData& d) { d.Ads.push_back(TAd{}); }},
    };
    // Changes that must be noticed, one field at a time, taken from the different kinds of value:
    // ids, texts, dates, numbers, sets, flags and byte arrays.
    const struct {
        const char* Name;
        TChange Change;
    } compared[] = {
        {"OrganizationID", [](TCommonConferenceData& d) { d.SetOrganizationID(Guid(1)); }},
        {"CN", [](TCommonConferenceData& d) { d.SetCN(u"x"); }},
        {"Started", [](TCommonConferenceData& d) { d.GetStarted()->SetUTCDateTime(TDateTime(5)); }},
        {"TimeZone", [](TCommonConferenceData& d) { d.SetTimeZone(u"Tokyo Standard Time"); }},
        {"HostPassword case", [](TCommonConferenceData& d) { d.SetHostPassword(u"A"); }},
        {"DefaultMode", [](TCommonConferenceData& d) { d.SetDefaultMode(Guid(2)); }},
        {"MaxPresenters", [](TCommonConferenceData& d) { d.SetMaxPresenters(3); }},
        {"Privileges", [](TCommonConferenceData& d) { d.SetPrivileges(TPrivileges{}); }},
        {"IsProfileDefaultTemplate", [](TCommonConferenceData& d) { d.SetIsProfileDefaultTemplate(true); }},
        {"Scheme", [](TCommonConferenceData& d) { d.SetScheme(TScheme::SchemeHttps); }},
        {"MessageDenyID", [](TCommonConferenceData& d) { d.SetMessageDenyID(Guid(3)); }},
        {"TutorialURL", [](TCommonConferenceData& d) { d.SetTutorialURL(u"https://t"); }},
        {"Watermark", [](TCommonConferenceData& d) { d.SetWatermark({1}); }},
        {"CompanyLogoData", [](TCommonConferenceData& d) { d.SetCompanyLogoData({1}); }},
    };
    for (const auto& c : ignored) {
        TCommonConferenceData a, b;
        // Two new records already differ in their generated ConferenceID, so one is made equal to
        // the other first. The assertion below proves that equal starting point; without it, a
        // change in the second table could pass for the wrong reason.
        b.Assign(&a);
        ASSERT_FALSE(b.IsDifferent(&a));
        c.Change(b);
        EXPECT_FALSE(b.IsDifferent(&a)) << c.Name;
    }
    for (const auto& c : compared) {
        TCommonConferenceData a, b;
        // Gives both records the password "a", so that the table's change to "A" differs in case
        // alone and shows that passwords compare exactly.
        a.SetHostPassword(u"a");
        b.Assign(&a);
        ASSERT_FALSE(b.IsDifferent(&a));
        c.Change(b);
        EXPECT_TRUE(b.IsDifferent(&a)) << c.Name;
        // The comparison is asked both ways, since the answer must not depend on which record is
        // the receiver.
        EXPECT_TRUE(a.IsDifferent(&b)) << c.Name;
    }
    TCommonConferenceData a;
    // Null counts as different, so a caller without an earlier record to compare with gets true.
    EXPECT_TRUE(a.IsDifferent(nullptr));
}

TEST(MessageTemplate, PayloadOrderAndRoundTrip) {
    TMessageTemplate t;
    t.SetMessageTemplateID(Guid(1));
    t.SetPreviewMessageTemplateID(Guid(2));
    t.SetName(u"Invitation");
    t.SetConferenceMessageType(cmtReminder);
    t.SetMessage(u"<p>Join us</p>");
    // The dash lies outside ASCII, so the round trip also shows that the text encoding loses
    // nothing.
    t.SetSubject(u"Meeting – today");
    t.SetContentType(ctHTML);
    t.SetIsDefault(true);
    const TBytes data = t.ToData();
    // The ids are spelled out here because the writer and the reader could change together and
    // still pass the round trip below.
    EXPECT_EQ((std::vector<int>{600, 607, 601, 602, 604, 605, 606, 609}), EntryIds(data));
    TMessageTemplate u;
    u.FromData(data);
    EXPECT_EQ(Guid(1), u.GetMessageTemplateID());
    EXPECT_EQ(Guid(2), u.GetPreviewMessageTemplateID());
    EXPECT_EQ(u"Invitation", u.GetName());
    EXPECT_EQ(cmtReminder, u.GetConferenceMessageType());
    EXPECT_EQ(u"<p>Join us</p>", u.GetMessage());
    EXPECT_EQ(u"Meeting – today", u.GetSubject());
    EXPECT_EQ(ctHTML, u.GetContentType());
    EXPECT_TRUE(u.GetIsDefault());
    TMessageTemplate copy;
    copy.Assign(&u);
    copy.Assign(nullptr);
    EXPECT_EQ(data, copy.ToData());
    // Reading an empty payload resets every field checked here instead of keeping what the copy
    // held before. Missing entries give the empty id, empty text, ordinal 0 (cmtAll) and false.
    copy.FromData({});
    EXPECT_TRUE(copy.GetMessageTemplateID().IsEmpty());
    EXPECT_TRUE(copy.GetName().empty());
    EXPECT_EQ(cmtAll, copy.GetConferenceMessageType());
    EXPECT_FALSE(copy.GetIsDefault());
}

TEST(ModeTemplate, DefaultsAndRoundTrip) {
    TModeTemplate t;
    // Both self-control flags start as true, unlike a missing payload entry, which would read as
    // false. That is why the flags are written even when nobody has set them.
    EXPECT_TRUE(t.GetAudioSelfControl());
    EXPECT_TRUE(t.GetVideoSelfControl());
    EXPECT_EQ(32u, t.GetPrivileges().Mask());
    EXPECT_EQ(TDefaultRole::Password, t.GetDefaultRole());
    t.SetModeTemplateID(Guid(7));
    t.SetDN(u"MODE1");
    t.SetName(u"Webinar");
    t.SetLevel(mlProfile);
    t.SetAudioType(atEveryone);
    t.SetAudioSelfControl(false);
    t.SetVideoType(vtHostsAndPresenters);
    t.SetMaxVideoWidth(1280);
    t.SetMaxVideoHeight(720);
    t.SetLayout(loWebinar);
    t.SetPrivileges(TPrivileges{prChat, prRaiseHand, prViewParticipantPhoneNumbers});
    t.SetDefaultRole(TDefaultRole::Presenter);
    const TBytes data = t.ToData();
    EXPECT_EQ((std::vector<int>{700, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712}), EntryIds(data));
    // The set travels as one number with one bit for each ordinal: prViewParticipantPhoneNumbers
    // is 15 (0x8000), prRaiseHand 13 (0x2000) and prChat 3 (0x8). The top bit of the 16 is used
    // here, so a signed 16-bit reading would go wrong.
    EXPECT_EQ(int32_t(0x8000 | 0x2000 | 0x8), TvxExtensibleStringGetter(data).GetInteger(711));
    TModeTemplate u;
    u.FromData(data);
    EXPECT_EQ(data, u.ToData());
    EXPECT_EQ(loWebinar, u.GetLayout());
    EXPECT_FALSE(u.GetAudioSelfControl());
    // The sender never touched this flag, so it has to arrive as the default true, while the audio
    // flag above arrives as the false that was set.
    EXPECT_TRUE(u.GetVideoSelfControl());
    EXPECT_EQ(TDefaultRole::Presenter, u.GetDefaultRole());
}

TEST(RoomSystemContact, PayloadAndXml) {
    TRoomSystemContact c;
    c.SetContactId(u"id-1");
    c.SetAccountId(u"acc");
    c.SetProfileId(u"prof");
    c.SetName(u"Board room");
    c.SetAddress(u"h323:10.0.0.5");
    c.SetProtocol(ptH323);
    c.SetLastUsed(EncodeDateTime(2021, 7, 1, 12, 30, 0, 0));
    c.SetCreated(EncodeDate(2020, 1, 2));
    const TBytes data = c.ToData();
    EXPECT_EQ((std::vector<int>{8111, 8112, 8113, 8114, 8115, 8116, 8117, 8118}), EntryIds(data));
    // The same object is filled again from XML further down, so the values read here also serve as
    // leftovers that must disappear.
    TRoomSystemContact d;
    d.FromData(data);
    EXPECT_EQ(data, d.ToData());
    EXPECT_EQ(ptH323, d.GetProtocol());
    EXPECT_EQ(EncodeDateTime(2021, 7, 1, 12, 30, 0, 0), d.GetLastUsed());

    // The XML form is a history entry with just the address and the protocol; id, name and times
    // are not in it. The protocol is written as its ordinal, 4 for ptH323.
    const TBytes xmlBytes = c.ToXml();
    const std::string xml(xmlBytes.begin(), xmlBytes.end());
    // Without a declaration the writer starts with the line break in front of the root.
    EXPECT_EQ("\r\n<history>\r\n  <address>h323:10.0.0.5</address>\r\n  <protocol>4</protocol>\r\n</history>", xml);

    TvxXmlDocument doc;
    doc.LoadFromXml(UTF8Bytes(u"<contact><contactId>c9</contactId><name>Lobby</name><address>sip:lobby@x</address>"
                              u"<protocol>2</protocol><lastUsed>2021-07-01T12:30:00.000Z</lastUsed>"
                              u"<group><accountId>nested</accountId></group></contact>"));
    // Reading clears the contact first. The account and profile ids from the payload above would
    // otherwise still be there when they are checked below. The protocol 2 is the ordinal of
    // ptSIP, and the time ending in Z is taken over without a shift.
    d.FromXml(doc.GetRoot());
    EXPECT_EQ(u"c9", d.GetContactId());
    EXPECT_EQ(u"Lobby", d.GetName());
    EXPECT_EQ(u"sip:lobby@x", d.GetAddress());
    EXPECT_EQ(ptSIP, d.GetProtocol());
    EXPECT_EQ(EncodeDateTime(2021, 7, 1, 12, 30, 0, 0), d.GetLastUsed());
    EXPECT_TRUE(d.GetAccountId().empty()); // only direct children count
    EXPECT_TRUE(d.GetProfileId().empty()); // absent children leave the cleared value
    EXPECT_EQ(TDateTime(), d.GetCreated());
}

TEST(RoomSystemContacts, AddFindAndList) {
    TRoomSystemContacts book;
    // The three contacts are chosen for the lists at the end: the first has a name but no last
    // use, the second a last use but no name, the third both. The second address also carries a
    // double prefix and spaces, which lookups have to see through.
    ASSERT_TRUE(book.Add(Contact(u"1", u"Board", u"sip:board@example", ptSIP)));
    ASSERT_TRUE(book.Add(Contact(u"2", u"", u"h323:ta:  10.0.0.9", ptH323, EncodeDate(2021, 7, 1))));
    ASSERT_TRUE(book.Add(Contact(u"3", u"Lab", u"SIPS:lab@example", ptSIPS, EncodeDate(2021, 7, 2))));
    // A contact with a known id is refused and the first one stays. The smart pointer frees the
    // refused contact, and get() leaves the ownership here.
    std::unique_ptr<TRoomSystemContact> second(Contact(u"1", u"Other", u"sip:other", ptSIP));
    EXPECT_FALSE(book.Add(second.get())); // the caller keeps it
    EXPECT_EQ(u"Board", book.GetContact(u"1")->GetName());
    EXPECT_EQ(nullptr, book.GetContact(u"9"));
    EXPECT_FALSE(book.Add(nullptr));

    // Stored and requested addresses are both compared without prefix, without the spaces after it
    // and without regard to case. The protocol argument must match exactly, while the prefix in
    // the request decides nothing: "sip:lab@example" finds the SIPS contact when asked for ptSIPS,
    // and "lab@example" with ptSIP finds none.
    const struct {
        String Address;
        TRoomSystemProtocolType Protocol;
        const char16_t* Id; // null: not found
    } lookups[] = {
        {u"board@example", ptSIP, u"1"},     {u"SIP:board@example", ptSIP, u"1"}, {u"sip: BOARD@example", ptSIP, u"1"},
        {u"board@example", ptH323, nullptr}, {u"10.0.0.9", ptH323, u"2"},         {u"h323:10.0.0.9", ptH323, u"2"},
        {u"lab@example", ptSIPS, u"3"},      {u"sip:lab@example", ptSIPS, u"3"},  {u"lab@example", ptSIP, nullptr},
        {u"nobody", ptSIP, nullptr},
    };
    for (const auto& l : lookups) {
        TRoomSystemContact* c = book.GetContact(l.Address, l.Protocol);
        // A missing contact is turned into the text "none" on both sides, so an unexpected null
        // shows up as a readable mismatch and is never dereferenced.
        EXPECT_EQ(l.Id ? String(l.Id) : String(u"none"), c ? c->GetContactId() : String(u"none"))
            << UTF8Encode(l.Address);
    }

    // One prefix is removed together with the spaces and tabs after it, and "h323:ta:" counts as
    // one. The rest is not examined again, so "sip:sip:a@b" keeps its second "sip:". A space in
    // front hides the prefix, and a bare "sip:" gives an empty text.
    const struct {
        String In, Out;
    } normal[] = {
        {u"h323:ta:1.2.3.4", u"1.2.3.4"}, {u"H323:1.2.3.4", u"1.2.3.4"}, {u"sips:\t a@b", u"a@b"}, {u"sip:a@b", u"a@b"},
        {u"sip:sip:a@b", u"sip:a@b"},     {u" sip:a@b", u" sip:a@b"},    {u"a@b", u"a@b"},         {u"sip:", u""},
    };
    for (const auto& n : normal)
        EXPECT_EQ(n.Out, TRoomSystemContacts::NormalizeRoomSystemAddress(n.In)) << UTF8Encode(n.In);

    std::vector<TRoomSystemContact*> list;
    EXPECT_FALSE(book.GetAddressBooks(nullptr));
    EXPECT_TRUE(book.GetAddressBooks(&list));
    EXPECT_EQ(2u, list.size()); // the named ones
    // The list is emptied before it is used again, so the count comes from the next call alone.
    list.clear();
    EXPECT_TRUE(book.GetHistories(&list));
    EXPECT_EQ(2u, list.size()); // the used ones
    book.Clear();
    list.clear();
    // With nothing to list the result is false, the same answer as for a null list.
    EXPECT_FALSE(book.GetAddressBooks(&list));
    EXPECT_EQ(0, book.Count());
}

TEST(RoomSystemDialInInfo, AddressesKeepTheirOrder) {
    TRoomSystemDialInInfo info{{u"sip:a@x", u"h323:10.0.0.1", u"sips:b@x"}, u"CN=Room", true};
    const TBytes data = info.ToData();
    // Each address is an entry of its own under the repeated id 3171, and the reader collects them
    // in payload order. A reader that kept one value for each id would lose two of the three
    // addresses.
    EXPECT_EQ((std::vector<int>{3171, 3171, 3171, 3172, 3173}), EntryIds(data));
    TRoomSystemDialInInfo back;
    back.FromData(data);
    EXPECT_EQ(info.FAddress, back.FAddress);
    EXPECT_EQ(u"CN=Room", back.FUserDN);
    EXPECT_TRUE(back.FConnected);
    // The line break stands between the addresses and not after the last one.
    EXPECT_EQ(u"sip:a@x\r\nh323:10.0.0.1\r\nsips:b@x", back.GetAddressText());
    back.Clear();
    EXPECT_TRUE(back.GetAddressText().empty());
    EXPECT_FALSE(back.FConnected);
}

TEST(RoomSystemDialInInfos, AddUpdateDeleteAndCopies) {
    TRoomSystemDialInInfos infos;
    EXPECT_TRUE(infos.Add(TRoomSystemDialInInfo{{u"a"}, u"CN=1", false}));
    // The DN is the key. This second entry for "CN=1" is refused as a whole, and neither its
    // address "b" nor its connected flag may reach the stored entry.
    EXPECT_FALSE(infos.Add(TRoomSystemDialInInfo{{u"b"}, u"CN=1", true}));
    EXPECT_TRUE(infos.Add(TRoomSystemDialInInfo{{}, u"CN=2", false}));
    EXPECT_TRUE(infos.Update(u"CN=1", true));
    EXPECT_FALSE(infos.Update(u"cn=1", true)); // DNs compare exactly
    TRSDialInInfosArray all = infos.GetInfos();
    ASSERT_EQ(2u, all.size());
    // The entry is searched for by its DN because the test does not rely on the order in which the
    // container returns them. Connected is true through Update, and the address is still "a" from
    // the first Add.
    for (const auto& i : all)
        if (i.FUserDN == u"CN=1") {
            EXPECT_TRUE(i.FConnected && i.FAddress == std::vector<String>{u"a"});
        }
    all[0].FConnected = !all[0].FConnected; // a copy: the container does not change
    EXPECT_NE(all[0].FConnected, infos.GetInfos()[0].FConnected);
    EXPECT_TRUE(infos.Delete(u"CN=2"));
    // Deleting the same DN again reports false, so the result tells whether an entry was really
    // removed.
    EXPECT_FALSE(infos.Delete(u"CN=2"));
    infos.Clear();
    EXPECT_TRUE(infos.GetInfos().empty());
}
