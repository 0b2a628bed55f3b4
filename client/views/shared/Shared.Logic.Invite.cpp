/*
 * Reduces a contact selection to its distinct contacts and hands an invitation to the mail
 * program. The two methods share no state, so they can be called in any order. Both report through
 * their result and an output argument that they reset first.
 */
#include "client/views/shared/Shared.Logic.Invite.h"

#include <algorithm>

#include "common/vxCommonEMail.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxLog.h"

std::vector<TSharedContact*> TSharedInviteLogic::UniqueContact(const std::vector<TSharedBaseContact*>& lSelected,
                                                               bool& lHasGroup) {
    lHasGroup = false;
    return Guarded(this, u"UniqueContact", std::vector<TSharedContact*>(), [&] {
        std::vector<TSharedContact*> result;
        for (TSharedBaseContact* entry : lSelected) {
            if (dynamic_cast<TSharedContactGroup*>(entry)) {
                lHasGroup = true;
                continue;
            }
            auto* contact = dynamic_cast<TSharedContact*>(entry);
            if (!contact) continue;
            const TGUID id = contact->GetID();
            // Contacts are compared by identifier, not by pointer, since one person may be in the
            // selection as several objects.
            if (std::none_of(result.begin(), result.end(), [&](TSharedContact* c) { return c->GetID() == id; }))
                result.push_back(contact);
        }
        return result;
    });
}

bool TSharedInviteLogic::InviteByEmail(const TMessageTemplate* Template, String& lError) {
    lError.clear();
    return Guarded(this, u"InviteByEmail", false, [&] {
        bool sent = false;
        // Without a template nothing is tried here: the empty message below goes out, and the
        // result is false with lError still empty.
        if (Template)
            sent =
                SendEMail(Template->GetSubject(), Template->GetMessage(), uint8_t(Template->GetContentType()), lError);
        if (!sent) {
            // The user still gets a new message to write; its outcome changes nothing.
            String ignored;
            SendEMail(String(), String(), uint8_t(ctText), ignored);
        }
        return sent;
    });
}

TSharedInviteLogic& GetSharedInviteLogic() {
    static TSharedInviteLogic logic;
    return logic;
}
