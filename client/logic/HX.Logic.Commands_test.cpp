// The controller's commands against recording views, an engine that is not connected and the settings of a
// private folder: the crashed-start marks, the hot keys, sharing from the content storage and the wizard pages.
#include "client/logic/HX.Logic.Commands.h"

#include <gtest/gtest.h>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.h"

#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "testing/PulseServer.h"
#include "testing/TestSupport.h"

namespace {

class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Commands.Initialize({&Views.Main, &Views.Dialog, &Views.Factory, &Views.Files, nullptr, nullptr});
    }
    void Feature(const String& lName, bool lOn) {
        Engine.GetData().GetMeetingSettings().SetSettingValue(lName, TClientSettingValue(lOn));
    }
    int DialogsTitled(const String& lTitle) {
        int n = 0;
        for (const String& line : Views.Journal.Lines())
            if (line.find(u"Dialog.TaskMessageDlg(") == 0 && line.find(u", " + lTitle + u", ") != String::npos) ++n;
        return n;
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TVirtualClockScope Clock;
    TFakeViews Views;
    TvxConference Engine;
    THXCommands Commands{&Engine};
};

} // namespace

TEST_F(CommandsTest, ACrashedAudioStartIsOfferedAgainAtTheNextStart) {
    // A run of another account set the mark and died before clearing it.
    Settings().SetAccountDN(u"cn=account,o=example");
    Commands.SetAVInitializing(true, true);
    EXPECT_EQ(Settings().GetAccountDN(), u"cn=account,o=example");
    Settings().SetAccountDN(u"cn=other,o=example");
    EXPECT_TRUE(Commands.GetAVInitializing(true));
    EXPECT_FALSE(Commands.GetAVInitializing(false));

    // "Skip": one question, the audio stays closed.
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 101);
    EXPECT_TRUE(Commands.ResetAudio());
    EXPECT_EQ(DialogsTitled(u"Failed to initialize audio"), 1);
    EXPECT_EQ(Engine.GetAudioVoIP(), nullptr);
    const std::vector<String> lines = Views.Journal.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(u"A previous session failed to initialize the audio system.\nYou can try to start the "
                                u"audio system again, or you can skip it and disable audio for this session., "
                                u"[Try Again|Skip]"),
              String::npos)
        << UTF8Encode(lines.back());
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 100);
    EXPECT_TRUE(Commands.CanOpenAudio());
    // The start's end clears the mark: no more questions.
    Commands.SetAVInitializing(true, false);
    EXPECT_TRUE(Commands.CanOpenAudio());
    EXPECT_EQ(DialogsTitled(u"Failed to initialize audio"), 2);
}

TEST_F(CommandsTest, ACrashedVideoStartAsksOnlyWithACamera) {
    Commands.SetAVInitializing(false, true);
    // No camera on this machine's engine: nothing to ask about.
    if (Engine.GetVideoDevices()->GetCount() == 0) {
        EXPECT_TRUE(Commands.CanOpenVideo());
        EXPECT_EQ(DialogsTitled(u"Failed to initialize video"), 0);
    } else {
        EXPECT_FALSE(Commands.CanOpenVideo());
        EXPECT_EQ(DialogsTitled(u"Failed to initialize video"), 1);
    }
}

TEST_F(CommandsTest, ProcessingOptionsFollowTheDeviceAndTheMeeting) {
    Engine.SetAudioProcessingOptions(TvxAudioProcessingOptions{apoDoDUDCallback});
    Feature(u"FeatureVoiceActivation", false);
    Commands.ApplyAudioVAD(true);
    // The meeting does not offer voice activation.
    EXPECT_EQ(Engine.GetAudioProcessingOptions(), TvxAudioProcessingOptions{apoDoDUDCallback});
    Feature(u"FeatureVoiceActivation", true);
    Commands.ApplyAudioVAD(true);
    Commands.ApplyAudioDoDUDCallback(false);
    EXPECT_EQ(Engine.GetAudioProcessingOptions(), TvxAudioProcessingOptions{apoVoiceActivityDetection});
    Commands.ApplyAudioVAD(false);
    EXPECT_TRUE(Engine.GetAudioProcessingOptions().Empty());
}

// Voice opens the user's stored devices while the sound server lists them, else the system's default
// microphone and speaker; a stored microphone that is still there counts as chosen.
TEST_F(CommandsTest, VoiceOpensTheStoredDevicesOrTheSystemsDefaultOnes) {
    VX_REQUIRE_PULSE();
    {
        vxtest::PulseServer pulse({"SpkA", "SpkB"},
                                  "load-module module-null-sink sink_name=mouth rate=16000 channels=1\n"
                                  "load-module module-remap-source master=mouth.monitor source_name=micA "
                                  "source_properties=device.description=MicA\n"
                                  "load-module module-remap-source master=mouth.monitor source_name=micB "
                                  "source_properties=device.description=MicB\n"
                                  "set-default-source micA\n");
        ASSERT_TRUE(pulse.Ready());
        LoadDoDUDLibrary();
        AudioMixerDeviceManager().Initialize();
        const struct {
            const char* Name;
            String StoredPlay, StoredRecord, Play, Record;
            bool Selected;
        } cases[] = {
            {"a new user", u"", u"", u"SpkA", u"MicA", false},
            {"devices chosen before", u"SpkB", u"MicB", u"SpkB", u"MicB", true},
            {"devices since gone", u"Headset", u"Headset", u"SpkA", u"MicA", false},
        };
        TXMLHXSettings& hx = *GetHXSettings();
        TXMLAudioDeviceData& devices = *Settings().GetAudioDeviceData();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            hx.GetAudioPlayDevice().SetValue(c.StoredPlay);
            hx.GetAudioRecordDevice().SetValue(c.StoredRecord);
            Commands.SetAudioRecordDeviceSelected(false);
            Commands.ApplyAudioDevices();
            EXPECT_EQ(devices.GetPlayDeviceId(), c.Play);
            EXPECT_EQ(devices.GetRecordDeviceId(), c.Record);
            EXPECT_EQ(Commands.GetAudioRecordDeviceSelected(), c.Selected);
        }
    }
    // The process's sound layer as it was: no echo canceller loaded, the devices of the user's own server.
    UnloadDoDUDLibrary();
    AudioMixerDeviceManager().Initialize();
}

// A hot key with Ctrl fires once, on the release of its key, and only while Ctrl alone of the modifiers is down.
TEST_F(CommandsTest, HotKeysFireOnReleaseWithExactlyTheirModifiers) {
    int stops = 0;
    Commands.Hooks().StopControl = [&] { ++stops; };
    Commands.HotKey(hkStopControl) = {'R', cHotKeyCtrl, false};
    Commands.HotKey(hkApplyMyLayout) = {0, 0, false};
    const struct {
        bool Shift, Alt, Ctrl, Key;
        int Stops;
    } ticks[] = {
        {false, false, true, false, 0},                                 // Ctrl alone
        {false, false, true, true, 0},                                  // Ctrl+R down
        {false, false, true, true, 0},                                  // held
        {false, false, true, false, 1},                                 // R released: fires
        {false, false, false, false, 1}, {true, false, true, true, 1},  // Shift+Ctrl+R: not this key
        {true, false, true, false, 1},   {false, false, true, true, 1}, // down again
        {false, false, false, true, 2}, // Ctrl released first: the key state drops, which counts as release
        {false, false, false, false, 2},
    };
    for (const auto& t : ticks) {
        // The modifiers in the order read, then the one hot key with a key.
        for (const bool down : {t.Shift, t.Alt, t.Ctrl, t.Key})
            Views.Journal.Answer(u"Main.IsKeyDown", down);
        Commands.HotKeyTimerExpired();
        EXPECT_FALSE(Views.Journal.HasPendingAnswer(u"Main.IsKeyDown"));
        EXPECT_EQ(stops, t.Stops);
    }
}

TEST_F(CommandsTest, LayoutHotKeysReachTheMainWindow) {
    Commands.HotKey(hkFollowMyLayout) = {121, cHotKeyCtrl, false};
    for (const bool key : {true, false}) {
        for (const bool down : {false, false, true, key})
            Views.Journal.Answer(u"Main.IsKeyDown", down);
        Commands.HotKeyTimerExpired();
    }
    EXPECT_EQ(Views.Journal.Count(u"Main.HotKeyPressed"), 1);
    EXPECT_TRUE(Views.Journal.Has(u"Main.HotKeyPressed(false)"));
}

TEST_F(CommandsTest, DocumentsFromTheStorageNeedTheFeatureAndAListedExtension) {
    const struct {
        String Name;
        bool Documents, Presentations, Shared;
    } cases[] = {
        {u"report.pdf", true, false, true},
        {u"REPORT.PDF", true, false, false}, // the filter is matched as written
        {u"notes.txt", true, false, true},
        {u"slides.pptx", true, false, false}, // a presentation needs the
                                              // presentation feature
        {u"slides.pptx", false, true, true},
        {u"report.pdf", false, true, false},
        {u"archive.zip", true, true, false},
        {u"noextension", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Name));
        Feature(u"FeatureShareDocument", c.Documents);
        Feature(u"FeatureSharePowerPoint", c.Presentations);
        Views.Journal.Clear();
        EXPECT_EQ(Commands.ShareDocumentFileFromStorage(u"id-1", c.Name), c.Shared);
        EXPECT_EQ(DialogsTitled(u"Unable to share the document."), c.Shared ? 0 : 1);
    }
}

TEST_F(CommandsTest, HandoutsFromTheStorageAreLimitedTo15MB) {
    Views.Journal.Answer(u"Files.GetDstSharedFiles", std::vector<String>{u"agenda.doc", u"minutes.doc"});
    const bool shared = Commands.ShareFilesFromStorage(
        {u"1", u"2", u"3", u"4", u"5", u"6"},
        {u"exact.bin", u"over.bin", u"empty.txt", u"agenda.doc", u"small.txt", u"minutes.doc"},
        {15000000, 15000001, 0, 10, 20, 30});
    EXPECT_TRUE(shared);
    EXPECT_EQ(DialogsTitled(u"Share Handouts size is limited to 15 MB."), 1);
    EXPECT_TRUE(Views.Journal.Has(u"Dialog.TaskMessageDlg(3, Share Handouts size is limited to 15 MB., over.bin, "
                                  u"[], [0], 4, nil, 2)"))
        << UTF8Encode(JoinStrings(Views.Journal.Lines(), u"\n"));
    EXPECT_TRUE(
        Views.Journal.Has(u"Dialog.TaskMessageDlg(2, Empty file, The file \"empty.txt\" is empty and will not be "
                          u"shared., [], [0], 4, nil, 2)"));
    // Both duplicates in one warning.
    EXPECT_EQ(DialogsTitled(u"Duplicate files"), 1);
    // Nothing shared at all: false, and each refusal shown.
    Views.Journal.Clear();
    EXPECT_FALSE(Commands.ShareFilesFromStorage({u"1"}, {u"big.iso"}, {int64_t(1) << 32}));
    EXPECT_EQ(DialogsTitled(u"Share Handouts size is limited to 15 MB."), 1);
}

TEST_F(CommandsTest, TheWizardShowsOnlyPagesThatApply) {
    // Video is off in the settings: a camera-only wizard shows nothing.
    Feature(u"FeatureVideo", true);
    GetHXSettings()->GetVideoEnable().SetValue(false);
    Commands.ShowConfigurator(false, TConfiguratorParts{cpCamera}, false);
    EXPECT_EQ(Views.Journal.Count(u"Factory.CreateConfiguratorView"), 0);
    GetHXSettings()->GetVideoEnable().SetValue(true);
    Commands.ShowConfigurator(false, TConfiguratorParts{cpCamera}, true);
    EXPECT_TRUE(Views.Journal.Has(u"Configurator.ShowConfigurator(false, [1], true, true)"))
        << UTF8Encode(JoinStrings(Views.Journal.Lines(), u"\n"));
    // Computer audio and camera at the meeting's entry: verification offered, both pages.
    Feature(u"FeatureAudio", true);
    Engine.GetData().SetAudioSources(TAudioSources{asVoIP});
    Views.Journal.Clear();
    EXPECT_TRUE(Commands.PromptForConfigurator());
    EXPECT_TRUE(Views.Journal.Has(u"Configurator.ShowConfigurator(true, [0,1], false, true)"))
        << UTF8Encode(JoinStrings(Views.Journal.Lines(), u"\n"));
    EXPECT_TRUE(Commands.GetAudioRecordDeviceSelected());
    // A page asked for by a device event waits for the wizard timer.
    Views.Journal.Clear();
    Commands.ConfiguratorPageWaiting(cpCamera, true);
    Clock->Advance(999);
    EXPECT_EQ(Views.Journal.Count(u"Configurator.ShowConfigurator"), 0);
    Clock->Advance(1);
    EXPECT_EQ(Views.Journal.Count(u"Configurator.ShowConfigurator"), 1);
    EXPECT_TRUE(Commands.GetConfiguratorPartsToShow().Empty());
}

// The controller hands the voice engine's start and its end (started or failed) to the installation-wide mark
// through the hooks the event handlers left open, and a host's network-tool request to the network tools;
// after the controller is freed they do nothing.
TEST(CommandsWiring, TheVoiceEngineEventsReachTheCommands) {
    vxtest::TempDir home;
    vxtest::DataFolderScope scope{home.Path()};
    TVirtualClockScope clock;
    vxtest::ProgramArgumentsScope arguments({"hx"});
    TDataModuleConference module;
    SetDataModuleConference(&module);
    TFakeViews v;
    HXLogic().Initialize(&v.Main, &v.Attendees, &v.Chats, &v.Files, &v.Join, &v.Dialog, &v.Conference, &v.Notification,
                         &v.Error, &v.DisplayMessage, &v.HXDisplayMessage, &v.Videos, &v.Shares, &v.Layout, &v.Factory,
                         &v.Connections, &v.MyVideo, &v.MyMic, &v.MySpeaker, &v.AllDevices, &v.MyQVPC, &v.Printer);
    TvxConference& engine = module.GetConference();
    bool abort = false;
    engine.OnAudioStart(&engine, u"play", u"record", abort);
    EXPECT_FALSE(abort);
    EXPECT_TRUE(HXLogic().Commands().GetAVInitializing(true));
    engine.OnAudioStarted(&engine);
    EXPECT_FALSE(HXLogic().Commands().GetAVInitializing(true));
    engine.OnAudioStart(&engine, u"play", u"record", abort);
    engine.OnAudioFailed(&engine, 1);
    EXPECT_FALSE(HXLogic().Commands().GetAVInitializing(true));
    // A host's request opens the network tools on the asked test, without running it here.
    engine.OnNetworkTool(&engine, TNetworkTool::ntLatency, false, u"cn=host,o=example");
    EXPECT_EQ(v.Journal.Count(u"Factory.CreateNetworkToolsView"), 1);
    EXPECT_TRUE(v.Journal.Has(u"NetworkTools.Show(2)"));
    EXPECT_EQ(v.Journal.Count(u"NetworkTools.TestStarted"), 0);
    module.Finalize();
    EXPECT_FALSE(HasHXLogic());
    // An event after the controller is gone does nothing.
    engine.OnAudioStart(&engine, u"play", u"record", abort);
    SetDataModuleConference(nullptr);
}
