// The address-book model: plain records of invitees gathered from one contact source, the list that
// keeps them by their address or id, and the enumerators that fill it.
#pragma once

#include <memory>

#include "client/logic/pipes/Shared.ContactList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Delegates.h"

enum TContactMethod : uint8_t { cmEmail, cmTobrel };
enum TContactsSource : uint8_t { cssOutlookEMail, cssMacEMail, cssTobrel, cssManual };

class TContact : public TObject {
  public:
    TContact(const String& lEmailOrID, const String& lDisplayName, TContactMethod lContactMethod,
             TContactsSource lContactsSource);
    ~TContact() override;

    // An e-mail address, or the service's id as a braced GUID text.
    String FEmailOrID;
    String FDisplayName;
    bool FIsGroup = false;
    TContactMethod FContactMethod;
    TContactsSource FContactsSource;
    intptr_t FData = 0;
    // Optional; the contact frees the list's objects with it.
    std::unique_ptr<TStringList> FEMailList;
    String FDepartment;
    String FDescription;
    // Encoded image bytes (PNG), handed on to whoever builds shared contacts from the entry.
    TBytes FPicture;
    TSharedContactState FState = scsUnknown;
    TSharedContactGroupPriority FPriority = scgpNormal;
};

class TContactList : public TObject {
  public:
    TContactList(TDuplicates lDup, bool lSort);
    ~TContactList() override;
    // dupIgnore/dupError: refused (and freed) when an entry has the same address ignoring case; true when
    // added. dupAccept: always added, and the answer is false.
    bool Add(TContact* lContact);
    // The index of the entry with the same address, which is freed, or -1.
    int32_t Remove(TContact* lContact);
    void Clear();
    TContact* GetContact(int32_t lIndex) const;
    int32_t Count() const { return FItems->GetCount(); }

  private:
    int32_t Find(const String& lEmailOrID) const;
    TDuplicates FDup;
    std::unique_ptr<TStringList> FItems; // strings: FEmailOrID; objects: the entries, owned
};

class TContactEnumerator;
using TEnumeratorFinishedEvent = TDelegate<void(TContactEnumerator* lEnumerator, int32_t lStopIndex, int32_t lCount)>;

class TContactEnumerator : public TObject {
  public:
    TContactEnumerator(TDuplicates lDup, bool lSort);
    ~TContactEnumerator() override;
    virtual String Description() = 0;
    virtual bool ShowEmailOrID() { return true; }
    virtual TContactMethod ContactMethod() { return cmEmail; }
    // A start index of 0 empties the list; later pages append.
    virtual bool StartEnumeration(int32_t lStartIndex, const TEnumeratorFinishedEvent& lOnFinished);

    TContactList& GetContacts() { return *FContacts; }
    bool GetEnumerationFinished() const { return FEnumerationFinished; }
    intptr_t FData = 0;

  protected:
    void FinishEnumeration(int32_t lStopIndex, int32_t lCount);

    std::unique_ptr<TContactList> FContacts;
    TEnumeratorFinishedEvent FOnFinish;
    bool FEnumerationFinished = false;
};
