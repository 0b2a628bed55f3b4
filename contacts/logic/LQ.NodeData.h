// The contact tree's node data, and the adapters that show the contact model in the shared contact list:
// the user's groups with their visible members, "My Contacts", and the favourites.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "contacts/logic/LQ.OIDs.h"

enum TNodeType : uint8_t { ntAccount, ntGroup, ntSubscribe, ntMyContacts };
enum TOidState : uint8_t {
    osUnknown,
    osOnline,
    osAway,
    osOffline,
    osBusy,
    osGroupOnline,
    osGroupOffline,
    osGroupOnlineOwned,
    osGroupSubscriptionRequest,
    osGroupContactInvisible,
    osPendingApproval,
    osNotKnownOid
};

class TNodeDataOids : public TObject {
  public:
    explicit TNodeDataOids(TBaseOid* lOid, TNodeType lNodeType = ntAccount);

    TGUID GetOidID() const;
    String GetNodeText() const;
    String GetNodeCN() const { return GetNodeText(); }
    String GetNodeHint() const;
    String GetDisplayMessage() const;
    String GetDepartment() const;
    TBytes GetPicture() const;
    TOidState GetOidState() const;

    TBaseOid* FOid = nullptr; // not owned
    TObject* FOwnerTreeNode = nullptr;
    TNodeType FNodeType = ntAccount;
    bool FExpanded = true;
    bool FFocused = false, FHotTrack = false, FIsFirst = false, FIsGroupNode = false, FIsLast = false,
         FIsVisible = true;
    int32_t FSelectedIndex = -1;
    bool FSelected = false;
    // The group the node sits under in the tree; the null GUID at the top level.
    TGUID FParentGroup;

  private:
    TMemberOID* Member() const;
};

class TLQContact : public TSharedContact {
  public:
    explicit TLQContact(std::unique_ptr<TNodeDataOids> lData);
    TNodeDataOids* GetNodeData() const { return static_cast<TNodeDataOids*>(FOriginalData.get()); }

    String GetDisplayName() override;
    TGUID GetID() override;
    String GetMessage() override;
    String GetDepartment() override;
    TSharedContactState GetState() override;
    bool IsSelf() override;
    // The contact's picture as PNG; the built-in default, or the built-in offline image for an offline
    // contact, when it has none that can be shown.
    TBytes GetPictureBitmap() override;
    bool HasOwnPicture() override;
    // The contact's own picture as PNG bytes; empty without one (or offline).
    TBytes OwnPicture();

    // The favourites that stay listed: a registered favourite each, marked as a contact of the user's list
    // when it is subscribed.
    static void GetFavoriteContactList(std::vector<std::unique_ptr<TSharedContact>>& lList, bool lHideOffline,
                                       bool lShowSelf);
    static void FillGuidListFromContact(const std::vector<TSharedContact*>& lContacts, std::vector<TGUID>& lGuids);
};

class TLQContactGroup : public TSharedContactGroup {
  public:
    explicit TLQContactGroup(std::unique_ptr<TNodeDataOids> lData, TSharedContactGroupPriority lPriority = scgpNormal);
    TNodeDataOids* GetNodeData() const { return static_cast<TNodeDataOids*>(FOriginalData.get()); }

    String GetDisplayName() override;
    TGUID GetID() override;
    TSharedContactGroupPriority GetPriority() override { return FPriority; }
    TvxLockableObjectList<TSharedContact>& GetContacts() override;
    // The group owns what it is given.
    void AddContact(TSharedContact* lContact) override;
    void RemoveContact(TSharedContact* lContact) override;

    // The user's groups with the members that stay listed (a group also when none does), then "My
    // Contacts" when it holds anyone.
    static void GetContactGroupList(std::vector<std::unique_ptr<TSharedContactGroup>>& lList, bool lHideOffline,
                                    bool lShowSelf);

  private:
    TSharedContactGroupPriority FPriority;
    std::unique_ptr<TvxLockableObjectList<TSharedContact>> FContacts;
};

// Whether a filter text filters: not empty and not the search box's placeholder.
bool IsActiveContactFilter(const String& lText);
// The search filter on the model's records: the own record only without a filter and with HideSelf off;
// accounts without a filter or when their name holds the text in any case.
void FilterOids(TOIDs& lOIDs, const String& lText);
