/*
 * Checks the menu rules by feeding hand-built facts to AttendeeMenuStates, so the tests themselves
 * never ask the logic singletons. Everything supplies a generous starting set, RoomSystem turns it
 * into a room system's, and the table cases adjust the result where they need to. The loop under
 * the table computes the states once per case and looks up the expected ones through Get. Two
 * shorter tests cover the name item together with the frame check, and the pop-up texts.
 */
#include "client/model/HX.AttendeeMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A host's view of a meeting where every feature is on.
TAttendeeMenuFacts Everything(size_t lCount) {
    // Video, QVPC, remote file and remote control facts keep their false defaults, as does Self. A
    // case that needs one of them sets it itself, so a new expectation on those items has to bring
    // its own facts.
    TAttendeeMenuFacts f;
    f.Count = lCount;
    f.TranslatedCN = u"Bob";
    f.AudioAvailable = f.MyAudioAvailable = f.AudioSettingsEnable = true;
    f.SystemInfoAvailable = f.SystemInfoEnabled = true;
    f.NetworkToolsAvailable = f.NetworkToolsEnabled = true;
    f.ChatAvailable = f.NewChatEnable = true;
    f.RaiseHandAvailable = f.DownHandEnabled = true;
    f.MakeEnabled = f.ChangePrivilegesEnabled = f.ExpelEnabled = f.ChangeScreenNameEnabled = true;
    f.MyUserLevelHost = true;
    return f;
}

// Builds on Everything(1) on purpose: the ordinary attendee facts stay on, so an expectation such
// as MenuItemAudioSettings being hidden shows that RoomSystem hides it, not that
// AudioSettingsEnable was missing. Share and key-tone facts stay false here.
TAttendeeMenuFacts RoomSystem(TVideoState lVideo, TAudioState lAudio) {
    TAttendeeMenuFacts f = Everything(1);
    f.RoomSystem = true;
    f.ControlRoomSystemVideoEnabled = f.ControlRoomSystemMicEnabled = true;
    f.RoomSystemConnectionStatusEnabled = f.DisconnectRoomSystemEnabled = true;
    f.VideoState = lVideo;
    f.AudioState = lAudio;
    return f;
}

// One expected state of one item. A case may list the same item twice with different properties,
// as MenuItemQVPCMute does for visible and enabled.
struct TExpect {
    const char16_t* Item;
    TControlProperty Property;
    bool Value;
};

// Facts is a function, not a value, so a case can start from a helper, change single fields and
// hand over the result when the loop reaches it.
struct TCase {
    const char* Name;
    std::function<TAttendeeMenuFacts()> Facts;
    std::vector<TExpect> Expected;
};

constexpr auto V = TControlProperty::Visible;
constexpr auto E = TControlProperty::Enabled;
constexpr auto C = TControlProperty::Checked;

// Returns an optional so that a state that comes back empty stays distinct from false. An empty
// optional equals neither true nor false, so such a state fails the case even where false is
// expected.
std::optional<bool> Get(const TControlStates& s, const TExpect& e) {
    switch (e.Property) {
    case TControlProperty::Visible:
        return s.Visible(e.Item);
    case TControlProperty::Enabled:
        return s.Enabled(e.Item);
    default:
        return s.Checked(e.Item);
    }
}

} // namespace

TEST(AttendeeMenu, ItemsFollowTheSelection) {
    const TCase cases[] = {
        {"own row",
         [] {
             // Self is the only difference from the next case, so the pair isolates it:
             // MenuItemPrivileges shows on the own row alone, and MenuItemStopAllTests is disabled
             // there but enabled for another attendee.
             TAttendeeMenuFacts f = Everything(1);
             f.Self = true;
             return f;
         },
         {{u"MenuItemName", V, true},
          {u"MenuItemNetworkTools", V, true},
          {u"MenuItemSeparatorSystem", V, true},
          {u"MenuItemStopAllTests", E, false},
          {u"MenuItemPrivileges", V, true}}},
        {"another attendee",
         [] { return Everything(1); },
         {{u"MenuItemStopAllTests", E, true}, {u"MenuItemPrivileges", V, false}, {u"MenuItemAudioSettings", V, true}}},
        {"two attendees",
         [] {
             // Self is set although two attendees are selected. The privileges item is still
             // expected hidden and the stop item enabled, unlike the own row with Count 1. The
             // video separator is expected hidden even while MenuItemVideoFloat shows.
             TAttendeeMenuFacts f = Everything(2);
             f.Self = true;
             f.VideoAvailable = f.VideoFloatEnable = true;
             return f;
         },
         {{u"MenuItemName", V, false},
          {u"MenuItemSeparatorVideo", V, false},
          {u"MenuItemVideoFloat", V, true},
          {u"MenuItemPrivileges", V, false},
          {u"MenuItemStopAllTests", E, true},
          {u"MenuItemNetworkTools", V, true}}},
        {"a room system playing video",
         [] { return RoomSystem(vsPlaying, asUnmuted); },
         {{u"MenuItemIOPlayVideo", E, false},
          {u"MenuItemIOPauseVideo", E, true},
          {u"MenuItemIOStopVideo", E, true},
          {u"MenuItemIOSeparatorVideo", V, true},
          {u"MenuItemIOMuteAudio", E, true},
          {u"MenuItemIOUnmuteAudio", E, false},
          {u"MenuItemIODTMF", V, true},
          {u"MenuItemIOHangUp", V, true},
          {u"MenuItemAudioSettings", V, false},
          {u"MenuItemMakePrivileges", V, false}}},
        {"a muted room system",
         [] { return RoomSystem(vsStopped, asMuted); },
         {{u"MenuItemIOMuteAudio", E, false},
          {u"MenuItemIOUnmuteAudio", E, true},
          {u"MenuItemIOPlayVideo", E, true},
          {u"MenuItemIOPauseVideo", E, false}}},
        {"a room system's share",
         [] {
             // RoomSystemShareStateEnabled stays false, which is what puts the check mark on
             // MenuItemIOShareOff and leaves MenuItemIOShareOn without one.
             TAttendeeMenuFacts f = RoomSystem(vsPlaying, asMuted);
             f.ControlRoomSystemShareEnabled = true;
             return f;
         },
         {{u"MenuItemIOShare", V, true}, {u"MenuItemIOShareOn", C, false}, {u"MenuItemIOShareOff", C, true}}},
        {"two room systems: tones by their own rule, no enabled states",
         [] {
             // The single room system above expects MenuItemIODTMF visible with
             // ControlRoomSystemSendDtmfEnabled still false. With two of them that fact is set
             // here, and the disconnect fact that RoomSystem turned on is cleared so that the
             // hang-up item and its separator disappear together.
             TAttendeeMenuFacts f = RoomSystem(vsPlaying, asMuted);
             f.Count = 2;
             f.ControlRoomSystemSendDtmfEnabled = true;
             f.DisconnectRoomSystemEnabled = false;
             return f;
         },
         {{u"MenuItemIODTMF", V, true}, {u"MenuItemIOHangUp", V, false}, {u"MenuItemIOSeparatorHangUp", V, false}}},
        {"a dialled-in attendee",
         [] {
             // QVPCMuteAvailable shows the mute item and AudioMuteEnabled, the single form, is
             // what can enable it, as the list form QVPCMuteEnable stays false. The separator must
             // stay although the audio settings item is gone.
             TAttendeeMenuFacts f = Everything(1);
             f.AudioSettingsEnable = false;
             f.QVPCMuteAvailable = f.QVPCHangupAvailable = true;
             f.AudioMuteEnabled = f.QVPCHangupEnable = true;
             return f;
         },
         {{u"MenuItemQVPCMute", V, true},
          {u"MenuItemQVPCMute", E, true},
          {u"MenuItemQVPCUnmute", V, false},
          {u"MenuItemAudioSettings", V, false},
          {u"MenuItemSeparatorAudio", V, true}}},
        {"nothing offered",
         [] {
             // Starts from the defaults instead of Everything, with Count 1 because 0 stands for
             // the empty DN. No separator may be left standing without items around it.
             TAttendeeMenuFacts f;
             f.Count = 1;
             return f;
         },
         {{u"MenuItemSeparatorVideo", V, false},
          {u"MenuItemSeparatorAudio", V, false},
          {u"MenuItemSeparatorSystem", V, false},
          {u"MenuItemSeparatorRemote", V, false},
          {u"MenuItemSeparatorUser", V, false},
          {u"MenuItemIOSeparatorEncryption", V, false},
          {u"MenuItemExcludeFollowLayout", V, false}}},
    };
    for (const TCase& c : cases) {
        // Names the case in the output of a failing check, since the checks of all cases share one
        // line.
        SCOPED_TRACE(c.Name);
        const TControlStates states = AttendeeMenuStates(c.Facts());
        for (const TExpect& e : c.Expected)
            EXPECT_EQ(Get(states, e), e.Value) << UTF8Encode(e.Item) << " property " << int(e.Property);
    }
}

// The name is set for a single attendee only; with three, the text must be absent, not merely
// empty. The frame check needs exactly one DN, and that one not empty.
TEST(AttendeeMenu, TheNameItemCarriesTheAttendeesName) {
    EXPECT_EQ(AttendeeMenuStates(Everything(1)).Text(u"MenuItemName"), String(u"Bob"));
    EXPECT_FALSE(AttendeeMenuStates(Everything(3)).Text(u"MenuItemName").has_value());
    EXPECT_FALSE(AttendeeMenuInitializesFrames({u"a", u"b"}));
    EXPECT_FALSE(AttendeeMenuInitializesFrames({u""}));
    EXPECT_TRUE(AttendeeMenuInitializesFrames({u"a"}));
}

// Protocol and encryption are worded independently: ptAuto has no known name, yet its encrypted
// half still reads as SRTP. Key tones give an empty file name for a letter and for an empty key.
TEST(AttendeePopupTexts, ConnectionStatusKeyToneFilesAndCaptureCards) {
    EXPECT_EQ(EncryptionStatusText(ptSIPS, true), u"SIP over TLS && SRTP / AES 128bit SHA1");
    EXPECT_EQ(EncryptionStatusText(ptH323, false), u"H323 && RTP");
    EXPECT_EQ(EncryptionStatusText(ptSIP, false), u"SIP && RTP");
    EXPECT_EQ(EncryptionStatusText(ptAuto, true), u"Unknown protocol && SRTP / AES 128bit SHA1");

    const std::pair<const char16_t*, const char16_t*> tones[] = {{u"#", u"dtmfPound.wav"},
                                                                 {u"*", u"dtmfStar.wav"},
                                                                 {u"0", u"dtmf0.wav"},
                                                                 {u"9", u"dtmf9.wav"},
                                                                 {u"A", u""},
                                                                 {u"", u""}};
    for (const auto& [key, file] : tones)
        EXPECT_EQ(DtmfSoundFileName(key), file) << UTF8Encode(key);

    // The negative names guard the whole-word rule: "CREATIVE" contains "ATI" and "OSPREYS" begins
    // with "OSPREY", yet neither counts. In "Osprey-450e" the hyphen ends the word, so it does.
    const std::pair<const char16_t*, bool> cameras[] = {
        {u"Blackmagic DeckLink Mini Recorder", true},
        {u"decklink", true},
        {u"ATI All-in-Wonder", true},
        {u"Osprey-450e", true},
        {u"Sound Blaster CREATIVE Cam", false},
        {u"Integrated Camera (Lattice)", false},
        {u"OSPREYS", false},
    };
    for (const auto& [name, card] : cameras)
        EXPECT_EQ(IsCaptureCardName(name), card) << UTF8Encode(name);
}
