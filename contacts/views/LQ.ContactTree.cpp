/*
 * Turns the contact model into the tree of groups and contacts, and works out which menu items,
 * footer buttons and notice text go with it. Building the tree filters the model first, then asks
 * ContactGetsNode about each candidate record, and keeps only groups that end up with children.
 * The selection is first boiled down to a few flags, from which the favourite items are derived.
 * The menu, button and notice functions depend only on their arguments, apart from the translated
 * verb.
 */
#include "contacts/views/LQ.ContactTree.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"

namespace {

// Counts UTF-16 units of the name alone; the "..." comes on top.
constexpr size_t cNoticeNameLength = 20;

std::unique_ptr<TLQContact> ContactNode(TMemberOID& lMember, const TGUID& lParentGroup, bool lInMyContacts) {
    auto data = std::make_unique<TNodeDataOids>(&lMember);
    data->FParentGroup = lParentGroup;
    auto contact = std::make_unique<TLQContact>(std::move(data));
    contact->FRegisteredFavorite = MyAccountLogic().IsFavoriteContact(lMember.FOid);
    contact->FIsMyContact = lInMyContacts;
    return contact;
}

// The records that sit under "My Contacts": accounts the user subscribed to, and the user's own record
// while subscribed or offline.
bool ListedInMyContacts(const TOIDs& lOIDs, const TMemberOID& lMember) {
    if (lMember.FAccountSubscribed) return true;
    // Without a subscription the user's own record qualifies only while offline, so
    // HideOfflineContacts then removes it again in ContactGetsNode.
    return lMember.FOid == lOIDs.GetSelfOid() && lMember.GetState() == csOffline;
}

} // namespace

// Each test can only reject, so a record needs to pass them all. Invisible counts as offline for
// the hide option. A member hidden within the group still gets a node if the user owns that group
// and ShowInvisibleGroupMembers is on; either one alone is not enough. With a null group that last
// test is skipped.
bool ContactGetsNode(TOIDs& lOIDs, const TGroupOID* lGroup, const TMemberOID& lMember,
                     const TContactTreeOptions& lOptions) {
    const TPresenceState state = lMember.GetState();
    if (lOptions.HideOfflineContacts && (state == csOffline || state == csInvisible)) return false;
    if (!lMember.FVisible) return false;
    if (lGroup && lOIDs.GetGroupMemberInvisible(lGroup->FOid, lMember.FOid) &&
        !(lOIDs.AmIGroupOwner(lGroup->FOid) && lOptions.ShowInvisibleGroupMembers))
        return false;
    return true;
}

std::vector<std::unique_ptr<TLQContactGroup>> BuildContactTree(TOIDs& lOIDs, const TContactTreeOptions& lOptions) {
    std::vector<std::unique_ptr<TLQContactGroup>> tree;
    GuardedRoutine(u"FillMainTreeView", [&] {
        // Has to run before any node is made, because ContactGetsNode reads the FVisible marks.
        FilterOids(lOIDs, lOptions.Filter);
        if (const TGuidMap<TObject*>* groups = lOIDs.GetMyGroups())
            for (const auto& [groupId, node] : *groups) {
                TGroupOID* group = lOIDs.GetGroupTOid(groupId);
                // An id that no longer resolves to a group is skipped, as are unresolved members
                // below.
                if (!group) continue;
                auto item = std::make_unique<TLQContactGroup>(std::make_unique<TNodeDataOids>(group));
                for (const auto& [memberId, memberNode] : group->FOidsList) {
                    TMemberOID* member = lOIDs.GetMemberTOid(memberId);
                    // The same member can get a separate node in several groups and again under
                    // "My Contacts". release() gives up ownership, so the group node must take it
                    // over.
                    if (member && ContactGetsNode(lOIDs, group, *member, lOptions))
                        item->AddContact(ContactNode(*member, groupId, false).release());
                }
                // Counts the nodes made, not the group's members: a group whose members were all
                // rejected is dropped.
                if (item->GetContacts().GetCount() > 0) tree.push_back(std::move(item));
            }
        auto mine = std::make_unique<TLQContactGroup>(std::make_unique<TNodeDataOids>(nullptr, ntMyContacts), scgpHigh);
        if (const auto* all = lOIDs.GetOidsMap())
            for (const auto& [id, record] : *all) {
                auto* member = dynamic_cast<TMemberOID*>(record.get());
                if (!member || record->FOidType == otGroup || !ListedInMyContacts(lOIDs, *member)) continue;
                // The null group leaves out the per-group invisibility test, so someone hidden in
                // a group can still be listed here.
                if (ContactGetsNode(lOIDs, nullptr, *member, lOptions))
                    mine->AddContact(ContactNode(*member, {}, true).release());
            }
        // Built last but inserted at the front, so "My Contacts" leads the tree.
        if (mine->GetContacts().GetCount() > 0) tree.insert(tree.begin(), std::move(mine));
    });
    return tree;
}

TSelectionAnalysis AnalyzeSelection(const std::vector<TSharedBaseContact*>& lSelected) {
    TSelectionAnalysis a;
    for (TSharedBaseContact* entry : lSelected) {
        // Groups only set their flag and are not counted. Null entries fail both casts and are
        // skipped.
        if (dynamic_cast<TSharedContactGroup*>(entry)) {
            a.Group = true;
            continue;
        }
        auto* contact = dynamic_cast<TSharedContact*>(entry);
        if (!contact) continue;
        ++a.Count;
        a.Contact = contact;
        // The user's own entry counts but sets neither favourite flag. Self, one favourite and one
        // other contact give Count 3 with Self, Favorite and NonFavorite all set.
        if (contact->IsSelf())
            a.Self = true;
        else if (contact->FRegisteredFavorite)
            a.Favorite = true;
        else
            a.NonFavorite = true;
    }
    return a;
}

TFavoriteItems AnalyzeFavoritesMenu(const TSelectionAnalysis& lSelection, TMenuItemState lAdd, TMenuItemState lRemove) {
    TFavoriteItems items{lAdd, lRemove, false};
    if (!lSelection.Group && lSelection.Count == 1 && lSelection.Contact) {
        items.Priority = true;
        if (lSelection.Self) {
            // Only Enabled changes, so both items keep the visibility they were passed in with.
            items.Add.Enabled = items.Remove.Enabled = false;
            return items;
        }
        const bool favorite = lSelection.Contact->FRegisteredFavorite;
        items.Add = {!favorite, !favorite};
        items.Remove = {favorite, favorite};
        return items;
    }
    // Reached for several contacts, none, or any selection with a group. A mix of favourites and
    // others shows both items; an empty selection hides both.
    items.Add = {lSelection.NonFavorite, lSelection.NonFavorite};
    items.Remove = {lSelection.Favorite, lSelection.Favorite};
    return items;
}

TFooterButtons FooterButtonsFor(bool lSelected, bool lAvailable, bool lAllowTextChats, bool lAllowPopups) {
    // The order follows the struct: Invite, Chat, Message. Message ignores availability, so it
    // stays on for a contact who is not available.
    return {lSelected && lAvailable, lSelected && lAvailable && lAllowTextChats, lSelected && lAllowPopups};
}

TContactMenuItems ContactMenuFor(const TContactMenuInput& i) {
    TContactMenuItems m;
    // Like the footer's message button, this does not require the contact to be available; chat,
    // file and invite do.
    m.SendMessage = i.Selected && i.AllowPopups;
    m.StartChat = i.Selected && i.AllowTextChats && i.Available;
    m.SendFile = i.Selected && i.AllowFileTransfer && i.Available;
    m.Invite = i.Selected && i.AllowConferenceInvites && i.Available;
    m.Priority = i.Selected;
    m.RemoveFromMyContacts = i.Selected && i.RemovableFromMyContacts;
    return m;
}

String PresenceNoticeHeader(const String& lCN, TPresenceState lState, const String& lStateText) {
    String name = lCN;
    // Exactly 20 units pass unchanged, while 25 become the first 20 plus "...". If unit 20 is the
    // first half of a surrogate pair, only 19 are kept.
    if (name.size() > cNoticeNameLength) {
        size_t cut = cNoticeNameLength;
        // A surrogate pair stays whole.
        if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;
        name = name.substr(0, cut) + u"...";
    }
    // Only the verb is translated here; the state text is used as the caller passes it.
    // Untranslated, "Ann" with "Away" gives "Ann went away".
    const String verb = TLanguage::TranslateText(lState == csPending ? u"is" : u"went");
    return name + u" " + verb + u" " + AnsiLowerCase(lStateText);
}
