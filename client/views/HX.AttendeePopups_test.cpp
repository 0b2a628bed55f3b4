// The attendee pop-ups on forms of their own (their openers, the attendee panel and the video tiles, come
// later), driven by the mouse while the window's logic is in a meeting of the local meeting server: the
// menu's commands and the DTMF keys reach the server, the key tones and the volume reach a private
// PulseAudio, the information pop-ups show the attendees' records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Common.PopupMenus.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.ComboBoxDevice.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Frame.PopupAuduioSettings.h"
#include "client/views/HX.Frame.PopupDTMF.h"
#include "client/views/HX.Frame.PopupEncryptionStatus.h"
#include "client/views/HX.Frame.SystemInformation.h"
#include "client/views/testing/ImageListNames.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/Shared.DeviceSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/PulseServer.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// The longest time, 30 seconds, that a wait on the server, the logic or a window may take. A wait
// ends as soon as its condition holds, so the limit only costs time when something fails.
constexpr uint32_t cWaitMs = 30000;
// Numbers of commands, compared with the command of a logged message. The same number can also
// occur as a field within a record: 1007 is the participant record here and a field that holds the
// kinds of a user in the records below.
constexpr uint16_t cParticipantRecord = 1007, cSetAudioState = 1101, cSetPlaybackVolume = 1116;
constexpr uint16_t cCallStatus = 2300, cProxyError = 2301, cSendDtmf = 2419;
const String cPhone = u"cn=phone,o=example";
const String cVoIP = u"cn=voip,o=example";
const String cBob = u"cn=bob,o=example";
const String cRoom = u"cn=room,o=example";

// A click as the mouse gives it: moved to a point of the control (its centre by default), pressed and
// released on its window.
void Click(TControl& lControl, float lX = -1, float lY = -1) {
    TCommonCustomForm* form = FormOfObject(&lControl);
    // A fatal check in a helper leaves only the helper. The test goes on after a click that found
    // no form, so a test that depends on the click has to check its effect.
    ASSERT_NE(form, nullptr);
    // Each axis falls back to the centre by itself when its value is negative. On a control 200
    // wide and 40 high, lX = 50 with lY left out gives the point (50, 20).
    const TPointF at{lX < 0 ? lControl.GetWidth() / 2 : lX, lY < 0 ? lControl.GetHeight() / 2 : lY};
    // The form's mouse methods take client coordinates of the form, while the point is local to
    // the control. Going through the screen gives the right point however deeply the control is
    // nested.
    const TPointF p = form->ScreenToClient(lControl.LocalToScreen(at));
    form->MouseMove({}, p.X, p.Y);
    // The left button is in the shift state while it goes down and no longer in it at the release.
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

// Saves the form at scale 1 and at scale 2 for a person to look at; nothing compares the pictures.
// The checks are not fatal, so a picture that cannot be written fails the test without cutting it
// short.
void Keep(TCommonCustomForm& lForm, const std::string& lName) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(lForm.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact(lName + ".png"))));
    EXPECT_TRUE(lForm.MakeScreenshot(2)->SaveToFile(UTF8Decode(fmxtest::Artefact(lName + "@2x.png"))));
}

// A form of the test's own that carries one pop-up frame, as the menu would show it.
struct TPopupForm {
    explicit TPopupForm(TControl& lFrame) {
        Form.SetPosition(TFormPosition::Designed);
        // The form is 20 larger than the frame each way and the frame sits at (10, 10), which
        // leaves a margin of 10 on every side. A frame of 300 by 200 gives a form of 320 by 220.
        Form.SetBounds(20, 20, int(lFrame.GetWidth()) + 20, int(lFrame.GetHeight()) + 20);
        lFrame.SetPosition({10, 10});
        lFrame.SetParent(&Form);
        Form.Show();
    }
    TForm Form{nullptr};
};

// Builds the record of one audio device, which a participant record carries as a byte array: under
// 1215 for the playback devices and under 1210 for the microphones. The identifier fills both 1220
// and 1221, so a test knows a device by a single text.
TBytes Device(const String& lIdentifier, TvxAudioDeviceType lType, bool lBoost) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1220, lIdentifier);
    w.SetUnicodeString(1221, lIdentifier);
    w.SetUnicodeString(1222, u"");
    w.SetInteger(1223, lType);
    w.SetBoolean(1224, lBoost);
    return w.ToByteArray();
}

// One window joined as host to a meeting of the local meeting server; the attendees the tests need arrive
// as the server's participant records.
struct AttendeePopups : ::testing::Test {
    // Runs once before the first test of the fixture, as forms and frames need the GUI to be up.
    // The plain tests at the end have no fixture and call InitGui themselves.
    static void SetUpTestSuite() { fmxtest::InitGui(); }

    // Has to come before Arrive and Sent, which work through the joined meeting. It is not part of
    // a SetUp because the two sound tests start their PulseAudio server first and join afterwards.
    // Connection stays -1 until the join has succeeded.
    void Join() {
        ASSERT_TRUE(Meeting.Join(cWaitMs));
        Connection = Meeting.Connection;
    }
    // Runs after a failed fatal check too. The forms and frames local to the test body have ended
    // by then, while Meeting, a member of the fixture, is still there to be closed.
    void TearDown() override { EXPECT_TRUE(Meeting.Close(cWaitMs)); }
    TvxConference& Engine() { return Meeting.Engine(); }
    // The server sends a participant record; waits until the engine holds it (and lApplied holds).
    void Arrive(const String& lDN, const std::function<void(TvxExtensibleStringSetter&)>& lFill,
                const std::function<bool()>& lApplied = {}) {
        Meeting.Send(cParticipantRecord, [&](TvxExtensibleStringSetter& w) {
            w.SetUnicodeString(1000, lDN);
            lFill(w);
        });
        // For a new attendee it is enough that the DN exists. For a second record of the same
        // attendee that is true from the start, so without lApplied the wait would end before the
        // new values were in. Bob's change from 999 to 1000 MHz below needs it for this reason.
        ASSERT_TRUE(RunUntil([&] { return Engine().GetUsers().Exists(lDN) && (!lApplied || lApplied()); }, cWaitMs));
    }
    std::vector<TvxExtensibleStringGetter> Sent(uint16_t lCommand) { return Meeting.Sent(lCommand); }

    vxtest::TMeetingWindow Meeting;
    // Refers into Meeting, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    TvxMeetingServer& Server = Meeting.Server;
    int Connection = -1;
};

} // namespace

TEST_F(AttendeePopups, MuteInTheMenuOfAPhoneAndAVoIPAttendeeMutesOnlyThePhone) {
    Join();
    Arrive(cVoIP, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(1007, int32_t(TUserKinds{ukWeb}.Mask()));
        w.SetInteger(1200, asUnmuted);
        w.SetInteger(1225, actVoIP);
    });
    Arrive(cPhone, [](TvxExtensibleStringSetter& w) {
        w.SetInteger(1007, int32_t(TUserKinds{ukCall}.Mask()));
        w.SetInteger(1703, stConnected);
        w.SetBoolean(1702, false);
    });
    // Arrive has only waited for the engine to hold the two users. The menu's choice of whom to
    // mute rests on how the audio logic sees them, so this waits until it knows one as dial-in and
    // the other as VoIP.
    ASSERT_TRUE(
        RunUntil([] { return AudioLogic()->IsDialInUser(cPhone) && AudioLogic()->IsVoIPUser(cVoIP); }, cWaitMs));

    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* menus = new TCommonPopupMenus(&form);
    menus->SetParent(&form);
    // The VoIP attendee first, so a wrong command to it would reach the server before the phone's.
    const std::vector<String> selection{cVoIP, cPhone};
    // Both questions are answered from one selection: the whole list, or its first entry where a
    // single DN is asked for. Here that first entry is the VoIP attendee.
    menus->OnGetUserDNs = [&](std::vector<String>& lDNs) { lDNs = selection; };
    menus->OnGetUserDN = [&](String& lDN) { lDN = selection[0]; };
    menus->UpdateControls(selection);
    // With two attendees selected there is no single name to show, so the name entry is hidden. It
    // comes back below, when the menu is updated for one attendee.
    EXPECT_FALSE(menus->Item(u"MenuItemName")->GetVisible());
    EXPECT_FALSE(menus->Item(u"MenuItemSeparatorVideo")->GetVisible());
    EXPECT_FALSE(menus->Item(u"MenuItemPrivileges")->GetVisible());
    EXPECT_TRUE(menus->Item(u"MenuItemStopAllTests")->GetEnabled());
    TMenuItem* mute = menus->Item(u"MenuItemQVPCMute");
    ASSERT_TRUE(mute->GetVisible());
    ASSERT_TRUE(mute->GetEnabled());

    bool clicked = false;
    // Popup runs the menu's own loop and returns only when the menu has closed, so the click must
    // be queued before the call. The queued function then runs inside that loop, with the menu on
    // the screen.
    TThread::ForceQueue(nullptr, [&] {
        if (TCommonCustomForm* window = FormOfObject(mute)) {
            Keep(*window, "attendee-menu-two");
            Click(*mute);
            clicked = true;
        }
        // Closes a menu that the click has left open, or that was never clicked. Otherwise Popup
        // would not return, and the test would hang instead of failing at the check of clicked.
        if (menus->PopupMenuAttendee->GetIsOpen()) menus->PopupMenuAttendee->CloseMenu();
    });
    menus->PopupMenuAttendee->Popup(60, 60);
    ASSERT_TRUE(clicked);

    ASSERT_TRUE(RunUntil([&] { return !Sent(cSetAudioState).empty(); }, cWaitMs));
    const auto states = Sent(cSetAudioState);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].GetUnicodeString(1000), cPhone);
    EXPECT_EQ(states[0].GetInteger(1200), asMuted);

    // The own row: there are no tests of the own to stop.
    menus->UpdateControl(AttendeeLogic()->GetMyDN());
    EXPECT_TRUE(menus->Item(u"MenuItemName")->GetVisible());
    EXPECT_EQ(menus->Item(u"MenuItemName")->GetText(), u"Ada");
    EXPECT_FALSE(menus->Item(u"MenuItemStopAllTests")->GetEnabled());
}

// Steps run one after the other from the main loop, so they act inside the menu loops that Popup runs.
// Runs the steps one per pass of the menu's event loop. A step answers whether it is done; one that is not
// (a sub-menu that has not opened yet on a loaded machine) runs again on a later pass, for up to cWaitMs.
void RunSteps(std::shared_ptr<std::vector<std::function<bool()>>> lSteps, size_t lNext = 0,
              std::chrono::steady_clock::time_point lGiveUp = {}) {
    // An empty time marks the first call. The deadline is set once and handed on, so all the steps
    // together share cWaitMs; a slow first step leaves less time for the later ones.
    if (lGiveUp == std::chrono::steady_clock::time_point{})
        lGiveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(cWaitMs);
    // ForceQueue queues the function even when called from the main thread. Each step therefore
    // gets a pass of its own, and the menu can handle its events between two steps.
    TThread::ForceQueue(nullptr, [lSteps, lNext, lGiveUp] {
        // Ends the chain after the last step, and also when the list has been emptied in the
        // meantime. The shared pointer keeps the list itself alive for a function that is still
        // queued after the test has returned.
        if (lNext >= lSteps->size()) return;
        // Past the deadline a step counts as done whatever it answers. The remaining steps still
        // run once each, so the last one, which ends the menu loops, is reached and Popup returns.
        const bool done = (*lSteps)[lNext]() || std::chrono::steady_clock::now() > lGiveUp;
        RunSteps(lSteps, done ? lNext + 1 : lNext, lGiveUp);
    });
}

TEST_F(AttendeePopups, AHostOpensTheKeypadOfARoomSystemFromItsMenuAndPressesAKey) {
    Join();
    Arrive(cRoom, [](TvxExtensibleStringSetter& w) {
        w.SetUnicodeString(1001, u"Room 1");
        w.SetInteger(1007, int32_t(TUserKinds{ukWeb, ukSIP}.Mask()));
        w.SetInteger(1801, ptSIP);
    });
    // The menu's entries for a room system depend on what the attendee logic says about it, so the
    // menu is filled only after the logic has caught up with the record.
    ASSERT_TRUE(RunUntil([] { return AttendeeLogic()->IsDisconnectRoomSystemEnabled(cRoom); }, cWaitMs));
    // The host is told that a room system joined, and closes the notice before he opens its menu. Here, with
    // no window manager, the notice takes the focus when it shows, and a menu opened from it closes as soon as
    // the menu's own window takes the focus from it.
    TCommonCustomForm* notice = nullptr;
    ASSERT_TRUE(RunUntil(
        [&] {
            // The notice is found by its type among the application's forms, since the test has no
            // pointer to it. If several are visible, the last one in the list is taken.
            for (int i = 0; i < Screen->GetFormCount(); ++i)
                if (dynamic_cast<TFormBalloonFrame*>(Screen->GetForm(i)) && Screen->GetForm(i)->GetVisible())
                    notice = Screen->GetForm(i);
            return notice != nullptr;
        },
        cWaitMs));
    notice->Close();
    ASSERT_TRUE(RunUntil([&] { return !notice->GetVisible(); }, cWaitMs));

    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* menus = new TCommonPopupMenus(&form);
    menus->SetParent(&form);
    menus->OnGetUserDNs = [](std::vector<String>& lDNs) { lDNs = {cRoom}; };
    menus->OnGetUserDN = [](String& lDN) { lDN = cRoom; };
    menus->UpdateControl(cRoom);
    EXPECT_EQ(menus->Item(u"MenuItemName")->GetText(), u"Room 1");
    TMenuItem* dtmf = menus->Item(u"MenuItemIODTMF");
    ASSERT_TRUE(dtmf->GetVisible());
    EXPECT_TRUE(menus->Item(u"MenuItemIOHangUp")->GetVisible());
    EXPECT_TRUE(menus->Item(u"MenuItemIOEncryptionStatus")->GetVisible());
    // The text is compared as it is set, with the ampersand doubled as Delphi captions write a
    // single one.
    EXPECT_EQ(menus->FFrameEncryptionStatus->LabelStatus->GetText(), u"SIP && RTP");

    bool pressed = false;
    // The first entry beneath the DTMF item. It lies in the sub-menu's window, so its form is the
    // one to picture once the sub-menu is open.
    TvxMenuItem& holder = *static_cast<TvxMenuItem*>(dtmf->GetItem(0));
    auto steps = std::make_shared<std::vector<std::function<bool()>>>();
    // The steps end with the test: a failed check must not leave one to run on into the tear-down.
    struct TEndSteps {
        std::shared_ptr<std::vector<std::function<bool()>>> Steps;
        ~TEndSteps() { Steps->clear(); }
    } endSteps{steps};
    *steps = {[&] {
                  if (TCommonCustomForm* window = FormOfObject(dtmf)) Keep(*window, "attendee-menu-room");
                  Click(*dtmf);
                  return true;
              },
              [&] {
                  // An open item is not enough: the keypad must also sit on a form, as Click needs
                  // one to turn its point into window coordinates. Answering false asks for
                  // another pass.
                  if (!dtmf->GetIsOpen() || !FormOfObject(menus->FFrameDTMF)) return false;
                  Keep(*FormOfObject(&holder), "attendee-menu-dtmf");
                  Click(*menus->FFrameDTMF->KeyButton(u"5"));
                  pressed = true;
                  return true;
              },
              [&] {
                  // Ends the nested menu loops, so that Popup below can return. If the key was
                  // never pressed, the check of pressed then reports it.
                  if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
                  return true;
              }};
    // Queued before Popup, which blocks until the menu is gone.
    RunSteps(steps);
    menus->PopupMenuAttendee->Popup(60, 60);
    ASSERT_TRUE(pressed);
    ASSERT_TRUE(RunUntil([&] { return !Sent(cSendDtmf).empty(); }, cWaitMs));
    EXPECT_EQ(Sent(cSendDtmf)[0].GetUnicodeString(1000), cRoom);
    EXPECT_EQ(Sent(cSendDtmf)[0].GetUnicodeString(8076), u"5");
    // No mode was chosen in the keypad, so this checks the default one.
    EXPECT_EQ(Sent(cSendDtmf)[0].GetInteger(8077), dmRTP);
}

TEST_F(AttendeePopups, TheInformationPopupsShowTheAttendeesRecords) {
    Join();
    // Makes a system report in the form the participant record carries it, as compressed XML. Only
    // the clock speed varies, so that the text can be checked on both sides of 1000 MHz.
    auto report = [](int32_t lMhz) {
        TvxSystemInformation info;
        info.Computer().CpuRating = 3;
        info.Computer().CpuSpeedMhz = lMhz;
        info.Computer().ProcessorDescription = u"Example CPU";
        // The LL suffix makes the product 64 bits wide: 8192 * 1048576 is 8589934592, more than a
        // 32-bit integer holds. Shown in megabytes it is 8192MB again.
        info.Computer().TotalMemory = 8192LL * 1048576;
        info.Computer().FreeMemory = 0;
        info.Computer().DisplayWidth = 1920;
        info.Computer().DisplayHeight = 1080;
        // The blanks around the name are there to be trimmed; the label is expected without them.
        info.OperatingSystem().Name = u"  Debian GNU/Linux 12 ";
        info.OperatingSystem().IntegrityLevel = ilHigh;
        info.Application().Version = u"1.0.0.1";
        return CompressBytes(info.SaveToXml(false));
    };
    Arrive(
        cBob, [&](TvxExtensibleStringSetter& w) { w.SetByteArray(1400, report(999)); },
        [&] { return Engine().GetUserSysInfo(cBob) != nullptr; });
    Engine().GetUsers().SetPing(cBob, 80, 80, 0, 0, 0, 0, 0, 0, 0); // rated 3 of 5

    auto* info = new TFrameSystemInformation(nullptr);
    TPopupForm shown(*info);
    TFrameConnectionRating& connection = *info->FrameConnectionRating1;
    EXPECT_FALSE(connection.GetRefreshing());
    // Marks the three labels with a text of the test's own, so that it can tell afterwards whether
    // Initialize wrote to them.
    for (TvxLabel* l : {&connection.GetLabelConnectionResponseAverage(), &connection.GetLabelConnectionResponseHigh(),
                        &connection.GetLabelConnectionResponseLow()})
        l->SetText(u"before");
    // Whether the engine has measured a ping by now depends on timing, so both outcomes are
    // checked: without pings the labels keep the marker, with pings the lowest one is shown.
    const std::vector<int32_t> pings = Engine().GetPings();
    info->Initialize(cBob);
    EXPECT_EQ(connection.GetLabelConnectionRating().GetText(), u"The connection is currently rated 3 out of 5 bars.");
    // Compares one pixel with the same pixel of the picture for three bars, both at scale 2, to
    // see that the picture follows the rating and not only the text.
    EXPECT_EQ(connection.GetImageRating().GetMultiResBitmap().ItemOfScale(2)->GetPixel(30, 45),
              GetFrameImageList()->GetMultiResBitmap(u"ImageStatusbarConnection3_L")->ItemByScale(2)->GetPixel(30, 45));
    if (pings.empty()) {
        EXPECT_EQ(connection.GetLabelConnectionResponseAverage().GetText(), u"before");
    } else {
        const int32_t low = *std::min_element(pings.begin(), pings.end());
        EXPECT_EQ(connection.GetLabelConnectionResponseLow().GetText(), IntToStr(low) + u"ms");
    }
    TFrameSystemRating& pc = *info->FrameSystemRating1;
    EXPECT_EQ(pc.LabelSystemRating->GetText(), u"The system is rated 3 out of 5 bars.");
    EXPECT_EQ(pc.LabelProcessor->GetText(), u"999Mhz Example CPU");
    EXPECT_EQ(pc.LabelMemory->GetText(), u"8192MB");
    EXPECT_EQ(pc.LabelOS->GetText(), u"Debian GNU/Linux 12");
    EXPECT_EQ(pc.LabelResolution->GetText(), u"1920x1080");
    EXPECT_EQ(pc.LabelIntegrity->GetText(), u"High");
    EXPECT_EQ(pc.LabelVersion->GetText(), u"1.0.0.1");
    EXPECT_FALSE(pc.ImageRating->GetBitmap().IsEmpty());
    Keep(shown.Form, "system-information");

    Arrive(
        cBob, [&](TvxExtensibleStringSetter& w) { w.SetByteArray(1400, report(1000)); },
        [&] {
            // Bob exists already, so the wait looks for the new speed itself. The pointer is
            // fetched anew on each try and may be null.
            TvxSystemInformation* i = Engine().GetUserSysInfo(cBob);
            return i && i->Computer().CpuSpeedMhz == 1000;
        });
    info->Initialize(cBob);
    EXPECT_EQ(pc.LabelProcessor->GetText(), u"1.0Ghz Example CPU");

    // A record without a report leaves the texts as they were.
    info->Initialize(cPhone);
    // The phone attendee never arrives in this test, so there is no report to be found under its
    // DN.
    EXPECT_EQ(pc.LabelProcessor->GetText(), u"1.0Ghz Example CPU");

    auto* status = new TFramePopupEncryptionStatus(nullptr);
    TPopupForm statusShown(*status);
    Arrive(
        cRoom,
        [](TvxExtensibleStringSetter& w) {
            w.SetInteger(1007, int32_t(TUserKinds{ukWeb, ukSIP}.Mask()));
            w.SetInteger(1801, ptSIPS);
            w.SetBoolean(1802, true);
        },
        [&] { return Engine().GetUsers().GetRoomSystemEncrypted(cRoom); });
    status->Initialize(cRoom);
    EXPECT_EQ(status->LabelStatus->GetText(), u"SIP over TLS && SRTP / AES 128bit SHA1");
    Keep(statusShown.Form, "connection-status");
    // A second record for the same room, now with another protocol and without encryption. The
    // wait is for the protocol, as the room itself is already known.
    Arrive(
        cRoom,
        [](TvxExtensibleStringSetter& w) {
            w.SetInteger(1801, ptH323);
            w.SetBoolean(1802, false);
        },
        [&] { return Engine().GetUsers().GetRoomSystemProtocolType(cRoom) == ptH323; });
    status->Initialize(cRoom);
    EXPECT_EQ(status->LabelStatus->GetText(), u"H323 && RTP");
}

TEST_F(AttendeePopups, AKeyOfTheKeypadSendsItsToneWithTheChosenModeAndPlaysIt) {
    VX_REQUIRE_PULSE();
    vxtest::PulseServer pulse({"testsink"});
    ASSERT_TRUE(pulse.Ready());
    vxtest::SinkRecording sink(pulse, "testsink");
    ASSERT_TRUE(sink.Started());
    // Once the file has grown past 3200 bytes the recorder is really running. Only then does the
    // low peak checked next mean silence rather than a recording that has not begun.
    ASSERT_TRUE(
        RunUntil([&] { return std::filesystem::exists(sink.File()) && std::filesystem::file_size(sink.File()) > 3200; },
                 cWaitMs));
    EXPECT_LT(sink.Peak(), 100) << "the sink plays nothing before the key";

    Join();
    // The tones need a call to go to. The call gets its DN from the server, so the test reads it
    // from the call status the server sends out; of several, the last one logged counts.
    ConferenceLogic()->MakeIPCall(u"sip:room@127.0.0.1");
    String call;
    ASSERT_TRUE(RunUntil(
        [&] {
            for (const auto& l : Server.Log(Connection))
                if (!l.Incoming && l.Command == cCallStatus)
                    call = TvxExtensibleStringGetter(l.Data).GetUnicodeString(1000);
            return !call.empty();
        },
        cWaitMs));

    auto* keypad = new TFramePopupDTMF(nullptr);
    TPopupForm shown(*keypad);
    keypad->Initialize(call);
    EXPECT_TRUE(keypad->RadioButtonDtmfModeRTP->GetIsChecked());
    // PCM differs from the preset RTP, so the mode found in the command below can only come from
    // this choice.
    Click(*keypad->RadioButtonDtmfModePCM);
    ASSERT_TRUE(keypad->RadioButtonDtmfModePCM->GetIsChecked());
    Keep(shown.Form, "dtmf");
    TvxButton* pound = keypad->KeyButton(u"#");
    ASSERT_NE(pound, nullptr);
    Click(*pound);

    ASSERT_TRUE(RunUntil([&] { return !Sent(cSendDtmf).empty(); }, cWaitMs));
    const auto tones = Sent(cSendDtmf);
    ASSERT_EQ(tones.size(), 1u);
    EXPECT_EQ(tones[0].GetUnicodeString(1000), call);
    EXPECT_EQ(tones[0].GetUnicodeString(8076), u"#");
    EXPECT_EQ(tones[0].GetInteger(8077), dmPCM);
    // The peak was below 100 before the key, so a value over 3000 can be put down to the tone.
    EXPECT_TRUE(RunUntil([&] { return sink.Peak() > 3000; }, cWaitMs)) << "the key's tone reached the sink";
    // Looked at only after the command has arrived and the tone has been heard, so that a refusal
    // has had time to be logged.
    for (const auto& l : Server.Log(Connection))
        EXPECT_FALSE(!l.Incoming && l.Command == cProxyError) << "the server refused the tones";
    sink.Stop();
}

TEST_F(AttendeePopups, TheAudioPopupFillsWithoutSendingAndItsSliderMovesTheOwnDevice) {
    VX_REQUIRE_PULSE();
    // The process's device lists are built again once the private server has gone.
    struct TRebuild {
        // Declared before the PulseAudio server and therefore destroyed after it. The lists are
        // thus rebuilt without the private server's devices, which later tests in the same process
        // would otherwise still see.
        ~TRebuild() { AudioMixerDeviceManager().Initialize(); }
    } rebuild;
    vxtest::PulseServer pulse({"testsink", "othersink"});
    ASSERT_TRUE(pulse.Ready());
    LoadDoDUDLibrary();
    // Must follow the start of the private server, so that the lists hold its two sinks. The count
    // of exactly 2 shows that no other playback device got in.
    AudioMixerDeviceManager().Initialize();
    ASSERT_EQ(AudioMixerDeviceManager().GetPlaybackDevices().GetCount(), 2);
    const String first = AudioMixerDeviceManager().GetPlaybackDevices().GetDevice(0)->GetIdentifier();
    const String second = AudioMixerDeviceManager().GetPlaybackDevices().GetDevice(1)->GetIdentifier();

    Join();
    const String self = AttendeeLogic()->GetMyDN();
    Arrive(
        self,
        [&](TvxExtensibleStringSetter& w) {
            w.SetByteArray(1215, Device(first, adtSpeakers, false));
            // A field set twice becomes two entries and does not replace the first; the wait below
            // counts on finding both devices.
            w.SetByteArray(1215, Device(second, adtHeadPhones, false));
            w.SetUnicodeString(1216, u"A speaker that went");
            w.SetInteger(1217, 20000);
            w.SetByteArray(1210, Device(u"Mic A", adtMicrophone, true));
            w.SetByteArray(1210, Device(u"Mic B", adtMicrophone, false));
            w.SetUnicodeString(1211, u"mic b");
            w.SetBoolean(1214, true);
            w.SetInteger(1200, asUnmuted);
        },
        [&] {
            TConferenceUserAudioDevices* d = Engine().GetUserAudioPlaybackDevices(self);
            return d && d->Count() == 2;
        });
    Arrive(
        cBob, [&](TvxExtensibleStringSetter& w) { w.SetByteArray(1210, Device(u"Mic A", adtMicrophone, true)); },
        [&] {
            TConferenceUserAudioDevices* d = Engine().GetUserAudioRecordingDevices(cBob);
            return d && d->Count() == 1;
        });

    auto* audio = new TFramePopupAudioSettings(nullptr);
    TPopupForm shown(*audio);
    // Microphones without a speaker: not connected in both sections.
    audio->Initialize(cBob);
    EXPECT_TRUE(audio->LabelSpeakerNotConnected->GetVisible());
    EXPECT_TRUE(audio->LabelMicNotConnected->GetVisible());
    EXPECT_FALSE(audio->ComboBoxDeviceSpeaker->GetEnabled());
    EXPECT_FALSE(audio->ComboBoxDeviceMic->GetEnabled());
    EXPECT_FALSE(audio->TrackBarSpeaker->GetEnabled());

    // The same frame is filled again, now from a complete record, so this also checks that what
    // was disabled for Bob comes back.
    audio->Initialize(self);
    EXPECT_FALSE(audio->LabelSpeakerNotConnected->GetVisible());
    EXPECT_EQ(audio->ComboBoxDeviceSpeaker->GetCount(), 2);
    EXPECT_EQ(audio->ComboBoxDeviceSpeaker->GetItemIndex(), 0) << "the stored speaker is gone: the first";
    EXPECT_EQ(audio->ComboBoxDeviceMic->GetItemIndex(), 1) << "letter case does not count";
    EXPECT_FALSE(audio->CheckBoxBoost->GetEnabled()) << "Mic B has no boost";
    EXPECT_FALSE(audio->CheckBoxBoost->GetIsChecked());
    EXPECT_EQ(int(audio->TrackBarSpeaker->GetValue()), 20000);
    EXPECT_TRUE(audio->ButtonMute->GetVisible() || audio->ButtonUnmute->GetVisible());
    // Filling recorded nothing, so nothing waits to be sent.
    EXPECT_TRUE(audio->GetAudioChanges().Empty());
    // A running timer would mean that filling the controls had been taken for a change made by the
    // user.
    EXPECT_FALSE(audio->TimerUpdate.GetEnabled());
    Keep(shown.Form, "audio-settings");

    // Makes the first sink the device in use before the slider is clicked, as the volume is read
    // back from testsink.
    Settings().GetAudioDeviceData()->SetPlayDeviceId(first);
    Click(*audio->TrackBarSpeaker, audio->TrackBarSpeaker->GetWidth() / 4, audio->TrackBarSpeaker->GetHeight() / 2);
    const int32_t moved = int32_t(std::lround(audio->TrackBarSpeaker->GetValue()));
    // PulseAudio counts 65536 as 100%, so a click at a quarter of the width should give about
    // 65536 / 4 = 16384. The wide margin allows for the space the track leaves at its ends.
    EXPECT_NEAR(moved, 16384, 3000);
    std::string volume;
    ASSERT_EQ(pulse.Client({"pactl", "get-sink-volume", "testsink"}, &volume), 0);
    // "Volume: front-left: 16384 /  25% / -36.12 dB, ..."
    const size_t left = volume.find("front-left:");
    ASSERT_NE(left, std::string::npos) << volume;
    // The searched text is 11 characters long, so the number begins after it. atoi skips the
    // blanks before the number and stops at the one behind it, which gives 16384 for the sample
    // line above.
    EXPECT_NEAR(std::atoi(volume.c_str() + left + 11), moved, 700) << volume;
    // After the slider rests the volume goes to the meeting, once.
    ASSERT_TRUE(RunUntil([&] { return !Sent(cSetPlaybackVolume).empty(); }, cWaitMs));
    EXPECT_TRUE(audio->GetAudioChanges().Empty());
    EXPECT_EQ(Sent(cSetPlaybackVolume).size(), 1u);
}

TEST(AttendeePopupImages, EveryPictureTheViewsTakeByNameIsThereAtBothScales) {
    fmxtest::InitGui();
    std::vector<String> names = hxviewstest::AllNames();
    // The pictures the device entries draw by type.
    for (int type = adtRemoteNetworkDevice; type <= adtUnknown; ++type)
        names.push_back(AudioDeviceImageName(TvxAudioDeviceType(type)));
    // Guards against a list that has come out short, with which the loop would pass having checked
    // too little.
    EXPECT_GE(names.size(), 107u);
    for (const String& name : names) {
        SCOPED_TRACE(UTF8Encode(name));
        const TFixedMultiResBitmap* pictures = GetFrameImageList()->GetMultiResBitmap(name);
        ASSERT_NE(pictures, nullptr);
        const TBitmap* one = pictures->ItemByScale(1);
        const TBitmap* two = pictures->ItemByScale(2);
        ASSERT_TRUE(one && two);
        // The second picture must be twice as wide as the first. GetBitmap, which is asked for no
        // scale, is expected to give the width of the first.
        EXPECT_EQ(two->GetWidth(), 2 * one->GetWidth());
        EXPECT_EQ(GetFrameImageList()->GetBitmap(name)->GetWidth(), one->GetWidth());
    }
}

TEST(AttendeePopupDevices, CaptureCardsAndInputsAreNamedAsSuch) {
    fmxtest::InitGui();
    TFrameComboBoxDevice entry(nullptr);
    const struct {
        const char16_t* Name;
        TVideoDeviceType Type;
        const char16_t* Second;
        const char16_t* Image;
    } cases[] = {
        {u"Blackmagic decklink Duo", vdtDefault, u"Video Capture Card", u"ImageDeviceUnknown"},
        {u"Creative Live! Cam", vdtDefault, u"Video Capture Device", u"ImageVideoOnEnable"},
        {u"Composite", vdtInput, u"Video Input Line", u"ImageDeviceLineLevel"},
    };
    // The first two rows have the same type and differ only in the name, so the name must decide
    // between card and camera. In the third the type vdtInput differs too.
    for (const auto& c : cases) {
        entry.DrawVideoDevice(c.Name, c.Type);
        // LabelDeviceType carries the first text, the device's name, and LabelDeviceName the
        // second, contrary to what the names suggest.
        EXPECT_EQ(entry.LabelDeviceType->GetText(), c.Name);
        EXPECT_EQ(entry.LabelDeviceName->GetText(), c.Second);
        EXPECT_EQ(entry.GetImageName(), c.Image);
    }
    entry.DrawAudioDevice(u"Headset", u"USB Audio", adtHeadset);
    EXPECT_EQ(entry.GetImageName(), u"ImageDeviceHeadset");
    EXPECT_EQ(entry.LabelDeviceName->GetText(), u"USB Audio");
}
