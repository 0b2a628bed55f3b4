// The attendee context menu's rules: which items show, which are enabled or checked, for one attendee or a
// selection, worked out from the logic's answers; the menu only applies them. Also the texts of the small
// attendee pop-ups (room-system connection status, key-tone sound files, capture-card names).
#pragma once

#include <cstdint>

#include "client/model/HX.MainWindow.Controls.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Types.h"

// The logic's answers for the attendees the menu acts on, read once per opening. With one attendee the
// predicates are the single forms, with several their list forms. Answers of logic that does not exist in
// this client yet (video and share logic) stay false.
struct TAttendeeMenuFacts {
    size_t Count = 0; // attendees acted on; 0 is the form for one empty DN
    bool Self = false;
    bool RoomSystem = false;
    String TranslatedCN;

    // video
    bool VideoAvailable = false; // own: my video available; others: video available and not call-only
    bool VideoFloatEnable = false, VideoDockEnable = false, VideoSettingsEnable = false;
    bool VideoActivePictureEnable = false, ExcludeFollowLayout = false;

    // audio
    bool MyAudioAvailable = false, AudioAvailable = false, AudioPhone = false;
    bool DuringDialMe = false;
    bool MyAudioMuteEnabled = false, MyAudioUnmuteEnabled = false;
    bool QVPCMuteAvailable = false, QVPCUnmuteAvailable = false, QVPCHangupAvailable = false;
    bool AudioMuteEnabled = false, AudioUnmuteEnabled = false; // others, single form
    bool QVPCMuteEnable = false, QVPCUnmuteEnable = false, QVPCHangupEnable = false;
    bool AudioSettingsEnable = false;

    // system
    bool SystemInfoAvailable = false, SystemInfoEnabled = false;
    bool NetworkToolsAvailable = false, NetworkToolsEnabled = false;

    // remote
    bool ChatAvailable = false, NewChatEnable = false;
    bool RemoteFileAccessAvailable = false, RemoteFileAccessEnable = false;
    bool RemoteControlAvailable = false, RemoteControlEnable = false;

    // user (role checks from the first DN with several)
    bool RaiseHandAvailable = false, DownHandEnabled = false;
    bool MakeEnabled = false, ChangePrivilegesEnabled = false;
    bool MyUserLevelHost = false;
    bool LevelParticipant = false, LevelPresenter = false, LevelHost = false;
    bool ExpelEnabled = false, ChangeScreenNameEnabled = false;

    // room systems
    bool ControlRoomSystemVideoEnabled = false, ControlRoomSystemMicEnabled = false;
    bool RoomSystemConnectionStatusEnabled = false, ControlRoomSystemShareEnabled = false;
    bool RoomSystemShareStateEnabled = false;
    bool ControlRoomSystemSendDtmfEnabled = false, DisconnectRoomSystemEnabled = false;
    TVideoState VideoState = vsUnknown;
    TAudioState AudioState = asUnknown;
};

// Reads the answers from the logic singletons (main thread).
TAttendeeMenuFacts ReadAttendeeMenuFacts(const TStringDynArray& lUserDNs);

// The states of the menu's items, by their names ("MenuItemName", "MenuItemStopAllTests", ...).
TControlStates AttendeeMenuStates(const TAttendeeMenuFacts& lFacts);
// Whether the hosted pop-ups are given the DN before the menu opens.
inline bool AttendeeMenuInitializesFrames(const TStringDynArray& lUserDNs) {
    return lUserDNs.size() == 1 && !lUserDNs[0].empty();
}

// "SIP over TLS && SRTP / AES 128bit SHA1", "H323 && RTP", ...
String EncryptionStatusText(TRoomSystemProtocolType lProtocol, bool lEncrypted);

// The confirmation sound of a key: "dtmf0.wav" … "dtmf9.wav", "dtmfPound.wav", "dtmfStar.wav", or empty
// for any other first character.
String DtmfSoundFileName(const String& lKey);

// A camera name that names a capture card: DeckLink, ATI or Osprey as a whole word in any letter case.
bool IsCaptureCardName(const String& lDeviceName);
