/*
 * Turns the engine's events during a meeting into calls on the main window's views, on the
 * controller's hooks and on the attendee, chat, share and video logic. Bind fills the engine's
 * event slots, partly with methods of this class and partly with small lambdas that forward
 * straight to the logic objects. A handler reads what it needs from the engine, then refreshes
 * whichever views exist; views, hooks and logic objects may be missing and are tested before use.
 * Two things are remembered between events: the last lock state, held here, and a user's previous
 * privileges, held in the attendee list.
 */
#include "client/logic/HX.Logic.EngineEvents.h"

#include "client/logic/HX.Chat.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Share.h"
#include "client/logic/HX.ShareMedia.h"
#include "client/logic/HX.Users.h"
#include "client/logic/HX.Video.h"
#include "client/logic/HX.View.AllDevices.h"
#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.Conference.h"
#include "client/logic/HX.View.Files.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.MyMic.h"
#include "client/logic/HX.View.MyQVPC.h"
#include "client/logic/HX.View.MySpeaker.h"
#include "client/logic/HX.View.MyVideo.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.Privileges.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/logic/Shared.View.DisplayMessage.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"

namespace {

// How long an error notice is shown, for plain errors and for the communication error alike.
constexpr int32_t cErrorNoticeMs = 10000;
// Length of the period after entering in which ConferenceUpdate refreshes the lock controls even
// if nothing has changed.
constexpr int64_t cEnteredWindowMs = 10000;

// The names of the privileges in the message of gained ones; raise-hand and Q&A are not announced.
const char16_t* PrivilegeName(TPrivilege lPrivilege) {
    // The strings are keys for Tr, not finished text. A null result tells GainedPrivilegesText to
    // leave the privilege out of both the message and its display time.
    switch (lPrivilege) {
    case prSave:
        return u"Save";
    case prPrint:
        return u"Print";
    case prAnnotate:
        return u"Annotate";
    case prChat:
        return u"Chat";
    case prRecord:
        return u"Record";
    case prViewParticipantList:
        return u"View Attendee List";
    case prViewThumbnails:
        return u"View Thumbnails";
    case prViewAnyShare:
        return u"View Any Share";
    case prViewAnyPage:
        return u"View Any Page";
    case prControlFocus:
        return u"Sync View";
    case prControlLayout:
        return u"Control Layout";
    case prFileTransfer:
        return u"Remote File Access";
    case prRemotePC:
        return u"Remote Control";
    case prViewParticipantPhoneNumbers:
        return u"View Attendee Phone Numbers";
    default:
        return nullptr;
    }
}

} // namespace

// Only stores the pointer. The engine is not owned, must outlive the handlers' use of it, and
// fires nothing into this object until Bind is called.
THXEngineEvents::THXEngineEvents(TvxConference* lConference) : FConference(lConference) {}

void THXEngineEvents::Bind() {
    TvxConference& e = *FConference;
    BindConference();
    // The slots hold this object's address, so the engine must not fire them after the object is
    // gone. Each assignment replaces the slot's earlier handler; setting one of these slots again
    // after Bind cuts off the handler here.
    e.OnError = MakeMethod(this, &THXEngineEvents::ConferenceError);
    e.OnConferenceWaiting = MakeMethod(this, &THXEngineEvents::ConferenceWaiting);
    e.OnConferenceDoneWaiting = MakeMethod(this, &THXEngineEvents::ConferenceDoneWaiting);
    e.OnConferenceUpdate = MakeMethod(this, &THXEngineEvents::ConferenceUpdate);
    e.OnConferenceCN = MakeMethod(this, &THXEngineEvents::ConferenceCN);
    e.OnConferenceMessage = MakeMethod(this, &THXEngineEvents::ConferenceMessage);
    e.OnConferenceDefaultRole = MakeMethod(this, &THXEngineEvents::ConferenceDefaultRole);
    e.OnConferenceAudioType = MakeMethod(this, &THXEngineEvents::ConferenceAudioType);
    e.OnUserLevel = MakeMethod(this, &THXEngineEvents::ConferenceUserLevel);
    e.OnUserPrivileges = MakeMethod(this, &THXEngineEvents::ConferenceUserPrivileges);
    e.OnUserRoomSystemShareEnabled = MakeMethod(this, &THXEngineEvents::ConferenceUserRoomSystemShareEnabled);
    e.OnConferenceCallProvider = MakeMethod(this, &THXEngineEvents::ConferenceCallProvider);
    e.OnUserAudioState = MakeMethod(this, &THXEngineEvents::ConferenceUserAudioState);
    e.OnUserAudioChange = MakeMethod(this, &THXEngineEvents::ConferenceUserAudioChange);
    e.OnUserAudioConferenceType = MakeMethod(this, &THXEngineEvents::ConferenceUserAudioConferenceType);
    e.OnUserIntercall = MakeMethod(this, &THXEngineEvents::ConferenceUserIntercall);
    // The attendee events go to the attendee logic as they come, only while it lives: once the main window
    // has closed it is gone, and a new one would outlive the engine it points to.
    e.OnUserAdd = [](TObject* Sender, const String& lDN) {
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceUserAdd(Sender, lDN);
    };
    // A leaving user concerns two logic objects, the attendee list and the shares. They are tested
    // separately because one can exist without the other.
    e.OnUserDelete = [](TObject* Sender, const String& lDN) {
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceUserDelete(Sender, lDN);
        if (HasShareLogic()) ShareLogic()->ConferenceUserDelete(Sender, lDN);
    };
    e.OnUserCN = [](TObject* Sender, const String& lDN, const String& lCN) {
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceUserCN(Sender, lDN, lCN);
    };
    e.OnUserCongested = [](TObject* Sender, const String& lDN) {
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceUserCongested(Sender, lDN);
    };
    e.OnWaitingUserUpdate = [](TObject* Sender, const String& lDN) {
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceWaitingUserUpdate(Sender, lDN);
    };
    e.OnWaitingUserDelete = [](TObject* Sender, const String& lDN) {
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceWaitingUserDelete(Sender, lDN);
    };
    // The chat events go to the chat logic unchanged; before it exists there is no chat panel to show them.
    e.OnChatAdd = [](TObject* Sender, const String& lChatDN) {
        if (HasChatLogic()) ChatLogic()->ConferenceChatAdd(Sender, lChatDN);
    };
    e.OnChatDelete = [](TObject* Sender, const String& lChatDN) {
        if (HasChatLogic()) ChatLogic()->ConferenceChatDelete(Sender, lChatDN);
    };
    e.OnChatText = [](TObject* Sender, const String& lChatDN, const String& lUserDN, const String& lUserCN,
                      const TBytes& lRtfData, const String& lText) {
        if (HasChatLogic()) ChatLogic()->ConferenceChatText(Sender, lChatDN, lUserDN, lUserCN, lRtfData, lText);
    };
}

// The chat panel's commands follow the own level and privileges.
// The share windows follow the own level and privileges.
static void UpdateSharePresenters() {
    // Desktop shares and media shares are separate collections, and either may be null while the
    // share logic exists, so one missing does not keep the other from being refreshed.
    if (!HasShareLogic()) return;
    if (TShares* s = ShareLogic()->GetShares()) s->UpdateControls();
    if (TMediaShares* m = ShareLogic()->GetMediaShares()) m->UpdateControls();
}

void THXEngineEvents::UpdateChats() {
    if (HasChatLogic() && ChatLogic()->GetChats()) ChatLogic()->GetChats()->UpdateControls();
}

String THXEngineEvents::ProductName() const {
    return FHooks.ProductName ? FHooks.ProductName() : String(u"HX");
}

bool THXEngineEvents::UsesWaitingRoom() const {
    // Decides which of two lock mechanisms counts in ConferenceUpdate: the waiting room's state or
    // the meeting's enabled flag.
    return FConference->GetData().GetAllowWaitingRoom();
}

void THXEngineEvents::ShowErrorNotification(const String& lText) {
    // Without an error view the text is dropped; nothing is queued for a view that is set later.
    if (FViews.Error) FViews.Error->ShowMessage(cMessageError, lText, false, true, cErrorNoticeMs);
}

void THXEngineEvents::ConferenceError(TObject*, int32_t lErrorType, int32_t lErrorCode, const String& lDescription) {
    Guarded(this, u"ConferenceError", [&] {
        // Errors raised on another thread are dropped here, not passed on to the main thread,
        // because the views belong to the main thread.
        if (!IsMainThread()) return;
        const auto videoSettings = [&] {
            if (FHooks.ShowVideoSettings) FHooks.ShowVideoSettings();
        };
        // Sorted by type first and by code within some types. An unknown type still shows the
        // engine's description, while an unknown code within 1002 or 1005 ends silently.
        switch (lErrorType) {
        case cErrorSession:
            // Both ends of the range count: 10049 and 10070 bring the message, 10048 and 10071
            // bring nothing. The code appears in the text, so 10060 reads "communication error
            // [10060]".
            if (lErrorCode >= 10049 && lErrorCode <= 10070 && FViews.Error)
                FViews.Error->ShowMessage(
                    cMessageCommunicationError,
                    Format(Tr(u"You have experienced a communication error [%s]."), {IntToStr(lErrorCode)}) + u"\n\n" +
                        Tr(u"This error usually indicates that a firewall on your network is preventing you from "
                           u"communicating.") +
                        u"\n\n" + Tr(u"Do you want to attempt to connect again?"),
                    false, true, cErrorNoticeMs);
            return;
        // Needs its own case although it does nothing: without it the default branch would show
        // the description to the user.
        case 1000:
            return;
        case 1001:
            ShowErrorNotification(lDescription);
            return;
        case 1002:
            switch (lErrorCode) {
            // The one video code that opens the settings without a notice; 101 to 104 show their
            // reason first and then open them.
            case 100:
                videoSettings();
                return;
            case 101:
                ShowErrorNotification(Tr(u"Selected video device requires that you choose a custom video format."));
                videoSettings();
                return;
            case 102:
                ShowErrorNotification(Tr(u"Selected video device could not be started."));
                videoSettings();
                return;
            case 103:
                ShowErrorNotification(Tr(u"Selected video device may be in use by another application.  Please close "
                                         u"that application and try again."));
                videoSettings();
                return;
            case 104:
                ShowErrorNotification(Tr(u"Selected video device is set to use an invalid custom video format."));
                videoSettings();
                return;
            case 105:
                // Does not open the video settings, unlike the codes before it: the cause is the
                // meeting's format and what the computer supports.
                ShowErrorNotification(Tr(u"This meeting is set to use H.264 video, but this computer does not "
                                         u"support this format. You will not be able to send and receive video."));
                return;
            default:
                return;
            }
        case 1003:
            // Takes down a message still standing in the notification view before the failure
            // appears in the separate error view.
            if (FViews.Notification) FViews.Notification->HideMessage();
            // Adds a second line naming the printer after the product; with no ProductName hook it
            // says "The HX Printer may be in use by another meeting."
            if (lErrorCode == 101)
                ShowErrorNotification(lDescription + u"\n" +
                                      Format(Tr(u"The %s Printer may be in use by another meeting."), {ProductName()}));
            else
                ShowErrorNotification(lDescription);
            return;
        case 1004:
            // The hook gets the raw description and is expected to return display text. Without it
            // the description itself is used as the key for translation.
            ShowErrorNotification(FHooks.TranslateProxyErrorMessage ? FHooks.TranslateProxyErrorMessage(lDescription)
                                                                    : Tr(lDescription));
            return;
        case 1005:
            switch (lErrorCode) {
            case 101:
                ShowErrorNotification(Tr(u"Your attempt was failed because the item was \"Not Shared\".") + u"\n" +
                                      Tr(u"Please enable it to \"Now Sharing\" and try again."));
                return;
            case 102:
                ShowErrorNotification(Tr(u"Save failed."));
                return;
            case 110:
                ShowErrorNotification(Tr(u"Unable to share the application."));
                return;
            case 120:
                ShowErrorNotification(Tr(u"The memorized application was not found. The application may have been "
                                         u"uninstalled."));
                return;
            case 121:
            case 122: {
                // For these two codes lDescription is compared as an application path. The test
                // for an empty path matters: with no hook the path is empty, and an empty
                // description would otherwise count as a match and bring the AutoCAD advice.
                const String first =
                    FHooks.FirstPreferredApplicationPath ? FHooks.FirstPreferredApplicationPath() : String();
                if (!first.empty() && first == lDescription)
                    ShowErrorNotification(
                        Format(Tr(u"To share AutoCAD\u00AE, please open the drawing you want to share "
                                  u"in the application, and click 'AutoCAD\u00AE' in %s again."),
                               {ProductName()}));
                else
                    ShowErrorNotification(Tr(u"Unable to share the application. Make sure the application is running "
                                             u"and try again."));
                return;
            }
            case 123:
                ShowErrorNotification(Tr(u"Unable to share Other Design Apps.") + u"\n" +
                                      Tr(u"Use the Share Application function or close the application and then try "
                                         u"to share it again."));
                return;
            default:
                return;
            }
        case 1006:
            // Only code 100 is reported, and it goes to the dialog view instead of the error view;
            // with no dialog view it is silent.
            if (lErrorCode == 100 && FViews.Dialog)
                FViews.Dialog->TaskMessageDlg(itError, Tr(u"Invalid File"),
                                              Tr(u"The selected file is not a valid image file."), {},
                                              TvxTaskButtons{tbOK}, cDialogScreenCenter, nullptr, 2);
            return;
        default:
            ShowErrorNotification(lDescription);
            return;
        }
    });
}

void THXEngineEvents::ConferenceWaiting(TObject*, const TBytes&) {
    Guarded(this, u"ConferenceWaiting", [&] {
        // Carries no text of its own and passes 0 where error notices pass a time.
        // ConferenceDoneWaiting takes the message down.
        if (FViews.Notification) FViews.Notification->ShowMessage(cMessageWaiting, String(), true, true, 0);
    });
}

void THXEngineEvents::ConferenceDoneWaiting(TObject*, const TBytes&) {
    Guarded(this, u"ConferenceDoneWaiting", [&] {
        if (FViews.Notification) FViews.Notification->HideMessage();
    });
}

void THXEngineEvents::ConferenceUpdate(TObject*, const String&) {
    Guarded(this, u"ConferenceUpdate", [&] {
        const bool waitingRoom = UsesWaitingRoom();
        const TWaitingRoomState state = FConference->GetWaitingRoomState();
        const bool enabled = FConference->GetData().GetEnabled();
        // An unset hook gives -1, which the test below reads as "not entered", so that only a real
        // change refreshes the controls.
        const int64_t sinceEntered = FHooks.MillisecondsSinceEntered ? FHooks.MillisecondsSinceEntered() : -1;
        // Only the mechanism in use is compared. With a waiting room, a changed enabled flag does
        // not count; without one, a changed waiting room state does not.
        const bool changed = waitingRoom ? state != FLastWaitingRoomState : enabled != FLastConferenceEnable;
        // At 4000 ms after entering, an update refreshes the controls even if the state is the
        // same; from 10000 ms on it takes a change. The value passed means locked: wrClose with a
        // waiting room, not enabled without one.
        if ((sinceEntered >= 0 && sinceEntered < cEnteredWindowMs) || changed)
            if (FViews.Conference) FViews.Conference->UpdateLockControls(waitingRoom ? state == wrClose : !enabled);
        // Stores "open" in the same sense for both mechanisms, so switching between them compares
        // correctly. If the waiting room was closed, this holds false; should the meeting then
        // stop using it while enabled is true, the next update sees a change and unlocks the
        // controls. Both values are stored even if no conference view was there to be told.
        FLastConferenceEnable = waitingRoom ? state != wrClose : enabled;
        FLastWaitingRoomState = state;
    });
}

void THXEngineEvents::ConferenceCN(TObject*, const String& lCN) {
    Guarded(this, u"ConferenceCN", [&] {
        if (FViews.Main) FViews.Main->UpdateCaption(ProductName() + u" - " + lCN);
    });
}

void THXEngineEvents::ConferenceMessage(TObject*, const TBytes& lData) {
    Guarded(this, u"ConferenceMessage", [&] {
        if (FViews.DisplayMessage) FViews.DisplayMessage->DisplayMessage(lData);
    });
}

void THXEngineEvents::ConferenceDefaultRole(TObject*, TDefaultRole lDefaultRole) {
    Guarded(this, u"ConferenceDefaultRole", [&] {
        if (!FViews.Main) return;
        FViews.Main->UpdateControls();
        // The menu works with user levels, so the role is translated; a role other than host or
        // presenter counts as participant.
        FViews.Main->UpdateDefaultRoleMenu(lDefaultRole == TDefaultRole::Host        ? ulHost
                                           : lDefaultRole == TDefaultRole::Presenter ? ulPresenter
                                                                                     : ulParticipant);
    });
}

void THXEngineEvents::ConferenceUserLevel(TObject*, const String& lUserDN, TUserLevel lUserLevel) {
    Guarded(this, u"ConferenceUserLevel", [&] {
        // The call both updates the attendee panel and returns the level shown until now, so it
        // has to come before the comparison below. Without the panel the old level is taken as
        // participant, which makes any presenter or host level look like a promotion.
        const TUserLevel before = FViews.Attendees ? FViews.Attendees->UpdateUserLevel(lUserDN) : ulParticipant;
        if (!FViews.Main) return;
        // Another user's new level is passed on with empty texts, and the refresh of the own
        // controls further down is skipped.
        if (lUserDN != FConference->GetDN()) {
            FViews.Main->UserLevelChanged(lUserDN, lUserLevel, String(), String());
            return;
        }
        String title, message;
        // Only a rise is announced, which relies on TUserLevel values growing with rank.
        // Participant to presenter gives "You are now a presenter"; host down to presenter leaves
        // title and message empty.
        if (lUserLevel > before && lUserLevel == ulPresenter) {
            title = Tr(u"Presenter");
            message = Tr(u"You are now a presenter");
        } else if (lUserLevel > before && lUserLevel == ulHost) {
            title = Tr(u"Host");
            message = Tr(u"You are now a host");
        }
        // Called after a demotion too, with empty texts: the controls below have to follow a loss
        // of rights as much as a gain.
        FViews.Main->UserLevelChanged(lUserDN, lUserLevel, title, message);
        FViews.Main->UpdateAudioVideoControls();
        FViews.Main->UpdateControls();
        if (FViews.Attendees) FViews.Attendees->UpdateControls();
        UpdateChats();
        UpdateSharePresenters();
        if (FViews.Files) FViews.Files->UpdateControls();
        if (FViews.Privileges) FViews.Privileges->UpdatePrivileges(lUserDN);
    });
}

String THXEngineEvents::GainedPrivilegesText(TPrivileges lPrevious, TPrivileges lPrivileges, int32_t& lDisplayTimeMs) {
    // A privilege is gained when it is in the new set, not in the old one, and has a name. From
    // {prChat} to {prChat, prPrint, prRecord} gives two lines and 3000 + 2 * 500 = 4000 ms. With
    // no gain the text is empty and the time stays at 3000.
    lDisplayTimeMs = cPrivilegesBaseMs;
    String lines;
    // Walks the enumeration's values in order, which also sets the order of the lines. A privilege
    // placed outside these two ends would not be announced, even with a name.
    for (int i = prSave; i <= prViewParticipantPhoneNumbers; ++i) {
        const auto p = TPrivilege(i);
        const char16_t* name = PrivilegeName(p);
        if (!name || !lPrivileges.Contains(p) || lPrevious.Contains(p)) continue;
        if (!lines.empty()) lines += u"\n";
        lines += u" - " + Tr(name);
        lDisplayTimeMs += cPrivilegesPerGainMs;
    }
    return lines.empty() ? String() : Tr(u"You have gained these privileges:") + u"\n" + lines;
}

void THXEngineEvents::ConferenceUserPrivileges(TObject*, const String& lUserDN, TPrivileges lPrivileges) {
    Guarded(this, u"ConferenceUserPrivileges", [&] {
        // Stays empty if there is no attendee logic or the user is not in the list; all privileges
        // in the new set then count as gained.
        TPrivileges previous;
        // Only while the attendee logic lives: after the main window's closing a new one would outlive the engine.
        TUsers* users = HasAttendeeLogic() ? &AttendeeLogic()->GetAttendees() : nullptr;
        TUser* user = nullptr;
        // The user pointer is used only between Lock and Unlock, and Unlock is called only if Lock
        // succeeded. The old set has to be copied out before the new one is stored, or no change
        // could be found.
        if (users && users->Lock(lUserDN, user)) {
            previous = user->GetPrevPrivileges();
            user->SetPrevPrivileges(lPrivileges);
            users->Unlock();
        }
        if (FViews.Attendees) {
            FViews.Attendees->UpdateControls();
            // Tests the old and the new set, so the panel is painted both when phone numbers
            // become visible and when they have to disappear.
            if (lPrivileges.Contains(prViewParticipantPhoneNumbers) || previous.Contains(prViewParticipantPhoneNumbers))
                FViews.Attendees->PaintUser(String());
        }
        // The attendee panel, chats, shares and files depend on the own rights, so this block is
        // skipped for other users.
        if (lUserDN == FConference->GetDN() && FViews.Main) {
            if (lPrivileges.Contains(prViewParticipantList))
                FViews.Main->ShowAttendees();
            else
                FViews.Main->HideAttendees();
            FViews.Main->UpdateControls();
            UpdateChats();
            UpdateSharePresenters();
            if (FViews.Files) FViews.Files->UpdateControls();
            int32_t displayTime = 0;
            const String message = GainedPrivilegesText(previous, lPrivileges, displayTime);
            // Sent even when nothing was gained; the message is then empty, and the view still
            // gets the new set.
            FViews.Main->PrivilegesChanged(lUserDN, lPrivileges, Tr(u"Privileges changed"), message, displayTime);
        }
        // Compares only prRecord: {prRecord} to {prRecord, prChat} asks nothing, {prRecord} to
        // {prChat} asks. It stands outside the block above because it does not need a main view,
        // and it requires the data connection because the answer comes from the server.
        if (lUserDN == FConference->GetDN() && lPrivileges.Contains(prRecord) != previous.Contains(prRecord) &&
            FConference->Connected(tcpData) && FHooks.IsAutomaticRecordAvailable &&
            FHooks.IsAutomaticRecordAvailable() && FHooks.InquireRecordingState)
            FHooks.InquireRecordingState();
        if (FViews.Privileges) FViews.Privileges->UpdatePrivileges(lUserDN);
    });
}

void THXEngineEvents::ConferenceUserRoomSystemShareEnabled(TObject*, const String&, bool) {
    Guarded(this, u"ConferenceUserRoomSystemShareEnabled", [&] {
        if (FViews.Attendees) FViews.Attendees->UpdateControls();
    });
}

void THXEngineEvents::UpdateDevicePopups() {
    // The pop-ups are independent of each other, so a missing one does not stop the rest.
    if (FViews.MyVideo) FViews.MyVideo->UpdateControls();
    if (FViews.MyMic) FViews.MyMic->UpdateControls();
    if (FViews.MyQVPC) FViews.MyQVPC->UpdateControls();
    if (FViews.MySpeaker) FViews.MySpeaker->UpdateControls();
    if (FViews.AllDevices) FViews.AllDevices->UpdateControls();
}

void THXEngineEvents::ConferenceAudioType(TObject* Sender, TAudioType lAudioType, bool lSelfControl) {
    Guarded(this, u"ConferenceAudioType", [&] {
        if (FViews.Main) {
            // The menu depends on the own level as well as on the audio type, so the level is read
            // from the engine at this moment.
            FViews.Main->UpdateAudioControlMenu(lAudioType, lSelfControl,
                                                FConference->GetUsers().GetLevel(FConference->GetDN()));
            FViews.Main->UpdateAudioVideoControls();
        }
        UpdatePTT();
        UpdateDevicePopups();
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceAudioType(Sender);
    });
}

void THXEngineEvents::ConferenceCallProvider(TObject*, TCallProvider) {
    Guarded(this, u"ConferenceCallProvider", [&] {
        if (FViews.Main) FViews.Main->UpdateAudioVideoControls();
        UpdatePTT();
        UpdateDevicePopups();
    });
}

void THXEngineEvents::UpdatePTT() {
    if (FHooks.UpdatePTT) FHooks.UpdatePTT();
}

void THXEngineEvents::ConferenceUserAudioState(TObject*, const String& lUserDN, TAudioState lState) {
    Guarded(this, u"ConferenceUserAudioState", [&] {
        if (lUserDN == FConference->GetDN()) {
            // Heard before a microphone was chosen: the wizard offers the audio page once the meeting runs.
            const TVCSConferenceData& data = FConference->GetData();
            // Both the engine's current state and the reported one must be unmuted, so a late
            // event for a microphone muted since then opens nothing. An unset
            // AudioRecordDeviceSelected counts as "none chosen", but an unset or zero
            // RecordingDeviceCount blocks the page, as there would be nothing to choose.
            if (FHooks.ConferenceHasOpened && FHooks.ConferenceHasOpened() && data.GetFeatures().FAudio &&
                data.GetAudioSources().Contains(asVoIP) && FConference->GetAudioState() == asUnmuted &&
                lState == asUnmuted && !(FHooks.AudioRecordDeviceSelected && FHooks.AudioRecordDeviceSelected()) &&
                FHooks.RecordingDeviceCount && FHooks.RecordingDeviceCount() > 0 && FHooks.ConfiguratorPageWaiting)
                FHooks.ConfiguratorPageWaiting(cpVoIP);
            // Runs for the own user on any state, whether or not the wizard's page was requested.
            UpdatePTT();
        }
        // From here on the refresh applies to whichever user the event names, not only the own
        // one.
        if (FViews.Attendees) FViews.Attendees->UpdateControls();
        if (HasAttendeeLogic()) AttendeeLogic()->GetAttendees().Paint(lUserDN);
        if (FViews.Main) FViews.Main->UpdateAudioVideoControls();
        // The attendee's tile shows the microphone's state too.
        if (TVideos* videos = HasVideoLogic() ? VideoLogic()->GetVideos() : nullptr)
            videos->UpdateAudioState(lUserDN, lState);
        UpdateDevicePopups();
    });
}

void THXEngineEvents::ConferenceUserAudioChange(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceUserAudioChange", [&] {
        if (FViews.Main) FViews.Main->ReloadAudioSettings(lUserDN);
    });
}

void THXEngineEvents::ConferenceUserAudioConferenceType(TObject*, const String& lUserDN,
                                                        TAudioConferenceType lAudioConferenceType) {
    Guarded(this, u"ConferenceUserAudioConferenceType", [&] {
        const TAudioSources sources = FConference->GetData().GetAudioSources();
        // The way a user is connected matters only where the meeting offers both VoIP and the call
        // provider. With just one of them there is nothing to tell apart, and the event ends here.
        if (!sources.Contains(asVoIP) || !sources.Contains(asCallProvider)) return;
        if (FViews.Attendees) FViews.Attendees->UpdateSelectedUserControls(lUserDN, lAudioConferenceType);
        if (HasAttendeeLogic()) AttendeeLogic()->GetAttendees().Paint(lUserDN);
        if (TVideos* videos = HasVideoLogic() ? VideoLogic()->GetVideos() : nullptr)
            videos->UpdateAudioConferenceType(lUserDN, lAudioConferenceType);
        if (lUserDN == FConference->GetDN() && FViews.Main) FViews.Main->UpdateIntegratedAudio();
    });
}

void THXEngineEvents::ConferenceUserIntercall(TObject*, const String& lUserDN, const TIntercallUserData&) {
    Guarded(this, u"ConferenceUserIntercall", [&] {
        // A line's talking mark comes with its news.
        if (HasAttendeeLogic()) AttendeeLogic()->GetAttendees().WakePaintTimer();
        // The event can name a user who is not in the attendee list; the two calls on that user
        // are skipped then, while the general refresh below still runs.
        if (FViews.Attendees && HasAttendeeLogic() && AttendeeLogic()->IsExistingAttendee(lUserDN)) {
            const TUserKinds kinds = FConference->GetUsers().GetKind(lUserDN);
            // A line of the telephone bridge: a call that is no web user.
            if (kinds.Contains(ukCall) && !kinds.Contains(ukWeb)) FViews.Attendees->IntercallConnected(lUserDN);
            // Painted for any listed user: kinds {ukCall} also reports the call as connected
            // above, {ukCall, ukWeb} is only painted.
            FViews.Attendees->PaintUser(lUserDN);
        }
        if (FViews.Attendees) FViews.Attendees->UpdateControls();
        if (FViews.Main) FViews.Main->UpdateAudioVideoControls();
        UpdateDevicePopups();
        if (FHooks.UpdateAudioPreference) FHooks.UpdateAudioPreference();
    });
}
