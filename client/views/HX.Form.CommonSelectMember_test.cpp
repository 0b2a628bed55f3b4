// The member selection forms over an engine whose participant list holds the records the server would
// send, read through the attendee logic and its presenter; offscreen, with the default style.
#include "client/views/HX.Form.CommonSelectMember.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/CatalogScope.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

// Add cuts the first three characters off a DN to make the attendee's name, so "cn=presenter2" is
// listed as "presenter2". A new constant needs a prefix of the same length.
const String cSelf = u"cn=self";
const String cOwner = u"cn=owner";
const String cHost = u"cn=host";
const String cPresenter = u"cn=presenter";
const String cPresenter2 = u"cn=presenter2";
const String cPart = u"cn=part";
const String cPhone = u"cn=phone";
const String cRoom = u"cn=room";

// The defaults matter to the expected listings. An entry such as {cHost, ulHost} is a web
// participant who is not the owner and whose video state is unknown, and that state alone keeps
// the host out of the room systems' video choice.
struct TPerson {
    String DN;
    TUserLevel Level = ulParticipant;
    TUserKinds Kinds{ukWeb};
    bool Owner = false;
    TVideoState Video = vsUnknown;
};

// A form of the test's own kind that counts its layout passes.
class TCountingSelectMember : public TFormCommonSelectMember {
  public:
    // Goes through Construct with the derived type, because the base's Create would build a plain
    // base form and the counting override would never run. The caller owns the result.
    static TCountingSelectMember* Create(bool lShowSelfUser) {
        return Construct<TCountingSelectMember>(nullptr, lShowSelfUser);
    }
    int Resizes = 0;

  protected:
    friend class TFormCommonSelectMember;
    using TFormCommonSelectMember::TFormCommonSelectMember;
    // Counts first and then lets the base do the real layout, so the counted form behaves like the
    // ordinary one.
    void DoResize() override {
        ++Resizes;
        TFormCommonSelectMember::DoResize();
    }
};

// The meeting as the own user (a host) sees it: the owner, another host, two presenters, a participant,
// a telephone line and a room system.
struct SelectMemberTest : ::testing::Test {
    // Declared before the engine, so the virtual clock is in place when the engine is built and is
    // still there when the engine is destroyed.
    TVirtualClockScope Clock;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();

    void SetUp() override {
        fmxtest::InitGui();
        Engine->SetDN(cSelf);
        // With a call provider among the audio sources the telephone line is kept out of the
        // ordinary list. APhoneLineIsListedWhenTheMeetingHasNoCallProvider sets the sources again
        // without it.
        Engine->GetData().SetAudioSources(TAudioSources{asVoIP, asCallProvider});
        // Has to come before the loop, since Add reaches the attendee list through
        // AttendeeLogic().
        SetAttendeeLogicConference(Engine.get());
        // The order here differs on purpose from the order expected in the tree: the hosts are
        // added as self, owner, host and are listed as host, owner, self. The video states are
        // mixed too; stopped and paused count as known, only vsUnknown does not.
        for (const TPerson& p : std::vector<TPerson>{
                 {cSelf, ulHost, {ukWeb}, false, vsPlaying},
                 {cOwner, ulHost, {ukWeb}, true, vsStopped},
                 {cHost, ulHost},
                 {cPresenter, ulPresenter, {ukWeb}, false, vsPaused},
                 {cPresenter2, ulPresenter},
                 {cPart, ulParticipant, {ukWeb}, false, vsPlaying},
                 {cPhone, ulParticipant, {ukCall}},
                 {cRoom, ulParticipant, {ukWeb, ukSIP}, false, vsPlaying},
             })
            Add(p);
    }
    void TearDown() override {
        // The attendee logic goes with the main window.
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        // The fixture's engine is destroyed after TearDown, so the logic must let go of it here,
        // or it would keep a pointer to a dead object.
        SetAttendeeLogicConference(nullptr);
    }
    // Enters a person in both places the form depends on: the engine's user list, with a record of
    // numbered fields, and the logic's attendee list. The user must exist in the engine before
    // Update can fill in the record. Kinds go in as a bit mask, so the room system carries web and
    // SIP in one number.
    void Add(const TPerson& p) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(1001, p.DN.substr(3));
        w.SetInteger(1003, p.Level);
        w.SetBoolean(1006, p.Owner);
        w.SetInteger(1007, int32_t(p.Kinds.Mask()));
        w.SetInteger(1300, p.Video);
        Engine->GetUsers().Add(p.DN);
        Engine->GetUsers().Update(p.DN, w.ToByteArray());
        AttendeeLogic()->GetAttendees().Add(p.DN);
    }
};

// Finds a group by the start of its caption, because the rest is a count that changes: "Hosts"
// finds "Hosts (2)". Hidden groups are found as well, so nullptr means that the tree has no such
// group at all.
TTreeViewItem* Group(TFormCommonSelectMember& f, const String& lCaptionStart) {
    TvxColoredTreeView& tree = f.GetTreeViewMember();
    for (int i = 0; i < tree.GetCount(); ++i)
        if (tree.GetItem(i)->GetText().rfind(lCaptionStart, 0) == 0) return tree.GetItem(i);
    return nullptr;
}

// Compares the DN exactly, letter case included, with the one kept in the row's tag string. Hidden
// rows are found too, which lets a test ask whether the owner's row is invisible. An unlisted DN
// gives nullptr, so a test unsure of the row should assert before using it.
TTreeViewItem* Member(TFormCommonSelectMember& f, const String& lDN) {
    TvxColoredTreeView& tree = f.GetTreeViewMember();
    for (int i = 0; i < tree.GetCount(); ++i)
        for (int j = 0; j < tree.GetItem(i)->GetCount(); ++j)
            if (tree.GetItem(i)->GetItem(j)->GetTagString() == lDN) return tree.GetItem(i)->GetItem(j);
    return nullptr;
}

// Each visible group as "caption: dn dn ...", in tree order.
std::vector<String> Listing(TFormCommonSelectMember& f) {
    std::vector<String> lines;
    TvxColoredTreeView& tree = f.GetTreeViewMember();
    for (int i = 0; i < tree.GetCount(); ++i) {
        TTreeViewItem* group = tree.GetItem(i);
        if (!group->GetVisible()) continue;
        // The number comes from the caption and the names from the visible rows, so one comparison
        // checks both. Two visible hosts read "Hosts (2): host owner"; a stale count would show up
        // as "Hosts (2): host".
        String line = group->GetText() + u":";
        for (int j = 0; j < group->GetCount(); ++j)
            if (group->GetItem(j)->GetVisible()) line += u" " + group->GetItem(j)->GetText();
        lines.push_back(line);
    }
    return lines;
}

// What the row's check box shows once painted.
bool Ticked(TFormCommonSelectMember& f, TTreeViewItem* lItem) {
    // The picture is thrown away; the call is made for the painting it causes. It also counts as
    // the form's first painting, which matters to a test that counts layout passes.
    f.MakeScreenshot(1);
    auto* item = dynamic_cast<TvxMSTreeViewItem*>(lItem);
    // A null item, an item of another class and a row without a check box all read as not ticked.
    return item && item->GetCheckBox() && item->GetCheckBox()->GetIsChecked();
}

bool OKEnabled(TFormCommonSelectMember& f) {
    return f.GetFrame2ButtonsFooter().GetButtonOK().GetEnabled();
}

} // namespace

// Runs both form classes with and without the own user. In the third case, for example, self is
// left out by the flag and host by its unknown video state, so owner is the only host left and the
// caption must say 1.
TEST_F(SelectMemberTest, ListsAttendeesByRoleAsTheFormWasMadeToShowThem) {
    const struct {
        bool VideoChoice, ShowSelf;
        std::vector<String> Listing;
    } cases[] = {
        // Dial-in lines never; the own user and room systems only when asked for.
        {false, false, {u"Hosts (2): host owner", u"Presenters (2): presenter presenter2", u"Participants (1): part"}},
        {false,
         true,
         {u"Hosts (3): host owner self", u"Presenters (2): presenter presenter2", u"Participants (1): part",
          u"Room Systems (1): room"}},
        // The room systems' video choice: only attendees whose video state is known, dial-in lines too.
        {true, false, {u"Hosts (1): owner", u"Presenters (1): presenter", u"Participants (1): part"}},
        {true,
         true,
         {u"Hosts (2): owner self", u"Presenters (1): presenter", u"Participants (1): part",
          u"Room Systems (1): room"}},
    };
    for (const auto& c : cases) {
        // Names the failing case in the output: "truefalse" is the video choice without the own
        // user.
        SCOPED_TRACE(testing::Message() << c.VideoChoice << c.ShowSelf);
        // Both factories return a raw pointer that the caller owns. The form is destroyed at the
        // end of each round, before the next one is made.
        std::unique_ptr<TFormCommonSelectMember> f(
            c.VideoChoice ? TFormRoomSystemSendVideoSelectMember::Create(nullptr, c.ShowSelf)
                          : TFormCommonSelectMember::Create(nullptr, c.ShowSelf));
        EXPECT_EQ(Listing(*f), c.Listing);
        // Nothing is ticked in a new form, so there is nothing to confirm yet.
        EXPECT_FALSE(OKEnabled(*f));
        // A group without attendees is there but hidden.
        EXPECT_EQ(f->GetTreeViewMember().GetCount(), 4);
        EXPECT_TRUE(Member(*f, cPart)->GetParentItem()->GetIsExpanded());
    }
}

TEST_F(SelectMemberTest, APhoneLineIsListedWhenTheMeetingHasNoCallProvider) {
    // Must happen before the form is created, because the list is filled during creation.
    Engine->GetData().SetAudioSources(TAudioSources{asVoIP});
    std::unique_ptr<TFormCommonSelectMember> f(TFormCommonSelectMember::Create(nullptr, false));
    ASSERT_NE(Member(*f, cPhone), nullptr);
    EXPECT_EQ(Member(*f, cPhone)->GetParentItem(), Group(*f, u"Participants"));
}

// A group's tick is derived from its rows. Two of two presenters ticked means the group is ticked;
// one of two hosts leaves its group unticked while the host's own row shows a tick.
TEST_F(SelectMemberTest, PreselectionTicksAGroupOnlyWhenAllItsAttendeesAreTicked) {
    std::unique_ptr<TFormCommonSelectMember> f(TFormCommonSelectMember::Create(nullptr, false));
    TTreeViewItem* hosts = Group(*f, u"Hosts");
    TTreeViewItem* presenters = Group(*f, u"Presenters");
    // DNs match whatever their letter case.
    f->SetSelectedUsers({u"CN=Presenter", cPresenter2, cHost});
    // The selected state and the painted check box are checked separately, as the one could change
    // without the other following.
    EXPECT_TRUE(presenters->GetIsSelected());
    EXPECT_TRUE(Ticked(*f, presenters));
    EXPECT_FALSE(hosts->GetIsSelected());
    EXPECT_FALSE(Ticked(*f, hosts));
    EXPECT_TRUE(Ticked(*f, Member(*f, cHost)));
    EXPECT_FALSE(Member(*f, cOwner)->GetIsSelected());
    EXPECT_TRUE(OKEnabled(*f));
    // Tree order; group items are no attendees.
    EXPECT_EQ(f->GetSelectedUsers(), (std::vector<String>{cHost, cPresenter, cPresenter2}));

    // A new preselection replaces the old one.
    f->SetSelectedUsers({cPresenter, cOwner, cHost});
    // Dropping presenter2 must take the tick off the group as well, while the hosts, now both
    // listed, gain theirs.
    EXPECT_FALSE(presenters->GetIsSelected());
    EXPECT_FALSE(Ticked(*f, presenters));
    EXPECT_FALSE(Member(*f, cPresenter2)->GetIsSelected());
    EXPECT_TRUE(hosts->GetIsSelected());
    EXPECT_TRUE(Ticked(*f, hosts));
    // The DNs were passed as presenter, owner, host and come back in tree order, so callers cannot
    // rely on the order they handed in.
    EXPECT_EQ(f->GetSelectedUsers(), (std::vector<String>{cHost, cOwner, cPresenter}));

    // A DN that is not in the tree is ignored, yet the call still clears the old choice, which
    // also disables OK.
    f->SetSelectedUsers({u"cn=nobody"});
    EXPECT_TRUE(f->GetSelectedUsers().empty());
    EXPECT_FALSE(hosts->GetIsSelected());
    EXPECT_FALSE(OKEnabled(*f));
}

TEST_F(SelectMemberTest, OKWaitsForATickAndClosesWithTheChosenAttendees) {
    std::unique_ptr<TFormCommonSelectMember> f(TFormCommonSelectMember::Create(nullptr, false));
    TvxColoredTreeView& tree = f->GetTreeViewMember();
    EXPECT_FALSE(OKEnabled(*f));
    // Ticks through the tree view instead of SetSelectedUsers: the OK button has to follow changes
    // made there too, in both directions.
    tree.ChangeChecked(Member(*f, cPart), true);
    EXPECT_TRUE(OKEnabled(*f));
    tree.ChangeChecked(Member(*f, cPart), false);
    EXPECT_FALSE(OKEnabled(*f));
    // A whole group at once.
    tree.ChangeChecked(Group(*f, u"Presenters"), true);
    // Ticking the group ticks both of its rows, and the answer holds only their DNs, not an entry
    // for the group.
    EXPECT_EQ(f->GetSelectedUsers(), (std::vector<String>{cPresenter, cPresenter2}));
    // Shown modally: OK answers 1, Escape as Cancel 2.
    f->OnShow = [&](TObject*) {
        // OnShow runs inside ShowModal, which does not return until the form is closed. Queuing
        // the click lets the showing finish first; the modal loop then carries it out.
        TThread::ForceQueue(nullptr, [&] { f->GetFrame2ButtonsFooter().GetButtonOK().Click(); });
    };
    EXPECT_EQ(f->ShowModal(), mrOk);
    // The form still exists after it is closed, and callers read the choice only then, so closing
    // must not clear it.
    EXPECT_EQ(f->GetSelectedUsers(), (std::vector<String>{cPresenter, cPresenter2}));
    // The handler is replaced before the second showing; otherwise the old one would press OK
    // again.
    f->OnShow = [&](TObject*) {
        TThread::ForceQueue(nullptr, [&] {
            Word key = vkEscape;
            Char ch = 0;
            // Calls the form's own KeyDown, so this checks the handling of Escape without
            // depending on which control has the focus. The arguments are locals because key and
            // character are passed by reference.
            f->KeyDown(key, ch, {});
        });
    };
    EXPECT_EQ(f->ShowModal(), mrCancel);
}

// Hiding the owner and hiding a group work differently: the owner's row stays in the tree but
// invisible, whereas the group's item can no longer be found there.
TEST_F(SelectMemberTest, HidingTheOwnerOrAGroup) {
    std::unique_ptr<TFormCommonSelectMember> f(TFormCommonSelectMember::Create(nullptr, false));
    f->HideOwner();
    EXPECT_FALSE(Member(*f, cOwner)->GetVisible());
    // The caption is counted anew when the owner is hidden: it said "Hosts (2)" before.
    EXPECT_EQ(Listing(*f)[0], u"Hosts (1): host");
    f->HideGroup(ulPresenter);
    EXPECT_EQ(Group(*f, u"Presenters"), nullptr);
    EXPECT_EQ(Listing(*f), (std::vector<String>{u"Hosts (1): host", u"Participants (1): part"}));
    // A hidden owner cannot be chosen.
    f->SetSelectedUsers({cOwner, cHost});
    EXPECT_EQ(f->GetSelectedUsers(), (std::vector<String>{cHost}));
    // Only the visible rows decide the group's tick, so one ticked host is enough here although
    // the hidden owner is not ticked.
    EXPECT_TRUE(Group(*f, u"Hosts")->GetIsSelected());

    // An owner alone in the group takes the group with it.
    Engine->GetUsers().Delete(cHost);
    // Add entered the host in two lists, so he has to be removed from both before the next form is
    // filled.
    AttendeeLogic()->GetAttendees().Delete(cHost);
    std::unique_ptr<TFormCommonSelectMember> g(TFormCommonSelectMember::Create(nullptr, false));
    g->HideOwner();
    // The own user is a host too but is not listed, as the form was made without him. The owner
    // was therefore the only row, and hiding it leaves the group empty.
    EXPECT_FALSE(Group(*g, u"Hosts")->GetVisible());
}

TEST_F(SelectMemberTest, TheHeaderTakesTheExplanationAndTheIconOfTheRole) {
    std::unique_ptr<TFormCommonSelectMember> f(TFormCommonSelectMember::Create(nullptr, false));
    // This is the text the form carries until a caller sets its own.
    EXPECT_EQ(f->GetCaption(), u"Caption");
    EXPECT_FALSE(f->GetLabelExplanation().GetVisible());
    f->SetExplanation(u"");
    EXPECT_FALSE(f->GetLabelExplanation().GetVisible());
    f->SetCaption(u"Start a chat");
    f->SetExplanation(u"Choose the attendees to chat with.");
    f->SetIconChat();
    f->SetSelectedUsers({cPresenter, cPresenter2, cPart});
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    // The pictures are saved for a person to look at; no assertion compares them.
    f->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("select-member.png")));
    f->MakeScreenshot(2)->SaveToFile(UTF8Decode(fmxtest::Artefact("select-member@2x.png")));
    EXPECT_EQ(f->GetCaption(), u"Start a chat");
    EXPECT_TRUE(f->GetLabelExplanation().GetVisible());
    EXPECT_EQ(f->GetLabelExplanation().GetText(), u"Choose the attendees to chat with.");
    // Each icon is a picture of its own, at both scales.
    std::vector<TAlphaColor> centres;
    // Takes one pixel of the double-size picture as the mark of an icon. A new icon has to differ
    // from the others at that very point to pass. The checks are EXPECT and not ASSERT because the
    // lambda returns a value, hence the null test in the return.
    const auto centre = [&] {
        const TBitmap* b = f->GetImageIcon().GetMultiResBitmap().ItemByScale(2);
        EXPECT_NE(b, nullptr);
        EXPECT_EQ(f->GetImageIcon().GetMultiResBitmap().Count(), 2);
        return b ? b->GetPixel(8, 32) : TAlphaColor(0);
    };
    f->SetIconChat();
    centres.push_back(centre());
    f->SetIconRoomSystem();
    centres.push_back(centre());
    for (TUserLevel level : {ulHost, ulPresenter, ulParticipant}) {
        f->SetIconMake(level);
        centres.push_back(centre());
    }
    // Compares each pair once: five icons give ten comparisons.
    for (size_t i = 0; i < centres.size(); ++i)
        for (size_t j = i + 1; j < centres.size(); ++j)
            EXPECT_NE(centres[i], centres[j]) << i << " " << j;
}

// Follows the layout count through the form's life: 0 before any painting, 1 after the first,
// still 1 after the second, and 2 after a language change that comes later.
TEST_F(SelectMemberTest, ALanguageChangeRenamesTheGroupsAndLaysOutOnlyAfterTheFirstPainting) {
    // The test's message catalogue has to be compiled, which needs this program.
    VX_REQUIRE_PROGRAM("msgfmt");
    std::unique_ptr<TCountingSelectMember> f(TCountingSelectMember::Create(false));
    f->HideOwner();
    // "Participants" is left out of the catalogue on purpose: a text without a translation must
    // stay in English and keep its count.
    vxtest::TCatalogScope catalog("hxselecttest",
                                  {{"Hosts", "Gastgeber"}, {"Presenters", "Moderatoren"}, {"OK", "Gut"}});

    catalog.UseLanguage(u"de");
    // The hidden owner still counts.
    EXPECT_EQ(Group(*f, u"Gastgeber")->GetText(), u"Gastgeber (2)");
    EXPECT_EQ(Group(*f, u"Moderatoren")->GetText(), u"Moderatoren (2)");
    EXPECT_EQ(Group(*f, u"Participants")->GetText(), u"Participants (1)");
    // Renaming the groups must not bring an empty one into view.
    EXPECT_FALSE(Group(*f, u"Room Systems")->GetVisible());
    EXPECT_EQ(f->GetFrame2ButtonsFooter().GetButtonOK().GetText(), u"Gut");
    // The captions have changed, but a form that was never painted has no layout to redo yet.
    EXPECT_EQ(f->Resizes, 0);

    f->MakeScreenshot(1);
    EXPECT_TRUE(f->GetFirstResizeDone());
    EXPECT_EQ(f->Resizes, 1);
    f->MakeScreenshot(1);
    EXPECT_EQ(f->Resizes, 1);
    // The first layout is done by now, so this change lays the form out at once, without a further
    // painting.
    catalog.UseLanguage(u"en");
    EXPECT_EQ(Group(*f, u"Hosts")->GetText(), u"Hosts (2)");
    EXPECT_EQ(f->Resizes, 2);
}

TEST(TwoButtonsFooter, ReadsOKThenCancelAtTheRightEdge) {
    fmxtest::InitGui();
    TForm form;
    form.SetBounds(0, 0, 419, 52);
    auto* footer = new TFrame2ButtonsFooter(&form);
    footer->SetAlign(TAlignLayout::Client);
    footer->SetParent(&form);
    // The form is never shown, so the layout has to be asked for before the bounds can be read.
    form.Realign();
    const TRectF ok = footer->GetButtonOK().GetBoundsRect();
    const TRectF cancel = footer->GetButtonCancel().GetBoundsRect();
    EXPECT_EQ(cancel.Right, 419);
    // A gap of 8 separates the buttons, with Cancel outermost and flush with the form's right edge
    // at 419.
    EXPECT_EQ(ok.Right + 8, cancel.Left);
    EXPECT_EQ(ok.Width(), 100);
    EXPECT_EQ(cancel.Height(), 24);
    // Centred vertically: 14 above, 24 for the button and 14 below make the form's 52.
    EXPECT_EQ(cancel.Top, 14);
    EXPECT_EQ(footer->GetButtonOK().GetText(), u"OK");
    EXPECT_EQ(footer->GetButtonCancel().GetText(), u"Cancel");
}

namespace {

// The upper limit for each wait, in milliseconds. A wait ends as soon as its condition holds, so
// only a failing test takes this long.
constexpr uint32_t cWaitMs = 20000;
const String cMeeting = u"meeting-select";

using TMeetingClient = vxtest::MeetingClient;

// Ada hosts a meeting on the local server; her engine feeds the attendee logic through the
// controller's handlers, as in the program.
class SelectMemberMeetingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        Port = Server.AddPort(TvxMeetingServer::pmPlain);
        TvxMeetingState::TMeetingConfig c;
        c.DN = cMeeting;
        c.CN = u"Weekly";
        // Makes Ada a host when she joins; bob, who is not named here, comes in as a participant.
        c.Hosts = {u"ada"};
        Server.Meetings().AddMeeting(c);
        SetAttendeeLogicConference(Ada.Engine.get());
        AttendeeLogic()->Initialize(&Views.Attendees);
        AttendeeLogic()->SetMainViews(&Views.Main, &Views.Notification);
        TEngineEventViews views;
        views.Main = &Views.Main;
        views.Attendees = &Views.Attendees;
        views.Conference = &Views.Conference;
        views.Notification = &Views.Notification;
        views.Error = &Views.Error;
        views.DisplayMessage = &Views.DisplayMessage;
        views.Dialog = &Views.Dialog;
        views.Files = &Views.Files;
        Events.Initialize(views);
        // The handlers are bound before Ada joins, so that the events of the joining itself
        // already reach the attendee logic.
        Events.Bind();
        ASSERT_TRUE(Ada.Join(Server, Port, cMeeting));
    }
    void TearDown() override {
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        Ada.Engine.reset();
        // Resetting the engine ends Ada's connection. The wait makes sure no session thread is
        // still running when the server and the views are destroyed.
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }

    TvxMeetingServer Server; // outlives the clients
    int Port = 0;
    TFakeViews Views;
    TMeetingClient Ada{u"ada"};
    // Declared after Ada because its initialiser reads her engine, and members are built in the
    // order they are declared.
    THXEngineEvents Events{Ada.Engine.get()};
};

} // namespace

TEST_F(SelectMemberMeetingTest, ListsTheMeetingsAttendeesAndKeepsAChoiceOfOneWhoLeft) {
    TMeetingClient bob(u"bob");
    ASSERT_TRUE(bob.Join(Server, Port, cMeeting));
    // Bob's Join succeeding says nothing about Ada's side. The form is filled from her attendee
    // list, so the test waits until he has arrived there.
    ASSERT_TRUE(Server.WaitFor([&] { return AttendeeLogic()->IsExistingAttendee(u"bob"); }, cWaitMs));

    std::unique_ptr<TFormCommonSelectMember> withSelf(TFormCommonSelectMember::Create(nullptr, true));
    EXPECT_EQ(Listing(*withSelf), (std::vector<String>{u"Hosts (1): ada", u"Participants (1): bob"}));
    std::unique_ptr<TFormCommonSelectMember> f(TFormCommonSelectMember::Create(nullptr, false));
    // Without the own user there is no host to list, and the empty group disappears from the
    // listing.
    EXPECT_EQ(Listing(*f), (std::vector<String>{u"Participants (1): bob"}));
    f->SetSelectedUsers({u"bob"});

    // Bob leaves while the form is open: the choice is still his DN.
    bob.Engine->Close();
    ASSERT_TRUE(Server.WaitFor([&] { return !AttendeeLogic()->IsExistingAttendee(u"bob"); }, cWaitMs));
    bob.Engine.reset();
    // The choice is read from the form's own rows, which were filled at creation, and not from the
    // meeting. A caller may therefore receive the DN of someone who is no longer present.
    EXPECT_EQ(f->GetSelectedUsers(), (std::vector<String>{u"bob"}));
}
