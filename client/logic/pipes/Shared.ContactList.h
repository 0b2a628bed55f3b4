// The shared contact model: abstract contacts and groups of the service, with presence and group
// priority, which both programs derive their own classes from and which lists and dialogs filter.
#pragma once

#include <memory>

#include "common/vxClassesGenerics.h"
#include "platform/rtl/SysUtils.h"

// The pipe carries the ordinals.
enum TSharedContactState : uint8_t { scsOnline, scsBusy, scsAway, scsOffline, scsUnknown };
enum TSharedContactGroupPriority : uint8_t { scgpHigh, scgpNormal, scgpLow };

class TSharedBaseContact : public TObject {
  public:
    ~TSharedBaseContact() override = default;
    virtual TGUID GetID() = 0;
    virtual String GetDisplayName() = 0;

    // Kept for the creator; freed with the contact.
    std::unique_ptr<TObject> FOriginalData;
};

class TSharedContact : public TSharedBaseContact {
  public:
    virtual String GetDepartment() = 0;
    // The contact's status message.
    virtual String GetMessage() = 0;
    virtual TSharedContactState GetState() = 0;
    virtual bool IsSelf() = 0;
    // Encoded image bytes (PNG), empty when the contact has no picture.
    virtual TBytes GetPictureBitmap() = 0;
    // Whether GetPictureBitmap is the contact's own picture rather than a stand-in for none.
    virtual bool HasOwnPicture() { return !GetPictureBitmap().empty(); }

    // Not offline and not unknown.
    bool IsActive();
    // The display name contains lFilter ignoring case; an empty filter and an unknown contact never match.
    bool IsFilterMatch(const String& lFilter);

    bool FRegisteredFavorite = false;
    bool FIsMyContact = false;
};

class TSharedContactGroup : public TSharedBaseContact {
  public:
    virtual TvxLockableObjectList<TSharedContact>& GetContacts() = 0;
    virtual void AddContact(TSharedContact* lContact) = 0;
    virtual void RemoveContact(TSharedContact* lContact) = 0;
    virtual TSharedContactGroupPriority GetPriority() = 0;

    int32_t GetActiveContactCount();
    // The matching contacts in the group's order; the caller owns the list, not the contacts.
    std::unique_ptr<TvxLockableList<TSharedContact*>> GetFilteredContacts(const String& lSearch);
};
