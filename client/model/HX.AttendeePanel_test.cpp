// The attendee panel's, the privileges dialog's and the mode dialog's rules, from the logic's answers.
#include "client/model/HX.AttendeePanel.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/model/HX.Privileges.h"
#include "client/model/Shared.ModeSelect.h"

namespace {

// The rows with a flag that must not count are the important ones: a host with both flags stays
// agHost, a presenter on a dial-in line stays agPresenter, and a participant that is a room system
// stays agParticipant.
TEST(AttendeePanelModel, GroupsByLevelRoomSystemAndDialInInTheirFixedOrder) {
    struct {
        TUserLevel Level;
        bool RoomSystem, DialIn;
        TAttendeeGroup Group;
    } const cases[] = {
        {ulHost, true, true, agHost},
        {ulPresenter, false, false, agPresenter},
        {ulPresenter, true, false, agRoomSystem},
        {ulPresenter, false, true, agPresenter},
        {ulParticipant, false, false, agParticipant},
        {ulParticipant, false, true, agDialIn},
        {ulParticipant, true, false, agParticipant},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttendeeGroupOf(c.Level, c.RoomSystem, c.DialIn), c.Group)
            << int(c.Level) << c.RoomSystem << c.DialIn;
    std::vector<String> names;
    // Walks the ordinals, so a reordered enum or name table fails against the fixed list below,
    // and each rank must be the ordinal plus one.
    for (int g = 0; g < cAttendeeGroupCount; ++g) {
        names.push_back(AttendeeGroupName(TAttendeeGroup(g)));
        EXPECT_EQ(AttendeeGroupRank(TAttendeeGroup(g)), g + 1);
    }
    EXPECT_EQ(names, (std::vector<String>{u"Hosts", u"Presenters", u"Participants", u"Dial in User", u"Room Systems"}));
    EXPECT_EQ(AttendeeGroupCaption(u"Participants", 2), u"Participants (2)");
    // Zero is where the two captions differ: the attendee tab drops its number, while the
    // raised-hands tab keeps "(0)".
    EXPECT_EQ(AttendeeTabText(u"Attendees", 0), u"Attendees");
    EXPECT_EQ(AttendeeTabText(u"Attendees", 3), u"Attendees (3)");
    EXPECT_EQ(ListTabText(u"Raised Hands", 0), u"Raised Hands (0)");
    EXPECT_TRUE(SameUserDN(u"CN=Bob,O=Example", u"cn=bob,o=example"));
}

// Each set of facts is copied from an earlier one and changed in one or two places, so the order
// of the copies matters: a field altered further up also reaches the copies made after it.
TEST(AttendeePanelModel, TheMicrophoneButtonFollowsTheAttendeesAudioAndDevices) {
    TAttendeeRowAudioFacts voip;
    voip.IsVoIPUser = voip.AudioAvailable = voip.UserRecording = voip.UserPlayback = true;
    voip.Muted = true;
    TAttendeeRowAudioFacts own = voip;
    own.IsSelf = true;
    // The copied UserRecording and UserPlayback are still true. An empty result therefore shows
    // that the own row goes by the My fields and ignores the ones meant for other attendees.
    own.MyRecording = own.MyAudioAvailable = true; // no playback device
    TAttendeeRowAudioFacts ownWhole = own;
    ownWhole.MyPlayback = true;
    // Unmuted is never set on this copy, yet araVoipUnmuted is expected: on a VoIP row, not being
    // muted is enough.
    ownWhole.Muted = false;
    TAttendeeRowAudioFacts noDevice = voip;
    noDevice.UserPlayback = false;
    TAttendeeRowAudioFacts phone;
    phone.IsCallUser = true;
    phone.CallAudioState = asUnmuted;
    TAttendeeRowAudioFacts phoneMuted = phone;
    // CallAudioState is still asUnmuted from the copy, so this checks that Muted wins over it.
    phoneMuted.Muted = true;
    TAttendeeRowAudioFacts room;
    // Neither meeting flag is set, which stands for a meeting without VoIP. The same unmuted room
    // system gets a picture only once MeetingVoIPtoPSTN is added.
    room.IsRoomSystem = room.Unmuted = true;
    TAttendeeRowAudioFacts roomVoIP = room;
    roomVoIP.MeetingVoIPtoPSTN = true;
    struct {
        const char* What;
        TAttendeeRowAudioFacts Facts;
        TAttendeeRowAudioState State;
        const char16_t* Image;
    } const cases[] = {
        {"voip muted", voip, araVoipMuted, u"ImageUserMicOff"},
        {"own row without playback device", own, araEmpty, u""},
        {"own row with both devices", ownWhole, araVoipUnmuted, u"ImageUserMicOn"},
        {"other without playback device", noDevice, araEmpty, u""},
        {"phone", phone, araCallUnmuted, u"ImageUserPhoneOn"},
        {"phone muted on the bridge", phoneMuted, araCallMuted, u"ImageUserPhoneOff"},
        {"room system, phone-only meeting", room, araEmpty, u""},
        {"room system, VoIP meeting", roomVoIP, araVoipUnmuted, u"ImageUserMicOn"},
        {"nobody", TAttendeeRowAudioFacts{}, araEmpty, u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AttendeeRowMicState(c.Facts), c.State) << c.What;
        // The picture is looked up from the expected state, not the computed one, so a wrong state
        // does not cause a second failure here.
        EXPECT_EQ(AttendeeRowMicImage(c.State), c.Image) << c.What;
    }
    EXPECT_EQ(AttendeeRowVideoImage(vsUnknown), u"");
    EXPECT_EQ(AttendeeRowVideoImage(vsPlaying), u"ImageUserVideoOn");
    EXPECT_EQ(AttendeeRowVideoImage(vsPaused), u"ImageUserVideoPause");
    // Of the three room-system rows only the one with both ptSIPS and encryption is "on"; dropping
    // either condition turns it off. An unknown terminal has no picture even with both.
    EXPECT_EQ(AttendeeTerminalImage(attSIP, ptSIPS, true), u"ImageUserRoomSystemOn");
    EXPECT_EQ(AttendeeTerminalImage(attSIP, ptSIPS, false), u"ImageUserRoomSystemOff");
    EXPECT_EQ(AttendeeTerminalImage(attSIP, ptH323, true), u"ImageUserRoomSystemOff");
    EXPECT_EQ(AttendeeTerminalImage(attUnknown, ptSIPS, true), u"");
}

// One set of facts is changed step by step, so each expectation relies on the changes before it.
// The number in CN must not appear, because a dial-in user is shown by TranslatedCN.
TEST(AttendeePanelModel, ATelephonesNameCarriesItsBridgeStatusUnlessDisconnected) {
    TAttendeeRowNameFacts phone;
    phone.CN = u"+1 555";
    phone.TranslatedCN = u"Dial in User 1";
    phone.IsCallUser = phone.IsDialInUser = phone.CallProviderAvailable = phone.CallProviderMuted = true;
    phone.CallProviderStatus = u" - Connected";
    EXPECT_EQ(AttendeeRowName(phone), u"Dial in User 1 - Connected [Mute]");
    // With no status text, "[Mute]" follows the name without a space, as the space is added only
    // between a status and the mark.
    phone.CallProviderStatus.clear();
    EXPECT_EQ(AttendeeRowName(phone), u"Dial in User 1[Mute]");
    // CallProviderMuted is still true here; disconnecting removes the mute mark along with the
    // status.
    phone.CallProviderDisconnected = true;
    EXPECT_EQ(AttendeeRowName(phone), u"Dial in User 1");
    TAttendeeRowNameFacts web;
    web.CN = u"Bob";
    web.CallProviderAvailable = true;
    web.CallProviderStatus = u"Connected";
    EXPECT_EQ(AttendeeRowName(web), u"Connected") << "not a call user: no base name";
}

// The cases sit on both sides of the hour: 3599 still reads as minutes, 3600 is the first with
// hours, and 36061 checks that minutes and seconds are padded after the hour.
TEST(AttendeePanelModel, WaitingTimeReadsMinutesThenHours) {
    struct {
        int64_t Seconds;
        const char16_t* Text;
    } const cases[] = {{0, u"0:00"},     {7, u"0:07"},       {750, u"12:30"},
                       {3599, u"59:59"}, {3600, u"1:00:00"}, {36061, u"10:01:01"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatWaitingTime(c.Seconds), c.Text) << c.Seconds;
    // Times are counted in days, so 3599.0 / 86400 is 3599 seconds later. That fraction has no
    // exact binary form, and plain truncation could yield 3598. The time 46000.4 lies a tenth of a
    // day before creation and must give 0.
    const TDateTime created(46000.5);
    EXPECT_EQ(WaitingSeconds(created, TDateTime(46000.5 + 3599.0 / 86400)), 3599);
    EXPECT_EQ(WaitingSeconds(created, TDateTime(46000.4)), 0) << "a clock behind the server";
    EXPECT_EQ(WaitingRowDeviceImage(osMacOSX), u"ImageDevicePC");
    EXPECT_EQ(WaitingRowDeviceImage(osAndroid), u"ImageDeviceMobile");
    EXPECT_EQ(WaitingRowDeviceImage(osUnknown), u"");
    EXPECT_FALSE(WaitingTabVisible(true, false, 2)) << "not for participants";
    EXPECT_FALSE(WaitingTabVisible(false, true, 2)) << "not without a waiting list";
    EXPECT_TRUE(WaitingTabVisible(true, true, 1));
}

// Follows one set of box states through the user's clicks, then checks a fresh set for a host. The
// calls build on each other: the thumbnails box can only be shown losing its tick after the
// sync-view change has given it one.
TEST(PrivilegesModel, SyncViewGovernsTheViewBoxesAndAnyPageTheThumbnails) {
    TPrivilegeBoxStates s = PrivilegeBoxesFor(TPrivileges{prControlFocus, prViewAnyPage}, false);
    EXPECT_TRUE(s.Checked[pbSyncView]);
    EXPECT_TRUE(s.Checked[pbViewAnyPage]);
    EXPECT_FALSE(s.Checked[pbViewThumbnails]);
    // Disabled does not mean cleared: pbViewAnyPage keeps its tick from the privileges while sync
    // view locks it.
    for (const auto i : {pbViewAnyShare, pbViewAnyPage, pbViewThumbnails})
        EXPECT_FALSE(s.Enabled[i]) << i;
    EXPECT_TRUE(s.Enabled[pbViewAttendeeList]);
    // The box is changed before the call because PrivilegeSyncViewChanged receives nothing but the
    // states. Turning sync view off unlocks the three boxes and also ticks them, including the
    // thumbnails box that started empty.
    s.Checked[pbSyncView] = false;
    PrivilegeSyncViewChanged(s);
    for (const auto i : {pbViewAnyShare, pbViewAnyPage, pbViewThumbnails}) {
        EXPECT_TRUE(s.Enabled[i]) << i;
        EXPECT_TRUE(s.Checked[i]) << i;
    }
    // Same order again: first the box, then its change function. Without any-page viewing the
    // thumbnails box loses both its tick and its enabled state.
    s.Checked[pbViewAnyPage] = false;
    PrivilegeViewAnyPageChanged(s);
    EXPECT_FALSE(s.Enabled[pbViewThumbnails]);
    EXPECT_FALSE(s.Checked[pbViewThumbnails]);

    // The empty set leaves pbViewAnyPage enabled but unticked, so the thumbnails box is locked by
    // that rule alone and not by sync view.
    const TPrivilegeBoxStates none = PrivilegeBoxesFor(TPrivileges{}, true);
    EXPECT_FALSE(none.Enabled[pbViewThumbnails]) << "without View Any Page";
    EXPECT_TRUE(none.Enabled[pbViewAnyPage]);
    EXPECT_FALSE(none.Enabled[pbViewAttendeeList]) << "a host's";
    EXPECT_FALSE(none.Enabled[pbViewAttendeePhoneNumbers]);
    // Every privilege but raise hand and Q&A has exactly one box.
    TPrivileges all;
    for (const TPrivilegeBox& b : cPrivilegeBoxes) {
        // Checked before the privilege is added, so a second box for the same privilege would find
        // it already in the set and fail with that box's text.
        EXPECT_FALSE(all.Contains(b.Privilege)) << UTF8Encode(b.Text);
        all.Include(b.Privilege);
    }
    EXPECT_FALSE(all.Contains(prRaiseHand));
    EXPECT_FALSE(all.Contains(prQA));
}

// VisiblePresetBlocks returns indexes into cPresetBlocks, and the titles are compared in order, so
// both the choice of blocks and their sequence are fixed. The two markets differ in the second and
// third block only. The space at the end of "Meeting " belongs to the title and has to match.
TEST(ModeSelectModel, EachVerticalShowsItsFourPresets) {
    auto titles = [](TVerticalMarket v) {
        std::vector<String> t;
        for (size_t i : VisiblePresetBlocks(v))
            t.push_back(cPresetBlocks[i].Title);
        return t;
    };
    EXPECT_EQ(titles(vmAECM),
              (std::vector<String>{u"Meeting ", u"Working Session", u"Design Review Presentation", u"Boardroom"}));
    EXPECT_EQ(titles(vmNone), (std::vector<String>{u"Meeting ", u"Collaboration", u"Presentation", u"Boardroom"}));
    EXPECT_EQ(cPresetBlocks[pbiProject].Type, pmtCollaboration);
    EXPECT_EQ(cPresetBlocks[pbiDesignReview].Type, pmtPresentation);
    // An unknown type has a page state of its own and must not be taken for a preset or for
    // custom.
    EXPECT_EQ(PageStateOf(pmtUnknown), cpsUnknown);
    EXPECT_EQ(PageStateOf(pmtBoardroom), cpsPreset);
    EXPECT_EQ(PageStateOf(pmtCustom), cpsCustom);
}

} // namespace
