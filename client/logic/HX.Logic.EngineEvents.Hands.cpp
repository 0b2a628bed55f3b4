// The controller's handlers of raised hands: the attendee panel lists them, and its hands tab shows while
// the own user, a host, has hands to answer.
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.View.Attendees.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

// BindConference calls this as its last step, so the hands need no binding of their own.
void THXEngineEvents::BindHands() {
    TvxConference& e = *FConference;
    e.OnRaiseHandAdd = MakeMethod(this, &THXEngineEvents::ConferenceRaiseHandAdd);
    e.OnRaiseHandDelete = MakeMethod(this, &THXEngineEvents::ConferenceRaiseHandDelete);
    e.OnRaiseHandDeleteAll = MakeMethod(this, &THXEngineEvents::ConferenceRaiseHandDeleteAll);
}

// The tab depends on the attendee logic, the list does not: without that logic, or when it
// declines the tab, the hand is still added.
void THXEngineEvents::ConferenceRaiseHandAdd(TObject*, const String& lUserDN, const String& lUserCN) {
    Guarded(this, u"ConferenceRaiseHandAdd", [&] {
        if (!FViews.Attendees) return;
        if (HasAttendeeLogic() && AttendeeLogic()->IsAvailableShowRaiseHand()) FViews.Attendees->UpdateRaiseHandTab();
        FViews.Attendees->AddRaiseHand(lUserDN, lUserCN);
    });
}

// The hand leaves the panel before the logic is asked about hiding the tab, the reverse of the
// order used when adding.
void THXEngineEvents::ConferenceRaiseHandDelete(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceRaiseHandDelete", [&] {
        if (!FViews.Attendees) return;
        FViews.Attendees->DeleteRaiseHand(lUserDN);
        if (HasAttendeeLogic() && AttendeeLogic()->IsAvailableHideRaiseHand()) FViews.Attendees->HideRaiseHandTab();
    });
}

// Nothing is left to answer, so the tab is hidden without asking the attendee logic.
void THXEngineEvents::ConferenceRaiseHandDeleteAll(TObject*) {
    Guarded(this, u"ConferenceRaiseHandDeleteAll", [&] {
        if (!FViews.Attendees) return;
        FViews.Attendees->DeleteRaiseHandAll();
        FViews.Attendees->HideRaiseHandTab();
    });
}
