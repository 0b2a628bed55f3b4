// The controller's handlers of the audio-source, bridge-call and own-device events, raised through the
// engine's events they are bound to, against recording views and the device settings of a private folder.
#include "client/logic/HX.Logic.AudioEvents.h"

#include <gtest/gtest.h>

#include <fstream>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "testing/TestSupport.h"

namespace {

const String cSelf = u"cn=self,o=example";
const String cOther = u"cn=other,o=example";

// Member order matters here. Events is declared last and so destroyed first, while the audio logic
// it points to still lives, as the handlers' header demands. Engine likewise outlives the attendee
// and audio logic that hold its address.
class AudioEventsTest : public ::testing::Test {
  protected:
    // Both users must be in the engine's list before a test updates or names them, and the views
    // and hooks are in place before Bind connects the handlers. The tests then raise the engine's
    // own events instead of calling the handlers, so a missing binding fails them too.
    void SetUp() override {
        Engine.SetDN(cSelf);
        for (const String& dn : {cSelf, cOther})
            Engine.GetUsers().Add(dn);
        Feature(true);
        TEngineEventViews views;
        views.Main = &Views.Main;
        views.Attendees = &Views.Attendees;
        views.Notification = &Views.Notification;
        Events.Initialize(views);
        Events.Hooks().ResetAudio = [this] { ++Resets; };
        Events.Hooks().ShowCallViewAutomatically = [this] { ++CallViews; };
        // Showing adds 1 and hiding adds 100, so one counter tells them apart: a sum of 1 means
        // exactly one request to show.
        Events.Hooks().ShowAudioPreference = [this](bool lShow) { Preferences += lShow ? 1 : 100; };
        Events.Hooks().SetAudioInitializing = [this](bool lOn) { Initializing = lOn; };
        Events.Bind();
    }
    void Feature(bool lAudio) {
        Engine.GetData().GetMeetingSettings().SetSettingValue(u"FeatureAudio", TClientSettingValue(lAudio));
    }
    // Writes the type into the own user's participant record. This is separate from the type in
    // the engine's meeting data, which the handler sets and the tests read back.
    void HeldType(TAudioConferenceType lType) {
        TvxExtensibleStringSetter w;
        w.SetInteger(1225, lType);
        Engine.GetUsers().Update(cSelf, w.ToByteArray());
    }
    TXMLAudioDeviceData& Devices() { return *Settings().GetAudioDeviceData(); }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TVirtualClockScope Clock;
    TFakeViews Views;
    TvxConference Engine;
    TAttendeeLogic Attendees{&Engine};
    TAudioLogic Audio{&Engine, &Attendees};
    THXAudioEvents Events{&Engine, &Audio};
    int Resets = 0, CallViews = 0, Preferences = 0;
    bool Initializing = false;
};

} // namespace

TEST_F(AudioEventsTest, AudioSourcesSetTheOwnTypeTheSpeakerAndTheControls) {
    const String hideVoIP = u"Attendees.HideVoIPControls()", hidePhone = u"Attendees.HidePhoneControls()",
                 update = u"Main.UpdateAudioSourceControls()", speaker = u"Main.UpdateSpeakerMuteState(false)",
                 hideAudio = u"Main.HideAudioControls()", hideMic = u"Attendees.HideMicControls()";
    // Held, AudioEnable and Feature are inputs beside the sources; the rest is expected. With both
    // VoIP and the bridge on offer the held type decides first: a held actCallProvider keeps the
    // bridge and mutes the speaker, and a held actVoIP keeps VoIP. With actNone held, the
    // account's audio switch and the meeting's audio feature decide.
    const struct {
        const char* Name;
        TAudioSources Sources;
        TAudioConferenceType Held; // the engine's type of the own user
        bool AudioEnable, Feature;
        TAudioConferenceType Type; // actNone + 9: left as it was (actCallProvider)
        bool SpeakerMuted;
        int CallViews;
        std::vector<String> Lines;
    } cases[] = {
        {"VoIP", {asVoIP}, actNone, true, true, actVoIP, false, 0, {hidePhone, update}},
        {"bridge", {asCallProvider}, actNone, true, true, actCallProvider, false, 0, {hideVoIP, update}},
        {"phone", {asPhone}, actNone, true, true, actNone, false, 1, {hideVoIP, update}},
        {"both, held bridge",
         {asVoIP, asCallProvider},
         actCallProvider,
         true,
         true,
         actCallProvider,
         true,
         0,
         {speaker, update}},
        {"both, held VoIP", {asVoIP, asCallProvider}, actVoIP, true, true, actVoIP, false, 0, {update}},
        {"both, audio on", {asVoIP, asCallProvider}, actNone, true, true, actVoIP, false, 0, {update}},
        // Audio switched off in the account: the bridge, and the speaker is left alone.
        {"both, audio off", {asVoIP, asCallProvider}, actNone, false, true, actCallProvider, false, 0, {update}},
        {"both, no audio feature",
         {asVoIP, asCallProvider},
         actNone,
         true,
         false,
         actCallProvider,
         true,
         0,
         {speaker, hideAudio, hideMic}},
        {"VoIP and phone", {asVoIP, asPhone}, actNone, true, true, TAudioConferenceType(9), false, 1, {update}},
        {"none", {}, actNone, true, true, TAudioConferenceType(9), false, 0, {hideAudio, hideMic}},
    };
    // The rows share one engine and one settings store, so each row sets every input again and
    // clears the counters. Otherwise a muted speaker or a switched-off account would carry over
    // into the next row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Feature(c.Feature);
        HeldType(c.Held);
        GetHXSettings()->GetAudioEnable().SetValue(c.AudioEnable);
        // A known type is put in first, so that a row whose sources must not touch the type can be
        // recognised by finding actCallProvider still there.
        Engine.GetData().SetAudioConferenceType(actCallProvider);
        Engine.SetAudioListenerMute(false);
        Resets = CallViews = 0;
        // Drops the lines written so far, so the comparison below sees only what this row's event
        // caused.
        Views.Journal.TakeLines();
        Engine.OnConferenceAudioSources(&Engine, c.Sources);
        // 9 is no real type but the table's mark for "unchanged". For "VoIP and phone" the check
        // therefore expects the actCallProvider set before the event.
        EXPECT_EQ(Engine.GetData().GetAudioConferenceType(), c.Type == 9 ? actCallProvider : c.Type);
        EXPECT_EQ(Engine.GetAudioListenerMute(), c.SpeakerMuted);
        // The voice engine is started again on each change of sources, even to none, but not while
        // audio is switched off in the account.
        EXPECT_EQ(Resets, c.AudioEnable ? 1 : 0);
        EXPECT_EQ(CallViews, c.CallViews);
        // The whole list is compared, so an extra call, a missing one or a changed order fails the
        // row.
        EXPECT_EQ(Views.Journal.TakeLines(), c.Lines);
    }
}

// A microphone or speaker that came or went refreshes the device lists of the wizard, the settings and the
// main window in a meeting with computer audio; a change that left no device in its place asks for the
// wizard's audio page; the controller's mark of a chosen microphone follows whether any is left.
TEST_F(AudioEventsTest, ADeviceChangeRefreshesTheDeviceViewsAndAsksForTheAudioPageWhenNoneIsLeft) {
    // The fake wizard and settings dialog write to the same journal as the main view, each under
    // its own prefix. That lets one list check the order of calls across all three.
    TFakeViewConfigurator wizard{Views, u"Configurator"};
    TFakeViewSettings settings{Views, u"Settings"};
    std::vector<TConfiguratorPart> waiting;
    // -1 stands for a hook that was not called, since a call stores 0 or 1.
    int selected = -1;
    Events.Hooks().Configurator = [&]() -> IViewConfigurator* { return &wizard; };
    Events.Hooks().SettingsView = [&]() -> IViewSettings* { return &settings; };
    Events.Hooks().ConfiguratorPageWaiting = [&](TConfiguratorPart lPart) { waiting.push_back(lPart); };
    Events.Hooks().SetAudioRecordDeviceSelected = [&](bool lSelected) { selected = lSelected; };
    const std::vector<String> refresh{u"Configurator.UpdateAudioDevices()", u"Settings.UpdateAudioDevices()",
                                      u"Main.ReloadAudioSettings()"};
    // "The last microphone gone" and "the bridge only" pass the same empty names and differ only
    // in the sources. Together they show that without asVoIP among the sources nothing is
    // refreshed and no page is asked for.
    const struct {
        const char* Name;
        bool Feature;
        TAudioSources Sources;
        String Before, After;
        bool Refreshed, AudioPage;
    } cases[] = {
        {"a speaker replaced", true, {asVoIP}, u"SpkA", u"SpkB", true, false},
        {"the last microphone gone", true, {asVoIP}, u"", u"", true, true},
        {"computer audio beside the bridge", true, {asVoIP, asCallProvider}, u"MicA", u"MicB", true, false},
        {"the bridge only", true, {asCallProvider}, u"", u"", false, false},
        {"no audio feature", false, {asVoIP}, u"", u"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Feature(c.Feature);
        Engine.GetData().SetAudioSources(c.Sources);
        Views.Journal.TakeLines();
        waiting.clear();
        selected = -1;
        // The state is derived from the names: two empty ones are equal and give dsRemoved, while
        // SpkA and SpkB differ and give dsAdded.
        Engine.OnAudioDeviceChange(&Engine, c.Before == c.After ? dsRemoved : dsAdded, c.Before, c.After);
        EXPECT_EQ(Views.Journal.TakeLines(), c.Refreshed ? refresh : std::vector<String>{});
        EXPECT_EQ(waiting, c.AudioPage ? std::vector<TConfiguratorPart>{cpVoIP} : std::vector<TConfiguratorPart>{});
        // The expected mark is asked from the audio logic at this moment, so the test need not
        // assume whether a microphone exists. Rows without a refresh must leave the -1.
        EXPECT_EQ(selected, !c.Refreshed ? -1 : int(Audio.IsExistingMyRecordingDevice()));
    }
}

// The steps build on each other and the counters are not reset, so each expectation is a running
// total.
TEST_F(AudioEventsTest, TheBridgesCallOpensThePreferencesOrTheDialInView) {
    TIntercallData& ic = Engine.GetData().IntercallData;
    Engine.OnConferenceAudioCall(&Engine);
    EXPECT_EQ(Preferences + CallViews, 0); // no call provider
    Engine.GetData().SetCallProvider(cpIntercall);
    Engine.OnConferenceAudioCall(&Engine);
    EXPECT_EQ(Preferences + CallViews, 0); // no context and no code yet
    ic.ConferenceCode = u"1234567890";
    Engine.OnConferenceAudioCall(&Engine);
    EXPECT_EQ(CallViews, 1);
    // The conference code is still set here, so this also shows that a created context goes before
    // the code: the preferences open and the count of dial-in views stays at 1.
    ic.State = isContextCreated;
    Engine.OnConferenceAudioCall(&Engine);
    EXPECT_EQ(Preferences, 1);
    EXPECT_EQ(CallViews, 1);
}

TEST_F(AudioEventsTest, TheOwnDevicesAreStoredAndOthersChangeNothing) {
    Devices().SetRecordDeviceId(u"mic-1");
    TXMLAudioDevice* stored = Devices().GetRecordDevice();
    ASSERT_NE(stored, nullptr);
    // The stored switches are chosen against those the event will carry: echo cancelling is off
    // here and on in the settings passed in. Whichever side wins can then be read from the result.
    stored->SetAEC(false);
    stored->SetANC(true);

    // Another attendee's device, and an empty one of the own user, leave everything as it was.
    TAudioRecordingSettings settings;
    settings.AEC = true;
    Engine.OnUserAudioRecordingDevice(&Engine, cOther, u"mic-2", settings);
    Engine.OnUserAudioRecordingDevice(&Engine, cSelf, u"", settings);
    EXPECT_EQ(Devices().GetRecordDeviceId(), u"mic-1");
    EXPECT_EQ(GetHXSettings()->GetAudioRecordDevice().GetValue(), u"");
    EXPECT_TRUE(settings.AEC);

    // The own device: remembered, and the stored switches go back to the engine.
    Engine.OnUserAudioRecordingDevice(&Engine, cSelf, u"mic-1", settings);
    // The settings argument works both ways. AEC goes in as true and comes back false, because the
    // handler fills it from the stored device.
    EXPECT_EQ(GetHXSettings()->GetAudioRecordDevice().GetValue(), u"mic-1");
    EXPECT_FALSE(settings.AEC);
    EXPECT_TRUE(settings.ANC);
    EXPECT_EQ(settings.Volume, 65535); // no mixer device of that name

    TAudioPlaybackSettings playback;
    Engine.OnUserAudioPlaybackDevice(&Engine, cSelf, u"speaker-1", playback);
    EXPECT_EQ(Devices().GetPlayDeviceId(), u"speaker-1");
    EXPECT_EQ(GetHXSettings()->GetAudioPlayDevice().GetValue(), u"speaker-1");

    // Volumes and switches of the own user reach the stored device; the other's do not.
    Engine.OnUserAudioRecordingVolume(&Engine, cOther, 100);
    Engine.OnUserAudioRecordingBoost(&Engine, cOther, true);
    Engine.OnUserAudioAEC(&Engine, cOther, true);
    Engine.OnUserAudioANC(&Engine, cOther, false);
    stored = Devices().GetRecordDevice();
    EXPECT_NE(stored->GetRecordVolume(), 100);
    EXPECT_FALSE(stored->GetAEC());
    EXPECT_TRUE(stored->GetANC());
    EXPECT_FALSE(stored->GetRecordBoost());
    Engine.OnUserAudioRecordingVolume(&Engine, cSelf, 1234);
    Engine.OnUserAudioRecordingBoost(&Engine, cSelf, true);
    Engine.OnUserAudioAEC(&Engine, cSelf, true);
    Engine.OnUserAudioANC(&Engine, cSelf, false);
    // This volume lands on the play device, which is speaker-1 since the playback event above; the
    // recording volume of 1234 belongs to mic-1.
    Engine.OnUserAudioPlaybackVolume(&Engine, cSelf, 777);
    stored = Devices().GetRecordDevice();
    EXPECT_EQ(stored->GetRecordVolume(), 1234);
    EXPECT_TRUE(stored->GetRecordBoost());
    EXPECT_TRUE(stored->GetAEC());
    EXPECT_FALSE(stored->GetANC());
    EXPECT_EQ(Devices().GetPlayDevice()->GetPlayVolume(), 777);
}

TEST_F(AudioEventsTest, TheVoiceEnginesStartShowsTheDeviceDatabasesMessagesUntilTheUserSaysNoMore) {
    const std::string xdd = Home.File("devices.xdd");
    // The pattern matches "Logi Mic" but not "Speaker", so the messages come from the record
    // device alone. The stream is a temporary that closes at the end of the statement, which
    // leaves the file complete before the database reads it.
    std::ofstream(xdd) << "<devices version=\"1\"><audioDevices><device name=\"Logi*\">"
                          "<selector><messageOnSelect type=\"9\" text=\"Known to echo\"/></selector>"
                          "<selector step=\"5\"><messageOnFail type=\"2\" text=\"Update the driver\"/></selector>"
                          "</device></audioDevices></devices>";
    Engine.InitializeDeviceDatabase(FromNativePath(xdd));
    const String message = u"Main.ShowDeviceMessage", notice = u"Notification.ShowMessage";

    // Declined, with the box ticked: the start is aborted and the message is not shown again.
    Views.Journal.Answer(message, false, {true});
    bool abort = false;
    Engine.OnAudioStart(&Engine, u"Speaker", u"Logi Mic", abort);
    EXPECT_TRUE(abort);
    EXPECT_EQ(Views.Journal.Count(message), 1);
    EXPECT_EQ(Views.Journal.Count(notice), 0);
    // The chosen devices are stored even though the start was aborted.
    EXPECT_EQ(Devices().GetPlayDeviceId(), u"Speaker");
    EXPECT_EQ(Devices().GetRecordDeviceId(), u"Logi Mic");
    abort = false;
    // The ticked box has silenced the message, so nobody is asked, abort stays false and the start
    // goes on to show its notice and mark the engine as starting.
    Engine.OnAudioStart(&Engine, u"Speaker", u"Logi Mic", abort);
    EXPECT_FALSE(abort);
    EXPECT_EQ(Views.Journal.Count(message), 1);
    EXPECT_EQ(Views.Journal.Count(notice), 1);
    EXPECT_TRUE(Initializing);
    Engine.OnAudioStarted(&Engine);
    EXPECT_FALSE(Initializing);
    EXPECT_EQ(Views.Journal.Count(u"Notification.HideMessage"), 1);

    // A failure of step 5 shows the record device's message for that step, until the box is ticked; the
    // engine's own stop shows none.
    Views.Journal.Answer(message, true, {false});
    Engine.OnAudioFailed(&Engine, 5);
    EXPECT_EQ(Views.Journal.Count(message), 2);
    Views.Journal.Answer(message, true, {true});
    Engine.OnAudioFailed(&Engine, 5);
    Engine.OnAudioFailed(&Engine, 5);
    Engine.OnAudioFailed(&Engine, 3002);
    // One message came from the first start and one from each of the first two failures; the third
    // finds the box ticked and step 3002 shows none. The notice is hidden on all four failures and
    // was hidden once by the successful start, which makes 5.
    EXPECT_EQ(Views.Journal.Count(message), 3);
    EXPECT_EQ(Views.Journal.Count(u"Notification.HideMessage"), 5);
    Engine.OnAudioLockup(&Engine);
    EXPECT_TRUE(Views.Journal.Has(u"Main.VoIPAudioLockup()"));
}
