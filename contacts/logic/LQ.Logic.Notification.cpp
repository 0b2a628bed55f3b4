/*
 * Holds the notifications that wait for the user and reports additions and removals to an optional
 * view. The list owns an item until its removal; then the view takes it over, or it is destroyed
 * here if no view is set. The three list getters filter this one list by the item's dynamic type
 * and hand out borrowed pointers. Sound, duration and form of an invitation follow the sender's
 * priority first and the settings of the own state otherwise. Answers and downloads go through the
 * APS session and joins through the main logic; without these they report failure or do nothing.
 */
#include "contacts/logic/LQ.Logic.Notification.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.Sound.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "net/vxSocketUri.h"

namespace {

constexpr int32_t cDeclinedAnswer = 3;

// Missing extra data counts as level 0. A level above 0 therefore proves that FOidXtraData is set,
// which is why the callers use it in their priority branch without a further check.
int32_t PriorityLevel(const TGUID& lOid) {
    TXMLOidXtraData* xtra = ContactLogic().FOidXtraData;
    return xtra ? xtra->GetPriorityLevel(lOid) : 0;
}

// The invitation balloon duration of the own state; the fall-back (0) for a state without alerts.
int32_t InviteBalloonDuration() {
    // OwnAlertState fills s and tells whether the state has alerts, so s is read just after a true
    // result. The fall-back must not be negative: GetDisplayMessageType takes a negative duration
    // as a request for a dialog.
    TState s;
    return OwnAlertState(s) ? GetActiveSettingsDao()->GetInviteBalloonDisplayDurationForState(s) : 0;
}

} // namespace

void TNotificationLogic::Add(std::unique_ptr<TNotificationData> lItem, const char16_t* lName) {
    Guarded(this, lName, [&] {
        // The plain pointer is taken before the move, because lItem is empty afterwards and the
        // view still needs the item.
        TNotificationData* item = lItem.get();
        // The item joins the list before the view hears of it, so counts and lists that the view
        // asks for in its handler already include it.
        FNotificationList.push_back(std::move(lItem));
        if (FViewNotification) FViewNotification->OnAddNotification(item);
    });
}

void TNotificationLogic::OnAddSubscriptionNotification(std::unique_ptr<TCommandData> lData) {
    Add(std::make_unique<TNotificationSubscriptionData>(std::move(lData)), u"OnAddSubscriptionNotification");
}

void TNotificationLogic::OnAddMeetingNotification(std::unique_ptr<TCommandData> lData) {
    Guarded(this, u"OnAddMeetingNotification", [&] {
        // The meeting is looked up only when the user joins: an invitation arrives inside the poll's dispatch,
        // where a lookup would hold the poll up and a refusal would open a dialog.
        Add(std::make_unique<TNotificationMeetingData>(std::move(lData), String()), u"OnAddMeetingNotification");
    });
}

void TNotificationLogic::JoinMeetingInvitation(TNotificationMeetingData& lMeeting) {
    Guarded(this, u"JoinMeetingInvitation", [&] {
        // A URL made once is kept in the item, and a second join uses it without another lookup.
        // If no URL could be made, FURL stays empty, JoinMeeting does nothing and the next attempt
        // looks the meeting up again.
        if (lMeeting.FURL.empty() && lMeeting.FOriginalData)
            MakeMeetingURL(lMeeting.FOriginalData->FText, lMeeting.FURL);
        JoinMeeting(lMeeting.FURL);
    });
}

void TNotificationLogic::OnAddFileTransferNotification(std::unique_ptr<TCommandData> lData) {
    Guarded(this, u"OnAddFileTransferNotification", [&] {
        // The offer is dropped here along with its data; allowing file transfer later does not
        // bring it back.
        if (!GetActiveSettingsDao()->GetAllowFileTransfer()) return;
        Add(std::make_unique<TNotificationFileTransferData>(std::move(lData)), u"OnAddFileTransferNotification");
    });
}

void TNotificationLogic::DeleteNotification(const String& lID) {
    Guarded(this, u"DeleteNotification", [&] {
        for (auto it = FNotificationList.begin(); it != FNotificationList.end(); ++it)
            if ((*it)->FID == lID) {
                // Moved out before the erase, which then removes an empty slot and leaves the item
                // alive for the view. The view is called when the list no longer has the item.
                std::unique_ptr<TNotificationData> item = std::move(*it);
                FNotificationList.erase(it);
                if (FViewNotification) FViewNotification->OnDeleteNotification(std::move(item));
                // The erase has invalidated the iterator, so the loop must not go on; one ID
                // stands for one item.
                return;
            }
    });
}

void TNotificationLogic::DeleteDisplayMessage(const String& lID) {
    Guarded(this, u"DeleteDisplayMessage", [&] {
        if (FViewNotification) FViewNotification->OnDeleteDisplayMessage(lID);
    });
}

void TNotificationLogic::DeleteSameNotification(const TNotificationSubscriptionData& lData) {
    Guarded(this, u"DeleteSameNotification", [&] {
        // The IDs are copied first because DeleteNotification erases from the list that this loop
        // walks. With requests r1 and r2 from one sender and r3 from another, passing r1 collects
        // just r2, so the item behind lData survives.
        std::vector<String> same;
        for (const auto& item : FNotificationList)
            if (dynamic_cast<TNotificationSubscriptionData*>(item.get()) && item->FSenderID == lData.FSenderID &&
                item->FID != lData.FID)
                same.push_back(item->FID);
        for (const String& id : same) {
            DeleteDisplayMessage(id);
            DeleteNotification(id);
        }
    });
}

void TNotificationLogic::ClearNotificationList() {
    Guarded(this, u"ClearNotificationList", [&] {
        // Takes the front anew on each pass instead of keeping an iterator, so a view handler that
        // changes the list does not break the loop.
        while (!FNotificationList.empty()) {
            std::unique_ptr<TNotificationData> item = std::move(FNotificationList.front());
            FNotificationList.erase(FNotificationList.begin());
            if (FViewNotification) {
                // The balloon goes first because its removal needs the item's FID, and the next
                // call gives the item away.
                FViewNotification->OnDeleteDisplayMessage(item->FID);
                FViewNotification->OnDeleteNotification(std::move(item));
            }
        }
    });
}

bool TNotificationLogic::AnswerSubscription(const TGUID& lSenderOid, const String& lSenderCN, bool lAccept) {
    return Guarded(this, u"AnswerSubscription", false, [&] {
        TAPSSession* session = GetAPSSession();
        if (!session) return false;
        const int32_t result = session->ConfirmSubscription(APSGuidText(lSenderOid), lAccept, lSenderCN, false);
        // The codes do not overlap: a 3 to an acceptance counts as failure, and so does a 0 to a
        // decline.
        return lAccept ? result == cAPSResultOk : result == cDeclinedAnswer;
    });
}

void TNotificationLogic::PlayNotificationSound(const TGUID& lSenderOid) {
    Guarded(this, u"PlayNotificationSound", [&] {
        // Without priority the own state decides, and a state without alerts stays silent. A
        // sender with priority is not subject to that state: the sound set for that sender plays
        // even when the own state has no alerts.
        if (PriorityLevel(lSenderOid) <= 0) {
            TState s;
            if (OwnAlertState(s) && GetActiveSettingsDao()->GetInvitePlaySoundForState(s))
                LQPlaySound(msMessage, GetActiveSettingsDao()->GetInviteSoundForState(s));
        } else {
            String sound;
            if (ContactLogic().FOidXtraData->GetPrioritySoundOnMessage(lSenderOid, sound))
                LQPlaySound(msMessage, sound);
        }
    });
}

int32_t TNotificationLogic::GetDisplayDuration(const TGUID& lSenderOid) {
    return Guarded(this, u"GetDisplayDuration", -1, [&] {
        if (PriorityLevel(lSenderOid) > 0)
            return ContactLogic().FOidXtraData->GetPriorityDisplayAlertOnMessage(lSenderOid);
        const int32_t duration = InviteBalloonDuration();
        // Folds each negative setting into -1: a setting of 6 stays 6, -5 becomes -1, and a state
        // without alerts gives 0.
        return duration >= 0 ? duration : -1;
    });
}

TMessageDisplayType TNotificationLogic::GetDisplayMessageType(const TGUID& lSenderOid) {
    return Guarded(this, u"GetDisplayMessageType", mdTaskDialog, [&] {
        if (PriorityLevel(lSenderOid) > 0)
            return ContactLogic().FOidXtraData->GetPriorityDisplayTypeOnMessage(lSenderOid);
        // The duration outranks the configured form: with -1 the result is a dialog even if the
        // setting says mdBalloon. A state without alerts has duration 0, passes this test and ends
        // at mdBalloon.
        if (InviteBalloonDuration() < 0) return mdTaskDialog;
        TState s;
        return OwnAlertState(s) ? TMessageDisplayType(GetActiveSettingsDao()->GetDisplayMessageTypeForState(s))
                                : mdBalloon;
    });
}

void TNotificationLogic::OnShowProgressForm(const String& lURL, const String& lFileName) {
    Guarded(this, u"OnShowProgressForm", [&] {
        if (FViewNotification) FViewNotification->ShowProgressForm(lURL, lFileName);
    });
}

void TNotificationLogic::OnUpdateProgressForm(TObject* Sender, const String& lURL, bool& lInterrupt, int32_t lPercent) {
    Guarded(this, u"OnUpdateProgressForm", [&] {
        // lInterrupt is handed on by reference, so what the view writes into it reaches the
        // caller; without a view it keeps the caller's value.
        if (FViewNotification) FViewNotification->UpdateProgressForm(Sender, lURL, lInterrupt, lPercent);
    });
}

bool TNotificationLogic::DownloadFile(const String& lURL, const String& lFileName) {
    return Guarded(this, u"DownloadFile", false, [&] {
        TAPSSession* session = GetAPSSession();
        return session && session->DownloadFile(lURL, lFileName);
    });
}

void TNotificationLogic::JoinMeeting(const String& lJoinURL) {
    Guarded(this, u"JoinMeeting", [&] {
        // An empty URL is the normal result of a meeting that could not be looked up, so it ends
        // quietly here.
        if (lJoinURL.empty() || !LQLogic()) return;
        LQLogic()->EnterConference(lJoinURL);
    });
}

void TNotificationLogic::MakeMeetingURL(const String& lText, String& lJoinURL) {
    Guarded(this, u"MakeMeetingURL", [&] {
        // The query is read as it was escaped, so a "&" or "/" inside the DN or the password stays in its value;
        // only a text escaped as a whole is unescaped first. The path's "/" before the query is not part of it.
        const String text = lText.find(u'?') == String::npos ? TUri::UnescapeDataString(lText) : lText;
        const size_t query = text.find(u'?');
        const size_t slash = text.rfind(u'/', query == String::npos ? String::npos : query);
        const String tail = slash == String::npos ? text : text.substr(slash + 1);
        // The tail still begins with the last path segment, so the first parameter's key is
        // "join?dn" and not "dn". An invitation whose last segment is not "join", or that puts
        // another parameter first, does not match this key.
        const String dn = vxHTTPQueryValue(tail, u"join?dn");
        const String password = vxHTTPQueryValue(tail, u"password");
        // Without the main logic lJoinURL keeps what the caller passed in, so callers should start
        // with an empty string.
        if (LQLogic()) LQLogic()->GetJoinString(dn, password, true, lJoinURL, true);
    });
}

// Replaces the content of lList. The pointers belong to the notification list and must not be used
// after their item has been deleted, so fetch the list again after a removal.
void TNotificationLogic::GetSubscriptionNotificationList(std::vector<TNotificationSubscriptionData*>& lList) {
    Guarded(this, u"GetSubscriptionNotificationList", [&] {
        lList.clear();
        for (const auto& item : FNotificationList)
            if (auto* d = dynamic_cast<TNotificationSubscriptionData*>(item.get())) lList.push_back(d);
    });
}

void TNotificationLogic::GetMeetingNotificationList(std::vector<TNotificationMeetingData*>& lList) {
    Guarded(this, u"GetMeetingNotificationList", [&] {
        lList.clear();
        for (const auto& item : FNotificationList)
            if (auto* d = dynamic_cast<TNotificationMeetingData*>(item.get())) lList.push_back(d);
    });
}

void TNotificationLogic::GetFileTransferNotificationList(std::vector<TNotificationFileTransferData*>& lList) {
    Guarded(this, u"GetFileTransferNotificationList", [&] {
        lList.clear();
        for (const auto& item : FNotificationList)
            if (auto* d = dynamic_cast<TNotificationFileTransferData*>(item.get())) lList.push_back(d);
    });
}

int32_t TNotificationLogic::GetUnReadNotificationItemCount() {
    // Counted afresh from the items' flags, so there is no separate counter to keep in step when
    // an item is read or removed.
    return Guarded(this, u"GetUnReadNotificationItemCount", 0, [&] {
        int32_t n = 0;
        for (const auto& item : FNotificationList)
            n += !item->FAlreadyRead;
        return n;
    });
}

TNotificationLogic& NotificationLogic() {
    static TNotificationLogic logic;
    return logic;
}
