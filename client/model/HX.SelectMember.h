// Where the member selection forms put an attendee and how they name the groups, from the attendee
// logic's answers about that attendee.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// In the order the groups stand in the tree.
enum TSelectMemberGroup : uint8_t { smgHost, smgPresenter, smgParticipant, smgRoomSystem, smgNone };

inline constexpr int cSelectMemberGroupCount = 4;

struct TSelectMemberFacts {
    bool IsSelf = false;
    // The form's own rule: dial-in lines, or attendees without a known video state, are left out.
    bool IsSelectable = true;
    bool IsRoomSystem = false;
    bool IsHost = false;
    bool IsPresenter = false;
    bool IsParticipant = false;
};

// smgNone: not listed. The own user and room systems are listed only when the form shows them.
TSelectMemberGroup SelectMemberGroupOf(const TSelectMemberFacts& lFacts, bool lShowSelfUser);
// The untranslated group name ("Hosts", ...), the message id of its translation.
String SelectMemberGroupName(TSelectMemberGroup lGroup);
// "Hosts (3)" from the translated name.
String SelectMemberGroupCaption(const String& lTranslatedName, int lCount);
