// The main window's notices: count badges, balloons, display messages, task dialogs and the invitation and
// meeting-information entry points.
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.ShareLiveOptions.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/pipes/Shared.ContactsTobrel.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.Contacts.h"
#include "client/views/HX.Form.AudioCallDial.h"
#include "client/views/HX.Form.DeviceMessage.h"
#include "client/views/HX.Form.InviteByQuorvaneMail.h"
#include "client/views/HX.Form.SelectMonitor.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Frame.InviteKindSelection.h"
#include "client/views/HX.Frame.RoomSystemExplanation.h"
#include "client/views/HX.Placeholders.h"
#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "client/views/shared/Shared.Logic.Invite.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxDisplayMessage.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"

namespace {

// Takes text and visibility from one state, so the two cannot disagree, and then places the badge
// at the shared offsets. The chat and files badges come through here; the raised-hand and
// waiting-room badges are pictures without text and set their visibility themselves.
void ApplyCountBadge(TvxTMSBadge& lBadge, int32_t lCount) {
    const TCountBadgeState state = CountBadgeState(lCount);
    lBadge.SetText(state.Text);
    lBadge.SetVisible(state.Visible);
    SetBadgePositionWithMultiImageButton(&lBadge, cBadgeOffsetX, cBadgeOffsetY);
}

// The side menu is open while its button is checked.
bool IsSideMenuOpen(const TFormMain& lForm) {
    return lForm.ButtonSideMenu->GetIsChecked();
}

// Maps the anchor a notice names to the button its balloon points at. The switch has no default,
// so a value outside the listed ones reaches the null return, and ShowNotice would pass that null
// on to the balloon's Show.
TControl* NoticeAnchorControl(const TFormMain& lForm, TNoticeAnchor lAnchor) {
    switch (lAnchor) {
    case TNoticeAnchor::SideMenu:
        return lForm.ButtonSideMenu;
    case TNoticeAnchor::ViewAttendees:
        return lForm.ButtonViewAttendees;
    case TNoticeAnchor::ViewChat:
        return lForm.ButtonViewChat;
    case TNoticeAnchor::ViewFiles:
        return lForm.ButtonViewFiles;
    case TNoticeAnchor::Invite:
        return lForm.ButtonInvite;
    case TNoticeAnchor::MeetingInfo:
        return lForm.ButtonMeetingInfo;
    case TNoticeAnchor::RaiseHand:
        return lForm.ButtonRaiseHand;
    }
    return nullptr;
}

// A standard balloon that frees itself once hidden; null when the notice is not shown.
TFormBalloonStandard* ShowNotice(TFormMain& lForm, const TMainWindowNotice& lNotice) {
    // Such a notice is dropped, not queued, while another window is active. Callers that use the
    // result must therefore be ready for null, as ShowUserLevelChangedBalloon is.
    if (lNotice.OnlyWhileActive && !lForm.GetActive()) return nullptr;
    // An owner ties the balloon's life to the window's. Without one the balloon can outlive the
    // window, so nothing it calls back into may assume that the window still exists.
    auto* balloon = new TFormBalloonStandard(lNotice.OwnedByWindow ? &lForm : nullptr);
    balloon->SetAutoHideMilliSecond(int(lNotice.AutoHideMs));
    balloon->SetGetFocus(false);
    // A notice without an image name gets no picture, and the image list is not asked.
    const TBitmap* image = lNotice.ImageName.empty() ? nullptr : GetFrameImageList()->GetBitmap(lNotice.ImageName);
    balloon->Show(NoticeAnchorControl(lForm, lNotice.Anchor), image, lNotice.Caption, lNotice.Message, true);
    return balloon;
}

} // namespace

// ---------------------------------------------------------------- badges

void TFormMain::UpdateChatBadge(TObject*, const String&) {
    Guarded(this, u"UpdateChatBadge", [&] {
        ApplyCountBadge(*BadgeChat, ChatLogic()->GetUnreadCount());
        // The side menu's badge sums up several panels, so each of the four badge updates ends by
        // refreshing it. Without this call the menu button could go on showing a state that its
        // panels no longer have.
        UpdateSideMenuBadge();
    });
}

// Works like the chat badge, except that the files frame keeps the unread count here, where for
// chat the logic does.
void TFormMain::UpdateFilesBadge(TObject*, const String&) {
    Guarded(this, u"UpdateFilesBadge", [&] {
        ApplyCountBadge(*BadgeFiles, FFrameFiles->GetUnreadCount());
        UpdateSideMenuBadge();
    });
}

// The picture badge depends on two things: whether the logic lets raised hands be shown at all,
// and what the attendees frame reports as unchecked. Permission comes from the logic and the
// unchecked state from the frame, so a change in either needs a call here.
void TFormMain::UpdateRaiseHandBadge(TObject*, const String&) {
    Guarded(this, u"UpdateRaiseHandBadge", [&] {
        const bool mayShow = AttendeeLogic()->IsAvailableShowRaiseHand();
        ImageRaiseHandBadge->SetVisible(PictureBadgeVisible(mayShow, FFrameAttendees->GetUncheckedRaiseHand()));
        // The button stays down while the user's own hand is up.
        ButtonRaiseHand->SetIsPressed(AttendeeLogic()->IsMyHandRaised());
        // Only the tab text waits for the permission. The badge above is set on every call, so
        // that it is also judged anew after the permission has been lost.
        if (mayShow) FFrameAttendees->UpdateRaiseHandTabText();
        UpdateSideMenuBadge();
    });
}

// Follows the raised-hand update with the waiting room's own permission and unchecked entries, but
// has no button state to keep in step.
void TFormMain::UpdateWaitingRoomBadge(TObject*, const String&) {
    Guarded(this, u"UpdateWaitingRoomBadge", [&] {
        const bool mayShow = AttendeeLogic()->IsAvailableShowWaitingRoom();
        ImageWaitingRoomBadge->SetVisible(PictureBadgeVisible(mayShow, FFrameAttendees->GetUncheckedWaitingRoom()));
        if (mayShow) FFrameAttendees->UpdateWaitingRoomTabText();
        UpdateSideMenuBadge();
    });
}

// Reads every input afresh instead of keeping a running total, so it does not matter which update
// calls it or in what order. Only visibility is set, no count. For example, two unread chat lines
// light the badge, and once they are read and nothing else is waiting it goes dark again.
void TFormMain::UpdateSideMenuBadge() {
    Guarded(this, u"UpdateSideMenuBadge", [&] {
        TSideMenuBadgeInput in;
        in.ChatUnread = ChatLogic()->GetUnreadCount();
        in.FilesUnread = FFrameFiles->GetUnreadCount();
        in.UncheckedRaiseHands = FFrameAttendees->GetUncheckedRaiseHand();
        in.MayShowRaiseHand = AttendeeLogic()->IsAvailableShowRaiseHand();
        in.UncheckedWaitingRoom = FFrameAttendees->GetUncheckedWaitingRoom();
        in.MayShowWaitingRoom = AttendeeLogic()->IsAvailableShowWaitingRoom();
        SetBadgePositionWithMultiImageButton(BadgeSideMenu, cBadgeOffsetX, cBadgeOffsetY);
        BadgeSideMenu->SetVisible(SideMenuBadgeVisible(in));
    });
}

// ---------------------------------------------------------------- balloons

void TFormMain::OnNotifyFilesAdd(TObject*, const String& lNotifyDN) {
    // The menu state decides the anchor. While the menu is closed the balloon points at the side
    // menu button, because the panel buttons belong to the open menu; while it is open, the
    // balloon points at the files button.
    Guarded(this, u"OnNotifyFilesAdd", [&] { ShowNotice(*this, FileAddedNotice(lNotifyDN, IsSideMenuOpen(*this))); });
}

// The event brings a DN, so the CN for the notice is looked up first. With the side menu open,
// this balloon points at the attendees button.
void TFormMain::OnNotifyRaiseHandAdd(TObject*, const String& lNotifyDN) {
    Guarded(this, u"OnNotifyRaiseHandAdd",
            [&] { ShowNotice(*this, RaisedHandNotice(AttendeeLogic()->GetCN(lNotifyDN), IsSideMenuOpen(*this))); });
}

// People in the waiting room have a lookup of their own, GetWaitingUserCN, in place of the GetCN
// used for attendees.
void TFormMain::OnNotifyWaitingRoomAdd(TObject*, const String& lNotifyDN) {
    Guarded(this, u"OnNotifyWaitingRoomAdd", [&] {
        ShowNotice(*this, WaitingRoomEntryNotice(AttendeeLogic()->GetWaitingUserCN(lNotifyDN), IsSideMenuOpen(*this)));
    });
}

// The room-system explanation frame it carries comes with the room-system dialogs.
void TFormMain::OnNotifyChatsAdd(TObject*, const String& lNotifyDN) {
    Guarded(this, u"OnNotifyChatsAdd", [&] {
        // The DN identifies a chat here, not a person, so two lookups are needed: the chat's owner
        // from the chat logic, then that owner's CN from the attendee logic.
        const String owner = ChatLogic()->GetOwner(lNotifyDN);
        ShowNotice(*this, NewChatNotice(AttendeeLogic()->GetCN(owner), IsSideMenuOpen(*this)));
    });
}

// A room system joined: the balloon tells how to pick the attendees whose video it shows. It takes no focus,
// so that whatever the user was typing keeps the keyboard.
void TFormMain::ShowJoinedUserBalloon(TObject*, const String&) {
    Guarded(this, u"ShowJoinedUserBalloon", [&] {
        // Built on the first join and kept for later ones, unlike the balloons of ShowNotice,
        // which are made anew for each notice. Style and focus rule therefore need setting only
        // once.
        if (!FFormJoinedUser) {
            FFormJoinedUser = new TFormBalloonFrame(this);
            FFormJoinedUser->GetCalloutRectanglePopup().SetStyleLookup(u"calloutpanelnotifystyle");
            FFormJoinedUser->SetGetFocus(false);
        }
        FFormJoinedUser->SetAutoHideMilliSecond(5000);
        // A second join may come while the balloon is still up from the first. It is closed before
        // its frame is deleted, so that no visible balloon is left holding a frame that is gone;
        // then a new frame is built for this showing.
        if (FFormJoinedUser->GetVisible()) FFormJoinedUser->Close();
        delete FFrameRoomSystemExplanation;
        FFrameRoomSystemExplanation = new TFrameRoomSystemExplanation(FFormJoinedUser);
        // The frame's click handler keeps a weak reference and does nothing once the balloon is
        // gone.
        TWeak<TFormBalloonFrame> balloon(FFormJoinedUser);
        FFrameRoomSystemExplanation->SetOnCloseClick([balloon](TObject*) {
            if (!balloon) return;
            // The timer is stopped before closing by hand. Left running, it could fire later and
            // cut short the next showing of this same balloon.
            balloon->GetHideTimer().SetEnabled(false);
            balloon->Close();
        });
        FFormJoinedUser->Show(IsSideMenuOpen(*this) ? ButtonViewAttendees : ButtonSideMenu, FFrameRoomSystemExplanation,
                              true);
    });
}

// Shows the notice at once, without asking whether a role notice is open. Both the immediate path
// of NoticePrivilegesChanged and the expired timer end here, and the duration becomes the
// balloon's hide time.
void TFormMain::ShowPrivilegesChanged(const String& lCaption, const String& lMessage, uint32_t lDurationMs) {
    Guarded(this, u"ShowPrivilegesChanged",
            [&] { ShowNotice(*this, PrivilegesNotice(lCaption, lMessage, lDurationMs, IsSideMenuOpen(*this))); });
}

// Drops, shows or defers a privilege notice, depending on its message, on whether a role balloon
// is flagged as open and on whether the window is active. For example, a notice of 7000 ms that
// arrives during a role balloon is stored, the timer starts, and when it expires the notice is
// shown for its full 7000 ms.
void TFormMain::NoticePrivilegesChanged(const String& lCaption, const String& lMessage, uint32_t lDurationMs) {
    Guarded(this, u"NoticePrivilegesChanged", [&] {
        switch (PrivilegesNoticeStep(lMessage, FIsOpenedUserLevelChangedBalloon, GetActive())) {
        case TPrivilegesNoticeStep::None:
            break;
        case TPrivilegesNoticeStep::ShowNow:
            ShowPrivilegesChanged(lCaption, lMessage, lDurationMs);
            break;
        case TPrivilegesNoticeStep::Defer:
            // From here on the flag is down even if the role balloon is still on screen, so a
            // following notice is judged as if no role balloon were open.
            FIsOpenedUserLevelChangedBalloon = false;
            // There is room for one pending notice. Another deferral before the timer expires
            // replaces the stored caption, text and duration.
            FPrivilegesChangedBalloonCaption = lCaption;
            FPrivilegesChangedBalloonText = lMessage;
            FPrivilegesChangedBalloonDuration = lDurationMs;
            // Switching the timer off first makes the interval start anew, even if it was already
            // running for an earlier deferral.
            FPrivilegesChangedBalloonTimer->SetEnabled(false);
            FPrivilegesChangedBalloonTimer->SetEnabled(true);
            break;
        }
    });
}

// The timer is switched off first, so that it fires once per deferral and not at every interval.
// The stored notice appears only if the window is active at this moment; otherwise it is given up
// and not tried again.
void TFormMain::PrivilegesChangedBallonTimerExpired(TObject*) {
    Guarded(this, u"PrivilegesChangedBallonTimerExpired", [&] {
        FPrivilegesChangedBalloonTimer->SetEnabled(false);
        if (GetActive())
            ShowPrivilegesChanged(FPrivilegesChangedBalloonCaption, FPrivilegesChangedBalloonText,
                                  FPrivilegesChangedBalloonDuration);
    });
}

void TFormMain::ShowUserLevelChangedBalloon(const String& lCaption, const String& lMessage) {
    Guarded(this, u"ShowUserLevelChangedBalloon", [&] {
        // Leaves before a balloon is made or the flag is touched.
        if (lMessage.empty()) return;
        TFormBalloonStandard* balloon = ShowNotice(*this, UserLevelNotice(lCaption, lMessage, IsSideMenuOpen(*this)));
        // Without a balloon the flag must stay down, because there would be no close event to
        // lower it again and later privilege notices would be held back for nothing.
        if (!balloon) return;
        // NoticePrivilegesChanged reads this flag. It is lowered either by the close handler below
        // or by the first notice that is deferred.
        FIsOpenedUserLevelChangedBalloon = true;
        // The balloon frees itself; the window may go first.
        TWeak<TCommonCustomForm> self(this);
        balloon->OnBalloonClose = [this, self] {
            if (self) FIsOpenedUserLevelChangedBalloon = false;
        };
    });
}

// ---------------------------------------------------------------- display messages

void TFormMain::DisplayMessage(const TBytes& lData) {
    Guarded(this, u"DisplayMessage", [&] {
        auto message = std::make_unique<TvxDisplayMessage>();
        message->ReadFromByteArray(lData);
        // The type and the five texts are copied out, prepared together and written back, so
        // whatever the preparation changes in one of them reaches the message before it is shown.
        TDisplayMessageTexts texts{
            uint8_t(message->GetMessageType()), message->GetHeader(),   message->GetMessage(), message->GetButton(),
            message->GetVerification(),         message->GetHyperlink()};
        PrepareDisplayMessage(texts, [](const String& s) { return UILanguage().Translate(s); });
        message->SetMessageType(TvxDisplayMessageType(texts.MessageType));
        message->SetHeader(texts.Header);
        message->SetMessage(texts.Message);
        message->SetButton(texts.Button);
        message->SetVerification(texts.Verification);
        message->SetHyperlink(texts.Hyperlink);
        // Ownership is given up only here, so an exception while reading or preparing still frees
        // the message. Once executed, the message frees itself together with its window.
        message.release()->Execute(true);
    });
}

// ---------------------------------------------------------------- task dialogs

int32_t TFormMain::TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                  const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons,
                                  int32_t lPosition, TObject* lOwner, int32_t lReserved) {
    return Guarded(this, u"TaskMessageDlg", int32_t(mrNone), [&] {
        // The owner comes in as a TObject. A null, or an object that is not a component, becomes a
        // null owner through the cast. The result is a standard button's code or, for a custom
        // button, a number of its own: the second of three custom buttons gives 101.
        return int32_t(::TaskMessageDlg(lIconType, lTitle, lText, lCustomButtons, lCommonButtons, lPosition,
                                        dynamic_cast<TComponent*>(lOwner), lReserved));
    });
}

// Forwards everything except the unnamed string, so guarding and results are those of the overload
// above.
int32_t TFormMain::TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                  const std::vector<String>& lCustomButtons, const String&,
                                  TvxTaskButtons lCommonButtons, int32_t lPosition, TObject* lOwner,
                                  int32_t lReserved) {
    return TaskMessageDlg(lIconType, lTitle, lText, lCustomButtons, lCommonButtons, lPosition, lOwner, lReserved);
}

// The checkbox state travels through lChecked by reference: a caller that passes false gets true
// back if the user ticks the box once and confirms. No owner is handed to the dialog, and the last
// integer is not forwarded.
int32_t TFormMain::TaskMessageDlgWithVerification(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                                  const String& lVerificationText, bool& lChecked,
                                                  const std::vector<String>& lCustomButtons,
                                                  TvxTaskButtons lCommonButtons, int32_t lPosition, int32_t) {
    return Guarded(this, u"TaskMessageDlgWithVerification", int32_t(mrNone), [&] {
        return int32_t(::TaskMessageDlgWithVerification(lIconType, lTitle, lText, lVerificationText, lChecked,
                                                        lCustomButtons, lCommonButtons, lPosition, nullptr));
    });
}

// Ends open task dialogs by giving each a modal result. Nothing is destroyed here: each waiting
// call returns to its own caller, which sees the closed result in place of an answer and has to
// cope with it.
void TFormMain::CloseAllTaskDlg() {
    Guarded(this, u"CloseAllTaskDlg", [&] {
        // Counts down, so that the indices still to be visited stay valid if a form leaves the
        // list on the way.
        for (int i = Screen->GetFormCount() - 1; i >= 0; --i)
            if (auto* dialog = dynamic_cast<TvxTaskForm*>(Screen->GetForm(i)))
                dialog->SetModalResult(cTaskDialogClosedResult);
    });
}

// ---------------------------------------------------------------- panels and dialogs for the logic

void TFormMain::HideChat() {
    Guarded(this, u"HideChat", [&] { FFrameChats->HideChat(); });
}

// The frame has one method for both directions: false brings the attendees back, true hides them.
void TFormMain::ShowAttendees() {
    Guarded(this, u"ShowAttendees", [&] { FFrameAttendees->HideAttendees(false); });
}

void TFormMain::HideAttendees() {
    Guarded(this, u"HideAttendees", [&] { FFrameAttendees->HideAttendees(true); });
}

// A null message returns false without opening a dialog and leaves lDoNotShowAgain as the caller
// set it.
bool TFormMain::ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage, bool& lDoNotShowAgain) {
    return lMessage && ::ShowDeviceMessage(*lMessage, lDoNotShowAgain);
}

bool TFormMain::SelectMonitor(const TBytes& lMonitors, int32_t& lMonitor) {
    // The leading :: selects the free function. Without it the name would find this member again,
    // and the call would recurse without end.
    return ::SelectMonitor(lMonitors, lMonitor);
}

bool TFormMain::SelectMonitors(const TBytes& lMonitors, std::vector<int32_t>& lChosen) {
    // Needs the :: for the same reason as SelectMonitor.
    return ::SelectMonitors(lMonitors, lChosen);
}

bool TFormMain::ShowShareLiveOptions(TXMLHXSettings& lSettings) {
    return ::ShowLiveShareOptions(lSettings);
}

// ---------------------------------------------------------------- invitations

void TFormMain::ButtonInviteClick(TObject* Sender) {
    Guarded(this, u"ButtonInviteClick", [&] {
        // The balloon and the frame inside it are made on the first click and reused, so the
        // events are wired only once.
        if (!FFormInvite) {
            FFormInvite = new TFormBalloonFrame(this);
            FFormInvite->SetIsNoNeedResize(true);
        }
        if (!FFrameInvite) {
            FFrameInvite = new TFrameInviteKindSelectionHX(FFormInvite);
            // The handlers for e-mail, contacts, room systems and calls close this balloon before
            // they go on. Copying the link and opening the help leave it open.
            FFrameInvite->SetInviteByEmailEvent(MakeMethod(this, &TFormMain::OnInviteByEmailClick));
            FFrameInvite->SetInviteByQuorvaneMailEvent(MakeMethod(this, &TFormMain::OnInviteByQuorvaneMailClick));
            FFrameInvite->SetInviteByContactEvent(MakeMethod(this, &TFormMain::OnInviteByContactClick));
            FFrameInvite->SetCopyLinkEvent(MakeMethod(this, &TFormMain::OnInviteCopyLinkClick));
            FFrameInvite->SetInfoEvent(MakeMethod(this, &TFormMain::OnInviteInfoClick));
            FFrameInvite->SetInviteByRoomSystemEvent(MakeMethod(this, &TFormMain::OnInviteByRoomSystemClick));
            FFrameInvite->SetInviteByCallEvent(MakeMethod(this, &TFormMain::OnInviteByCallClick));
        }
        // The frame is reused between clicks, so its controls are brought up to date before each
        // showing.
        FFrameInvite->UpdateControls();
        // The click may come from another control than the invite button. The balloon points at
        // the sender only if that is a visible control; a null, hidden or other sender falls back
        // to ButtonInvite.
        auto* at = dynamic_cast<TControl*>(Sender);
        FFormInvite->Show(at && at->GetVisible() ? at : ButtonInvite, FFrameInvite, true);
    });
}

// The person's telephone, asked for modally, is called through the call provider.
void TFormMain::OnInviteByCallClick(TObject*) {
    Guarded(this, u"OnInviteByCallClick", [&] {
        // FFormInvite is still null if no click on the invite button has built it yet, so it is
        // tested before use. Closing comes before ShowModal, which would otherwise block with the
        // balloon still open.
        if (FFormInvite && FFormInvite->GetVisible()) FFormInvite->Close();
        auto dialog = std::make_unique<TFormAudioCallDial>(this);
        // Any result but OK ends here and nobody is called. After OK the edit fields can still be
        // read, because the unique_ptr keeps the closed dialog alive until the end of the block.
        if (dialog->ShowModal() != mrOk) return;
        HXLogic().Commands().InviteByCall(dialog->EditPhonePrefix->GetText(), dialog->EditPhone->GetText(),
                                          dialog->EditExt->GetText());
    });
}

void TFormMain::OnInviteByEmailClick(TObject*) {
    Guarded(this, u"OnInviteByEmailClick", [&] {
        if (FFormInvite && FFormInvite->GetVisible()) FFormInvite->Close();
        const TMessageTemplate* invite = ConferenceLogic()->GetEmailInvite();
        // Without an invitation template there is nothing to send, and the method ends without a
        // message.
        if (!invite) return;
        String error;
        // A failure is reported by the false return, with its text in error. That text is shown as
        // it comes; only the title is translated here.
        if (!GetSharedInviteLogic().InviteByEmail(invite, error))
            TaskMessageDlg(itError, UILanguage().Translate(u"Error"), error, {}, TvxTaskButtons{tbOK},
                           cDialogScreenCenter, this, 0);
    });
}

void TFormMain::OnInviteByQuorvaneMailClick(TObject*) {
    Guarded(this, u"OnInviteByQuorvaneMailClick", [&] {
        if (FFormInvite && FFormInvite->GetVisible()) FFormInvite->Close();
        TConferenceLogic& conference = *ConferenceLogic();
        // The form stays open after this method has returned, so the callback captures nothing and
        // asks for the conference logic anew at each sending. The outcome goes back through
        // lResult.
        const TSendEvent send = [](TObject* Sender, const TGUID& lConferenceID, const TGUID& lTemplateID,
                                   const String& lMessage, const String& lSubject, const String& lReplyTo,
                                   TContentType lContentType, const String& lEMails, bool lToSelf, bool& lResult) {
            ConferenceLogic()->SendInvitation(Sender, lConferenceID, lTemplateID, lMessage, lSubject, lReplyTo,
                                              lContentType, lEMails, lToSelf, lResult);
        };
        // Not modal, therefore created with new and given this window as owner, where the modal
        // dial dialog can live in a unique_ptr.
        auto* form = new TFormInviteByQuorvaneMailHX(
            this, String(), TGUID{}, conference.GetEmailInviteID(), conference.GetInviteTemplates(),
            conference.GetReplyTo(), conference.GetEmailToSelf(), send, TGetTemplateDataEvent(), String(), String());
        form->Show();
    });
}

void TFormMain::OnInviteByContactClick(TObject*) {
    Guarded(this, u"OnInviteByContactClick", [&] {
        if (FFormInvite && FFormInvite->GetVisible()) FFormInvite->Close();
        // The enumerator is kept between clicks and holds on to the contact server. OnServerFree
        // is registered in the same step, so that there is no enumerator that would miss the
        // server's end.
        if (!FEnumerator) {
            FEnumerator = std::make_unique<TTobrelContactEnumerator>(HXLogic().GetContactServer(), dupAccept, false);
            HXLogic().FOnServerFree = MakeMethod(this, &TFormMain::OnServerFree);
        }
        // The result arrives through the callback: the picker is opened by
        // OnContactEnumerateFinish, not here.
        FEnumerator->StartEnumeration(0, MakeMethod(this, &TFormMain::OnContactEnumerateFinish));
    });
}

void TFormMain::OnContactEnumerateFinish(TContactEnumerator* lEnumerator, int32_t, int32_t) {
    Guarded(this, u"OnContactEnumerateFinish", [&] {
        if (!lEnumerator) return;
        THXInvitableContacts contacts;
        CollectInvitableContacts(lEnumerator->GetContacts(), contacts);
        // Without a group there is nothing to list, so no picker opens.
        if (contacts.Groups.empty()) return;
        // The callback has to ask the picker about groups, yet the picker's constructor already
        // needs the callback. The lambda therefore refers to this pointer, which is filled in once
        // the picker exists; until then it is null, and the test below allows for that.
        TFormAddContacts* opened = nullptr;
        const TOnSendOkClick onSelected = [this, &opened](std::vector<TSharedBaseContact*>& lSelected) {
            bool hasGroup = false;
            const std::vector<TSharedContact*> unique = GetSharedInviteLogic().UniqueContact(lSelected, hasGroup);
            if (unique.empty()) return;
            // The selection hands on contacts only; the picker tells whether a group was among them.
            if (!hasGroup && !(opened && opened->IsGroupSelected())) {
                HXLogic().InviteByContacts(unique);
                return;
            }
            // Reached only when a group was picked. The invitations go out from OnFinishConfirm
            // with the list the dialog hands over, so leaving the dialog without confirming
            // invites nobody.
            TFormConfirmActionForContacts confirm(
                this, unique, UILanguage().Translate(u"Meet with following contacts"),
                UILanguage().Translate(
                    u"You have selected the following contacts from your contact list and you are about to start a "
                    u"meeting"));
            confirm.OnFinishConfirm = [](TObject*, const std::vector<TSharedContact*>& lList) {
                HXLogic().InviteByContacts(lList);
            };
            confirm.ShowModal();
        };
        // The picker points into contacts, and its callback refers to the local variable opened.
        // Both end with this block, so the picker has to be modal; shown any other way it would
        // use dead objects.
        TFormAddContacts picker(this, &contacts.Contacts, &contacts.GroupList, onSelected, false, true, false);
        opened = &picker;
        picker.ShowModal();
    });
}

void TFormMain::OnInviteByRoomSystemClick(TObject*) {
    Guarded(this, u"OnInviteByRoomSystemClick", [&] {
        if (FFormInvite && FFormInvite->GetVisible()) FFormInvite->Close();
        HXLogic().Commands().ShowInviteMeetingRoom(false);
    });
}

void TFormMain::OnInviteCopyLinkClick(TObject*) {
    Guarded(this, u"OnInviteCopyLinkClick", [&] {
        const String url =
            MeetingParticipantUrl(HXLogic().GetConferenceAddress(), ConferenceLogic()->GetParticipantPassword());
        // The notice appears only if the clipboard took the text. With no conference address
        // nothing is copied, and the user's clipboard stays as it was.
        if (SetClipboardText(url)) ShowNotice(*this, LinkCopiedNotice());
    });
}

void TFormMain::OnInviteInfoClick(TObject*) {
    Guarded(this, u"OnInviteInfoClick", [&] {
        // The branded manual's address is asked for only while white label is enabled. HelpAddress
        // receives it along with the standard help topic and returns the address to open.
        const String branded =
            ConferenceLogic()->IsWhiteLabelEnabled() ? ConferenceLogic()->WLOnlineManualURL() : String();
        OpenDocument(HelpAddress(branded, GetHelpTopicURL(mtInvite)));
    });
}

// Registered by OnInviteByContactClick. Takes the server away from the enumerator when the server
// is freed, so that no pointer to a dead object remains; the enumerator itself stays.
void TFormMain::OnServerFree(TObject*) {
    if (FEnumerator) FEnumerator->SetServer(nullptr);
}
