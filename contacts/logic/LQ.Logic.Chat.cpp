/*
 * Applies member sets and chat lines from the presence server to the chat windows, and turns local
 * membership edits into requests to it. SetChatDatas and ShowMessages take whole batches and pick
 * out the records of their own type. A member set creates or corrects a window; a line needs an
 * existing window, so it has to come after the member set, and may then raise a notice, a sound or
 * the window itself. The windows are reached through FViewChats, which is set from outside and may
 * be null.
 */
#include "contacts/logic/LQ.Logic.Chat.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Sound.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"

namespace {

// Gives the zero id when there is no OID store.
TGUID SelfOid() {
    TOIDs* oids = GetOIDs();
    return oids ? oids->GetSelfOid() : TGUID();
}

} // namespace

bool ChatShowChatForOwnState() {
    TState s;
    // OwnAlertState both decides and fills s, so s may be read only after it has returned true;
    // the order around && matters.
    return OwnAlertState(s) && GetActiveSettingsDao()->GetChatShowChatForState(s);
}
bool ChatPlaySoundForOwnState() {
    TState s;
    return OwnAlertState(s) && GetActiveSettingsDao()->GetChatPlaySoundForState(s);
}
String ChatSoundForOwnState() {
    TState s;
    return OwnAlertState(s) ? GetActiveSettingsDao()->GetChatSoundForState(s) : String();
}
int32_t ChatBalloonDurationForOwnState() {
    TState s;
    // The 0 for a state without alerts does not suppress the notice: ShowChatWithUserSetting still
    // asks for one with duration 0.
    return OwnAlertState(s) ? GetActiveSettingsDao()->GetChatBalloonDisplayDurationForState(s) : 0;
}

// Shared by adding and deleting; lAction makes the difference. A null member is sent with its OID
// alone. The result is 0 with or without a session, so it tells the caller nothing about success.
int32_t TChatLogic::SendMembers(const TGUID& lChatID, const TGuidMap<TChatData*>& lMembers,
                                TSetChatActionType lAction) {
    TAPSSession* session = GetAPSSession();
    if (!session) return 0;
    TOidList list;
    for (const auto& [oid, member] : lMembers) {
        TBaseOid* entry = list.Add();
        entry->FOid = oid;
        if (member) {
            entry->FCN = member->GetCN();
            entry->FOidType = member->GetOidType();
        }
    }
    session->SetOidsToChat(lChatID, list, lAction);
    return 0;
}

int32_t TChatLogic::AddOidsToChat(const TGUID& lChatID, const TGuidMap<TChatData*>& lNewMembers) {
    return Guarded(this, u"AddOidsToChat", 0, [&] { return SendMembers(lChatID, lNewMembers, scAdd); });
}

int32_t TChatLogic::DeleteOidsFromChat(const TGUID& lChatID, const TGuidMap<TChatData*>& lMembers) {
    return Guarded(this, u"DeleteOidsFromChat", 0, [&] { return SendMembers(lChatID, lMembers, scDelete); });
}

void TChatLogic::DeleteChat(const TGUID& lChatID) {
    Guarded(this, u"DeleteChat", [&] {
        if (!FViewChats) return;
        const TGUID self = SelfOid();
        IViewChat* view = nullptr;
        // A chat without a window is still taken out of the list below; only the window's own step
        // is skipped.
        FViewChats->GetChatView(lChatID, view);
        if (view) view->DeleteOidFromChat(self);
        FViewChats->DeleteOidFromChat(lChatID, self);
        if (FOnUpdateChatControls) FOnUpdateChatControls();
    });
}

void TChatLogic::DeleteChats(const std::vector<TGUID>& lChatIDs) {
    Guarded(this, u"DeleteChats", [&] {
        // The chat controls are refreshed after each chat, not once for the whole list.
        for (const TGUID& id : lChatIDs)
            DeleteChat(id);
    });
}

int32_t TChatLogic::GetChatMessageCount(const TGUID& lChatID) {
    return Guarded(this, u"GetChatMessageCount", 0, [&] {
        IViewChat* view = nullptr;
        if (FViewChats) FViewChats->GetChatView(lChatID, view);
        return view ? view->GetMessageCount() : 0;
    });
}

// Makes the chat's members equal to lData. With alice, bob and carol in the window and carol and
// dave in the data, alice and bob are removed, dave is added and carol is left alone. The user's
// own OID gets no special treatment.
void TChatLogic::SetChatData(const TChatOidsData& lData) {
    Guarded(this, u"SetChatData", [&] {
        if (!FViewChats) return;
        IViewChat* view = nullptr;
        FViewChats->GetChatView(lData.FChatID, view);
        if (view) {
            TGuidMap<TChatData*> members;
            view->GetMembers(members);
            std::vector<TGUID> gone;
            for (const auto& [oid, member] : members)
                if (!lData.FOidsList.count(oid)) gone.push_back(oid);
            for (const TGUID& oid : gone) {
                FViewChats->DeleteOidFromChat(lData.FChatID, oid);
                view->DeleteOidFromChat(oid);
            }
            // Compared with the members from before the removals. Only the keys of that map are
            // used here, as the objects behind removed entries may no longer exist.
            for (const auto& [oid, member] : lData.FOidsList)
                if (!members.count(oid)) {
                    FViewChats->AddOidToChat(lData.FChatID, oid);
                    view->AddOidToChat(member.get());
                }
        } else {
            std::vector<TGUID> guids;
            for (const auto& entry : lData.FOidsList)
                guids.push_back(entry.first);
            // The list gets the bare ids and hands back the window, which then receives each
            // member's data one by one. If it gives no window, there is nothing to fill.
            FViewChats->CreateChat(lData.FChatID, guids, view, false);
            if (!view) return;
            for (const auto& entry : lData.FOidsList)
                view->AddOidToChat(entry.second.get());
        }
        view->EnableChatEntry(true);
    });
}

void TChatLogic::SetChatDatas(const TAPSCommandBatch& lOidsToChatList) {
    Guarded(this, u"SetChatDatas", [&] {
        for (const auto& record : lOidsToChatList)
            if (auto* data = dynamic_cast<const TChatOidsData*>(record.get())) SetChatData(*data);
    });
}

int32_t TChatLogic::ShowChat(const TGUID& lChatID) {
    return Guarded(this, u"ShowChat", 0, [&] {
        IViewChat* view = nullptr;
        if (FViewChats) FViewChats->GetChatView(lChatID, view);
        if (view) view->Show();
        return 0;
    });
}

// Tries the notice first, then the sound, then the window. For example, with level 0, duration 7
// and a hidden window, a shown notice keeps the window closed, while a refused one lets it open if
// the state's setting wants that.
void TChatLogic::ShowChatWithUserSetting(IViewChat& lView, const TChatInfo& lInfo) {
    Guarded(this, u"ShowChatWithUserSetting", [&] {
        TOIDs* oids = GetOIDs();
        const TGUID self = SelfOid();
        TGuidMap<TChatData*> members;
        lView.GetMembers(members);
        bool hidden = false;
        for (const auto& [oid, member] : members)
            if (oids && oids->GetOidType(oid) == otGroup) hidden = oids->GetGroupMemberInvisible(oid, self);
        // The line is already in the window by now; this holds back the notice, the sound and the
        // opening.
        if (hidden) return;

        TXMLOidXtraData* xtra = ContactLogic().FOidXtraData;
        // Without extra data the level is 0. The uses of xtra below rely on this: each stands
        // behind a test for a level above 0 and needs no null check.
        const int32_t level = xtra ? xtra->GetPriorityLevel(lInfo.FSender) : 0;
        const int32_t duration =
            level >= 1 ? xtra->GetPriorityDisplayAlertOnChat(lInfo.FSender) : ChatBalloonDurationForOwnState();
        const bool silenced = lView.GetSilenceChat();
        const bool visible = lView.GetVisible();
        bool noticeShown = false;
        // Durations of -1 and 0 still ask for a notice; a value below -1 turns it off.
        if (duration >= -1 && !silenced && !visible && FViewChats)
            noticeShown = FViewChats->ShowChatNotificationUI(
                &lInfo, oids ? oids->GetMemberTOid(lInfo.FSender) : nullptr, duration);
        if (!silenced) {
            // A sender with priority but no sound of its own stays silent and does not fall back
            // to the state's sound. An already visible window does not stop the sound.
            if (level > 0) {
                String sound;
                if (xtra->GetPrioritySoundOnChat(lInfo.FSender, sound) && !sound.empty()) LQPlaySound(msChat, sound);
            } else if (ChatPlaySoundForOwnState()) {
                LQPlaySound(msChat, ChatSoundForOwnState());
            }
        }
        // A negative level meets neither condition, so such a sender never opens the window,
        // though the state's notice and sound still apply.
        const bool wanted =
            (level > 0 && xtra->GetPriorityShowChatDialog(lInfo.FSender)) || (level == 0 && ChatShowChatForOwnState());
        if (wanted && !silenced && !visible && !noticeShown) lView.Show();
    });
}

bool TChatLogic::ShowMessage(const TChatInfo& lInfo) {
    return Guarded(this, u"ShowMessage", false, [&] {
        IViewChat* view = nullptr;
        if (FViewChats) FViewChats->GetChatView(lInfo.FChatID, view);
        if (!view) return false;
        view->ShowMessage(&lInfo);
        // Other types, such as typing signals, reach the window but raise no alert.
        if (lInfo.FChatMessageType == cmtMessage) ShowChatWithUserSetting(*view, lInfo);
        return true;
    });
}

bool TChatLogic::ShowMessages(const TAPSCommandBatch& lChatRecords) {
    return Guarded(this, u"ShowMessages", false, [&] {
        // The result of each line is ignored, so one without a window does not hold up those after
        // it.
        for (const auto& record : lChatRecords)
            if (auto* info = dynamic_cast<const TChatInfo*>(record.get())) ShowMessage(*info);
        return true;
    });
}

bool TChatLogic::StartChat(std::vector<TGUID> lUserIDs) {
    return Guarded(this, u"StartChat", false, [&] {
        TLQLogic* logic = LQLogic();
        TAPSSession* session = GetAPSSession();
        if (!logic || !logic->GetConnected() || !session || !FViewChats) return false;
        // The list is taken by value, so adding the user here leaves the caller's list unchanged.
        lUserIDs.push_back(SelfOid());
        TGUID chatID;
        // Comes before CreateChat because it supplies the id under which the window is registered.
        session->AddChat(chatID);
        IViewChat* view = nullptr;
        FViewChats->CreateChat(chatID, lUserIDs, view, true);
        if (view && view->GetAllowedDisplayMessage()) view->Show();
        return false;
    });
}

bool TChatLogic::ValidateAndFill(const std::vector<TSharedBaseContact*>& lList, std::vector<TSharedContact*>& lSendList,
                                 bool& lHasGroup) {
    // Reset before anything can return, so the caller never reads an old value.
    lHasGroup = false;
    return Guarded(this, u"ValidateAndFill", false, [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        if (!dao->GetAllowTextChats()) return false;
        SharedContactLogic().Expand(lList, lSendList, lHasGroup);
        // lSendList is already filled at this point even if the answer is false, so the caller has
        // to go by the result and not by the list.
        return !lHasGroup || dao->GetAllowGroupCommunications();
    });
}

TChatLogic& LQChatLogic() {
    // Created on first use and kept until the program ends, so whoever sets FViewChats or
    // FOnUpdateChatControls must clear it before the object behind it goes.
    static TChatLogic logic;
    return logic;
}
