/*
 * Answers questions about a selection of contacts and carries out the user's actions on them,
 * keeping the presence server and the local OID store in step. The selection methods cast each
 * item to a contact, so groups in the list are passed over. The server actions fetch the shared
 * session at each call, and a removal changes the local member only after the server has agreed.
 * The meeting room methods take the room's DN from the account data, fetch the room from the
 * server, and then enter it or report it to the view.
 */
#include "contacts/logic/LQ.Logic.Contact.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.Commands.h"

namespace {

constexpr int32_t cMaxSearchResults = 75;

TSharedContact* AsContact(TSharedBaseContact* lItem) {
    return dynamic_cast<TSharedContact*>(lItem);
}

} // namespace

void TContactLogic::EnumerateOids(bool, const TEnumerateOidsCallback& lCallback) {
    // The flag from the caller is not used: both lists are always asked for with the same fixed
    // arguments.
    Guarded(this, u"GetFavoriteContactList", [&] {
        std::vector<std::unique_ptr<TSharedContact>> favorites;
        TLQContact::GetFavoriteContactList(favorites, true, false);
        std::vector<std::unique_ptr<TSharedContactGroup>> groups;
        TLQContactGroup::GetContactGroupList(groups, true, false);
        std::vector<TSharedContact*> contacts;
        for (auto& c : favorites)
            contacts.push_back(c.get());
        std::vector<TSharedContactGroup*> groupList;
        for (auto& g : groups)
            groupList.push_back(g.get());
        // The callback gets bare pointers into the two owning vectors above, which are destroyed
        // when this body ends. It must copy whatever it wants to keep.
        if (lCallback) lCallback(this, contacts, groupList);
    });
}

// The vector is created at the first contact found, so null means that there was none: a null
// list, an empty one or one with groups only. Callers must test the pointer before using it. A
// group followed by two contacts gives two GUIDs in list order.
std::unique_ptr<std::vector<TGUID>> TContactLogic::GetSelectedGuidList(const std::vector<TSharedBaseContact*>* List) {
    return Guarded(this, u"GetSelectedGuidList", std::unique_ptr<std::vector<TGUID>>(), [&] {
        std::unique_ptr<std::vector<TGUID>> out;
        if (!List) return out;
        for (TSharedBaseContact* item : *List)
            if (TSharedContact* c = AsContact(item)) {
                if (!out) out = std::make_unique<std::vector<TGUID>>();
                out->push_back(c->GetID());
            }
        return out;
    });
}

bool TContactLogic::HasAvailableContacts(const std::vector<TSharedBaseContact*>* List) {
    return Guarded(this, u"HasAvailableContacts", false, [&] {
        if (!List) return false;
        for (TSharedBaseContact* item : *List)
            if (TSharedContact* c = AsContact(item)) {
                const TSharedContactState s = c->GetState();
                // Only these three states count as available; one such contact is enough and ends
                // the search.
                if (s == scsOnline || s == scsBusy || s == scsAway) return true;
            }
        return false;
    });
}

bool TContactLogic::IsContactInMyContacts(const std::vector<TSharedBaseContact*>& List) {
    return Guarded(this, u"IsContactInMyContacts", false, [&] {
        for (TSharedBaseContact* item : List)
            if (TSharedContact* c = AsContact(item); c && c->FIsMyContact) return true;
        return false;
    });
}

bool TContactLogic::IsSubscriptionContactDuplicated(const TAccountResults& ResultList) {
    return Guarded(this, u"IsDuplicatedInContactList", false, [&] {
        TOIDs* oids = GetOIDs();
        if (!oids) return false;
        for (const auto& [id, account] : ResultList)
            if (TMemberOID* m = oids->GetMemberTOid(id); m && m->FAccountSubscribed) return true;
        return false;
    });
}

bool TContactLogic::IsGroupExpanded(const TGUID& lContactID) {
    // Without the extra data each group counts as collapsed.
    return Guarded(this, u"IsGroupExpanded", false,
                   [&] { return FOidXtraData && FOidXtraData->GetExpanded(lContactID); });
}

void TContactLogic::SetGroupExpanded(const TGUID& lContactID, bool lExpand) {
    Guarded(this, u"SetGroupExpanded", [&] {
        if (FOidXtraData) FOidXtraData->SetExpanded(lContactID, lExpand);
    });
}

void TContactLogic::RemoveFromMyContacts(const std::vector<TGUID>& List) {
    Guarded(this, u"RemoveFromMyContacts", [&] {
        TOIDs* oids = GetOIDs();
        TAPSSession* session = GetAPSSession();
        if (!oids || !session) return;
        for (const TGUID& id : List) {
            TMemberOID* member = oids->GetMemberTOid(id);
            if (!member) continue;
            // A refusal leaves this contact wholly unchanged, and the loop goes on with the next
            // one.
            if (session->Unsubscribe(APSGuidText(id)) != cAPSResultOk) continue;
            if (member->FUINode) {
                TObject* node = member->FUINode;
                // Cleared before the view deletes the node, so the member does not point at a
                // deleted node at any moment.
                member->FUINode = nullptr;
                if (FViewContacts) FViewContacts->DeleteNode(node);
            }
            member->FAccountSubscribed = false;
            // A member still listed in a group stays in the store, merely unsubscribed. This has
            // to be the last step, as the member must not be used once its OID is deleted.
            if (member->FOidsList.empty()) oids->DeleteOid(id);
        }
    });
}

void TContactLogic::SearchContactsWithText(const String& lText, TAccountResults& ResultList) {
    Guarded(this, u"SearchContactsWithText", [&] {
        // Emptied first, so without a session the caller sees no results instead of those of an
        // earlier search.
        ResultList.clear();
        if (TAPSSession* session = GetAPSSession()) session->Query(lText, qtAccount, cMaxSearchResults, ResultList);
    });
}

int32_t TContactLogic::SendSubscription(const TAccountResults& ResultList, const String&, const String& lIntroMessage,
                                        bool) {
    return Guarded(this, u"SendSubscription", int32_t(0), [&] {
        TAPSSession* session = GetAPSSession();
        TOIDs* oids = GetOIDs();
        // The name shown to the receiver comes from the OID store, or from the account data when
        // there is no store.
        const String cn = oids ? oids->GetSelfCN() : GetLQAccountData().GetCN();
        int32_t r = 0;
        for (const auto& [id, account] : ResultList) {
            // The password goes out empty and the invisible flag as false, whatever the caller
            // passed. Without a session the result is -1, which ends the loop in its first round;
            // an empty list never gets here and answers 0. Requests accepted before a refusal are
            // not withdrawn.
            r = session ? session->Subscribe(APSGuidText(account->GetAccountID()), u"", false, cn, lIntroMessage) : -1;
            if (r != cAPSResultOk) break;
        }
        return r;
    });
}

void TContactLogic::SetPriorityLevel(uint8_t lLevel) {
    Guarded(this, u"SetPriorityLevel", [&] {
        std::vector<TGUID> selected;
        if (!FViewContactList || !FViewContactList->GetSelectedOids(selected) || !FOidXtraData) return;
        for (const TGUID& id : selected) {
            // SetAlertLevel takes no OID, so SetOid has to select the contact first in each round.
            FOidXtraData->SetOid(id);
            FOidXtraData->SetAlertLevel(lLevel);
        }
    });
}

bool TContactLogic::ValidateAndFillRemoveContacts(const std::vector<TSharedBaseContact*>& lList,
                                                  std::vector<TSharedContact*>& lSendList) {
    return Guarded(this, u"ValidateAndFillRemoveContacts", false, [&] {
        bool hasGroup = false;
        SharedContactLogic().Expand(lList, lSendList, hasGroup);
        return !hasGroup;
    });
}

// The one shared instance, built at the first call. Its data and view pointers are null until
// someone sets them, which is why the methods test them.
TContactLogic& ContactLogic() {
    static TContactLogic logic;
    return logic;
}

// ---------------------------------------------------------------- meeting room

namespace {

// The caller takes ownership. With a session the room gets the session's handlers for template
// names and errors.
TLQConferenceData* NewRoomObject() {
    TAPSSession* session = GetAPSSession();
    return session
               ? new TLQConferenceData(session->FConferenceTemplateNameHandler, {}, session->FConferenceErrorHandler)
               : new TLQConferenceData();
}

} // namespace

bool TMeetingRoom::EnterMeetingRoom() {
    return false;
}

bool TMeetingRoom::EnterMeetingRoom(const std::vector<TGUID>& lSendList) {
    Guarded(this, u"EnterMeetingRoom", [&] {
        const String dn = GetLQAccountData().GetMeetingRoom();
        TAPSSession* session = GetAPSSession();
        TLQLogic* logic = LQLogic();
        // All three are needed later on, so nothing is sent unless each of them is there.
        if (dn.empty() || !session || !logic) return;
        std::unique_ptr<TLQConferenceData> room(NewRoomObject());
        if (session->GetConference(dn, *room, false) != cAPSResultOk) return;
        String url;
        // The user's own identity is left out of the link, because the same link goes to all
        // receivers.
        logic->GetJoinString(room->GetDN(), room->GetParticipantPassword(), false, url,
                             logic->GetConnectionEnvironment() == ceTobrelCloud);
        // The user enters only after the server has accepted the invitation.
        if (session->SetMessage(lSendList, mtInviteMeetingRoom, url) == cAPSResultOk) room->JoinConference(u"");
    });
    return false;
}

void TMeetingRoom::SetSelfMeetingRoom(const String& v) {
    Guarded(this, u"SetSelfMeetingRoom", [&] {
        GetLQAccountData().SetMeetingRoom(v);
        // Without a session the new room is set in the local account data only.
        if (TAPSSession* session = GetAPSSession()) session->SetAccount(GetLQAccountData());
    });
}

void TMeetingRoom::UpdateMeetingRoom(TLQConferenceData* lRoom) {
    Guarded(this, u"UpdateMeetingRoom", [&] {
        if (lRoom) {
            // A room handed in is reported as found without asking the server.
            if (FOnUpdateMeetingRoomUI) FOnUpdateMeetingRoomUI(this, lRoom, true);
            return;
        }
        std::unique_ptr<TLQConferenceData> room(NewRoomObject());
        const String dn = GetLQAccountData().GetMeetingRoom();
        TAPSSession* session = GetAPSSession();
        const bool found = !dn.empty() && session && session->GetConference(dn, *room, false) == cAPSResultOk;
        // The fetched room belongs to this scope, so the view must not keep the pointer. No DN, no
        // session or a refused lookup all give a null room and false.
        if (FOnUpdateMeetingRoomUI) FOnUpdateMeetingRoomUI(this, found ? room.get() : nullptr, found);
    });
}
