// The contact model: every account and group the signed-in user sees, the user's own record, and group
// membership with its rights on both sides.
#pragma once

#include <memory>
#include <vector>

#include "contacts/protocol/LQ.BaseOid.h"
#include "contacts/protocol/LQ.Commands.h"
#include "contacts/protocol/LQ.Types.h"

// The contact tree as the model asks it to change (the contacts frame implements it).
class IViewContacts {
  public:
    virtual ~IViewContacts() = default;
    virtual void DeleteNode(TObject* lNode) = 0;
    virtual void BeginEndUpdate(bool lBegin) = 0;
};

class TMemberOID : public TBaseOid {
  public:
    TMemberOID(const TGUID& lOid, TOidType lOidType);
    ~TMemberOID() override;
    void Assign(const TBaseOid* Source) override;

    // Writing these publishes the value (presence, then the account) instead of storing it; the record
    // changes when the server's echo comes back.
    void SetCN(const String& v) override;
    const String& GetDisplayMessage() const { return FDisplayMessage; }
    void SetDisplayMessage(const String& v);
    // Empty while the contact is offline.
    const TBytes& GetPicture() const;
    void SetPicture(const TBytes& v);
    TPresenceState GetState() const { return FState; }
    void SetState(TPresenceState v);

    bool FAccountSubscribed = false;
    TPresenceState FLastState = csNA;
    TBytes FNullPicture;
    bool FVisible = true;
    String FDepartment;
    TBytes FPicture;
    String FDisplayMessage;
    TPresenceState FState = csDefault;
};

class TGroupOID : public TBaseOid {
  public:
    explicit TGroupOID(const TGUID& lOid) : TBaseOid(lOid, otGroup) {}
    void Assign(const TBaseOid* Source) override;
    // The group's owner is the user.
    bool OidIsOwnedGroup() const;

    TGUID FGroupOwner;
};

using TUpdateFirstGroupTreeNodeEvent = TDelegate<void(TObject* Sender, TGroupOID* lGroup)>;
using TUpdateTreeNodesForOidEvent = TDelegate<void(TObject* Sender, TBaseOid* lOid, bool& Result)>;
using TAddNewlySubscribedGroupEvent = TDelegate<void(TObject* Sender, const TGUID& lGroupID, const String& lName,
                                                     int32_t lRightsCode, bool lOwner, bool& Result)>;
using TGetTreeNodeParentNodeDataEvent = TDelegate<void(TObject* Sender, TObject* lNode, TObject*& lNodeData)>;

class TOIDs : public TObject {
  public:
    TOIDs();
    ~TOIDs() override;

    bool Connect(const TGUID& lSelfOid);
    void Disconnect();
    TMemberOID* AddMemberOID(const TGUID& lOid);
    TGroupOID* AddGroupOID(const TGUID& lOid);
    bool AddMemberToGroup(const TGUID& lGroupID, const TGUID& lMemberID, int32_t lRightsCode);
    bool GroupDeleteAccountFromGroup(const TGUID& lGroupID, const TGUID& lMemberID);
    bool OidDelete(const TGUID& lOid);
    bool DeleteOid(const TGUID& lOid) { return OidDelete(lOid); }
    void SetGroupMemberInvisible(const TGUID& lGroupID, const TGUID& lMemberID, bool lInvisible);
    void SetOwnerGroup(const TGUID& lGroupID, const TGUID& lOwnerID);
    bool GetGroupMemberInvisible(const TGUID& lGroupID, const TGUID& lMemberID);
    bool AmIGroupOwner(const TGUID& lGroupID);
    bool IsAllowedDisplayGroupUser(const TGUID& lGroupID, const TGUID& lMemberID);
    bool IsSubscribed(const TGUID& lOid);
    TBaseOid* GetTOid(const TGUID& lOid);
    TMemberOID* GetMemberTOid(const TGUID& lOid);
    TGroupOID* GetGroupTOid(const TGUID& lOid);
    String GetOidCN(const TGUID& lOid);
    TOidType GetOidType(const TGUID& lOid);
    TPresenceState GetOidState(const TGUID& lOid);
    TGUID GetSelfOid() const;
    TMemberOID* GetSelfTOID() const { return FSelfTOID; }
    String GetSelfCN() const;
    void SetSelfCN(const String& v);
    String GetSelfPersonalMessage() const;
    const TGuidMap<TObject*>* GetMyGroups() const;
    int32_t GetCount() const;
    // Every record by id; null before Connect.
    const TGuidMap<std::unique_ptr<TBaseOid>>* GetOidsMap() const { return FOIDs.get(); }
    void SetUINodeForMemberInGroup(const TGUID& lGroupID, const TGUID& lMemberID, TObject* lNode);
    TObject* GroupGetAccountTreeNode(const TGUID& lGroupID, const TGUID& lMemberID, TGroupOID*& lGroup);
    bool UpdateTreeNodesForOid(TBaseOid* lOid);
    void RefreshTree();
    TObject* GetTreeNodeParentNodeData(TObject* lNode);
    bool AddNewlySubscribedGroup(const TGUID& lGroupID, const String& lName, int32_t lRightsCode, bool lOwner);
    void ClearOidsListAndTreeView();

    // The group commands of a poll answer; false after an error, which ends the batch.
    bool SetGroupName(const TAPSCommandBatch& lBatch);
    bool DeleteGroup(const TAPSCommandBatch& lBatch);
    bool SetGroupOwner(const TAPSCommandBatch& lBatch);
    bool SetGroupSubscriber(const TAPSCommandBatch& lBatch);
    bool ExpelGroupSubscriber(const TAPSCommandBatch& lBatch);

    void SetViewContacts(IViewContacts* v) { FViewContacts = v; }
    // The server stopped answering: every contact's state shows as unknown until it answers again.
    bool GetConnectionLost() const { return FConnectionLost; }
    void SetConnectionLost(bool v) { FConnectionLost = v; }
    // Set by every AddMemberOID and AddGroupOID; the controller repaints and clears it.
    bool FOidsListNeedsRepaint = false;

    TUpdateFirstGroupTreeNodeEvent FOnUpdateFirstGroupTreeNode;
    TNotifyEvent FOnClearTreeViewContact;
    TNotifyEvent FOnClearTreeViewFavorite;
    TUpdateTreeNodesForOidEvent FOnUpdateTreeNodesForOid;
    TNotifyEvent FOnRefreshTree;
    TAddNewlySubscribedGroupEvent FOnAddNewlySubscribedGroup;
    TGetTreeNodeParentNodeDataEvent FOnGetTreeNodeParentNodeData;

  private:
    template <class F> bool GroupBatch(const char16_t* lName, F&& lEach);
    void DeleteViewNode(TObject* lNode);

    std::unique_ptr<TGuidMap<std::unique_ptr<TBaseOid>>> FOIDs;
    TMemberOID* FSelfTOID = nullptr;
    IViewContacts* FViewContacts = nullptr;
    bool FConnectionLost = false;
};

// The process's contact model (the contacts frame makes it); null when none.
TOIDs* GetOIDs();
void SetOIDs(TOIDs* lOIDs);

// The offline accounts among a stored message's recipients, without duplicates, in recipient order: a
// group's offline members that are not invisible in it, an offline account itself. Recipients the model
// does not hold are skipped.
std::vector<TGUID> CollectOfflineOids(TOIDs& lOIDs, const TOidList& lRecipients);
