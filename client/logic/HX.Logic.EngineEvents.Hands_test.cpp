// Raised hands reach the attendee panel: a host's hands tab shows while hands wait, and a participant's
// is hidden again; produced by two engines on the local meeting server.
#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"

namespace {

// One member of the meeting with an engine of its own. The callbacks capture this object's
// address, so a peer has to stay where it was built for as long as its engine can fire; the tests
// hold peers by reference.
struct THandPeer {
    explicit THandPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(UpperCase(lDN.substr(3, 1)) + lDN.substr(4)); // "cn=eve": "Eve"
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false, Entered = false;
};

class HandsMeetingTest : public vxtest::MeetingFixture<THandPeer> {
  protected:
    HandsMeetingTest() : MeetingFixture(u"meeting-9") {}
    void TearDown() override {
        // The handlers go first, while the engine and the attendee logic they point to still
        // exist. The closing event and the cleared conference pointer then end the attendee
        // logic's use of the engine before the base fixture takes its turn.
        Events.reset();
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        MeetingFixture::TearDown();
    }
    // The attendee logic and the handlers on this peer's engine and the recording views.
    void Watch(THandPeer& lPeer) {
        // Has to run before the first hand goes up, since a hand raised earlier would leave no
        // line in the journal.
        SetAttendeeLogicConference(lPeer.Engine.get());
        AttendeeLogic()->Initialize(&Views.Attendees);
        Events = std::make_unique<THXEngineEvents>(lPeer.Engine.get());
        TEngineEventViews v;
        v.Attendees = &Views.Attendees;
        Events->Initialize(v);
        Events->Bind();
    }
    std::vector<String> HandLines() {
        std::vector<String> r;
        // The filter matches the tab's lines and the list's lines alike, so one raised hand on the
        // host's side gives two entries: UpdateRaiseHandTab and AddRaiseHand.
        for (const String& l : Views.Journal.LinesOf(u"Attendees"))
            if (l.find(u"RaiseHand") != String::npos) r.push_back(l);
        return r;
    }
    // The count runs from the start of the test, as the journal is not emptied between steps.
    // Surplus lines pass here and are caught by the exact comparison at the end.
    bool SawHands(size_t lCount) {
        return WaitFor([&] { return HandLines().size() >= lCount; });
    }

    TVirtualClockScope Clock;
    TFakeViews Views;
    std::unique_ptr<THXEngineEvents> Events;
};

} // namespace

TEST_F(HandsMeetingTest, TheHostSeesHandsComeAndGo) {
    THandPeer& ada = Join(u"cn=ada");
    Watch(ada);
    THandPeer& bob = Join(u"cn=bob");
    bob.Engine->RaiseHand();
    // Two engines send independently, so waiting after each step fixes the order: otherwise ada
    // could lower a hand the server has not seen raised yet.
    ASSERT_TRUE(SawHands(2));
    ada.Engine->DownUserHand(u"cn=bob");
    ASSERT_TRUE(SawHands(4));
    bob.Engine->RaiseHand();
    ASSERT_TRUE(SawHands(6));
    ada.Engine->DownAllHands();
    ASSERT_TRUE(SawHands(8));
    EXPECT_EQ(HandLines(),
              (std::vector<String>{u"Attendees.UpdateRaiseHandTab()", u"Attendees.AddRaiseHand(cn=bob, Bob)",
                                   u"Attendees.DeleteRaiseHand(cn=bob)", u"Attendees.HideRaiseHandTab()",
                                   u"Attendees.UpdateRaiseHandTab()", u"Attendees.AddRaiseHand(cn=bob, Bob)",
                                   u"Attendees.DeleteRaiseHandAll()", u"Attendees.HideRaiseHandTab()"}));
}

TEST_F(HandsMeetingTest, AParticipantListsHandsWithoutTheTab) {
    // Ada joins first and is not watched; bob, who comes second, is the participant under test.
    Join(u"cn=ada");
    THandPeer& bob = Join(u"cn=bob");
    Watch(bob);
    THandPeer& eve = Join(u"cn=eve");
    eve.Engine->RaiseHand();
    ASSERT_TRUE(SawHands(1));
    eve.Engine->DownUserHand(u"cn=eve");
    // Goes from 1 to 3 because the lowered hand gives two lines, the deletion and the hiding of
    // the tab, although the tab was never shown.
    ASSERT_TRUE(SawHands(3));
    EXPECT_EQ(HandLines(),
              (std::vector<String>{u"Attendees.AddRaiseHand(cn=eve, Eve)", u"Attendees.DeleteRaiseHand(cn=eve)",
                                   u"Attendees.HideRaiseHandTab()"}));
}
