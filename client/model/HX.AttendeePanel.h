// What the attendee panel and its rows show, from the logic's answers about one attendee or the lists:
// the group an attendee stands in, group and tab captions, the row's microphone, video, terminal and name,
// the waiting row's device, decision and waiting time, and when the panel's tabs show.
#pragma once

#include <cstdint>

#include "common/vxCommonSysInfo.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

enum TAttendeeTerminalType : uint8_t;

// In the order the groups stand in the tree (their rank is the ordinal + 1).
enum TAttendeeGroup : uint8_t { agHost, agPresenter, agParticipant, agDialIn, agRoomSystem };
inline constexpr int cAttendeeGroupCount = 5;

// A presenter that is a room system stands with the room systems; a participant on a dial-in line with the
// dial-in users.
TAttendeeGroup AttendeeGroupOf(TUserLevel lLevel, bool lIsRoomSystem, bool lIsDialIn);
int AttendeeGroupRank(TAttendeeGroup lGroup);
// The untranslated caption ("Dial in User"), the message id of its translation.
String AttendeeGroupName(TAttendeeGroup lGroup);
// "Participants (2)" from the translated caption.
String AttendeeGroupCaption(const String& lTranslatedName, int lCount);
// The attendee tab from its translated caption: "Attendees (3)", the caption alone without attendees.
String AttendeeTabText(const String& lTranslatedName, int lTotal);
// The raise-hand and waiting-list tabs: "Raised Hands (n)", also for 0.
String ListTabText(const String& lTranslatedName, int lCount);
// DNs compare without regard to case everywhere in the panel.
bool SameUserDN(const String& a, const String& b);
// The order of DNs that SameUserDN holds equal, for maps keyed by DN.
struct TUserDNLess {
    bool operator()(const String& a, const String& b) const { return CompareText(a, b) < 0; }
};

// ---------------------------------------------------------------- attendee row

enum TAttendeeRowType : uint8_t { artAttendee, artRaiseHand };
enum TAttendeeRowAudioState : uint8_t { araVoipMuted, araVoipUnmuted, araCallMuted, araCallUnmuted, araEmpty };

struct TAttendeeRowAudioFacts {
    bool IsSelf = false;
    bool IsRoomSystem = false;
    bool MeetingVoIP = false;       // the meeting's audio is VoIP only
    bool MeetingVoIPtoPSTN = false; // or VoIP plus the call provider
    bool Muted = false, Unmuted = false;
    bool IsVoIPUser = false, AudioAvailable = false;
    bool UserRecording = false, UserPlayback = false;                       // another attendee's devices
    bool MyRecording = false, MyPlayback = false, MyAudioAvailable = false; // the own row's
    bool IsCallUser = false;
    TAudioState CallAudioState = asUnknown;
};
TAttendeeRowAudioState AttendeeRowMicState(const TAttendeeRowAudioFacts& f);
// The image list's picture of the button; empty: the button is hidden.
String AttendeeRowMicImage(TAttendeeRowAudioState lState);
String AttendeeRowVideoImage(TVideoState lState);
String AttendeeRowControlFocusImage(bool lOn);
// Empty: no picture. A room system shows "on" only over encrypted SIPS.
String AttendeeTerminalImage(TAttendeeTerminalType lTerminalType, TRoomSystemProtocolType lProtocol, bool lEncrypted);

struct TAttendeeRowNameFacts {
    String CN, TranslatedCN;
    bool IsCallUser = false, IsDialInUser = false;
    bool CallProviderAvailable = false, CallProviderMuted = false, CallProviderDisconnected = false;
    String CallProviderStatus;
};
// The name label: the name, or for a telephone on the bridge its name and bridge status ("[Mute]").
String AttendeeRowName(const TAttendeeRowNameFacts& f);

// ---------------------------------------------------------------- waiting-room row

// Empty: the device picture is hidden.
String WaitingRowDeviceImage(TvxOperatingSystemType lOS);
// Whole seconds from lCreatedUtc to lNowUtc, 0 when now is not later.
int64_t WaitingSeconds(TDateTime lCreatedUtc, TDateTime lNowUtc);
// "0:07", "59:59", "1:00:00".
String FormatWaitingTime(int64_t lSeconds);

// ---------------------------------------------------------------- tabs and lists

bool WaitingTabVisible(bool lUseWaitingList, bool lIsHost, int lCount);
// A raised hand or a waiting user is seen at once when its tab shows in the open attendee panel.
bool ListEntrySeen(bool lSideMenuOpenOnAttendees, bool lTabActive);

// The room systems show at most this many attendees' video.
inline constexpr size_t cMaxRoomSystemVideoUsers = 6;
