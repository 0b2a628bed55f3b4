/*
 * Keeps the invitees of one contact source and tells when the list has been filled. An enumerator
 * empties the list at start index 0, a derived class adds entries as they arrive, and finishing
 * calls the handler stored at the start. The list owns its entries and finds them by address or
 * id, ignoring case.
 */
#include "client/logic/pipes/Shared.Contacts.h"

TContact::TContact(const String& lEmailOrID, const String& lDisplayName, TContactMethod lContactMethod,
                   TContactsSource lContactsSource)
    : FEmailOrID(lEmailOrID), FDisplayName(lDisplayName), FContactMethod(lContactMethod),
      FContactsSource(lContactsSource) {}

TContact::~TContact() {
    if (FEMailList) {
        // The list may have been made without owning its objects, so ownership is switched on
        // before Clear frees them.
        FEMailList->SetOwnsObjects(true);
        FEMailList->Clear();
    }
}

TContactList::TContactList(TDuplicates lDup, bool lSort) : FDup(lDup), FItems(std::make_unique<TStringList>(true)) {
    // The list does its own duplicate test (ignoring case); the string list only keeps the order.
    FItems->SetDuplicates(dupAccept);
    FItems->SetCaseSensitive(false);
    FItems->SetSorted(lSort);
}

TContactList::~TContactList() = default;

int32_t TContactList::Find(const String& lEmailOrID) const {
    for (int32_t i = 0; i < FItems->GetCount(); ++i)
        if (SameText(FItems->Get(i), lEmailOrID)) return i;
    return -1;
}

bool TContactList::Add(TContact* lContact) {
    if (!lContact) return false;
    // No search is made here, so entries with the same empty id, such as groups, can stand side by
    // side.
    if (FDup == dupAccept) {
        FItems->AddObject(lContact->FEmailOrID, lContact);
        return false;
    }
    if (Find(lContact->FEmailOrID) >= 0) {
        delete lContact;
        return false;
    }
    FItems->AddObject(lContact->FEmailOrID, lContact);
    return true;
}

int32_t TContactList::Remove(TContact* lContact) {
    if (!lContact) return -1;
    // Any contact with the same address will do. If lContact is the stored entry itself, it is
    // gone after Delete.
    const int32_t index = Find(lContact->FEmailOrID);
    if (index >= 0) FItems->Delete(index);
    return index;
}

void TContactList::Clear() {
    FItems->Clear();
}

TContact* TContactList::GetContact(int32_t lIndex) const {
    return static_cast<TContact*>(FItems->GetObject(lIndex));
}

TContactEnumerator::TContactEnumerator(TDuplicates lDup, bool lSort)
    : FContacts(std::make_unique<TContactList>(lDup, lSort)) {}

TContactEnumerator::~TContactEnumerator() = default;

bool TContactEnumerator::StartEnumeration(int32_t lStartIndex, const TEnumeratorFinishedEvent& lOnFinished) {
    FEnumerationFinished = false;
    if (lStartIndex == 0) FContacts->Clear();
    FOnFinish = lOnFinished;
    return true;
}

void TContactEnumerator::FinishEnumeration(int32_t lStopIndex, int32_t lCount) {
    // Set before the handler runs, so the handler already sees the enumeration as finished.
    FEnumerationFinished = true;
    if (FOnFinish) FOnFinish(this, lStopIndex, lCount);
}
