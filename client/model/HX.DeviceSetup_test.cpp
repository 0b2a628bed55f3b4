/*
 * Checks the set-up rules by calling them directly with literal inputs, so no window or meeting is
 * needed. Most tests walk a table whose rows hold the inputs followed by the expected results, and
 * a loop passes each row to the function under test. Rows are filled by position, so reordering
 * the fields of an input struct in the header changes what a row means, possibly without a compile
 * error. Checks use EXPECT, so one failing row does not hide the others.
 */
#include "client/model/HX.DeviceSetup.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

// The rows pair up to isolate one input: the two with VoIP and a phone conference and both parts
// differ only in Automatically, which removes the change group and with it the audio frame.
TEST(ConfiguratorRules, FramesCaptionsAndHelpFollowThePartsAndHowTheWindowWasAsked) {
    // In is filled in the order Parts, SettingPage, Automatically, VoIPtoPSTN, MyAudioIsVoIP; the
    // seven flags after it are the expected layout.
    struct TCase {
        const char* What;
        TConfiguratorInput In;
        bool Video, Devices, Change, Audio, Phone, Message, Help;
        const char16_t* Caption;
    };
    // The row for voice alone on request fixes the order of steps in ConfiguratorLayout: Audio is
    // true while Change is false, which holds only if the frame is decided before the group is
    // hidden.
    const TCase cases[] = {
        {"wizard, phone alone",
         {{cpPhone}, false, true, false, false},
         false,
         false,
         false,
         false,
         true,
         true,
         false,
         u"Configurator"},
        {"camera as a settings page",
         {{cpCamera}, true, false, false, true},
         true,
         false,
         false,
         false,
         false,
         false,
         true,
         u"Video Settings"},
        {"audio as a settings page",
         {{cpVoIP}, true, false, false, true},
         false,
         true,
         false,
         true,
         false,
         false,
         true,
         u"Audio Settings"},
        {"phone and camera as a page",
         {{cpPhone, cpCamera}, true, false, false, false},
         true,
         false,
         false,
         false,
         true,
         false,
         true,
         u"Conference Call"},
        {"voice and camera as a page",
         {{cpVoIP, cpCamera}, true, false, false, true},
         true,
         true,
         false,
         true,
         false,
         false,
         true,
         u"Configurator"},
        {"on request, VoIP and phone conference",
         {{cpVoIP, cpCamera}, false, false, true, false},
         true,
         true,
         true,
         true,
         false,
         true,
         true,
         u"Configurator"},
        {"automatically, VoIP and phone conference",
         {{cpVoIP, cpCamera}, false, true, true, false},
         true,
         true,
         false,
         false,
         false,
         true,
         true,
         u"Configurator"},
        {"voice alone on request, VoIP and phone conference",
         {{cpVoIP}, false, false, true, false},
         false,
         true,
         false,
         true,
         false,
         true,
         true,
         u"Configurator"},
        {"VoIP meeting, the user on the telephone",
         {{cpVoIP}, false, false, false, false},
         false,
         true,
         false,
         false,
         false,
         true,
         true,
         u"Configurator"},
    };
    // The row's description is added to each message, since a bare true/false mismatch would not
    // tell which row failed.
    for (const TCase& c : cases) {
        const TConfiguratorLayout l = ConfiguratorLayout(c.In);
        EXPECT_EQ(l.VideoFrame, c.Video) << c.What;
        EXPECT_EQ(l.AudioDevices, c.Devices) << c.What;
        EXPECT_EQ(l.ChangeAudioSetting, c.Change) << c.What;
        EXPECT_EQ(l.AudioFrame, c.Audio) << c.What;
        EXPECT_EQ(l.PhoneFrame, c.Phone) << c.What;
        EXPECT_EQ(l.Message, c.Message) << c.What;
        EXPECT_EQ(l.HelpButton, c.Help) << c.What;
        EXPECT_EQ(l.Caption, c.Caption) << c.What;
    }
    // 258 is below 516, so the wizard flag raises it.
    EXPECT_EQ(ConfiguratorClientWidth(258, 0, true), 516) << "the wizard keeps its designed width";
    EXPECT_EQ(ConfiguratorClientWidth(258.9f, 0, false), 258) << "a settings page is as wide as its frame";
    // 774 + 10 = 784 is already above the minimum, which shows that the margins are added and a
    // wider wizard is not cut back.
    EXPECT_EQ(ConfiguratorClientWidth(774, 10, true), 784);
}

// Covers the four combinations of code and PIN, then a meeting without telephone audio, where the
// number, code and PIN passed in must all be ignored.
TEST(PhoneFrameRules, TheCodeAndPinDecideTheTitleAndText) {
    struct TCase {
        bool Phone;
        const char16_t *Code, *Pin, *Number, *Title, *Text;
    } const cases[] = {
        {true, u"1234", u"99", u"+1 555", u"Conference Code", u"1234 [Pin = 99]"},
        {true, u"1234", u"", u"+1 555", u"Conference Code", u"1234"},
        {true, u"", u"", u"+1 555", u"Conference Code", u"None"},
        {true, u"", u"99", u"+1 555", u"Attendee PIN", u"99"},
        {false, u"1234", u"99", u"None", u"Conference Code", u"None"},
    };
    // The number passed in is the same for each row, so "None" in the last one can come only from
    // the phone flag.
    for (const TCase& c : cases) {
        const TPhoneFrameTexts t = PhoneFrameTexts(c.Phone, u"+1 555", c.Code, c.Pin);
        EXPECT_EQ(t.Number, c.Number);
        EXPECT_EQ(t.CodeTitle, c.Title);
        EXPECT_EQ(t.CodeText, c.Text);
    }
}

TEST(AudioPreferenceRules, TheFirstOfferedChoiceUnlessOneWasMade) {
    // The offer is filled as VoIP, DialMe, DialIn; each of the next checks leaves a different
    // first true flag, which proves the order of preference.
    EXPECT_EQ(InitialAudioChoice(ssNone, {false, true, true}), ssDialMe) << "no computer audio: dial me first";
    EXPECT_EQ(InitialAudioChoice(ssNone, {true, true, true}), ssVoIP);
    EXPECT_EQ(InitialAudioChoice(ssNone, {false, false, true}), ssDialIn);
    // An empty offer uses the struct's defaults, all false.
    EXPECT_EQ(InitialAudioChoice(ssNone, {}), ssNone);
    // ssAlready is never picked from an offer, so getting it back shows that the kept choice was
    // returned.
    EXPECT_EQ(InitialAudioChoice(ssAlready, {true, true, true}), ssAlready) << "a choice made before is kept";
}

// The first and fourth rows differ only in Apply: the same dial-me choice switches the type and
// drops cpVoIP when applied, but changes neither when cancelled.
TEST(AudioPreferenceRules, ApplyingSwitchesTheUsersAudioTypeAndSetsTheDialTypeCancelOnlyOffersTheWizard) {
    // PhoneMode stays false in the row for phone conferencing alone although the type is
    // actCallProvider, because that mode is worked out only when VoIPtoPSTN is set.
    struct TCase {
        const char* What;
        TAudioPreferenceApplyInput In;
        TConfiguratorParts Parts;
        TAudioConferenceType Type;
        bool Switched, PhoneMode, SetsDial;
        TAudioDialType Dial;
    } const cases[] = {
        {"dial me in VoIP to PSTN",
         {true, false, ssDialMe, actVoIP, true},
         {cpCamera},
         actCallProvider,
         true,
         true,
         true,
         dtDialMe},
        {"dial in, already on the provider",
         {true, false, ssDialIn, actCallProvider, true},
         {cpCamera},
         actCallProvider,
         false,
         true,
         true,
         dtDialIn},
        {"back to VoIP",
         {true, false, ssVoIP, actCallProvider, true},
         {cpVoIP, cpCamera},
         actVoIP,
         true,
         false,
         true,
         dtNone},
        {"cancel in VoIP to PSTN",
         {true, false, ssDialMe, actVoIP, false},
         {cpVoIP, cpCamera},
         actVoIP,
         false,
         false,
         false,
         dtNone},
        {"already dialled, phone conferencing alone",
         {false, true, ssAlready, actCallProvider, true},
         {cpCamera},
         actCallProvider,
         false,
         false,
         true,
         dtAlreadyDialedIn},
        {"cancel, phone with VoIP",
         {false, false, ssNone, actVoIP, false},
         {cpVoIP, cpCamera},
         actVoIP,
         false,
         false,
         false,
         dtNone},
    };
    for (const TCase& c : cases) {
        const TAudioPreferenceApply a = AudioPreferenceApply(c.In);
        EXPECT_EQ(a.Parts, c.Parts) << c.What;
        EXPECT_EQ(a.NewType, c.Type) << c.What;
        EXPECT_EQ(a.Switched, c.Switched) << c.What;
        // Expected from the input rather than a column: the flag follows VoIPtoPSTN whether the
        // dialog was applied or cancelled.
        EXPECT_EQ(a.SetsPhoneMode, c.In.VoIPtoPSTN) << c.What;
        EXPECT_EQ(a.PhoneConferenceMode, c.PhoneMode) << c.What;
        EXPECT_EQ(a.SetsDialType, c.SetsDial) << c.What;
        EXPECT_EQ(a.DialType, c.Dial) << c.What;
    }
}

// Each character is tried in all three boxes, so a character allowed in one box is also shown to
// be refused where it does not belong: '+' only in the prefix, '#' and '*' only in the extension.
TEST(AudioPreferenceRules, TelephoneBoxesTakeOnlyTheirCharacters) {
    struct TCase {
        char16_t Char;
        bool Prefix, Number, Extension;
    } const cases[] = {
        {u'7', true, true, true},         {u'a', false, false, false}, {u'Z', false, false, false},
        {u'+', true, false, false},       {u'#', false, false, true},  {u'*', false, false, true},
        {u' ', false, true, true},        {u'(', false, true, true},   {u'-', false, true, true},
        {u'.', false, true, true},        {u',', false, true, true},   {char16_t(8), true, true, true},
        {u'\u0663', false, false, false}, // an Arabic-Indic digit: above 255
    };
    for (const TCase& c : cases) {
        // The cast prints the character's code, which stays readable for backspace.
        EXPECT_EQ(PhoneFieldAccepts(pfPrefix, c.Char), c.Prefix) << int(c.Char);
        EXPECT_EQ(PhoneFieldAccepts(pfNumber, c.Char), c.Number) << int(c.Char);
        EXPECT_EQ(PhoneFieldAccepts(pfExtension, c.Char), c.Extension) << int(c.Char);
    }
}

// The two looks use different device kinds, so both the message type and the audio or video
// wording are exercised.
TEST(DeviceMessageRules, FailureAndSelectionLookAndTheContentHeight) {
    const TDeviceMessageLook fail = DeviceMessageLook(dmtOnFail, dtVideo);
    EXPECT_EQ(fail.Icon, dmiError);
    EXPECT_FALSE(fail.SelectButton);
    EXPECT_FALSE(fail.SelectLabel);
    EXPECT_EQ(fail.Title, u"Video Device failed");
    const TDeviceMessageLook select = DeviceMessageLook(dmtOnSelect, dtAudio);
    EXPECT_EQ(select.Icon, dmiWarning);
    EXPECT_TRUE(select.SelectButton);
    EXPECT_TRUE(select.SelectLabel);
    EXPECT_EQ(select.Title, u"Audio Device information");
    // 40 + 40 + (20 + 8) = 108; the extra 8 belongs to the select label, so it vanishes with the
    // label two checks below.
    EXPECT_EQ(DeviceMessageContentHeight(40, true, 40, true, 20, true), 108);
    EXPECT_EQ(DeviceMessageContentHeight(40, false, 40, false, 20, true), 28) << "no links: a smaller area";
    EXPECT_EQ(DeviceMessageContentHeight(40, false, 40, false, 20, false), 0);
    // The capital scheme passes because the address is lowercased before the prefix is compared.
    for (const char16_t* good : {u"http://drivers.example/x", u"HTTPS://example.org"})
        EXPECT_TRUE(IsWebAddress(good)) << UTF8Encode(good);
    for (const char16_t* bad : {u"file:///etc/passwd", u"javascript:alert(1)", u"http://", u"/usr/bin/xterm", u""})
        EXPECT_FALSE(IsWebAddress(bad)) << UTF8Encode(bad);
}
