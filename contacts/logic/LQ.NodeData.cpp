/*
 * Turns the records of the TOIDs store into the contacts and groups that a contact list shows. A
 * node points to a record without owning it and works out name, state and picture when asked, so
 * the record has to outlive it. TLQContact and TLQContactGroup each wrap one node and fall back to
 * empty or unknown values when it is missing. The list builders walk the store that GetOIDs
 * returns, append new objects to the caller's list and add nothing when there is no store.
 * FilterOids works on the records themselves and sets their visibility by name.
 */
#include "contacts/logic/LQ.NodeData.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/gettext/Gettext.h"

namespace {

// Covers everything up to U+0020, so tabs and line breaks as well, but not the no-break space
// U+00A0.
bool IsControlOrBlank(char16_t c) {
    return c <= u' ';
}

// The parent group has to be set before the node is moved into the contact. Left empty, it turns
// off the group check at the end of GetOidState.
std::unique_ptr<TLQContact> ContactFor(TBaseOid* lOid, const TGUID& lParentGroup = {}) {
    auto data = std::make_unique<TNodeDataOids>(lOid);
    data->FParentGroup = lParentGroup;
    return std::make_unique<TLQContact>(std::move(data));
}

} // namespace

// ---------------------------------------------------------------- node data

TNodeDataOids::TNodeDataOids(TBaseOid* lOid, TNodeType lNodeType) : FOid(lOid), FNodeType(lNodeType) {
    // The record outranks the argument: a group record makes a group node whatever type the caller
    // passed.
    if (lOid && lOid->FOidType == otGroup) FNodeType = ntGroup;
}

// Null for a node without a record, for a group and for a record of another class, so each caller
// has to test the result.
TMemberOID* TNodeDataOids::Member() const {
    return FOid && FOid->FOidType != otGroup ? dynamic_cast<TMemberOID*>(FOid) : nullptr;
}

TGUID TNodeDataOids::GetOidID() const {
    return FOid ? FOid->FOid : TGUID();
}

String TNodeDataOids::GetNodeText() const {
    // A record's own name comes first. Only the two heading nodes without a record have a fixed,
    // translated text; other nodes without one stay empty.
    if (FOid) return FOid->FCN;
    if (FNodeType == ntSubscribe) return Tr(u"Add contact requests");
    if (FNodeType == ntMyContacts) return Tr(u"My Contacts");
    return {};
}

// Puts the message in quotes after the name, as in Bob "In a call". It is used here as stored,
// while GetDisplayMessage trims it.
String TNodeDataOids::GetNodeHint() const {
    String hint = GetNodeText();
    if (const TMemberOID* m = Member(); m && !m->FDisplayMessage.empty()) hint += u" \"" + m->FDisplayMessage + u"\"";
    return hint + u"  \u00A0";
}

String TNodeDataOids::GetDisplayMessage() const {
    const TMemberOID* m = Member();
    if (!m) return {};
    const String& text = m->FDisplayMessage;
    // Trims to the half-open range from b to e. For blank, tab, "Hi", blank the size is 5, b stops
    // at 2 and e at 4, which leaves "Hi". If all of it is blank, b meets e at the end and the
    // result is empty.
    size_t b = 0, e = text.size();
    while (b < e && IsControlOrBlank(text[b]))
        ++b;
    while (e > b && IsControlOrBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

String TNodeDataOids::GetDepartment() const {
    const TMemberOID* m = Member();
    return m ? m->FDepartment : String();
}

TBytes TNodeDataOids::GetPicture() const {
    const TMemberOID* m = Member();
    return m ? m->GetPicture() : TBytes();
}

// The order of the checks decides. A missing record comes first, then groups, then kinds that have
// no presence, and only then the member's own state.
TOidState TNodeDataOids::GetOidState() const {
    if (!FOid) return osGroupSubscriptionRequest;
    if (FOid->FOidType == otGroup) {
        TOIDs* oids = GetOIDs();
        return oids && oids->AmIGroupOwner(FOid->FOid) ? osGroupOnlineOwned : osGroupOnline;
    }
    if (FOid->FOidType == otSubscription || FOid->FOidType == otUnknown) return osOffline;
    const TMemberOID* m = Member();
    TOidState state = osOnline;
    // A record that is not a member has no state to ask for and counts as online. An invisible
    // member is shown as offline.
    switch (m ? m->GetState() : csOnline) {
    case csBusy:
        state = osBusy;
        break;
    case csAway:
        state = osAway;
        break;
    case csInvisible:
    case csOffline:
        state = osOffline;
        break;
    default:
        break;
    }
    // Comes last because it overrides the state found above. It depends on the parent group, so
    // the same person can be hidden in one group and shown normally in another.
    if (FParentGroup != TGUID())
        if (TOIDs* oids = GetOIDs(); oids && oids->GetGroupMemberInvisible(FParentGroup, FOid->FOid))
            return osGroupContactInvisible;
    return state;
}

// ---------------------------------------------------------------- contact

TLQContact::TLQContact(std::unique_ptr<TNodeDataOids> lData) {
    FOriginalData = std::move(lData);
}

String TLQContact::GetDisplayName() {
    return GetNodeData() ? GetNodeData()->GetNodeText() : String();
}

TGUID TLQContact::GetID() {
    return GetNodeData() ? GetNodeData()->GetOidID() : TGUID();
}

String TLQContact::GetMessage() {
    return GetNodeData() ? GetNodeData()->GetDisplayMessage() : String();
}

String TLQContact::GetDepartment() {
    return GetNodeData() ? GetNodeData()->GetDepartment() : String();
}

TSharedContactState TLQContact::GetState() {
    if (!GetNodeData()) return scsUnknown;
    // Checked before the record's state, because that state is only the last one heard and may no
    // longer hold once the connection is gone. Group states and members hidden in their group end
    // in the default and are unknown as well.
    if (TOIDs* oids = GetOIDs(); oids && oids->GetConnectionLost()) return scsUnknown;
    switch (GetNodeData()->GetOidState()) {
    case osOnline:
        return scsOnline;
    case osBusy:
        return scsBusy;
    case osAway:
        return scsAway;
    case osOffline:
        return scsOffline;
    default:
        return scsUnknown;
    }
}

bool TLQContact::IsSelf() {
    TOIDs* oids = GetOIDs();
    return oids && GetNodeData() && GetNodeData()->GetOidID() == oids->GetSelfOid();
}

// An offline contact gets the offline picture even if it has one of its own, because OwnPicture
// holds that back.
TBytes TLQContact::GetPictureBitmap() {
    TBytes own = OwnPicture();
    if (!own.empty()) return own;
    const bool offline = GetNodeData() && GetNodeData()->GetOidState() == osOffline;
    return BuiltInPicture(offline ? bpOfflinePicture : bpDefaultPicture);
}

bool TLQContact::HasOwnPicture() {
    // Decodes the picture in full just to answer, so it costs as much as fetching it.
    return !OwnPicture().empty();
}

TBytes TLQContact::OwnPicture() {
    const bool offline = GetNodeData() && GetNodeData()->GetOidState() == osOffline;
    const TBytes picture = GetNodeData() ? GetNodeData()->GetPicture() : TBytes();
    // Four bytes or fewer count as no picture. Anything else is loaded and saved again, so callers
    // only get data that could be read as an image; a failure at either step gives an empty
    // result.
    if (picture.size() > 4 && !offline) {
        TBitmap bitmap;
        TBytesStream in(picture);
        if (bitmap.LoadFromStream(in) && !bitmap.IsEmpty()) {
            TBytesStream out;
            if (bitmap.SaveToStream(out)) return TBytes(out.Memory(), out.Memory() + out.GetSize());
        }
    }
    return {};
}

// Appends to lList without clearing it. Favorites whose record is not in the store are passed
// over.
void TLQContact::GetFavoriteContactList(std::vector<std::unique_ptr<TSharedContact>>& lList, bool lHideOffline,
                                        bool lShowSelf) {
    GuardedRoutine(u"GetFavoriteContactList", [&] {
        TOIDs* oids = GetOIDs();
        if (!oids) return;
        for (const TGUID& id : MyAccountLogic().GetFavoriteContactIDs()) {
            TBaseOid* oid = oids->GetTOid(id);
            if (!oid) continue;
            std::unique_ptr<TLQContact> contact = ContactFor(oid);
            if (lHideOffline && !contact->IsActive()) continue;
            if (!lShowSelf && contact->IsSelf()) continue;
            contact->FRegisteredFavorite = true;
            // A favorite need not be subscribed, so the two marks are set separately.
            contact->FIsMyContact = oids->IsSubscribed(id);
            lList.push_back(std::move(contact));
        }
    });
}

// Keeps order and duplicates, so positions in both lists match. The pointers must not be null.
void TLQContact::FillGuidListFromContact(const std::vector<TSharedContact*>& lContacts, std::vector<TGUID>& lGuids) {
    lGuids.clear();
    for (TSharedContact* c : lContacts)
        lGuids.push_back(c->GetID());
}

// ---------------------------------------------------------------- group

TLQContactGroup::TLQContactGroup(std::unique_ptr<TNodeDataOids> lData, TSharedContactGroupPriority lPriority)
    : FPriority(lPriority) {
    FOriginalData = std::move(lData);
}

String TLQContactGroup::GetDisplayName() {
    return GetNodeData() ? GetNodeData()->GetNodeText() : String();
}

TGUID TLQContactGroup::GetID() {
    return GetNodeData() ? GetNodeData()->GetOidID() : TGUID();
}

TvxLockableObjectList<TSharedContact>& TLQContactGroup::GetContacts() {
    // The list is made on first use. RemoveContact tests the pointer itself, so removing from an
    // untouched group does not create one.
    if (!FContacts) FContacts = std::make_unique<TvxLockableObjectList<TSharedContact>>();
    return *FContacts;
}

void TLQContactGroup::AddContact(TSharedContact* lContact) {
    GetContacts().Add(lContact);
}

void TLQContactGroup::RemoveContact(TSharedContact* lContact) {
    if (FContacts && FContacts->IndexOf(lContact) >= 0) FContacts->Remove(lContact);
}

// The store's groups come first and are listed even when the filters leave them empty. "My
// Contacts" follows and is added only if it has entries.
void TLQContactGroup::GetContactGroupList(std::vector<std::unique_ptr<TSharedContactGroup>>& lList, bool lHideOffline,
                                          bool lShowSelf) {
    GuardedRoutine(u"GetContactGroupList", [&] {
        TOIDs* oids = GetOIDs();
        if (!oids) return;
        if (const TGuidMap<TObject*>* groups = oids->GetMyGroups())
            for (const auto& [groupId, node] : *groups) {
                TGroupOID* group = oids->GetGroupTOid(groupId);
                if (!group) continue;
                auto item = std::make_unique<TLQContactGroup>(std::make_unique<TNodeDataOids>(group));
                for (const auto& [memberId, memberNode] : group->FOidsList) {
                    TBaseOid* member = oids->GetMemberTOid(memberId);
                    if (!member) continue;
                    // The group's id goes along so that the contact can show as invisible in this
                    // group.
                    std::unique_ptr<TLQContact> contact = ContactFor(member, groupId);
                    if (lHideOffline && !contact->IsActive()) continue;
                    if (!lShowSelf && contact->IsSelf()) continue;
                    if (!oids->IsAllowedDisplayGroupUser(groupId, memberId)) continue;
                    // Passes the contact on to the group's list; the local pointer must let go of
                    // it, or it would destroy the contact at the end of this pass.
                    item->AddContact(contact.release());
                }
                lList.push_back(std::move(item));
            }
        auto mine = std::make_unique<TLQContactGroup>(std::make_unique<TNodeDataOids>(nullptr, ntMyContacts), scgpHigh);
        const TGUID self = oids->GetSelfOid();
        if (const auto* all = oids->GetOidsMap())
            for (const auto& [id, record] : *all) {
                auto* member = dynamic_cast<TMemberOID*>(record.get());
                if (!member) continue;
                // The own record is normally not subscribed and would be missing here. It is let
                // in while its state is offline, and lShowSelf still decides below.
                const bool listed = member->FAccountSubscribed || (id == self && member->GetState() == csOffline);
                if (!listed) continue;
                std::unique_ptr<TLQContact> contact = ContactFor(member);
                if (lHideOffline && !contact->IsActive()) continue;
                if (!lShowSelf && contact->IsSelf()) continue;
                mine->AddContact(contact.release());
            }
        if (mine->GetContacts().GetCount() > 0) lList.push_back(std::move(mine));
    });
}

// ---------------------------------------------------------------- filter

bool IsActiveContactFilter(const String& lText) {
    // The hint text of the empty filter box counts as no filter. It is compared in its translated
    // form, so it has to be the same text the box shows.
    return !lText.empty() && lText != Tr(u"Filter list");
}

void FilterOids(TOIDs& lOIDs, const String& lText) {
    GuardedRoutine(u"FilterOids", [&] {
        const bool active = IsActiveContactFilter(lText);
        // Both sides are put in capitals, so "bo" becomes "BO" and is found in "BOB" for Bob,
        // anywhere in the name.
        const String needle = AnsiUpperCase(lText);
        if (TMemberOID* self = lOIDs.GetSelfTOID()) self->FVisible = !active && !GetActiveSettingsDao()->GetHideSelf();
        if (const auto* all = lOIDs.GetOidsMap())
            for (const auto& [id, record] : *all) {
                if (record->FOidType != otAccount) continue;
                auto* member = dynamic_cast<TMemberOID*>(record.get());
                if (!member) continue;
                // Without an active filter the name is not looked at and the record becomes
                // visible again, which undoes an earlier filter.
                member->FVisible = !active || AnsiUpperCase(member->FCN).find(needle) != String::npos;
            }
    });
}
