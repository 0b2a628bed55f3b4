/*
 * Turns the controller's callbacks into changes of contact records, alerts and the user's own
 * status. Bind hooks one object into the controller; command batches then arrive in
 * DispatchCommand and presence nodes in SetPresence, which fills a member record through
 * AssignPresenceInfoToOid and raises alerts from there as soon as a state changes. Popups and
 * invitations get their own alert paths, steered by the sender's priority level or else by the
 * settings for the user's own state. IdleMonitor runs on the controller's timer and applies
 * chosen, idle and conference states. The hooks hold a pointer to this object, so Unbind must come
 * before the controller goes.
 */
#include "contacts/logic/LQ.Logic.Presence.h"

#include "client/logic/pipes/Shared.ContactsTobrel.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.Chat.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "platform/win/FileLock.h"
#include "platform/win/IdleTime.h"
#include "platform/win/UserFolder.h"

namespace {

// The conference client's single-instance lock in the user's private runtime folder.
constexpr const char* cHXInstanceLockName = "VXHXMTX";
// Used when a group node's "gr" is missing or no number. It is outside the codes 0 to 3 that
// decide a group's owner below.
constexpr int32_t cDefaultGroupRights = 4;
// Shorter picture data counts as "no picture": 4 bytes empty the record's picture, 5 bytes are
// stored.
constexpr int32_t cMinPictureBytes = 5;
// A status chosen in the selector is applied once it stood this long (ms).
constexpr int64_t cStatusChoicePause = 1000;

// May be null. Callers below use it unchecked only after PriorityLevel answered more than 0, which
// it can't do without this object.
TXMLOidXtraData* Xtra() {
    return ContactLogic().FOidXtraData;
}

int32_t PriorityLevel(const TGUID& lOid) {
    return Xtra() ? Xtra()->GetPriorityLevel(lOid) : 0;
}

// The state as the notice of a change names it ("Bob went online").
String PresenceStateText(TPresenceState lState) {
    switch (lState) {
    case csOnline:
        return TLanguage::TranslateText(u"Online");
    case csBusy:
        return TLanguage::TranslateText(u"Busy");
    case csAway:
        return TLanguage::TranslateText(u"Away");
    case csPending:
        return TLanguage::TranslateText(u"Pending");
    default:
        return TLanguage::TranslateText(u"Offline");
    }
}

// The sizes are compared first, so the byte comparison can't run past the end of the stream; two
// empty pictures are equal without touching the stream's memory.
bool SamePicture(TMemoryStream& lStream, const TBytes& lBytes) {
    return lStream.GetSize() == int64_t(lBytes.size()) &&
           (lBytes.empty() || std::equal(lBytes.begin(), lBytes.end(), lStream.MutableMemory()));
}

} // namespace

// Tries the lock without waiting: a failed Acquire means that somebody holds it, so the client
// counts as running. A lock that was won is released at once, or this probe would itself look like
// a running client.
bool ConferenceClientRunning() {
    return GuardedRoutine(u"ConferenceClientRunning", false, [] {
        TFileLock probe(FromNativePath(PrivateUserFolder() + "/" + cHXInstanceLockName));
        if (!probe.Acquire(0)) return true;
        probe.Release();
        return false;
    });
}

// The four hooks capture this object, and FLogic is from here on preferred to the global
// LQLogic(). Binding to another controller doesn't clear the hooks of the former one; call Unbind
// first for that.
void TLQPresenceLogic::Bind(TLQLogic& lLogic) {
    FLogic = &lLogic;
    lLogic.FOnDispatchCommand = [this](TObject*, TCommandType lType, TAPSCommandBatch& lBatch) {
        DispatchCommand(lType, lBatch);
    };
    lLogic.FApplyOwnPresence = [this](const TvxXmlElement* n) { SetPresence(n); };
    lLogic.FApplyPresenceList = [this](const std::vector<const TvxXmlElement*>& l) { ApplyPresenceXMLNodes(l); };
    lLogic.FOnIdleMonitor = [this] { IdleMonitor(); };
}

void TLQPresenceLogic::Unbind() {
    // A second call, or one without a Bind before it, does nothing.
    if (!FLogic) return;
    FLogic->FOnDispatchCommand = {};
    FLogic->FApplyOwnPresence = {};
    FLogic->FApplyPresenceList = {};
    FLogic->FOnIdleMonitor = {};
    FLogic = nullptr;
}

bool TLQPresenceLogic::SignedIn() const {
    TLQLogic* logic = FLogic ? FLogic : LQLogic();
    return logic && logic->GetConnected();
}

// Batches that arrive while signed out are dropped. The records stay owned by the batch, and in
// the loops below a record of another type than the command expects is skipped by its
// dynamic_cast. The group commands are passed on whole, and only when the contact records exist.
void TLQPresenceLogic::DispatchCommand(TCommandType lType, TAPSCommandBatch& lBatch) {
    Guarded(this, u"DispatchCommand", [&] {
        if (!SignedIn()) return;
        TOIDs* oids = GetOIDs();
        switch (lType) {
        case ctConfirmSubscribe:
            for (auto& record : lBatch)
                if (auto* data = dynamic_cast<TBaseData*>(record.get())) {
                    data->FMessageType = mtSubscribe;
                    data->FData = data;
                    NotificationLogic().OnAddSubscriptionNotification(std::make_unique<TCommandData>(data));
                }
            break;
        case ctSetChatMessage:
            LQChatLogic().ShowMessages(lBatch);
            break;
        case ctSetMessage:
            for (auto& record : lBatch)
                if (auto* data = dynamic_cast<TMessageData*>(record.get())) DoInviteBehaviors(*data);
            break;
        case ctPopupMessage:
            for (auto& record : lBatch)
                if (auto* data = dynamic_cast<TPopupInfo*>(record.get())) DoPopupBehaviors(*data);
            break;
        case ctSetOidsToChat:
            LQChatLogic().SetChatDatas(lBatch);
            break;
        case ctSetGroupName:
            if (oids) oids->SetGroupName(lBatch);
            break;
        case ctDeleteGroup:
            if (oids) oids->DeleteGroup(lBatch);
            break;
        case ctSetGroupOwner:
            if (oids) oids->SetGroupOwner(lBatch);
            break;
        case ctSetGroupSubscriber:
            if (oids) oids->SetGroupSubscriber(lBatch);
            break;
        case ctExpelGroupSubscriber:
            if (oids) oids->ExpelGroupSubscriber(lBatch);
            break;
        default:
            break;
        }
    });
}

// The view's update bracket surrounds the whole list, so it is opened and closed once however many
// nodes come. SetPresence answers an error with false, which is ignored here: one bad node neither
// stops the others nor leaves the bracket open.
void TLQPresenceLogic::ApplyPresenceXMLNodes(const std::vector<const TvxXmlElement*>& lNodes) {
    if (FView) FView->BeginEndUpdate(true);
    for (const TvxXmlElement* node : lNodes)
        SetPresence(node);
    if (FView) FView->BeginEndUpdate(false);
}

bool TLQPresenceLogic::SetPresence(const TvxXmlElement* lNode) {
    return Guarded(this, u"SetPresence", false, [&] {
        const TGUID sender = lNode->AttributeAsGuidDef(u"sender", TGUID());
        // A node without a usable sender has nothing to apply and still counts as handled.
        if (sender == TGUID()) return true;
        TOIDs* oids = GetOIDs();
        TMemberOID* self = oids ? oids->GetSelfTOID() : nullptr;
        // Without the own record it can't be told whether the sender is the user, so other users'
        // presence is refused as well.
        if (!self) return false;
        TMemberOID* record = nullptr;
        if (sender == self->FOid) {
            record = self;
            // Has to run first: the name, the state and the picture handled below are read from
            // the record it fills.
            const TOidFields fields = AssignPresenceInfoToOid(lNode, *self);
            TActiveSettingsDao* dao = GetActiveSettingsDao();
            self->FVisible = !dao->GetHideSelf();
            String name = self->FCN;
            if (TXMLAccountInfo* account =
                    GetLQSettingsFiles().Accounts ? GetLQSettingsFiles().Accounts->GetActiveAccount() : nullptr) {
                // Source 1 shows the account's DN, source 2 a fixed text, and other values keep
                // the name the record already has.
                switch (account->GetCustomScreenNameSource().GetValue()) {
                case 1:
                    name = account->GetDN().GetValue();
                    break;
                case 2:
                    name = u"Active Directory";
                    break;
                default:
                    break;
                }
            }
            // Done before the view is told, because the caption is built from the record's name
            // and must show the chosen one.
            if (name != self->FCN) self->SetFCN(name);
            if (FView) FView->SetUIPresenceInfo(u"Quorvane - " + self->FCN, self->FDisplayMessage, name);
            // An own state of offline is kept as csInvisible in the account logic; csDefault means
            // no known state and leaves the account logic alone.
            if (self->FState != csDefault)
                MyAccountLogic().SetSelfState(self->FState == csOffline ? csInvisible : self->FState);
            // Two steps: a differing old picture is emptied, then a non-empty new one is set. With
            // 6 bytes held and 4 bytes received, the record's picture is already empty, so 6
            // against 0 differs, the first step clears and the second is skipped. Equal pictures
            // pass both steps untouched.
            if (fields & OidFieldBit(ofPicture)) {
                TMemoryStream& own = MyAccountLogic().GetSelfPicture();
                if (own.GetSize() > 0 && !SamePicture(own, self->FPicture)) {
                    own.Clear();
                    MyAccountLogic().SetSelfPicture(own);
                }
                if (!self->FPicture.empty() && !SamePicture(own, self->FPicture)) {
                    TBytesStream picture(self->FPicture);
                    MyAccountLogic().SetSelfPicture(picture);
                }
            }
        } else {
            record = oids->AddMemberOID(sender);
            if (!record) return false;
            AssignPresenceInfoToOid(lNode, *record);
        }
        // The records above are kept current even before the sign-in is complete; only the tree
        // and the buttons wait for it.
        if (SignedIn()) {
            oids->UpdateTreeNodesForOid(record);
            if (FView) {
                FView->UpdateFooterButtons();
                FView->UpdateContactControls();
            }
        }
        return true;
    });
}

// Walks the child elements once, writes "param" values straight into the record and collects the
// "group" elements for a rebuild at the end. The answer tells which fields the node carried, not
// which ones changed: a state equal to the present one still sets ofState. The department is
// stored without a bit of its own.
TOidFields TLQPresenceLogic::AssignPresenceInfoToOid(const TvxXmlElement* lNode, TMemberOID& lOid) {
    return Guarded(this, u"AssignPresenceInfoToOid", TOidFields(0), [&] {
        TOidFields fields = 0;
        std::vector<TGUID> groups;
        TGuidMap<String> names;
        TGuidMap<int32_t> rights;
        for (TvxXmlElement* child : *lNode) {
            const String kind = child->GetName();
            if (kind == u"param") {
                const String name = child->GetAttributeAsString(u"name");
                if (name == u"cn") {
                    lOid.SetFCN(child->GetContentAsString());
                    fields |= OidFieldBit(ofCN);
                } else if (name == u"displaymessage") {
                    lOid.FDisplayMessage = ConvertDisplayMessage(child->GetContentAsString());
                    fields |= OidFieldBit(ofDisplayMessage);
                } else if (name == u"state") {
                    fields |= OidFieldBit(ofState);
                    const TPresenceState state = InternalStatusStrToStatusType(child->GetContentAsString());
                    // A word that converts to csDefault leaves the state as it was, and a repeated
                    // state raises no second alert.
                    if (state != csDefault && state != lOid.FState) {
                        // The old state must be saved before the new one overwrites it, since
                        // DoPresenceBehaviors compares the two. A record without a known state
                        // gets csNA as its past, which keeps a first "offline" silent. The alert
                        // is raised here in the loop, so it sees only those params that stand
                        // before this one.
                        lOid.FLastState = lOid.FState == csDefault ? csNA : lOid.FState;
                        lOid.FState = state;
                        DoPresenceBehaviors(lOid);
                    }
                } else if (name == u"accountsubscribed") {
                    lOid.FAccountSubscribed = child->GetContentAsString() == u"1";
                    fields |= OidFieldBit(ofAccountSubscribed);
                } else if (name == u"picture") {
                    const TBytes bytes = child->GetContentAsBinary();
                    // Empty content is no statement about the picture: it stays and no bit is set.
                    // Content that is present but too short removes it.
                    if (!child->GetContentAsString().empty()) {
                        if (int32_t(bytes.size()) < cMinPictureBytes)
                            lOid.FPicture.clear();
                        else
                            lOid.FPicture = bytes;
                        fields |= OidFieldBit(ofPicture);
                    }
                } else if (name == u"department") {
                    lOid.FDepartment = child->GetContentAsString();
                }
            } else if (kind == u"group") {
                const TGUID group = child->AttributeAsGuidDef(u"oid", TGUID());
                if (group == TGUID()) continue;
                // The first element of a group decides its rights; a repeated one can only supply
                // a name that was still missing.
                if (!rights.count(group)) {
                    groups.push_back(group);
                    int32_t code = cDefaultGroupRights;
                    // The default is set again on failure, so the result doesn't depend on what
                    // TryStrToInt leaves in the variable.
                    if (!TryStrToInt(child->GetAttributeAsString(u"gr"), code)) code = cDefaultGroupRights;
                    rights[group] = code;
                }
                if (child->HasAttribute(u"cn") && !names.count(group))
                    names[group] = child->GetAttributeAsString(u"cn");
            }
        }
        TOIDs* oids = GetOIDs();
        // A node without groups leaves all memberships as they are; a node with at least one
        // replaces the whole set.
        if (!groups.empty() && oids) {
            // For the user's own record, with at least one group named, the group nodes themselves
            // are renewed: the former ones are erased from the map, which owns them, and the
            // listed ones added. A group that is no longer listed thereby disappears.
            if (lOid.FOidType == otSelf && !names.empty()) {
                auto* all = const_cast<TGuidMap<std::unique_ptr<TBaseOid>>*>(oids->GetOidsMap());
                for (const auto& [group, node] : lOid.FOidsList)
                    if (all) all->erase(group);
                for (const TGUID& group : groups) {
                    TGroupOID* g = oids->AddGroupOID(group);
                    if (!g) continue;
                    if (names.count(group)) g->SetFCN(names[group]);
                    const int32_t code = rights[group];
                    // Codes 0 and 1 leave the group without a known owner, 2 and 3 make the user
                    // its owner. Another code, such as the default 4, doesn't touch the owner.
                    if (code == 0 || code == 1)
                        g->FGroupOwner = TGUID();
                    else if (code == 2 || code == 3)
                        g->FGroupOwner = lOid.FOid;
                }
            }
            // Both lists are emptied before AddMemberToGroup is called for each listed group, so
            // memberships that the node no longer names don't survive.
            lOid.FOidsList.clear();
            lOid.FGroupRightsList.clear();
            for (const TGUID& group : groups)
                oids->AddMemberToGroup(group, lOid.FOid, rights[group]);
        }
        return fields;
    });
}

// Alerts for going offline, for coming online from a state other than busy, away or invisible, and
// for pending. So offline to online and busy to offline alert, while away to online, online to
// away and a first offline (from csNA) stay silent. The caller must have set both FState and
// FLastState.
void TLQPresenceLogic::DoPresenceBehaviors(TMemberOID& lOid) {
    Guarded(this, u"DoPresenceBehaviors", [&] {
        const TPresenceState now = lOid.FState, before = lOid.FLastState;
        if (lOid.FOidType == otSelf) return;
        if (now == csOffline && before == csNA) return;
        if (now == csOnline && (before == csBusy || before == csAway || before == csInvisible)) return;
        if (now == csBusy || now == csAway || now == csInvisible) return;
        if (!SignedIn()) return;
        // A level above 0 replaces the settings entirely: display and sound then come from the
        // contact's own values, even when the user's state would allow no alert. At level 0 both
        // depend on OwnAlertState, and s is used only if that answered true.
        const int32_t level = PriorityLevel(lOid.FOid);
        TState s;
        const bool alerts = OwnAlertState(s);
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        const int32_t duration = level > 0 ? Xtra()->GetPriorityDisplayAlertOnPresence(lOid.FOid)
                                 : alerts  ? dao->GetPresenceDisplayDurationForState(s)
                                           : 0;
        if (duration > 0 && FView) {
            TStatusData data(&lOid, duration, PresenceStateText(now));
            FView->ShowContactNotificationUI(&data);
        }
        if (level > 0) {
            String sound;
            if (Xtra()->GetPrioritySoundOnPresence(lOid.FOid, sound)) PlaySound(msPresence, sound);
        } else if (alerts && dao->GetPresencePlaySoundForState(s)) {
            PlaySound(msPresence, dao->GetPresenceSoundForState(s));
        }
    });
}

// Each group overwrites the answer of the one before. With recipients group A (invisible), a
// person and group B (visible), the answer is false; with B before A it is true. Without any group
// it is false.
bool TLQPresenceLogic::HiddenByLastGroup(const TOidList* lRecipients) {
    TOIDs* oids = GetOIDs();
    if (!lRecipients || !oids) return false;
    bool hidden = false;
    for (int32_t i = 0; i < lRecipients->Count(); ++i) {
        const TBaseOid* r = lRecipients->GetOid(i);
        // Either source will do: the recipient entry may name its type itself, or the contact
        // records may know the id as a group.
        if (r->FOidType == otGroup || oids->GetOidType(r->FOid) == otGroup)
            hidden = oids->GetGroupMemberInvisible(r->FOid, oids->GetSelfOid());
    }
    return hidden;
}

void TLQPresenceLogic::DoPopupBehaviors(TPopupInfo& lPopup) {
    Guarded(this, u"DoPopupBehaviors", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // The list is emptied before anything is logged or shown, so neither the history nor the
        // receive window gets the attachments.
        if (!dao->GetAllowAttachFile() && !lPopup.FAttachmentList.empty()) {
            lPopup.FAttachmentList.clear();
            if (TAPSSession* session = GetAPSSession())
                session->SetMessage({lPopup.FSender}, mtFileTransferConfirmation, u"FILE ATTACHMENT IS NOT ALLOWED");
        }
        if (HiddenByLastGroup(lPopup.FSendToList.get())) return;
        const TGUID sender = lPopup.FSender;
        const int32_t level = PriorityLevel(sender);
        TState s;
        const bool alerts = OwnAlertState(s);
        // One setting carries three choices: above 0 it is the balloon's duration, -1 asks for an
        // open dialog, and 0 gives neither. For a sender with a priority level, balloon and dialog
        // come from two separate values instead.
        const int32_t balloon = alerts ? dao->GetPopupBalloonDisplayDurationForState(s) : 0;
        const int32_t duration = level > 0 ? Xtra()->GetPriorityDisplayAlertOnPopup(sender) : balloon > 0 ? balloon : 0;
        const bool dialog = level > 0 ? Xtra()->GetPriorityShowPopupDialog(sender) : balloon == -1;
        // Must come before the logging and the window, since both are handed the popup with its
        // read mark.
        if (dialog) lPopup.SetHasBeenRead(true);
        if (FHistorys) FHistorys->LogPopupReceivedMessage(&lPopup);
        lPopup.FDataLoaded = true;
        // The window is made even when no balloon follows, minimised unless a dialog was asked
        // for. The balloon's data then carries this window, or null if the view made none.
        TObject* form = FView ? FView->CreateMessageReceiveDialog(&lPopup, !dialog) : nullptr;
        if (duration > 0 && !dialog && FView) {
            TOIDs* oids = GetOIDs();
            TPopupNotifyData data(&lPopup, form, duration, oids ? oids->GetMemberTOid(sender) : nullptr);
            FView->ShowMessageNotificationUI(&data);
        }
        if (level > 0) {
            String sound;
            if (Xtra()->GetPrioritySoundOnPopup(sender, sound)) PlaySound(msChat, sound);
        } else if (alerts && dao->GetPopupPlaySoundForState(s)) {
            PlaySound(msChat, dao->GetPopupSoundForState(s));
        }
    });
}

void TLQPresenceLogic::DoInviteBehaviors(TMessageData& lMessage) {
    Guarded(this, u"DoInviteBehaviors", [&] {
        // Own messages and those to a group with the user invisible are dropped, but only if there
        // is a recipient list to judge by; a message without one goes on to the type check. Types
        // other than the two below raise nothing.
        if (lMessage.FSendToList && lMessage.FSendToList->Count() > 0) {
            TOIDs* oids = GetOIDs();
            if (oids && lMessage.FSender == oids->GetSelfOid()) return;
            if (HiddenByLastGroup(lMessage.FSendToList.get())) return;
        }
        if (lMessage.FMessageType == mtDownloadFile)
            NotificationLogic().OnAddFileTransferNotification(std::make_unique<TCommandData>(&lMessage));
        else if (lMessage.FMessageType == mtInviteMeetingRoom)
            NotificationLogic().OnAddMeetingNotification(std::make_unique<TCommandData>(&lMessage));
    });
}

// ---------------------------------------------------------------- own status

void TLQPresenceLogic::SetOwnState(TPresenceState lState) {
    // The record gets the state first, then the controller is told that it changed. The controller
    // is told even when there is no own record yet.
    TOIDs* oids = GetOIDs();
    if (TMemberOID* self = oids ? oids->GetSelfTOID() : nullptr) self->SetState(lState);
    TLQLogic* logic = FLogic ? FLogic : LQLogic();
    if (logic) logic->StatusChanged();
}

void TLQPresenceLogic::ActionStatusOnlineExecute(TObject*) {
    Guarded(this, u"ActionStatusOnlineExecute", [&] { SetOwnState(csOnline); });
}
void TLQPresenceLogic::ActionStatusBusyExecute(TObject*) {
    Guarded(this, u"ActionStatusBusyExecute", [&] { SetOwnState(csBusy); });
}
void TLQPresenceLogic::ActionStatusAwayExecute(TObject*) {
    Guarded(this, u"ActionStatusAwayExecute", [&] { SetOwnState(csAway); });
}
// Sets csInvisible, not csOffline: the user stays signed in.
void TLQPresenceLogic::ActionStatusAppearOfflineExecute(TObject*) {
    Guarded(this, u"ActionStatusAppearOfflineExecute", [&] { SetOwnState(csInvisible); });
}

// Copies the setting into the own record and redraws the tree. The setting itself must have been
// changed before this call, and the user's state isn't touched.
void TLQPresenceLogic::ActionHideSelfExecute(TObject*) {
    Guarded(this, u"ActionHideSelfExecute", [&] {
        TOIDs* oids = GetOIDs();
        TMemberOID* self = oids ? oids->GetSelfTOID() : nullptr;
        if (!self) return;
        self->FVisible = !GetActiveSettingsDao()->GetHideSelf();
        oids->RefreshTree();
    });
}

// Carries the state held by the account logic over to the own record, through the same actions as
// the menu, and stores it as the account's login status. IdleMonitor calls this once a choice has
// stood long enough.
void TLQPresenceLogic::UpdateStatus() {
    Guarded(this, u"UpdateStatus", [&] {
        TXMLAccountData* accounts = GetLQSettingsFiles().Accounts;
        TXMLAccountInfo* account = accounts ? accounts->GetActiveAccount() : nullptr;
        const int32_t state = int32_t(MyAccountLogic().GetSelfState());
        // 255 is no choice to apply; the stored login status then stays as it was.
        if (!account || state == 255) return;
        switch (state) {
        case 0:
            ActionStatusOnlineExecute(this);
            break;
        case 1:
            ActionStatusBusyExecute(this);
            break;
        case 2:
            ActionStatusAwayExecute(this);
            break;
        case 3:
            ActionStatusAppearOfflineExecute(this);
            break;
        default:
            break;
        }
        // Also reached by values without an action above: 4 changes no state but is stored as 4.
        // Only the low seven bits are kept.
        account->GetLoginStatus().SetValue(state & 0x7F);
    });
}

// 0 to 4 stay as they are, 5 shares index 4, and anything else, such as -1 or 6, falls back to 0.
int32_t TLQPresenceLogic::ConvertStatusTypeToIndex(int32_t lStatus) {
    if (lStatus >= 0 && lStatus < 5) return lStatus;
    return lStatus == 5 ? 4 : 0;
}

void TLQPresenceLogic::IdleMonitor() {
    Guarded(this, u"TimerIdleMonitorTimer", [&] {
        TLQLogic* logic = FLogic ? FLogic : LQLogic();
        if (!logic) return;
        const int64_t chosen = MyAccountLogic().GetStatusChangeTickCount();
        // A tick count of 0 means that no choice is waiting. The pause must be exceeded: at 1000
        // ms the choice still waits. The mark is cleared before the choice is applied, so it is
        // applied once.
        if (chosen != 0 && LQClock()->GetTickCount() - chosen > cStatusChoicePause) {
            MyAccountLogic().ClearStatusChange();
            UpdateStatus();
        }
        TOIDs* oids = GetOIDs();
        // Stands before the check of the connection, so a due repaint is also done while signed
        // out.
        if (oids && oids->FOidsListNeedsRepaint) {
            if (FView) FView->RepaintContactsList();
            oids->FOidsListNeedsRepaint = false;
        }
        if (!logic->GetConnected() || !oids || !oids->GetSelfTOID()) return;
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // Whole seconds, rounded down (1999 ms count as 1). If the platform gives no answer, idle
        // stays 0 and the user counts as active.
        int64_t idle = 0;
        if (FIdleSeconds) {
            idle = FIdleSeconds();
        } else {
            uint64_t ms = 0;
            if (GetUserIdleMilliseconds(ms)) idle = int64_t(ms / 1000);
        }
        const bool running = FConferenceRunning ? FConferenceRunning() : ConferenceClientRunning();
        const auto change = [&](TPresenceState lState, TStateChangeReason lReason) {
            oids->GetSelfTOID()->SetState(lState);
            logic->StatusChanged();
            FStateChangeReason = lReason;
        };
        // Only a state that this monitor set is taken back: with the reason scNone neither branch
        // applies, so a busy or away chosen by hand stays. The two reasons end separately, away by
        // input and busy by the end of the conference.
        if (MyAccountLogic().GetSelfState() != csOnline) {
            if (FStateChangeReason == TStateChangeReason::scAutoAway && idle <= dao->GetAwaySeconds())
                change(csOnline, TStateChangeReason::scNone);
            else if (FStateChangeReason == TStateChangeReason::scAutoBusy && !running)
                change(csOnline, TStateChangeReason::scNone);
        } else {
            // Going away needs more than the set seconds and coming back needs at most that many,
            // so the two can't both hold. The checks of the reason keep the same change from being
            // made again on the next tick while the account logic still reports online. Away is
            // tried first and, once set as the reason, keeps busy out.
            if (dao->GetStatusAwayIfInactive() && idle > dao->GetAwaySeconds() &&
                FStateChangeReason != TStateChangeReason::scAutoAway)
                change(csAway, TStateChangeReason::scAutoAway);
            else if (FStateChangeReason != TStateChangeReason::scAutoAway && dao->GetStatusBusyIfInConference() &&
                     running && FStateChangeReason != TStateChangeReason::scAutoBusy)
                change(csBusy, TStateChangeReason::scAutoBusy);
        }
    });
}

// One object for the whole process, made at the first call. It outlives the controllers it is
// bound to, and so do its view pointers and the reason of the last automatic change.
TLQPresenceLogic& LQPresenceLogic() {
    static TLQPresenceLogic logic;
    return logic;
}
