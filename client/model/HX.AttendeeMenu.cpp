/*
 * Decides which items of the attendee menu are shown, enabled and checked. ReadAttendeeMenuFacts
 * asks the logic objects about the selected attendees and collects the answers in a plain struct,
 * with one reader for a single attendee and one for several. AttendeeMenuStates then turns those
 * facts into control states, group by group, without asking the logics again. The remaining
 * functions give the encryption text, the tone file names and a test of device names.
 */
#include "client/model/HX.AttendeeMenu.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "common/vxLanguage.h"

namespace {

TAttendeeMenuFacts ReadOne(const String& lDN) {
    TAttendeeMenuFacts f;
    // An empty lDN stands for no selection. The count is then 0, yet the logics are still asked
    // with the empty name.
    f.Count = lDN.empty() ? 0 : 1;
    TAttendeeLogic& a = *AttendeeLogic();
    TAudioLogic& au = *AudioLogic();
    f.Self = a.IsSelf(lDN);
    f.RoomSystem = a.IsRoomSystemUser(lDN);
    f.TranslatedCN = a.GetTranslatedCN(lDN);
    // Both the user's own audio facts and the general ones are read, because AudioItemsOfOne picks
    // its set by Self.
    f.MyAudioAvailable = au.IsMyAudioAvailable();
    f.AudioAvailable = au.IsAudioAvailable();
    f.AudioPhone = ConferenceLogic()->IsAudioPhone();
    f.DuringDialMe = au.DuringDialMe();
    f.MyAudioMuteEnabled = au.IsMyAudioMuteEnabled();
    f.MyAudioUnmuteEnabled = au.IsMyAudioUnmuteEnabled();
    f.QVPCMuteAvailable = au.IsQVPCMuteAvailable(lDN);
    f.QVPCUnmuteAvailable = au.IsQVPCUnmuteAvailable(lDN);
    f.QVPCHangupAvailable = au.IsQVPCHangupAvailable(lDN);
    // For one attendee the mute and unmute items are enabled by these two facts; ReadMany fills
    // QVPCMuteEnable and QVPCUnmuteEnable for the same purpose.
    f.AudioMuteEnabled = au.IsAudioMuteEnabled(lDN);
    f.AudioUnmuteEnabled = au.IsAudioUnmuteEnabled(lDN);
    f.QVPCHangupEnable = au.IsQVPCHangupEnable(lDN);
    f.AudioSettingsEnable = au.IsAudioSettingsEnable(lDN);
    f.SystemInfoAvailable = a.IsSystemInfoAvailable();
    f.SystemInfoEnabled = a.IsSystemInfoEnabled(lDN);
    f.NetworkToolsAvailable = a.IsNetworkToolsAvailable();
    f.NetworkToolsEnabled = a.IsNetworkToolsEnabled(lDN);
    f.ChatAvailable = ChatLogic()->IsChatAvailable();
    f.NewChatEnable = ChatLogic()->IsNewChatEnable(lDN);
    f.RaiseHandAvailable = a.IsRaiseHandAvailable();
    f.DownHandEnabled = a.IsDownHandEnabled(lDN);
    f.MakeEnabled = a.IsMakeEnabled(lDN);
    f.ChangePrivilegesEnabled = a.IsChangePrivilegesEnabled(lDN);
    f.MyUserLevelHost = a.IsMyUserLevelHost();
    f.LevelParticipant = a.IsUserLevelParticipant(lDN);
    f.LevelPresenter = a.IsUserLevelPresenter(lDN);
    f.LevelHost = a.IsUserLevelHost(lDN);
    f.ExpelEnabled = a.IsExpelEnabled(lDN);
    f.ChangeScreenNameEnabled = a.IsChangeScreenNameEnabled(lDN);
    f.ControlRoomSystemVideoEnabled = a.IsControlRoomSystemVideoEnabled(lDN);
    f.ControlRoomSystemMicEnabled = a.IsControlRoomSystemMicEnabled(lDN);
    f.RoomSystemConnectionStatusEnabled = a.IsRoomSystemConnectionStatusEnabled(lDN);
    f.ControlRoomSystemShareEnabled = a.IsControlRoomSystemShareEnabled(lDN);
    f.RoomSystemShareStateEnabled = a.IsRoomSystemShareStateEnabled(lDN);
    f.ControlRoomSystemSendDtmfEnabled = a.IsControlRoomSystemSendDtmfEnabled(lDN);
    f.DisconnectRoomSystemEnabled = a.IsDisconnectRoomSystemEnabled(lDN);
    f.VideoState = a.GetUserVideoState(lDN);
    f.AudioState = a.GetUserAudioState(lDN);
    // The video logic may be absent. The video facts then keep the values of a fresh
    // TAttendeeMenuFacts.
    if (HasVideoLogic()) {
        TVideoLogic& v = *VideoLogic();
        // The user's own video has its own test. For someone else, video must be available and the
        // attendee must not be call-only, otherwise VideoItems hides the four video items.
        f.VideoAvailable = f.Self ? v.IsMyVideoAvailable() : v.IsVideoAvailable() && !a.IsCallOnlyUser(lDN);
        f.VideoFloatEnable = v.IsVideoFloatEnable(lDN);
        f.VideoDockEnable = v.IsVideoDockEnable(lDN);
        f.VideoSettingsEnable = v.IsVideoSettingsEnable(lDN);
        f.VideoActivePictureEnable = v.IsVideoActivePictureEnable(lDN);
        f.ExcludeFollowLayout = v.GetExcludeFollowLayout(lDN);
    }
    return f;
}

// Needs at least one name, because the levels are read from lDNs[0]; ReadAttendeeMenuFacts calls
// it only for two or more. The list overloads give one answer for the whole selection. Self,
// RoomSystem, TranslatedCN and the video and audio states are not read, and the menu builders use
// them only for a single attendee.
TAttendeeMenuFacts ReadMany(const TStringDynArray& lDNs) {
    TAttendeeMenuFacts f;
    f.Count = lDNs.size();
    TAttendeeLogic& a = *AttendeeLogic();
    TAudioLogic& au = *AudioLogic();
    f.AudioAvailable = au.IsAudioAvailable();
    f.AudioPhone = ConferenceLogic()->IsAudioPhone();
    f.AudioSettingsEnable = au.IsAudioSettingsEnable(lDNs);
    f.QVPCMuteAvailable = au.IsQVPCMuteAvailable(lDNs);
    f.QVPCUnmuteAvailable = au.IsQVPCUnmuteAvailable(lDNs);
    f.QVPCHangupAvailable = au.IsQVPCHangupAvailable(lDNs);
    f.QVPCMuteEnable = au.IsQVPCMuteEnable(lDNs);
    f.QVPCUnmuteEnable = au.IsQVPCUnmuteEnable(lDNs);
    f.QVPCHangupEnable = au.IsQVPCHangupEnable(lDNs);
    f.SystemInfoAvailable = a.IsSystemInfoAvailable();
    f.SystemInfoEnabled = a.IsSystemInfoEnabled(lDNs);
    f.NetworkToolsAvailable = a.IsNetworkToolsAvailable();
    f.NetworkToolsEnabled = a.IsNetworkToolsEnabled(lDNs);
    f.ChatAvailable = ChatLogic()->IsChatAvailable();
    f.NewChatEnable = ChatLogic()->IsNewChatEnable(lDNs);
    f.RaiseHandAvailable = a.IsRaiseHandAvailable();
    f.DownHandEnabled = a.IsDownHandEnabled(lDNs);
    f.MakeEnabled = a.IsMakeEnabled(lDNs);
    f.ChangePrivilegesEnabled = a.IsChangePrivilegesEnabled(lDNs);
    // The level marks follow the first name in the list: with a participant first and a host
    // second, the participant item is checked.
    f.LevelParticipant = a.IsUserLevelParticipant(lDNs[0]);
    f.LevelPresenter = a.IsUserLevelPresenter(lDNs[0]);
    f.LevelHost = a.IsUserLevelHost(lDNs[0]);
    f.ExpelEnabled = a.IsExpelEnabled(lDNs);
    f.ChangeScreenNameEnabled = a.IsChangeScreenNameEnabled(lDNs);
    f.ControlRoomSystemVideoEnabled = a.IsControlRoomSystemVideoEnabled(lDNs);
    f.ControlRoomSystemMicEnabled = a.IsControlRoomSystemMicEnabled(lDNs);
    f.RoomSystemConnectionStatusEnabled = a.IsRoomSystemConnectionStatusEnabled(lDNs);
    f.ControlRoomSystemShareEnabled = a.IsControlRoomSystemShareEnabled(lDNs);
    f.RoomSystemShareStateEnabled = a.IsRoomSystemShareStateEnabled(lDNs);
    f.ControlRoomSystemSendDtmfEnabled = a.IsControlRoomSystemSendDtmfEnabled(lDNs);
    f.DisconnectRoomSystemEnabled = a.IsDisconnectRoomSystemEnabled(lDNs);
    // ExcludeFollowLayout is not read for several attendees; VideoItems keeps its menu item hidden
    // in any case.
    if (HasVideoLogic()) {
        TVideoLogic& v = *VideoLogic();
        f.VideoAvailable = v.IsVideoAvailable();
        f.VideoFloatEnable = v.IsVideoFloatEnable(lDNs);
        f.VideoDockEnable = v.IsVideoDockEnable(lDNs);
        f.VideoSettingsEnable = v.IsVideoSettingsEnable(lDNs);
        f.VideoActivePictureEnable = v.IsVideoActivePictureEnable(lDNs);
    }
    return f;
}

// Sets an item's visibility and answers it, so a separator can follow its group.
struct TMenuStates {
    TControlStates S;
    bool Show(const char16_t* lItem, bool lVisible) {
        S.SetVisible(lItem, lVisible);
        return lVisible;
    }
    void Enable(const char16_t* lItem, bool lEnabled) { S.SetEnabled(lItem, lEnabled); }
    void Check(const char16_t* lItem, bool lChecked) { S.SetChecked(lItem, lChecked); }
};

void VideoItems(TMenuStates& m, const TAttendeeMenuFacts& f) {
    const bool v = f.VideoAvailable;
    bool any = m.Show(u"MenuItemVideoFloat", v && f.VideoFloatEnable);
    // Show stands to the left of || so that it runs for each item. With the operands swapped, a
    // first visible item would end the evaluation and the later items would keep their old state.
    // The other groups use the same order.
    any = m.Show(u"MenuItemVideoDock", v && f.VideoDockEnable) || any;
    any = m.Show(u"MenuItemVideoSettings", v && f.VideoSettingsEnable) || any;
    any = m.Show(u"MenuItemVideoActivePicture", v && f.VideoActivePictureEnable) || any;
    m.Show(u"MenuItemExcludeFollowLayout", false);
    m.Check(u"MenuItemExcludeFollowLayout", f.ExcludeFollowLayout);
    // Several attendees get no video separator, even when some of the video items are visible.
    m.Show(u"MenuItemSeparatorVideo", f.Count > 1 ? false : any);
}

void SystemAndRemoteItems(TMenuStates& m, const TAttendeeMenuFacts& f) {
    // An item needs both facts: the feature is available at all, and it is enabled for the chosen
    // attendees.
    bool sys = m.Show(u"MenuItemSystemInfo", f.SystemInfoAvailable && f.SystemInfoEnabled);
    sys = m.Show(u"MenuItemNetworkTools", f.NetworkToolsAvailable && f.NetworkToolsEnabled) || sys;
    m.Show(u"MenuItemSeparatorSystem", sys);
    // Disabled only when the single attendee is the user. Self is not read for several, so the
    // count is tested first.
    m.Enable(u"MenuItemStopAllTests", f.Count > 1 || !f.Self);
    bool remote = m.Show(u"MenuItemChat", f.ChatAvailable && f.NewChatEnable);
    remote = m.Show(u"MenuItemRemoteFileAccess", f.RemoteFileAccessAvailable && f.RemoteFileAccessEnable) || remote;
    remote = m.Show(u"MenuItemRemoteControl", f.RemoteControlAvailable && f.RemoteControlEnable) || remote;
    m.Show(u"MenuItemSeparatorRemote", remote);
}

void UserItems(TMenuStates& m, const TAttendeeMenuFacts& f) {
    const bool many = f.Count > 1;
    bool user = m.Show(u"MenuItemHandDown", f.RaiseHandAvailable && f.DownHandEnabled);
    // Kept in a variable of its own because it decides a separator below as well as counting
    // towards the user group.
    const bool make = m.Show(u"MenuItemMake", f.MakeEnabled);
    user = make || user;
    // A single room system gets no privileges item. For several attendees RoomSystem is not read,
    // so ChangePrivilegesEnabled alone decides.
    const bool privileges = m.Show(u"MenuItemMakePrivileges", f.ChangePrivilegesEnabled && (many || !f.RoomSystem));
    m.Show(u"MenuItemMakeSeparator", privileges);
    m.Show(u"MenuItemSeperatorMake", make);
    user = privileges || user;
    // Offered only to a host who has selected just himself or herself and is not a room system.
    user = m.Show(u"MenuItemPrivileges", !many && f.Self && f.MyUserLevelHost && !f.RoomSystem) || user;
    m.Check(u"MenuItemMakeParticipant", f.LevelParticipant);
    m.Check(u"MenuItemMakePresenter", f.LevelPresenter);
    m.Check(u"MenuItemMakeHost", f.LevelHost);
    user = m.Show(u"MenuItemExpel", f.ExpelEnabled) || user;
    user = m.Show(u"MenuItemChangeScreenName", f.ChangeScreenNameEnabled) || user;
    m.Show(u"MenuItemSeparatorUser", user);
}

void RoomSystemItems(TMenuStates& m, const TAttendeeMenuFacts& f) {
    const bool many = f.Count > 1;
    const bool video = f.ControlRoomSystemVideoEnabled;
    for (const char16_t* item : {u"MenuItemIOPlayVideo", u"MenuItemIOPauseVideo", u"MenuItemIOStopVideo"})
        m.Show(item, video);
    m.Show(u"MenuItemIOSeparatorVideo", video);
    const bool mic = f.ControlRoomSystemMicEnabled;
    m.Show(u"MenuItemIOUnmuteAudio", mic);
    m.Show(u"MenuItemIOMuteAudio", mic);
    m.Show(u"MenuItemIOSeparatorAudio", mic);
    // VideoState and AudioState belong to one attendee. For several, the five items are left
    // without an enabled state from here, and only their visibility is set.
    if (!many) {
        // Play is open unless the video is already playing, while pause and stop need it to be
        // playing. In any state other than vsPlaying, only play is enabled.
        m.Enable(u"MenuItemIOPlayVideo", f.VideoState != vsPlaying);
        m.Enable(u"MenuItemIOPauseVideo", f.VideoState == vsPlaying);
        m.Enable(u"MenuItemIOStopVideo", f.VideoState == vsPlaying);
        // Each audio item is disabled only in the state it would lead to, so a state that is
        // neither asMuted nor asUnmuted leaves both enabled.
        m.Enable(u"MenuItemIOUnmuteAudio", f.AudioState != asUnmuted);
        m.Enable(u"MenuItemIOMuteAudio", f.AudioState != asMuted);
    }
    bool status = m.Show(u"MenuItemIOEncryptionStatus", f.RoomSystemConnectionStatusEnabled);
    // The on and off marks are set only when the share item is visible, and then exactly one of
    // them is checked.
    if (m.Show(u"MenuItemIOShare", f.ControlRoomSystemShareEnabled)) {
        status = true;
        m.Check(u"MenuItemIOShareOn", f.RoomSystemShareStateEnabled);
        m.Check(u"MenuItemIOShareOff", !f.RoomSystemShareStateEnabled);
    }
    // One attendee: a host looking at a room system may send tones; several: each must allow it.
    status =
        m.Show(u"MenuItemIODTMF", many ? f.ControlRoomSystemSendDtmfEnabled : f.DisconnectRoomSystemEnabled) || status;
    m.Show(u"MenuItemIOSeparatorEncryption", status);
    // The inner Show runs first and its answer becomes the separator's visibility, as this group
    // has a single item.
    m.Show(u"MenuItemIOSeparatorHangUp", m.Show(u"MenuItemIOHangUp", f.DisconnectRoomSystemEnabled));
}

void AudioItemsOfOne(TMenuStates& m, const TAttendeeMenuFacts& f) {
    bool settings = false, mute = false;
    if (f.Self) {
        // At this point settings says only that the audio allows it; the further conditions are
        // added after the branches. Audio by phone rules the settings out for the user and for
        // others alike.
        settings = f.MyAudioAvailable && !f.AudioPhone;
        // The user's own mute, unmute and hang-up items appear together, and only while
        // DuringDialMe holds. The enabled states come from separate facts, so a visible item may
        // still be grey.
        mute = m.Show(u"MenuItemQVPCMute", f.DuringDialMe);
        m.Show(u"MenuItemQVPCUnmute", f.DuringDialMe);
        m.Show(u"MenuItemQVPCHangup", f.DuringDialMe);
        m.Enable(u"MenuItemQVPCMute", f.MyAudioMuteEnabled);
        m.Enable(u"MenuItemQVPCUnmute", f.MyAudioUnmuteEnabled);
    } else {
        settings = f.AudioAvailable && !f.AudioPhone;
        mute = m.Show(u"MenuItemQVPCMute", f.QVPCMuteAvailable);
        m.Show(u"MenuItemQVPCUnmute", f.QVPCUnmuteAvailable);
        m.Show(u"MenuItemQVPCHangup", f.QVPCHangupAvailable);
        m.Enable(u"MenuItemQVPCMute", f.AudioMuteEnabled);
        m.Enable(u"MenuItemQVPCUnmute", f.AudioUnmuteEnabled);
    }
    m.Enable(u"MenuItemQVPCHangup", f.QVPCHangupEnable);
    // From here settings means that the item is really shown, which is what the separator needs. A
    // room system gets no audio settings item.
    settings = m.Show(u"MenuItemAudioSettings", settings && f.AudioSettingsEnable && !f.RoomSystem);
    // Unmute and hang-up have no say in the separator.
    m.Show(u"MenuItemSeparatorAudio", settings || mute);
}

void AudioItemsOfMany(TMenuStates& m, const TAttendeeMenuFacts& f) {
    // The arguments are evaluated before the outer call, so the settings item is set first and the
    // separator copies its visibility. The mute, unmute and hang-up items do not affect it.
    m.Show(u"MenuItemSeparatorAudio",
           m.Show(u"MenuItemAudioSettings", f.AudioAvailable && !f.AudioPhone && f.AudioSettingsEnable));
    m.Show(u"MenuItemQVPCMute", f.QVPCMuteAvailable);
    m.Show(u"MenuItemQVPCUnmute", f.QVPCUnmuteAvailable);
    m.Show(u"MenuItemQVPCHangup", f.QVPCHangupAvailable);
    // These enable facts cover the whole selection and come from ReadMany.
    m.Enable(u"MenuItemQVPCMute", f.QVPCMuteEnable);
    m.Enable(u"MenuItemQVPCUnmute", f.QVPCUnmuteEnable);
    m.Enable(u"MenuItemQVPCHangup", f.QVPCHangupEnable);
}

bool IsWordCharacter(char16_t c) {
    // Lower-case ASCII letters are not listed because the caller passes upper-cased text.
    // Everything above 0x7F counts as part of a word, so an accented letter beside a match rules
    // it out.
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c > 0x7F;
}

} // namespace

TAttendeeMenuFacts ReadAttendeeMenuFacts(const TStringDynArray& lUserDNs) {
    // No selection and a single one share ReadOne, which leaves ReadMany with two names or more.
    if (lUserDNs.size() > 1) return ReadMany(lUserDNs);
    return ReadOne(lUserDNs.empty() ? String() : lUserDNs[0]);
}

// Works from the facts alone, so it can be run with a hand-filled struct and no logic objects. A
// count of 0 is treated like a single attendee: the name item is shown and the single audio rules
// apply.
TControlStates AttendeeMenuStates(const TAttendeeMenuFacts& f) {
    TMenuStates m;
    const bool many = f.Count > 1;
    m.Show(u"MenuItemName", !many);
    if (!many) m.S.SetText(u"MenuItemName", f.TranslatedCN);
    VideoItems(m, f);
    if (many)
        AudioItemsOfMany(m, f);
    else
        AudioItemsOfOne(m, f);
    SystemAndRemoteItems(m, f);
    UserItems(m, f);
    RoomSystemItems(m, f);
    // S is a member and not a local variable, so without the move the return would copy it.
    return std::move(m.S);
}

// The parts are translated one by one and joined. The ampersand is doubled because a caption that
// takes a single one as a shortcut mark shows two as one. Untranslated, ptSIP without encryption
// gives "SIP && RTP".
String EncryptionStatusText(TRoomSystemProtocolType lProtocol, bool lEncrypted) {
    String protocol;
    switch (lProtocol) {
    case ptSIP:
        protocol = Tr(u"SIP");
        break;
    case ptSIPS:
        protocol = Tr(u"SIP over TLS");
        break;
    case ptH323:
        protocol = Tr(u"H323");
        break;
    default:
        protocol = Tr(u"Unknown protocol");
    }
    if (lEncrypted) return protocol + u" && " + Tr(u"SRTP") + u" / " + Tr(u"AES 128bit SHA1");
    return protocol + u" && " + Tr(u"RTP");
}

String DtmfSoundFileName(const String& lKey) {
    if (lKey.empty()) return {};
    // Only the first character counts: "5" gives dtmf5.wav, and "12" gives dtmf1.wav. An empty
    // key, or one that starts with anything but a digit, # or *, gives an empty name.
    const char16_t c = lKey[0];
    if (c == u'#') return u"dtmfPound.wav";
    if (c == u'*') return u"dtmfStar.wav";
    if (c >= u'0' && c <= u'9') return u"dtmf" + String(1, c) + u".wav";
    return {};
}

// Looks for the listed words as whole words, ignoring case. "CORPORATION" contains the
// three-letter one at position 6, but the R before it rules that match out.
bool IsCaptureCardName(const String& lDeviceName) {
    const String name = AnsiUpperCase(lDeviceName);
    for (const String word : {u"DECKLINK", u"ATI", u"OSPREY"})
        for (size_t at = name.find(word); at != String::npos; at = name.find(word, at + 1)) {
            const size_t end = at + word.size();
            // Either end of the name counts as a word boundary. Those tests come first, which
            // keeps the index from going below 0 or reaching past the last character.
            if ((at == 0 || !IsWordCharacter(name[at - 1])) && (end == name.size() || !IsWordCharacter(name[end])))
                return true;
        }
    return false;
}
