/*
 * Turns plain snapshots of the meeting's state into ordered lists of control changes, without
 * touching a widget or asking the logic itself. The functions build a TControlStates by appending
 * changes, and its getters search that list from the end, so the latest change of a property
 * counts. MainControls covers the whole window, while the narrower functions recompute a few
 * controls after one kind of event, such as a lock or a role change. Several controls are set by
 * more than one function, so the order in which the results are applied decides how those end up.
 * The level plan is the exception: it returns steps for the window to take instead of control
 * changes.
 */
#include "client/model/HX.MainWindow.Controls.h"

#include "common/vxLanguage.h"

// ---------------------------------------------------------------- TControlStates

void TControlStates::AddFlag(const String& lControl, TControlProperty lProperty, bool lValue) {
    // Nothing is merged or replaced: setting the same property twice leaves two entries, and the
    // later one counts. The text part stays empty for a flag.
    FChanges.push_back(TControlChange{lControl, lProperty, lValue, String()});
}

void TControlStates::AddValue(const String& lControl, TControlProperty lProperty, const String& lValue) {
    // The flag is only a filler here; readers pick Flag or Value by the property.
    FChanges.push_back(TControlChange{lControl, lProperty, false, lValue});
}

void TControlStates::SetVisible(const String& lControl, bool lValue) {
    AddFlag(lControl, TControlProperty::Visible, lValue);
}

void TControlStates::SetEnabled(const String& lControl, bool lValue) {
    AddFlag(lControl, TControlProperty::Enabled, lValue);
}

void TControlStates::SetChecked(const String& lControl, bool lValue) {
    AddFlag(lControl, TControlProperty::Checked, lValue);
}

void TControlStates::SetText(const String& lControl, const String& lValue) {
    AddValue(lControl, TControlProperty::Text, lValue);
}

void TControlStates::SetHint(const String& lControl, const String& lValue) {
    AddValue(lControl, TControlProperty::Hint, lValue);
}

void TControlStates::SetImage(const String& lControl, const String& lValue) {
    AddValue(lControl, TControlProperty::Image, lValue);
}

// The other list goes behind the existing changes, so its values win wherever both set the same
// property of a control.
void TControlStates::Append(const TControlStates& lOther) {
    FChanges.insert(FChanges.end(), lOther.FChanges.begin(), lOther.FChanges.end());
}

// Walks backwards so that the newest change is found first: after Visible true and then Visible
// false for one control, the false entry is returned. The pointer leads into FChanges and may
// dangle once another change is added, so the callers copy the value out at once.
const TControlChange* TControlStates::Last(const String& lControl, TControlProperty lProperty) const {
    for (auto it = FChanges.rbegin(); it != FChanges.rend(); ++it)
        if (it->Property == lProperty && it->Control == lControl) return &*it;
    return nullptr;
}

// An empty result means that no rule set the property, which differs from a rule that set it to
// false. The other getters below keep the same distinction.
std::optional<bool> TControlStates::Visible(const String& lControl) const {
    const TControlChange* c = Last(lControl, TControlProperty::Visible);
    return c ? std::optional<bool>(c->Flag) : std::nullopt;
}

std::optional<bool> TControlStates::Enabled(const String& lControl) const {
    const TControlChange* c = Last(lControl, TControlProperty::Enabled);
    return c ? std::optional<bool>(c->Flag) : std::nullopt;
}

std::optional<bool> TControlStates::Checked(const String& lControl) const {
    const TControlChange* c = Last(lControl, TControlProperty::Checked);
    return c ? std::optional<bool>(c->Flag) : std::nullopt;
}

std::optional<String> TControlStates::Text(const String& lControl) const {
    const TControlChange* c = Last(lControl, TControlProperty::Text);
    return c ? std::optional<String>(c->Value) : std::nullopt;
}

std::optional<String> TControlStates::Hint(const String& lControl) const {
    const TControlChange* c = Last(lControl, TControlProperty::Hint);
    return c ? std::optional<String>(c->Value) : std::nullopt;
}

std::optional<String> TControlStates::Image(const String& lControl) const {
    const TControlChange* c = Last(lControl, TControlProperty::Image);
    return c ? std::optional<String>(c->Value) : std::nullopt;
}

// ---------------------------------------------------------------- the whole recomputation

TMainControlsUpdate MainControls(const TMainControlsFacts& f) {
    TMainControlsUpdate u;
    // Applies stays false and the list empty, so a caller can tell "change nothing" from a
    // finished recomputation.
    if (!f.ConferenceHasOpened) return u;
    u.Applies = true;
    TControlStates& s = u.States;
    const bool host = f.Host;

    // The button is hidden from anyone but the host and greyed by ModeEnable. The menu item gets
    // no visibility change, so its enabled state has to carry both conditions.
    s.SetVisible(u"ButtonMode", host);
    s.SetEnabled(u"ButtonMode", f.ModeEnable);
    s.SetEnabled(u"MenuItemMode", host && f.ModeEnable);
    s.SetVisible(u"ButtonMake", host);
    s.SetEnabled(u"MenuItemMake", host);
    s.SetEnabled(u"CheckboxSyncView", host);
    const bool invite = f.InviteAvailable && f.InviteEnable;
    s.SetVisible(u"ButtonInvite", invite);
    s.SetEnabled(u"MenuItemInvite", invite);
    // One kind of device is enough: a host in a meeting with audio but no video still gets the
    // button.
    s.SetVisible(u"ButtonAllDevices", host && (f.AudioAvailable || f.VideoAvailable));
    // Compares the rank, so every level below ulHost is offered the host role and the host is not.
    s.SetVisible(u"ButtonTakeHost", f.Level < ulHost);
    s.SetEnabled(u"MenuItemTakeHost", f.Level < ulHost);

    // Sharing must be available and enabled, and at least one of four kinds must be offered. A
    // meeting that offers only region or web browser sharing shows no button, although their menu
    // items below are visible.
    s.SetVisible(u"ButtonShare", f.ShareAvailable && f.ShareEnable &&
                                     (f.ShareApplicationAvailable || f.ShareFilesAvailable || f.ShareDesktopAvailable ||
                                      f.ShareWhiteboardAvailable));
    // The menu also holds chat and handouts, so any of three conditions keeps it. With sharing
    // unavailable but new chat available and enabled, the menu shows while ButtonShare is hidden.
    s.SetVisible(u"MenuItemShare", (f.ShareAvailable && f.ShareEnable) || (f.ChatAvailable && f.NewChatEnable) ||
                                       (f.ShareHandoutsAvailable && f.ShareEnable));
    u.HideFilesHandouts = !f.ShareHandoutsAvailable;
    // The button disappears when new chat is not enabled, whereas the menu item stays visible and
    // is only greyed.
    s.SetVisible(u"ButtonNewChat", f.ChatAvailable && f.NewChatEnable);
    s.SetVisible(u"MenuItemNewChat", f.ChatAvailable);
    s.SetEnabled(u"MenuItemNewChat", f.NewChatEnable);
    u.HideChatFeature = !f.ChatAvailable;
    s.SetChecked(u"CheckboxSyncView", f.SyncViewingEnabled);

    s.SetVisible(u"ButtonRaiseHand", f.RaiseHandAvailable && f.PresenterOrParticipant);
    s.SetVisible(u"MenuItemRaiseHands", f.RaiseHandAvailable);
    s.SetEnabled(u"MenuItemRaiseHands", f.PresenterOrParticipant);

    // At most one of the pair is enabled. With locking usable and the meeting locked, Lock is grey
    // and Unlock is active; with locking unusable both are grey.
    const bool lockUsable = f.LockAvailable && f.LockEnable;
    s.SetEnabled(u"MenuItemLock", lockUsable && !f.Locked);
    s.SetVisible(u"MenuItemLock", f.LockAvailable);
    s.SetEnabled(u"MenuItemUnlock", lockUsable && f.Locked);
    s.SetVisible(u"MenuItemUnlock", f.LockAvailable);
    s.SetVisible(u"MenuItemMeetingSeparator4", f.LockAvailable);
    // The lock button stays on screen even where locking is not offered; it then serves the waiting room.
    s.SetVisible(u"ButtonLock", true);
    // Where a waiting room is available only its own flag counts, so the button can be active even
    // if LockEnable is false.
    s.SetEnabled(u"ButtonLock", f.WaitingRoomAvailable ? f.WaitingRoomEnable : f.LockEnable);

    // With automatic recording the feature flag isn't needed for the buttons. In both branches
    // Recording picks one of the two buttons, and without RecordEnabled neither shows.
    if (f.AutomaticRecordAvailable) {
        s.SetVisible(u"ButtonRecord", f.RecordEnabled && !f.Recording);
        s.SetVisible(u"ButtonRecording", f.RecordEnabled && f.Recording);
    } else {
        // A local recording keeps its indicator through every update.
        s.SetVisible(u"ButtonRecord", f.FeatureRecordingAvailable && f.RecordEnabled && !f.Recording);
        s.SetVisible(u"ButtonRecording", f.FeatureRecordingAvailable && f.RecordEnabled && f.Recording);
    }
    s.SetVisible(u"MenuItemRecord", f.FeatureRecordingAvailable);
    s.SetEnabled(u"MenuItemRecord", f.RecordEnabled);
    s.SetVisible(u"MenuItemMeetingSeparator3", f.FeatureRecordingAvailable);

    s.SetEnabled(u"MenuItemEndMeeting", host);
    s.SetVisible(u"MenuItemDefaultRole", f.DefaultRoleEnabled && host);
    s.SetVisible(u"MenuItemRoomSystem", host && f.RoomSystemAvailable);
    s.SetEnabled(u"MenuItemApplyMyLayout", f.ApplyMyLayoutEnabled);
    s.SetEnabled(u"MenuItemFollowMyLayout", f.FollowMyLayoutEnabled);

    // Each item shows by its own availability, but the one ShareEnable flag greys or activates
    // them all together.
    const std::pair<const char16_t*, bool> shareItems[] = {
        {u"MenuItemApplication", f.ShareApplicationAvailable}, {u"MenuItemDesktop", f.ShareDesktopAvailable},
        {u"MenuItemFilesHandouts", f.ShareHandoutsAvailable},  {u"MenuItemOpenFilesList", f.ShareFilesAvailable},
        {u"MenuItemRegion", f.ShareRegionAvailable},           {u"MenuItemWebBrowser", f.ShareWebBrowserAvailable},
        {u"MenuItemWhiteBoard", f.ShareWhiteboardAvailable}};
    for (const auto& [name, available] : shareItems) {
        s.SetVisible(name, available);
        s.SetEnabled(name, f.ShareEnable);
    }
    // VerticalAECM swaps the two design items for the custom application item. Without application
    // sharing, none of the three shows.
    const bool designApps = f.VerticalAECM && f.ShareApplicationAvailable;
    for (const char16_t* name : {u"MenuItemShareVertical", u"MenuItemShareDesignApp"}) {
        s.SetVisible(name, designApps);
        s.SetEnabled(name, f.ShareEnable);
    }
    s.SetVisible(u"MenuItemShareCustomApp", !f.VerticalAECM && f.ShareApplicationAvailable);
    s.SetEnabled(u"MenuItemShareCustomApp", f.ShareEnable);

    s.SetVisible(u"MenuItemVideoDeviceSettings", f.MyVideoAvailable);
    // Only passes the numbers on; the limits are neither compared nor clamped here.
    u.Resolution = {f.Level, f.MaxVideoWidth, f.MaxVideoHeight, f.DefaultMaxVideoWidth, f.DefaultMaxVideoHeight};
    s.SetEnabled(u"MenuItemMaxVideoFrameRate", f.Level == ulHost);
    for (const char16_t* name : {u"MenuItemVideoPause", u"MenuItemVideoStop", u"MenuItemVideoPlay"})
        s.SetVisible(name, f.MyVideoAvailable);
    s.SetEnabled(u"MenuItemVideoControl", host);
    s.SetEnabled(u"MenuItemVideoPlayAll", f.AllVideoStartEnabled);
    s.SetEnabled(u"MenuItemVideoPauseAll", f.AllVideoPauseEnabled);
    s.SetEnabled(u"MenuItemVideoStopAll", f.AllVideoStopEnabled);

    // Own audio must be available and run over one of the two VoIP kinds. This one result drives
    // the device, speaker and microphone items and part of the separators, so a change here moves
    // them together.
    const bool audioSettings = f.MyAudioAvailable && (f.AudioVoIP || f.AudioVoIPtoPSTN);
    s.SetVisible(u"MenuItemAudioDeviceSetting", audioSettings);
    for (const char16_t* name : {u"MenuItemAudioSpeakerMute", u"MenuItemAudioSpeakerUnmute", u"MenuItemAudioMicMute",
                                 u"MenuItemAudioMicUnmute"})
        s.SetVisible(name, audioSettings);
    const bool hangup = f.AudioQVPC || f.AudioVoIPtoPSTN;
    s.SetVisible(u"MenuItemAudioHangup", hangup);
    // Telephone audio takes the mute-all items away even when audio is available.
    const bool allAudio = f.AudioAvailable && !f.AudioPhone;
    s.SetVisible(u"MenuItemAudioMicAllMute", allAudio);
    s.SetVisible(u"MenuItemAudioMicAllUnmute", allAudio);
    s.SetVisible(u"MenuItemAudioControl", !f.AudioPhone);
    s.SetEnabled(u"MenuItemAudioControl", host);
    s.SetEnabled(u"MenuItemAudioMicAllMute", f.AllAudioMuteEnabled);
    s.SetEnabled(u"MenuItemAudioMicAllUnmute", f.AllAudioUnmuteEnabled);

    s.SetVisible(u"MenuItemAudioSeparator1", audioSettings);
    // A separator shows when an item group it belongs to does. With AudioQVPC alone, audioSettings
    // is false and hangup true: separator 1 is hidden and separator 2 shown.
    s.SetVisible(u"MenuItemAudioSeparator2", audioSettings || hangup);
    // MyAudioSettingVisible comes from the window, so an own-audio item already on screen keeps
    // its separator without the device settings.
    s.SetVisible(u"MenuItemAudioSeparator3", audioSettings || f.MyAudioSettingVisible);
    s.SetVisible(u"MenuItemAudioSeparator4", allAudio);
    s.SetVisible(u"MenuItemVideoSeparator1", f.MyVideoAvailable);
    s.SetVisible(u"MenuItemVideoSeparator2", f.MyVideoAvailable);

    // A white-labelled meeting without its own page has none to offer; nothing here enables them again.
    if (f.WhiteLabel) {
        // Only an empty address leads to a change. With an address present nothing is recorded,
        // and the item keeps the state it had.
        if (f.WLOnlineManualURL.empty()) s.SetEnabled(u"MenuItemOnlineManual", false);
        if (f.WLTroubleshootingURL.empty()) s.SetEnabled(u"MenuItemTroubleshooting", false);
    }
    // Either device group is enough, so a user with video but no VoIP audio still gets the item.
    s.SetVisible(u"MenuItemConfigurator", audioSettings || f.MyVideoAvailable);
    return u;
}

// ---------------------------------------------------------------- narrower updates

TControlStates MenusUntilPreparationComplete(bool lShow, const TMainControlsFacts& f) {
    TControlStates s;
    // Plain VoIP counts only while audio is available; the other two kinds count by themselves.
    const bool audio = f.AudioVoIPtoPSTN || f.AudioQVPC || (f.AudioVoIP && f.AudioAvailable);
    s.SetVisible(u"MenuItemAudio", lShow && audio);
    s.SetVisible(u"MenuItemLayout", lShow);
    s.SetVisible(u"MenuItemMeeting", lShow);
    // Sharing alone decides here. MainControls also lets chat and handouts show this item, so
    // applying its result afterwards can bring the menu back.
    s.SetVisible(u"MenuItemShare", lShow && f.ShareAvailable);
    s.SetVisible(u"MenuItemVideo", lShow && f.VideoAvailable);
    // The tips explain the meeting's window: offered once it is there.
    s.SetVisible(u"MenuItemHelpTips", lShow);
    for (const char16_t* name : {u"LayoutButtonSideMenu", u"LayoutHostControllerContainer", u"FlowLayoutAction",
                                 u"LayoutMyDevice", u"FlowLayoutRecord", u"LayoutMeetingInformations"})
        s.SetVisible(name, lShow);
    return s;
}

// The name is filled in after the translation lookup, so one translated pattern serves whatever
// product name is passed.
TControlStates MainMenuMessages(const String& lProductName) {
    TControlStates s;
    s.SetText(u"MenuItemAboutQuorvaneWin", Format(Tr(u"About %s"), {lProductName}));
    s.SetText(u"MenuItemFilesHandoutsCloud", Format(Tr(u"from %s Cloud"), {lProductName}));
    s.SetText(u"MenuItemQuorvaneMail", Format(Tr(u"%s Email..."), {lProductName}));
    s.SetText(u"MenuItemOpenFilesListCloud", Format(Tr(u"from %s Cloud"), {lProductName}));
    return s;
}

// Picks image, text, hint and notice together in one branch, so that the button and the
// notification describe the same state. The shared lines at the end then write them to the button.
TLockControlsUpdate LockControls(const TLockFacts& f, bool lLocked) {
    TLockControlsUpdate u;
    TControlStates& s = u.States;
    String image, text, hint;
    if (f.UseWaitingList) {
        s.SetEnabled(u"ButtonLock", f.WaitingRoomEnable);
        // This test has to come before the plain lLocked one, which would otherwise catch the
        // automatic closing too. The hint stays empty and is still written below, so a hint from
        // an earlier state doesn't linger. If the limit flag is set but lLocked is false, the room
        // is shown as open.
        if (lLocked && f.WaitingRoomLimitedClosed) {
            image = u"ImageWaitingRoomClosedButton";
            text = Tr(u"Waiting Room is closed automatically.");
            u.Notice = {text,
                        Tr(u"The Waiting Room is closed automatically because the maximum number of attendees in "
                           u"the Waiting Room has been reached."),
                        u"ImageNotificationWaitingRoomClosed"};
        } else if (lLocked) {
            image = u"ImageWaitingRoomClosedButton";
            text = Tr(u"Waiting Room is closed");
            u.Notice = {text,
                        Tr(u"New attendees cannot enter the Waiting Room. Click the button to open the Waiting Room."),
                        u"ImageNotificationWaitingRoomClosed"};
            hint = u.Notice.Message;
        } else {
            image = u"ImageWaitingRoomOpenedButton";
            text = Tr(u"Waiting Room is open");
            u.Notice = {text,
                        Tr(u"New attendees can enter the Waiting Room. Click the button to close the Waiting Room."),
                        u"ImageNotificationWaitingRoomOpened"};
            hint = u.Notice.Message;
        }
    } else if (lLocked) {
        // Without a waiting list the button's enabled state is not touched, so the value from
        // MainControls stands.
        image = u"ImageLockButton";
        text = Tr(u"Locked");
        u.Notice = {Tr(u"Lock Meeting"), Tr(u"Meeting Room is Locked"), u"ImageNotificationLock"};
        // The hint tells what a click will do, while the text and the notice tell the present
        // state.
        hint = Tr(u"Unlock the meeting room to allow new and waiting attendees to join the meeting.");
    } else {
        image = u"ImageUnlockButton";
        text = Tr(u"Unlocked");
        u.Notice = {Tr(u"Unlock Meeting"), Tr(u"Meeting Room is Unlocked"), u"ImageNotificationUnlock"};
        hint = Tr(u"Lock the meeting room to prevent other attendees from joining the meeting.");
    }
    s.SetImage(u"ButtonLock", image);
    s.SetText(u"ButtonLock", text);
    s.SetHint(u"ButtonLock", hint);
    // The same rule as in MainControls, but with the lLocked passed in, so the menu pair can
    // follow a lock change without a whole recomputation.
    const bool lockUsable = f.LockAvailable && f.LockEnable;
    s.SetEnabled(u"MenuItemLock", lockUsable && !lLocked);
    s.SetEnabled(u"MenuItemUnlock", lockUsable && lLocked);
    return u;
}

TControlStates MakeMenuControls(const TRoleFacts& f) {
    TControlStates s;
    s.SetEnabled(u"MenuItemMakeHost", f.MakeHostEnabled);
    s.SetEnabled(u"MenuItemMakePresenter", f.MakePresenterEnabled);
    s.SetEnabled(u"MenuItemMakeParticipant", f.MakeParticipantEnabled);
    return s;
}

TControlStates AttendeeNumberControls(const TRoleFacts& f) {
    TControlStates s;
    // The button opens the role choices, so one permitted role is enough. If only
    // MakePresenterEnabled is true, the button is active and just the presenter item behind it is
    // enabled.
    s.SetEnabled(u"ButtonMake", f.MakeHostEnabled || f.MakePresenterEnabled || f.MakeParticipantEnabled);
    s.Append(MakeMenuControls(f));
    s.SetEnabled(u"MenuItemNewChatSpecificUsers", f.ExistingOtherAttendees);
    return s;
}

// Writes all three items, so the previous tick is cleared along with setting the new one. A level
// outside these three leaves them all unticked.
TControlStates DefaultRoleMenu(TUserLevel lRole) {
    TControlStates s;
    s.SetChecked(u"MenuItemDefaultRoleHost", lRole == ulHost);
    s.SetChecked(u"MenuItemDefaultRolePresenter", lRole == ulPresenter);
    s.SetChecked(u"MenuItemDefaultRoleParticipant", lRole == ulParticipant);
    return s;
}

TControlStates FeatureControls(const TFeatureFacts& f) {
    TControlStates s;
    s.SetVisible(u"MenuItemCall", f.InviteDialOutAvailable);
    // Gives the same result as the rule in MainControls, so both must be changed together or the
    // item will depend on which ran last.
    s.SetVisible(u"MenuItemRoomSystem", f.RoomSystemAvailable && f.Host);
    const bool designApps = f.VerticalAECM && f.ShareApplicationAvailable && f.ShareEnable;
    s.SetVisible(u"MenuItemShareVertical", designApps);
    s.SetVisible(u"MenuItemShareDesignApp", designApps);
    s.SetVisible(u"MenuItemShareCustomApp", !f.VerticalAECM && f.ShareApplicationAvailable);
    return s;
}

bool ShareTabsVisible(TPrivileges lPrivileges) {
    // Either privilege suffices; nobody needs both.
    return lPrivileges.Contains(prViewAnyShare) || lPrivileges.Contains(prControlFocus);
}

// Lists steps without carrying them out. Flags left false and a missing text mean that the window
// has nothing to do for them.
TUserLevelPlan UserLevelPlan(bool lLocalUser, TUserLevel lLevel, bool lAutomaticRecordEnabled) {
    TUserLevelPlan p;
    // A change of somebody else's level returns before the popup rules, so the local user's open
    // menus stay as they are.
    if (!lLocalUser) {
        p.OnlyMakeMenus = true;
        return p;
    }
    p.CloseMenus = true;
    // Host and presenter share the controller and keep the share and invite popups, which are
    // reopened to reflect the new level.
    p.HostControllerVisible = lLevel == ulHost || lLevel == ulPresenter;
    p.ReopenShareAndInvitePopups = p.HostControllerVisible;
    // A level outside the three cases only closes the menus, with the controller hidden.
    switch (lLevel) {
    case ulHost:
        p.HostControllerText = Tr(u"Host");
        p.CloseRaiseHandPopup = true;
        // Only a new host asks for the recording state, and only where automatic recording is
        // enabled.
        p.InquireRecordingState = lAutomaticRecordEnabled;
        break;
    case ulPresenter:
        p.HostControllerText = Tr(u"Presenter");
        p.CloseAllDevicesAndMakePopups = true;
        p.ReopenRaiseHandPopup = true;
        break;
    // Like the presenter, a participant loses the device and role popups and gets the raise-hand
    // popup reopened. The share and invite popups are closed for good, and no controller text is
    // set because the controller is hidden.
    case ulParticipant:
        p.CloseAllDevicesAndMakePopups = true;
        p.ReopenRaiseHandPopup = true;
        p.CloseShareAndInvitePopups = true;
        break;
    }
    return p;
}
