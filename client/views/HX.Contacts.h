// The conference client's shared contacts: the contacts and groups the contact-list program sends over
// the pipe, as the shared contact list and the invitation dialogs take them.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "client/logic/pipes/Shared.Contacts.h"

class THXContact : public TSharedContact {
  public:
    // lPicture: encoded image bytes, empty without a picture.
    THXContact(const TGUID& lID, const String& lDisplayName, const String& lDepartment, const String& lDescription,
               const TBytes& lPicture, TSharedContactState lState, bool lChecked);

    TGUID GetID() override { return FID; }
    String GetDisplayName() override { return FDisplayName; }
    String GetDepartment() override { return FDepartment; }
    String GetMessage() override { return FDescription; }
    TSharedContactState GetState() override { return FState; }
    bool IsSelf() override { return false; }
    TBytes GetPictureBitmap() override { return FPicture; }

    TGUID FID;
    String FDisplayName;
    String FDepartment;
    String FDescription;
    TBytes FPicture;
    TSharedContactState FState;
    bool FChecked;
};

class THXContactGroup : public TSharedContactGroup {
  public:
    THXContactGroup(const String& lDisplayName, TSharedContactGroupPriority lPriority);

    TGUID GetID() override { return FID; }
    String GetDisplayName() override { return FDisplayName; }
    TSharedContactGroupPriority GetPriority() override { return FPriority; }
    // The group owns its contacts.
    TvxLockableObjectList<TSharedContact>& GetContacts() override { return FItems; }
    void AddContact(TSharedContact* lContact) override;
    void RemoveContact(TSharedContact* lContact) override;

    TGUID FID;
    String FDisplayName;
    TSharedContactGroupPriority FPriority;
    TvxLockableObjectList<TSharedContact> FItems;
};

// The answer of the contact-list program as shared contacts: the contacts before the first group, and the
// groups with their contacts, each list owning its entries.
struct THXInvitableContacts {
    TvxLockableObjectList<TSharedContact> Contacts;
    std::vector<std::unique_ptr<THXContactGroup>> Groups;
    std::vector<TSharedContactGroup*> GroupList;
};
// In the answer's order: a group starts a new group, a contact joins the last group begun (or the contacts
// before any group); a contact's id is its text read as a GUID (the null GUID when it is none).
void CollectInvitableContacts(TContactList& lList, THXInvitableContacts& lOut);
