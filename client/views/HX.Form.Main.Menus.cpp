// The main window's menus, tool bar and control state: the ordered control rules, role and privilege
// changes, the lock controls and the menus hidden until the meeting has opened.
#include <algorithm>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Controls.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Recording.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Placeholders.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxResizeManager.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Popup.h"

namespace {

// In milliseconds, so the lock notice made by ShowLockNotice goes away after 5 seconds.
constexpr int cMenuBalloonAutoHideMs = 5000;

// While the window sets the sync-view box itself, its change is not sent back to the logic.
class TSyncChangeBlock {
  public:
    // The flag's earlier value is kept rather than assumed to be true. A block made while another
    // is active finds false and puts false back, so the inner one ending does not let changes
    // through too early.
    explicit TSyncChangeBlock(bool& lAllow) : FAllow(lAllow), FWas(lAllow) { FAllow = false; }
    ~TSyncChangeBlock() { FAllow = FWas; }
    // A copy would restore the flag a second time, at the end of its own scope, so copying is
    // ruled out.
    TSyncChangeBlock(const TSyncChangeBlock&) = delete;
    TSyncChangeBlock& operator=(const TSyncChangeBlock&) = delete;

  private:
    // This is a reference to the caller's flag, not a copy, so the flag must outlive the block.
    bool& FAllow;
    const bool FWas;
};

// A check box takes its state directly. Any other control, such as a menu item or a button, goes
// through the shared helper.
void SetControlChecked(TControl* lControl, bool lValue) {
    if (auto* box = dynamic_cast<TCheckBox*>(lControl))
        box->SetIsChecked(lValue);
    else
        SetControlAndTagChecked(lControl, lValue);
}

// Only a TvxButton gets the hint; for another kind of control the call does nothing. An empty text
// also disables the hint, so a rule removes a hint by setting it to an empty string.
void SetControlHint(TControl* lControl, const String& lValue) {
    if (auto* button = dynamic_cast<TvxButton*>(lControl)) {
        button->GetHint().SetText(lValue);
        button->GetHint().SetEnable(!lValue.empty());
    }
}

// Walks the ownership tree, not the visual parents, depth first, and appends to lPopups without
// clearing it. The search goes on below a popup too, so an open popup owned by another one is
// found as well.
void CollectOpenPopups(TComponent* lOwner, std::vector<TPopup*>& lPopups) {
    for (int i = 0; i < lOwner->GetComponentCount(); ++i) {
        TComponent* c = lOwner->GetComponent(i);
        if (auto* popup = dynamic_cast<TPopup*>(c); popup && popup->GetIsOpen()) lPopups.push_back(popup);
        CollectOpenPopups(c, lPopups);
    }
}

} // namespace

// ---------------------------------------------------------------- applying the rules

void TFormMain::ConnectMenuHandlers() {
    // Wires the commands in code. Several controls may share one handler: the leave button and the
    // Leave and Quit items all run LeaveMeetingClick, and both settings items run
    // MenuItemSettingsClick.
    Guarded(this, u"ConnectMenuHandlers", [&] {
        for (TControl* c : {static_cast<TControl*>(ButtonLeaveMeetingRed), static_cast<TControl*>(MenuItemLeave),
                            static_cast<TControl*>(MenuItemQuit)})
            c->OnClick = MakeMethod(this, &TFormMain::LeaveMeetingClick);
        MenuItemEndMeeting->OnClick = MakeMethod(this, &TFormMain::MenuItemEndMeetingClick);
        MenuItemLock->OnClick = MakeMethod(this, &TFormMain::MenuItemLockClick);
        MenuItemUnlock->OnClick = MakeMethod(this, &TFormMain::MenuItemUnlockClick);
        ButtonLock->OnClick = MakeMethod(this, &TFormMain::ButtonLockClick);
        // The three items share one handler, which tells them apart by comparing Sender with the
        // item pointers. A further role item needs a branch there as well as an entry here.
        for (TvxMenuItem* item :
             {MenuItemDefaultRoleHost, MenuItemDefaultRolePresenter, MenuItemDefaultRoleParticipant})
            item->OnClick = MakeMethod(this, &TFormMain::MenuItemDefaultRoleClick);
        MenuItemCopyLink->OnClick = MakeMethod(this, &TFormMain::OnInviteCopyLinkClick);
        MenuItemEmail->OnClick = MakeMethod(this, &TFormMain::OnInviteByEmailClick);
        MenuItemQuorvaneMail->OnClick = MakeMethod(this, &TFormMain::OnInviteByQuorvaneMailClick);
        MenuItemContacts->OnClick = MakeMethod(this, &TFormMain::OnInviteByContactClick);
        MenuItemRoomSystem->OnClick = MakeMethod(this, &TFormMain::OnInviteByRoomSystemClick);
        MenuItemRaiseHands->OnClick = MakeMethod(this, &TFormMain::MenuItemRaiseHandsClick);
        MenuItemFilesHandoutsLocal->OnClick = MakeMethod(this, &TFormMain::MenuItemFilesHandoutsLocalClick);
        MenuItemOnlineManual->OnClick = MakeMethod(this, &TFormMain::MenuItemOnlineManualClick);
        MenuItemTroubleshooting->OnClick = MakeMethod(this, &TFormMain::MenuItemTroubleshootingClick);
        MenuItemCheckForUpdates->OnClick = MakeMethod(this, &TFormMain::MenuItemCheckForUpdatesClick);
        MenuItemNetworkDiagnostics->OnClick = MakeMethod(this, &TFormMain::MenuItemNetworkDiagnosticsClick);
        MenuItemBandwidthMonitor->OnClick = MakeMethod(this, &TFormMain::MenuItemBandwidthMonitorClick);
        MenuItemSettingsWin->OnClick = MakeMethod(this, &TFormMain::MenuItemSettingsClick);
        MenuItemSettingsMac->OnClick = MakeMethod(this, &TFormMain::MenuItemSettingsClick);
        ButtonMode->OnClick = MakeMethod(this, &TFormMain::ButtonModeClick);
        MenuItemMode->OnClick = MakeMethod(this, &TFormMain::ButtonModeClick);
        ButtonTakeHost->OnClick = MakeMethod(this, &TFormMain::TakeHostClick);
        MenuItemTakeHost->OnClick = MakeMethod(this, &TFormMain::TakeHostClick);
        for (TvxMenuItem* item : {MenuItemMakeHost, MenuItemMakePresenter, MenuItemMakeParticipant})
            item->OnClick = MakeMethod(this, &TFormMain::MenuItemMakeClick);
        MenuItemConfigurator->OnClick = MakeMethod(this, &TFormMain::MenuItemConfiguratorClick);
        MenuItemCall->OnClick = MakeMethod(this, &TFormMain::OnInviteByCallClick);
        MenuItemFilesHandoutsCloud->OnClick = MakeMethod(this, &TFormMain::MenuItemFilesHandoutsCloudClick);
    });
}

// Looks a control up by name, first in FNamedControls, a vector kept sorted by name, then among
// the components the window itself owns. Components owned by a nested frame are not searched.
// Entries are not removed here, so a control found this way must keep its name and live as long as
// the cache is used.
TControl* TFormMain::FindNamedControl(const String& lName) {
    // Gives the first entry not less than the name, which is either the match or the place to
    // insert it. With "ButtonLock" and "MenuItemLock" cached, looking up "ButtonMode" lands on
    // "MenuItemLock", and the new entry goes in between.
    auto at = std::lower_bound(FNamedControls.begin(), FNamedControls.end(), lName,
                               [](const std::pair<String, TControl*>& e, const String& n) { return e.first < n; });
    // The end check must come first, because for a name after all cached ones there is no entry to
    // read.
    if (at != FNamedControls.end() && at->first == lName) return at->second;
    for (int i = 0; i < GetComponentCount(); ++i) {
        if (GetComponent(i)->GetName() != lName) continue;
        auto* control = dynamic_cast<TControl*>(GetComponent(i));
        // The scan above does not touch the vector, so the position from the binary search still
        // holds, and inserting there keeps the order the next search depends on.
        if (control) FNamedControls.insert(at, {lName, control});
        // The first component with the name decides. If it is not a control, the result is null
        // and nothing is cached.
        return control;
    }
    // A miss is not remembered, so an unknown name costs a full scan on each call.
    return nullptr;
}

// Carries out the changes in list order, so when two of them set the same property of one control,
// the later one wins. The rules name controls by text and hold no pointers; this is where names
// meet the real window.
void TFormMain::ApplyControlStates(const TControlStates& lStates) {
    for (const TControlChange& change : lStates.Changes()) {
        TControl* control = FindNamedControl(change.Control);
        // A name the window does not have is skipped without an error, so a mistyped name in a
        // rule shows up only as a control that does not change.
        if (!control) continue;
        switch (change.Property) {
        case TControlProperty::Visible:
            SetControlAndTagVisible(control, change.Flag);
            break;
        case TControlProperty::Enabled:
            SetControlAndTagEnabled(control, change.Flag);
            break;
        case TControlProperty::Checked:
            SetControlChecked(control, change.Flag);
            break;
        case TControlProperty::Text:
            // A control without a text property ignores the change.
            if (auto* text = dynamic_cast<TTextControl*>(control)) text->SetText(change.Value);
            break;
        case TControlProperty::Hint:
            SetControlHint(control, change.Value);
            break;
        case TControlProperty::Image:
            // Only the lock button carries a picture of the image list; it is made on first use.
            if (control == ButtonLock) {
                if (!FImageButtonLock) {
                    // The button is the picture's owner as well as its parent, so the picture is
                    // freed with the button.
                    FImageButtonLock = new TvxImage(ButtonLock);
                    FImageButtonLock->SetName(u"ImageButtonLock");
                    FImageButtonLock->SetParent(ButtonLock);
                    FImageButtonLock->SetAlign(TAlignLayout::Left);
                    FImageButtonLock->SetWidth(20);
                    FImageButtonLock->GetMargins().SetLeft(4);
                    // Without this the picture would take the mouse itself, and a click on it
                    // would not reach the button.
                    FImageButtonLock->SetHitTest(false);
                    // The caption moves right of the picture, whenever the button's style is applied.
                    const auto shift = [](TObject* lButton) {
                        // The lookup gives null while no style with a "text" part is loaded; the
                        // margin is then left for the next time the style is applied.
                        if (auto* text = dynamic_cast<TControl*>(
                                static_cast<TStyledControl*>(lButton)->FindStyleResource(u"text")))
                            text->GetMargins().SetLeft(26);
                    };
                    // Applying a style builds its parts anew and loses the margin, hence the
                    // handler. The direct call after it covers a style that has been applied
                    // already.
                    ButtonLock->OnApplyStyleLookup = shift;
                    shift(ButtonLock);
                }
                // Runs for each image change, not just the first, since the picture differs
                // between the lock states.
                GetFrameImageList()->AssignTo(change.Value, *FImageButtonLock);
            }
            break;
        }
    }
    // Done once after the whole list, so the width is worked out from the final states and not
    // from a half-applied set.
    ResizeLayoutHostControllerContainerWidth();
}

// Reads the current facts, lets MainControls turn them into states, and applies these before the
// frames update themselves. Other handlers call it after a role, privilege or feature change, so
// it must stay repeatable.
void TFormMain::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        // The own-audio item is never shown.
        const TMainControlsUpdate update =
            MainControls(ReadMainControlsFacts(FFormRecord && FFormRecord->IsRecording(), false));
        // When the rules do not apply, as before a meeting, the window and its frames are left
        // exactly as they are.
        if (!update.Applies) return;
        {
            // The inner braces limit the block to applying the states. The flag is back to its
            // earlier value before the frames update, also if applying throws.
            TSyncChangeBlock block(FAllowSyncChange);
            ApplyControlStates(update.States);
        }
        // The frames and the recording window may not exist yet, so each is tested before use.
        if (FFrameAllDevices) FFrameAllDevices->UpdateControls();
        if (FFormRecord) FFormRecord->UpdateControls();
        if (update.HideFilesHandouts && FFrameFiles) FFrameFiles->HideFilesHandoutsFeature();
        // Who may hand out follows the role, which the window's update follows too.
        if (FFrameFiles) FFrameFiles->UpdateControls();
        if (update.HideChatFeature && FFrameChats) FFrameChats->HideChatFeature();
        const TVideoResolutionUpdate& r = update.Resolution;
        UpdateVideoResolutionControls(r.Level, r.MaxWidth, r.MaxHeight, r.DefaultMaxWidth, r.DefaultMaxHeight);
    });
}

// With lShow false the facts are not read at all; the rules get default ones, so hiding does not
// depend on the state of a meeting.
void TFormMain::HideMenusUntilPreparionComplete(bool lShow) {
    Guarded(this, u"HideMenusUntilPreparionComplete", [&] {
        ApplyControlStates(
            MenusUntilPreparationComplete(lShow, lShow ? ReadMainControlsFacts(false, false) : TMainControlsFacts()));
    });
}

void TFormMain::UpdateMainMenuMessages() {
    // While there is no logic to ask for the product name, the texts use "HX".
    Guarded(this, u"UpdateMainMenuMessages",
            [&] { ApplyControlStates(MainMenuMessages(HasHXLogic() ? HXLogic().GetProductName() : String(u"HX"))); });
}

// ---------------------------------------------------------------- lock, roles and features

void TFormMain::UpdateLockControls(bool lLocked) {
    Guarded(this, u"UpdateLockControls", [&] {
        // The lock state comes from the caller and not from the facts. The result holds both the
        // control states and the notice for the balloon.
        const TLockControlsUpdate update = LockControls(ReadLockFacts(), lLocked);
        ApplyControlStates(update.States);
        // The controls change in either case, but the balloon appears only while this window is
        // active.
        if (GetActive()) ShowLockNotice(update.Notice);
        // The layout is arranged again because the new states can change what it has to fit, but
        // not before the window's first resize is done.
        if (FFirstResizeDone) FResizeManager->Execute(LayoutMeetingInformations);
    });
}

// Each call makes a new balloon that hides by itself and is told not to take the focus, so a lock
// change does not interrupt typing.
void TFormMain::ShowLockNotice(const TLockNotice& lNotice) {
    auto* balloon = new TFormBalloonStandard(this, TCalloutPosition::Top);
    balloon->SetAutoHideMilliSecond(cMenuBalloonAutoHideMs);
    balloon->SetGetFocus(false);
    balloon->Show(ButtonLock, GetFrameImageList()->GetBitmap(lNotice.Image), lNotice.Caption, lNotice.Message, true);
}

void TFormMain::ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) {
    Guarded(this, u"ConferenceFeaturesChanged", [&] {
        // The general rules go first, so where both set the same control the feature states have
        // the last word. lFeatures itself is only passed on to the video frame.
        UpdateControls();
        ApplyControlStates(FeatureControls(ReadFeatureFacts()));
        if (FFrameVideo) FFrameVideo->ConferenceFeaturesChanged(lFeatures);
    });
}

void TFormMain::PrivilegesChanged(const String& lUserDN, TPrivileges lPrivileges, const String& lTitle,
                                  const String& lMessage, int32_t lDisplayTimeMs) {
    Guarded(this, u"PrivilegesChanged", [&] {
        // Popups and the main menu are closed only when the user's own privileges change, as their
        // open items may no longer match. Another attendee's change does not interrupt the menu.
        if (AttendeeLogic()->IsSelf(lUserDN)) {
            CloseOpenPopups();
            CloseMainMenu();
        }
        UpdateControls();
        const bool tabs = ShareTabsVisible(lPrivileges);
        TabControlSliderShare->SetTabPosition(tabs ? TTabPosition::Top : TTabPosition::None);
        // A negative time becomes 0. Without the clamp, -1 would turn into 4294967295 ms when
        // converted to unsigned.
        NoticePrivilegesChanged(lTitle, lMessage, uint32_t(std::max(lDisplayTimeMs, 0)));
    });
}

void TFormMain::UserLevelChanged(const String& lUserDN, TUserLevel lLevel, const String& lTitle,
                                 const String& lMessage) {
    Guarded(this, u"UserLevelChanged", [&] {
        CloseOpenPopups();
        // The plan separates the user's own role change from another attendee's. It is worked out
        // before anything but the popups is touched.
        const TUserLevelPlan plan =
            UserLevelPlan(AttendeeLogic()->IsSelf(lUserDN), lLevel, AttendeeLogic()->IsAutomaticRecordEnabled());
        // The Make menus are all that needs an update here, so the user's own role area, main menu
        // and balloon stay as they are.
        if (plan.OnlyMakeMenus) {
            UpdateMakeMenus();
            return;
        }
        CloseMainMenu();
        LayoutHostController->SetVisible(plan.HostControllerVisible);
        // The text is optional; when the plan has none, the label keeps its old caption.
        if (plan.HostControllerText) LabelHostController->SetText(*plan.HostControllerText);
        if (plan.InquireRecordingState) ConferenceLogic()->SSRecordingInquireState();
        UpdateControls();
        // These run after UpdateControls, because the layouts can be arranged properly only once
        // the visible controls are known.
        if (FFirstResizeDone) {
            FResizeManager->Execute(LayoutHostControllerContainer);
            FResizeManager->Execute(FlowLayoutAction);
            ResizeLayoutHostControllerContainerWidth();
        }
        if (GetActive()) ShowUserLevelChangedBalloon(lTitle, lMessage);
        UpdateRaiseHandBadge(this, String());
    });
}

void TFormMain::UpdateAttendeeNumber() {
    Guarded(this, u"UpdateAttendeeNumber", [&] { ApplyControlStates(AttendeeNumberControls(ReadRoleFacts())); });
}

void TFormMain::UpdateMakeMenus() {
    // Reads the role facts afresh each time, so it can be called alone when another attendee's
    // role changes, without a full UpdateControls.
    Guarded(this, u"UpdateMakeMenus", [&] { ApplyControlStates(MakeMenuControls(ReadRoleFacts())); });
}

void TFormMain::UpdateDefaultRoleMenu(TUserLevel lRole) {
    Guarded(this, u"UpdateDefaultRoleMenu", [&] { ApplyControlStates(DefaultRoleMenu(lRole)); });
}

void TFormMain::SetContactsMenuVisible(bool lVisible) {
    Guarded(this, u"SetContactsMenuVisible", [&] { SetControlAndTagVisible(MenuItemContacts, lVisible); });
}

void TFormMain::CloseMainMenu() {
    Guarded(this, u"CloseMainMenu", [&] {
        // With no menu open there is no active view, and the call does nothing.
        if (IMenuView* view = ActiveMenuView()) EndMenuLoops(view);
    });
}

void TFormMain::CloseOpenPopups() {
    // The list is complete before the first popup closes, so closing cannot disturb the walk over
    // the components.
    std::vector<TPopup*> popups;
    CollectOpenPopups(this, popups);
    for (TPopup* popup : popups)
        popup->ClosePopup();
}

// ---------------------------------------------------------------- commands

void TFormMain::LeaveMeetingClick(TObject*) {
    Guarded(this, u"LeaveMeetingClick", [&] { CloseMainForm(false); });
}

void TFormMain::MenuItemEndMeetingClick(TObject*) {
    Guarded(this, u"MenuItemEndMeetingClick", [&] {
        const int32_t result =
            TaskMessageDlg(itConfirmation, Tr(u"End Meeting"),
                           Tr(u"Ending the meeting will terminate the meeting and delete it from the server.\r\n"
                              u"Are you sure you want to end the meeting?"),
                           {Tr(u"End Meeting"), Tr(u"Cancel")}, TvxTaskButtons(), cDialogScreenCenter, nullptr, 0);
        // Cancel, or closing the dialog, gives another result and changes nothing. The data module
        // is looked up after the dialog returns, since the conference may have gone while the
        // question was open.
        if (result == cCustomButtonResult && DataModuleConference())
            DataModuleConference()->GetConference().EndConference();
    });
}

void TFormMain::MenuItemLockClick(TObject*) {
    Guarded(this, u"MenuItemLockClick", [&] { ConferenceLogic()->LockConference(); });
}

void TFormMain::MenuItemUnlockClick(TObject*) {
    Guarded(this, u"MenuItemUnlockClick", [&] { ConferenceLogic()->UnlockConference(); });
}

void TFormMain::ButtonLockClick(TObject*) {
    Guarded(this, u"ButtonLockClick", [&] {
        // With a waiting room enabled, the button opens or closes that room and leaves the
        // meeting's own lock alone. Without one it toggles the lock, so the same button has two
        // meanings.
        TConferenceLogic& conference = *ConferenceLogic();
        if (!conference.IsWaitingRoomEnable())
            conference.ChangeConferenceLockStatus();
        else if (conference.IsWaitingRoomClosed())
            conference.OpenWaitingRoom();
        else
            conference.CloseWaitingRoom();
    });
}

void TFormMain::MenuItemDefaultRoleClick(TObject* Sender) {
    Guarded(this, u"MenuItemDefaultRoleClick", [&] {
        // A sender that is none of the three items changes nothing.
        if (Sender == MenuItemDefaultRoleHost)
            ConferenceLogic()->ChangeDefaultRoleLevel(TDefaultRole::Host);
        else if (Sender == MenuItemDefaultRolePresenter)
            ConferenceLogic()->ChangeDefaultRoleLevel(TDefaultRole::Presenter);
        else if (Sender == MenuItemDefaultRoleParticipant)
            ConferenceLogic()->ChangeDefaultRoleLevel(TDefaultRole::Participant);
    });
}

void TFormMain::MenuItemRaiseHandsClick(TObject*) {
    Guarded(this, u"MenuItemRaiseHandsClick", [&] { AttendeeLogic()->RaiseHand(); });
}

void TFormMain::MenuItemFilesHandoutsLocalClick(TObject*) {
    Guarded(this, u"MenuItemFilesHandoutsLocalClick", [&] {
        // Local files go through the files frame, and nothing happens until that frame exists;
        // cloud files go straight to the share logic.
        if (FFrameFiles) FFrameFiles->ShareFilesHandouts(false);
    });
}

void TFormMain::MenuItemFilesHandoutsCloudClick(TObject*) {
    Guarded(this, u"MenuItemFilesHandoutsCloudClick", [&] { ShareLogic()->ShareFilesHandoutsFromCloud(); });
}

void TFormMain::TakeHostClick(TObject*) {
    Guarded(this, u"ButtonTakeHostClick", [&] { HXLogic().TakeHostOrPresenter(); });
}

void TFormMain::MenuItemMakeClick(TObject* Sender) {
    Guarded(this, u"MenuItemMakeClick", [&] {
        // The popup frame is made on first use and kept for later clicks.
        if (!FFrameMake) FFrameMake = new TFramePopupMake(this);
        // Unlike the default role handler, this has a fallback: a sender that is neither the host
        // nor the presenter item counts as participant.
        FFrameMake->DoMakeSelectAttendees(Sender == MenuItemMakeHost        ? ulHost
                                          : Sender == MenuItemMakePresenter ? ulPresenter
                                                                            : ulParticipant);
    });
}

void TFormMain::MenuItemConfiguratorClick(TObject*) {
    Guarded(this, u"MenuItemConfiguratorClick", [&] {
        // The audio part follows the way the user is connected: phone for phone audio, VoIP
        // otherwise. The camera is offered in both cases.
        const TConfiguratorParts parts = ConferenceLogic()->IsAudioPhone() ? TConfiguratorParts{cpCamera, cpPhone}
                                                                           : TConfiguratorParts{cpVoIP, cpCamera};
        HXLogic().Commands().ShowConfigurator(false, parts, false);
    });
}

void TFormMain::MenuItemOnlineManualClick(TObject*) {
    Guarded(this, u"MenuItemOnlineManualClick", [&] {
        // An address set for the meeting's branding comes first; the built-in one is used only
        // when that is empty. The troubleshooting command follows the same rule.
        const String branded = ConferenceLogic()->WLOnlineManualURL();
        OpenDocument(branded.empty() ? GetOnlineManualBaseURL() : branded);
    });
}

void TFormMain::MenuItemTroubleshootingClick(TObject*) {
    Guarded(this, u"MenuItemTroubleshootingClick", [&] {
        const String branded = ConferenceLogic()->WLTroubleShootingURL();
        OpenDocument(branded.empty() ? GetQuickHelpURL(false) : branded);
    });
}

void TFormMain::MenuItemCheckForUpdatesClick(TObject*) {
    Guarded(this, u"MenuItemCheckForUpdatesClick", [&] { HXLogic().DoCheckForUpdates(); });
}
