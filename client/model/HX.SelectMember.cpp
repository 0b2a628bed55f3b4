/*
 * Sorts an attendee into one group of the selection tree from a set of flags, and builds the
 * group's name and its caption with the count.
 */
#include "client/model/HX.SelectMember.h"

TSelectMemberGroup SelectMemberGroupOf(const TSelectMemberFacts& lFacts, bool lShowSelfUser) {
    if (lFacts.IsSelf && !lShowSelfUser) return smgNone;
    if (!lFacts.IsSelectable) return smgNone;
    // Room systems are tested before the roles, so one that is also host lands under Room Systems.
    // Below, the first matching role wins: a host who is also presenter is listed once, as host.
    if (lFacts.IsRoomSystem) return lShowSelfUser ? smgRoomSystem : smgNone;
    if (lFacts.IsHost) return smgHost;
    if (lFacts.IsPresenter) return smgPresenter;
    if (lFacts.IsParticipant) return smgParticipant;
    return smgNone;
}

String SelectMemberGroupName(TSelectMemberGroup lGroup) {
    switch (lGroup) {
    case smgHost:
        return u"Hosts";
    case smgPresenter:
        return u"Presenters";
    case smgParticipant:
        return u"Participants";
    case smgRoomSystem:
        return u"Room Systems";
    case smgNone:
        break;
    }
    return {};
}

String SelectMemberGroupCaption(const String& lTranslatedName, int lCount) {
    return lTranslatedName + u" (" + IntToStr(lCount) + u")";
}
