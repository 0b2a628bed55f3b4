// What the contacts page and the main menu ask of the chats, meetings and messages pages. Each hook is
// empty until its page sets it; an empty hook does nothing and answers nothing.
#pragma once

#include <functional>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"

using TContactSelection = std::vector<TSharedBaseContact*>;

struct TLQPageHooks {
    // The chats page.
    std::function<void(const TContactSelection& lContacts, bool lGroupSelected)> ShowConfirmationForChat;
    std::function<void()> NewChat;
    std::function<void()> OpenChat;
    std::function<void()> DeleteChat;
    std::function<int32_t()> GetChatSelectionsCount;
    // The meetings page.
    std::function<void(const TContactSelection& lContacts)> ShowConfirmationForMeeting;
    // The messages page.
    std::function<void(const TContactSelection& lContacts, bool lGroupSelected)> ShowConfirmationForMessage;
    std::function<void()> NewMessage;
};

TLQPageHooks& LQPageHooks();
