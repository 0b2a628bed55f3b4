// The rules of the shared contact list that need no control: the order of groups and contacts, what a
// filter keeps, which favourite buttons a row offers and the message a row shows. Both programs' lists use
// them.
#pragma once

#include "client/logic/pipes/Shared.ContactList.h"

// A display name as the list compares it: the ASCII letters a to z in upper case, every other character
// as it is, compared by UTF-16 code values.
String ContactSortName(const String& lName);
// The list's order of two entries (either may be null: then they are equal): high-priority groups first,
// then the other groups, both by name; groups before contacts; contacts by name. Below 0 when lA comes first.
int CompareContactEntries(TSharedBaseContact* lA, TSharedBaseContact* lB);
// The hint of an empty filter box, which filters nothing.
inline constexpr const char16_t* cFilterHint = u"Filter list";
// Whether a contact stays in a tree with that filter text and the offline mode: offline ones go while
// offline contacts are hidden; with a text, only those whose name holds it (ignoring case) and whose state
// is known stay.
bool ContactStaysListed(TSharedContact& lContact, const String& lFilter, bool lHideOffline);
struct TFavoriteButtons {
    bool Layout = false, Add = false, Remove = false;
};
// The favourite buttons of a row: none for the user's own entry, add or remove by the favourite mark.
TFavoriteButtons FavoriteButtonsOf(TSharedContact& lContact, bool lChangeFavoriteAvailable);
// A status message on one line: each CR LF pair becomes one blank.
String ContactDisplayMessage(const String& lMessage);
