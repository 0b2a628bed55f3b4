/*
 * Turns plain answers about an attendee, a waiting user or a list into captions, picture names and
 * yes/no decisions. The functions keep no changing state, so a result depends on the arguments
 * alone and the caller must ask again when a fact changes. The microphone takes two steps,
 * AttendeeRowMicState choosing a state and AttendeeRowMicImage naming its picture; waiting time
 * likewise goes from WaitingSeconds to FormatWaitingTime.
 */
#include "client/model/HX.AttendeePanel.h"

#include "client/logic/HX.Logic.Attendee.h"

// The level decides first, and each flag counts at one level only: a host stays with the hosts
// whatever the flags say, and a presenter's dial-in flag is ignored. Levels without a case of
// their own are grouped like participants.
TAttendeeGroup AttendeeGroupOf(TUserLevel lLevel, bool lIsRoomSystem, bool lIsDialIn) {
    switch (lLevel) {
    case ulHost:
        return agHost;
    case ulPresenter:
        return lIsRoomSystem ? agRoomSystem : agPresenter;
    default:
        return lIsDialIn ? agDialIn : agParticipant;
    }
}

int AttendeeGroupRank(TAttendeeGroup lGroup) {
    return int(lGroup) + 1;
}

String AttendeeGroupName(TAttendeeGroup lGroup) {
    // Indexed by the enum's ordinal, so the names must keep the order of TAttendeeGroup.
    static const char16_t* const cNames[cAttendeeGroupCount] = {u"Hosts", u"Presenters", u"Participants",
                                                                u"Dial in User", u"Room Systems"};
    // A value beyond the last group reads as "Participants" instead of indexing past the array.
    return cNames[lGroup < cAttendeeGroupCount ? lGroup : agParticipant];
}

String AttendeeGroupCaption(const String& lTranslatedName, int lCount) {
    return lTranslatedName + u" (" + IntToStr(lCount) + u")";
}

String AttendeeTabText(const String& lTranslatedName, int lTotal) {
    return lTotal == 0 ? lTranslatedName : ListTabText(lTranslatedName, lTotal);
}

String ListTabText(const String& lTranslatedName, int lCount) {
    return lTranslatedName + u" (" + IntToStr(lCount) + u")";
}

bool SameUserDN(const String& a, const String& b) {
    return SameText(a, b);
}

// The order of the checks matters: a room system never reaches the VoIP or telephone rules, and a
// VoIP user with audio but a missing device gets araEmpty without falling through to the telephone
// rule.
TAttendeeRowAudioState AttendeeRowMicState(const TAttendeeRowAudioFacts& f) {
    auto voip = [&] { return f.Muted ? araVoipMuted : f.Unmuted ? araVoipUnmuted : araEmpty; };
    if (f.IsRoomSystem) return f.MeetingVoIP || f.MeetingVoIPtoPSTN ? voip() : araEmpty;
    if (f.IsVoIPUser && f.AudioAvailable) {
        const bool devices =
            f.IsSelf ? f.MyRecording && f.MyPlayback && f.MyAudioAvailable : f.UserRecording && f.UserPlayback;
        // Here anything not muted counts as unmuted, whereas a room system needs Unmuted set
        // explicitly.
        return devices ? (f.Muted ? araVoipMuted : araVoipUnmuted) : araEmpty;
    }
    // Muted outranks CallAudioState, so a line muted on the bridge shows muted even when its own
    // state is asUnmuted.
    if (f.IsCallUser) return f.Muted ? araCallMuted : f.CallAudioState == asUnmuted ? araCallUnmuted : araEmpty;
    return araEmpty;
}

String AttendeeRowMicImage(TAttendeeRowAudioState lState) {
    switch (lState) {
    case araVoipMuted:
        return u"ImageUserMicOff";
    case araVoipUnmuted:
        return u"ImageUserMicOn";
    case araCallMuted:
        return u"ImageUserPhoneOff";
    case araCallUnmuted:
        return u"ImageUserPhoneOn";
    default:
        return {};
    }
}

String AttendeeRowVideoImage(TVideoState lState) {
    switch (lState) {
    case vsPlaying:
        return u"ImageUserVideoOn";
    case vsStopped:
        return u"ImageUserVideoOff";
    case vsPaused:
        return u"ImageUserVideoPause";
    default:
        return {};
    }
}

String AttendeeRowControlFocusImage(bool lOn) {
    return lOn ? u"ImageUserControlFocusOn" : u"ImageUserControlFocusOff";
}

String AttendeeTerminalImage(TAttendeeTerminalType lTerminalType, TRoomSystemProtocolType lProtocol, bool lEncrypted) {
    switch (lTerminalType) {
    case attPC:
        return u"ImageDevicePC";
    case attMobile:
        return u"ImageDeviceMobile";
    case attPhone:
        return u"ImageDevicePhone";
    case attSIP:
        return lProtocol == ptSIPS && lEncrypted ? u"ImageUserRoomSystemOn" : u"ImageUserRoomSystemOff";
    default:
        return {};
    }
}

// Only a call user gets a base name; for others base stays empty and a bridge status replaces the
// name.
String AttendeeRowName(const TAttendeeRowNameFacts& f) {
    String name = f.CN, base;
    if (f.IsCallUser) {
        if (f.IsDialInUser) name = f.TranslatedCN;
        base = f.IsDialInUser ? f.TranslatedCN : f.CN;
    }
    if (f.CallProviderAvailable) {
        String status = f.CallProviderStatus;
        if (f.CallProviderMuted) status += (status.empty() ? u"" : u" ") + String(u"[Mute]");
        if (f.CallProviderDisconnected) status.clear();
        // Base and status are joined without a separator, so the status text has to bring its own:
        // "Dial in User 1" and " - Connected" give "Dial in User 1 - Connected".
        if (!status.empty()) name = base + status;
    }
    return name;
}

String WaitingRowDeviceImage(TvxOperatingSystemType lOS) {
    switch (lOS) {
    case osWindows:
    case osMacOSX:
        return u"ImageDevicePC";
    case osiOS:
    case osAndroid:
        return u"ImageDeviceMobile";
    default:
        return {};
    }
}

int64_t WaitingSeconds(TDateTime lCreatedUtc, TDateTime lNowUtc) {
    // Equal or reversed times, as with a local clock running behind, give 0 and never a negative
    // wait.
    if (!(lNowUtc > lCreatedUtc)) return 0;
    // Rounded to the millisecond first, so that a time kept as days does not lose a second to the fraction.
    const auto ms = int64_t((double(lNowUtc) - double(lCreatedUtc)) * 86400000.0 + 0.5);
    return ms / 1000;
}

// Expects a count that is not negative. Minutes stay unpadded below an hour: 750 gives 12:30,
// while 36061 gives 10:01:01.
String FormatWaitingTime(int64_t lSeconds) {
    if (lSeconds < 3600) return Format(u"%d:%.2d", {int32_t(lSeconds / 60), int32_t(lSeconds % 60)});
    return Format(u"%d:%.2d:%.2d", {int32_t(lSeconds / 3600), int32_t(lSeconds / 60 % 60), int32_t(lSeconds % 60)});
}

bool WaitingTabVisible(bool lUseWaitingList, bool lIsHost, int lCount) {
    return lUseWaitingList && lIsHost && lCount > 0;
}

bool ListEntrySeen(bool lSideMenuOpenOnAttendees, bool lTabActive) {
    return lSideMenuOpenOnAttendees && lTabActive;
}
