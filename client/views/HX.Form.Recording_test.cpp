// The recording dialog on a window joined to the local meeting server: the user opens it from the footer,
// records the screen of a private X display to the proposed file and stops; the footer follows the
// recording and ffprobe reads the file back.
#include "client/views/HX.Form.Recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/testing/VirtualClock.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/CommandOutput.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

constexpr uint32_t cWaitMs = 30000;

void Click(TControl& lControl) {
    TCommonCustomForm* form = FormOfObject(&lControl);
    ASSERT_NE(form, nullptr);
    const TPointF p = form->ScreenToClient(lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2}));
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

void Keep(TCommonCustomForm& lForm, const std::string& lName) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(RenderFormToPNG(lForm, 1, std::string(VX_FMX_ARTEFACTS) + "/" + lName + ".png"));
}

} // namespace

struct RecordingDialog : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
};

TEST_F(RecordingDialog, ALocalRecordingStartedFromTheFooterPlaysBackAtTheChosenSizeAndRate) {
    for (const char* p : {"Xvfb", "ffprobe"})
        VX_REQUIRE_PROGRAM(p);
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(meeting.Open(cWaitMs, true, true));
    // The screen recorded, as large as the window system's one monitor; the window itself stays off it
    // (its watchers keep no connection to it).
    ASSERT_EQ(Screen->GetDisplayCount(), 1);
    const TRect monitor = Screen->GetDisplay(0).BoundsRect;
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start(std::to_string(monitor.Width()) + "x" + std::to_string(monitor.Height()) + "x24")) << x.Log();
    TFormMain& main = *meeting.Main;
    meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(u"FeatureRecord", true);
    ASSERT_TRUE(ConferenceLogic()->IsFeatureLocalRecordingAvailable());
    // What the user chose last time: VGA at 10 pictures a second, no sound, into the test's folder, which
    // already holds two recordings.
    TXMLHXSettings& settings = *GetHXSettings();
    settings.GetRecordOutputResolution().SetValue(0);
    settings.GetRecordOutputFPS().SetValue(10);
    settings.GetRecordIncludeAudio().SetValue(false);
    settings.GetRecordOutputFolder().SetValue(meeting.Home.UPath());
    for (const char* n : {"Recording1.mp4", "Recording2.mp4"})
        std::ofstream(meeting.Home.File(n)) << "x";
    main.UpdateControls();
    TvxButton* record = main.ButtonRecord;
    TvxButton* recording = main.ButtonRecording;
    ASSERT_TRUE(record && recording);
    ASSERT_TRUE(record->GetVisible());

    Click(*record);
    TFormRecord* dialog = main.GetFormRecord();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->GetVisible());
    const String file = meeting.Home.UPath() + u"Recording3.mp4";
    EXPECT_EQ(dialog->EditLocalOutputFile->GetText(), file);
    EXPECT_EQ(dialog->ComboBoxResolution->GetSelected()->GetText(), u"VGA (640x480)");
    EXPECT_EQ(dialog->ComboBoxFrameRate->GetSelected()->GetText(), u"10");
    ASSERT_TRUE(dialog->ButtonRecord->GetEnabled());
    Keep(*dialog, "record-dialog-stopped");

    Click(*dialog->ButtonRecord);
    EXPECT_EQ(dialog->GetRecordingState(), TRecordingState::Started);
    EXPECT_TRUE(dialog->ButtonStop->GetVisible());
    EXPECT_FALSE(dialog->ButtonRecord->GetVisible());
    EXPECT_TRUE(recording->GetVisible());
    EXPECT_FALSE(record->GetVisible());
    TvxButton* footer = recording;
    // A loaded machine may paint the seconds one tick late: any time from three seconds on will do.
    EXPECT_TRUE(RunUntil(
        [&] {
            const String t = footer->GetText();
            return t.size() == 18 && t.rfind(u"Recording 00:00:0", 0) == 0 && t.back() >= u'3';
        },
        cWaitMs))
        << UTF8Encode(footer->GetText());
    EXPECT_EQ(footer->GetFontColor(), TAlphaColor(0xFFFF2121));
    // The main window's own control update keeps the indicator while the dialog records.
    main.UpdateControls();
    EXPECT_TRUE(recording->GetVisible());
    EXPECT_FALSE(record->GetVisible());
    Keep(*dialog, "record-dialog-recording");
    Keep(main, "record-footer-recording");

    Click(*dialog->ButtonStop);
    EXPECT_EQ(dialog->GetRecordingState(), TRecordingState::Stopped);
    EXPECT_FALSE(meeting.Engine().IsRecorderOpened());
    EXPECT_FALSE(recording->GetVisible());
    EXPECT_TRUE(record->GetVisible());
    // The next proposal continues the numbering.
    EXPECT_EQ(dialog->EditLocalOutputFile->GetText(), meeting.Home.UPath() + u"Recording4.mp4");

    const std::string probe =
        vxtest::CommandOutput({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height", "-of",
                               "compact", UTF8Encode(file)});
    EXPECT_NE(probe.find("codec_name=h264|width=640|height=480"), std::string::npos) << probe;
    EXPECT_EQ(probe.find("aac"), std::string::npos) << probe;
    // Every picture stands in a slot of the chosen rate, one after the other. A busy machine may skip slots
    // (ffprobe's guessed rate then follows the gaps), never put a picture between two.
    const std::string times = vxtest::CommandOutput({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                                     "packet=pts_time", "-of", "csv=p=0", UTF8Encode(file)});
    std::istringstream lines(times);
    std::vector<double> pts;
    for (double t; lines >> t;)
        pts.push_back(t);
    std::sort(pts.begin(), pts.end());
    // How many slots a loaded machine fills is the recorder benchmark's business; a few show the slots here.
    ASSERT_GE(pts.size(), 3u) << times;
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(pts[i] * 10, std::round(pts[i] * 10), 0.01) << "picture " << i << " at " << pts[i];
        if (i > 0) EXPECT_GE(pts[i] - pts[i - 1], 0.099) << "picture " << i << " at " << pts[i];
    }
    dialog = nullptr;
    ASSERT_TRUE(meeting.Close());
}

// A cloud recording against the local meeting server: the start request carries the typed name, cleaned and
// with its extension, and the chosen size and rates; the server's state reports move the dialog and the
// footer through start, pause, resume and stop.
TEST_F(RecordingDialog, CloudRequestsFollowTheServersStateReports) {
    vxtest::TMeetingWindow meeting;
    ASSERT_TRUE(meeting.Serve());
    ASSERT_TRUE(meeting.Open(cWaitMs, true, true));
    TFormMain& main = *meeting.Main;
    meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(u"FeatureRecord", true);
    meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(u"FeatureServerSideRecording", true);
    TXMLHXSettings& settings = *GetHXSettings();
    settings.GetRecordTarget().SetValue(1);
    settings.GetRecordOutputResolution().SetValue(5);
    settings.GetRecordQuality().SetValue(1);
    main.UpdateControls();
    Click(*main.ButtonRecord);
    TFormRecord* dialog = main.GetFormRecord();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->EditCloudOutputFile->ParentedVisible());
    EXPECT_FALSE(dialog->EditLocalOutputFile->ParentedVisible());
    EXPECT_FALSE(dialog->ButtonRecord->GetEnabled()) << "no name yet";
    Click(*dialog->EditCloudOutputFile);
    for (Char ch : String(u"Weekly:review")) {
        Word k = 0;
        Char c = ch;
        dialog->EditCloudOutputFile->KeyDown(k, c, {});
    }
    ASSERT_TRUE(dialog->ButtonRecord->GetEnabled());
    Keep(*dialog, "record-dialog-cloud");

    Click(*dialog->ButtonRecord);
    EXPECT_EQ(dialog->GetRecordingState(), TRecordingState::Starting);
    ASSERT_TRUE(RunUntil([&] { return !meeting.Sent(2500).empty(); }, cWaitMs));
    {
        TRecordingParams p;
        for (const auto& l : meeting.Server.Log(meeting.Connection))
            if (l.Incoming && l.Command == 2500) p.FromData(l.Data);
        EXPECT_EQ(p.ContentCN, u"Weekly_review.mp4");
        EXPECT_EQ(p.VideoWidth, 1280);
        EXPECT_EQ(p.VideoHeight, 720);
        EXPECT_EQ(p.VideoBitrateKbps, 691);
        EXPECT_EQ(p.AudioBitrateKbps, 32);
    }
    // The server answers the start with its state reports.
    ASSERT_TRUE(RunUntil([&] { return dialog->GetRecordingState() == TRecordingState::Started; }, cWaitMs));
    EXPECT_TRUE(main.ButtonRecording->GetVisible());

    Click(*dialog->ButtonPause);
    ASSERT_TRUE(RunUntil([&] { return dialog->GetRecordingState() == TRecordingState::Paused; }, cWaitMs));
    EXPECT_EQ(meeting.Sent(2508).size(), 1u);
    EXPECT_TRUE(dialog->ButtonResume->GetVisible());
    EXPECT_TRUE(main.ButtonRecording->GetText().starts_with(u"Pausing 00:00:0"))
        << UTF8Encode(main.ButtonRecording->GetText());
    Click(*dialog->ButtonResume);
    ASSERT_TRUE(RunUntil([&] { return dialog->GetRecordingState() == TRecordingState::Started; }, cWaitMs));
    EXPECT_EQ(meeting.Sent(2509).size(), 1u);

    Click(*dialog->ButtonStop);
    ASSERT_TRUE(RunUntil([&] { return dialog->GetRecordingState() == TRecordingState::Stopped; }, cWaitMs));
    EXPECT_EQ(meeting.Sent(2501).size(), 1u);
    EXPECT_FALSE(main.ButtonRecording->GetVisible());
    EXPECT_TRUE(main.ButtonRecord->GetVisible());
    ASSERT_TRUE(meeting.Close());
}

namespace {

// Ada's window with cloud recording, its recording dialog open on the cloud target with a typed name, and
// the logic's clock standing still from then on.
struct TCloudDialog {
    vxtest::TMeetingWindow Meeting;
    std::unique_ptr<TVirtualClockScope> Clock;
    TFormRecord* Dialog = nullptr;
    bool Open() {
        if (!Meeting.Serve() || !Meeting.Open(cWaitMs, true, true)) return false;
        TFormMain& main = *Meeting.Main;
        Meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(u"FeatureRecord", true);
        Meeting.Engine().GetData().GetMeetingSettings().SetSettingValue(u"FeatureServerSideRecording", true);
        GetHXSettings()->GetRecordTarget().SetValue(1);
        Clock = std::make_unique<TVirtualClockScope>();
        main.UpdateControls();
        Click(*main.ButtonRecord);
        Dialog = main.GetFormRecord();
        if (!Dialog || !Dialog->EditCloudOutputFile->ParentedVisible()) return false;
        Click(*Dialog->EditCloudOutputFile);
        for (Char ch : String(u"Review")) {
            Word k = 0;
            Char c = ch;
            Dialog->EditCloudOutputFile->KeyDown(k, c, {});
        }
        return Dialog->ButtonRecord->GetEnabled();
    }
    TVirtualClock& Time() { return Clock->Clock(); }
    bool Reaches(TRecordingState lState) {
        return RunUntil([&] { return Dialog->GetRecordingState() == lState; }, cWaitMs);
    }
    bool Started() {
        Click(*Dialog->ButtonRecord);
        return Reaches(TRecordingState::Started);
    }
};

} // namespace

// With the server answering, the shown time runs on the logic's clock, stands still while paused, and a
// 30 s pause is taken off once the recording resumes.
TEST_F(RecordingDialog, ACloudPauseIsTakenOffTheShownTime) {
    TCloudDialog d;
    ASSERT_TRUE(d.Open());
    ASSERT_TRUE(d.Started());
    d.Time().Advance(10000);
    EXPECT_EQ(d.Dialog->LabelRecordingTime->GetText(), u"00:00:10");
    Click(*d.Dialog->ButtonPause);
    ASSERT_TRUE(d.Reaches(TRecordingState::Paused));
    d.Time().Advance(30000);
    EXPECT_EQ(d.Dialog->LabelRecordingTime->GetText(), u"00:00:10") << "frozen while paused";
    EXPECT_TRUE(d.Meeting.Main->ButtonRecording->GetText().starts_with(u"Pausing 00:00:10"))
        << UTF8Encode(d.Meeting.Main->ButtonRecording->GetText());
    Click(*d.Dialog->ButtonResume);
    ASSERT_TRUE(d.Reaches(TRecordingState::Started));
    d.Time().Advance(5000);
    EXPECT_EQ(d.Dialog->LabelRecordingTime->GetText(), u"00:00:15");
    EXPECT_EQ(d.Meeting.Main->ButtonRecording->GetText(), u"Recording 00:00:15");
    ASSERT_TRUE(d.Meeting.Close());
}

// Requests the server leaves unanswered end by their time-outs: a start after 15 s in Stopped with the
// internal error (and a stop request), a pause after 5 s back in Started, a resume or a stop after 5 s in
// Stopped.
TEST_F(RecordingDialog, UnansweredCloudRequestsEndByTheirTimeOuts) {
    enum TStep { Start, Pause, Resume, Stop };
    const struct {
        const char* Name;
        TStep Step;
        uint16_t Command;
        TRecordingState Waiting, After;
        int64_t TimeOutMs;
    } cases[] = {
        {"start", Start, 2500, TRecordingState::Starting, TRecordingState::Stopped, 15000},
        {"pause", Pause, 2508, TRecordingState::Pausing, TRecordingState::Started, 5000},
        {"resume", Resume, 2509, TRecordingState::Resuming, TRecordingState::Stopped, 5000},
        {"stop", Stop, 2501, TRecordingState::Stopping, TRecordingState::Stopped, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCloudDialog d;
        ASSERT_TRUE(d.Open());
        if (c.Step != Start) ASSERT_TRUE(d.Started());
        if (c.Step == Resume) {
            Click(*d.Dialog->ButtonPause);
            ASSERT_TRUE(d.Reaches(TRecordingState::Paused));
        }
        d.Meeting.Server.Drop(c.Command);
        // The start's withdrawal goes unheard too: the server would refuse to stop what it never started.
        if (c.Step == Start) d.Meeting.Server.Drop(2501);
        TvxButton* button = c.Step == Start    ? d.Dialog->ButtonRecord
                            : c.Step == Pause  ? d.Dialog->ButtonPause
                            : c.Step == Resume ? d.Dialog->ButtonResume
                                               : d.Dialog->ButtonStop;
        Click(*button);
        ASSERT_TRUE(RunUntil([&] { return !d.Meeting.Sent(c.Command).empty(); }, cWaitMs));
        EXPECT_EQ(d.Dialog->GetRecordingState(), c.Waiting);
        d.Time().Advance(c.TimeOutMs - 100);
        EXPECT_EQ(d.Dialog->GetRecordingState(), c.Waiting) << "not before its time";
        String error;
        {
            std::unique_ptr<vxtest::TaskDialogAnswer> answer;
            if (c.Step == Start)
                answer = std::make_unique<vxtest::TaskDialogAnswer>([&](TvxTaskForm& f) {
                    error = f.GetTaskPanel().GetContent().GetInstruction();
                    f.GetTaskPanel().GetButtonArea().GetControl(tbOK)->Click();
                });
            d.Time().Advance(200);
        }
        EXPECT_EQ(d.Dialog->GetRecordingState(), c.After);
        if (c.Step == Start) {
            EXPECT_EQ(error, u"Unable to start recording");
            EXPECT_TRUE(RunUntil([&] { return !d.Meeting.Sent(2501).empty(); }, cWaitMs)) << "the start withdrawn";
        }
        EXPECT_EQ(d.Meeting.Main->ButtonRecording->GetVisible(), c.After == TRecordingState::Started);
        ASSERT_TRUE(d.Meeting.Close());
    }
}
