/*
 * Drives the functions that decide what the main window's controls show, by handing them plain
 * fact structures and checking the answers. Most tests start from a meeting with everything on,
 * flip a few facts and ask for one control at a time by name. An answer is optional: true or false
 * is a change to make, and an empty one means that the control is left as it is. The expectations
 * therefore tell a control that is switched off from one that is not mentioned. One test reads the
 * live facts instead, so it depends on which logic objects already exist in the process.
 */
#include "client/model/HX.MainWindow.Controls.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"

namespace {

// A meeting that offers everything, seen by a user of the given level.
TMainControlsFacts FullMeeting(TUserLevel lLevel) {
    // Facts that are not assigned below, such as WaitingRoomAvailable, Locked or VerticalAECM,
    // keep the defaults of the structure.
    TMainControlsFacts f;
    f.ConferenceHasOpened = true;
    f.Level = lLevel;
    // Host, PresenterOrParticipant and RecordEnabled are derived from the level so that they agree
    // with it. A test that changes Level afterwards must change these as well.
    f.Host = lLevel == ulHost;
    f.PresenterOrParticipant = lLevel != ulHost;
    f.RecordEnabled = f.Host;
    f.ModeEnable = f.InviteAvailable = f.InviteEnable = true;
    f.LockAvailable = f.LockEnable = true;
    f.FeatureRecordingAvailable = f.DefaultRoleEnabled = f.RoomSystemAvailable = true;
    f.RaiseHandAvailable = true;
    f.ShareAvailable = f.ShareEnable = true;
    f.ShareApplicationAvailable = f.ShareDesktopAvailable = f.ShareFilesAvailable = true;
    f.ShareWhiteboardAvailable = f.ShareHandoutsAvailable = f.ShareRegionAvailable = true;
    f.ShareWebBrowserAvailable = true;
    f.ChatAvailable = f.NewChatEnable = true;
    f.VideoAvailable = f.MyVideoAvailable = true;
    f.AudioAvailable = f.MyAudioAvailable = f.AudioVoIP = true;
    return f;
}

// The result stays optional on purpose. An empty answer equals neither true nor false, so
// EXPECT_EQ(false, V(...)) also fails when the update says nothing about the control.
std::optional<bool> V(const TMainControlsUpdate& u, const char16_t* lName) {
    return u.States.Visible(lName);
}

// Enabling is answered apart from visibility, and a control can be shown yet disabled, as
// MenuItemRaiseHands is for a host.
std::optional<bool> E(const TMainControlsUpdate& u, const char16_t* lName) {
    return u.States.Enabled(lName);
}

} // namespace

// With every feature on, ConferenceHasOpened alone must hold everything back. The two hide flags
// are checked too, because they travel outside States and an empty States says nothing about them.
TEST(MainControls, BeforeTheMeetingHasOpenedNothingChanges) {
    TMainControlsFacts f = FullMeeting(ulHost);
    f.ConferenceHasOpened = false;
    const TMainControlsUpdate u = MainControls(f);
    EXPECT_FALSE(u.Applies);
    EXPECT_TRUE(u.States.IsEmpty());
    EXPECT_FALSE(u.HideChatFeature);
    EXPECT_FALSE(u.HideFilesHandouts);
}

TEST(MainControls, ReadingBeforeTheMeetingHasOpenedMakesNoLogic) {
    // This is a precondition on the whole process: if another test has created the logic and left
    // it alive, the test stops here, since it could no longer show that reading creates none.
    ASSERT_FALSE(HasHXLogic());
    // These two may exist already, so their state is recorded first and only a change counts as a
    // failure.
    const bool hadConference = HasConferenceLogic(), hadAttendees = HasAttendeeLogic();
    EXPECT_FALSE(ReadMainControlsFacts(true, true).ConferenceHasOpened);
    EXPECT_FALSE(MainControls(ReadMainControlsFacts(false, false)).Applies);
    EXPECT_FALSE(HasHXLogic());
    EXPECT_EQ(hadConference, HasConferenceLogic());
    EXPECT_EQ(hadAttendees, HasAttendeeLogic());
}

// What each role sees in a meeting that offers everything.
TEST(MainControls, EachRoleSeesItsOwnControls) {
    struct Case {
        TUserLevel Level;
        // One column can stand for several controls. Make, for instance, covers the button, its
        // menu item, CheckboxSyncView and the video and audio control items.
        bool Mode, Make, AllDevices, TakeRole, RaiseHand, EndMeeting, DefaultRole, RoomSystem, FrameRate, Record;
    };
    // Presenter and participant have equal rows. For the controls checked here, only being host
    // makes a difference.
    const Case cases[] = {
        {ulHost, true, true, true, false, false, true, true, true, true, true},
        {ulPresenter, false, false, false, true, true, false, false, false, false, false},
        {ulParticipant, false, false, false, true, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // The level is printed with a failure, because the expectations in the loop are the same
        // lines for each role.
        SCOPED_TRACE(int(c.Level));
        const TMainControlsUpdate u = MainControls(FullMeeting(c.Level));
        // If the update did not apply, the answers below would tell nothing about the role, so the
        // test ends here.
        ASSERT_TRUE(u.Applies);
        EXPECT_EQ(c.Mode, V(u, u"ButtonMode"));
        EXPECT_EQ(c.Mode, E(u, u"MenuItemMode"));
        EXPECT_EQ(c.Make, V(u, u"ButtonMake"));
        EXPECT_EQ(c.Make, E(u, u"MenuItemMake"));
        EXPECT_EQ(c.Make, E(u, u"CheckboxSyncView"));
        EXPECT_EQ(c.AllDevices, V(u, u"ButtonAllDevices"));
        EXPECT_EQ(c.TakeRole, V(u, u"ButtonTakeHost"));
        EXPECT_EQ(c.TakeRole, E(u, u"MenuItemTakeHost"));
        EXPECT_EQ(c.RaiseHand, V(u, u"ButtonRaiseHand"));
        // The button and the menu item differ for a host: the button disappears, while the item
        // stays visible and is only disabled.
        EXPECT_EQ(true, V(u, u"MenuItemRaiseHands"));
        EXPECT_EQ(c.RaiseHand, E(u, u"MenuItemRaiseHands"));
        EXPECT_EQ(c.EndMeeting, E(u, u"MenuItemEndMeeting"));
        EXPECT_EQ(c.DefaultRole, V(u, u"MenuItemDefaultRole"));
        EXPECT_EQ(c.RoomSystem, V(u, u"MenuItemRoomSystem"));
        EXPECT_EQ(c.FrameRate, E(u, u"MenuItemMaxVideoFrameRate"));
        EXPECT_EQ(c.Make, E(u, u"MenuItemVideoControl"));
        EXPECT_EQ(c.Make, E(u, u"MenuItemAudioControl"));
        EXPECT_EQ(c.Record, V(u, u"ButtonRecord"));
        EXPECT_EQ(c.Record, E(u, u"MenuItemRecord"));
        // Sharing, chat and the configurator follow what the meeting offers, so the expected value
        // is the same in all three rows.
        EXPECT_EQ(true, V(u, u"ButtonShare"));
        EXPECT_EQ(true, V(u, u"ButtonNewChat"));
        EXPECT_EQ(true, V(u, u"MenuItemConfigurator"));
        EXPECT_EQ(c.Level, u.Resolution.Level);
    }
}

// The button needs one of the two media, not both. It goes when audio and video are both off, and
// video alone brings it back.
TEST(MainControls, AHostWithoutAudioOrVideoHasNoAllDevicesButton) {
    TMainControlsFacts f = FullMeeting(ulHost);
    f.AudioAvailable = f.VideoAvailable = false;
    EXPECT_EQ(false, V(MainControls(f), u"ButtonAllDevices"));
    f.VideoAvailable = true;
    EXPECT_EQ(true, V(MainControls(f), u"ButtonAllDevices"));
}

// A meeting that offers nothing: the lock button stays, the feature controls and panels' features go.
TEST(MainControls, FeaturesOffHideTheirControlsButNotTheLockButton) {
    // This starts from the default facts instead of FullMeeting, so no feature is on. Host level
    // is set so that items reserved for a host, such as MenuItemRoomSystem, are hidden by the
    // missing feature and not by the role.
    TMainControlsFacts f;
    f.ConferenceHasOpened = true;
    f.Host = true;
    f.Level = ulHost;
    const TMainControlsUpdate u = MainControls(f);
    // The lock button is the exception: it stays visible and is disabled instead of hidden.
    EXPECT_EQ(true, V(u, u"ButtonLock"));
    EXPECT_EQ(false, E(u, u"ButtonLock"));
    // Separators are listed with the items they divide, since one left visible would draw a stray
    // line in the menu.
    for (const char16_t* name : {u"ButtonInvite",
                                 u"ButtonAllDevices",
                                 u"ButtonShare",
                                 u"MenuItemShare",
                                 u"ButtonNewChat",
                                 u"MenuItemNewChat",
                                 u"ButtonRaiseHand",
                                 u"MenuItemRaiseHands",
                                 u"MenuItemLock",
                                 u"MenuItemUnlock",
                                 u"MenuItemMeetingSeparator4",
                                 u"ButtonRecord",
                                 u"ButtonRecording",
                                 u"MenuItemRecord",
                                 u"MenuItemMeetingSeparator3",
                                 u"MenuItemDefaultRole",
                                 u"MenuItemRoomSystem",
                                 u"MenuItemApplication",
                                 u"MenuItemShareVertical",
                                 u"MenuItemShareCustomApp",
                                 u"MenuItemVideoDeviceSettings",
                                 u"MenuItemVideoPause",
                                 u"MenuItemAudioDeviceSetting",
                                 u"MenuItemAudioMicMute",
                                 u"MenuItemAudioHangup",
                                 u"MenuItemAudioMicAllMute",
                                 u"MenuItemAudioSeparator1",
                                 u"MenuItemAudioSeparator3",
                                 u"MenuItemVideoSeparator2",
                                 u"MenuItemConfigurator"}) {
        SCOPED_TRACE(UTF8Encode(name));
        EXPECT_EQ(false, V(u, name));
    }
    // The chat and handouts features are reported by flags of their own, not as control states, so
    // the loop above can't cover them.
    EXPECT_TRUE(u.HideChatFeature);
    EXPECT_TRUE(u.HideFilesHandouts);
    // Without telephone audio the audio control stays in the menu.
    EXPECT_EQ(true, V(u, u"MenuItemAudioControl"));
}

// Both enabling facts are given opposite values to show which one decides. With a waiting room,
// WaitingRoomEnable false wins over LockEnable true and the button is disabled. Without one, the
// same LockEnable enables it.
TEST(MainControls, TheLockButtonServesTheWaitingRoomWhenThereIsOne) {
    TMainControlsFacts f = FullMeeting(ulHost);
    f.LockEnable = true;
    f.WaitingRoomAvailable = true;
    f.WaitingRoomEnable = false;
    EXPECT_EQ(false, E(MainControls(f), u"ButtonLock"));
    f.WaitingRoomAvailable = false;
    EXPECT_EQ(true, E(MainControls(f), u"ButtonLock"));
}

// Exactly one of the two items is enabled at a time: Lock while the meeting is unlocked, Unlock
// while it is locked. The separator stays in both states.
TEST(MainControls, LockItemsFollowTheLockState) {
    TMainControlsFacts f = FullMeeting(ulHost);
    for (bool locked : {false, true}) {
        f.Locked = locked;
        const TMainControlsUpdate u = MainControls(f);
        EXPECT_EQ(!locked, E(u, u"MenuItemLock"));
        EXPECT_EQ(locked, E(u, u"MenuItemUnlock"));
        EXPECT_EQ(true, V(u, u"MenuItemMeetingSeparator4"));
    }
    // Losing the right to lock disables the item but does not hide it, because LockAvailable is
    // still on.
    f.LockEnable = false;
    EXPECT_EQ(false, E(MainControls(f), u"MenuItemLock"));
    EXPECT_EQ(true, V(MainControls(f), u"MenuItemLock"));
}

TEST(MainControls, RecordButtons) {
    struct Case {
        // The first four are facts given to MainControls, the last two the expected visibility of
        // ButtonRecord and ButtonRecording.
        bool Automatic, FeatureRecording, RecordEnabled, Recording, Record, RecordingShown;
    };
    // A button shows when automatic or feature recording is offered and RecordEnabled is on, and
    // Recording then picks which one. The first row gives ButtonRecord, the second
    // ButtonRecording. The third has both offers but no RecordEnabled, so neither shows.
    const Case cases[] = {
        {true, false, true, false, true, false},   {true, false, true, true, false, true},
        {true, true, false, true, false, false},   {false, true, true, true, false, true},
        {false, false, true, false, false, false}, {false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        TMainControlsFacts f = FullMeeting(ulHost);
        f.AutomaticRecordAvailable = c.Automatic;
        f.FeatureRecordingAvailable = c.FeatureRecording;
        f.RecordEnabled = c.RecordEnabled;
        f.Recording = c.Recording;
        const TMainControlsUpdate u = MainControls(f);
        // The row's index is its distance from the start of the array, which works only because
        // the loop variable is a reference and not a copy.
        SCOPED_TRACE(int(&c - cases));
        EXPECT_EQ(c.Record, V(u, u"ButtonRecord"));
        EXPECT_EQ(c.RecordingShown, V(u, u"ButtonRecording"));
        // The menu item and its separator follow FeatureRecordingAvailable alone. In the first row
        // ButtonRecord is visible while MenuItemRecord is hidden.
        EXPECT_EQ(c.FeatureRecording, V(u, u"MenuItemRecord"));
        EXPECT_EQ(c.FeatureRecording, V(u, u"MenuItemMeetingSeparator3"));
    }
}

// VerticalAECM swaps the two kinds of entry, so the design entries and the custom application
// entry are not shown together.
TEST(MainControls, DesignApplicationModeOffersTheDesignAppsInsteadOfTheCustomApp) {
    for (bool design : {false, true}) {
        TMainControlsFacts f = FullMeeting(ulPresenter);
        f.VerticalAECM = design;
        const TMainControlsUpdate u = MainControls(f);
        EXPECT_EQ(design, V(u, u"MenuItemShareVertical"));
        EXPECT_EQ(design, V(u, u"MenuItemShareDesignApp"));
        EXPECT_EQ(!design, V(u, u"MenuItemShareCustomApp"));
        // Without ShareEnable the items are disabled in either mode. The facts are changed after u
        // was computed, so MainControls has to be called again.
        f.ShareEnable = false;
        EXPECT_EQ(false, E(MainControls(f), u"MenuItemShareCustomApp"));
        EXPECT_EQ(false, E(MainControls(f), u"MenuItemDesktop"));
    }
}

// The steps build on one another, and each leaves one reason for the menu to stay. With
// ShareEnable off, the button goes but chat keeps the menu. With NewChatEnable off too, the menu
// goes, while the chat item itself is still visible but disabled.
TEST(MainControls, TheShareMenuStaysForChatOrHandoutsAlone) {
    TMainControlsFacts f = FullMeeting(ulParticipant);
    f.ShareEnable = false;
    EXPECT_EQ(false, V(MainControls(f), u"ButtonShare"));
    EXPECT_EQ(true, V(MainControls(f), u"MenuItemShare")); // chat
    f.NewChatEnable = false;
    EXPECT_EQ(false, V(MainControls(f), u"MenuItemShare"));
    EXPECT_EQ(true, V(MainControls(f), u"MenuItemNewChat"));
    EXPECT_EQ(false, E(MainControls(f), u"MenuItemNewChat"));
    // Chat is still disabled here and sharing itself is now unavailable, so handouts are what
    // keeps the menu. They were available before as well, but did not count while ShareEnable was
    // off.
    f.ShareEnable = true;
    f.ShareAvailable = false;
    EXPECT_EQ(true, V(MainControls(f), u"MenuItemShare")); // handouts
}

TEST(MainControls, AudioItemsFollowTheMeetingsAudio) {
    struct Case {
        const char* Name;
        bool VoIP, VoIPtoPSTN, QVPC, Phone;
        bool Settings, Hangup, AllMute, Separator2;
    };
    // Each row turns on one kind of audio. Only VoIP and VoIP to telephone bring the device
    // settings, the hang-up item comes with VoIP to telephone and the phone client, and plain
    // telephone audio hides all of them.
    const Case cases[] = {
        {"voip", true, false, false, false, true, false, true, true},
        {"voip to telephone", false, true, false, false, true, true, true, true},
        {"phone client", false, false, true, false, false, true, true, true},
        {"telephone", false, false, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainControlsFacts f = FullMeeting(ulHost);
        // The user's own video would also keep MenuItemConfigurator visible. With it off, the last
        // expectation in the loop depends on audio alone.
        f.MyVideoAvailable = false;
        // All four kinds are assigned in each pass, because FullMeeting has already turned VoIP
        // on.
        f.AudioVoIP = c.VoIP;
        f.AudioVoIPtoPSTN = c.VoIPtoPSTN;
        f.AudioQVPC = c.QVPC;
        f.AudioPhone = c.Phone;
        const TMainControlsUpdate u = MainControls(f);
        EXPECT_EQ(c.Settings, V(u, u"MenuItemAudioDeviceSetting"));
        EXPECT_EQ(c.Settings, V(u, u"MenuItemAudioSpeakerUnmute"));
        EXPECT_EQ(c.Settings, V(u, u"MenuItemAudioSeparator1"));
        EXPECT_EQ(c.Hangup, V(u, u"MenuItemAudioHangup"));
        EXPECT_EQ(c.Separator2, V(u, u"MenuItemAudioSeparator2"));
        EXPECT_EQ(c.AllMute, V(u, u"MenuItemAudioMicAllMute"));
        EXPECT_EQ(c.AllMute, V(u, u"MenuItemAudioSeparator4"));
        // Only plain telephone audio removes this item. The phone client row keeps it although it
        // has no device settings.
        EXPECT_EQ(!c.Phone, V(u, u"MenuItemAudioControl"));
        EXPECT_EQ(c.Settings, V(u, u"MenuItemConfigurator"));
    }
}

// One video fact and one audio fact are on and the others keep their defaults. An item that read
// its neighbour's fact would show up as a wrong true or false.
TEST(MainControls, AllVideoItemsFollowTheirOwnAnswers) {
    TMainControlsFacts f = FullMeeting(ulHost);
    f.AllVideoPauseEnabled = true;
    f.AllAudioUnmuteEnabled = true;
    const TMainControlsUpdate u = MainControls(f);
    EXPECT_EQ(false, E(u, u"MenuItemVideoPlayAll"));
    EXPECT_EQ(true, E(u, u"MenuItemVideoPauseAll"));
    EXPECT_EQ(false, E(u, u"MenuItemVideoStopAll"));
    EXPECT_EQ(false, E(u, u"MenuItemAudioMicAllMute"));
    EXPECT_EQ(true, E(u, u"MenuItemAudioMicAllUnmute"));
}

// A missing page gives false and a present one gives no answer instead of true. The update can
// thus disable a help item, but leaves enabling it to others.
TEST(MainControls, WhiteLabelWithoutItsPagesDisablesTheHelpItemsAndNeverEnablesThem) {
    TMainControlsFacts f = FullMeeting(ulParticipant);
    f.WhiteLabel = true;
    // Only the manual has a page at first, so the two items must differ within the same update.
    f.WLOnlineManualURL = u"https://help.example.test/";
    TMainControlsUpdate u = MainControls(f);
    EXPECT_EQ(false, E(u, u"MenuItemTroubleshooting"));
    EXPECT_EQ(std::nullopt, E(u, u"MenuItemOnlineManual"));
    f.WLTroubleshootingURL = u"https://help.example.test/trouble";
    u = MainControls(f);
    EXPECT_EQ(std::nullopt, E(u, u"MenuItemTroubleshooting"));
    // An empty page address counts only under white label. Without it the item is left alone.
    f.WhiteLabel = false;
    f.WLOnlineManualURL.clear();
    EXPECT_EQ(std::nullopt, E(MainControls(f), u"MenuItemOnlineManual"));
}

TEST(MainControls, MenusHideUntilTheMeetingHasOpened) {
    TMainControlsFacts f = FullMeeting(ulHost);
    const TControlStates hidden = MenusUntilPreparationComplete(false, f);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(hidden.IsEmpty());
    // While the meeting is not open the result may hold nothing but hiding. Any other property, or
    // a single true, is a failure.
    for (const TControlChange& c : hidden.Changes()) {
        EXPECT_EQ(TControlProperty::Visible, c.Property);
        EXPECT_FALSE(c.Flag) << UTF8Encode(c.Control);
    }
    const TControlStates shown = MenusUntilPreparationComplete(true, f);
    for (const char16_t* name :
         {u"MenuItemAudio", u"MenuItemLayout", u"MenuItemMeeting", u"MenuItemShare", u"MenuItemVideo",
          u"LayoutButtonSideMenu", u"LayoutHostControllerContainer", u"FlowLayoutAction", u"LayoutMyDevice",
          u"FlowLayoutRecord", u"LayoutMeetingInformations", u"MenuItemHelpTips"})
        EXPECT_EQ(true, shown.Visible(name)) << UTF8Encode(name);

    // VoIP needs audio available; the telephone paths do not.
    f.AudioAvailable = false;
    // AudioVoIP is still on here, so this shows that it does not count by itself.
    EXPECT_EQ(false, MenusUntilPreparationComplete(true, f).Visible(u"MenuItemAudio"));
    f.AudioQVPC = true;
    EXPECT_EQ(true, MenusUntilPreparationComplete(true, f).Visible(u"MenuItemAudio"));
    // The share menu goes although chat is still enabled. MainControls decides differently, as
    // there chat or handouts can keep the same menu.
    f.ShareAvailable = f.VideoAvailable = false;
    EXPECT_EQ(false, MenusUntilPreparationComplete(true, f).Visible(u"MenuItemShare"));
    EXPECT_EQ(false, MenusUntilPreparationComplete(true, f).Visible(u"MenuItemVideo"));
}

// The name passed in goes into the texts only. The control names used for the lookup are fixed
// identifiers and do not change with it.
TEST(MainControls, MenuTextsCarryTheProductName) {
    const TControlStates s = MainMenuMessages(u"Acme");
    EXPECT_EQ(String(u"About Acme"), s.Text(u"MenuItemAboutQuorvaneWin"));
    EXPECT_EQ(String(u"from Acme Cloud"), s.Text(u"MenuItemFilesHandoutsCloud"));
    EXPECT_EQ(String(u"Acme Email..."), s.Text(u"MenuItemQuorvaneMail"));
    EXPECT_EQ(String(u"from Acme Cloud"), s.Text(u"MenuItemOpenFilesListCloud"));
}

TEST(LockControls, ImageTextHintAndNoticeOfEachCase) {
    struct Case {
        const char* Name;
        // WaitingList is the first choice, Locked the second. LimitedClosed matters only when both
        // are true, which is why it is set in the open and locked rows, where it must have no
        // effect.
        bool WaitingList, LimitedClosed, Locked;
        // With a waiting list the notice's caption repeats the button's text. For the plain lock
        // they differ: the button reads Locked and the notice Lock Meeting.
        const char16_t *Image, *Text, *Caption, *NoticeImage;
        // When this is true the hint must equal the notice's message and Hint is null. The full
        // case expects an empty hint although its notice does have a message.
        bool HintIsMessage;
        const char16_t* Hint;
    };
    const Case cases[] = {
        {"full", true, true, true, u"ImageWaitingRoomClosedButton", u"Waiting Room is closed automatically.",
         u"Waiting Room is closed automatically.", u"ImageNotificationWaitingRoomClosed", false, u""},
        {"closed", true, false, true, u"ImageWaitingRoomClosedButton", u"Waiting Room is closed",
         u"Waiting Room is closed", u"ImageNotificationWaitingRoomClosed", true, nullptr},
        {"open", true, true, false, u"ImageWaitingRoomOpenedButton", u"Waiting Room is open", u"Waiting Room is open",
         u"ImageNotificationWaitingRoomOpened", true, nullptr},
        {"locked", false, true, true, u"ImageLockButton", u"Locked", u"Lock Meeting", u"ImageNotificationLock", false,
         u"Unlock the meeting room to allow new and waiting attendees to join the meeting."},
        {"unlocked", false, false, false, u"ImageUnlockButton", u"Unlocked", u"Unlock Meeting",
         u"ImageNotificationUnlock", false,
         u"Lock the meeting room to prevent other attendees from joining the meeting."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLockFacts f;
        f.UseWaitingList = c.WaitingList;
        f.WaitingRoomLimitedClosed = c.LimitedClosed;
        f.WaitingRoomEnable = true;
        f.LockAvailable = f.LockEnable = true;
        const TLockControlsUpdate u = LockControls(f, c.Locked);
        EXPECT_EQ(String(c.Image), u.States.Image(u"ButtonLock"));
        EXPECT_EQ(String(c.Text), u.States.Text(u"ButtonLock"));
        EXPECT_EQ(String(c.Caption), u.Notice.Caption);
        // The message's wording is not fixed by this test, only that there is one.
        EXPECT_FALSE(u.Notice.Message.empty());
        EXPECT_EQ(String(c.NoticeImage), u.Notice.Image);
        // The conditional also guards the null Hint, which is turned into a String only in the
        // rows where HintIsMessage is false.
        EXPECT_EQ(c.HintIsMessage ? u.Notice.Message : String(c.Hint), u.States.Hint(u"ButtonLock"));
        // Only the waiting room decides the button's enabling here.
        EXPECT_EQ(c.WaitingList ? std::optional<bool>(true) : std::nullopt, u.States.Enabled(u"ButtonLock"));
        // LockAvailable and LockEnable are both on, so here the items depend on the locked state
        // alone, with or without a waiting list.
        EXPECT_EQ(!c.Locked, u.States.Enabled(u"MenuItemLock"));
        EXPECT_EQ(c.Locked, u.States.Enabled(u"MenuItemUnlock"));
    }
}

// LockAvailable is on but LockEnable keeps its default. Both items must be disabled, including the
// one that would fit the unlocked state passed in.
TEST(LockControls, LockItemsNeedTheLockAvailableAndEnabled) {
    TLockFacts f;
    f.LockAvailable = true;
    const TLockControlsUpdate u = LockControls(f, false);
    EXPECT_EQ(false, u.States.Enabled(u"MenuItemLock"));
    EXPECT_EQ(false, u.States.Enabled(u"MenuItemUnlock"));
}

TEST(RoleControls, MakeItemsAndTheChangeRoleButton) {
    TRoleFacts f;
    TControlStates s = AttendeeNumberControls(f);
    EXPECT_EQ(false, s.Enabled(u"ButtonMake"));
    EXPECT_EQ(false, s.Enabled(u"MenuItemNewChatSpecificUsers"));
    // One possible role is enough for the button, while each menu item needs its own fact. The
    // chat item depends on ExistingOtherAttendees instead.
    f.MakePresenterEnabled = true;
    f.ExistingOtherAttendees = true;
    s = AttendeeNumberControls(f);
    EXPECT_EQ(true, s.Enabled(u"ButtonMake"));
    EXPECT_EQ(false, s.Enabled(u"MenuItemMakeHost"));
    EXPECT_EQ(true, s.Enabled(u"MenuItemMakePresenter"));
    EXPECT_EQ(false, s.Enabled(u"MenuItemMakeParticipant"));
    EXPECT_EQ(true, s.Enabled(u"MenuItemNewChatSpecificUsers"));
    // The narrower update leaves the button and the chat item alone.
    EXPECT_EQ(std::nullopt, MakeMenuControls(f).Enabled(u"ButtonMake"));
}

TEST(RoleControls, DefaultRoleChecksExactlyOneItem) {
    const std::pair<TUserLevel, const char16_t*> cases[] = {{ulHost, u"MenuItemDefaultRoleHost"},
                                                            {ulPresenter, u"MenuItemDefaultRolePresenter"},
                                                            {ulParticipant, u"MenuItemDefaultRoleParticipant"}};
    for (const auto& [level, checkedName] : cases) {
        const TControlStates s = DefaultRoleMenu(level);
        // All three items are asked each time, and an item left unanswered fails, since it could
        // keep the check mark of an earlier role. Wrapping the name in a String compares the
        // characters and not the pointers.
        for (const auto& [other, name] : cases)
            EXPECT_EQ(String(name) == checkedName, s.Checked(name));
    }
}

TEST(RoleControls, UserLevelPlans) {
    // With the first argument false the plan is limited to the make menus, even though the level
    // is host and the last argument is true.
    const TUserLevelPlan other = UserLevelPlan(false, ulHost, true);
    EXPECT_TRUE(other.OnlyMakeMenus);
    EXPECT_FALSE(other.CloseMenus);
    EXPECT_FALSE(other.InquireRecordingState);

    const TUserLevelPlan host = UserLevelPlan(true, ulHost, true);
    EXPECT_FALSE(host.OnlyMakeMenus);
    EXPECT_TRUE(host.CloseMenus);
    EXPECT_TRUE(host.HostControllerVisible);
    EXPECT_EQ(String(u"Host"), host.HostControllerText);
    EXPECT_TRUE(host.ReopenShareAndInvitePopups);
    EXPECT_TRUE(host.CloseRaiseHandPopup);
    EXPECT_FALSE(host.ReopenRaiseHandPopup);
    EXPECT_FALSE(host.CloseAllDevicesAndMakePopups);
    EXPECT_TRUE(host.InquireRecordingState);
    // For a host the last argument decides whether the recording state is asked for. The
    // presenter's plan below doesn't ask although it passes true.
    EXPECT_FALSE(UserLevelPlan(true, ulHost, false).InquireRecordingState);

    // A presenter shares the reopened share and invite pop-ups with the host, but loses the
    // all-devices and make pop-ups and gets the raise-hand pop-up reopened instead of closed.
    const TUserLevelPlan presenter = UserLevelPlan(true, ulPresenter, true);
    EXPECT_TRUE(presenter.HostControllerVisible);
    EXPECT_EQ(String(u"Presenter"), presenter.HostControllerText);
    EXPECT_TRUE(presenter.ReopenShareAndInvitePopups);
    EXPECT_FALSE(presenter.CloseShareAndInvitePopups);
    EXPECT_TRUE(presenter.CloseAllDevicesAndMakePopups);
    EXPECT_TRUE(presenter.ReopenRaiseHandPopup);
    EXPECT_FALSE(presenter.InquireRecordingState);

    const TUserLevelPlan participant = UserLevelPlan(true, ulParticipant, true);
    EXPECT_FALSE(participant.HostControllerVisible);
    // The controller is hidden for a participant, so the plan carries no text for it at all, not
    // an empty one.
    EXPECT_EQ(std::nullopt, participant.HostControllerText);
    EXPECT_FALSE(participant.ReopenShareAndInvitePopups);
    EXPECT_TRUE(participant.CloseShareAndInvitePopups);
    EXPECT_TRUE(participant.CloseAllDevicesAndMakePopups);
    EXPECT_TRUE(participant.ReopenRaiseHandPopup);
}

TEST(FeatureControls, CallRoomSystemAndDesignApps) {
    // Host, ShareEnable and VerticalAECM keep their defaults at first, and the second half turns
    // them on to show what each one adds.
    TFeatureFacts f;
    f.InviteDialOutAvailable = true;
    f.RoomSystemAvailable = true;
    f.ShareApplicationAvailable = true;
    TControlStates s = FeatureControls(f);
    EXPECT_EQ(true, s.Visible(u"MenuItemCall"));
    EXPECT_EQ(false, s.Visible(u"MenuItemRoomSystem")); // not a host
    EXPECT_EQ(true, s.Visible(u"MenuItemShareCustomApp"));
    EXPECT_EQ(false, s.Visible(u"MenuItemShareVertical"));
    f.Host = true;
    // The custom application entry goes at once, but the design entry also waits for ShareEnable,
    // so between the two steps neither is visible.
    f.VerticalAECM = true;
    s = FeatureControls(f);
    EXPECT_EQ(true, s.Visible(u"MenuItemRoomSystem"));
    EXPECT_EQ(false, s.Visible(u"MenuItemShareCustomApp"));
    EXPECT_EQ(false, s.Visible(u"MenuItemShareDesignApp")); // sharing not enabled for the user
    f.ShareEnable = true;
    EXPECT_EQ(true, FeatureControls(f).Visible(u"MenuItemShareDesignApp"));
}

// Either privilege is enough, and an unrelated one neither grants the tabs nor takes them away.
TEST(PrivilegeControls, ShareTabsNeedViewAnyShareOrControlFocus) {
    EXPECT_FALSE(ShareTabsVisible(TPrivileges{prViewParticipantList}));
    EXPECT_TRUE(ShareTabsVisible(TPrivileges{prViewAnyShare}));
    EXPECT_TRUE(ShareTabsVisible(TPrivileges{prControlFocus, prViewParticipantList}));
}
