// What the contact list does with the presence server's command batches and presence updates: the
// contacts' and the user's own records, the alerts (balloons, dialogs, sounds) by the user's settings and
// the sender's priority, and the user's own status by hand and automatically (idle, in a meeting).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.Logic.Sound.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.OIDs.h"

enum TOidField : uint8_t { ofCN, ofDisplayMessage, ofState, ofAccountSubscribed, ofPicture };
using TOidFields = uint8_t; // a set of TOidField bits
inline constexpr TOidFields OidFieldBit(TOidField f) {
    return TOidFields(1u << f);
}

// The views the presence logic tells: the contacts view, the main view and the messages view.
class IViewPresence {
  public:
    virtual ~IViewPresence() = default;
    virtual void BeginEndUpdate(bool lBegin) = 0;
    virtual void UpdateFooterButtons() = 0;
    // The view copies what it keeps; the data is freed afterwards.
    virtual void ShowContactNotificationUI(TStatusData* lData) = 0;
    virtual void RepaintContactsList() = 0;
    virtual void SetUIPresenceInfo(const String& lCaption, const String& lMessage, const String& lName) = 0;
    virtual void UpdateContactControls() = 0;
    // The receive window of a message (the view copies the message); answers the window.
    virtual TObject* CreateMessageReceiveDialog(TPopupInfo* lPopup, bool lMinimized) = 0;
    virtual void ShowMessageNotificationUI(TPopupNotifyData* lData) = 0;
};

class TLQPresenceLogic : public TObject {
  public:
    // The controller's command batches, presence updates and idle monitor come here from now on.
    void Bind(TLQLogic& lLogic);
    // Before the controller is freed.
    void Unbind();
    void DispatchCommand(TCommandType lType, TAPSCommandBatch& lBatch);
    void ApplyPresenceXMLNodes(const std::vector<const TvxXmlElement*>& lNodes);
    // False when no own record exists yet or on an error.
    bool SetPresence(const TvxXmlElement* lNode);
    TOidFields AssignPresenceInfoToOid(const TvxXmlElement* lNode, TMemberOID& lOid);
    void PlaySound(TMessageSound lSound, const String& lFile) { LQPlaySound(lSound, lFile); }
    void DoPopupBehaviors(TPopupInfo& lPopup);
    void DoInviteBehaviors(TMessageData& lMessage);

    void ActionStatusOnlineExecute(TObject* Sender);
    void ActionStatusBusyExecute(TObject* Sender);
    void ActionStatusAwayExecute(TObject* Sender);
    void ActionStatusAppearOfflineExecute(TObject* Sender);
    void ActionHideSelfExecute(TObject* Sender);
    void UpdateStatus();
    static int32_t ConvertStatusTypeToIndex(int32_t lStatus);
    // Steps of the controller's idle monitor (every 500 ms): the pending status choice, the repaint, and
    // the automatic away and busy.
    void IdleMonitor();
    TStateChangeReason GetStateChangeReason() const { return FStateChangeReason; }
    // After a sign-in.
    void ResetStateChangeReason() { FStateChangeReason = TStateChangeReason::scNone; }

    IViewPresence* FView = nullptr;
    THistorys* FHistorys = nullptr;
    // Seconds since the last user input, and whether the conference client runs (the platform's sources
    // unless a test feeds its own).
    std::function<int64_t()> FIdleSeconds;
    std::function<bool()> FConferenceRunning;

  private:
    bool SignedIn() const;
    void DoPresenceBehaviors(TMemberOID& lOid);
    void SetOwnState(TPresenceState lState);
    // The last group among the recipients has the user invisible.
    bool HiddenByLastGroup(const TOidList* lRecipients);

    TLQLogic* FLogic = nullptr;
    TStateChangeReason FStateChangeReason = TStateChangeReason::scNone;
};

TLQPresenceLogic& LQPresenceLogic();

// The conference client of this user runs (its instance lock is held).
bool ConferenceClientRunning();
