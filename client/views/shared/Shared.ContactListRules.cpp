/*
 * Works out a contact entry's order, visibility, favourite buttons and message text, with names
 * ordered by the folded key built here.
 */
#include "client/views/shared/Shared.ContactListRules.h"

String ContactSortName(const String& lName) {
    String name = lName;
    for (char16_t& c : name)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return name;
}

int CompareContactEntries(TSharedBaseContact* lA, TSharedBaseContact* lB) {
    if (!lA || !lB) return 0;
    auto* groupA = dynamic_cast<TSharedContactGroup*>(lA);
    auto* groupB = dynamic_cast<TSharedContactGroup*>(lB);
    if (groupA && groupB) {
        // Only scgpHigh counts; groups of any other priorities tie here and fall through to the
        // name.
        const bool highA = groupA->GetPriority() == scgpHigh, highB = groupB->GetPriority() == scgpHigh;
        if (highA != highB) return highA ? -1 : 1;
    } else if (groupA || groupB) {
        return groupA ? -1 : 1;
    }
    // "Bob" and "BOB" give 0, so their relative order is up to the caller's sort.
    return ContactSortName(lA->GetDisplayName()).compare(ContactSortName(lB->GetDisplayName()));
}

bool ContactStaysListed(TSharedContact& lContact, const String& lFilter, bool lHideOffline) {
    // Tested before the filter, so a matching text cannot bring back a hidden offline contact.
    if (lHideOffline && lContact.GetState() == scsOffline) return false;
    if (lFilter.empty() || lFilter == cFilterHint) return true;
    return lContact.IsFilterMatch(lFilter);
}

TFavoriteButtons FavoriteButtonsOf(TSharedContact& lContact, bool lChangeFavoriteAvailable) {
    TFavoriteButtons b;
    b.Layout = lChangeFavoriteAvailable;
    // The user's own entry keeps Layout true with both buttons off.
    if (!lChangeFavoriteAvailable || lContact.IsSelf()) return b;
    b.Add = !lContact.FRegisteredFavorite;
    b.Remove = lContact.FRegisteredFavorite;
    return b;
}

String ContactDisplayMessage(const String& lMessage) {
    String out;
    out.reserve(lMessage.size());
    for (size_t i = 0; i < lMessage.size(); ++i) {
        // A lone CR or LF is copied unchanged; the bound check keeps a final CR from reading past
        // the end.
        if (lMessage[i] == u'\r' && i + 1 < lMessage.size() && lMessage[i + 1] == u'\n') {
            out += u' ';
            ++i;
        } else {
            out += lMessage[i];
        }
    }
    return out;
}
