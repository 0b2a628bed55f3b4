// The contact model. Main thread only.
#include "contacts/logic/LQ.OIDs.h"

#include <algorithm>

#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"

namespace {

// Holds every known account and group in one map by GUID, which owns the records; all other
// pointers to them are borrowed. Membership is stored as ids on both sides, in FOidsList with an
// optional tree node as value and in FGroupRightsList with the rights, so changes have to keep the
// two sides in step. Connect creates the map and the own record; before it, adding and looking up
// give null. The own record's setters pass values to the session and the account settings, while
// the poll's group commands change the model in batches. The tree is reached only through handlers
// and FViewContacts, which may be unset.
TOIDs* GOIDs = nullptr;

// The own record's values as they are published: the name, the message and (when given) picture and state.
void Publish(const TMemberOID* lSelf, const String& lCN, const String& lMessage, const TBytes* lPicture,
             TPresenceState lState) {
    (void)lSelf;
    // Without a session nothing is published; the setters that call this still write the account
    // settings.
    if (TAPSSession* session = GetAPSSession()) session->SetPresence(lCN, lMessage, lPicture, lState);
}

} // namespace

TOIDs* GetOIDs() {
    return GOIDs;
}
void SetOIDs(TOIDs* lOIDs) {
    // The pointer is borrowed: the caller keeps the model alive, and its destructor clears the
    // global.
    GOIDs = lOIDs;
}

// ---------------------------------------------------------------- records

TMemberOID::TMemberOID(const TGUID& lOid, TOidType lOidType) : TBaseOid(lOid, lOidType) {}
TMemberOID::~TMemberOID() = default;

void TMemberOID::Assign(const TBaseOid* Source) {
    TBaseOid::Assign(Source);
    const auto* m = dynamic_cast<const TMemberOID*>(Source);
    // The self check matters beyond saving work: assigning an offline record to itself would
    // replace its picture with the empty one that GetPicture returns.
    if (!m || m == this) return;
    FAccountSubscribed = m->FAccountSubscribed;
    FDisplayMessage = m->FDisplayMessage;
    FState = m->FState;
    FLastState = m->FLastState;
    // Taken through GetPicture, so a copy of an offline contact has no picture, even if the copy's
    // state is changed to online later.
    FPicture = m->GetPicture();
    FVisible = m->FVisible;
    FDepartment = m->FDepartment;
}

const TBytes& TMemberOID::GetPicture() const {
    // The stored bytes stay in FPicture while the contact is offline and are handed out again once
    // the state changes. The result is a reference, so copy it to keep it beyond a change to the
    // record.
    return FState == csOffline ? FNullPicture : FPicture;
}

void TMemberOID::SetCN(const String& v) {
    // The new name goes to the presence, the session's account data and the local settings. FCN
    // itself is not assigned here, so reading it straight afterwards can still give the old name.
    Guarded(this, u"SetCN", [&] {
        Publish(this, v, FDisplayMessage, nullptr, csDefault);
        if (TAPSSession* session = GetAPSSession()) session->SetAccountCN(v);
        GetLQAccountData().SetCN(v);
    });
}

void TMemberOID::SetDisplayMessage(const String& v) {
    Guarded(this, u"SetDisplayMessage", [&] {
        // Presence carries name and message together, so the unchanged name is sent along. The
        // null picture and csDefault stand for the parts this call does not set.
        Publish(this, FCN, v, nullptr, csDefault);
        if (TAPSSession* session = GetAPSSession()) session->SetAccountPersonalMessage(v);
        GetLQAccountData().SetPersonalMessage(v);
    });
}

void TMemberOID::SetPicture(const TBytes& v) {
    Guarded(this, u"SetPicture", [&] {
        TBytes bytes = v;
        // An empty picture is sent and saved as the single byte "0", so removal travels as a value
        // of its own. Only in this case is FPicture changed here; a new picture is passed on
        // without being stored in the record.
        if (bytes.empty()) {
            bytes = TBytes{48}; // "0": no picture
            FPicture.clear();
        }
        Publish(this, FCN, FDisplayMessage, &bytes, csDefault);
        if (TAPSSession* session = GetAPSSession()) session->SetAccountPicture(bytes);
        GetLQAccountData().SetDisplayPicture(bytes);
    });
}

void TMemberOID::SetState(TPresenceState v) {
    Guarded(this, u"SetState", [&] {
        // Remembers the state being left. FState is not assigned here, so a second call before it
        // changes records the same last state again.
        FLastState = FState;
        Publish(this, FCN, FDisplayMessage, nullptr, v);
        if (TAPSSession* session = GetAPSSession()) session->SetAccountStatus(StatusTypeToInternalStatusStr(v));
        GetLQAccountData().SetStatus(StatusTypeToInternalStatusStr(v));
    });
}

void TGroupOID::Assign(const TBaseOid* Source) {
    TBaseOid::Assign(Source);
    // The owner is copied only from another group; from any other record just the base values are
    // taken.
    if (const auto* g = dynamic_cast<const TGroupOID*>(Source)) FGroupOwner = g->FGroupOwner;
}

bool TGroupOID::OidIsOwnedGroup() const {
    const TOIDs* oids = GetOIDs();
    // The owner is compared with the own id of the global model. The check for an empty owner is
    // needed because GetSelfOid returns the null GUID without an own record, and an ownerless
    // group would then count as owned.
    return FOidType == otGroup && oids && !FGroupOwner.IsEmpty() && FGroupOwner == oids->GetSelfOid();
}

// ---------------------------------------------------------------- model

TOIDs::TOIDs() = default;

TOIDs::~TOIDs() {
    // Only the installed model clears the global, so destroying another one leaves the current
    // model in place.
    if (GOIDs == this) GOIDs = nullptr;
}

bool TOIDs::Connect(const TGUID& lSelfOid) {
    return Guarded(this, u"Connect", false, [&] {
        FConnectionLost = false;
        // A new map drops all records of an earlier connection, so pointers to them must not be
        // kept across Connect.
        FOIDs = std::make_unique<TGuidMap<std::unique_ptr<TBaseOid>>>();
        auto self = std::make_unique<TMemberOID>(lSelfOid, otSelf);
        self->FVisible = !GetActiveSettingsDao()->GetHideSelf();
        self->FAccountSubscribed = true;
        // The plain pointer is taken before the move empties self. It stays valid while the map
        // grows, because the record lives on the heap and only its unique_ptr is in the map.
        FSelfTOID = self.get();
        (*FOIDs)[lSelfOid] = std::move(self);
        return true;
    });
}

void TOIDs::Disconnect() {
    Guarded(this, u"Disconnect", [&] {
        FConnectionLost = false;
        FSelfTOID = nullptr;
        // With the map gone, adding returns null until the next Connect. The call below then has
        // no records to clear and only runs the tree handlers.
        FOIDs.reset();
        ClearOidsListAndTreeView();
    });
}

void TOIDs::ClearOidsListAndTreeView() {
    Guarded(this, u"ClearOidsListAndTreeView", [&] {
        // The trees are emptied while the records still exist, because node data holds plain
        // pointers to them.
        if (FOnClearTreeViewContact) FOnClearTreeViewContact(this);
        if (FOnClearTreeViewFavorite) FOnClearTreeViewFavorite(this);
        if (FOIDs) {
            // The own record is about to be freed with the others. The map itself stays, so
            // records can still be added, but there is no own record until Connect.
            FSelfTOID = nullptr;
            FOIDs->clear();
        }
    });
}

TMemberOID* TOIDs::AddMemberOID(const TGUID& lOid) {
    return Guarded(this, u"AddOID", static_cast<TMemberOID*>(nullptr), [&]() -> TMemberOID* {
        if (!FOIDs) return nullptr;
        FOidsListNeedsRepaint = true;
        auto& slot = (*FOIDs)[lOid];
        // An existing record is returned unchanged, so adding twice is harmless and the own id
        // gives the own record. If the id belongs to a group, the cast below yields null and the
        // group stays.
        if (!slot) slot = std::make_unique<TMemberOID>(lOid, otAccount);
        return dynamic_cast<TMemberOID*>(slot.get());
    });
}

TGroupOID* TOIDs::AddGroupOID(const TGUID& lOid) {
    return Guarded(this, u"AddOID", static_cast<TGroupOID*>(nullptr), [&]() -> TGroupOID* {
        if (!FOIDs) return nullptr;
        FOidsListNeedsRepaint = true;
        auto& slot = (*FOIDs)[lOid];
        // As for members, a known group is returned with its links intact, and an id already used
        // by an account gives null.
        if (!slot) slot = std::make_unique<TGroupOID>(lOid);
        return dynamic_cast<TGroupOID*>(slot.get());
    });
}

TBaseOid* TOIDs::GetTOid(const TGUID& lOid) {
    return Guarded(this, u"InternalGetTOid", static_cast<TBaseOid*>(nullptr), [&]() -> TBaseOid* {
        if (!FOIDs) return nullptr;
        const auto it = FOIDs->find(lOid);
        return it == FOIDs->end() ? nullptr : it->second.get();
    });
}

TMemberOID* TOIDs::GetMemberTOid(const TGUID& lOid) {
    // Null for an unknown id and also for a group, so callers can use it as a type test.
    return dynamic_cast<TMemberOID*>(GetTOid(lOid));
}

TGroupOID* TOIDs::GetGroupTOid(const TGUID& lOid) {
    return dynamic_cast<TGroupOID*>(GetTOid(lOid));
}

bool TOIDs::AddMemberToGroup(const TGUID& lGroupID, const TGUID& lMemberID, int32_t lRightsCode) {
    return Guarded(this, u"AddMemberToGroup", false, [&] {
        TGroupOID* group = GetGroupTOid(lGroupID);
        if (!group) return false;
        group->AddOidToList(lMemberID, lRightsCode);
        // The group's side is linked even if the member has no record yet; the member's side only
        // if it has one. The result is true either way, and false only for an unknown group.
        if (TBaseOid* member = GetTOid(lMemberID)) member->AddOidToList(lGroupID, lRightsCode);
        return true;
    });
}

bool TOIDs::GroupDeleteAccountFromGroup(const TGUID& lGroupID, const TGUID& lMemberID) {
    return Guarded(this, u"GroupDeleteAccountFromGroup", false, [&] {
        TGroupOID* group = GetGroupTOid(lGroupID);
        // Erasing returns 0 when the id is not a member, which makes the result false and leaves
        // the member's side alone.
        if (!group || group->FOidsList.erase(lMemberID) == 0) return false;
        if (TBaseOid* member = GetTOid(lMemberID)) member->FOidsList.erase(lGroupID);
        return true;
    });
}

void TOIDs::DeleteViewNode(TObject* lNode) {
    if (lNode && FViewContacts) FViewContacts->DeleteNode(lNode);
}

bool TOIDs::OidDelete(const TGUID& lOid) {
    return Guarded(this, u"OidDelete", false, [&] {
        TBaseOid* record = GetTOid(lOid);
        if (!record) return false;
        // The handler runs first, while the group still has its members and nodes.
        if (auto* group = dynamic_cast<TGroupOID*>(record))
            if (FOnUpdateFirstGroupTreeNode) FOnUpdateFirstGroupTreeNode(this, group);
        // Deleting group G with member A removes A's node under G and clears the pointers to it on
        // both sides. The next loop then erases G from A's links and rights, and A's own record
        // stays.
        for (auto& [key, node] : record->FOidsList) {
            if (!node) continue;
            DeleteViewNode(node);
            node = nullptr;
            if (TBaseOid* other = GetTOid(key)) {
                const auto it = other->FOidsList.find(lOid);
                if (it != other->FOidsList.end()) it->second = nullptr;
            }
        }
        // The other side's links to this record go with it.
        for (const auto& entry : record->FOidsList)
            if (TBaseOid* other = GetTOid(entry.first)) {
                other->FOidsList.erase(lOid);
                other->FGroupRightsList.erase(lOid);
            }
        DeleteViewNode(record->FUINode);
        record->FUINode = nullptr;
        // Cleared before the erase frees the record; from then on GetSelfOid returns the null
        // GUID.
        if (record == FSelfTOID) FSelfTOID = nullptr;
        FOIDs->erase(lOid);
        return true;
    });
}

void TOIDs::SetGroupMemberInvisible(const TGUID& lGroupID, const TGUID& lMemberID, bool lInvisible) {
    Guarded(this, u"SetGroupMemberInvisible", [&] {
        // Each side has its own entry, the group's under the member's id and the member's under
        // the group's id. Using find leaves a missing entry missing, so setting the flag cannot
        // make somebody a member.
        const auto set = [&](TBaseOid* lRecord, const TGUID& lKey) {
            if (!lRecord) return;
            const auto it = lRecord->FGroupRightsList.find(lKey);
            if (it != lRecord->FGroupRightsList.end() && it->second) it->second->Invisible = lInvisible;
        };
        set(GetTOid(lGroupID), lMemberID);
        set(GetTOid(lMemberID), lGroupID);
    });
}

void TOIDs::SetOwnerGroup(const TGUID& lGroupID, const TGUID& lOwnerID) {
    Guarded(this, u"SetOwnerGroup", [&] {
        const auto set = [&](TBaseOid* lRecord, const TGUID& lKey, bool lOwner) {
            if (!lRecord) return;
            const auto it = lRecord->FGroupRightsList.find(lKey);
            if (it != lRecord->FGroupRightsList.end() && it->second) it->second->Owner = lOwner;
        };
        // The user's flags are cleared before the new owner's are set. If the user is the new
        // owner, both sides go to false and then to true; in the opposite order they would end as
        // false.
        TBaseOid* group = GetTOid(lGroupID);
        set(group, GetSelfOid(), false);
        set(group, lOwnerID, true);
        set(FSelfTOID, lGroupID, false);
        set(GetTOid(lOwnerID), lGroupID, true);
    });
}

bool TOIDs::GetGroupMemberInvisible(const TGUID& lGroupID, const TGUID& lMemberID) {
    return Guarded(this, u"GetGroupMemberInvisible", false, [&] {
        TBaseOid* group = GetGroupTOid(lGroupID);
        if (!group) return false;
        // Read from the group's side only. An unknown group or a non-member counts as not
        // invisible.
        const auto it = group->FGroupRightsList.find(lMemberID);
        return it != group->FGroupRightsList.end() && it->second && it->second->Invisible;
    });
}

bool TOIDs::AmIGroupOwner(const TGUID& lGroupID) {
    TGroupOID* group = GetGroupTOid(lGroupID);
    return group && group->OidIsOwnedGroup();
}

bool TOIDs::IsAllowedDisplayGroupUser(const TGUID& lGroupID, const TGUID& lMemberID) {
    return Guarded(this, u"IsAllowedDisplayGroupUser", false, [&] {
        // Visible members may be shown to everyone. An invisible Bob is shown only if the user
        // owns the group and the setting is on, so in somebody else's group the setting changes
        // nothing.
        if (!GetGroupMemberInvisible(lGroupID, lMemberID)) return true;
        return AmIGroupOwner(lGroupID) && GetActiveSettingsDao()->GetShowInvisibleGroupMembers();
    });
}

bool TOIDs::IsSubscribed(const TGUID& lOid) {
    const TMemberOID* m = GetMemberTOid(lOid);
    return m && m->FAccountSubscribed;
}

String TOIDs::GetOidCN(const TGUID& lOid) {
    const TBaseOid* o = GetTOid(lOid);
    return o ? o->FCN : String();
}

TOidType TOIDs::GetOidType(const TGUID& lOid) {
    const TBaseOid* o = GetTOid(lOid);
    // An unknown id is reported as an account, so the result does not prove that a record exists.
    return o ? o->FOidType : otAccount;
}

TPresenceState TOIDs::GetOidState(const TGUID& lOid) {
    const TMemberOID* m = GetMemberTOid(lOid);
    // Groups have no presence of their own and come out as online, as do unknown ids.
    return m ? m->FState : csOnline;
}

TGUID TOIDs::GetSelfOid() const {
    return FSelfTOID ? FSelfTOID->FOid : TGUID{};
}

String TOIDs::GetSelfCN() const {
    return FSelfTOID ? FSelfTOID->FCN : String();
}

void TOIDs::SetSelfCN(const String& v) {
    if (FSelfTOID) FSelfTOID->SetCN(v);
}

String TOIDs::GetSelfPersonalMessage() const {
    return FSelfTOID ? FSelfTOID->FDisplayMessage : String();
}

const TGuidMap<TObject*>* TOIDs::GetMyGroups() const {
    // Points into the own record, so it must not be kept across Connect, Disconnect or a clear.
    // The keys are the ids the user is linked to.
    return FSelfTOID ? &FSelfTOID->FOidsList : nullptr;
}

int32_t TOIDs::GetCount() const {
    return FOIDs ? int32_t(FOIDs->size()) : 0;
}

void TOIDs::SetUINodeForMemberInGroup(const TGUID& lGroupID, const TGUID& lMemberID, TObject* lNode) {
    Guarded(this, u"SetUINodeForMemberInGroup", [&] {
        // The index operator creates a missing entry, so an id that was not in the group's list
        // gets listed by this call.
        if (TBaseOid* group = GetGroupTOid(lGroupID)) group->FOidsList[lMemberID] = lNode;
    });
}

TObject* TOIDs::GroupGetAccountTreeNode(const TGUID& lGroupID, const TGUID& lMemberID, TGroupOID*& lGroup) {
    // lGroup is set even when no node is found, and a returned node implies that lGroup is not
    // null. A null node can mean an unknown group, a non-member or a member without a node.
    lGroup = GetGroupTOid(lGroupID);
    if (!lGroup) return nullptr;
    const auto it = lGroup->FOidsList.find(lMemberID);
    return it == lGroup->FOidsList.end() ? nullptr : it->second;
}

bool TOIDs::UpdateTreeNodesForOid(TBaseOid* lOid) {
    bool result = false;
    Guarded(this, u"UpdateTreeNodesForOid", [&] {
        // The handler reports through result, which stays false when none is set.
        if (FOnUpdateTreeNodesForOid) FOnUpdateTreeNodesForOid(this, lOid, result);
    });
    return result;
}

void TOIDs::RefreshTree() {
    if (FOnRefreshTree) FOnRefreshTree(this);
}

TObject* TOIDs::GetTreeNodeParentNodeData(TObject* lNode) {
    TObject* data = nullptr;
    if (lNode && FOnGetTreeNodeParentNodeData) FOnGetTreeNodeParentNodeData(this, lNode, data);
    return data;
}

bool TOIDs::AddNewlySubscribedGroup(const TGUID& lGroupID, const String& lName, int32_t lRightsCode, bool lOwner) {
    bool result = true;
    Guarded(this, u"AddNewlySubscribedGroup", [&] {
        // Without a handler the answer is true, unlike UpdateTreeNodesForOid, which starts from
        // false.
        if (FOnAddNewlySubscribedGroup) FOnAddNewlySubscribedGroup(this, lGroupID, lName, lRightsCode, lOwner, result);
    });
    return result;
}

// ---------------------------------------------------------------- group commands of the poll

template <class F> bool TOIDs::GroupBatch(const char16_t* lName, F&& lEach) {
    // Brackets the batch in one view update. Exceptions are caught before the closing call, so the
    // view is not left in update mode. An entry that throws ends the batch with false: if the
    // second of three fails, the first stays applied and the third is not run.
    if (FViewContacts) FViewContacts->BeginEndUpdate(true);
    bool ok = true;
    try {
        lEach();
    } catch (const std::exception& E) {
        LogMethodException(this, E, lName);
        ok = false;
    }
    if (FViewContacts) FViewContacts->BeginEndUpdate(false);
    return ok;
}

bool TOIDs::SetGroupName(const TAPSCommandBatch& lBatch) {
    return GroupBatch(u"SetGroupName", [&] {
        for (const auto& r : lBatch) {
            // The cast to a reference throws on a command of another type, which GroupBatch turns
            // into a failed batch.
            const auto& d = dynamic_cast<const TSetGroupNameData&>(*r);
            if (TGroupOID* group = GetGroupTOid(TextToGuidEx(d.FGroupDN))) {
                group->InternalSetCN(d.FGroupCN);
                UpdateTreeNodesForOid(group);
            }
        }
    });
}

bool TOIDs::DeleteGroup(const TAPSCommandBatch& lBatch) {
    return GroupBatch(u"DeleteGroup", [&] {
        for (const auto& r : lBatch) {
            const TGUID id = TextToGuidEx(dynamic_cast<const TDeleteGroupData&>(*r).FGroupDN);
            // The lookup makes sure the id is a group, so an account's id in the command deletes
            // nothing.
            if (GetGroupTOid(id)) OidDelete(id);
        }
    });
}

bool TOIDs::SetGroupOwner(const TAPSCommandBatch& lBatch) {
    return GroupBatch(u"SetGroupOwner", [&] {
        for (const auto& r : lBatch) {
            const auto& d = dynamic_cast<const TSetGroupOwnerData&>(*r);
            const TGUID id = TextToGuidEx(d.FGroupDN);
            if (TGroupOID* group = GetGroupTOid(id)) {
                // Both are needed: OidIsOwnedGroup reads FGroupOwner, while SetOwnerGroup updates
                // the owner flags in the rights lists.
                group->FGroupOwner = d.FUserID;
                SetOwnerGroup(id, d.FUserID);
            }
        }
    });
}

bool TOIDs::SetGroupSubscriber(const TAPSCommandBatch& lBatch) {
    return GroupBatch(u"SetGroupSubscriber", [&] {
        for (const auto& r : lBatch) {
            const auto& d = dynamic_cast<const TSetGroupSubscriberData&>(*r);
            SetGroupMemberInvisible(d.FGroupID, d.FUserID, d.FInvisible);
            TGroupOID* group = nullptr;
            TObject* node = GroupGetAccountTreeNode(d.FGroupID, d.FUserID, group);
            // A member turned invisible disappears from the tree unless the user owns the group.
            // The entry is set to null rather than erased, so the membership remains and no
            // pointer to the deleted node is left.
            if (node && d.FInvisible && !AmIGroupOwner(d.FGroupID)) {
                DeleteViewNode(node);
                group->FOidsList[d.FUserID] = nullptr;
            }
            if (TBaseOid* member = GetTOid(d.FUserID)) UpdateTreeNodesForOid(member);
        }
    });
}

bool TOIDs::ExpelGroupSubscriber(const TAPSCommandBatch& lBatch) {
    return GroupBatch(u"ExpelGroupSubscriber", [&] {
        for (const auto& r : lBatch) {
            const auto& d = dynamic_cast<const TExpelGroupSubscriberData&>(*r);
            const TGUID id = TextToGuidEx(d.FGroupDN);
            // If the user is the one expelled, the whole group leaves the model, together with its
            // links and nodes.
            if (d.FUserID == GetSelfOid()) {
                OidDelete(id);
                continue;
            }
            TGroupOID* group = nullptr;
            // The node has to be looked up before the next call erases the membership entry that
            // holds it.
            if (TObject* node = GroupGetAccountTreeNode(id, d.FUserID, group)) DeleteViewNode(node);
            GroupDeleteAccountFromGroup(id, d.FUserID);
        }
    });
}

std::vector<TGUID> CollectOfflineOids(TOIDs& lOIDs, const TOidList& lRecipients) {
    std::vector<TGUID> r;
    const auto add = [&](const TGUID& g) {
        // Keeps each id once, in the order first found. With offline A and online B in a group,
        // the recipients "group, A" give just A.
        if (std::find(r.begin(), r.end(), g) == r.end()) r.push_back(g);
    };
    for (int32_t i = 0; i < lRecipients.Count(); ++i) {
        const TGUID id = lRecipients.GetOid(i)->FOid;
        if (TGroupOID* group = lOIDs.GetGroupTOid(id)) {
            for (const auto& entry : group->FOidsList) {
                const TMemberOID* m = lOIDs.GetMemberTOid(entry.first);
                // Invisible members are skipped here, so the result does not reveal them through
                // the group; one named directly as a recipient is still added below. Only
                // csOffline counts, and members without a record are passed over.
                if (m && m->FState == csOffline && !lOIDs.GetGroupMemberInvisible(id, entry.first)) add(entry.first);
            }
        } else if (const TMemberOID* m = lOIDs.GetMemberTOid(id)) {
            if (m->FState == csOffline) add(id);
        }
    }
    return r;
}
