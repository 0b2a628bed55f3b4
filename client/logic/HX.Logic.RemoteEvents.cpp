/*
 * Passes the conference engine's events to the views, and the user's choices back to the engine.
 * Once Bind has attached the handlers, an incoming request becomes a question to the user, and an
 * incoming answer updates the status window and, except for control of a share, shows a timed
 * notice. Answers also reach the attendee or share logic where those exist. Views are tested
 * before use, so a missing view skips its step and the rest goes on. The file access question is
 * queued first, and its result goes straight to the engine.
 */
#include "client/logic/HX.Logic.RemoteEvents.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.RemoteFileAccesses.h"
#include "client/logic/HX.Users.h"
#include "client/logic/HX.View.DisplayMessage.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.NetworkToolsResponse.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.RemoteRequestStatus.h"
#include "client/logic/Shared.View.Dialog.h"
#include "common/vxCommon.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"

namespace {

// The dialog result that counts as consent. AskAllowFileTransfer treats every other value as a
// refusal, so this has to match what the dialog returns for the "Allow file access" button.
constexpr int32_t cAllowFileAccess = cCustomButtonResult;
// The other side's monitor numbers mean every monitor.
constexpr int32_t cAllMonitors = -1;

} // namespace

// Only stores the engine, which this object does not delete. The views stay null until Initialize,
// and engine events arrive only after Bind.
THXRemoteEvents::THXRemoteEvents(TvxConference* lConference) : FConference(lConference) {}

THXRemoteEvents::~THXRemoteEvents() {
    // A question queued by ConferenceRequestFileTransfer may still be waiting; left there, it
    // would call a method of a destroyed object.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &THXRemoteEvents::AskAllowFileTransfer));
    // The status window can outlive this object, so the registration made in
    // ShowRemoteRequestStatus has to go too.
    RemoveInterfaceFreeNotifications(this);
}

// The engine's handlers stay attached, but with null views they skip the view steps. An approval
// that lists monitors then ends in SetUserStopRemotePC, because no main view is there to choose
// one.
void THXRemoteEvents::Finalize() {
    FViews = TRemoteEventViews();
    FViewRemoteRequestStatus = nullptr;
    RemoveInterfaceFreeNotifications(this);
}

// The handlers assigned here point to this object, so it has to be alive whenever the engine
// raises one of these events.
void THXRemoteEvents::Bind() {
    TvxConference& e = *FConference;
    e.OnShareRequestControl = MakeMethod(this, &THXRemoteEvents::ConferenceShareRequestControl);
    e.OnShareAllowControl = MakeMethod(this, &THXRemoteEvents::ConferenceShareAllowControl);
    e.OnShareDenyControl = MakeMethod(this, &THXRemoteEvents::ConferenceShareDenyControl);
    e.OnRequestRemotePC = MakeMethod(this, &THXRemoteEvents::ConferenceRequestRemotePC);
    e.OnAllowRemotePC = MakeMethod(this, &THXRemoteEvents::ConferenceAllowRemotePC);
    e.OnDenyRemotePC = MakeMethod(this, &THXRemoteEvents::ConferenceDenyRemotePC);
    e.OnRequestFileTransfer = MakeMethod(this, &THXRemoteEvents::ConferenceRequestFileTransfer);
    e.OnAllowFileTransfer = MakeMethod(this, &THXRemoteEvents::ConferenceAllowFileTransfer);
    e.OnDenyFileTransfer = MakeMethod(this, &THXRemoteEvents::ConferenceDenyFileTransfer);
    e.OnNetworkToolResponse = MakeMethod(this, &THXRemoteEvents::ConferenceNetworkToolResponse);
}

// ---------------------------------------------------------------- the request's status window

void THXRemoteEvents::ShowRemoteRequestStatus(const String& lWhat, const String& lUserCN) {
    Guarded(this, u"ShowRemoteRequestStatus", [&] {
        // One window serves all requests: a second request reuses it and replaces the text of the
        // first.
        if (!FViewRemoteRequestStatus && FViews.Factory) {
            FViewRemoteRequestStatus = FViews.Factory->CreateRemoteRequestStatusView();
            // A window forgets itself here when it is freed.
            if (auto* object = dynamic_cast<TObject*>(FViewRemoteRequestStatus)) AddFreeNotification(this, object);
        }
        // Tested again because there may be no factory, or the factory may have returned null.
        if (FViewRemoteRequestStatus) FViewRemoteRequestStatus->ShowRequest(lWhat, lUserCN);
    });
}

// Passes the reason on as the window's status and keeps the pointer, so the next request finds the
// same window.
void THXRemoteEvents::HideRemoteRequestStatus(const String& lReason) {
    Guarded(this, u"HideRemoteRequestStatus", [&] {
        if (FViewRemoteRequestStatus) FViewRemoteRequestStatus->SetStatus(lReason);
    });
}

// The interface pointer and the TObject may have different addresses, so both sides are compared
// as TObject.
void THXRemoteEvents::FreeNotification(TObject* Object) {
    if (dynamic_cast<TObject*>(FViewRemoteRequestStatus) == Object) FViewRemoteRequestStatus = nullptr;
}

// The text is empty, so the message type alone says which answer came.
void THXRemoteEvents::ShowAnswerNotice(int32_t lMessageType) {
    if (FViews.Notification) FViews.Notification->ShowMessage(lMessageType, String(), false, true, cAnswerNoticeMs);
}

// ---------------------------------------------------------------- control of a share

void THXRemoteEvents::ConferenceShareRequestControl(TObject*, const String& lShareDN, const String& lUserDN) {
    // Passes identifiers together with display names. A share the engine does not know yields an
    // empty name, and the question is still asked.
    Guarded(this, u"ConferenceShareRequestControl", [&] {
        if (FViews.HXDisplayMessage)
            FViews.HXDisplayMessage->AskAllowRequestedControl(lUserDN, FConference->GetUserCN(lUserDN), lShareDN,
                                                              FConference->GetShares().GetCN(lShareDN));
    });
}

void THXRemoteEvents::ConferenceShareAllowControl(TObject* Sender, const String& lShareDN) {
    Guarded(this, u"ConferenceShareAllowControl", [&] {
        if (HasShareLogic()) ShareLogic()->ConferenceShareAllowControl(Sender, lShareDN);
        HideRemoteRequestStatus(Tr(u"approved."));
    });
}

void THXRemoteEvents::ConferenceShareDenyControl(TObject* Sender, const String& lShareDN) {
    Guarded(this, u"ConferenceShareDenyControl", [&] {
        if (HasShareLogic()) ShareLogic()->ConferenceShareDenyControl(Sender, lShareDN);
        HideRemoteRequestStatus(Tr(u"denied."));
    });
}

// ---------------------------------------------------------------- control of the computer

void THXRemoteEvents::ConferenceRequestRemotePC(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceRequestRemotePC", [&] {
        if (FViews.HXDisplayMessage)
            FViews.HXDisplayMessage->AskAllowRemoteControl(lUserDN, FConference->GetUserCN(lUserDN));
    });
}

void THXRemoteEvents::ConferenceAllowRemotePC(TObject*, const String& lUserDN, const TBytes& lMonitors) {
    Guarded(this, u"ConferenceAllowRemotePC", [&] {
        // The answer settles this client's own request, so it no longer counts as pending.
        if (HasAttendeeLogic()) AttendeeLogic()->GetAttendees().ResetRemoteControlRequest();
        HideRemoteRequestStatus(Tr(u"approved."));
        ShowAnswerNotice(cMessageRemoteControlApproved);
        if (lMonitors.empty()) {
            FConference->SetUserShareMonitorRemotePC(lUserDN, cAllMonitors);
            return;
        }
        std::vector<int32_t> chosen;
        // Each chosen monitor is sent in its own call: offered 0 and 1 with only 1 chosen, one
        // call goes out, for monitor 1.
        if (FViews.Main && FViews.Main->SelectMonitors(lMonitors, chosen)) {
            for (const int32_t monitor : chosen)
                FConference->SetUserShareMonitorRemotePC(lUserDN, monitor);
        } else {
            // The other side has already granted control, so a cancelled choice or a missing main
            // view has to end it explicitly.
            FConference->SetUserStopRemotePC(lUserDN);
        }
    });
}

void THXRemoteEvents::ConferenceDenyRemotePC(TObject*, const String&) {
    Guarded(this, u"ConferenceDenyRemotePC", [&] {
        if (HasAttendeeLogic()) AttendeeLogic()->GetAttendees().ResetRemoteControlRequest();
        HideRemoteRequestStatus(Tr(u"denied."));
        ShowAnswerNotice(cMessageRemoteControlDenied);
    });
}

// ---------------------------------------------------------------- access to the files

void THXRemoteEvents::ConferenceRequestFileTransfer(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceRequestFileTransfer", [&] {
        // A modal question inside the engine's event would let further events in under it.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &THXRemoteEvents::AskAllowFileTransfer),
                                               TValue(lUserDN), false);
    });
}

void THXRemoteEvents::AskAllowFileTransfer(const TValue& lUserDN) {
    Guarded(this, u"AskAllowFileTransfer", [&] {
        const String dn = lUserDN.AsString();
        // Finalize may have cleared the views while the question was queued; then neither answer
        // is sent.
        if (!FViews.Dialog) return;
        const String cn = FConference->GetUserCN(dn);
        const int32_t answer = FViews.Dialog->TaskMessageDlg(
            itWarning, Tr(u"Remote File Access"),
            Format(Tr(u"Do you want to allow %s to access all files on your computer? If so, %s will be able to "
                      u"overwrite and delete your files."),
                   {cn, cn}),
            {Tr(u"Allow file access"), Tr(u"Deny file access")}, TvxTaskButtons(), cDialogScreenCenter, nullptr, 2);
        // Only the allow button grants access; closing the dialog in some other way counts as a
        // denial.
        if (answer == cAllowFileAccess)
            FConference->SetUserAllowFileTransfer(dn);
        else
            FConference->SetUserDenyFileTransfer(dn);
    });
}

void THXRemoteEvents::ConferenceAllowFileTransfer(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceAllowFileTransfer", [&] {
        HideRemoteRequestStatus(Tr(u"approved."));
        ShowAnswerNotice(cMessageFileAccessApproved);
        // The approval is entered under a new id with the user who granted it. Without share logic
        // or its list, it is only reported.
        if (TRemoteFileAccesses* r = HasShareLogic() ? ShareLogic()->GetRemoteFileAccesses() : nullptr)
            r->Add(NewCompactGuidString(), lUserDN);
    });
}

void THXRemoteEvents::ConferenceDenyFileTransfer(TObject*, const String&) {
    Guarded(this, u"ConferenceDenyFileTransfer", [&] {
        HideRemoteRequestStatus(Tr(u"denied."));
        ShowAnswerNotice(cMessageFileAccessDenied);
    });
}

// ---------------------------------------------------------------- network tests

void THXRemoteEvents::ConferenceNetworkToolResponse(TObject*, const String& lResponse, const String& lUserDN) {
    Guarded(this, u"ConferenceNetworkToolResponse", [&] {
        // Each response gets a window of its own, which is not kept here, unlike the shared status
        // window.
        IViewNetworkToolsResponse* view = FViews.Factory ? FViews.Factory->CreateNetworkToolsResponseView() : nullptr;
        if (!view) return;
        const String cn = FConference->GetUserCN(lUserDN);
        view->ShowResponse(Format(Tr(u"%s's Response to Network Test"), {cn}), Format(Tr(u"%s - Results"), {cn}),
                           lResponse);
    });
}
