// The device set-up windows in Ada's window on a private X display, driven by xdotool as a user drives them, on
// a private sound server and a file camera: Audio → "Audio Device Settings..." opens the audio page, whose meter
// follows a tone microphone and whose Test button plays the sample into the speaker; Video → "Video Device
// Settings..." shows the camera's picture; the wizard's frames follow the parts asked for; the push-to-talk
// window leaves the focus alone; a failed camera's message offers OK alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include <unistd.h>

#include "client/logic/HX.Configurator.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.AudioCallDial.h"
#include "client/views/HX.Form.Configurator.h"
#include "client/views/HX.Form.DeviceMessage.h"
#include "client/views/HX.Form.Guidance.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.MyAudioSettings.h"
#include "client/views/HX.Form.PushToTalk.h"
#include "client/views/HX.Form.Settings.h"
#include "client/views/HX.Form.VideoDeviceConfiguration.h"
#include "client/views/HX.Frame.AudioSetting.h"
#include "client/views/HX.Frame.InviteKindSelection.h"
#include "client/views/HX.Frame.PhoneSetting.h"
#include "client/views/HX.Frame.VideoSetting.h"
#include "client/views/testing/MeetingWindow.h"
#include "client/views/testing/ProgramSteps.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxVideoDeviceConfiguration.h"
#include "controls/FMX.vxTaskForms.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/http/HttpTransfer.h"
#include "testing/AudioTestSupport.h"
#include "testing/PulseServer.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

// Qt's platform plug-in leaves a D-Bus connection to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

using namespace hxtest;

namespace {

TSharedDisplay& SharedDisplay() {
    static TSharedDisplay display{"1280x900x24"};
    return display;
}

constexpr int cRecordRate = 16000;

// A point of a control (its own coordinates) clicked lCount times.
void ClickAt(TControl& lControl, TPointF lAt, int lCount = 1) {
    const TPointF p = lControl.LocalToAbsolute(lAt);
    Tool("xdotool", {"mousemove", "--window", WindowOf(lControl), std::to_string(int(p.X)), std::to_string(int(p.Y))});
    Tool("xdotool", {"click", "--repeat", std::to_string(lCount), "--delay", "80", "1"});
}

std::string FocusedWindow() {
    std::string w = Tool("xdotool", {"getwindowfocus"});
    while (!w.empty() && (w.back() == '\n' || w.back() == ' '))
        w.pop_back();
    return w;
}

// The meeting's settings switch voice, camera video and customised video formats on, as the service does for a
// meeting with them.
TBytes MeetingSettings() {
    return CompressBytes(UTF8Bytes(String(u"<settings><elem name=\"FeatureAudio\">1</elem>"
                                          u"<elem name=\"FeatureVideo\">1</elem>"
                                          u"<elem name=\"FeatureVideoXvf\">1</elem></settings>")));
}

// A sound server with a speaker and a tone microphone (and a second microphone on the same feed), a file camera,
// and Ada in a meeting with voice and video.
// The microphone is a sink's monitor fed a tone in 20 ms blocks, as a sound card delivers: the voice engine
// takes its pace from the microphone, and a source that delivers in bursts (the server's own sine source
// holds its samples back for two seconds) would play the speaker in bursts too.
struct DeviceSetupProgram : ::testing::Test {
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "xwininfo", "import", "ffmpeg"})
            VX_REQUIRE_PROGRAM(program);
        VX_REQUIRE_PULSE();
        ASSERT_TRUE(SharedDisplay().Ok) << SharedDisplay().X.Log();
        Pulse = std::make_unique<vxtest::PulseServer>(
            std::vector<std::string>{"testsink"},
            "load-module module-null-sink sink_name=micfeed rate=16000 channels=1 "
            "sink_properties=device.description=MicFeed\n"
            "load-module module-remap-source master=micfeed.monitor source_name=testmic "
            "source_properties=device.description=TestMic\n"
            "load-module module-remap-source master=micfeed.monitor source_name=othermic "
            "source_properties=device.description=OtherMic\n"
            "set-default-source testmic\n");
        ASSERT_TRUE(Pulse->Ready());
        Pulse->KeepPaced("testsink");
        const std::string tone = Pulse->File("tone.wav");
        audiotest::WriteWav(tone, audiotest::Tone(1000, 0.5, cRecordRate, cRecordRate * 180), cRecordRate);
        Pulse->Background({"paplay", "--latency-msec=20", "-d", "micfeed", tone}, "feed.log");
        LoadDoDUDLibrary();
        AudioMixerDeviceManager().Initialize();
        for (const auto& d : AudioMixerDeviceManager().GetPlaybackDevices())
            if (d->GetDescription() == u"testsink") SpeakerId = d->GetIdentifier();
        for (const auto& d : AudioMixerDeviceManager().GetRecordingDevices())
            if (d->GetDescription() == u"TestMic") MicId = d->GetIdentifier();
        ASSERT_FALSE(SpeakerId.empty());
        ASSERT_FALSE(MicId.empty());
        Clip = Meeting.Home.File("camera.mkv");
        ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                      "-i", "color=c=0x30C040:size=320x240:rate=15", "-t", "4", "-c:v", "ffv1", Clip}),
                  0);
        Camera = std::make_unique<vxtest::ScopedEnv>("VX_VIDEO_CAPTURE_FILE", Clip);
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        ASSERT_TRUE(Meeting.Serve([](TvxMeetingState::TMeetingConfig& c) {
            TvxExtensibleStringSetter data;
            data.SetInteger(3011, int32_t(TAudioSources{asVoIP}.Mask()));
            data.SetInteger(3020, vtEveryone);
            data.SetBoolean(3027, true);
            data.SetByteArray(3053, MeetingSettings());
            data.SetInteger(3070, loStyle1); // the layout: the camera and the guidance wait for it
            c.ConferenceData = data.ToByteArray();
        }));
        TXMLAudioDeviceData& devices = *Settings().GetAudioDeviceData();
        devices.SetPlayDeviceId(SpeakerId);
        devices.SetRecordDeviceId(MicId);
        // A steady tone is what noise and echo cancelling take away: both off, the level is the tone's.
        devices.GetRecordDevice()->SetANC(false);
        devices.GetRecordDevice()->SetAEC(false);
        // The wizard is asked for from the menus; it does not come by itself on entering.
        GetHXSettings()->GetConfiguratorVerification().SetValue(true);
        GetHXSettings()->GetAudioPlayDevice().SetValue(SpeakerId);
        GetHXSettings()->GetAudioRecordDevice().SetValue(MicId);
        ASSERT_TRUE(Meeting.Open(cWaitMs, true, true));
        TFormMain& f = *Meeting.Main;
        f.SetWindowState(wsNormal);
        f.SetBounds(0, 0, 1200, 760);
        ASSERT_TRUE(RunUntil([&] { return ShownAtSize(f, 1200, 760) && f.MenuItemAudio->ParentedVisible(); }, cWaitMs));
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.MenuItemAudio)});
    }
    void TearDown() override {
        // The set-up windows belong to the application: each meeting of a test makes its own.
        std::vector<TCommonCustomForm*> kept;
        for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
            if (TCommonCustomForm* form = Screen->GetForm(i); dynamic_cast<TFormConfigurator*>(form) ||
                                                              dynamic_cast<TFormMyAudioSettings*>(form) ||
                                                              dynamic_cast<TFormPushToTalk*>(form))
                kept.push_back(form);
        for (TCommonCustomForm* form : kept)
            form->Hide();
        EXPECT_TRUE(Meeting.Close(cWaitMs));
        for (TCommonCustomForm* form : kept)
            delete form;
        Pulse.reset();
        AudioMixerDeviceManager().Initialize();
    }
    // A menu of the main window, then one of its items. The menu bar moves its menus as others show or hide
    // once the meeting's rights, voice and camera are known (the Video menu, left of Audio and Help, shows with
    // the camera): the menu is clicked once voice and camera run, the Audio and Video menus show, and it has
    // stood at one place for a second.
    void ClickMenuItem(TSteps& lSteps, TvxMenuItem* lMenu, TvxMenuItem* lItem) {
        struct TStill {
            TRectF At;
            std::chrono::steady_clock::time_point Since;
        };
        auto still = std::make_shared<TStill>();
        lSteps.Then(
            "menu idle",
            [this, lMenu, lItem, still] {
                const TFormMain& f = *Meeting.Main;
                if (ActiveMenuView() != nullptr || !lMenu->ParentedVisible() || !lItem->GetVisible() ||
                    !f.MenuItemAudio->ParentedVisible() || !f.MenuItemVideo->ParentedVisible() ||
                    !VideoLogic()->GetVideoStarted() || Meeting.Engine().GetAudioDestinationDeviceId().empty()) {
                    still->At = TRectF();
                    return false;
                }
                const auto now = std::chrono::steady_clock::now();
                const TRectF at = lMenu->GetAbsoluteRect();
                if (at != still->At) {
                    still->At = at;
                    still->Since = now;
                    return false;
                }
                return now - still->Since >= std::chrono::seconds(1);
            },
            [lMenu] { ClickControl(*lMenu); });
        lSteps.Then(
            "menu open", [lMenu] { return lMenu->GetIsOpen() && OnScreen(FormOfObject(lMenu->GetSubView())); },
            [lItem] { ClickControl(*lItem); });
    }
    // A set-up window from a menu, until it is on screen.
    void OpenFromMenu(TSteps& lSteps, TvxMenuItem* lMenu, TvxMenuItem* lItem) {
        ClickMenuItem(lSteps, lMenu, lItem);
        lSteps.Then("set-up window", [this] { return (Form = FindForm<TFormConfigurator>()) && OnScreen(Form); });
    }
    // Help → Settings..., until the settings dialog is on screen and shows the page asked for.
    void OpenSettings(TSteps& lSteps, TSettingsTabKind lPage, std::function<bool()> lShown, TFormSettings*& lDialog) {
        ClickMenuItem(lSteps, Meeting.Main->MenuItemHelp, Meeting.Main->MenuItemSettingsWin);
        lSteps.Then(
            "settings",
            [&lDialog, lPage] {
                return (lDialog = FindForm<TFormSettings>()) && OnScreen(lDialog) && lDialog->PageItem(lPage);
            },
            [&lDialog, lPage] { ClickControl(*lDialog->PageItem(lPage)); });
        lSteps.Then("page", [&lDialog, lPage, lShown] { return lDialog->GetCurrentPage() == lPage && lShown(); });
    }
    // Samples the speaker's monitor has recorded since the recorder started.
    size_t Recorded() const { return std::filesystem::file_size(Pulse->File("monitor.raw")) / 2; }
    double RmsBetween(size_t lFrom, size_t lTo) const {
        const std::string raw = vxtest::ReadFileBytes(Pulse->File("monitor.raw"));
        const auto* samples = reinterpret_cast<const int16_t*>(raw.data());
        lTo = std::min(lTo, raw.size() / 2);
        return lFrom < lTo ? audiotest::Rms(samples + lFrom, lTo - lFrom) : -1;
    }
    // Tenths of a second between the two that are all but silent.
    int SilentTenths(size_t lFrom, size_t lTo) const {
        int silent = 0;
        for (size_t at = lFrom; at + cRecordRate / 10 <= lTo; at += cRecordRate / 10)
            if (RmsBetween(at, at + cRecordRate / 10) < 100) ++silent;
        return silent;
    }

    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    std::unique_ptr<vxtest::PulseServer> Pulse;
    std::unique_ptr<vxtest::ScopedEnv> Camera;
    std::string Clip;
    String SpeakerId, MicId;
    vxtest::TMeetingWindow Meeting;
    TFormConfigurator* Form = nullptr;
};

} // namespace

TEST_F(DeviceSetupProgram, TheAudioPageShowsTheMicrophoneLevelAndItsTestButtonPlaysTheSampleIntoTheSpeaker) {
    TFormMain& f = *Meeting.Main;
    ASSERT_TRUE(RunUntil([&] { return !Meeting.Engine().GetAudioDestinationDeviceId().empty(); }, cWaitMs))
        << "the engine opened voice";
    if (AudioLogic()->IsMyAudioMuted()) AudioLogic()->UnmuteMyAudio();
    TSteps steps;
    OpenFromMenu(steps, f.MenuItemAudio, f.MenuItemAudioDeviceSetting);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    TFrameAudioSetting& audio = *Form->FrameAudioSetting;
    EXPECT_EQ(Form->GetClientWidth(), int(TFormConfigurator::cFrameWidth) + 16) << "a page is as wide as its frame";
    EXPECT_EQ(Form->GetCaption(), u"Audio Settings");
    EXPECT_EQ(Form->GetType(), ctSetting);
    EXPECT_FALSE(Form->LabelMessage->GetVisible());
    EXPECT_TRUE(audio.GetVisible());
    EXPECT_FALSE(Form->FrameVideoSetting->GetVisible());
    EXPECT_FALSE(audio.LayoutMyAudioSetting->GetVisible()) << "a VoIP meeting has no audio preference";
    ASSERT_NE(audio.ComboBoxAudioPlayDevice->GetSelected(), nullptr);
    EXPECT_EQ(audio.ComboBoxAudioPlayDevice->GetSelected()->GetTagString(), SpeakerId);
    ASSERT_NE(audio.ComboBoxAudioRecordDevice->GetSelected(), nullptr);
    EXPECT_EQ(audio.ComboBoxAudioRecordDevice->GetSelected()->GetTagString(), MicId);
    EXPECT_TRUE(audio.ButtonTest->GetEnabled());
    EXPECT_TRUE(audio.LevelRecordingStrength->GetVisible());

    // The tone microphone moves the meter; muted it stands at 0.
    EXPECT_TRUE(RunUntil([&] { return audio.LevelRecordingStrength->GetValue() >= 10; }, cWaitMs))
        << audio.LevelRecordingStrength->GetValue();
    Screenshot("device-setup-audio.png");
    AudioLogic()->MuteMyAudio();
    EXPECT_TRUE(RunUntil([&] { return audio.LevelRecordingStrength->GetValue() == 0; }, cWaitMs));
    AudioLogic()->UnmuteMyAudio();

    // The meters tick while the window shows, stop once it is closed and tick again when it is opened again.
    EXPECT_TRUE(audio.GetTimerRecordingStrength().GetEnabled());
    TSteps closing;
    closing.Then(
        "shown", [&] { return OnScreen(Form); }, [&] { ClickControl(*Form->ButtonOK); });
    closing.Then("closed", [&] { return !Form->GetVisible() && !audio.GetTimerRecordingStrength().GetEnabled(); });
    ASSERT_TRUE(closing.Run()) << closing.Failure();
    TSteps reopening;
    OpenFromMenu(reopening, f.MenuItemAudio, f.MenuItemAudioDeviceSetting);
    ASSERT_TRUE(reopening.Run()) << reopening.Failure();
    EXPECT_TRUE(audio.GetTimerRecordingStrength().GetEnabled());
    EXPECT_TRUE(RunUntil([&] { return audio.LevelRecordingStrength->GetValue() >= 10; }, cWaitMs))
        << "the tone moves the meter again";

    // "Test": the sample plays into the speaker until "Stop".
    vxtest::ChildProcess recorder;
    ASSERT_TRUE(recorder.Start(Pulse->ClientCommand({"parec", "-d", "testsink.monitor", "--latency-msec=20",
                                                     "--rate=16000", "--channels=1", "--format=s16le"}),
                               Pulse->File("monitor.raw")));
    ASSERT_TRUE(
        RunUntil([&] { return std::filesystem::exists(Pulse->File("monitor.raw")) && Recorded() > 0; }, cWaitMs));
    const size_t quiet = Recorded();
    ASSERT_TRUE(RunUntil([&] { return Recorded() > quiet + cRecordRate; }, cWaitMs));
    const double before = RmsBetween(quiet, quiet + cRecordRate);
    TSteps test;
    test.Then(
        "idle", [] { return true; }, [&] { ClickControl(*audio.ButtonTest); });
    test.Then("playing", [&] {
        return audio.ButtonTest->GetText() == u"Stop" && HXLogic().Commands().GetConfigurator().GetSamplePlaying();
    });
    ASSERT_TRUE(test.Run()) << test.Failure();
    const size_t started = Recorded();
    ASSERT_TRUE(RunUntil([&] { return Recorded() > started + 3 * cRecordRate; }, cWaitMs));
    const double playing = RmsBetween(started + cRecordRate, started + 3 * cRecordRate);
    EXPECT_GT(playing, 0.01 * 32768) << "the sample is heard at the speaker; before it: " << before;
    EXPECT_LT(before, 0.002 * 32768);
    // Whole, not in bursts: the sample's own pauses in those two seconds are two tenths of a second.
    EXPECT_LE(SilentTenths(started + cRecordRate, started + 3 * cRecordRate), 5);
    TSteps stop;
    stop.Then(
        "second click", [] { return true; }, [&] { ClickControl(*audio.ButtonTest); });
    stop.Then("stopped", [&] {
        return audio.ButtonTest->GetText() == u"Test" && !HXLogic().Commands().GetConfigurator().GetSamplePlaying();
    });
    ASSERT_TRUE(stop.Run()) << stop.Failure();
    // On a busy machine the recorder hands its samples over late, so its count at the stop lies behind the
    // speaker: the speaker's position then is the furthest any later count, less the time since, reaches.
    const auto stopTime = std::chrono::steady_clock::now();
    size_t stopped = Recorded();
    ASSERT_TRUE(RunUntil(
        [&] {
            const size_t recorded = Recorded();
            const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopTime).count();
            stopped = std::max(stopped, size_t(std::max(0.0, double(recorded) - since * cRecordRate)));
            return recorded > stopped + 2 * cRecordRate;
        },
        cWaitMs));
    // A second later the speaker is as quiet as before the sample.
    EXPECT_LT(RmsBetween(stopped + cRecordRate, stopped + 2 * cRecordRate), 0.002 * 32768) << "silent again";

    // The voice engine lets the sample's channel go (a device reset): the button reads "Test" again.
    TSteps end;
    end.Then(
        "third click", [] { return true; }, [&] { ClickControl(*audio.ButtonTest); });
    end.Then(
        "playing again", [&] { return audio.ButtonTest->GetText() == u"Stop"; },
        [] { HXLogic().Commands().ResetAudio(); });
    end.Then("reset", [&] { return audio.ButtonTest->GetText() == u"Test"; });
    ASSERT_TRUE(end.Run()) << end.Failure();
    recorder.Stop();
}

TEST_F(DeviceSetupProgram, TheVideoPageShowsTheCamerasPictureAndNoInputWhileTheCameraStarts) {
    TFormMain& f = *Meeting.Main;
    ASSERT_TRUE(RunUntil([&] { return VideoLogic()->GetVideoStarted(); }, cWaitMs)) << "the camera opened";
    TSteps steps;
    OpenFromMenu(steps, f.MenuItemVideo, f.MenuItemVideoDeviceSettings);
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    TFrameVideoSetting& video = *Form->FrameVideoSetting;
    EXPECT_EQ(Form->GetCaption(), u"Video Settings");
    EXPECT_FALSE(Form->LabelMessage->GetVisible());
    EXPECT_TRUE(video.GetVisible());
    EXPECT_FALSE(Form->FrameAudioSetting->GetVisible());
    EXPECT_GT(video.ComboBoxVideoDevice->GetCount(), 0);
    // The video file that stands in for the camera has no controls: "Properties" shows, and cannot be chosen.
    EXPECT_TRUE(video.ImageButtonProperties->ParentedVisible());
    EXPECT_FALSE(video.ImageButtonProperties->GetEnabled());
    EXPECT_LT(video.ImageButtonProperties->GetOpacity(), 1) << "and looks so";
    ASSERT_TRUE(RunUntil([&] { return video.PaintBoxCamera->GetVisible() && video.GetPreviewPaints() >= 3; }, cWaitMs))
        << video.GetPreviewPaints();
    EXPECT_FALSE(video.ImageNoInput->GetVisible());
    ASSERT_NE(video.GetPreviewBitmap(), nullptr);
    EXPECT_EQ(video.GetPreviewBitmap()->Width(), 320);
    Screenshot("device-setup-video.png");
    // The picture in the window is the camera's colour.
    const std::string shot = Meeting.Home.File("video.png");
    Tool("import", {"-window", WindowOf(*video.PaintBoxCamera), shot});
    TBitmap picture;
    ASSERT_TRUE(picture.LoadFromFile(UTF8Decode(shot)));
    const TRectF r = video.PaintBoxCamera->GetAbsoluteRect();
    const uint32_t c = uint32_t(picture.GetPixel(int(r.Left + r.Width() / 2), int(r.Top + r.Height() / 2)));
    EXPECT_NEAR(int((c >> 16) & 0xFF), 0x30, 24);
    EXPECT_NEAR(int((c >> 8) & 0xFF), 0xC0, 24);
    EXPECT_NEAR(int(c & 0xFF), 0x40, 24);

    // While the camera is being set up the preview shows "no input".
    GetHXSettings()->GetVideoInitializing().SetValue(true);
    EXPECT_TRUE(
        RunUntil([&] { return video.ImageNoInput->GetVisible() && !video.PaintBoxCamera->GetVisible(); }, cWaitMs));
    GetHXSettings()->GetVideoInitializing().SetValue(false);
    EXPECT_TRUE(RunUntil([&] { return video.PaintBoxCamera->GetVisible(); }, cWaitMs));

    // OK closes it; the preview stops with it.
    TSteps close;
    close.Then(
        "ok", [] { return true; }, [&] { ClickControl(*Form->ButtonOK); });
    close.Then("hidden", [&] { return !Form->GetVisible(); });
    ASSERT_TRUE(close.Run()) << close.Failure();
    EXPECT_FALSE(video.TimerVideo.GetEnabled());
}

// What the controller asks of the set-up window, by the parts, the way and the meeting's audio.
TEST_F(DeviceSetupProgram, TheWizardsFramesCaptionAndSizeFollowThePartsAndClosingAnAutomaticOneBringsTheGuidance) {
    auto& commands = HXLogic().Commands();
    commands.ShowCall(false); // makes the window; a VoIP meeting has no telephone conference
    IViewConfigurator* view = commands.GetConfiguratorView();
    ASSERT_NE(view, nullptr);
    Form = dynamic_cast<TFormConfigurator*>(view);
    ASSERT_NE(Form, nullptr);

    view->ShowConfigurator(false, TConfiguratorParts{cpPhone}, false, false);
    ASSERT_TRUE(RunUntil([&] { return OnScreen(Form); }, cWaitMs));
    EXPECT_TRUE(Form->FramePhoneSetting->GetVisible());
    EXPECT_FALSE(Form->FrameAudioSetting->GetVisible());
    EXPECT_FALSE(Form->FrameVideoSetting->GetVisible());
    EXPECT_FALSE(Form->ButtonInfo->GetVisible());
    EXPECT_GE(Form->GetClientWidth(), 516);
    EXPECT_EQ(Form->FramePhoneSetting->TextTelephoneNumber->GetText(), u"None");
    EXPECT_EQ(Form->FramePhoneSetting->TextConferenceCode->GetText(), u"None");
    ASSERT_TRUE(RunUntil([&] { return OnScreen(Form); }, cWaitMs));
    Screenshot("device-setup-phone.png");

    view->ShowConfigurator(false, TConfiguratorParts{cpCamera}, true, false);
    EXPECT_EQ(Form->GetCaption(), u"Video Settings");
    EXPECT_FALSE(Form->LabelMessage->GetVisible());
    EXPECT_TRUE(Form->ButtonInfo->GetVisible());

    // VoIP together with the telephone conference: the way to the audio preference on request only.
    constexpr uint16_t cConferenceUpdate = 1403;
    Meeting.Send(cConferenceUpdate, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(3011, int32_t(TAudioSources{asVoIP, asCallProvider}.Mask()));
    });
    ASSERT_TRUE(RunUntil([] { return ConferenceLogic()->IsAudioVoIPtoPSTN(); }, cWaitMs));
    view->ShowConfigurator(true, TConfiguratorParts{cpVoIP, cpCamera}, false, false);
    EXPECT_TRUE(Form->FrameAudioSetting->LayoutMyAudioSetting->GetVisible());
    EXPECT_TRUE(Form->FrameAudioSetting->GetVisible());
    EXPECT_TRUE(Form->CheckBoxVerification->GetVisible());
    EXPECT_TRUE(Form->LabelMessage->GetVisible());
    EXPECT_EQ(Form->GetCaption(), u"Configurator");
    EXPECT_GE(Form->GetClientWidth(), int(2 * TFormConfigurator::cFrameWidth));
    Form->Realign();
    ASSERT_TRUE(RunUntil([&] { return OnScreen(Form); }, cWaitMs));
    Screenshot("device-setup-wizard.png");
    view->ShowConfigurator(true, TConfiguratorParts{cpVoIP, cpCamera}, false, true);
    EXPECT_FALSE(Form->FrameAudioSetting->LayoutMyAudioSetting->GetVisible());

    // Closed with OK after an automatic showing: the guidance window follows.
    GetHXSettings()->GetConfiguratorVerification().SetValue(false);
    TSteps steps;
    steps.Then(
        "ok", [&] { return OnScreen(Form); }, [&] { ClickControl(*Form->ButtonOK); });
    steps.Then(
        "guidance", [] { return TFormGuidance::IsShown(); },
        [] {
            Screenshot("device-setup-guidance.png");
            TFormGuidance::CloseGuidance();
        });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_FALSE(Form->GetVisible());
}

TEST_F(DeviceSetupProgram, ThePushToTalkWindowLeavesTheFocusAloneAndOpensOneBalloon) {
    TFormMain& f = *Meeting.Main;
    Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.MenuItemAudio)});
    const std::string focused = FocusedWindow();
    ASSERT_FALSE(focused.empty());
    auto* ptt = new TFormPushToTalk(Application);
    ptt->UpdateEnable(true);
    ASSERT_TRUE(RunUntil([&] { return OnScreen(ptt); }, cWaitMs));
    EXPECT_TRUE(ptt->GetBalloonShowing());
    ASSERT_TRUE(RunUntil([&] { return ptt->GetBalloon() && OnScreen(ptt->GetBalloon()); }, cWaitMs));
    Screenshot("device-setup-ptt.png");
    EXPECT_EQ(FocusedWindow(), focused) << "showing the window and its balloon took the focus";
    ptt->UpdateEnable(true);
    EXPECT_EQ(ptt->GetBalloonsOpened(), 1) << "one balloon at a time";
    EXPECT_EQ(ptt->GetWidth(), TFormPushToTalk::cWidth);
    EXPECT_EQ(ptt->GetHeight(), TFormPushToTalk::cHeight);
    ptt->UpdateEnable(false);
    EXPECT_FALSE(ptt->GetVisible());
    EXPECT_FALSE(ptt->GetBalloonShowing());
    ptt->UpdateEnable(true);
    EXPECT_EQ(ptt->GetBalloonsOpened(), 2) << "the next showing opens a new balloon";

    // Held down, the button lets the user be heard; let go, no more. Its header drags the window along.
    const auto pointAt = [&](TControl& lControl) {
        const TRectF r = lControl.GetAbsoluteRect();
        Tool("xdotool", {"mousemove", "--window", WindowOf(lControl), std::to_string(int(r.Left + r.Width() / 2)),
                         std::to_string(int(r.Top + r.Height() / 2))});
    };
    const int left = ptt->GetLeft(), top = ptt->GetTop();
    TSteps steps;
    steps.Then(
        "shown", [&] { return OnScreen(ptt); },
        [&] {
            pointAt(*ptt->ButtonPushToTalk);
            Tool("xdotool", {"mousedown", "1"});
        });
    steps.Then(
        "talking", [&] { return Meeting.Engine().GetAudioPTTKeyDown(); },
        [] {
            Tool("xdotool", {"mouseup", "1"});
        });
    steps.Then(
        "let go", [&] { return !Meeting.Engine().GetAudioPTTKeyDown(); },
        [&] {
            pointAt(*ptt->RectangleHeader);
            Tool("xdotool", {"mousedown", "1"});
        });
    steps.Then(
        "holding the header", [&] { return ptt->IsFormMoving(); },
        [] {
            Tool("xdotool", {"mousemove_relative", "--", "200", "150"});
        });
    steps.Then(
        "moved", [&] { return ptt->GetLeft() != left; },
        [] {
            Tool("xdotool", {"mouseup", "1"});
        });
    steps.Then("dropped", [&] { return !ptt->IsFormMoving(); });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(ptt->GetLeft(), left + 200);
    EXPECT_EQ(ptt->GetTop(), top + 150);
    EXPECT_EQ(FocusedWindow(), focused) << "pressing and dragging took the focus";
    ptt->UpdateEnable(false);
    delete ptt;
}

namespace {

struct TTestDeviceMessage : IvxDeviceMessage {
    TTestDeviceMessage(TvxDeviceType lKind, TvxDeviceMessageType lType, String lInfo)
        : Kind(lKind), Type(lType), Info(std::move(lInfo)) {}
    TvxDeviceType Kind;
    TvxDeviceMessageType Type;
    String Info;
    TvxDeviceType GetDeviceType() const override { return Kind; }
    String GetDeviceName() const override { return u"Old Cam 2000"; }
    TvxDeviceMessageType GetMessageType() const override { return Type; }
    String GetMessageText() const override { return u"This camera stops after a minute."; }
    String GetInfoUrl() const override { return Info; }
    String GetDownloadUrl() const override { return String(); }
};

} // namespace

TEST_F(DeviceSetupProgram, AFailedCamerasMessageOffersOKAloneAndReturnsTheVerificationBox) {
    // A message whose address is not a web address: shown, but a click opens nothing.
    const TTestDeviceMessage fail(dtVideo, dmtOnFail, u"javascript:alert(1)");
    bool okOnly = false, errorIcon = false, selectShown = true, moreInfo = false, openedNothing = false;
    String title;
    TSteps steps;
    TFormDeviceMessage* form = nullptr;
    steps.Then(
        "message", [&] { return (form = FindForm<TFormDeviceMessage>()) && OnScreen(form); },
        [&] {
            TvxTaskPanel& panel = form->GetTaskPanel();
            okOnly =
                panel.GetCustomButtons().Count() == 0 && panel.GetButtonArea().GetButtons() == TvxTaskButtons{tbOK};
            errorIcon = panel.GetContent().GetIcon().GetIconType() == itError;
            title = panel.GetOptions().GetDialogTitle();
            selectShown = form->LabelSelect->GetVisible();
            moreInfo = form->LayoutMoreInfo->GetVisible();
            Screenshot("device-message-fail.png");
            Tool("xdotool", {"windowactivate", "--sync", WindowOf(*form->LabelSelect)});
            ClickControl(*form->LabelMoreInfoUrl);
        });
    steps.Then(
        "link", [&] { return form->GetLinkClicks() == 1; },
        [&] {
            openedNothing = form->GetOpenedLink().empty();
            ClickControl(*form->GetTaskPanel().GetVerification().GetControl());
        });
    steps.Then(
        "ticked", [&] { return form->GetTaskPanel().GetVerification().GetControl()->GetIsChecked(); },
        [&] { ClickControl(*form->GetTaskPanel().GetButtonArea().GetControl(tbOK)); });
    bool doNotShow = false, accepted = true;
    TTimer start;
    start.SetInterval(50);
    start.OnTimer = [&](TObject*) {
        start.SetEnabled(false);
        accepted = ShowDeviceMessage(fail, doNotShow);
    };
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    ASSERT_TRUE(RunUntil([] { return FindForm<TFormDeviceMessage>() == nullptr; }, cWaitMs));
    EXPECT_TRUE(okOnly);
    EXPECT_TRUE(errorIcon);
    EXPECT_EQ(title, u"Video Device failed");
    EXPECT_FALSE(selectShown);
    EXPECT_TRUE(moreInfo);
    EXPECT_TRUE(accepted) << "OK";
    EXPECT_TRUE(openedNothing) << "only web addresses are opened";
    EXPECT_TRUE(doNotShow) << "the box's state comes back";
}

// A meeting with computer audio and the service's telephone conference: the tool bar's audio-setting button
// opens "My Audio Settings"; the telephone boxes take only their characters; during a dial-me call the other
// choices are locked, "Hang Up" is usable only once connected, and the user is muted a second later when the
// meeting starts dial-me users muted.
TEST_F(DeviceSetupProgram, TheAudioPreferenceFiltersTheNumberAndFollowsTheDialMeCall) {
    TFormMain& f = *Meeting.Main;
    constexpr uint16_t cConferenceUpdate = 1403, cSetUserAudioState = 1101, cCallDialout = 2100;
    // A VoIP-only meeting, as the controller shows it: nothing to choose.
    HXLogic().Commands().ShowAudioPreference(false);
    TFormMyAudioSettings* voipOnly = FindForm<TFormMyAudioSettings>();
    ASSERT_NE(voipOnly, nullptr);
    ASSERT_TRUE(RunUntil([&] { return OnScreen(voipOnly); }, cWaitMs));
    EXPECT_FALSE(voipOnly->LayoutContent->GetEnabled());
    EXPECT_EQ(voipOnly->GetSelectedStatus(), ssNone);
    voipOnly->Hide();
    Meeting.Send(cConferenceUpdate, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(3011, int32_t(TAudioSources{asVoIP, asCallProvider}.Mask()));
    });
    ASSERT_TRUE(RunUntil([] { return ConferenceLogic()->IsAudioVoIPtoPSTN(); }, cWaitMs));
    TIntercallData& ic = Meeting.Engine().GetData().IntercallData;
    ic.State = isContextCreated;
    ic.Dialout = true;
    ic.Toll = ic.TollFree = true;
    ic.TollNumber = u"+1 555 0100";
    ic.TollFreeNumber = u"+1 800 0100";
    ic.ConferenceCode = u"1234567";
    Meeting.Engine().GetData().SetCallProvider(cpIntercall); // its countries: the meeting's own
    f.UpdateAudioVideoControls();
    ASSERT_TRUE(RunUntil([&] { return f.ButtonMyAudioSettings->ParentedVisible(); }, cWaitMs));
    TFormMyAudioSettings* dialog = nullptr;
    TSteps steps;
    steps.Then(
        "button", [] { return true; }, [&] { ClickControl(*f.ButtonMyAudioSettings); });
    steps.Then(
        "dialog", [&] { return (dialog = FindForm<TFormMyAudioSettings>()) && OnScreen(dialog); },
        [&] { ClickControl(*dialog->ImageCheckboxDialMe); });
    // Each field is typed into once it has the caret and the window the keyboard, and the next field is
    // clicked once the keys typed have arrived: keys sent before then go to the field or window that had them.
    steps.Then(
        "dial me", [&] { return dialog->PageDialMe->ParentedVisible() && OnScreenAtItsSize(dialog); },
        [&] { ClickControl(*dialog->EditPhone); });
    steps.Then(
        "phone", [&] { return dialog->EditPhone->GetIsFocused() && HasKeyboard(dialog); },
        [&] {
            Tool("xdotool", {"type", "--delay", "40", "55a5-1#2"});
        });
    steps.Then(
        "phone typed", [&] { return dialog->EditPhone->GetText().size() >= 6; },
        [&] { ClickControl(*dialog->EditExt); });
    steps.Then(
        "extension", [&] { return dialog->EditExt->GetIsFocused() && HasKeyboard(dialog); },
        [&] {
            Tool("xdotool", {"type", "--delay", "40", "7#*b+"});
        });
    steps.Then(
        "extension typed", [&] { return dialog->EditExt->GetText().size() >= 3; },
        [&] { ClickControl(*dialog->EditPhonePrefix); });
    steps.Then(
        "prefix", [&] { return dialog->EditPhonePrefix->GetIsFocused() && HasKeyboard(dialog); },
        [&] {
            Tool("xdotool", {"key", "ctrl+a"});
            Tool("xdotool", {"type", "--delay", "40", "+4x9#"});
        });
    steps.Then(
        "typed", [&] { return dialog->EditPhonePrefix->GetText() == u"+49"; },
        [] { Screenshot("device-setup-my-audio.png"); });
    ASSERT_TRUE(steps.Run()) << steps.Failure() << " status " << int(dialog ? dialog->GetSelectedStatus() : ssNone);
    EXPECT_EQ(dialog->GetSelectedStatus(), ssDialMe);
    EXPECT_EQ(dialog->EditPhone->GetText(), u"555-12") << "letters and '#' are not part of a number";
    EXPECT_EQ(dialog->EditExt->GetText(), u"7#*");
    EXPECT_EQ(dialog->LabelConferenceCode->GetText(), ConferenceLogic()->GetConferenceCodeOnly());

    // "Call Now" asks the service to call the number typed, keeps it for the next time and dials me.
    ASSERT_NE(dialog->ComboBoxDialMeCountry->GetSelected(), nullptr);
    const size_t calls = Meeting.Sent(cCallDialout).size();
    TSteps call;
    call.Then(
        "call now", [] { return true; }, [&] { ClickControl(*dialog->ButtonCallNow); });
    call.Then("call placed", [&] { return Meeting.Sent(cCallDialout).size() > calls; });
    ASSERT_TRUE(call.Run()) << call.Failure();
    const TvxExtensibleStringGetter placed = Meeting.Sent(cCallDialout).back();
    EXPECT_EQ(placed.GetUnicodeString(7000), AttendeeLogic()->GetMyDN());
    EXPECT_EQ(placed.GetUnicodeString(7002), u"+49555-12");
    EXPECT_EQ(placed.GetUnicodeString(7003), u"7#*");
    EXPECT_EQ(GetHXSettings()->GetCallProviderPhone().GetValue(), u"555-12");
    EXPECT_EQ(GetHXSettings()->GetCallProviderExt().GetValue(), u"7#*");
    EXPECT_EQ(Meeting.Engine().GetData().GetAudioDialType(), dtDialMe);

    // The call provider reports the call: dialling, then connected.
    if (AudioLogic()->IsMyAudioMuted()) AudioLogic()->UnmuteMyAudio();
    const String me = AttendeeLogic()->GetMyDN();
    const auto callState = [&](TicState lState) {
        Meeting.SendParticipant(me, u"Ada", ulHost, TUserKinds{ukWeb},
                                [&](TvxExtensibleStringSetter& w) { w.SetInteger(1703, lState); });
    };
    callState(stDialing);
    ASSERT_TRUE(RunUntil([&] { return dialog->LabelCallStatus->GetVisible(); }, cWaitMs));
    EXPECT_EQ(dialog->LabelCallStatus->GetText(), u"Dialing");
    EXPECT_FALSE(dialog->ButtonHangUp->GetEnabled());
    EXPECT_FALSE(dialog->ButtonCallNow->GetEnabled());
    EXPECT_FALSE(dialog->RectangleComputerAudio->GetEnabled()) << "no other choice during the call";
    EXPECT_FALSE(dialog->LabelCallConnected->GetVisible());
    // The meeting starts dial-me users muted.
    Meeting.Engine().GetData().SetAudioType(atOffForEveryone);
    const size_t mutes = Meeting.Sent(cSetUserAudioState).size();
    callState(stConnected);
    ASSERT_TRUE(RunUntil([&] { return dialog->ButtonHangUp->GetEnabled(); }, cWaitMs));
    EXPECT_TRUE(dialog->LabelCallConnected->GetVisible());
    EXPECT_FALSE(dialog->LabelCallStatus->GetVisible());
    // The mute is one sent after the connection: an earlier one in the record says nothing, and the wait ends
    // only once the dialog's own timer has sent it (it must not run on past the test).
    EXPECT_TRUE(RunUntil(
        [&] {
            const auto sent = Meeting.Sent(cSetUserAudioState);
            for (size_t i = mutes; i < sent.size(); ++i)
                if (sent[i].GetInteger(1200) == asMuted) return true;
            return false;
        },
        cWaitMs))
        << "muted after the connection";
    callState(stDisconnected);
    ASSERT_TRUE(RunUntil([&] { return dialog->ButtonCallNow->GetEnabled(); }, cWaitMs));
    EXPECT_FALSE(dialog->ButtonHangUp->GetEnabled());

    // Cancel offers the wizard once and changes no dial type.
    const auto dialType = Meeting.Engine().GetData().GetAudioDialType();
    GetHXSettings()->GetConfiguratorVerification().SetValue(false);
    TSteps cancel;
    cancel.Then(
        "cancel", [] { return true; }, [&] { ClickControl(*dialog->ButtonCancel); });
    cancel.Then("wizard", [&] { return (Form = FindForm<TFormConfigurator>()) && OnScreen(Form); });
    ASSERT_TRUE(cancel.Run()) << cancel.Failure();
    EXPECT_TRUE(dialog->GetShownConfigurator());
    EXPECT_FALSE(dialog->GetVisible());
    EXPECT_EQ(Meeting.Engine().GetData().GetAudioDialType(), dialType);
    EXPECT_TRUE(Form->CheckBoxVerification->GetVisible());
    Form->Hide();

    // The service's phone conferencing alone, both toll numbers and a host PIN: the PIN step with "#", and the
    // window 24 higher than designed, also when shown again.
    Meeting.Engine().GetData().SetCallProvider(cpIntercall);
    ic.Pin = u"4242";
    Meeting.Send(cConferenceUpdate, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(3011, int32_t(TAudioSources{asCallProvider}.Mask()));
    });
    ASSERT_TRUE(RunUntil([] { return ConferenceLogic()->IsAudioQVPC(); }, cWaitMs));
    for (int shown = 0; shown < 2; ++shown) {
        HXLogic().Commands().ShowAudioPreference(false);
        ASSERT_TRUE(RunUntil([&] { return OnScreen(dialog); }, cWaitMs));
        TSteps dialIn;
        dialIn.Then(
            "dial in", [] { return true; }, [&] { ClickControl(*dialog->ImageCheckboxDialIn); });
        dialIn.Then(
            "page", [&] { return dialog->PageDialIn->ParentedVisible() && OnScreen(dialog); },
            [] { Screenshot("device-setup-dial-in.png"); });
        ASSERT_TRUE(dialIn.Run()) << dialIn.Failure();
        EXPECT_TRUE(dialog->LayoutStep3->GetVisible());
        EXPECT_EQ(dialog->LabelPINCode->GetText(), u"4242#");
        EXPECT_EQ(dialog->GetClientHeight(), int(cAudioPreferenceHeight + cAudioPreferenceTallExtra)) << shown;
        EXPECT_EQ(dialog->LabelPhoneNumbers->GetHeight(), cDialInNumbersTallHeight);
        dialog->Hide();
    }
}

// With the service's telephone conference able to call out, the invitation pop-up's "Call" asks for a
// person's number and the service calls it for a new attendee; the dialog is gone afterwards.
TEST_F(DeviceSetupProgram, InviteByCallHasTheServiceCallTheNumberTyped) {
    TFormMain& f = *Meeting.Main;
    constexpr uint16_t cConferenceUpdate = 1403, cCallDialout = 2100;
    TIntercallData& ic = Meeting.Engine().GetData().IntercallData;
    ic.State = isContextCreated;
    ic.Dialout = true;
    Meeting.Engine().GetData().SetCallProvider(cpIntercall);
    Meeting.Send(cConferenceUpdate, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(3011, int32_t(TAudioSources{asVoIP, asCallProvider}.Mask()));
    });
    ASSERT_TRUE(RunUntil([] { return ConferenceLogic()->IsInviteDialOutAvailable(); }, cWaitMs));
    ASSERT_TRUE(RunUntil([&] { return f.ButtonInvite->ParentedVisible(); }, cWaitMs));
    const size_t calls = Meeting.Sent(cCallDialout).size();
    TFrameInviteKindSelectionHX* kinds = nullptr;
    TFormAudioCallDial* dialog = nullptr;
    TSteps steps;
    steps.Then(
        "invite", [] { return ActiveMenuView() == nullptr; }, [&] { ClickControl(*f.ButtonInvite); });
    steps.Then(
        "kinds",
        [&] {
            kinds = f.GetFrameInvite();
            return kinds && f.GetShownBalloon(kinds) && kinds->ButtonInviteByCall->ParentedVisible() &&
                   OnScreen(FormOfObject(kinds));
        },
        [&] { ClickControl(*kinds->ButtonInviteByCall); });
    steps.Then(
        "dialog", [&] { return (dialog = FindForm<TFormAudioCallDial>()) && OnScreen(dialog); },
        [&] {
            ClickControl(*dialog->EditPhonePrefix);
            Tool("xdotool", {"key", "ctrl+a"});
            Tool("xdotool", {"type", "--delay", "40", "+44"});
            ClickControl(*dialog->EditPhone);
            Tool("xdotool", {"type", "--delay", "40", "20x7946-0#958"});
            ClickControl(*dialog->EditExt);
            Tool("xdotool", {"type", "--delay", "40", "12#"});
        });
    steps.Then(
        "typed", [&] { return dialog->EditExt->GetText() == u"12#"; },
        [&] {
            Screenshot("device-setup-invite-by-call.png");
            ClickControl(dialog->GetButtonOK());
        });
    steps.Then("called", [&] { return Meeting.Sent(cCallDialout).size() > calls; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    const TvxExtensibleStringGetter placed = Meeting.Sent(cCallDialout).back();
    EXPECT_EQ(placed.GetUnicodeString(7002), u"+44207946-0958") << "the prefix, then the number without letters";
    EXPECT_EQ(placed.GetUnicodeString(7003), u"12#");
    EXPECT_FALSE(placed.GetUnicodeString(7000).empty()) << "the new attendee's own name";
    EXPECT_NE(placed.GetUnicodeString(7000), AttendeeLogic()->GetMyDN());
    EXPECT_TRUE(RunUntil([] { return FindForm<TFormAudioCallDial>() == nullptr; }, cWaitMs)) << "freed";
}

// The settings dialog's Video page lists the cameras the meeting's record of the user holds, as the client
// reported them, with the one in use chosen.
TEST_F(DeviceSetupProgram, TheSettingsVideoPageListsTheCamerasTheMeetingKnowsOfTheUser) {
    ASSERT_TRUE(RunUntil([&] { return VideoLogic()->GetVideoStarted(); }, cWaitMs)) << "the camera opened";
    const String camera = Meeting.Engine().GetVideoDevice();
    ASSERT_FALSE(camera.empty());
    const auto recorded = [&] {
        std::vector<String> names;
        if (auto list = Meeting.Engine().GetUserVideoDevices(AttendeeLogic()->GetMyDN()))
            for (int i = 0; i < list->GetCount(); ++i)
                names.push_back(list->Get(i));
        return names;
    };
    ASSERT_TRUE(RunUntil([&] { return !recorded().empty(); }, cWaitMs)) << "the meeting's record of the user's cameras";
    TFormSettings* dialog = nullptr;
    std::vector<String> listed;
    String chosen;
    bool enabled = false;
    TSteps steps;
    OpenSettings(
        steps, stkVideo, [&] { return dialog->ComboBoxVideoDevice->ParentedVisible(); }, dialog);
    steps.Then(
        "read", [] { return true; },
        [&] {
            TComboBox& list = *dialog->ComboBoxVideoDevice;
            for (int i = 0; i < list.GetCount(); ++i)
                listed.push_back(list.GetListItem(i)->GetTagString());
            chosen = list.GetSelected() ? list.GetSelected()->GetTagString() : String();
            enabled = list.GetEnabled();
            Screenshot("device-setup-settings-video.png");
            ClickControl(*dialog->ButtonCancel);
        });
    steps.Then("closed", [] { return FindForm<TFormSettings>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(listed, recorded());
    EXPECT_EQ(chosen, camera);
    EXPECT_TRUE(enabled);
}

// The Video page's automatic resolution box, ticked and confirmed with OK, lets the camera's format follow the
// size the meeting codes at.
TEST_F(DeviceSetupProgram, TheSettingsAutomaticResolutionBoxReachesTheCamera) {
    ASSERT_TRUE(RunUntil([&] { return VideoLogic()->GetVideoStarted(); }, cWaitMs)) << "the camera opened";
    ASSERT_FALSE(Meeting.Engine().GetVideoAutomaticResolutionAdjustment());
    TFormSettings* dialog = nullptr;
    TSteps steps;
    OpenSettings(
        steps, stkVideo, [&] { return dialog->CheckBoxVideoAutomaticResolutionAdjustment->ParentedVisible(); }, dialog);
    steps.Then(
        "shown", [] { return true; }, [&] { ClickControl(*dialog->CheckBoxVideoAutomaticResolutionAdjustment); });
    steps.Then(
        "ticked", [&] { return dialog->CheckBoxVideoAutomaticResolutionAdjustment->GetIsChecked(); },
        [&] { ClickControl(*dialog->ButtonOK); });
    steps.Then("closed", [] { return FindForm<TFormSettings>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_TRUE(GetHXSettings()->GetVideoAutomaticResolutionAdjustment().GetValue());
    EXPECT_TRUE(Meeting.Engine().GetVideoAutomaticResolutionAdjustment());
}

// The Audio page's speaker slider moved by a click and three arrow keys: the meeting hears of the new volume
// once, half a second after the last move, with the slider's value.
TEST_F(DeviceSetupProgram, TheSettingsSpeakerSliderReportsTheVolumeOnceHalfASecondAfterTheLastMove) {
    ASSERT_TRUE(RunUntil([&] { return !Meeting.Engine().GetAudioDestinationDeviceId().empty(); }, cWaitMs))
        << "the engine opened voice";
    constexpr uint16_t cSetUserAudioPlaybackVolume = 1116;
    // The slider stores the speaker's volume in the process's device data: the next tests play at the old one.
    struct TVolumeAgain {
        int32_t Volume = Settings().GetAudioDeviceData()->GetPlayDevice()->GetPlayVolume();
        ~TVolumeAgain() { Settings().GetAudioDeviceData()->GetPlayDevice()->SetPlayVolume(Volume); }
    } again;
    const size_t reports = Meeting.Sent(cSetUserAudioPlaybackVolume).size();
    std::chrono::steady_clock::time_point moved, reported;
    float value = -1;
    TFormSettings* dialog = nullptr;
    TSteps steps;
    OpenSettings(
        steps, stkAudio,
        [&] {
            return dialog->TrackBarAudioPlayVolume->ParentedVisible() && dialog->TrackBarAudioPlayVolume->GetEnabled();
        },
        dialog);
    steps.Then(
        "slider", [] { return true; },
        [&] {
            // Near the slider's left end, then three steps to the right. The keys reach the window once this
            // step has ended: the last move comes after this time.
            TvxTrackBar& slider = *dialog->TrackBarAudioPlayVolume;
            const TRectF r = slider.GetAbsoluteRect();
            Tool("xdotool", {"mousemove", "--window", WindowOf(slider), std::to_string(int(r.Left + 4)),
                             std::to_string(int(r.Top + r.Height() / 2))});
            Tool("xdotool", {"click", "1"});
            Tool("xdotool", {"key", "--delay", "100", "Right", "Right", "Right"});
            moved = std::chrono::steady_clock::now();
        });
    steps.Then(
        "reported", [&] { return Meeting.Sent(cSetUserAudioPlaybackVolume).size() > reports; },
        [&] {
            reported = std::chrono::steady_clock::now();
            value = dialog->TrackBarAudioPlayVolume->GetValue();
            Screenshot("device-setup-settings-audio.png");
            ClickControl(*dialog->ButtonCancel);
        });
    steps.Then("closed", [] { return FindForm<TFormSettings>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    const auto sent = Meeting.Sent(cSetUserAudioPlaybackVolume);
    EXPECT_EQ(sent.size(), reports + 1) << "one report for all the moves";
    EXPECT_GE(reported - moved, std::chrono::milliseconds(450)) << "not before half a second after the last move";
    EXPECT_EQ(sent.back().GetInteger(1217), int32_t(value));
    EXPECT_GT(value, 0.25 * 65535) << "three steps of a tenth from the left end";
}

// Each audio list of the settings dialog: the user clicks the list, closes it with Escape and moves to the next
// entry and back to the stored one with the arrow keys, and goes on with Tab. The stored device stays, and the voice
// engine opens no device anew: every time it opens voice it tells the meeting which speaker and microphone it took.
// Both keys reach the dialog before its 100 ms device timer can fire, as the main loop waits while xdotool sends them.
// Were the machine slow enough for the first choice to be applied anyway, each opening must still differ from the one
// before it: the stored device chosen again never opens voice on the devices it already runs on.
TEST_F(DeviceSetupProgram, TheStoredAudioDeviceChosenAgainInTheSettingsOpensNothingAnew) {
    ASSERT_TRUE(RunUntil([&] { return !Meeting.Engine().GetAudioDestinationDeviceId().empty(); }, cWaitMs))
        << "the engine opened voice";
    constexpr uint16_t cAudioDevicesSelf = 1110, cStatus = 3900;
    using TOpened = std::pair<String, String>; // speaker, microphone
    const auto opened = [&] {
        std::vector<TOpened> out;
        for (const auto& s : Meeting.Sent(cAudioDevicesSelf))
            out.emplace_back(s.GetUnicodeString(1216), s.GetUnicodeString(1211));
        return out;
    };
    TFormSettings* dialog = nullptr;
    TSteps steps;
    OpenSettings(
        steps, stkAudio,
        [&] {
            return dialog->ComboBoxAudioPlayDevice->ParentedVisible() &&
                   dialog->ComboBoxAudioRecordDevice->GetEnabled() &&
                   dialog->ComboBoxAudioRecordDevice->GetSelected() != nullptr;
        },
        dialog);
    struct TList {
        const char* What;
        TvxComboBox* TFormSettings::*Combo;
        String Stored;
        int Entries = 0;
        std::vector<TOpened> Before, After;
        String Chosen, StoredAfter;
    };
    std::vector<TList> lists{{"speaker", &TFormSettings::ComboBoxAudioPlayDevice, SpeakerId, 0, {}, {}, {}, {}},
                             {"microphone", &TFormSettings::ComboBoxAudioRecordDevice, MicId, 0, {}, {}, {}, {}}};
    size_t statuses = 0;
    for (TList& l : lists) {
        const auto combo = [&dialog, &l] { return dialog->*l.Combo; };
        const std::string what = l.What;
        steps.Then(
            what + " list idle", [&, combo] { return !combo()->GetDroppedDown() && !dialog->IsDeviceChangePending(); },
            [&, combo] {
                l.Entries = combo()->GetCount();
                l.Before = opened();
                ClickControl(*combo());
            });
        steps.Then(
            what + " list open", [combo] { return combo()->GetDroppedDown(); },
            [] {
                Tool("xdotool", {"key", "Escape"});
            });
        steps.Then(
            what + " list closed", [combo] { return !combo()->GetDroppedDown() && combo()->GetIsFocused(); },
            [combo] {
                const bool last = combo()->GetItemIndex() + 1 == combo()->GetCount();
                // Tab last: once the focus has left the list, the arrow keys have reached it.
                Tool("xdotool", {"key", last ? "Up" : "Down", last ? "Down" : "Up", "Tab"});
            });
        steps.Then(
            what + " applied", [&, combo] { return !combo()->GetIsFocused() && !dialog->IsDeviceChangePending(); },
            [&] {
                // What the engine sent before this reaches the meeting first.
                statuses = Meeting.Sent(cStatus).size();
                Meeting.Engine().GetStatus({});
            });
        steps.Then(
            what + " heard", [&] { return Meeting.Sent(cStatus).size() > statuses; },
            [&, combo] {
                l.After = opened();
                l.Chosen = combo()->GetSelected() ? combo()->GetSelected()->GetTagString() : String();
            });
    }
    steps.Then(
        "read", [] { return true; },
        [&] {
            lists[0].StoredAfter = Settings().GetAudioDeviceData()->GetPlayDeviceId();
            lists[1].StoredAfter = Settings().GetAudioDeviceData()->GetRecordDeviceId();
            Screenshot("device-setup-settings-audio-again.png");
            ClickControl(*dialog->ButtonCancel);
        });
    steps.Then("closed", [] { return FindForm<TFormSettings>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    for (const TList& l : lists) {
        SCOPED_TRACE(l.What);
        EXPECT_GE(l.Entries, 2) << "another entry to move to";
        EXPECT_EQ(l.Chosen, l.Stored);
        EXPECT_EQ(l.StoredAfter, l.Stored);
        ASSERT_FALSE(l.Before.empty()) << "voice was open";
        ASSERT_GE(l.After.size(), l.Before.size());
        for (size_t i = l.Before.size(); i < l.After.size(); ++i)
            EXPECT_NE(l.After[i], l.After[i - 1]) << "opened again on the devices it ran on";
        RecordProperty(std::string(l.What) + "_openings", int(l.After.size() - l.Before.size()));
    }
}

// The Video page's "Video Format Export" proposes the camera's name, kept to letters, digits, blanks and "_", in
// the video-format folder; the file holds every format of the camera, switched off, for an administrator to edit.
// A cancelled save writes nothing. Once the formats are switched on, the "Formats" button lists that file beside
// the default settings (the format server gives no answer); a double click on it makes it the camera's
// configuration, and the next look shows it as the current one, from which "Default settings" and "Select" go
// back.
TEST_F(DeviceSetupProgram, TheSettingsVideoPageExportsTheCamerasFormatsAndItsFormatDialogChoosesTheConfiguration) {
    VX_REQUIRE_PROGRAM("xmllint");
    ASSERT_TRUE(RunUntil([&] { return VideoLogic()->GetVideoStarted(); }, cWaitMs)) << "the camera opened";
    const String camera = Meeting.Engine().GetVideoDevice();
    ASSERT_EQ(camera, u"Video file (camera.mkv)");
    // Nothing answers at the format server.
    Settings().GetHXSettingsData()->Write(String(), u"VideoFormatServer", u"127.0.0.1:1", String(), false);
    const std::string folder = UTF8Encode(GetXvfFolder());
    const std::string exported = folder + "Video file cameramkv.xvf";
    const auto xvfFiles = [&] {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder, ec))
            n += e.path().extension() == ".xvf";
        return n;
    };
    TFormSettings* dialog = nullptr;
    TFormVideoDeviceConfiguration* formats = nullptr;
    std::string window;
    String storedFile = u"?", engineFile = u"?", storedDefault = u"?";
    std::vector<String> names, files, status;
    int focused = -1, focusedAgain = -1;
    std::string written;
    const auto readRows = [&](TFormVideoDeviceConfiguration& f, std::vector<String>* lStatus) {
        names.clear();
        files.clear();
        for (int r = 1; r < f.GridConfigurations->GetRowCount(); ++r) {
            names.push_back(f.GridConfigurations->GetCells(0, r));
            files.push_back(f.GridConfigurations->GetCells(7, r));
            if (lStatus) lStatus->push_back(f.GridConfigurations->GetCells(4, r));
        }
    };
    // A row's middle in the grid's own coordinates.
    const auto rowAt = [](TFormVideoDeviceConfiguration& f, int lRow) {
        TvxTMSGrid& g = *f.GridConfigurations;
        return TPointF{g.GetColumnLeft(0) + 40, g.GetHeaderHeight() + (float(lRow) + 0.5f) * g.DefaultRowHeight};
    };
    const auto formatsShown = [&] {
        formats = FindForm<TFormVideoDeviceConfiguration>();
        return formats && OnScreen(formats) && formats->Pages->GetActiveTab() == formats->TabSheetConfigurations;
    };
    TSteps steps;
    OpenSettings(
        steps, stkVideo,
        [&] {
            return dialog->ButtonVideoFormatExport->ParentedVisible() && dialog->ButtonVideoFormatExport->GetEnabled();
        },
        dialog);
    for (const bool save : {false, true}) {
        // The settings dialog takes clicks again once it is active: the save dialog's own loop may still be
        // ending after its window went.
        steps.Then(
            save ? "export" : "export to cancel",
            [&] { return XWindow("Save video format file").empty() && dialog->GetActive(); },
            [&] { ClickControl(*dialog->ButtonVideoFormatExport); });
        steps.Then(
            "the save dialog", [&] { return !(window = XWindow("Save video format file")).empty(); },
            [&, save] {
                Tool("xdotool", {"windowactivate", "--sync", window});
                if (save) Screenshot("device-setup-settings-video-export.png");
                Tool("xdotool", {"key", "--window", window, save ? "Return" : "Escape"});
            });
        steps.Then(
            "answered", [] { return XWindow("Save video format file").empty(); },
            [&, save] {
                if (!save) EXPECT_EQ(xvfFiles(), 0u) << "nothing written for a cancelled save";
            });
    }
    steps.Then(
        "exported", [&] { return std::filesystem::exists(exported); },
        [&] {
            // The administrator switches the formats on.
            written = vxtest::ReadFileBytes(exported);
            std::string edited = std::regex_replace(written, std::regex(">False<"), ">True<");
            std::ofstream(exported, std::ios::binary | std::ios::trunc) << edited;
            ClickControl(*dialog->ButtonVideoDeviceConfiguration);
        });
    steps.Then("the format dialog", formatsShown, [&] {
        readRows(*formats, &status);
        focused = formats->GridConfigurations->GetFocusedCell().Row;
        Screenshot("device-setup-video-formats.png");
        ClickAt(*formats->GridConfigurations, rowAt(*formats, 2), 2);
    });
    steps.Then(
        "chosen",
        [&] {
            // The camera runs on the file's formats: no notice that it lacks one.
            return FindForm<TFormVideoDeviceConfiguration>() == nullptr && VideoLogic()->GetVideoStarted() &&
                   !FindForm<TvxTaskForm>();
        },
        [&] {
            storedFile = Settings().GetVideoDeviceData()->GetDevice()->GetConfigurationFile();
            engineFile = ExtractFileName(Meeting.Engine().GetVideoDeviceConfiguration().GetConfigurationFilename());
            ClickControl(*dialog->ButtonVideoDeviceConfiguration);
        });
    steps.Then("the format dialog again", formatsShown, [&] {
        focusedAgain = formats->GridConfigurations->GetFocusedCell().Row;
        ClickAt(*formats->GridConfigurations, rowAt(*formats, 1));
    });
    steps.Then(
        "the default row", [&] { return formats->GridConfigurations->GetFocusedCell().Row == 1; },
        [&] { ClickControl(*formats->ButtonSelect); });
    steps.Then(
        "back to the default", [&] { return FindForm<TFormVideoDeviceConfiguration>() == nullptr; },
        [&] {
            storedDefault = Settings().GetVideoDeviceData()->GetDevice()->GetConfigurationFile();
            ClickControl(*dialog->ButtonCancel);
        });
    steps.Then("closed", [] { return FindForm<TFormSettings>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();

    EXPECT_EQ(xvfFiles(), 1u);
    const std::string copy = Meeting.Home.File("exported.xvf");
    std::ofstream(copy, std::ios::binary) << written;
    const auto xpath = [&](const std::string& lPath) {
        std::string out;
        vxtest::RunCommand({"xmllint", "--xpath", lPath, copy}, &out, 30000);
        return out.substr(0, out.find_last_not_of("\r\n") + 1);
    };
    EXPECT_EQ(vxtest::RunCommand({"xmllint", "--noout", copy}), 0) << written;
    EXPECT_EQ(xpath("string(/Root/Device/Name)"), "Video file (camera.mkv)");
    EXPECT_EQ(xpath("string(/Root/Device/EnumerationMode)"), "DoNotEnumerate");
    EXPECT_GE(std::stoi("0" + xpath("count(/Root/Formats/Format)")), 1) << "the camera's formats";
    EXPECT_EQ(xpath("count(/Root/Formats/Format[Enabled!='False' or Visible!='False'])"), "0");

    EXPECT_EQ(names, (std::vector<String>{u"Default settings", u"Video file (camera.mkv)"}));
    EXPECT_EQ(files, (std::vector<String>{u"", u"Video file cameramkv.xvf"}));
    EXPECT_EQ(status, (std::vector<String>{u"Current", u""}));
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(storedFile, u"Video file cameramkv.xvf");
    EXPECT_EQ(engineFile, u"Video file cameramkv.xvf");
    EXPECT_EQ(focusedAgain, 2) << "the camera's file is the current one";
    EXPECT_EQ(storedDefault, u"");
}

// A format the server lists but answers with 404 (nginx over HTTPS with the test CA): the download page logs
// "Download failed", then "There were errors during download", and its OK leaves the camera's configuration as it
// was.
TEST_F(DeviceSetupProgram, AVideoFormatTheServerCannotDeliverChangesNothing) {
    VX_REQUIRE_PROGRAM("nginx");
    ASSERT_TRUE(vxtest::TestPki().Ok);
    ASSERT_TRUE(RunUntil([&] { return VideoLogic()->GetVideoStarted(); }, cWaitMs)) << "the camera opened";
    const vxtest::TTestPki& pki = vxtest::TestPki();
    vxtest::TempDir web;
    std::filesystem::create_directories(web.File("www/xvf"));
    std::filesystem::create_directories(web.File("tmp"));
    std::ofstream(web.File("www/xvf/xvf.xml")) << "<?xml version=\"1.0\"?><list>"
                                                  "<xvf filename=\"gone.xvf\" name=\"Gone\" version=\"2.0\"/></list>";
    const int port = vxtest::FreePort();
    const std::string tmp = web.File("tmp");
    std::ofstream(web.File("nginx.conf"))
        << (geteuid() == 0 ? "user root; " : "") << "daemon off; worker_processes 1; pid " << web.File("nginx.pid")
        << "; error_log " << web.File("error.log") << ";\nevents { worker_connections 16; }\nhttp { access_log "
        << web.File("access.log") << "; client_body_temp_path " << tmp << "/b; proxy_temp_path " << tmp
        << "/p; fastcgi_temp_path " << tmp << "/f; uwsgi_temp_path " << tmp << "/u; scgi_temp_path " << tmp
        << "/s;\n server { listen 127.0.0.1:" << port << " ssl; server_name localhost; ssl_certificate "
        << pki.File("server.crt") << "; ssl_certificate_key " << pki.File("server.key") << "; root " << web.File("www")
        << "; } }\n";
    vxtest::ChildProcess nginx;
    ASSERT_TRUE(nginx.Start({"nginx", "-e", web.File("error.log"), "-c", web.File("nginx.conf")}, web.File("out.log")));
    ASSERT_TRUE(vxtest::WaitPort(port, cWaitMs)) << vxtest::ReadFileBytes(web.File("error.log"));
    SetHttpCAFile(UTF8Decode(pki.File("ca.crt")));
    struct TTrustAgain {
        ~TTrustAgain() { SetHttpCAFile(u""); }
    } trustAgain;
    Settings().GetHXSettingsData()->Write(String(), u"VideoFormatServer",
                                          UTF8Decode("localhost:" + std::to_string(port)), String(), false);
    TXMLVideoDevice* record = nullptr;
    TFormSettings* dialog = nullptr;
    TFormVideoDeviceConfiguration* formats = nullptr;
    std::vector<String> names;
    String log, before = u"?", after = u"?";
    TSteps steps;
    OpenSettings(
        steps, stkVideo, [&] { return dialog->ButtonVideoDeviceConfiguration->ParentedVisible(); }, dialog);
    steps.Then(
        "the record", [&] { return (record = Settings().GetVideoDeviceData()->GetDevice()) != nullptr; },
        [&] {
            // A configuration chosen earlier, which the failed download must leave.
            record->SetConfigurationFile(u"kept.xvf");
            before = record->GetConfigurationFile();
            ClickControl(*dialog->ButtonVideoDeviceConfiguration);
        });
    steps.Then(
        "the format dialog",
        [&] {
            formats = FindForm<TFormVideoDeviceConfiguration>();
            return formats && OnScreen(formats) && formats->Pages->GetActiveTab() == formats->TabSheetConfigurations;
        },
        [&] {
            for (int r = 1; r < formats->GridConfigurations->GetRowCount(); ++r)
                names.push_back(formats->GridConfigurations->GetCells(0, r));
            TvxTMSGrid& g = *formats->GridConfigurations;
            ClickAt(g, {g.GetColumnLeft(0) + 40, 2.5f * g.DefaultRowHeight}, 2);
        });
    steps.Then(
        "the download's end", [&] { return formats->ButtonOK->ParentedVisible(); },
        [&] {
            log = formats->MemoLog->GetLines().GetTextStr();
            Screenshot("device-setup-video-format-download-failed.png");
            ClickControl(*formats->ButtonOK);
        });
    steps.Then(
        "closed", [&] { return FindForm<TFormVideoDeviceConfiguration>() == nullptr; },
        [&] {
            after = record->GetConfigurationFile();
            ClickControl(*dialog->ButtonCancel);
        });
    steps.Then("the settings closed", [] { return FindForm<TFormSettings>() == nullptr; });
    ASSERT_TRUE(steps.Run()) << steps.Failure();
    EXPECT_EQ(names, (std::vector<String>{u"Default settings", u"Gone"}));
    EXPECT_NE(log.find(u"Downloading \"Gone\""), String::npos) << UTF8Encode(log);
    const size_t failed = log.find(u"Download failed"), errors = log.find(u"There were errors during download");
    EXPECT_NE(failed, String::npos) << UTF8Encode(log);
    EXPECT_NE(errors, String::npos) << UTF8Encode(log);
    EXPECT_LT(failed, errors);
    EXPECT_EQ(before, u"kept.xvf");
    EXPECT_EQ(after, before);
    record->SetConfigurationFile(u"");
    EXPECT_FALSE(std::filesystem::exists(UTF8Encode(GetXvfFolder()) + "gone.xvf"));
    EXPECT_NE(vxtest::ReadFileBytes(web.File("access.log")).find("\"GET /xvf/gone.xvf HTTP/1.1\" 404"),
              std::string::npos);
}
