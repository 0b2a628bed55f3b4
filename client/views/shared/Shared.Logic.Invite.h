// What the invitation entry points of both programs share: a contact selection reduced to its distinct
// contacts, and an invitation template handed to the user's mail program.
#pragma once

#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"

class TMessageTemplate;

class TSharedInviteLogic : public TObject {
  public:
    // The distinct contacts of the selection in its order (the first of one identifier wins); groups are
    // not expanded, they only set lHasGroup. The contacts stay owned by their lists.
    std::vector<TSharedContact*> UniqueContact(const std::vector<TSharedBaseContact*>& lSelected, bool& lHasGroup);
    // True when the mail program took the template's invitation; otherwise it is still asked for an
    // empty message, and lError holds why the invitation did not go.
    bool InviteByEmail(const TMessageTemplate* Template, String& lError);
};

// The process's one instance, made on first use.
TSharedInviteLogic& GetSharedInviteLogic();
