// The media rules of the main window on the model: frame-rate and resolution menus, the user-level rules
// of the microphone and speaker controls, meters and the copied meeting address.
#include "client/model/HX.MainWindow.Media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

TEST(MainWindowMediaRules, TheFrameRateMenuChecksTheNearestRateAndHidesRatesAboveTheDefaultMaximum) {
    struct Case {
        int32_t Frames;
        int32_t Checked;
    };
    // A tie goes to the smaller rate (22 lies between 20 and 24); 0 lies below the table.
    for (const Case& c : {Case{22, 20}, Case{27, 25}, Case{0, 1}, Case{1, 1}, Case{60, 60}, Case{1000, 60}, Case{-5, 1},
                          Case{9, 8}, Case{45, 40}}) {
        SCOPED_TRACE(c.Frames);
        EXPECT_EQ(NearestFrameRate(c.Frames), c.Checked);
        // A default maximum of 0 means no limit, so all rates must be visible here and only the
        // check mark varies.
        const TControlStates s = FrameRateMenu(c.Frames, 0);
        for (const int32_t rate : cFrameRates) {
            EXPECT_EQ(s.Visible(FrameRateItemName(rate)), true) << rate;
            // Comparing the whole table proves that exactly one rate is checked, not merely that
            // the right one is.
            EXPECT_EQ(s.Checked(FrameRateItemName(rate)), rate == c.Checked) << rate;
            EXPECT_EQ(s.Enabled(FrameRateItemName(rate)), true) << rate;
        }
    }
    // A default maximum of 15 hides 20 to 60; the checked rate stays among those shown.
    const TControlStates s = FrameRateMenu(12, 15);
    for (const int32_t rate : cFrameRates) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(s.Visible(FrameRateItemName(rate)), rate <= 15);
        // No value is expected here rather than false: FrameRateMenu leaves an item alone once it
        // has hidden it.
        if (rate > 15) EXPECT_EQ(s.Checked(FrameRateItemName(rate)), std::nullopt);
    }
    EXPECT_EQ(s.Checked(u"MenuItemFrameRate12"), true);
}

TEST(MainWindowMediaRules, TheResolutionMenuShowsWhatFitsTheAllowedMaximumAndOnlyAHostMayChooseIt) {
    // Passed for a meeting without a maximum, as no table entry is wider or higher than the
    // largest 32-bit value.
    constexpr int32_t cNone = 0x7FFFFFFF;
    struct Case {
        const char* Name;
        TUserLevel Level;
        int32_t AllowedWidth, AllowedHeight;
        // Holds the labels as ResolutionItemText writes them, with spaces around the x; the
        // control states are looked up by ResolutionItemName, which has none.
        std::vector<String> Shown;
    };
    const std::vector<String> all = {u"176 x 144", u"320 x 240", u"352 x 288",  u"640 x 360",  u"640 x 480",
                                     u"720 x 480", u"800 x 600", u"1280 x 720", u"1920 x 1080"};
    const Case cases[] = {
        // 720 x 480 is wider than allowed; 640 x 360 fits both sides.
        {"host, 640 x 480 allowed",
         ulHost,
         640,
         480,
         {u"176 x 144", u"320 x 240", u"352 x 288", u"640 x 360", u"640 x 480"}},
        {"participant, 640 x 480 allowed",
         ulParticipant,
         640,
         480,
         {u"176 x 144", u"320 x 240", u"352 x 288", u"640 x 360", u"640 x 480"}},
        {"presenter, none set", ulPresenter, cNone, cNone, all},
        // Only the height limits: 640 x 360 stays, 640 x 480 is too high.
        {"host, 1280 x 400 allowed", ulHost, 1280, 400, {u"176 x 144", u"320 x 240", u"352 x 288", u"640 x 360"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The current size is 640 x 360, which is in the Shown list of each case, so the check
        // mark is always tested on a visible item.
        const TControlStates s = VideoResolutionControls(c.Level, 640, 360, c.AllowedWidth, c.AllowedHeight);
        EXPECT_EQ(s.Enabled(u"MenuItemMaxVideoResolution"), c.Level == ulHost);
        for (const TVideoResolution& r : cVideoResolutions) {
            const String text = ResolutionItemText(r), name = ResolutionItemName(r);
            SCOPED_TRACE(UTF8Encode(text));
            const bool shown = std::find(c.Shown.begin(), c.Shown.end(), text) != c.Shown.end();
            EXPECT_EQ(s.Visible(name), shown);
            if (!shown) {
                // A resolution that does not fit is hidden and gets no enabled value, for a host
                // as well.
                EXPECT_EQ(s.Enabled(name), std::nullopt);
                continue;
            }
            // A participant sees the allowed range, disabled.
            EXPECT_EQ(s.Enabled(name), c.Level == ulHost);
            EXPECT_EQ(s.Checked(name), r.Width == 640 && r.Height == 360);
        }
    }
}

// A VoIP user with both devices, unmuted, video playing.
TAudioVideoFacts VoIPUser() {
    // The starting point for the tests of AudioVideoControls; each changes only the facts it is
    // about. Fields not named here keep their defaults, so there is no call user, no connected
    // dial-in and no muted speaker.
    TAudioVideoFacts f;
    f.AudioControl = f.VideoControl = f.VideoDevice = f.MyVideoAvailable = true;
    f.VoIPUser = true;
    f.RecordingDevice = f.PlaybackDevice = true;
    f.MyAudioAvailable = true;
    // MicUnmuted drives the menu items and AudioState the picture, so a case that mutes the
    // microphone has to change both.
    f.MicUnmuted = true;
    f.AudioState = asUnmuted;
    f.VideoState = vsPlaying;
    f.AudioVoIP = true;
    return f;
}

TEST(MainWindowMediaRules, TheOwnAudioControlsFollowTheUsersKindDevicesAndMuteStates) {
    struct Expect {
        // The cases fill these fields by position, so their order matters. An empty optional means
        // that the control must have no value, which is not the same as false.
        std::optional<bool> MicButtonVisible, MicMute, MicUnmute, SpeakerVisible, SpeakerMute, SpeakerUnmute, Hangup;
        std::optional<String> MicImage, PhoneImage;
    };
    struct Case {
        const char* Name;
        // Edits a fresh copy of the base facts, so no case sees the changes of another.
        std::function<void(TAudioVideoFacts&)> Change;
        Expect E;
    };
    const Case cases[] = {
        {"VoIP, unmuted",
         [](TAudioVideoFacts&) {},
         {true, true, false, true, true, false, false, u"ImageMicOnEnable", std::nullopt}},
        {"VoIP, muted",
         [](TAudioVideoFacts& f) {
             // All three facts have to move together; with AudioState left alone, the items would
             // change but the picture would still show an open microphone.
             f.MicUnmuted = false;
             f.MicMuted = true;
             f.AudioState = asMuted;
         },
         {true, false, true, true, true, false, false, u"ImageMicOffEnable", std::nullopt}},
        // No microphone: the VoIP microphone button goes and neither microphone item can be chosen.
        {"VoIP, no recording device",
         [](TAudioVideoFacts& f) { f.RecordingDevice = false; },
         {false, false, false, true, true, false, false, u"ImageMicOnEnable", std::nullopt}},
        {"VoIP, speaker muted",
         [](TAudioVideoFacts& f) { f.SpeakerMuted = true; },
         {true, true, false, true, false, true, false, u"ImageMicOnEnable", std::nullopt}},
        {"VoIP, no speaker device",
         [](TAudioVideoFacts& f) { f.PlaybackDevice = false; },
         {false, false, false, false, false, false, false, u"ImageMicOnEnable", std::nullopt}},
        // A dial-in call user without audio keeps both microphone items disabled.
        {"call user dialled in without audio",
         [](TAudioVideoFacts& f) {
             // Must be cleared, because a user who is also a VoIP user is handled as one and would
             // never reach the phone picture.
             f.VoIPUser = false;
             f.CallUser = true;
             // MicUnmuted is still true from the base facts, so this flag alone keeps the mute
             // item disabled.
             f.DialNoAudio = true;
             // Enables the hang-up item; the next case leaves it out and expects the item disabled
             // although the user is a call user.
             f.DialConnected = true;
         },
         {std::nullopt, false, false, false, false, false, true, std::nullopt, u"ImagePhoneOnEnable"}},
        {"call user with audio, muted",
         [](TAudioVideoFacts& f) {
             f.VoIPUser = false;
             f.CallUser = true;
             f.MicUnmuted = false;
             f.MicMuted = true;
             f.AudioState = asMuted;
         },
         {std::nullopt, false, true, false, false, false, false, std::nullopt, u"ImagePhoneOffEnable"}},
        {"neither VoIP nor call",
         [](TAudioVideoFacts& f) { f.VoIPUser = false; },
         {false, false, false, false, false, false, false, std::nullopt, std::nullopt}},
        // Without the own audio all four mute items are disabled.
        {"own audio unavailable",
         [](TAudioVideoFacts& f) {
             // VoIPUser stays true, yet no microphone picture is expected, since the VoIP branch
             // also asks for available audio. AudioControl is cleared too, as ReadAudioVideoFacts
             // would not report control without availability.
             f.MyAudioAvailable = false;
             f.AudioControl = false;
         },
         {false, false, false, false, false, false, false, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAudioVideoFacts f = VoIPUser();
        c.Change(f);
        const TControlStates s = AudioVideoControls(f);
        EXPECT_EQ(s.Visible(u"LayoutMyMicButton"), c.E.MicButtonVisible);
        EXPECT_EQ(s.Enabled(u"MenuItemAudioMicMute"), c.E.MicMute);
        EXPECT_EQ(s.Enabled(u"MenuItemAudioMicUnmute"), c.E.MicUnmute);
        EXPECT_EQ(s.Visible(u"LayoutMySpeakerButton"), c.E.SpeakerVisible);
        EXPECT_EQ(s.Enabled(u"MenuItemAudioSpeakerMute"), c.E.SpeakerMute);
        EXPECT_EQ(s.Enabled(u"MenuItemAudioSpeakerUnmute"), c.E.SpeakerUnmute);
        EXPECT_EQ(s.Enabled(u"MenuItemAudioHangup"), c.E.Hangup);
        // The picture does not depend on the button being visible: without a recording device the
        // button is hidden but still has the open-microphone picture.
        EXPECT_EQ(s.Image(u"ButtonMyMic"), c.E.MicImage);
        EXPECT_EQ(s.Image(u"ButtonMyPhone"), c.E.PhoneImage);
    }
}

TEST(MainWindowMediaRules, TheOwnVideoControlsFollowTheVideoState) {
    struct Case {
        TVideoState State;
        // Pause and stop share one expected value because both are possible only while the video
        // plays.
        bool Play, PauseStop, ButtonVisible;
        std::optional<String> Image;
    };
    for (const Case& c : {Case{vsUnknown, false, false, false, std::nullopt},
                          Case{vsStopped, true, false, true, u"ImageVideoOffEnable"},
                          Case{vsPaused, true, false, true, u"ImageVideoPauseEnable"},
                          Case{vsPlaying, false, true, true, u"ImageVideoOnEnable"}}) {
        SCOPED_TRACE(int(c.State));
        // The base facts grant control and a camera, so the differences between the rows come from
        // the state alone.
        TAudioVideoFacts f = VoIPUser();
        f.VideoState = c.State;
        const TControlStates s = AudioVideoControls(f);
        EXPECT_EQ(s.Enabled(u"MenuItemVideoPlay"), c.Play);
        EXPECT_EQ(s.Enabled(u"MenuItemVideoPause"), c.PauseStop);
        EXPECT_EQ(s.Enabled(u"MenuItemVideoStop"), c.PauseStop);
        EXPECT_EQ(s.Visible(u"LayoutMyVideoButton"), c.ButtonVisible);
        EXPECT_EQ(s.Image(u"ButtonMyVideo"), c.Image);
    }
    // Without a camera nothing of the own video can be used.
    TAudioVideoFacts f = VoIPUser();
    // The state is still vsPlaying, which would allow pausing, so the disabled item can only be
    // due to the missing camera.
    f.VideoDevice = false;
    const TControlStates s = AudioVideoControls(f);
    EXPECT_EQ(s.Enabled(u"ButtonMyVideo"), false);
    EXPECT_EQ(s.Enabled(u"MenuItemVideoPause"), false);
}

TEST(MainWindowMediaRules, TheMeetingsAudioKindShowsThePhoneAndOwnAudioSettingButtons) {
    struct Case {
        const char* Name;
        // These five are facts put into the input; the four on the next line are the expected
        // results, in the order in which they are checked below.
        bool VoIP, VoIPtoPSTN, QVPC, Phone, DialConnected;
        bool Settings, PhoneButton, MyPhone, DeviceSettings;
    };
    for (const Case& c : {Case{"VoIP", true, false, false, false, false, false, false, false, true},
                          Case{"VoIP to telephone", false, true, false, false, false, true, false, false, true},
                          Case{"phone client, connected", false, false, true, false, true, true, false, true, false},
                          Case{"telephone", false, false, false, true, false, false, true, false, false}}) {
        SCOPED_TRACE(c.Name);
        // The user stays a VoIP user in all four rows. The "VoIP to telephone" row needs that,
        // since there the device settings are enabled only for such a user.
        TAudioVideoFacts f = VoIPUser();
        f.AudioVoIP = c.VoIP;
        f.AudioVoIPtoPSTN = c.VoIPtoPSTN;
        f.AudioQVPC = c.QVPC;
        f.AudioPhone = c.Phone;
        f.DialConnected = c.DialConnected;
        const TControlStates s = AudioVideoControls(f);
        EXPECT_EQ(s.Visible(u"ButtonMyAudioSettings"), c.Settings);
        EXPECT_EQ(s.Visible(u"MenuItemMyAudioSetting"), c.Settings);
        EXPECT_EQ(s.Visible(u"ButtonPhone"), c.PhoneButton);
        // Follows DialConnected and not the kind of meeting, so only the connected row expects it.
        EXPECT_EQ(s.Visible(u"LayoutMyPhoneButton"), c.MyPhone);
        EXPECT_EQ(s.Enabled(u"MenuItemAudioDeviceSetting"), c.DeviceSettings);
    }
}

TEST(MainWindowMediaRules, TheControlMenusCheckExactlyTheMeetingsType) {
    // Runs through the four enumeration values by number, which ties each value to the item at the
    // same index in the arrays.
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        // The self-control flag alternates, and the video menu gets the opposite one, so the check
        // of that item is seen both on and off next to different types.
        const TControlStates a = AudioControlMenu(TAudioType(type), type % 2 == 0);
        const TControlStates v = VideoControlMenu(TVideoType(type), type % 2 == 1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(a.Checked(cAudioTypeItems[i]), i == type);
            EXPECT_EQ(v.Checked(cVideoTypeItems[i]), i == type);
        }
        EXPECT_EQ(a.Checked(u"MenuItemAudioSelfControl"), type % 2 == 0);
        EXPECT_EQ(v.Checked(u"MenuItemVideoSelfControl"), type % 2 == 1);
    }
    // With the speaker on only muting is offered, with it off only unmuting; the picture changes
    // along with them.
    const TControlStates on = SpeakerMuteControls(true), off = SpeakerMuteControls(false);
    EXPECT_EQ(on.Image(u"ButtonMySpeaker"), u"ImageSpeakerOnEnable");
    EXPECT_EQ(on.Enabled(u"MenuItemAudioSpeakerMute"), true);
    EXPECT_EQ(on.Enabled(u"MenuItemAudioSpeakerUnmute"), false);
    EXPECT_EQ(off.Image(u"ButtonMySpeaker"), u"ImageSpeakerOffEnable");
    EXPECT_EQ(off.Enabled(u"MenuItemAudioSpeakerUnmute"), true);
}

TEST(MainWindowMediaRules, MetersScaleTheSignalToTheNearestStep) {
    struct Case {
        int32_t Strength;
        bool Muted;
        // Scale is the number of steps of the meter and Value the step expected.
        int32_t Scale, Value;
    };
    // 16384 × 32 / 32767 = 16.0005; 8192 × 6 / 32767 = 1.50005; 5461 × 6 / 32767 = 0.99997.
    for (const Case c :
         {Case{32767, false, 32, 32}, Case{32767, true, 32, 0}, Case{0, false, 32, 0}, Case{16384, false, 32, 16},
          Case{32767, false, 6, 6}, Case{32767, true, 6, 0}, Case{8192, false, 6, 2}, Case{5461, false, 6, 1}}) {
        SCOPED_TRACE(c.Strength);
        EXPECT_EQ(MeterValue(c.Strength, c.Muted, c.Scale), c.Value);
    }
    // The lowest strength that lights a bar: 2731 × 6 / 32767 = 0.50008, 2730 × 6 / 32767 = 0.49989.
    for (const int32_t scale : {6, 32}) {
        // For 32 steps the limit is 512: 512 × 32 / 32767 = 0.50002 rounds to 1, while 511 × 32 /
        // 32767 = 0.49904 rounds to 0.
        const int32_t lowest = LowestShownStrength(scale);
        // Exactly 1 can be expected because one unit of strength moves the value by far less than
        // a step at these scales, so no step is skipped.
        EXPECT_EQ(MeterValue(lowest, false, scale), 1) << scale;
        EXPECT_EQ(MeterValue(lowest - 1, false, scale), 0) << scale;
    }
    // Ties the search to a known number; the loop above would only show that the result agrees
    // with MeterValue.
    EXPECT_EQ(LowestShownStrength(6), 2731);
}

TEST(MainWindowMediaRules, TheCopiedAddressLosesTheLabelsEscapes) {
    // The label holds the address with its "&" doubled, and the copy must have the single one
    // back.
    EXPECT_EQ(RemoveLabelEscapes(u"https://h/j?a=1&&b=2"), u"https://h/j?a=1&b=2");
    // An address that was not escaped loses its separator, so only label text may be passed in.
    EXPECT_EQ(RemoveLabelEscapes(u"https://h/j?a=1&b=2"), u"https://h/j?a=1b=2");
    // An odd count: the first two make one "&" and the third, with no partner, goes.
    EXPECT_EQ(RemoveLabelEscapes(u"&&&"), u"&");
    // Two pairs give two characters, and the mark at the end is dropped without reading past the
    // text.
    EXPECT_EQ(RemoveLabelEscapes(u"&&&&x&"), u"&&x");
    EXPECT_EQ(RemoveLabelEscapes(u""), u"");
}

} // namespace
