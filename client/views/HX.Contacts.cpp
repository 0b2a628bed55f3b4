/*
 * Turns the flat answer of the contact-list program into shared contacts and groups. Entries are
 * copied field by field, so the result does not depend on the answer's lifetime.
 */
#include "client/views/HX.Contacts.h"

THXContact::THXContact(const TGUID& lID, const String& lDisplayName, const String& lDepartment,
                       const String& lDescription, const TBytes& lPicture, TSharedContactState lState, bool lChecked)
    : FID(lID), FDisplayName(lDisplayName), FDepartment(lDepartment), FDescription(lDescription), FPicture(lPicture),
      FState(lState), FChecked(lChecked) {}

THXContactGroup::THXContactGroup(const String& lDisplayName, TSharedContactGroupPriority lPriority)
    : FID(TGUID::NewGuid()), FDisplayName(lDisplayName), FPriority(lPriority) {}

void THXContactGroup::AddContact(TSharedContact* lContact) {
    FItems.Lock();
    FItems.Add(lContact);
    FItems.Unlock();
}

void THXContactGroup::RemoveContact(TSharedContact* lContact) {
    FItems.Lock();
    FItems.Remove(lContact);
    FItems.Unlock();
}

void CollectInvitableContacts(TContactList& lList, THXInvitableContacts& lOut) {
    THXContactGroup* current = nullptr;
    for (int32_t i = 0; i < lList.Count(); ++i) {
        const TContact& entry = *lList.GetContact(i);
        if (entry.FIsGroup) {
            lOut.Groups.push_back(std::make_unique<THXContactGroup>(entry.FDisplayName, entry.FPriority));
            // The raw pointer stays valid when Groups grows, because a growing vector moves the
            // owning pointers and not the groups themselves.
            current = lOut.Groups.back().get();
            lOut.GroupList.push_back(current);
            continue;
        }
        TGUID id{};
        // Clears whatever a failed conversion may have left in id. Contacts without a readable
        // GUID therefore all share the null GUID.
        if (!TryStringToGUID(entry.FEmailOrID, id)) id = TGUID{};
        auto* contact = new THXContact(id, entry.FDisplayName, entry.FDepartment, entry.FDescription, entry.FPicture,
                                       entry.FState, false);
        // Each entry makes its own object, so a contact listed under two groups exists twice with
        // equal ids.
        if (current)
            current->AddContact(contact);
        else
            lOut.Contacts.Add(contact);
    }
}
