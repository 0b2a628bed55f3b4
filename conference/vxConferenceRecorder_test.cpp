// The local recorder: its formulas, the disk checks against a scripted free-space source, a full disk and a
// killed recorder on a private X display, and a recording of a meeting's voice read back by ffprobe.
#include "conference/vxConferenceRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioMixerControl.h"
#include "media/audio/vxAudioVoIP.h"
#include "media/vxH264Codec.h"
#include "testing/AudioTestSupport.h"
#include "testing/CommandOutput.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/PulseServer.h"
#include "testing/XDisplay.h"

namespace {

// The 64-bit type matters in products such as 100000 * cMiB, which is about 1.05e11 and would not
// fit in 32 bits.
constexpr uint64_t cMiB = uint64_t(1) << 20;

// A number after "key=" in ffprobe's compact output (a fraction "n/d" divided out); NaN when absent.
double Field(const std::string& lText, const std::string& lKey) {
    // The key matches as plain text and the first hit wins, so a key that also ends a longer name
    // earlier in the output would read that one. strtod stops at the first character that is not
    // part of the number: "15/1" stops at the slash and yields 15 / 1, while a value without
    // digits yields 0.
    const size_t at = lText.find(lKey + "=");
    // NaN makes ordered comparisons false, so a check such as EXPECT_GE on a missing field fails
    // instead of passing by accident.
    if (at == std::string::npos) return NAN;
    char* end = nullptr;
    const double v = std::strtod(lText.c_str() + at + lKey.size() + 1, &end);
    return *end == '/' ? v / std::strtod(end + 1, nullptr) : v;
}

struct TPacket {
    int Stream = 0;
    double Time = 0;
    bool Key = false;
};

// Lists the file's packets in the order ffprobe prints them, one row each: "0,0.200000,K__"
// becomes stream 0, time 0.2, key. atoi and atof stop at the comma that ends their number. A time
// printed without digits reads as 0.
std::vector<TPacket> Packets(const std::string& lFile) {
    const std::string csv = vxtest::CommandOutput(
        {"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts_time,flags", "-of", "csv=p=0", lFile});
    std::vector<TPacket> r;
    for (size_t pos = 0; pos < csv.size();) {
        // Without a final newline find returns npos, so the end is clamped to the text's size; pos
        // then passes the size and the loop stops.
        const size_t end = std::min(csv.find('\n', pos), csv.size());
        const std::string line = csv.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        TPacket p;
        p.Stream = std::atoi(line.c_str());
        p.Time = std::atof(line.c_str() + line.find(',') + 1);
        p.Key = line.find('K') != std::string::npos;
        r.push_back(p);
    }
    return r;
}

// Counts the processor time of all threads of the process, so work on threads the recorder starts
// shows up as well as that of the test body.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

} // namespace

// At 1280 x 720 there are 921600 pixels, and the expected video rates are 0.225, 0.75 and 1.5 bits
// for each: 207360, 691200 and 1382400. They do not depend on the frame rate, which the function
// is not given.
TEST(ConferenceRecorder, RatesCapsAndLetterbox) {
    struct {
        TRecordingQuality Quality;
        int Video, Audio;
    } const rates[] = {{rqLow, 207360, 24000}, {rqMedium, 691200, 32000}, {rqHigh, 1382400, 48000}};
    for (const auto& r : rates) {
        EXPECT_EQ(TConferenceRecorder::CalculateVideoBitrate(1280, 720, r.Quality), r.Video);
        EXPECT_EQ(TConferenceRecorder::CalculateAudioBitrate(r.Quality), r.Audio);
    }
    TvxH264VideoEncoderParams p;
    TConferenceRecorder::SetUpVideoParams(p, 1280, 720, 15, rqMedium);
    EXPECT_EQ(p.Bitrate(), 691200u);
    // The ceiling of the variable rate is one and a half times the average: 691200 * 1.5.
    EXPECT_EQ(p.MaxBitrate(), 1036800u);
    // The interval is counted in pictures: 5 s at 15 a second.
    EXPECT_EQ(p.GetKeyFrameInterval(), 75);
    EXPECT_EQ(p.GetSrcColorFormat(), cfRgb32);
    EXPECT_EQ(p.RateControlMode(), rcVariableBitrate);
    EXPECT_TRUE(TConferenceRecorder::CanRecordWith(1280, 720, 15, rqMedium));
    EXPECT_FALSE(TConferenceRecorder::CanRecordWith(1281, 720, 15, rqMedium)); // H.264 needs even sides
    // Both sides are even here, so this refusal does not come from the parity rule.
    EXPECT_FALSE(TConferenceRecorder::CanRecordWith(8192, 4096, 30, rqHigh));

    // Ratings 2 to 5 cap the rate at 10, 15, 25 and 30; ratings outside the scale, 0 and 7, fall
    // to 5. A request under the cap is kept (12 at rating 3 stays 12), but one below 5 is raised
    // to 5, whatever the rating.
    struct {
        int Asked, Rating, Got;
    } const caps[] = {{60, 3, 15}, {60, 2, 10}, {60, 4, 25}, {60, 5, 30}, {60, 0, 5}, {60, 7, 5},
                      {2, 5, 5},   {2, 1, 5},   {12, 3, 12}, {15, 3, 15}, {20, 4, 20}};
    for (const auto& c : caps)
        EXPECT_EQ(TConferenceRecorder::CapFramesPerSecond(c.Asked, c.Rating), c.Got) << c.Asked << "@" << c.Rating;

    // Right and Bottom are edges one past the picture, so the width is Right - Left. For 1920 x
    // 600 the scale is 1280 / 1920, which makes the picture 400 high; the remaining 320 rows split
    // into 160 above and 160 below, giving Top 160 and Bottom 560.
    struct {
        int SW, SH, TW, TH;
        TRect Picture;
    } const boxes[] = {
        {1920, 1200, 1280, 720, {64, 0, 1216, 720}}, // 1152 x 720 between two 64-pixel bars
        {1920, 1080, 1280, 720, {0, 0, 1280, 720}},
        {1920, 600, 1280, 720, {0, 160, 1280, 560}}, // wider than the target: bars above and below
        {1000, 1000, 1280, 720, {280, 0, 1000, 720}},
    };
    for (const auto& b : boxes) {
        const TRect r = TConferenceRecorder::LetterboxRect(b.SW, b.SH, b.TW, b.TH);
        EXPECT_EQ(r.Left, b.Picture.Left) << b.SW << "x" << b.SH;
        EXPECT_EQ(r.Top, b.Picture.Top);
        EXPECT_EQ(r.Right, b.Picture.Right);
        EXPECT_EQ(r.Bottom, b.Picture.Bottom);
    }
}

// A recorder of a private X display, writing into a private folder.
class RecorderOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("Xvfb");
        VX_REQUIRE_PROGRAM("ffprobe");
        VX_REQUIRE_PROGRAM("ffmpeg");
        ASSERT_TRUE(X.Start("640x480x24")) << X.Log();
    }
    // The recorded area has the size of the target, so the pictures are neither scaled nor given
    // bars. Call it before Open, which works from these settings.
    void Configure(TConferenceRecorder& r, const std::string& lFile, bool lAudio) {
        r.SetScreenRect(TRect{0, 0, 320, 240});
        r.SetTargetWidth(320);
        r.SetTargetHeight(240);
        r.SetFramesPerSecond(10);
        r.SetIncludeAudio(lAudio);
        r.SetFilename(UTF8Decode(lFile));
    }
    // X is built from Dir, so Dir must be declared first; members are destroyed in reverse, which
    // also keeps the folder until the display is gone.
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
};

// The free space a scripted source reports: nothing at 1.5 GiB, one warning below 1 GiB, one error below
// 100 MiB and no packet while it lasts, without spinning; writing resumes when space comes back.
TEST_F(RecorderOnDisplay, DiskThresholdsWarnOnceErrOnceAndHoldBackPackets) {
    // The test body changes or reads these while the recorder's callbacks may run on other
    // threads, hence the atomics.
    std::atomic<uint64_t> free{1536 * cMiB};
    std::atomic<int> warnings{0}, errors{0};
    const std::string file = Dir.File("disk.mp4");
    {
        TConferenceRecorder r(nullptr, u"");
        Configure(r, file, true);
        // The total stays fixed and the path is ignored, so the free amount alone decides which
        // threshold is crossed.
        r.SetDiskSpaceSource([&](const String&, uint64_t& lFree, uint64_t& lTotal) {
            lFree = free;
            lTotal = 100000 * cMiB;
            return true;
        });
        r.OnNotifyRecordingWarning = [&](TObject*) { ++warnings; };
        r.OnNotifyRecordingError = [&](TObject*) { ++errors; };
        ASSERT_TRUE(r.Open());
        r.SetRecording(true);
        ASSERT_TRUE(r.GetRecording());
        std::atomic<bool> feeding{true};
        std::thread voice([&] { // the voice engine's pace: 20 ms frames
            // 320 samples at 16000 a second are 20 ms, matching the sleep between two calls.
            const std::vector<int16_t> frame = audiotest::Tone(440, 0.3, 16000, 320);
            while (feeding) {
                r.Add(frame.data(), int(frame.size()));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy a
        // joinable std::thread, which terminates the whole test program.
        EXPECT_TRUE(RunUntil([&] { return r.GetVideoFrameNum() >= 10 && r.GetAudioFrameNum() >= 5; }, 10000));
        EXPECT_EQ(warnings, 0);
        free = 900 * cMiB;
        EXPECT_TRUE(RunUntil([&] { return warnings > 0; }, 5000));
        free = 80 * cMiB;
        EXPECT_TRUE(RunUntil([&] { return errors > 0; }, 5000));
        // The counters are taken after the error was raised, so they are the baseline for "nothing
        // more is written" and for the later resumption.
        const int video = r.GetVideoFrameNum(), audio = r.GetAudioFrameNum();
        const int64_t bytes = r.GetRecordingBytes();
        const double cpu = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // A wait that is expected to time out: it watches the counters for the full 1500 ms and
        // fails as soon as one moves, although sound keeps being fed.
        EXPECT_FALSE(RunUntil([&] { return r.GetVideoFrameNum() != video || r.GetAudioFrameNum() != audio; }, 1500));
        EXPECT_EQ(r.GetRecordingBytes(), bytes);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Over 1.5 s of wall time this allows 0.75 s of processor time, shared with the feeding
        // thread and the polling above. One thread in a busy loop would use about the whole 1.5 s.
        EXPECT_LT(ProcessCpuSeconds() - cpu, 0.5 * wall) << "the recorder spins while the disk is short";
        // Enough to write again but still below the warning threshold of 1 GiB, so a recorder that
        // warned afresh on recovery would raise the count above 1 in the checks after the block.
        free = 900 * cMiB;
        EXPECT_TRUE(RunUntil([&] { return r.GetVideoFrameNum() > video + 5 && r.GetAudioFrameNum() > audio; }, 5000));
        feeding = false;
        voice.join();
        EXPECT_TRUE(r.Close());
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(errors, 1);
    // At this log level ffmpeg prints only errors, so an empty output means the whole file,
    // including the stretch around the held-back packets, decoded without complaint.
    EXPECT_EQ(
        vxtest::CommandOutput({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}),
        "");
}

// Two different failures: a missing folder makes Open itself fail, while /dev/full opens normally
// and refuses each write with "no space left", so there the error can only surface once recording
// runs.
TEST_F(RecorderOnDisplay, AFullDiskOrAnUnwritablePathIsReportedAndNothingBreaks) {
    {
        vxtest::ExpectLoggedExceptions expected(u"TConferenceRecorder.Open");
        TConferenceRecorder r(nullptr, u"");
        Configure(r, Dir.File("no-such-folder/x.mp4"), false);
        EXPECT_FALSE(r.Open());
        EXPECT_FALSE(r.GetOpened());
    }
    // The skip comes after the first block, so the unwritable path is tested even on systems
    // without this device.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    vxtest::ExpectLoggedExceptions expected(u"Unable to write the recording", 1);
    std::atomic<int> errors{0};
    TConferenceRecorder r(nullptr, u"");
    Configure(r, "/dev/full", false);
    r.SetDiskSpaceSource([](const String&, uint64_t& lFree, uint64_t& lTotal) {
        // 4 GiB free of 8 GiB, well above the thresholds, so the reported error comes from the
        // failed write and not from the disk check. The factors are applied in the 64-bit
        // variables because 4 << 30 would overflow an int.
        lFree = lTotal = 1 << 30;
        lFree *= 4;
        lTotal *= 8;
        return true;
    });
    r.OnNotifyRecordingError = [&](TObject*) { ++errors; };
    ASSERT_TRUE(r.Open());
    r.SetRecording(true);
    // Waiting for more than three pictures as well as the error shows that capture goes on after a
    // failed write; the count of 1 at the end shows that the later failures are not reported
    // again.
    EXPECT_TRUE(RunUntil([&] { return errors > 0 && r.GetVideoFrameNum() > 3; }, 10000));
    EXPECT_EQ(r.GetRecordingBytes(), 0);
    EXPECT_TRUE(r.Close());
    EXPECT_EQ(errors, 1);
}

// Started as a child by the next test: records the parent's display with a tone until it is killed.
TEST(RecorderChild, DISABLED_RecordsUntilKilled) {
    const char* file = std::getenv("VX_RECORDER_CHILD_FILE");
    ASSERT_NE(file, nullptr);
    TConferenceRecorder r(nullptr, u"");
    r.SetScreenRect(TRect{0, 0, 320, 240});
    r.SetTargetWidth(320);
    r.SetTargetHeight(240);
    r.SetFramesPerSecond(10);
    r.SetIncludeAudio(true);
    r.SetFilename(UTF8Decode(file));
    ASSERT_TRUE(r.Open());
    r.SetRecording(true);
    // The parent polls the log for this line to start its twenty seconds. The flush is needed
    // because output to a file is fully buffered and would otherwise stay in memory.
    std::printf("recording\n");
    std::fflush(stdout);
    // One second of sound used as a ring: 16000 / 320 is exactly 50 frames, so the last one starts
    // at 15680 and ends at the array's end. 440 whole cycles fit in the second, so the wrap makes
    // no click.
    const std::vector<int16_t> tone = audiotest::Tone(440, 0.3, 16000, 16000);
    for (int i = 0;; i = (i + 320) % 16000) { // as the voice engine delivers: 20 ms a frame
        r.Add(&tone[size_t(i)], 320);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Lost data is the worst outcome of a crash: a recorder killed after 20 s leaves at least 15 s that play.
TEST_F(RecorderOnDisplay, ARecorderKilledAfterTwentySecondsLeavesAtLeastFifteenThatPlay) {
    const std::string file = Dir.File("killed.mp4");
    // Must be set before the child starts, since the child inherits the environment as it is at
    // that moment.
    vxtest::ScopedEnv env("VX_RECORDER_CHILD_FILE", file);
    vxtest::ChildProcess child;
    ASSERT_TRUE(
        child.Start({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
                     "--gtest_filter=RecorderChild.DISABLED_RecordsUntilKilled"},
                    Dir.File("child.log")));
    // Twenty seconds from the start of recording: a loaded machine may take seconds to start the child.
    ASSERT_TRUE(RunUntil(
        [&] { return vxtest::ReadFileBytes(Dir.File("child.log")).find("recording\n") != std::string::npos; }, 60000))
        << vxtest::ReadFileBytes(Dir.File("child.log"));
    // The timeout is the recording time itself: -1 means the child was still running after 20 s,
    // and any other result means it ended early.
    EXPECT_EQ(child.Wait(20000), -1) << vxtest::ReadFileBytes(Dir.File("child.log"));
    // SIGKILL cannot be caught, so the child gets no chance to finish the file; what plays must
    // already have been written.
    kill(child.Pid(), SIGKILL);
    child.Wait(10000);
    const std::string format = vxtest::CommandOutput(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=codec_name", "-of", "compact", file});
    EXPECT_NE(format.find("codec_name=h264"), std::string::npos) << format;
    EXPECT_NE(format.find("codec_name=aac"), std::string::npos) << format;
    EXPECT_GE(Field(format, "duration"), 15.0) << format;
    std::string decoded;
    EXPECT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"},
                                 &decoded),
              0)
        << decoded;
}

namespace {

TBytes VoIPConferenceData() {
    constexpr int32_t cDataAudioSources = 3011;
    TvxExtensibleStringSetter w;
    w.SetInteger(cDataAudioSources, int32_t(TAudioSources{asVoIP}.Mask()));
    return w.ToByteArray();
}

// One participant of a meeting whose voice runs on a private sound server, speaking a tone, on a private X
// display whose root is one known colour.
class RecorderInTheMeeting : public vxtest::MeetingFixture<vxtest::MeetingClient> {
  protected:
    RecorderInTheMeeting() : MeetingFixture(u"record-1", vxtest::cEngineWaitMs, VoIPConferenceData()) {}
    // The order matters: xsetroot and xdotool need the running display, and the device manager is
    // initialised only once the sound server is ready, because the test looks up MicA and SpkA in
    // its lists.
    void SetUp() override {
        MeetingFixture::SetUp();
        VX_REQUIRE_PULSE();
        for (const char* p : {"Xvfb", "xsetroot", "xdotool", "ffprobe", "ffmpeg", "sox"})
            VX_REQUIRE_PROGRAM(p);
        ASSERT_TRUE(X.Start("640x480x24")) << X.Log();
        ASSERT_EQ(vxtest::RunCommand({"xsetroot", "-solid", "#2050c0"}), 0);
        // The centre of the 320 x 240 area that the test records, so the cursor is expected in the
        // middle of the picture.
        ASSERT_EQ(vxtest::RunCommand({"xdotool", "mousemove", "160", "120"}), 0);
        // Whatever is played into mouthA comes out of its monitor, which is renamed micA and
        // serves as the microphone. The speaker is a separate sink, so played-back sound does not
        // return into the microphone.
        Pulse = std::make_unique<vxtest::PulseServer>(
            std::vector<std::string>{}, "load-module module-null-sink sink_name=mouthA rate=16000 channels=1\n"
                                        "load-module module-remap-source master=mouthA.monitor source_name=micA "
                                        "source_properties=device.description=MicA\n"
                                        "load-module module-null-sink sink_name=spkA rate=16000 channels=1 "
                                        "sink_properties=device.description=SpkA\n");
        ASSERT_TRUE(Pulse->Ready());
        Pulse->KeepPaced("mouthA");
        LoadDoDUDLibrary();
        ASSERT_TRUE(IsDoDUDLoaded());
        AudioMixerDeviceManager().Initialize();
    }
    void TearDown() override {
        Peers.clear(); // the engine closes its recorder and voice while the servers still run
        MeetingFixture::TearDown();
        Pulse.reset();
    }
    // Returns an empty identifier when no device carries the description.
    static String Id(TvxAudioMixerDeviceList& lList, const String& lDescription) {
        for (const auto& d : lList)
            if (d->GetDescription() == lDescription) return d->GetIdentifier();
        return {};
    }
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    std::unique_ptr<vxtest::PulseServer> Pulse;
};

} // namespace

// The root's colour between letterbox bars, the cursor over it and the spoken tone, read back by ffprobe:
// both tracks start together, key pictures are the only sync samples, and a 10 s pause leaves no gap.
TEST_F(RecorderInTheMeeting, AScreenAreaAndTheVoiceRecordWithoutAGapAcrossAPause) {
    const std::string tone = Pulse->File("tone.wav");
    audiotest::WriteMicrophoneTone(tone);
    Pulse->Background({"paplay", "--latency-msec=20", "-d", "mouthA", tone}, "mouth.log");
    vxtest::MeetingClient& a = Join(u"cn=ada");
    TvxConference& e = *a.Engine;
    ASSERT_TRUE(WaitFor([&] { return e.Connected(tcpAudio); }));
    EXPECT_FALSE(e.GetRecording());
    EXPECT_TRUE(e.CloseRecorder()); // none yet
    e.SetAudioProcessingOptions({});
    e.SetAudioPTTKeyDown(true);
    e.OpenAudio(Id(AudioMixerDeviceManager().GetRecordingDevices(), u"MicA"),
                Id(AudioMixerDeviceManager().GetPlaybackDevices(), u"SpkA"));
    ASSERT_NE(e.GetAudioVoIP(), nullptr);
    // Each wait lets one asynchronous step finish before the next: the participant first appears
    // as muted, is then unmuted, and only after that does the capture leave its pause.
    ASSERT_TRUE(WaitFor([&] { return e.GetUserAudioState(u"cn=ada") == asMuted; }));
    e.SetUserAudioState(u"cn=ada", asUnmuted);
    ASSERT_TRUE(WaitFor([&] { return !e.GetAudioVoIP()->GetCapturePaused(); }));
    // The tone is coming through before the recording starts, so both tracks begin at the same moment.
    ASSERT_TRUE(WaitFor([&] { return e.GetAudioSignalStrength() > 0; }));

    const std::string file = Dir.File("meeting.mp4");
    EXPECT_TRUE(e.CanRecordWith(320, 180, 5, rqMedium));
    // The 4:3 area goes into a 16:9 target on purpose, so that the letterbox bars can be checked
    // in the decoded picture.
    ASSERT_TRUE(e.OpenRecorder(TRect{0, 0, 320, 240}, 320, 180, 5, rqMedium, true, UTF8Decode(file)));
    EXPECT_TRUE(e.IsRecorderOpened());
    EXPECT_TRUE(e.GetRecorder()->GetIncludeAudio());
    e.SetRecording(true);
    EXPECT_TRUE(e.GetRecording());
    EXPECT_TRUE(RunUntil([&] { return e.GetRecordingTime() >= 3; }, 10000));
    EXPECT_TRUE(e.PauseRecorder());
    const int64_t paused = e.GetRecordingBytes();
    const int pictures = e.GetRecorder()->GetVideoFrameNum();
    // This failing wait is also the 10 s pause itself: the byte count must hold still throughout.
    EXPECT_FALSE(RunUntil([&] { return e.GetRecordingBytes() != paused; }, 10000)) << "written while paused";
    EXPECT_TRUE(e.ResumeRecorder());
    // Fifteen pictures at 5 a second are 3 s more, about 6 s in all. Had the pause counted, the
    // time would be about 16 s, far above the limit of 8.
    EXPECT_TRUE(RunUntil([&] { return e.GetRecorder()->GetVideoFrameNum() >= pictures + 15; }, 10000));
    EXPECT_GE(e.GetRecordingTime(), 5);
    EXPECT_LE(e.GetRecordingTime(), 8) << "the pause counts as recording time";
    EXPECT_TRUE(e.CloseRecorder());
    EXPECT_FALSE(e.IsRecorderOpened());
    EXPECT_EQ(e.GetRecordingBytes(), 0);

    EXPECT_EQ(
        vxtest::CommandOutput({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}),
        "");
    const std::string streams =
        vxtest::CommandOutput({"ffprobe", "-v", "error", "-show_entries",
                               "stream=codec_name,width,height,sample_rate,channels,avg_frame_rate:format="
                               "duration",
                               "-of", "compact", file});
    EXPECT_NE(streams.find("codec_name=h264|width=320|height=180"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=aac|sample_rate=16000|channels=1"), std::string::npos) << streams;
    const double duration = Field(streams, "duration");
    EXPECT_GT(duration, 5.0) << streams;
    EXPECT_LT(duration, 8.0) << "the pause left a gap: " << streams;

    const std::vector<TPacket> packets = Packets(file);
    // Index 0 is the pictures, 1 the sound. first starts huge so that the minimum works, and a
    // last of -1 means no packet of that stream was seen yet, so the first one makes no gap.
    double first[2] = {1e9, 1e9}, last[2] = {-1, -1}, gap[2] = {0, 0};
    int count[2] = {0, 0};
    std::string keys;
    for (const TPacket& p : packets) {
        const int s = p.Stream == 0 ? 0 : 1;
        if (last[s] >= 0) gap[s] = std::max(gap[s], p.Time - last[s]);
        first[s] = std::min(first[s], p.Time);
        last[s] = p.Time;
        // Records the position of each key picture within the video stream; count[0] is raised
        // only afterwards, so the first picture is number 0.
        if (s == 0 && p.Key) keys += std::to_string(count[0]) + " ";
        if (s == 1) EXPECT_TRUE(p.Key) << "audio packet " << count[1];
        ++count[s];
    }
    // About 6 s at 5 pictures a second.
    EXPECT_NEAR(count[0], 30, 5);
    // Pictures at 5 a second: most stand one slot (0.2 s) after the one before and none closer; a loaded
    // machine may skip slots, which lowers the file's average rate but not the step between most pictures.
    std::vector<double> shown, steps;
    for (const TPacket& p : packets)
        if (p.Stream == 0) shown.push_back(p.Time);
    std::sort(shown.begin(), shown.end());
    for (size_t i = 1; i < shown.size(); ++i)
        steps.push_back(shown[i] - shown[i - 1]);
    ASSERT_FALSE(steps.empty()) << streams;
    std::sort(steps.begin(), steps.end());
    EXPECT_NEAR(steps[steps.size() / 2], 0.2, 0.02) << "the median step between pictures";
    // The list is sorted, so its front is the smallest step; the one percent leaves room for
    // rounded times.
    EXPECT_GT(steps.front(), 0.2 * 0.99) << "two pictures in one slot";
    // 5 s at 5 a second puts the second key picture at number 25, which exists only when there are
    // more than 25 pictures.
    EXPECT_EQ(keys, count[0] > 25 ? "0 25 " : "0 ") << "a key picture every 5 s at 5 pictures a second";
    // The pause lasted 10 s; a loaded machine may skip a picture slot or two (0.2 s each), which is no gap.
    EXPECT_LT(gap[0], 2.0) << "a gap in the pictures";
    EXPECT_LT(gap[1], 0.5) << "a gap in the sound";
    EXPECT_LT(std::abs(first[0] - first[1]), 0.15) << first[0] << " " << first[1];
    // The last picture stands up to a slot before the end, and a loaded machine may skip one or two more there.
    EXPECT_LT(std::abs(last[0] - last[1]), 0.6) << last[0] << " " << last[1];

    // The log level is left at its default here, because astats prints its figures as information
    // and "-v error" would hide them.
    const std::string stats =
        vxtest::CommandOutput({"ffmpeg", "-hide_banner", "-nostdin", "-i", file, "-map", "0:a", "-af",
                               "astats=measure_overall=RMS_level:measure_perchannel=none", "-f", "null", "-"});
    const size_t rms = stats.find("RMS level dB:");
    ASSERT_NE(rms, std::string::npos) << stats;
    // 13 is the length of "RMS level dB:", so the number is read from just behind the label.
    EXPECT_GT(std::atof(stats.c_str() + rms + 13), -30.0) << stats.substr(rms, 40);
    const std::string wav = Dir.File("sound.wav");
    // The piece from 1 s to 2.5 s lies before the pause, which came after 3 s of recording.
    vxtest::CommandOutput(
        {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-ss", "1", "-i", file, "-map", "0:a", "-t", "1.5", wav});
    const audiotest::TSoxStat sound = audiotest::SoxStat(wav);
    EXPECT_NEAR(sound.RoughFrequency, 440, 140);

    // 320 x 240 into 320 x 180: a 240-pixel picture between 40-pixel black bars.
    const std::string raw = Dir.File("picture.rgb");
    vxtest::CommandOutput({"ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-ss", "1", "-i", file, "-frames:v",
                           "1", "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
    const std::string px = vxtest::ReadFileBytes(raw);
    ASSERT_EQ(px.size(), size_t(320 * 180 * 3));
    // Reads one colour channel, 0 to 2 for red, green and blue, of the tightly packed rows. The
    // uint8_t cast keeps bright values positive where char is signed: 0xc0 would otherwise read as
    // -64.
    const auto at = [&](int x, int y, int c) { return int(uint8_t(px[size_t((y * 320 + x) * 3 + c)])); };
    // The bars cover columns 0 to 39 and 280 to 319. The samples stay at least 6 pixels from the
    // picture's edge, where lossy coding may smear the colour.
    for (const int x : {4, 34, 286, 316})
        EXPECT_LT(at(x, 40, 0) + at(x, 40, 1) + at(x, 40, 2), 40) << x;
    // A point inside the picture and away from the cursor; the tolerance of 16 absorbs the lossy
    // coding and colour conversion.
    EXPECT_NEAR(at(80, 40, 0), 0x20, 16);
    EXPECT_NEAR(at(80, 40, 1), 0x50, 16);
    EXPECT_NEAR(at(80, 40, 2), 0xc0, 16);
    int cursor = 0; // the pointer was put in the middle of the area
    // The pointer at (160, 120) is scaled by 0.75 and shifted by the 40-pixel bar to (160, 90), so
    // this 24 x 24 box is centred on it. Pixels whose blue differs clearly from the root's count
    // as cursor.
    for (int y = 78; y < 102; ++y)
        for (int x = 148; x < 172; ++x)
            if (std::abs(at(x, y, 2) - 0xc0) > 60) ++cursor;
    EXPECT_GT(cursor, 10) << "no cursor drawn";
}

namespace {

class RecordingInTheEngine : public vxtest::EngineFixture {};

} // namespace

TEST_F(RecordingInTheEngine, WithoutARecorderTheQueriesAnswerNothing) {
    TvxConference e;
    EXPECT_TRUE(e.CloseRecorder());
    EXPECT_FALSE(e.PauseRecorder());
    EXPECT_FALSE(e.ResumeRecorder());
    // Without a recorder this request has no effect, as the next check shows; no recorder is made
    // by it.
    e.SetRecording(true);
    EXPECT_FALSE(e.GetRecording());
    EXPECT_FALSE(e.IsRecorderOpened());
    EXPECT_EQ(e.GetRecordingBytes(), 0);
    EXPECT_EQ(e.GetRecordingTime(), 0);
    EXPECT_EQ(e.GetRecorder(), nullptr);
    EXPECT_TRUE(e.CanRecordWith(640, 360, 10, rqLow)); // makes the recorder
    ASSERT_NE(e.GetRecorder(), nullptr);
    EXPECT_FALSE(e.CanRecordWith(641, 360, 10, rqLow));
    // Closing also discards the recorder that the query made, so the engine is back in its first
    // state.
    EXPECT_TRUE(e.CloseRecorder());
    EXPECT_EQ(e.GetRecorder(), nullptr);
}

TEST_F(RecordingInTheEngine, SoundAskedForWithoutVoiceRecordsPicturesOnly) {
    VX_REQUIRE_PROGRAM("Xvfb");
    VX_REQUIRE_PROGRAM("ffprobe");
    vxtest::TempDir dir;
    vxtest::XDisplay x(dir);
    ASSERT_TRUE(x.Start("320x240x24")) << x.Log();
    TvxConference e;
    const std::string file = dir.File("video-only.mp4");
    // Sound is asked for, but this engine has no voice open, so the recorder is opened without it
    // instead of failing.
    ASSERT_TRUE(e.OpenRecorder(TRect{0, 0, 320, 240}, 320, 240, 5, rqLow, true, UTF8Decode(file)));
    EXPECT_FALSE(e.GetRecorder()->GetIncludeAudio());
    e.SetRecording(true);
    EXPECT_TRUE(RunUntil([&] { return e.GetRecorder()->GetVideoFrameNum() >= 3; }, 10000));
    EXPECT_TRUE(e.CloseRecorder());
    const std::string streams =
        vxtest::CommandOutput({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file});
    // An exact match: a second stream would add another line.
    EXPECT_EQ(streams, "video\n");
}

// The encoder is linked in: the hash the server reports is kept, and a library it sends is never stored.
TEST_F(RecordingInTheEngine, TheServersEncoderLibraryIsNeverStored) {
    const int id = Connect();
    Engine->GetAacFileHash();
    EXPECT_EQ(Received(id, 2504).size(), 1u);
    Engine->GetAacEncoderDll();
    TvxExtensibleStringSetter library;
    library.SetByteArray(6004, TBytes{0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}); // an empty zlib stream
    // Sent before the hash on the same connection, so once the hash shows up below, the library
    // has reached the engine too and the log can be judged.
    Server.Send(id, 2507, library.ToByteArray());
    TvxExtensibleStringSetter hash;
    hash.SetUnicodeString(6003, u"0123456789abcdef");
    Server.Send(id, 2505, hash.ToByteArray());
    EXPECT_TRUE(RunUntil([&] { return Engine->GetAacReportedHash() == u"0123456789abcdef"; }, vxtest::cEngineWaitMs));
    for (const auto& l : Server.Log(id))
        EXPECT_FALSE(l.Incoming && l.Command == 2506) << "asked for the library";
}
