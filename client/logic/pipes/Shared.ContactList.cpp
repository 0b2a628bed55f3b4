/*
 * Derives activity, filter matches and group totals from the virtual getters that concrete
 * contacts and groups implement. The group methods hold the contact list's lock while walking it
 * and skip null entries.
 */
#include "client/logic/pipes/Shared.ContactList.h"

bool TSharedContact::IsActive() {
    const TSharedContactState state = GetState();
    return state != scsOffline && state != scsUnknown;
}

bool TSharedContact::IsFilterMatch(const String& lFilter) {
    if (lFilter.empty() || GetState() == scsUnknown) return false;
    return AnsiUpperCase(GetDisplayName()).find(AnsiUpperCase(lFilter)) != String::npos;
}

int32_t TSharedContactGroup::GetActiveContactCount() {
    auto& contacts = GetContacts();
    contacts.Lock();
    int32_t count = 0;
    for (TSharedContact* c : contacts)
        if (c && c->IsActive()) ++count;
    contacts.Unlock();
    return count;
}

// An empty lSearch gives an empty list, not the whole group, because IsFilterMatch rejects empty
// filters.
std::unique_ptr<TvxLockableList<TSharedContact*>> TSharedContactGroup::GetFilteredContacts(const String& lSearch) {
    auto result = std::make_unique<TvxLockableList<TSharedContact*>>();
    auto& contacts = GetContacts();
    contacts.Lock();
    for (TSharedContact* c : contacts)
        if (c && c->IsFilterMatch(lSearch)) result->Add(c);
    contacts.Unlock();
    return result;
}
