// The main window's media controls and tool-bar pop-ups on a window joined to the local meeting server: the
// pop-ups open at their buttons with their heights and rules, and with a private PulseAudio the own speaker
// and microphone pop-ups keep the volume in step with the system without feeding changes back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Media.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Settings.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Placeholders.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "controls/FMX.vxClipboard.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/PulseServer.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr uint32_t cWaitMs = 30000;
constexpr uint16_t cParticipantRecord = 1007, cSetUserLevel = 1001, cSetPlaybackVolume = 1116;
const String cBob = u"cn=bob,o=example";

void Click(TControl& lControl, float lX = -1, float lY = -1) {
    TCommonCustomForm* form = FormOfObject(&lControl);
    ASSERT_NE(form, nullptr);
    const TPointF at{lX < 0 ? lControl.GetWidth() / 2 : lX, lY < 0 ? lControl.GetHeight() / 2 : lY};
    const TPointF p = form->ScreenToClient(lControl.LocalToScreen(at));
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

void Keep(TCommonCustomForm& lForm, const std::string& lName) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(RenderFormToPNG(lForm, 1, std::string(VX_FMX_ARTEFACTS) + "/" + lName + ".png"));
    EXPECT_TRUE(RenderFormToPNG(lForm, 2, std::string(VX_FMX_ARTEFACTS) + "/" + lName + "@2x.png"));
}

TMenuItem* Named(TFormMain& lForm, const String& lName) {
    for (int i = 0; i < lForm.GetComponentCount(); ++i)
        if (lForm.GetComponent(i)->GetName() == lName) return dynamic_cast<TMenuItem*>(lForm.GetComponent(i));
    return nullptr;
}

int PulseVolume(vxtest::PulseServer& lPulse, const char* lSink) {
    std::string volume;
    if (lPulse.Client({"pactl", "get-sink-volume", lSink}, &volume) != 0) return -1;
    // "Volume: front-left: 16384 /  25% / -36.12 dB, ..."
    const size_t left = volume.find("front-left:");
    return left == std::string::npos ? -1 : std::atoi(volume.c_str() + left + 11);
}

struct MainWindowMediaControls : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }

    void Join(bool lHost, const TBytes& lConferenceData = {}) {
        ASSERT_TRUE(Meeting.Serve([&](TvxMeetingState::TMeetingConfig& lMeeting) {
            if (!lHost) lMeeting.Hosts.clear();
            lMeeting.ConferenceData = lConferenceData;
        }));
        ASSERT_TRUE(Meeting.Open(cWaitMs, lHost));
        ASSERT_EQ(AttendeeLogic()->IsMyUserLevelHost(), lHost);
        Form->Show();
        ASSERT_TRUE(RunUntil([&] { return Form->GetFirstResizeDone(); }, cWaitMs));
        Form->SetWindowState(wsNormal);
        Form->SetBounds(0, 0, 1118, 641);
        Form->Realign();
    }
    void TearDown() override { EXPECT_TRUE(Meeting.Close(cWaitMs)); }
    TvxConference& Engine() { return Meeting.Engine(); }
    size_t Sent(uint16_t lCommand) {
        size_t n = 0;
        for (const auto& l : Server.Log(Connection))
            n += l.Incoming && l.Command == lCommand;
        return n;
    }
    // The frame's balloon has faded in.
    bool Shown(TControl* lFrame) { return lFrame && Form->GetShownBalloon(lFrame) && lFrame->ParentedVisible(); }
    // Clicks a button until its pop-up shows: a notice balloon of the window may lie over the button for its
    // few seconds, as a user would click again.
    template <class F> auto Open(TControl& lButton, F lFrame) {
        for (int attempt = 0; attempt < 10 && !Shown(lFrame()); ++attempt) {
            Click(lButton);
            RunUntil([&] { return Shown(lFrame()); }, 3000);
        }
        EXPECT_TRUE(Shown(lFrame())) << UTF8Encode(lButton.GetName());
        return lFrame();
    }

    vxtest::TMeetingWindow Meeting;
    TvxMeetingServer& Server = Meeting.Server;
    std::unique_ptr<TFormMain>& Form = Meeting.Main;
    const int& Connection = Meeting.Connection;
};

TEST_F(MainWindowMediaControls, TheMenusFollowTheMeetingsFrameRateResolutionAndControlTypes) {
    Join(true);
    TFormMain& f = *Form;
    // The resolution and frame-rate menus stand in the "Video" menu, resolutions largest first.
    ASSERT_EQ(f.MenuItemMaxVideoResolution->GetParentMenuItem(), f.MenuItemVideo);
    EXPECT_EQ(f.MenuItemMaxVideoResolution->GetItem(0)->GetText(), u"1920 x 1080");
    EXPECT_EQ(f.MenuItemMaxVideoFrameRate->GetItemsCount(), 14);

    f.UpdateFrameRateMenu(22, true);
    for (const int32_t rate : cFrameRates) {
        auto* item = (Named(f, FrameRateItemName(rate)));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetIsChecked(), rate == 20) << rate;
    }
    f.UpdateVideoResolutionControls(ulParticipant, 640, 360, 640, 480);
    EXPECT_FALSE(f.MenuItemMaxVideoResolution->GetEnabled());
    auto* r640x360 = (Named(f, u"MenuItemResolution640x360"));
    auto* r720x480 = (Named(f, u"MenuItemResolution720x480"));
    ASSERT_TRUE(r640x360 && r720x480);
    EXPECT_TRUE(r640x360->GetVisible());
    EXPECT_TRUE(r640x360->GetIsChecked());
    EXPECT_FALSE(r640x360->GetEnabled());
    EXPECT_FALSE(r720x480->GetVisible());

    f.UpdateAudioControlMenu(atEveryone, true, ulHost);
    EXPECT_TRUE((Named(f, u"MenuItemAudioTypeEveryone"))->GetIsChecked());
    EXPECT_FALSE((Named(f, u"MenuItemAudioTypeHosts"))->GetIsChecked());
    EXPECT_TRUE(f.MenuItemAudioSelfControl->GetIsChecked());
    f.UpdateSpeakerMuteState(false);
    EXPECT_TRUE(f.MenuItemAudioSpeakerUnmute->GetEnabled());
    EXPECT_FALSE(f.MenuItemAudioSpeakerMute->GetEnabled());

    // Choosing a frame rate goes to the server.
    const size_t before = Server.Log(Connection).size();
    (Named(f, u"MenuItemFrameRate10"))->Click();
    EXPECT_TRUE(RunUntil([&] { return Server.Log(Connection).size() > before; }, cWaitMs));
}

TEST_F(MainWindowMediaControls, AHostsPopupsOpenAtTheirButtonsWithTheirHeightsAndRules) {
    Join(true);
    TFormMain& f = *Form;
    // A room system's dial-in addresses, as the server reports them.
    TRoomSystemDialInInfo room;
    room.FAddress = {u"sip:m1@rooms.example", u"h323:10.0.0.1##m1"};
    room.FUserDN = u"cn=room,o=example";
    Engine().GetData().GetRoomSystemDialInInfos().Add(room);

    TFrameMeetingInformationHX* info = Open(*f.ButtonMeetingInfo, [&] { return f.GetFrameMeetingInformation(); });
    ASSERT_TRUE(Shown(info));
    EXPECT_EQ(info->GetHeight(), 340) << "260 with the addresses and 80 for the one entry";
    EXPECT_TRUE(info->LayoutDialInAddress1->GetVisible());
    EXPECT_FALSE(info->LayoutDialInAddress2->GetVisible());
    EXPECT_EQ(info->LabelAddress1->GetText(), u"sip:m1@rooms.example\r\nh323:10.0.0.1##m1");
    Keep(*f.GetShownBalloon(info), "meeting-information-host");
    // The label shows each "&" doubled; the copy has them single again.
    info->LabelMeetingURL->SetText(u"https://meet.example/join?dn=m1&&pw=a&&b");
    Click(*info->ButtonCopyURL);
    EXPECT_EQ(vxFMXClipboard().GetText(), u"https://meet.example/join?dn=m1&pw=a&b");
    Click(*info->ButtonCopyID);
    EXPECT_EQ(vxFMXClipboard().GetText(), info->LabelMeetingID->GetText());

    // The share pop-up shrinks by each group the meeting does not offer: here the design applications.
    ASSERT_TRUE(f.ButtonShare->GetVisible()) << "a host may share";
    TFramePopupShare* share = Open(*f.ButtonShare, [&] { return f.GetFrameShare(); });
    ASSERT_TRUE(Shown(share));
    EXPECT_FALSE(share->LayoutVertical->GetVisible());
    EXPECT_EQ(share->GetHeight(), share->GetDefaultFrameHeight() - share->LayoutVertical->GetHeight());
    Keep(*f.GetShownBalloon(share), "share-popup");

    // The layout pop-up: the checked box takes no click; another box changes the layout.
    TFramePopupLayout* layout = Open(*f.ButtonLayout, [&] { return f.GetFrameLayout(); });
    ASSERT_TRUE(Shown(layout));
    Keep(*f.GetShownBalloon(layout), "layout-popup");
    layout->SetCheckedStatus(lsLayout2);
    const TScreenLayout before = LayoutManager()->GetLayout();
    EXPECT_FALSE(layout->ImageCheckboxLayout2->GetHitTest());
    Click(*layout->ImageCheckboxLayout2);
    EXPECT_TRUE(layout->ImageCheckboxLayout2->GetIsChecked());
    EXPECT_EQ(LayoutManager()->GetLayout(), before);
    Click(*layout->ImageCheckboxLayoutShare);
    EXPECT_TRUE(layout->ImageCheckboxLayoutShare->GetIsChecked());
    EXPECT_FALSE(layout->ImageCheckboxLayout2->GetIsChecked());
    EXPECT_EQ(layout->GetCheckedStatus(), lsShare);
    EXPECT_EQ(LayoutManager()->GetLayout(), loShare);
    // While the video area floats only "Share Only" and "Full Screen" can be chosen.
    layout->IsVideoAreaFloating = [] { return true; };
    layout->UpdateCheckedBox();
    for (TControl* box : {layout->ImageCheckboxLayout1, layout->ImageCheckboxLayout2, layout->ImageCheckboxLayout3,
                          layout->ImageCheckboxLayoutVideo, layout->ImageCheckboxLayoutClassic})
        EXPECT_FALSE(box->GetEnabled()) << UTF8Encode(box->GetName());
    EXPECT_TRUE(layout->ImageCheckboxLayoutShare->GetEnabled());
    EXPECT_TRUE(layout->ImageCheckboxLayoutFullScreen->GetEnabled());
    layout->IsVideoAreaFloating = nullptr;

    // All video and audio: the groups the meeting has, the buttons the logic allows.
    f.UpdateControls();
    ASSERT_TRUE(f.ButtonAllDevices->ParentedVisible());
    TFramePopupAllDevice* all = Open(*f.ButtonAllDevices, [&] { return f.GetFrameAllDevices(); });
    ASSERT_TRUE(Shown(all));
    EXPECT_EQ(all->LayoutAudio->GetVisible(), AudioLogic()->IsAudioAvailable());
    EXPECT_EQ(all->ButtonAudioMute->GetEnabled(), AudioLogic()->IsAllAudioMuteEnabled());
    EXPECT_EQ(all->LayoutVideo->GetVisible(), VideoLogic()->IsVideoAvailable());
    Keep(*f.GetShownBalloon(all), "all-devices-popup");
    f.GetShownBalloon(all)->Close();

    // The role change: a selection confirmed with Bob makes him presenter; a cancelled one changes nobody's.
    TvxExtensibleStringSetter bob;
    bob.SetUnicodeString(1000, cBob);
    Server.Send(Connection, cParticipantRecord, bob.ToByteArray());
    ASSERT_TRUE(RunUntil([&] { return Engine().GetUsers().Exists(cBob); }, cWaitMs));
    f.UpdateAttendeeNumber();
    ASSERT_TRUE(f.ButtonMake->GetEnabled());
    TFramePopupMake* make = Open(*f.ButtonMake, [&] { return f.GetFrameMake(); });
    ASSERT_TRUE(Shown(make));
    ASSERT_TRUE(make->ButtonPresenter->GetEnabled());
    std::vector<String> answer = {cBob};
    bool confirm = true;
    TUserLevel asked = ulParticipant;
    make->SelectMembers = [&](TUserLevel lLevel, std::vector<String>& lSelected) {
        asked = lLevel;
        lSelected = answer;
        return confirm;
    };
    Click(*make->ButtonPresenter);
    EXPECT_EQ(asked, ulPresenter);
    ASSERT_TRUE(RunUntil([&] { return Sent(cSetUserLevel) == 1; }, cWaitMs));
    confirm = false;
    Click(*make->ButtonPresenter);
    RunUntil([] { return false; }, 300);
    EXPECT_EQ(Sent(cSetUserLevel), 1u) << "a cancelled selection is an empty list";
}

TEST_F(MainWindowMediaControls, AParticipantsMeetingInformationHasNoAddressesAndTheRaiseHandPopupRaisesTheHand) {
    Join(false);
    TFormMain& f = *Form;
    TRoomSystemDialInInfo room;
    room.FAddress = {u"sip:m1@rooms.example"};
    room.FUserDN = u"cn=room,o=example";
    Engine().GetData().GetRoomSystemDialInInfos().Add(room);
    TFrameMeetingInformationHX* info = Open(*f.ButtonMeetingInfo, [&] { return f.GetFrameMeetingInformation(); });
    ASSERT_TRUE(Shown(info));
    EXPECT_EQ(info->GetHeight(), 195);
    EXPECT_FALSE(info->LayoutDialInAddresses->GetVisible());
    EXPECT_FALSE(info->LayoutDialInAddress1->GetVisible());
    Keep(*f.GetShownBalloon(info), "meeting-information-participant");

    // A participant may share nothing: the share pop-up is its header alone.
    f.ButtonShare->Click();
    TFramePopupShare* share = f.GetFrameShare();
    ASSERT_TRUE(RunUntil([&] { return Shown(share); }, cWaitMs));
    EXPECT_EQ(share->GetHeight(), share->LayoutHeader->GetHeight());
    for (TControl* group :
         {share->LayoutVertical, share->LayoutShareTop, share->LayoutShareOpenFile, share->LayoutWhiteBoard})
        EXPECT_FALSE(group->GetVisible());
    Keep(*f.GetShownBalloon(share), "share-popup-nothing");

    ASSERT_TRUE(f.ButtonRaiseHand->GetVisible());
    TFramePopupRaiseHand* hand = Open(*f.ButtonRaiseHand, [&] { return f.GetFrameRaiseHand(); });
    ASSERT_TRUE(Shown(hand));
    Keep(*f.GetShownBalloon(hand), "raise-hand-popup");

    // The mouse over the status bar's security field shows how the connection is secured; leaving closes it.
    f.GetShownBalloon(hand)->Close();
    f.Activate();
    ASSERT_TRUE(RunUntil([&] { return f.GetActive(); }, cWaitMs));
    ASSERT_TRUE(f.LayoutSecure->ParentedVisible());
    const TPointF secure = f.LayoutSecure->LocalToAbsolute({f.LayoutSecure->GetWidth() / 2, 10});
    f.MouseMove({}, secure.X, secure.Y);
    ASSERT_TRUE(RunUntil([&] { return Shown(f.GetFrameSecure()); }, cWaitMs));
    EXPECT_EQ(f.GetFrameSecure()->LabelDetail1->GetText().rfind(u"Your ", 0), 0u);
    EXPECT_NE(f.GetFrameSecure()->LabelDetail2->GetText().find(u"encryption."), String::npos);
    Keep(*f.GetShownBalloon(f.GetFrameSecure()), "secure-callout");
    f.MouseMove({}, 500, 300);
    EXPECT_TRUE(RunUntil([&] { return !f.GetShownBalloon(f.GetFrameSecure()); }, cWaitMs));
}

// ---------------------------------------------------------------- with a private PulseAudio

struct MainWindowMediaPulse : MainWindowMediaControls {
    void SetUp() override {
        VX_REQUIRE_PULSE();
        VX_REQUIRE_PROGRAM("sox");
        VX_REQUIRE_PROGRAM("pacat");
        // A speaker, and a microphone fed by the test: a null sink's monitor seen as a source.
        Pulse = std::make_unique<vxtest::PulseServer>(
            std::vector<std::string>{"testsink"},
            "load-module module-null-sink sink_name=micfeed rate=16000 channels=1 "
            "sink_properties=device.description=MicFeed\n"
            "load-module module-remap-source master=micfeed.monitor source_name=testmic "
            "source_properties=device.description=TestMic\n"
            "set-default-source testmic\n");
        ASSERT_TRUE(Pulse->Ready());
        LoadDoDUDLibrary();
        AudioMixerDeviceManager().Initialize();
        for (const auto& d : AudioMixerDeviceManager().GetPlaybackDevices())
            if (d->GetDescription() == u"testsink") SpeakerId = d->GetIdentifier();
        for (const auto& d : AudioMixerDeviceManager().GetRecordingDevices())
            if (d->GetDescription() == u"TestMic") MicId = d->GetIdentifier();
        ASSERT_FALSE(SpeakerId.empty());
        ASSERT_FALSE(MicId.empty());
    }
    void TearDown() override {
        MainWindowMediaControls::TearDown();
        Pulse.reset();
        // The process's device lists are built again once the private server has gone.
        AudioMixerDeviceManager().Initialize();
    }
    void JoinWithVoice() {
        // A VoIP meeting: the client opens voice when it hears of the meeting's audio sources.
        TvxExtensibleStringSetter data;
        data.SetInteger(3011, int32_t(TAudioSources{asVoIP}.Mask()));
        Join(true, data.ToByteArray());
        // The loudspeaker opens before the microphone: with one stored, both are waited for.
        const bool microphone = !Settings().GetAudioDeviceData()->GetRecordDeviceId().empty();
        ASSERT_TRUE(RunUntil(
            [&] {
                return !Engine().GetAudioDestinationDeviceId().empty() &&
                       (!microphone || !Engine().GetAudioSourceDeviceId().empty());
            },
            cWaitMs))
            << "the engine opened voice";
        // The microphone's button shows once the meeting has also told the client its user's audio state, which
        // may come after the devices opened.
        ASSERT_TRUE(RunUntil(
            [&] {
                Form->UpdateAudioVideoControls();
                return !microphone || Form->LayoutMyMicButton->GetVisible();
            },
            cWaitMs))
            << "the microphone's button";
    }

    std::unique_ptr<vxtest::PulseServer> Pulse;
    String SpeakerId, MicId;
};

TEST_F(MainWindowMediaPulse, TheSpeakerSliderFollowsTheSystemVolumeAndMovesIt) {
    Settings().GetAudioDeviceData()->SetPlayDeviceId(SpeakerId);
    JoinWithVoice();
    TFormMain& f = *Form;
    ASSERT_TRUE(f.LayoutMySpeakerButton->GetVisible());
    f.Realign();
    Keep(f, "main-own-devices");
    TFramePopupMySpeaker* speaker = Open(*f.ButtonMySpeakerMore, [&] { return f.GetFrameMySpeaker(); });
    ASSERT_TRUE(Shown(speaker));
    EXPECT_TRUE(speaker->TrackBarVolume->GetEnabled());
    EXPECT_TRUE(speaker->LEDMeterVolume->GetVisible());
    EXPECT_FALSE(speaker->LabelNoSignal->GetVisible());
    Keep(*f.GetShownBalloon(speaker), "speaker-popup");

    // From outside: the slider, the stored volume and the meeting follow; the sink keeps what was set.
    ASSERT_EQ(Pulse->Client({"pactl", "set-sink-volume", "testsink", "30000"}), 0);
    ASSERT_TRUE(RunUntil([&] { return std::lround(speaker->TrackBarVolume->GetValue()) == 30000; }, cWaitMs));
    EXPECT_EQ(Settings().GetAudioDeviceData()->GetPlayDevice()->GetPlayVolume(), 30000);
    EXPECT_TRUE(RunUntil([&] { return Sent(cSetPlaybackVolume) >= 1; }, cWaitMs));
    EXPECT_EQ(PulseVolume(*Pulse, "testsink"), 30000);

    // The user's move: the sink follows at once.
    Click(*speaker->TrackBarVolume, speaker->TrackBarVolume->GetWidth() / 4, speaker->TrackBarVolume->GetHeight() / 2);
    const long moved = std::lround(speaker->TrackBarVolume->GetValue());
    EXPECT_NEAR(moved, 16384, 4000);
    EXPECT_NEAR(PulseVolume(*Pulse, "testsink"), moved, 700);
    const size_t sent = Sent(cSetPlaybackVolume);
    EXPECT_TRUE(RunUntil([&] { return Sent(cSetPlaybackVolume) > sent; }, cWaitMs)) << "the meeting hears of it";
}

TEST_F(MainWindowMediaPulse, TheMicrophoneShowsItsLevelAndWithoutStoredDevicesTheFramesSaySo) {
    Settings().GetAudioDeviceData()->SetRecordDeviceId(MicId);
    // A steady tone is what noise and echo cancelling take away: both off, the level is the tone's.
    Settings().GetAudioDeviceData()->GetRecordDevice()->SetANC(false);
    Settings().GetAudioDeviceData()->GetRecordDevice()->SetAEC(false);
    Settings().GetAudioDeviceData()->SetPlayDeviceId(SpeakerId);
    JoinWithVoice();
    ASSERT_FALSE(Engine().GetAudioSourceDeviceId().empty());
    TFormMain& f = *Form;
    ASSERT_TRUE(f.LayoutMyMicButton->GetVisible());
    // A stored record volume of -1 on a device the mixer does not know: the slider stands at the top.
    Settings().GetAudioDeviceData()->SetRecordDeviceId(u"A microphone that went");
    Settings().GetAudioDeviceData()->GetRecordDevice()->SetRecordVolume(-1);
    // Moved away first, so that the slider's place is the frame's doing.
    f.GetFrameMyMic()->TrackBarVolume->SetValue(100);
    TFramePopupMyMic* mic = Open(*f.ButtonMyMicMore, [&] { return f.GetFrameMyMic(); });
    ASSERT_TRUE(Shown(mic));
    EXPECT_EQ(std::lround(mic->TrackBarVolume->GetValue()), 65535);
    EXPECT_FALSE(mic->CheckBoxDbBoost->GetEnabled()) << "no mixer device";

    // The microphone is silent and nobody talks: the tool bar's level bars wake nobody until a sound comes.
    EXPECT_TRUE(RunUntil([&] { return f.TimerUpdate->Resting(); }, cWaitMs)) << "the level bars' timer rests";

    // A full-scale tone into the microphone, unmuted: the meter rises with it (the voice engine's own gain
    // control leaves about two thirds of full scale, so the level itself is the model's case); muted it shows 0.
    Pulse->Background({"sh", "-c",
                       "sox -n -r 16000 -c 1 -b 16 -e signed -t raw - synth 60 sine 1000 vol 1.0 2>/dev/null | "
                       "pacat -p -d micfeed --raw --rate=16000 --channels=1 --format=s16le --latency-msec=20"},
                      "feed.log");
    if (AudioLogic()->IsMyAudioMuted()) Click(*mic->ButtonUnmute);
    EXPECT_TRUE(RunUntil([&] { return mic->LEDMeterVolume->GetValue() >= 16; }, cWaitMs))
        << mic->LEDMeterVolume->GetValue();
    EXPECT_TRUE(RunUntil([&] { return f.LEDBarMic->GetValue() >= 3; }, cWaitMs)) << "the tool bar's bar too";
    Keep(*f.GetShownBalloon(mic), "microphone-popup");
    mic->UpdateControls();
    Click(*mic->ButtonMute);
    EXPECT_TRUE(
        RunUntil([&] { return AudioLogic()->IsMyAudioMuted() && mic->LEDMeterVolume->GetValue() == 0; }, cWaitMs));
    // Hidden, the meter stops at its next tick (nobody sees it); opened again, it runs.
    f.GetShownBalloon(mic)->Hide();
    EXPECT_TRUE(RunUntil([&] { return !mic->GetTimer().GetEnabled(); }, cWaitMs)) << "a meter nobody sees stops";
    ASSERT_EQ(Open(*f.ButtonMyMicMore, [&] { return f.GetFrameMyMic(); }), mic);
    EXPECT_TRUE(mic->GetTimer().GetEnabled());

    // No stored play device: the speaker frame says so and hides its meter.
    Settings().GetAudioDeviceData()->SetPlayDeviceId(u"");
    TFramePopupMySpeaker* speaker = Open(*f.ButtonMySpeakerMore, [&] { return f.GetFrameMySpeaker(); });
    ASSERT_TRUE(Shown(speaker));
    EXPECT_TRUE(speaker->LabelNoSignal->GetVisible());
    EXPECT_EQ(speaker->LabelNoSignal->GetText(), u"No signal detected. Please try a different device.");
    EXPECT_FALSE(speaker->LEDMeterVolume->GetVisible());
    EXPECT_FALSE(speaker->TrackBarVolume->GetEnabled());
    Keep(*f.GetShownBalloon(speaker), "speaker-popup-no-device");
}

} // namespace

// The settings dialog's Audio pages on the private sound server: the stored devices are the chosen entries, and
// with "I understand" ticked echo cancellation ticks and locks noise cancellation, whose stored value comes back
// when echo cancellation is unticked.
TEST_F(MainWindowMediaPulse, TheSettingsAudioPagesListTheDevicesAndEchoCancellationLocksNoiseCancellation) {
    Settings().GetAudioDeviceData()->SetPlayDeviceId(SpeakerId);
    Settings().GetAudioDeviceData()->SetRecordDeviceId(MicId);
    Settings().GetAudioDeviceData()->GetRecordDevice()->SetAEC(false);
    Settings().GetAudioDeviceData()->GetRecordDevice()->SetANC(false);
    GetHXSettings()->GetAudioUnderstand().SetValue(false);
    JoinWithVoice();
    TConferenceFeatures offered = ConferenceLogic()->GetConferenceFeatures();
    offered.FAudio = true;
    ConferenceLogic()->SetConferenceFeatures(offered);
    auto dialog = std::make_unique<TFormSettings>(nullptr);
    dialog->Show();
    dialog->Realign();
    ASSERT_NE(dialog->PageItem(stkAudio), nullptr);
    ASSERT_NE(dialog->PageItem(stkAudioAdvanced), nullptr);
    Click(*dialog->PageItem(stkAudio));
    EXPECT_EQ(dialog->GetCurrentPage(), stkAudio);
    ASSERT_NE(dialog->ComboBoxAudioPlayDevice->GetSelected(), nullptr);
    EXPECT_EQ(dialog->ComboBoxAudioPlayDevice->GetSelected()->GetTagString(), SpeakerId);
    ASSERT_NE(dialog->ComboBoxAudioRecordDevice->GetSelected(), nullptr);
    EXPECT_EQ(dialog->ComboBoxAudioRecordDevice->GetSelected()->GetTagString(), MicId);
    EXPECT_FALSE(dialog->LabelSpeakerNotConnected->GetVisible());
    Keep(*dialog, "settings-audio-devices");

    Click(*dialog->PageItem(stkAudioAdvanced));
    EXPECT_EQ(dialog->GetCurrentPage(), stkAudioAdvanced);
    EXPECT_EQ(dialog->ListBoxTabs->GetSelected(), dialog->PageItem(stkAudioAdvanced));
    EXPECT_FALSE(dialog->CheckBoxAudioAEC->GetEnabled());
    EXPECT_FALSE(dialog->CheckBoxAudioANC->GetEnabled());
    Click(*dialog->CheckBoxAudioUnderstand, 8);
    ASSERT_TRUE(dialog->CheckBoxAudioUnderstand->GetIsChecked());
    EXPECT_TRUE(dialog->CheckBoxAudioAEC->GetEnabled());
    EXPECT_TRUE(dialog->CheckBoxAudioANC->GetEnabled());
    EXPECT_FALSE(dialog->CheckBoxAudioANC->GetIsChecked());
    Click(*dialog->CheckBoxAudioAEC, 8);
    EXPECT_TRUE(dialog->CheckBoxAudioAEC->GetIsChecked());
    EXPECT_TRUE(dialog->CheckBoxAudioANC->GetIsChecked());
    EXPECT_FALSE(dialog->CheckBoxAudioANC->GetEnabled());
    EXPECT_TRUE(Settings().GetAudioDeviceData()->GetRecordDevice()->GetAEC());
    Keep(*dialog, "settings-audio-advanced");
    Click(*dialog->CheckBoxAudioAEC, 8);
    EXPECT_FALSE(dialog->CheckBoxAudioAEC->GetIsChecked());
    EXPECT_FALSE(dialog->CheckBoxAudioANC->GetIsChecked()) << "the stored noise choice again";
    EXPECT_TRUE(dialog->CheckBoxAudioANC->GetEnabled());
    EXPECT_FALSE(Settings().GetAudioDeviceData()->GetRecordDevice()->GetANC());
    dialog.reset();
}
