// The conference logic against an engine whose meeting record and participant list hold what the server
// would send; the commands that travel are checked at the local meeting server.
#include "client/logic/HX.Logic.Conference.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "testing/TestSupport.h"

namespace {

// These names serve as keys throughout: AddPerson files a record under one, Present hands it to
// the attendee logic, and the command tests look for it in the fields sent. FillMeeting adds the
// first four. The two rooms come in only where a test needs them, and cRoomA also serves as a
// plain target of room-system commands without having a record.
const String cSelf = u"cn=self,o=example";
const String cOwner = u"cn=owner,o=example";
const String cPresenter = u"cn=presenter,o=example";
const String cPart = u"cn=part,o=example";
const String cRoomA = u"cn=rooma,o=example";
const String cRoomB = u"cn=roomb,o=example";

// One participant record as the server sends it.
void AddPerson(TvxConference& lEngine, const String& lDN, TUserLevel lLevel, TUserKinds lKinds = TUserKinds{ukWeb},
               bool lOwner = false, TAudioState lAudio = asUnknown) {
    // The fields go by number. The tests further down read some of the same numbers back from
    // commands: 1003 carries a level, 1005 a privilege mask and 1200 an audio state.
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, lDN);
    w.SetInteger(1003, lLevel);
    // The mask sets the low 16 bits, so a person starts with that whole range of privileges
    // whatever the level.
    w.SetInteger(1005, 0xFFFF);
    w.SetBoolean(1006, lOwner);
    w.SetInteger(1007, int32_t(lKinds.Mask()));
    // With asUnknown neither audio field is written, so the record says nothing about audio
    // instead of stating an unknown state. When there is a state, 1203 accompanies 1200.
    if (lAudio != asUnknown) {
        w.SetBoolean(1203, true);
        w.SetInteger(1200, lAudio);
    }
    // Tests call this again for a DN that is already listed, to change its level or audio state,
    // so Add has to put up with a known DN and Update then brings in the new values.
    lEngine.GetUsers().Add(lDN);
    lEngine.GetUsers().Update(lDN, w.ToByteArray());
}

// The local user (a host unless said otherwise), the owner, a presenter and a participant.
void FillMeeting(TvxConference& lEngine, TUserLevel lSelfLevel = ulHost) {
    // The engine's own DN decides which of the records is the local user; the level given for
    // cSelf is therefore the role the logic answers for.
    lEngine.SetDN(cSelf);
    AddPerson(lEngine, cSelf, lSelfLevel);
    // The owner is a second host, with the owner flag set. In the default-role test this person,
    // like the local user, must get no command.
    AddPerson(lEngine, cOwner, ulHost, TUserKinds{ukWeb}, true);
    AddPerson(lEngine, cPresenter, ulPresenter);
    AddPerson(lEngine, cPart, ulParticipant);
}

// The attendee presenter learns of arrivals from the engine's events.
void Present(TAttendeeLogic& lAttendees, const std::vector<String>& lDNs) {
    // AddPerson fills the engine's user list and not this one. A test that brings someone in later
    // has to call both, or the attendee logic does not know of the newcomer.
    for (const String& dn : lDNs)
        lAttendees.GetAttendees().Add(dn);
}

// The template passes to the meeting record with Add; the pointer returned is borrowed, for
// comparing identities, and must not be deleted by the test.
TMessageTemplate* AddTemplate(TvxConference& lEngine, TConferenceMessageType lType, const String& lSubject) {
    auto* t = new TMessageTemplate;
    t->SetConferenceMessageType(lType);
    t->SetSubject(lSubject);
    // Every template made here is marked as default. Where two have the same type, as the two
    // cmtRsvp ones do, GetEmailInvite is expected to return the one added first.
    t->SetIsDefault(true);
    lEngine.GetData().GetMessageTemplates().Add(t);
    return t;
}

// Fixture for answers that need no server: a bare engine is filled by hand, then the attendee
// logic and the conference logic are built on top of it. Tests change the meeting record through
// Data() and ask Logic again, with no refresh in between, because answers are computed at the time
// of the call.
class ConferenceLogicTest : public ::testing::Test {
  protected:
    void SetUp() override { Make(ulHost); }
    void Make(TUserLevel lSelfLevel) {
        // The logic holds plain pointers to the attendee logic and the engine, and the attendee
        // logic is built on the engine. Taking them down in this order keeps both from pointing at
        // an engine that the assignment below has destroyed.
        Logic.reset();
        Attendees.reset();
        Engine = std::make_unique<TvxConference>();
        FillMeeting(*Engine, lSelfLevel);
        Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
        Present(*Attendees, {cSelf, cOwner, cPresenter, cPart});
        Logic = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
        // An unset hook answers an empty text, so without this the product name would be missing
        // from the invitation texts.
        Logic->Hooks().ProductName = [] { return String(u"Quorum"); };
    }
    TVCSConferenceData& Data() { return Engine->GetData(); }

    // Members are destroyed in reverse order of declaration: Logic, Attendees, Engine and last the
    // clock. Moving Engine below the two that point to it would break that.
    TVirtualClockScope Clock;
    std::unique_ptr<TvxConference> Engine;
    std::unique_ptr<TAttendeeLogic> Attendees;
    std::unique_ptr<TConferenceLogic> Logic;
};

} // namespace

TEST_F(ConferenceLogicTest, ScreenNamesHoldOneTo127CodeUnits) {
    // The lengths sit on both sides of each bound: 0 and 1 at the lower one, 127 and 128 at
    // cMaxScreenNameLength.
    for (const auto& [length, valid] : {std::pair<size_t, bool>{0, false}, {1, true}, {127, true}, {128, false}}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Logic->IsValidScreenName(String(length, u'n')), valid);
    }
}

// An IsAudio answer holds for one exact set, not for any set containing the source: with {asVoIP,
// asPhone} neither IsAudioVoIP nor IsAudioPhone is true. The bridge answers accept asCallProvider
// alone or together with asVoIP, and adding asPhone turns them off again although the bridge's own
// data has not changed.
TEST_F(ConferenceLogicTest, AudioSourcesAreComparedAsAWholeSet) {
    // The bridge offers numbers and dial-out in every case: only the sources decide.
    Data().IntercallData.TollFree = true;
    Data().IntercallData.Dialout = true;
    // Dialling out requires this state besides Dialout, while TollFree is enough for dialling in.
    // Without these three settings the DialBridge column could not be true in any row.
    Data().IntercallData.State = isContextCreated;
    const struct {
        TAudioSources Sources;
        // DialBridge is the expected answer of three methods: dialling in, dialling out and
        // inviting by dialling out.
        bool VoIP, Phone, QVPC, VoIPtoPSTN, VoipAvailable, DialBridge;
    } cases[] = {
        {TAudioSources{}, false, false, false, false, false, false},
        {TAudioSources{asVoIP}, true, false, false, false, true, false},
        {TAudioSources{asPhone}, false, true, false, false, false, false},
        {TAudioSources{asCallProvider}, false, false, true, false, false, true},
        {TAudioSources{asVoIP, asCallProvider}, false, false, false, true, true, true},
        {TAudioSources{asVoIP, asPhone}, false, false, false, false, false, false},
        {TAudioSources{asVoIP, asPhone, asCallProvider}, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sources.Mask());
        Data().SetAudioSources(c.Sources);
        EXPECT_EQ(Logic->IsAudioVoIP(), c.VoIP);
        EXPECT_EQ(Logic->IsAudioPhone(), c.Phone);
        EXPECT_EQ(Logic->IsAudioQVPC(), c.QVPC);
        EXPECT_EQ(Logic->IsAudioVoIPtoPSTN(), c.VoIPtoPSTN);
        EXPECT_EQ(Logic->IsVoipAvailable(), c.VoipAvailable);
        EXPECT_EQ(Logic->IsDialInAvailable(), c.DialBridge);
        EXPECT_EQ(Logic->IsDialOutAvailable(), c.DialBridge);
        EXPECT_EQ(Logic->IsInviteDialOutAvailable(), c.DialBridge);
    }
}

// The two answers part at isStart and isFailed: IsDialOutAvailable wants isContextCreated, whereas
// IsInviteDialOutAvailable is content with anything but isUnknown.
TEST_F(ConferenceLogicTest, DialOutNeedsACreatedBridgeWhileInvitingAcceptsAnyKnownState) {
    Data().SetAudioSources(TAudioSources{asCallProvider});
    Data().IntercallData.Dialout = true;
    const struct {
        TIntercallState State;
        bool DialOut, InviteDialOut;
    } cases[] = {
        {isUnknown, false, false}, {isStart, false, true}, {isContextCreated, true, true}, {isFailed, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.State));
        Data().IntercallData.State = c.State;
        EXPECT_EQ(Logic->IsDialOutAvailable(), c.DialOut);
        EXPECT_EQ(Logic->IsInviteDialOutAvailable(), c.InviteDialOut);
    }
    // The state is still isFailed from the last row, where inviting was allowed, so the refusal
    // now comes from Dialout alone.
    Data().IntercallData.Dialout = false;
    EXPECT_FALSE(Logic->IsInviteDialOutAvailable());
    // Dialling in needs one of the numbers; both numbers also need the provider InterCall.
    EXPECT_FALSE(Logic->IsDialInAvailable());
    // With the state still isFailed, one number makes dialling in available: unlike dialling out,
    // it does not wait for a created context.
    Data().IntercallData.Toll = true;
    EXPECT_TRUE(Logic->IsDialInAvailable());
    Data().IntercallData.TollFree = true;
    EXPECT_FALSE(Logic->HasBothTollNumbers());
    Data().SetCallProvider(cpIntercall);
    EXPECT_TRUE(Logic->HasBothTollNumbers());
}

// Both room-system answers compare places in use with the meeting's maximum. Places are dial-in
// records plus room-system attendees, less those attendees who already have a dial-in record.
// Since the records are given to a host only, the same meeting can count differently for a
// presenter.
TEST_F(ConferenceLogicTest, ARoomSystemThatDialledInCountsOnce) {
    TRoomSystemDialInInfo dialledIn;
    // The DN is the one value this record shares with the participant added below, so it is what
    // lets the two be recognised as the same device.
    dialledIn.FUserDN = cRoomA;
    dialledIn.FAddress = {u"sip:1@example"};
    TRoomSystemDialInInfo waiting;
    // No participant has this DN. The record takes up a place all the same when a host counts.
    waiting.FUserDN = u"cn=notyet,o=example";
    Data().GetRoomSystemDialInInfos().Add(dialledIn);
    Data().GetRoomSystemDialInInfos().Add(waiting);
    AddPerson(*Engine, cRoomA, ulParticipant, TUserKinds{ukWeb, ukSIP});
    Present(*Attendees, {cRoomA});
    // Two dial-in records, room A's participant taken back: 2 for a host, 1 for anyone else (no records).
    const struct {
        TUserLevel Self;
        bool RoomB;
        int32_t Max;
        // True while the places in use are below Max. A host counts 2 records + 1 attendee - 1
        // match = 2, so 3 leaves room and 2 does not; with room B it is 2 + 2 - 1 = 3, and 3 is
        // full. A presenter counts 0 + 1 = 1, or 2 with room B. A maximum of 0 or -1 leaves no
        // room; negative does not mean unlimited.
        bool Enabled;
    } cases[] = {
        {ulHost, false, 3, true},        {ulHost, false, 2, false},     {ulHost, true, 3, false},
        {ulPresenter, false, 2, true},   {ulPresenter, true, 2, false}, {ulPresenter, false, 0, false},
        {ulPresenter, false, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Self) << " " << c.RoomB << " " << c.Max);
        AddPerson(*Engine, cSelf, c.Self);
        if (c.RoomB) {
            AddPerson(*Engine, cRoomB, ulParticipant, TUserKinds{ukSIP});
            Present(*Attendees, {cRoomB});
        } else {
            // This takes room B out of the attendee list only; the engine's user record added by
            // the earlier row is left alone. The next row still expects one place fewer, so the
            // count follows the attendee list. In the first rows there is nothing to delete, which
            // has to be harmless.
            Attendees->GetAttendees().Delete(cRoomB);
        }
        Data().SetMaxRoomSystemUsersNum(c.Max);
        // Both records remain in the meeting record throughout; a presenter merely gets an empty
        // array.
        EXPECT_EQ(Logic->GetRoomSystemDialInInfos().size(), c.Self == ulHost ? 2u : 0u);
        EXPECT_EQ(Logic->IsRSDialInEnabled(), c.Enabled);
        EXPECT_EQ(Logic->IsRSDialOutEnabled(), c.Enabled);
    }
}

TEST_F(ConferenceLogicTest, RoomSystemInvitationTexts) {
    // The two CN values differ: the one on the meeting record becomes the topic, and the engine's
    // own becomes the name of the person inviting.
    Data().SetCN(u"Weekly review");
    Engine->SetCN(u"Ada Lovelace");
    const String rule(59, u'-');
    EXPECT_EQ(Logic->GetRoomSystemInvitationSubject(), u"Quorum - Meeting Invitation: Weekly review");
    // Lines end in CRLF, the two rules are 59 dashes long, and the last line has no line end. The
    // comparison is exact, so any change of wording or spacing in the message shows up here.
    EXPECT_EQ(Logic->GetRoomSystemInvitationMessage(u"sip:42@rooms.example"),
              u"Hello,\r\n\r\n"
              u"Ada Lovelace has invited you to attend a meeting.\r\n\r\n"
              u"Topic: Weekly review\r\n"
              u"Address:\r\nsip:42@rooms.example\r\n\r\n" +
                  rule + u"\r\nTo join the Quorum Meeting:\r\n" + rule +
                  u"\r\n- If necessary, select the protocol you want to use to connect to a Meeting from the list "
                  u"above.\r\n- Type the address into your Room System device, and connect to the meeting.");
}

TEST_F(ConferenceLogicTest, RoomSystemInvitationByMailFallsBackToAnEmptyMessage) {
    struct TMail {
        String Subject, Body;
    };
    std::vector<TMail> mails;
    bool handOff = true;
    // The hook captures locals by reference and stays in Logic, which is destroyed after the test
    // body, so nothing may send mail during teardown. It checks that format 0 is used for every
    // hand-off, the empty message included.
    Logic->Hooks().SendEMail = [&](const String& lSubject, const String& lBody, uint8_t lFormat, String& lError) {
        EXPECT_EQ(lFormat, 0);
        mails.push_back({lSubject, lBody});
        if (!handOff) lError = u"Cannot launch email client";
        return handOff;
    };
    String error;
    // No template: only the empty message, and not sent.
    EXPECT_FALSE(Logic->InviteByEmailForRoomSystem(u"sip:1@example", error));
    // An ASSERT, because the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_TRUE(mails[0].Subject.empty() && mails[0].Body.empty());

    mails.clear();
    AddTemplate(*Engine, cmtInvite, u"Join us");
    EXPECT_TRUE(Logic->InviteByEmailForRoomSystem(u"sip:1@example", error));
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].Subject, u"Join us");
    // Only the subject comes from the template. The body is the built room-system message, so a
    // template is needed for the invitation to go out at all, but its own text is not used.
    EXPECT_EQ(mails[0].Body, Logic->GetRoomSystemInvitationMessage(u"sip:1@example"));

    // A refused hand-off reports its error, then the empty message follows.
    mails.clear();
    handOff = false;
    // The refused invitation and the empty message after it both pass through the hook, hence two
    // mails; the result is false as in the case without a template.
    EXPECT_FALSE(Logic->InviteByEmailForRoomSystem(u"sip:1@example", error));
    EXPECT_EQ(error, u"Cannot launch email client");
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].Subject, u"Join us");
    EXPECT_TRUE(mails[1].Subject.empty() && mails[1].Body.empty());
}

// Any registration other than rgNone moves the template, its ID and the template list together
// from the invite kind to the rsvp kind, so callers need not check for registration themselves.
// Only rgRestricted also counts as required.
TEST_F(ConferenceLogicTest, RegistrationTakesTheRsvpTemplates) {
    TMessageTemplate* invite = AddTemplate(*Engine, cmtInvite, u"Invite");
    TMessageTemplate* rsvp = AddTemplate(*Engine, cmtRsvp, u"Rsvp");
    TMessageTemplate* rsvp2 = AddTemplate(*Engine, cmtRsvp, u"Rsvp 2");
    AddTemplate(*Engine, cmtReminder, u"Reminder");
    const TGUID inviteID = TGUID::NewGuid(), rsvpID = TGUID::NewGuid();
    // The IDs are set on the meeting record and not on the templates, so GetEmailInviteID has to
    // choose between these two fields and cannot derive its answer from the template found.
    Data().SetEmailInviteID(inviteID);
    Data().SetEmailRsvpID(rsvpID);
    const struct {
        TRegistration Registration;
        bool Rsvp, Required;
    } cases[] = {{rgNone, false, false}, {rgRestricted, true, true}, {rgOpen, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Registration));
        Data().SetRequireRegistration(c.Registration);
        EXPECT_EQ(Logic->GetEmailInvite(), c.Rsvp ? rsvp : invite);
        EXPECT_EQ(Logic->GetEmailInviteID(), c.Rsvp ? rsvpID : inviteID);
        const std::vector<TMessageTemplate*> templates =
            c.Rsvp ? std::vector<TMessageTemplate*>{rsvp, rsvp2} : std::vector<TMessageTemplate*>{invite};
        // This compares pointers, in the order of adding: the list holds the record's own
        // templates and not copies. The reminder appears in neither case.
        EXPECT_EQ(Logic->GetInviteTemplates(), templates);
        EXPECT_EQ(Logic->IsRegistration(), c.Registration != rgNone);
        EXPECT_EQ(Logic->IsRequiredRegistration(), c.Required);
    }
}

TEST_F(ConferenceLogicTest, TheHistoryOffersTheTenMostRecentlyUsed) {
    // False stands both for a missing list and, below, for a meeting without any contacts.
    EXPECT_FALSE(Logic->GetRoomSystemHistories(nullptr));
    std::vector<TRoomSystemContact*> none;
    EXPECT_FALSE(Logic->GetRoomSystemHistories(&none));
    // Used on days 1 to 15, added in a shuffled order; one address-book entry never used.
    const int days[] = {7, 3, 15, 1, 9, 12, 5, 14, 2, 10, 8, 13, 4, 11, 6};
    for (const int day : days) {
        // The contact passes to the meeting record with a successful Add; the lists filled later
        // only borrow it.
        auto* c = new TRoomSystemContact;
        c->SetContactId(u"h" + IntToStr(day));
        c->SetLastUsed(TDateTime(45000.0 + day));
        ASSERT_TRUE(Data().GetRoomSystemContacts().Add(c));
    }
    auto* book = new TRoomSystemContact;
    // This entry has a name and no last-used time, the reverse of the fifteen others. It must turn
    // up in the address book and stay out of the history.
    book->SetContactId(u"book");
    book->SetName(u"Board room");
    ASSERT_TRUE(Data().GetRoomSystemContacts().Add(book));

    // A stack object already in the list: the call must neither clear the list nor free or take
    // over what it finds there.
    TRoomSystemContact keep;
    std::vector<TRoomSystemContact*> histories{&keep};
    ASSERT_TRUE(Logic->GetRoomSystemHistories(&histories));
    // One entry that was there before plus cMaxRoomSystemHistories, which is 10, out of the
    // fifteen used ones.
    ASSERT_EQ(histories.size(), 11u);
    EXPECT_EQ(histories[0], &keep); // appended, not replaced
    // Newest first: index 1 holds h15 and index 10 holds h6, since 16 - 10 = 6. The entries h1 to
    // h5 fall outside the limit.
    for (size_t i = 1; i < histories.size(); ++i)
        EXPECT_EQ(histories[i]->GetContactId(), u"h" + IntToStr(int32_t(16 - i)));
    std::vector<TRoomSystemContact*> books;
    EXPECT_TRUE(Logic->GetRoomSystemAddressBooks(&books));
    EXPECT_EQ(books, std::vector<TRoomSystemContact*>{book});
    EXPECT_FALSE(Logic->GetRoomSystemAddressBooks(nullptr));
    EXPECT_EQ(Logic->GetRoomSystemContact(u"book"), book);
}

// Each flag has an answer of its own, and the texts and logos need both. The values stay in the
// meeting record in all four rows, so an empty reading means that branding is off and not that
// nothing was set.
TEST_F(ConferenceLogicTest, BrandingNeedsBothFlags) {
    Data().SetHomeURL(u"https://brand.example");
    Data().SetTOSURL(u"https://brand.example/tos");
    Data().SetProductLogoData(TBytes{1, 2, 3});
    for (const auto& [advanced, enabled] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << advanced << enabled);
        Data().SetWLAdvancedEnabled(advanced);
        Data().SetWLEnabled(enabled);
        const bool on = advanced && enabled;
        EXPECT_EQ(Logic->IsWhiteLabelEnabled(), on);
        EXPECT_EQ(Logic->IsCustomBrandingEnabled(), enabled);
        EXPECT_EQ(Logic->IsWhiteLabelAllowed(), advanced);
        EXPECT_EQ(Logic->WLHomeURL(), on ? u"https://brand.example" : u"");
        EXPECT_EQ(Logic->WLTOSURL(), on ? u"https://brand.example/tos" : u"");
        EXPECT_EQ(Logic->WLProductLogoData(), on ? TBytes({1, 2, 3}) : TBytes());
    }
}

TEST_F(ConferenceLogicTest, TheRoomSystemContactsPageIsOnTheMeetingsWebServer) {
    std::vector<String> opened;
    Logic->Hooks().OpenUrl = [&](const String& lUrl) { opened.push_back(lUrl); };
    Logic->OpenEditAddressPage(); // no server known: nothing to open
    // With no host name in the meeting record the engine's default host is used, and the address
    // then comes out with http.
    Engine->SetDefaultHostName(u"portal.example");
    Logic->OpenEditAddressPage();
    // The meeting's own host name takes precedence over the default one, which is still set, and
    // brings the record's scheme with it.
    Data().SetHostName(u"meet.example");
    Data().SetScheme(TScheme::SchemeHttps);
    Logic->OpenEditAddressPage();
    // Three calls but two addresses: the first call knew no server and opened nothing.
    EXPECT_EQ(opened, (std::vector<String>{u"http://portal.example/_user/RoomSystemContacts.aspx",
                                           u"https://meet.example/_user/RoomSystemContacts.aspx"}));
}

TEST_F(ConferenceLogicTest, AnInvitationWithoutTheServerIsNotReportedSent) {
    bool sent = false;
    EXPECT_FALSE(Logic->IsConnected());
    // Success is reported through the last parameter and not by a return value, so a caller has to
    // read it after the call; without a connection it must not become true.
    Logic->SendInvitation(nullptr, TGUID(), TGUID(), u"Body", u"Subject", String(), ctText, u"a@example", false, sent);
    EXPECT_FALSE(sent);
}

TEST_F(ConferenceLogicTest, FeatureSwitchesAreTheMeetingRecordsOwn) {
    // The switches are looked up by name in the meeting's settings, so these strings have to match
    // the names the logic asks for.
    Data().GetMeetingSettings().SetSettingValue(u"FeatureChat", true);
    Data().GetMeetingSettings().SetSettingValue(u"FeatureRecord", true);
    Data().GetMeetingSettings().SetSettingValue(u"FeatureVideo", false);
    // The client-side switches the controller hands over do not count here.
    TConferenceFeatures client;
    // This says the opposite of FeatureVideo above. IsFeatureVideoAvailable must follow the
    // meeting record and stay false.
    client.FVideo = true;
    Logic->SetConferenceFeatures(client);
    EXPECT_TRUE(Logic->IsFeatureChatAvailable());
    EXPECT_FALSE(Logic->IsFeatureVideoAvailable());
    // Local recording gives way to automatic recording, which still counts as recording.
    EXPECT_TRUE(Logic->IsFeatureLocalRecordingAvailable());
    // FeatureRecord stays on throughout. The automatic mode alone takes local recording away,
    // while IsFeatureRecordingAvailable remains true.
    Data().SetRecordAutomaticMode(ramHostJoins);
    EXPECT_FALSE(Logic->IsFeatureLocalRecordingAvailable());
    EXPECT_TRUE(Logic->IsAutomaticRecordAvailable());
    EXPECT_TRUE(Logic->IsFeatureRecordingAvailable());
}

TEST_F(ConferenceLogicTest, GuidanceWaitsForTheLayoutAndHonoursTheStoredChoice) {
    TFakeViews views;
    // The logic keeps plain references to locals, the view here and the flag captured below, and
    // is destroyed after them. Nothing may reach the view or the hook once the test body has
    // ended.
    Logic->SetMainView(&views.Main);
    bool layoutLoaded = false;
    Logic->Hooks().LayoutLoaded = [&] { return layoutLoaded; };
    Logic->ShowGuidance(false);
    EXPECT_TRUE(views.Journal.TakeLines().empty());
    layoutLoaded = true;
    vxtest::TempDir home;
    // This has to come before the settings are touched, so that the stored choice goes to the
    // temporary folder. As home is declared first, the folder outlives the scope that uses it.
    vxtest::DataFolderScope folder{home.Path()};
    THXSettingsDao& dao = GetSettingsDao();
    // The stored choice holds back guidance that opens by itself, with true as the argument. An
    // explicit request still gets through, which is the first line expected in the journal.
    dao.SetGuidanceVerification(true);
    Logic->ShowGuidance(true);
    EXPECT_TRUE(views.Journal.TakeLines().empty());
    Logic->ShowGuidance(false);
    dao.SetGuidanceVerification(false);
    Logic->ShowGuidance(true);
    EXPECT_EQ(views.Journal.TakeLines(),
              (std::vector<String>{u"Main.ShowGuidance(false)", u"Main.ShowGuidance(true)"}));
}

// ---------------------------------------------------------------- commands at the server

namespace {

// Fixture for commands that travel: an engine connected to a local meeting server, with the same
// hand-filled meeting and both logics on top. A test calls Logic, then TakeSent collects the
// commands the server has received since the previous call, so each batch must be taken before the
// next step is judged.
class ConferenceCommandTest : public vxtest::EngineFixture {
  protected:
    void SetUp() override {
        // The number returned picks this connection's entries out of the server's log.
        Id = Connect(cSelf, u"Self");
        // The people are written straight into the engine's lists after connecting; the server
        // does not hear of them, so no commands result from filling the meeting.
        FillMeeting(*Engine);
        Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
        Present(*Attendees, {cSelf, cOwner, cPresenter, cPart});
        Logic = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
        Logic->Hooks().SetAudioListenerMute = [this](bool lMute) { Listener.push_back(lMute); };
        TakeSent(); // the handshake
    }
    void TearDown() override {
        // Both logics point into the engine, so they go before the base class takes its part down.
        Logic.reset();
        Attendees.reset();
        EngineFixture::TearDown();
    }
    TVCSConferenceData& Data() { return Engine->GetData(); }

    struct TSent {
        uint16_t Command;
        std::shared_ptr<TvxExtensibleStringGetter> Data;
    };
    // What the server received since the last call, in order. A state inquiry of the server recording, sent
    // last, marks the end, so that nothing sent can be told apart from not yet arrived.
    std::vector<TSent> TakeSent() {
        Engine->SSRecordingInquireState();
        // Counts the inquiries over the whole test, as the server's log is read from its beginning
        // every time: the third call waits until the log holds three markers.
        ++FMarkers;
        std::vector<TvxMeetingServer::TLoggedCommand> log;
        // If the time runs out, the loop below works on the last log fetched and ends with that
        // log instead of with a marker.
        Server.WaitFor(
            [&] {
                log = Server.Log(Id);
                int markers = 0;
                for (const auto& l : log)
                    markers += l.Incoming && l.Command == cMarker;
                return markers >= FMarkers;
            },
            vxtest::cEngineWaitMs);
        std::vector<TSent> sent;
        for (; FSeen < log.size(); ++FSeen) {
            const auto& l = log[FSeen];
            // The engine's own keep-alive comes every 2 s, whatever a test does.
            if (!l.Incoming || l.Command == cKeepAlive) continue;
            // The break skips the loop's own increment, so the marker is stepped over by hand.
            // Otherwise the next call would stop at this same marker and return nothing.
            if (l.Command == cMarker) {
                ++FSeen;
                break;
            }
            // The bytes are copied into shared storage owned by the getter, because the log is a
            // local copy that ends with this call while tests read the fields afterwards.
            sent.push_back(
                {l.Command, std::make_shared<TvxExtensibleStringGetter>(std::make_shared<const TBytes>(l.Data))});
        }
        return sent;
    }
    static std::vector<uint16_t> Commands(const std::vector<TSent>& lSent) {
        std::vector<uint16_t> r;
        for (const auto& s : lSent)
            r.push_back(s.Command);
        return r;
    }

    // Reserved as the end mark of TakeSent. A test that sent this inquiry itself would cut its
    // batch short and shift those that follow.
    static constexpr uint16_t cMarker = 2510;
    static constexpr uint16_t cKeepAlive = 150;
    TVirtualClockScope Clock;
    std::unique_ptr<TAttendeeLogic> Attendees;
    std::unique_ptr<TConferenceLogic> Logic;
    std::vector<bool> Listener;
    int Id = 0;

  private:
    int FMarkers = 0;
    // Position in the log up to which entries have been handed out; it carries over from one
    // TakeSent to the next.
    size_t FSeen = 0;
};

} // namespace

TEST_F(ConferenceCommandTest, SwitchingToTheBridgeAndBackKeepsTheMicrophoneState) {
    // Going to the bridge mutes the microphone if it was open, then announces the new audio type.
    // Coming back hangs up the telephone, restores the microphone state, then announces VoIP. The
    // tests fix this order along with the contents.
    constexpr uint16_t cAudioState = 1101, cConferenceType = 1117, cHangup = 2102;
    const struct {
        const char* Name;
        TAudioState Before;
        // Chosen to contradict the state expected back. With nothing saved, atHosts would leave a
        // host muted and atEveryone would unmute, as the next test shows, so Restored can only
        // come from the state saved on leaving.
        TAudioType MeetingAudio;
        TUserLevel Level;
        std::vector<uint16_t> ToBridge;
        TAudioState Restored;
    } cases[] = {
        {"unmuted", asUnmuted, atHosts, ulHost, {cAudioState, cConferenceType}, asUnmuted},
        // Muted stays muted, even where the meeting now lets everyone talk.
        {"muted", asMuted, atEveryone, ulHost, {cConferenceType}, asMuted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Listener.clear();
        // One Logic serves both rows, so the second also shows that the state saved for the first
        // has been replaced.
        AddPerson(*Engine, cSelf, c.Level, TUserKinds{ukWeb}, false, c.Before);
        Data().SetAudioType(c.MeetingAudio);
        // The meeting record tells the direction of the switch and has to be set before the call;
        // the argument true only says that a switch took place.
        Data().SetAudioConferenceType(actCallProvider);
        Logic->UpdateIntegratedAudio(true);
        auto sent = TakeSent();
        EXPECT_EQ(Commands(sent), c.ToBridge);
        if (sent.size() == 2) {
            EXPECT_EQ(sent[0].Data->GetInteger(1200), asMuted);
        }
        // The audio type comes last whether or not a mute went before it, hence back() and not a
        // fixed index.
        EXPECT_EQ(sent.back().Data->GetInteger(1225), actCallProvider);

        Data().SetAudioConferenceType(actVoIP);
        Logic->UpdateIntegratedAudio(true);
        sent = TakeSent();
        ASSERT_EQ(Commands(sent), (std::vector<uint16_t>{cHangup, cAudioState, cConferenceType}));
        EXPECT_EQ(sent[0].Data->GetUnicodeString(7000), cSelf);
        EXPECT_EQ(sent[1].Data->GetInteger(1200), c.Restored);
        EXPECT_EQ(sent[2].Data->GetInteger(1225), actVoIP);
        // The remote voices are silenced while the telephone carries the sound and are heard again
        // after the return.
        EXPECT_EQ(Listener, (std::vector<bool>{true, false}));
    }
    // Without a switch only the view is told.
    Logic->UpdateIntegratedAudio(false);
    EXPECT_TRUE(TakeSent().empty());
}

// Without a saved state the microphone follows the meeting's audio type and the local user's
// level. With atHostsAndPresenters a presenter is unmuted and a participant muted; atEveryone
// unmutes even a participant. Under atHosts a host still starts muted, and atOffForEveryone gives
// asUnknown.
TEST_F(ConferenceCommandTest, BackToVoIPWithoutASavedStateFollowsTheMeetingsAudio) {
    const struct {
        TAudioType Audio;
        TUserLevel Level;
        TAudioState State;
    } cases[] = {
        {atHosts, ulHost, asMuted},
        {atHostsAndPresenters, ulParticipant, asMuted},
        {atHostsAndPresenters, ulPresenter, asUnmuted},
        {atEveryone, ulParticipant, asUnmuted},
        {atOffForEveryone, ulHost, asUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Audio) << " " << int(c.Level));
        // A fresh logic has nothing saved.
        Logic = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
        AddPerson(*Engine, cSelf, c.Level);
        Data().SetAudioType(c.Audio);
        Data().SetAudioConferenceType(actVoIP);
        // This logic has no SetAudioListenerMute hook, and an unset hook does nothing; the three
        // commands go out regardless.
        Logic->UpdateIntegratedAudio(true);
        const auto sent = TakeSent();
        ASSERT_EQ(sent.size(), 3u);
        // The microphone state is the middle command, between the hang-up and the audio type. It
        // is sent even when the state is asUnknown.
        EXPECT_EQ(sent[1].Data->GetInteger(1200), c.State);
    }
}

TEST_F(ConferenceCommandTest, HostCommandsReachTheServer) {
    EXPECT_TRUE(Logic->IsConnected());
    // The bridge is locked with the meeting.
    Data().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
    // The meeting starts out open, so the toggle locks it. The second command is for the bridge
    // and depends on asCallProvider being among the sources.
    Logic->ChangeConferenceLockStatus();
    auto sent = TakeSent();
    ASSERT_EQ(Commands(sent), (std::vector<uint16_t>{1414, 2200}));
    // The two fields have opposite senses: locking sends false to the meeting and true to the
    // bridge.
    EXPECT_FALSE(sent[0].Data->GetBoolean(3017));
    EXPECT_TRUE(sent[1].Data->GetBoolean(7011));
    Data().SetAudioSources(TAudioSources{asVoIP});
    // The record is put into the locked state by hand, so the next toggle unlocks. With the call
    // provider gone from the sources, a single command remains.
    Data().SetEnabled(false);
    Logic->ChangeConferenceLockStatus();
    EXPECT_EQ(Commands(TakeSent()), std::vector<uint16_t>{1414});

    // The resolution goes only when it changes, the frame rate always.
    Data().SetMaxVideoWidth(640);
    Data().SetMaxVideoHeight(360);
    Data().SetMaxVideoFrames(15);
    Logic->SetMaxVideoResolution(640, 360);
    Logic->SetMaxVideoFrames(15);
    Logic->SetMaxVideoResolution(1280, 360);
    // Three calls, two commands: 640 x 360 equals the record and is dropped, 15 frames go out as
    // 1424 although unchanged, and the new width goes out as 1423.
    EXPECT_EQ(Commands(TakeSent()), (std::vector<uint16_t>{1424, 1423}));

    // Room systems.
    Logic->MakeIPCall(u"h323:10.0.0.9");
    Logic->SendDtmf(cRoomA, u"12#", dmPCM);
    Logic->CreateAddress();
    Logic->DeleteAddress(cRoomA);
    Logic->HangUpRoomSystem(cRoomA);
    sent = TakeSent();
    ASSERT_EQ(Commands(sent), (std::vector<uint16_t>{2410, 2419, 2417, 2418, 2411}));
    // MakeIPCall is given an address and sends it in 8050. The DTMF and delete commands name their
    // device by DN in 1000.
    EXPECT_EQ(sent[0].Data->GetInteger(8075), 0);
    EXPECT_EQ(sent[0].Data->GetUnicodeString(8050), u"h323:10.0.0.9");
    EXPECT_EQ(sent[1].Data->GetUnicodeString(1000), cRoomA);
    EXPECT_EQ(sent[1].Data->GetUnicodeString(8076), u"12#");
    EXPECT_EQ(sent[1].Data->GetInteger(8077), dmPCM);
    EXPECT_EQ(sent[3].Data->GetUnicodeString(1000), cRoomA);

    // The server recording and the invitation mails.
    Logic->SSRecordingSharedStop();
    Logic->SSRecordingPause();
    bool result = false;
    const TGUID templateID = TGUID::NewGuid();
    Logic->SendInvitation(nullptr, TGUID(), templateID, u"Body", u"Subject", u"reply@example", ctHTML,
                          u"a@example; b@example", true, result);
    // The counterpart of the test without a connection: here the command goes out and the result
    // turns true.
    EXPECT_TRUE(result);
    sent = TakeSent();
    ASSERT_EQ(Commands(sent), (std::vector<uint16_t>{2501, 2508, 300}));
    EXPECT_EQ(sent[0].Data->GetUnicodeString(1000), u"SR[448B88DA-7C31-4056-9EC9-CC4C5B3C4924]");
    const TvxExtensibleStringGetter& mail = *sent[2].Data;
    EXPECT_EQ(mail.GetGUID(600), templateID);
    EXPECT_EQ(mail.GetUnicodeString(650), u"a@example; b@example");
    EXPECT_TRUE(mail.GetBoolean(651));
    EXPECT_FALSE(mail.GetBoolean(652)); // never a calendar attachment
    EXPECT_EQ(mail.GetUnicodeString(605), u"Subject");
    EXPECT_EQ(mail.GetUnicodeString(608), u"reply@example");
    EXPECT_EQ(mail.GetUnicodeString(604), u"Body");
    EXPECT_EQ(mail.GetInteger(606), ctHTML);

    // With automatic recording the server recorder announces the recording itself.
    Logic->NotifyStartRecording();
    Data().SetRecordAutomaticMode(ramHostJoins);
    Logic->NotifyStartRecording();
    // The automatic mode holds back the start notice but not this one, so three calls leave 3000
    // from the first start and 3001 from the stop.
    Logic->NotifyStopRecording();
    EXPECT_EQ(Commands(TakeSent()), (std::vector<uint16_t>{3000, 3001}));
}

TEST_F(ConferenceCommandTest, TheWaitingRoomOpensAndClosesOnlyForAHostInManualState) {
    constexpr uint16_t cWaitingRoomState = 403;
    Data().SetAllowWaitingRoom(true);
    // wrOpen and wrClose are the manual states, in which a host may use both commands. Neither
    // looks at the current position: opening an open waiting room is sent as well.
    const struct {
        TUserLevel Level;
        TWaitingRoomState State;
        bool Sent;
    } cases[] = {
        {ulHost, wrOpen, true},
        {ulHost, wrClose, true},
        {ulHost, wrMaxNumberLimited, false},
        {ulPresenter, wrOpen, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Level) << " " << int(c.State));
        AddPerson(*Engine, cSelf, c.Level);
        Data().SetWaitingRoomState(c.State);
        Logic->OpenWaitingRoom();
        Logic->CloseWaitingRoom();
        const std::vector<uint16_t> expected =
            c.Sent ? std::vector<uint16_t>{cWaitingRoomState, cWaitingRoomState} : std::vector<uint16_t>{};
        EXPECT_EQ(Commands(TakeSent()), expected);
    }
    // The lock belongs to meetings without a waiting room.
    Data().SetWaitingRoomState(wrMaxNumberLimited);
    // The local user is still the presenter of the last row. The limited state counts as closed
    // although it is not a manual one.
    EXPECT_FALSE(Logic->IsConferenceLockAvailable());
    EXPECT_TRUE(Logic->IsWaitingRoomLimitedClosed());
    EXPECT_TRUE(Logic->IsWaitingRoomClosed());
}

TEST_F(ConferenceCommandTest, TheDefaultRoleChangesEveryoneButTheLocalUserAndTheOwner) {
    constexpr uint16_t cDefaultRole = 1429, cLevel = 1001, cPrivileges = 1002;
    Logic->ChangeDefaultRoleLevel(TDefaultRole::Participant);
    EXPECT_TRUE(TakeSent().empty()) << "the meeting's role follows the password";

    Data().SetDefaultRole(TDefaultRole::Host);
    // These privileges go to someone who is made a participant. Someone made a presenter gets the
    // full 0xFFFF instead, as the end of the test shows.
    Data().SetPrivileges(TPrivileges{prChat, prViewParticipantList});
    // The Password role has no level to apply to people, so asking for it sends nothing, not even
    // the change of the default role.
    Logic->ChangeDefaultRoleLevel(TDefaultRole::Password);
    EXPECT_TRUE(TakeSent().empty());
    Logic->ChangeDefaultRoleLevel(TDefaultRole::Participant);
    auto sent = TakeSent();
    // The participant already has the level; the presenter is made one, with the meeting's privileges.
    ASSERT_EQ(Commands(sent), (std::vector<uint16_t>{cDefaultRole, cLevel, cPrivileges}));
    EXPECT_EQ(sent[0].Data->GetInteger(3150), int32_t(TDefaultRole::Participant));
    EXPECT_EQ(sent[1].Data->GetUnicodeString(1000), cPresenter);
    EXPECT_EQ(sent[1].Data->GetInteger(1003), ulParticipant);
    EXPECT_EQ(sent[2].Data->GetInteger(1005), int32_t(TPrivileges{prChat, prViewParticipantList}.Mask()));

    Logic->ChangeDefaultRoleLevel(TDefaultRole::Presenter);
    sent = TakeSent();
    ASSERT_EQ(Commands(sent), (std::vector<uint16_t>{cDefaultRole, cLevel, cPrivileges}));
    // The presenter counts as one still, since the list holds no command for that person; only the
    // participant is raised.
    EXPECT_EQ(sent[1].Data->GetUnicodeString(1000), cPart);
    EXPECT_EQ(sent[2].Data->GetInteger(1005), 0xFFFF);
}

// ---------------------------------------------------------------- engine events

TEST(ConferenceEngineEventsTest, SettingsAndRecordingUsersReachTheLogicAndTheViews) {
    TVirtualClockScope clock;
    // The server's settings are stored: in a folder of the test's own.
    vxtest::TempDir home;
    vxtest::DataFolderScope folder{home.Path()};
    TFakeViews views;
    TvxConference engine;
    engine.SetDN(cSelf);
    // The attendee logic and the conference logic are singletons built on first use, so both
    // engines have to be in place before ConferenceLogic() is called.
    SetAttendeeLogicConference(&engine);
    SetConferenceLogicConference(&engine);
    {
        THXEngineEvents events(&engine);
        // Once bound, the test fires the engine's events itself by calling the handlers, as the
        // engine would.
        events.Bind();
        TEngineEventViews v;
        v.Main = &views.Main;
        v.Conference = &views.Conference;
        v.Error = &views.Error;
        events.Initialize(v);
        int applied = 0;
        events.Hooks().ApplySettings = [&] { ++applied; };

        TClientSettings settings;
        settings.SetSettingValue(u"FeatureChat", true);
        // Before the controller made the logic nothing is kept.
        engine.OnConferenceSettings(&engine, settings);
        // Incoming settings must not bring the singleton into being; making it is left to the
        // caller of ConferenceLogic().
        EXPECT_FALSE(HasConferenceLogic());
        views.Journal.TakeLines();
        ConferenceLogic();
        // Starts the count and, with TakeLines above, the journal afresh, so what follows belongs
        // to the second set of settings alone. That set still contains FeatureChat from before.
        applied = 0;
        settings.SetSettingValue(u"FeatureVideo", false);
        engine.OnConferenceSettings(&engine, settings);
        EXPECT_TRUE(ConferenceLogic()->GetConferenceFeatures().FChat);
        EXPECT_FALSE(ConferenceLogic()->GetConferenceFeatures().FVideo);
        EXPECT_EQ(applied, 1);
        const auto lines = views.Journal.TakeLines();
        ASSERT_EQ(lines.size(), 2u);
        // A search with rfind at position 0 tests for a prefix, which leaves the event's arguments
        // out of the comparison.
        EXPECT_EQ(lines[0].rfind(u"Conference.ConferenceFeaturesChanged(", 0), 0u);
        EXPECT_EQ(lines[1], u"Conference.ConferenceSettingsChanged()");

        // The local user's own recording must leave no trace in the journal; the view shows
        // recordings by others only.
        engine.OnRecordingUserAdd(&engine, cSelf);
        engine.OnRecordingUserAdd(&engine, cPart);
        engine.OnRecordingUserDelete(&engine, cPart);
        EXPECT_EQ(views.Journal.TakeLines(), (std::vector<String>{u"Main.ShowRecordingByOthers(" + cPart + u")",
                                                                  u"Main.HideRecordingByOthers()"}));

        // The server recording: its state, and a failure that ends it.
        engine.OnSSRecordingState(&engine, TRecordingState::Started, 61);
        // The flag true ends the recording, so the view is told to stop before the message
        // appears. With false only the message is shown and the recording goes on.
        engine.OnSSRecordingError(&engine, u"Recording failed", true);
        engine.OnSSRecordingError(&engine, u"Low disk space", false);
        EXPECT_EQ(views.Journal.TakeLines(),
                  (std::vector<String>{u"Main.SetRecordingCloudState(2, 61)", u"Main.StopRecordingCloud()",
                                       u"Error.ShowMessage(11, Recording failed, false, true, 5000)",
                                       u"Error.ShowMessage(11, Low disk space, false, true, 5000)"}));
    }
    // The main window's closing frees the feature logic.
    EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
    EXPECT_FALSE(HasConferenceLogic());
    // The engine is a local of this test. Clearing both pointers after the logic has been freed
    // keeps a later test from building a singleton on a destroyed engine.
    SetAttendeeLogicConference(nullptr);
    SetConferenceLogicConference(nullptr);
}
