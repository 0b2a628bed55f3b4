/*
 * Exercises conference video from plain arithmetic up to a whole meeting. The pacer and size tests
 * pass times and sizes in as numbers, so they need no camera. The device file tests follow, then
 * tests of one engine whose camera is a clip made with ffmpeg and whose steps, errors and states
 * are read back from the test server's log. The last tests join Ada and Bob: Ada's camera is coded
 * and sent through the server, and Bob's paint handler stores copies of the decoded pictures under
 * a lock. Ada's camera clock can be pushed forward, which replaces minute-long waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <regex>
#include <tuple>

#include "common/vxClassesGenerics.h"
#include "conference/vxConferenceVideo.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxVideoDeviceConfiguration.h"
#include "platform/video/VideoCapture.h"

namespace {

using namespace vxtest;

// ---------------------------------------------------------------- pacing on a virtual clock

std::vector<int> KeptOfOneSecond(int lCaptureRate, int lTarget) {
    // A new pacer for each call, so no state carries over between rates. Frames are numbered from
    // 1 and stamped in whole milliseconds from 0: at 30 fps frame 2 comes at 1000 / 30 = 33 ms and
    // frame 4 at 3000 / 30 = 100 ms.
    TvxVideoPacer pacer;
    std::vector<int> kept;
    for (int n = 1; n <= lCaptureRate; ++n)
        if (pacer.Keep((n - 1) * 1000 / lCaptureRate, lCaptureRate, lTarget)) kept.push_back(n);
    return kept;
}

TEST(TvxVideoPacer, ReducerKeepsFramesEvenly) {
    // Times are truncated to whole milliseconds, so the kept frames are not strictly every second
    // one: the step from 19 (600 ms) to 22 (700 ms) skips two frames. The exact lists pin this
    // rhythm, which a plain count of frames would not show.
    EXPECT_EQ(KeptOfOneSecond(30, 15), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 22, 24, 26, 28, 30}));
    EXPECT_EQ(KeptOfOneSecond(30, 10), (std::vector<int>{1, 4, 7, 11, 14, 17, 21, 24, 27}));
    EXPECT_EQ(KeptOfOneSecond(15, 15).size(), 15u) << "no reduction at the target";
    EXPECT_EQ(TvxVideoPacer::TargetRate(0, 5), 30) << "a meeting rate of 0 means 30 whatever the computer affords";
    EXPECT_EQ(TvxVideoPacer::TargetRate(10, 15), 10);
    EXPECT_EQ(TvxVideoPacer::TargetRate(20, 15), 15);
    // Without a measurement, with both the sum and the count 0, the answer is the cap of 30.
    EXPECT_EQ(TvxVideoPacer::MaxFrames(0, 0, 25), 30);
    EXPECT_EQ(TvxVideoPacer::MaxFrames(200 * 4, 4, 25), 30) << "200 fps encodes, a quarter of it, capped at 30";
    // 40 encodes a second at a share of 25 percent leave 40 * 25 / 100 = 10 frames. The next case
    // would come to 0.05 frames and is held at 1, so a slow computer still sends something.
    EXPECT_EQ(TvxVideoPacer::MaxFrames(40 * 2, 2, 25), 10);
    EXPECT_EQ(TvxVideoPacer::MaxFrames(1, 1, 5), 1);
}

TEST(TvxVideoPacer, RejectWindowAndKeyPictures) {
    TvxVideoPacer pacer;
    // A pacer that has not rejected anything has no window to wait out. After a reject at 1000 the
    // window lasts 100 ms and its end is inclusive: 1099 is still inside, 1100 is over.
    EXPECT_TRUE(pacer.RejectWindowOver(0));
    pacer.Reject(1000);
    EXPECT_FALSE(pacer.RejectWindowOver(1050));
    EXPECT_FALSE(pacer.RejectWindowOver(1099));
    EXPECT_TRUE(pacer.RejectWindowOver(1100));

    EXPECT_TRUE(pacer.KeyFrameDue(0, 5000)) << "the first picture is a key picture";
    pacer.KeyFrameSent(0);
    // The key picture interval is exclusive, unlike the reject window: exactly 5000 ms after the
    // last key picture none is due yet, at 5001 one is. The interval is passed in with each call,
    // so the same pacer state gives a different answer for 2000 ms.
    EXPECT_FALSE(pacer.KeyFrameDue(5000, 5000));
    EXPECT_TRUE(pacer.KeyFrameDue(5001, 5000));
    EXPECT_TRUE(pacer.KeyFrameDue(2001, 2000)) << "after a new participant the interval is 2000 ms";
    pacer.KeyFrameSent(2001);
    // Forgets the last key picture, so one is due just 1 ms after the previous one although the
    // interval is 5000 ms.
    pacer.ClearKeyFrameTime();
    EXPECT_TRUE(pacer.KeyFrameDue(2002, 5000)) << "entering playing asks for a key picture at once";
}

TEST(EnsureMinimumVideoSize, Vectors) {
    // Sizes below 176 x 144 are raised to at least that, and the sides expected here are multiples
    // of 16. The capture's shape decides which side gets the surplus: 160 x 90 on a 16:9 capture
    // becomes 240 x 144, while 100 x 120 on a portrait capture becomes 176 x 224. 320 x 240 is
    // large enough and stays as it is.
    struct {
        int W, H, CaptureW, CaptureH, OutW, OutH;
    } const cases[] = {{160, 120, 640, 480, 176, 144},
                       {160, 90, 1280, 720, 240, 144},
                       {112, 84, 640, 480, 176, 144},
                       {320, 240, 640, 480, 320, 240},
                       {100, 120, 480, 640, 176, 224}};
    for (const auto& c : cases) {
        int w = c.W, h = c.H;
        EnsureMinimumVideoSize(w, h, double(c.CaptureW) / double(c.CaptureH));
        EXPECT_EQ(w, c.OutW) << c.W << "x" << c.H << " on " << c.CaptureW << "x" << c.CaptureH;
        EXPECT_EQ(h, c.OutH) << c.W << "x" << c.H << " on " << c.CaptureW << "x" << c.CaptureH;
    }
}

TEST(SmartVideo, CodingSizeForARequestedHeight) {
    // A ratio close to 4:3 or 16:9 is replaced by the exact one: 1.36 is about 0.027 away from 4:3
    // and snaps, 1.5 is about 0.17 away and is returned unchanged. A ratio of 0, from a picture
    // without a height, falls back to 4:3.
    EXPECT_DOUBLE_EQ(SnapAspectRatio(1.36), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(SnapAspectRatio(1.75), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(SnapAspectRatio(0), 4.0 / 3.0) << "no height";
    EXPECT_DOUBLE_EQ(SnapAspectRatio(1.5), 1.5);
    // W and H go in as the present coding size and come out as the new one. Where Taken is false
    // they must come back untouched. The width is derived from the requested height: 470 * 4 / 3
    // is about 627, which in steps of 16 is the 640 already in use, so nothing changes. For 100 it
    // is about 133, which becomes 144, and the height follows as 144 * 3 / 4 = 108.
    struct {
        int Requested, CaptureH;
        double CaptureAspect;
        bool Mpeg4;
        int W, H;
        bool Taken;
        int OutW, OutH;
    } const cases[] = {
        {240, 480, 4.0 / 3.0, true, 640, 480, true, 320, 240},
        {120, 480, 4.0 / 3.0, true, 640, 480, true, 160, 120},    // the encoder grows it to 176 x 144
        {120, 480, 4.0 / 3.0, true, 176, 144, false, 176, 144},   // ... and then it stays
        {600, 480, 4.0 / 3.0, true, 640, 480, false, 640, 480},   // no taller than the capture
        {470, 480, 4.0 / 3.0, true, 640, 480, false, 640, 480},   // the same blocks
        {360, 720, 16.0 / 9.0, false, 1280, 720, true, 640, 360}, // H.264
        {100, 480, 4.0 / 3.0, true, 320, 242, true, 144, 108},    // 4:3 within 0.05; MPEG-4 widths in 16s
        {0, 480, 4.0 / 3.0, true, 640, 480, false, 640, 480},
    };
    for (const auto& c : cases) {
        // Copies, because the function changes its arguments in place and the messages below still
        // need the original size.
        int w = c.W, h = c.H;
        EXPECT_EQ(SmartVideoCodingSize(c.Requested, c.CaptureH, c.CaptureAspect, c.Mpeg4, w, h), c.Taken)
            << c.Requested << " on " << c.W << "x" << c.H;
        EXPECT_EQ(w, c.OutW) << c.Requested << " on " << c.W << "x" << c.H;
        EXPECT_EQ(h, c.OutH) << c.Requested << " on " << c.W << "x" << c.H;
    }
}

// ---------------------------------------------------------------- the device file

TEST(TvxVideoDeviceConfiguration, ReadsFormatsWhateverTheLocale) {
    TempDir dir;
    const std::string file = dir.File("cam.xvf");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded. The second entry is deliberately different: it is an Item instead
    // of a Format, has no Color or Bits, and writes the frame rate as a word in mixed case.
    std::ofstream(file) << "<?xml version=\"1.0\"?><Any><Device><Name>Desk camera</Name>"
                           "<EnumerationMode>StandardOnly</EnumerationMode><CaptureFormat>NTSC</CaptureFormat>"
                           "<Version>2.7</Version></Device><Formats>"
                           "<Format><Width>640</Width><Height>480</Height><Color>MJPG</Color><Bits>24</Bits>"
                           "<FrameRate>29.97</FrameRate></Format>"
                           "<Item><Width>320</Width><Height>240</Height><FrameRate>aUtO</FrameRate>"
                           "<Visible>False</Visible><Enabled>False</Enabled><Interlaced>BottomFieldFirst</Interlaced>"
                           "</Item></Formats></Any>";
    // FormatSettings is global. A decimal comma is set only around the load, to prove that 29.97
    // and 2.7 are read with a point regardless. It is put back before the first ASSERT, since a
    // failing ASSERT leaves the function and the comma would leak into later tests.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = u',';
    TvxVideoDeviceConfiguration c;
    const bool loaded = c.LoadFromFile(UTF8Decode(file));
    FormatSettings = saved;
    ASSERT_TRUE(loaded);
    EXPECT_EQ(c.GetDisplayName(), u"Desk camera");
    EXPECT_EQ(c.GetEnumerationMode(), emStandardOnly);
    EXPECT_EQ(c.GetCaptureFormat(), cfNTSC);
    EXPECT_EQ(c.GetVersionMajor(), 2);
    EXPECT_EQ(c.GetVersionMinor(), 7);
    ASSERT_EQ(c.Formats().size(), 2u);
    EXPECT_EQ(c.Formats()[0], u"640x480 MJPG, 24 bits, True, 640x480, 29.97 fps, True, 0");
    // Absent elements turn into an empty colour and 0 bits, the word auto in any case turns into 0
    // fps, and BottomFieldFirst turns into the closing 2. Without a display size in the file, the
    // picture's own size is repeated.
    EXPECT_EQ(c.Formats()[1], u"320x240 , 0 bits, False, 320x240, 0 fps, False, 2");

    // Built with false, the object refuses the same file that loaded above and its format list
    // stays empty.
    TvxVideoDeviceConfiguration off(false);
    EXPECT_FALSE(off.LoadFromFile(UTF8Decode(file)));
    EXPECT_TRUE(off.Formats().empty());
}

TEST(TvxVideoDeviceConfiguration, SavedTemplateOffersNothingUntilSwitchedOn) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    VX_REQUIRE_PROGRAM("xmllint");
    TempDir dir;
    const std::string clip = dir.File("clip.mkv");
    // A rate of 30000/1001 is about 29.97, so the saved and reloaded format also shows that a
    // fractional rate survives the round trip.
    ASSERT_EQ(RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                          "testsrc2=size=320x240:rate=30000/1001", "-t", "0.5", "-c:v", "ffv1", clip}),
              0);
    // The clip setting is global and stands in for a plugged-in camera, whose name is made from
    // the file name. It is cleared again right after saving, ahead of the checks that could leave
    // the test early, so that later tests do not find this camera.
    SetVideoCaptureFile(clip);
    TVideoCapture capture;
    capture.SetDevice(u"Video file (clip.mkv)");
    TvxVideoDeviceConfiguration c;
    c.SetDeviceName(u"Video file (clip.mkv)");
    c.SetVideoCapture(&capture);
    const std::string file = dir.File("saved.xvf");
    c.SaveToFile(UTF8Decode(file));
    SetVideoCaptureFile("");
    std::string out;
    EXPECT_EQ(RunCommand({"xmllint", "--noout", file}, &out), 0) << out;
    TvxVideoDeviceConfiguration back;
    ASSERT_TRUE(back.LoadFromFile(UTF8Decode(file)));
    // The saved file is a starting point for editing by hand: it lists the camera's format, but
    // with enumeration off and both switches of the format False. Loading it unedited therefore
    // offers nothing for use.
    EXPECT_EQ(back.GetEnumerationMode(), emDoNotEnumerate);
    ASSERT_EQ(back.Formats().size(), 1u);
    EXPECT_EQ(back.Formats()[0], u"320x240 RGB, 32 bits, False, 320x240, 29.97 fps, False, 0");
}

// ---------------------------------------------------------------- camera start

class CameraStart : public EngineFixture {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("ffmpeg");
        Clip = Dir.File("cam.mkv");
        ASSERT_EQ(RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                              "testsrc2=size=320x240:rate=30", "-t", "1", "-c:v", "ffv1", Clip}),
                  0);
        SetVideoCaptureFile(Clip);
    }
    void TearDown() override {
        // The base tear-down comes first. Clearing the clip while an engine still watches its
        // cameras would look like a camera being unplugged and set off the removal events.
        EngineFixture::TearDown();
        SetVideoCaptureFile("");
    }
    void Watch() {
        Engine->OnVideoFailed = [this](TObject*, int32_t lStep) { Failed.push_back(lStep); };
        // Type and code are packed into one number, so one comparison checks both: type 1002 with
        // code 101 becomes 1002 * 1000 + 101 = 1002101. This stays unambiguous as long as codes
        // are below 1000.
        Engine->OnError = [this](TObject*, int32_t lType, int32_t lCode, const String&) {
            Errors.push_back(lType * 1000 + lCode);
        };
        Engine->OnVideoStarted = [this](TObject*) { Started = true; };
    }
    // Rebuilds the sequence of start steps from the server's log of this connection, in the order
    // of arrival. Field 200 of command 121 also carries steps of other kinds, so values outside
    // 2000 to 2099 are left out. The list grows while the engine reports, so callers wait for its
    // size before comparing it.
    std::vector<int32_t> Steps(int lId) {
        std::vector<int32_t> steps;
        for (const auto& l : Server.Log(lId))
            if (l.Incoming && l.Command == 121) {
                const int32_t step = TvxExtensibleStringGetter(l.Data).GetInteger(200);
                if (step >= 2000 && step <= 2099) steps.push_back(step); // the camera's start steps
            }
        return steps;
    }
    TempDir Dir;
    std::string Clip;
    std::vector<int32_t> Failed, Errors;
    bool Started = false;
};

TEST_F(CameraStart, StartsTheFileCameraAndReportsItsSteps) {
    const int id = Connect();
    Watch();
    int32_t asked = -1;
    // A preferred size of 0 x 0 expresses no wish, and the start ends up with the clip's own 320 x
    // 240. The handler must be set before SetVideoDevice, because that call already asks for the
    // size.
    Engine->OnConferenceVideoGetPreferredStartupResolution = [&](TObject*, int32_t& w, int32_t& h) {
        asked = 1;
        w = h = 0;
    };
    Engine->SetVideoDevice(u"", false); // the default camera, which starts it
    EXPECT_EQ(Engine->GetVideoDevice(), u"Video file (cam.mkv)");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Server.WaitFor([&] { return Started; }, cEngineWaitMs));
    EXPECT_TRUE(Failed.empty());
    EXPECT_EQ(Engine->GetVideoFormat(), u"320x240 RGB, 32 bits, True, 320x240, 30 fps, True, 0");
    // The steps travel to the server over the connection and may arrive after OnVideoStarted has
    // fired, so the test waits for the count first and compares the exact order afterwards.
    EXPECT_TRUE(Server.WaitFor([&] { return Steps(id).size() >= 3; }, cEngineWaitMs));
    EXPECT_EQ(Steps(id), (std::vector<int32_t>{2000, 2000, 2099}));
    EXPECT_EQ(Received(id, 1210).size(), 1u);
    Engine->StopCamera();
    EXPECT_EQ(Engine->GetVideoState(), vsUnknown);
}

TEST_F(CameraStart, FailuresAndCancelGiveTheirStepsAndCodes) {
    const int id = Connect();
    Watch();
    bool abort = true;
    // The handler reads abort by reference, which lets one handler cancel the first start and let
    // the second one through.
    Engine->OnVideoStart = [&](TObject*, bool& lAbort) { lAbort = abort; };
    Engine->OpenVideo(); // no device chosen: nothing happens
    Engine->SetVideoDevice(u"Video file (cam.mkv)", false);
    EXPECT_FALSE(Started);
    EXPECT_TRUE(Failed.empty()) << "a cancelled start is no failure";
    abort = false;
    std::remove(Clip.c_str()); // the camera's file went away: it offers no format
    Engine->SetVideoDevice(u"Video file (cam.mkv)", true);
    EXPECT_EQ(Failed, std::vector<int32_t>{2004});
    EXPECT_EQ(Errors, std::vector<int32_t>{1002101});
    EXPECT_TRUE(Server.WaitFor([&] { return Steps(id).size() >= 4; }, cEngineWaitMs));
    // The first pair belongs to the cancelled start, which ends with 2005, the second to the start
    // without a format, which ends with 2004. OpenVideo without a device left no step, or the list
    // would be longer.
    EXPECT_EQ(Steps(id), (std::vector<int32_t>{2000, 2005, 2000, 2004}));
    // The failed start is reported as two states, first stopped and then unknown. The cancelled
    // start adds none, otherwise the first two entries would be different.
    const auto states = Received(id, 1201, 2);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(TvxExtensibleStringGetter(states[0]).GetInteger(1300), vsStopped);
    EXPECT_EQ(TvxExtensibleStringGetter(states[1]).GetInteger(1300), vsUnknown);
}

// A camera that starts but never delivers a frame.
class TSilentCamera : public TVideoCaptureBase {
  public:
    explicit TSilentCamera(std::vector<String> lDevices = {u"Silent camera"}) {
        {
            TLockGuard g(FLock);
            FDevices = std::move(lDevices);
            FFormats = {u"320x240 RGB, 32 bits, True, 320x240, 30 fps, True, 0"};
        }
        // Started last, so that the thread finds the device and format lists already filled.
        TThread::Start();
    }
    ~TSilentCamera() override {
        // The thread runs this class's Execute, so it has to be over before this part of the
        // object is gone. Leaving that to the base destructor would be too late.
        Terminate();
        WaitFor();
    }

  protected:
    void Execute() override {
        while (!Terminated()) {
            if (FVideoState == VideoStart) FVideoState = VideoStarted;
            if (FVideoState == VideoStop) FVideoState = VideoStopped;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

TEST_F(CameraStart, NoFrameWithinFiveSecondsIsAFailedStart) {
    const int id = Connect();
    Watch();
    // Replaces the clip's capture before the device is chosen, and the engine takes ownership of
    // it.
    Engine->SetVideoCapture(std::make_unique<TSilentCamera>());
    const auto t0 = std::chrono::steady_clock::now();
    Engine->SetVideoDevice(u"Silent camera", false);
    // The wait for the first frame does not hold up the main thread: the start comes back at once.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4000));
    EXPECT_TRUE(Failed.empty());
    bool served = false;
    // A job posted to the main queue proves that the main thread is still served during the wait:
    // it must run before the failure is reported. The failure itself may come no earlier than 5000
    // ms after the start.
    TThreadQueue::Main()->Post([&] { served = true; });
    EXPECT_TRUE(Server.WaitFor([&] { return served; }, cEngineWaitMs));
    EXPECT_TRUE(Failed.empty()) << "posted work runs while the start waits";
    EXPECT_TRUE(Server.WaitFor([&] { return !Failed.empty(); }, cEngineWaitMs));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(5000));
    EXPECT_FALSE(Started);
    EXPECT_EQ(Failed, std::vector<int32_t>{2002});
    EXPECT_EQ(Errors, std::vector<int32_t>{1002102});
    EXPECT_TRUE(Server.WaitFor([&] { return Steps(id).size() >= 3; }, cEngineWaitMs));
    // The first two steps equal those of a good start. Only the last differs, 2002 in place of
    // 2099, so the failure is told apart at the first frame and not at opening the device.
    EXPECT_EQ(Steps(id), (std::vector<int32_t>{2000, 2000, 2002}));
}

TEST_F(CameraStart, TheDeviceListFollowsTheDeviceDatabase) {
    Connect();
    const std::string db = Dir.File("devices.xdd");
    std::ofstream(db) << "<devices version=\"1\"><videoDevices>"
                         "<device name=\"Cam best\"><selector selection=\"default\"/></device>"
                         "<device name=\"Cam late\"><selector selection=\"nodefault\"/></device>"
                         "<device name=\"Cam banned\"><selector selection=\"exclude\"/></device>"
                         "</videoDevices></devices>";
    Engine->InitializeDeviceDatabase(UTF8Decode(db));
    // The cameras are given in an order that differs from the expected one. The default moves to
    // the front, those without an entry keep their order among themselves, the one marked
    // nodefault goes to the end and the excluded one is missing from the list.
    Engine->SetVideoCapture(std::make_unique<TSilentCamera>(
        std::vector<String>{u"Cam late", u"Cam plain", u"Cam banned", u"Cam other", u"Cam best"}));
    const auto list = Engine->GetVideoDevices();
    std::vector<std::pair<String, TvxDeviceSelection>> got;
    // Each entry carries its selection as a boxed object. The cast to a reference throws if an
    // object of another type is attached, so a wrong type fails the test instead of being read as
    // a value.
    for (int i = 0; i < list->GetCount(); ++i)
        got.emplace_back(list->Get(i), dynamic_cast<TvxBox<TvxDeviceSelection>&>(*list->GetObject(i)).GetValue());
    EXPECT_EQ(got, (std::vector<std::pair<String, TvxDeviceSelection>>{{u"Cam best", dsDefault},
                                                                       {u"Cam plain", dsNotSpecified},
                                                                       {u"Cam other", dsNotSpecified},
                                                                       {u"Cam late", dsNoDefault}}));
    Engine->SetVideoDevice(u"", false);
    EXPECT_EQ(Engine->GetVideoDevice(), u"Cam best") << "the default camera is the database's";
    Engine->StopCamera();
}

TEST_F(CameraStart, ACameraPluggedInStartsAndItsRemovalStopsTheVideo) {
    // Undoes what SetUp set, and before Connect, so that the engine begins without a camera.
    // Setting the clip again further down then counts as plugging it in, with no call to
    // SetVideoDevice.
    SetVideoCaptureFile(""); // no camera yet
    const int id = Connect();
    Watch();
    std::vector<std::tuple<TvxDeviceState, String, String>> changes;
    Engine->OnVideoDeviceChange = [&](TObject*, TvxDeviceState lState, const String& lBefore, const String& lAfter) {
        changes.emplace_back(lState, lBefore, lAfter);
    };
    SetVideoCaptureFile(Clip);
    ASSERT_TRUE(Server.WaitFor([&] { return Started; }, cEngineWaitMs));
    EXPECT_EQ(changes,
              (std::vector<std::tuple<TvxDeviceState, String, String>>{{dsAdded, u"", u"Video file (cam.mkv)"}}));
    EXPECT_EQ(Received(id, 1210).size(), 1u);

    SetVideoCaptureFile("");
    ASSERT_TRUE(Server.WaitFor([&] { return changes.size() >= 2; }, cEngineWaitMs));
    EXPECT_EQ(changes[1], std::make_tuple(dsRemoved, String(u"Video file (cam.mkv)"), String()));
    EXPECT_EQ(Engine->GetVideoState(), vsUnknown);
    // The states of the removal reach the server after the engine told of it; those of the start came before.
    std::vector<TBytes> states;
    Server.WaitFor(
        [&] {
            // Reads the whole list anew on each look and stops once the newest state is unknown.
            // The result of the wait is not checked here, as the assertions below fail if that
            // state did not come.
            states = Received(id, 1201, 0);
            return !states.empty() && TvxExtensibleStringGetter(states.back()).GetInteger(1300) == vsUnknown;
        },
        cEngineWaitMs);
    // Also guards the index below: with fewer than two entries, size() - 2 would wrap around to a
    // huge number.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(TvxExtensibleStringGetter(states[states.size() - 2]).GetInteger(1300), vsStopped);
    EXPECT_EQ(TvxExtensibleStringGetter(states.back()).GetInteger(1300), vsUnknown);
    const auto lists = Received(id, 1210, 2);
    ASSERT_EQ(lists.size(), 2u) << "the camera list goes to the server again";
    // The second list has no entries, since the only camera is gone.
    EXPECT_EQ(TvxExtensibleStringGetter(lists[1]).GetTypeCount(1320), 0);
}

// A camera the device database excludes is not taken when it is plugged in.
TEST_F(CameraStart, AnExcludedCameraPluggedInIsNotTaken) {
    SetVideoCaptureFile(""); // no camera yet
    Connect();
    Watch();
    const std::string db = Dir.File("devices.xdd");
    std::ofstream(db) << "<devices version=\"1\"><videoDevices>"
                         "<device name=\"Video file (cam.mkv)\"><selector selection=\"exclude\"/></device>"
                         "</videoDevices></devices>";
    // The database has to be in place before the clip appears. Without the exclusion the engine
    // would start this camera by itself, as the test before shows.
    Engine->InitializeDeviceDatabase(UTF8Decode(db));
    int changes = 0;
    Engine->OnVideoDeviceChange = [&](TObject*, TvxDeviceState, const String&, const String&) { ++changes; };
    SetVideoCaptureFile(Clip);
    // The device timer looks at the cameras again and decides in the same step.
    ASSERT_TRUE(Server.WaitFor(
        [&] { return Engine->GetVideoCapture()->GetDevices().find(u"Video file (cam.mkv)") != String::npos; },
        cEngineWaitMs));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(Engine->GetVideoDevice(), u"");
    EXPECT_FALSE(Started);
    EXPECT_TRUE(Failed.empty());
}

TEST_F(CameraStart, ShownVideosGoToTheServerWithoutEmptyOnes) {
    const int id = Connect();
    // Neither this empty list nor the next call, whose rectangle is 0 wide, causes a message. That
    // is why exactly one message is expected after three calls.
    Engine->SetSmartVideoDisplayDimensions(u"", {});
    Engine->SetSmartVideoDisplayDimensions(u"", {{u"cn=bob", u"Bob", Rect(0, 0, 0, 90), true}});
    Engine->SetSmartVideoDisplayDimensions(u"", {{u"cn=bob", u"Bob", Rect(10, 20, 330, 260), true},
                                                 {u"cn=eve", u"Eve", Rect(5, 5, 5, 5), true},
                                                 {u"cn=cy", u"Cy", Rect(0, 0, 10, 10), false}});
    const auto sent = Received(id, 2800);
    ASSERT_EQ(sent.size(), 1u) << "nothing is sent without a video of some size";
    // The message holds parallel lists: the values with the same index belong to one video. Bob's
    // rectangle from (10, 20) to (330, 260) gives 320 x 240. Eve's has no area and is skipped, so
    // Cy moves up to index 1, and a video whose flag is false is still sent.
    const TvxExtensibleStringGetter r(sent[0]);
    ASSERT_EQ(r.GetTypeCount(1000), 2);
    EXPECT_EQ(r.GetUnicodeString(1000, 0), u"cn=bob");
    EXPECT_EQ(r.GetInteger(1350, 0), 320);
    EXPECT_EQ(r.GetInteger(1351, 0), 240);
    EXPECT_TRUE(r.GetBoolean(1353, 0));
    EXPECT_EQ(r.GetUnicodeString(1000, 1), u"cn=cy");
    EXPECT_FALSE(r.GetBoolean(1353, 1));
}

// ---------------------------------------------------------------- end to end

// An engine whose camera clock a test moves on, past the minute in which a new capture is left alone.
class TShiftedClockConference : public TvxConference {
  public:
    // Milliseconds added to the real camera clock. It is atomic because the test writes it while
    // the engine may be reading the time on another thread.
    std::atomic<int64_t> Shift{0};

  protected:
    int64_t VideoNow() const override { return TvxConference::VideoNow() + Shift; }
};

// A meeting client that records the pictures it is shown. The engine's dispatch thread fills
// Frames and can be parked in HoldHere, while the test thread looks on through Count and Holding.
// Lock guards Held, Waiting and Frames, so direct access to Frames from a test must take it as
// well.
struct VideoPeer : MeetingClient {
    explicit VideoPeer(const String& lDN) : MeetingClient(lDN, std::make_unique<TShiftedClockConference>()) {
        // Only the others' pictures (the own one comes back from the server without its picture). Through
        // the sender: the member is already empty while the engine ends.
        Engine->OnUserVideoPaint = [this](TObject* Sender, const String& lDN) {
            auto* engine = static_cast<TvxConference*>(Sender);
            if (lDN == engine->GetDN()) return;
            // Before the bitmap is fetched, so a parked thread has not yet stored the picture and
            // the count stays still while held.
            HoldHere();
            engine->GetUserVideoBitmap(lDN, TBitmapProc([this](TvxBitmap& b) {
                                           TBitmapData d;
                                           if (!b.Map(TMapAccess::Read, d)) return;
                                           // Copied row by row into a tight buffer, because the
                                           // pitch of the mapped bitmap may differ from width * 4.
                                           // The lock is taken only for the final push, so the
                                           // test thread is not kept waiting during the copy.
                                           std::vector<uint8_t> px(size_t(b.Width()) * size_t(b.Height()) * 4);
                                           for (int y = 0; y < b.Height(); ++y)
                                               std::memcpy(px.data() + size_t(y) * size_t(b.Width()) * 4,
                                                           d.Data + ptrdiff_t(y) * d.Pitch, size_t(b.Width()) * 4);
                                           b.Unmap(d);
                                           std::lock_guard<std::mutex> g(Lock);
                                           Frames.push_back({b.Width(), b.Height(), std::move(px)});
                                       }));
        };
    }
    // The engine goes first: its dispatch thread may still be keeping a picture here.
    ~VideoPeer() {
        // Release first, otherwise a thread parked in HoldHere could keep the engine's end waiting
        // until its time runs out. The engine is a member of the base class and would by itself
        // outlive Lock and Frames, which the paint handler uses, hence the explicit reset.
        Release();
        Engine.reset();
    }
    // While held, the next paint keeps the video session's dispatch thread here, so that received
    // pictures queue up behind it.
    void Hold() {
        std::lock_guard<std::mutex> g(Lock);
        Held = true;
    }
    bool Holding() {
        std::lock_guard<std::mutex> g(Lock);
        return Waiting;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> g(Lock);
            Held = false;
        }
        Released.notify_all();
    }
    void HoldHere() {
        std::unique_lock<std::mutex> g(Lock);
        // Waiting becomes true only when a hold is in force, so Holding tells the test that the
        // thread is really parked here. Without a hold the wait returns at once. With one it ends
        // after 60 seconds at the latest, so whatever a test does while holding has to fit into
        // that time.
        Waiting = Held;
        Released.wait_for(g, std::chrono::seconds(60), [this] { return !Held; });
        Waiting = false;
    }
    struct TFrame {
        int W, H;
        std::vector<uint8_t> Pixels;
    };
    size_t Count() {
        std::lock_guard<std::mutex> g(Lock);
        return Frames.size();
    }
    std::mutex Lock;
    std::condition_variable Released;
    bool Held = false, Waiting = false;
    std::vector<TFrame> Frames;
};

// Ada's file camera in the camera meeting tests.
struct TCamera {
    std::string Source = "testsrc2=size=640x480:rate=30"; // 2 s of it
    int32_t Width = 640, Height = 480;                    // the preferred start size
    String Format;                                        // a further format the camera's device file offers
    bool Automatic = false;                               // the capture format follows the coding size
    bool Preview = false;
};

// Puts Ada, who has the camera, and Bob, who watches, into one meeting. A and B point to clients
// that belong to the base fixture and are set by StartAdasCamera, so a test calls that first. The
// helpers read Ada's pictures from the server's log, change the size Bob shows her at and move her
// clock.
class CameraMeeting : public MeetingFixture<VideoPeer> {
  protected:
    CameraMeeting() : MeetingFixture(u"cn=camera") {}
    void TearDown() override {
        MeetingFixture::TearDown();
        SetVideoCaptureFile("");
    }
    // Ada and Bob in the meeting, Ada's file camera started; false when something failed on the way.
    bool StartAdasCamera(const TCamera& lCamera = {}) {
        Clip = Dir.File("cam.mkv");
        if (RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                        lCamera.Source, "-t", "2", "-c:v", "ffv1", Clip}) != 0)
            return false;
        SetVideoCaptureFile(Clip);
        A = &Join(u"cn=ada");
        B = &Join(u"cn=bob");
        // The frame rate follows the measured encode speed and the processor share: under the sanitizers on
        // a busy machine the normal share leaves a picture or two a second.
        A->Engine->SetVideoPriority(vpHighest);
        // The settings are copied into the handlers. The argument may be a temporary that is gone
        // after this call, while the engine can ask again when it restarts the camera.
        A->Engine->OnConferenceVideoGetPreferredStartupResolution = [lCamera](TObject*, int32_t& w, int32_t& h) {
            w = lCamera.Width;
            h = lCamera.Height;
        };
        if (!lCamera.Format.empty())
            A->Engine->OnVideoDeviceConfiguration = [lCamera](TObject*, TvxVideoDeviceConfiguration& c) {
                c.Formats().push_back(lCamera.Format);
            };
        A->Engine->SetVideoAutomaticResolutionAdjustment(lCamera.Automatic);
        A->Engine->SetVideoPreviewEnabled(lCamera.Preview);
        bool started = false;
        A->Engine->OnVideoStarted = [&](TObject*) { started = true; };
        A->Engine->SetVideoDevice(u"", false);
        const bool ok = WaitFor([&] { return started; });
        // The handler refers to the local variable started. A later restart of the camera would
        // call it again and write to a variable that no longer exists, so it is removed before
        // returning.
        A->Engine->OnVideoStarted = nullptr;
        return ok;
    }
    // Gives the first open connection of that name and type, or -1 while there is none yet. Closed
    // ones stay in the server's list and have to be passed over.
    int ConnectionOf(const String& lDN, TSessionType lType) {
        for (const auto& c : Server.Connections())
            if (c.SessionType == lType && c.DN == lDN && !c.Closed) return c.Id;
        return -1;
    }
    // Ada's key pictures of a coding height (0: any) as the server got them.
    int KeyPictures(int32_t lHeight) {
        return Server.CountLogged(ConnectionOf(u"cn=ada", tcpVideo), [&](const TvxMeetingServer::TLoggedCommand& l) {
            if (!l.Incoming || l.Command != 1200) return false;
            const TvxExtensibleStringGetter r(l.Data);
            return r.GetInteger(1304) == 1 && (lHeight == 0 || r.GetInteger(1308) == lHeight);
        });
    }
    // As WaitFor, looking at the condition every 50 ms only (it reads the server's log of pictures).
    bool WaitSlowly(const std::function<bool()>& lCondition) {
        // The first look happens at once. Between looks the condition reports false without
        // touching the log, which gets longer with each picture.
        auto next = std::chrono::steady_clock::now();
        return WaitFor([&] {
            if (std::chrono::steady_clock::now() < next) return false;
            next += std::chrono::milliseconds(50);
            return lCondition();
        });
    }
    // Tells the server the size of the tile in which Bob shows Ada. The server turns this into a
    // request to Ada, and she applies it at a key picture, so the new size arrives some time after
    // this call.
    void ShowAda(int32_t lWidth, int32_t lHeight) {
        B->Engine->SetSmartVideoDisplayDimensions(u"cn=bob", {{u"cn=ada", u"ada", Rect(0, 0, lWidth, lHeight), true}});
    }
    // The cast relies on VideoPeer creating each engine as a TShiftedClockConference.
    std::atomic<int64_t>& AdasClock() { return static_cast<TShiftedClockConference&>(*A->Engine).Shift; }
    // How many key pictures Ada had sent when Bob first showed a picture, for a test that watches it.
    std::atomic<int> KeysAtFirstPaint{-1};
    // The new sizes of Ada's video Bob is told of (main thread).
    std::vector<std::pair<int32_t, int32_t>> SizesSeen;
    TempDir Dir;
    std::string Clip;
    VideoPeer* A = nullptr;
    VideoPeer* B = nullptr;
};

// The B, G, R bytes of a pixel within lTolerance of a colour given as 0xRRGGBB.
bool Near(const uint8_t* lPixel, uint32_t lColor, int lTolerance) {
    // The colour is taken apart in memory order: 0x30C040 becomes blue 64, green 192, red 48. The
    // fourth byte of the pixel is not compared.
    const int want[3] = {int(lColor & 255), int((lColor >> 8) & 255), int((lColor >> 16) & 255)};
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(lPixel[c]) - want[c]) > lTolerance) return false;
    return true;
}

// A picture green below, magenta in its top quarter: (160, 15) and (160, 200) of 320 x 240.
constexpr uint32_t cGreen = 0x30C040, cMagenta = 0xD030B0;
// Two samples are enough to detect a flipped picture: upside down, row 15 would show what belongs
// in row 224, which is green and not magenta. Any size other than 320 x 240 fails, since the
// sample points are fixed.
bool GreenBelowMagenta(const uint8_t* lPixels, int lPitch, int lWidth, int lHeight, int lTolerance) {
    if (lWidth != 320 || lHeight != 240) return false;
    return Near(lPixels + 15 * lPitch + 160 * 4, cMagenta, lTolerance) &&
           Near(lPixels + 200 * lPitch + 160 * 4, cGreen, lTolerance);
}

// Returns the sum of the squared differences, not their mean, over the three colour bytes of every
// seventh pixel. That is enough to find the closest of several pictures of equal size. A caller
// who wants a real mean has to divide by the number of samples. As 640 is not a multiple of 7, the
// sampled columns shift from row to row.
double Mse(const uint8_t* a, const uint8_t* b, size_t lBytes) {
    double sum = 0;
    for (size_t i = 0; i < lBytes; i += 4 * 7)
        for (int c = 0; c < 3; ++c) {
            const double d = double(a[i + c]) - double(b[i + c]);
            sum += d * d;
        }
    return sum;
}

TEST_F(CameraMeeting, FileCameraThroughTheServerDecodesAbove30dB) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    ASSERT_TRUE(StartAdasCamera());
    VideoPeer &a = *A, &b = *B;
    const std::string reference = Dir.File("ref.bgra");
    // FFV1 is lossless, so the decoded clip is what the camera delivered, and the measured loss
    // comes from the way through the meeting.
    ASSERT_EQ(RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", Clip, "-f",
                          "rawvideo", "-pix_fmt", "bgra", reference}),
              0);
    EXPECT_EQ(b.Count(), 0u) << "nothing is sent before someone asks for the camera";
    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    ASSERT_TRUE(WaitFor([&] { return b.Count() >= 12; }))
        << b.Count() << " pictures; Ada's video state " << int(a.Engine->GetVideoState());
    EXPECT_EQ(a.Engine->GetVideoState(), vsPlaying);
    EXPECT_EQ(b.Engine->GetUserVideoWidth(u"cn=ada"), 640);
    EXPECT_EQ(b.Engine->GetUserVideoHeight(u"cn=ada"), 480);
    a.Engine->StopCamera();

    // Frames were dropped on the way: each received picture is compared with the source picture it is.
    const std::string ref = ReadFileBytes(reference);
    const size_t frameBytes = 640 * 480 * 4;
    ASSERT_EQ(ref.size() % frameBytes, 0u);
    const size_t sources = ref.size() / frameBytes;
    std::ofstream got(Dir.File("got.bgra"), std::ios::binary), want(Dir.File("want.bgra"), std::ios::binary);
    {
        // Pictures may still arrive after StopCamera, and a new one could move the vector's
        // storage while it is being read.
        std::lock_guard<std::mutex> g(b.Lock);
        for (const auto& f : b.Frames) {
            ASSERT_EQ(f.W, 640);
            ASSERT_EQ(f.H, 480);
            // Finds the source picture with the smallest difference. The two files are written in
            // step, so picture n of one is the counterpart of picture n of the other, and the same
            // source may appear more than once.
            size_t best = 0;
            double bestMse = 1e300;
            for (size_t s = 0; s < sources; ++s) {
                const double m =
                    Mse(f.Pixels.data(), reinterpret_cast<const uint8_t*>(ref.data()) + s * frameBytes, frameBytes);
                if (m < bestMse) {
                    bestMse = m;
                    best = s;
                }
            }
            got.write(reinterpret_cast<const char*>(f.Pixels.data()), std::streamsize(frameBytes));
            want.write(ref.data() + best * frameBytes, std::streamsize(frameBytes));
        }
    }
    // Closed explicitly so that the buffered data is on disk before ffmpeg opens the files.
    got.close();
    want.close();
    std::string out;
    std::vector<std::string> psnrArgs = {"ffmpeg", "-hide_banner", "-nostdin"};
    for (const char* f : {"got.bgra", "want.bgra"})
        psnrArgs.insert(psnrArgs.end(), {"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "640x480", "-i", Dir.File(f)});
    psnrArgs.insert(psnrArgs.end(), {"-lavfi", "psnr", "-f", "null", "-"});
    ASSERT_EQ(RunCommand(psnrArgs, &out), 0) << out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("average:([0-9.]+|inf)"))) << out;
    // ffmpeg prints inf when the pictures are identical. 99 stands in for that, as a finite number
    // that passes the limit and can be recorded.
    const double psnr = m[1] == "inf" ? 99 : std::stod(m[1]);
    EXPECT_GT(psnr, 30.0) << out;
    RecordProperty("psnr", std::to_string(psnr));
    std::printf("PSNR of %zu received pictures: %.2f dB\n", b.Count(), psnr);
}

TEST_F(CameraMeeting, TheServerAsksForTheHeightTheCameraIsShownAt) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    ASSERT_TRUE(StartAdasCamera());
    VideoPeer &a = *A, &b = *B;
    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUserVideoHeight(u"cn=ada") == 480; }));

    // Bob shows Ada's video in a 320 x 240 tile; a minute after the camera started, Ada codes that size.
    b.Engine->SetSmartVideoDisplayDimensions(u"cn=bob", {{u"cn=ada", u"ada", Rect(0, 0, 320, 240), true}});
    // 61 seconds pass both limits at once: the first minute in which the capture is left alone,
    // and the interval after which a key picture is due, which is when the new size is applied.
    static_cast<TShiftedClockConference&>(*a.Engine).Shift = 61000;
    EXPECT_TRUE(WaitFor([&] { return b.Engine->GetUserVideoHeight(u"cn=ada") == 240; }));
    EXPECT_EQ(b.Engine->GetUserVideoWidth(u"cn=ada"), 320);
    // Counted after the size change was seen, so the five further pictures show that the stream
    // goes on and does not stall at the switch.
    const size_t before = b.Count();
    EXPECT_TRUE(WaitFor([&] { return b.Count() >= before + 5; })) << "pictures go on at the new size";
    a.Engine->StopCamera();
}

// The camera delivers YUV planes or 32-bit pixels, as its format says: either way the preview shows the
// picture upright while nothing is sent yet, and what Bob gets is the same picture.
class CameraPreview : public CameraMeeting, public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(CameraPreview, ShowsThePictureUprightBeforeItIsSentAndBobGetsIt) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    TCamera camera;
    // The box covers rows 0 to 119 of 480. Scaled to 240 rows that is 0 to 59, so the samples at
    // rows 15 and 200 lie well inside their colours.
    camera.Source = "color=c=0x30C040:size=640x480:rate=30,drawbox=x=0:y=0:w=640:h=120:color=0xD030B0:t=fill";
    camera.Width = 320;
    camera.Height = 240;
    camera.Format = GetParam();
    camera.Automatic = true; // the capture format nearest the coding size: the one added
    camera.Preview = true;
    ASSERT_TRUE(StartAdasCamera(camera));
    VideoPeer &a = *A, &b = *B;
    EXPECT_EQ(a.Engine->GetVideoFormat(), String(GetParam()));
    // The flag is read as soon as the call returns, so this counts on the bitmap function having
    // run by then. It stays false while there is no preview or the bitmap cannot be mapped, and
    // WaitFor simply tries again.
    const auto preview = [&] {
        bool upright = false;
        a.Engine->GetVideoPreviewBitmap(TBitmapProc([&](TvxBitmap& lBitmap) {
            TBitmapData d;
            if (!lBitmap.Map(TMapAccess::Read, d)) return;
            upright = GreenBelowMagenta(d.Data, d.Pitch, lBitmap.Width(), lBitmap.Height(), 8);
            lBitmap.Unmap(d);
        }));
        return upright;
    };
    EXPECT_TRUE(WaitFor(preview));
    EXPECT_NE(a.Engine->GetVideoState(), vsPlaying) << "nothing is sent yet";

    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    ASSERT_TRUE(WaitFor([&] { return b.Count() >= 3; }));
    a.Engine->StopCamera();
    std::lock_guard<std::mutex> g(b.Lock);
    const auto& last = b.Frames.back();
    // The tolerance is 24 here and 8 for the preview, because this picture has been through lossy
    // coding. The stored copy has no padding, so its pitch is width * 4.
    EXPECT_TRUE(GreenBelowMagenta(last.Pixels.data(), last.W * 4, last.W, last.H, 24));
}

INSTANTIATE_TEST_SUITE_P(Layouts, CameraPreview,
                         ::testing::Values(u"320x240 I420, 12 bits, True, 320x240, 30 fps, True, 0",
                                           u"320x240 RGB, 32 bits, True, 320x240, 30 fps, True, 0"));

// Rows alternating white and black; an interlaced format is rebuilt from one field before it is coded.
class CameraInterlace : public CameraMeeting, public ::testing::WithParamInterface<std::tuple<int, const char*>> {};

TEST_P(CameraInterlace, TheCodedPictureIsDeinterlacedByItsFieldOrder) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    const auto [mode, expected] = GetParam();
    TCamera camera;
    // Even rows get 235 and odd rows 16, beginning with a bright row 0. The double backslash
    // reaches ffmpeg as a single one, which keeps the commas inside the expression from being read
    // as separators between filters.
    camera.Source = "nullsrc=size=320x240:rate=30,format=gray,geq=lum='if(mod(Y\\,2)\\,16\\,235)'";
    camera.Width = 320;
    camera.Height = 240;
    // The device file marks the camera's own format as interlaced.
    camera.Format = u"320x240 RGB, 32 bits, True, 320x240, 30 fps, True, " + IntToStr(mode);
    ASSERT_TRUE(StartAdasCamera(camera));
    VideoPeer &a = *A, &b = *B;
    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    ASSERT_TRUE(WaitFor([&] { return b.Count() >= 2; }));
    a.Engine->StopCamera();
    // Looks at the picture on Ada's side, so the result does not depend on what Bob decoded.
    TvxBitmap coded(320, 240);
    a.Engine->GetLoopbackVideo(coded, 240);
    TBitmapData d;
    ASSERT_TRUE(coded.Map(TMapAccess::Read, d));
    // Row 100 belongs to the top field and row 101 to the bottom one. With the top field first,
    // both are rebuilt from the bright even rows and the result is white. With the bottom field
    // first, both come from the dark odd rows.
    int even = 0, odd = 0; // mean green of rows 100 and 101
    for (int x = 0; x < 320; ++x) {
        even += d.Data[100 * d.Pitch + x * 4 + 1];
        odd += d.Data[101 * d.Pitch + x * 4 + 1];
    }
    coded.Unmap(d);
    even /= 320;
    odd /= 320;
    // In the source the rows differ by 235 - 16 = 219, so the limit of 150 leaves room for coding
    // loss. Stripes are tested first. Anything between the limits is called grey, which none of
    // the cases expects, so blended fields fail the test.
    const std::string seen = std::abs(even - odd) > 150 ? "striped"
                             : even > 200 && odd > 200  ? "white"
                             : even < 50 && odd < 50    ? "black"
                                                        : "grey";
    EXPECT_EQ(seen, expected) << "rows 100 and 101: " << even << ", " << odd;
}

INSTANTIATE_TEST_SUITE_P(FieldOrders, CameraInterlace,
                         ::testing::Values(std::make_tuple(int(imOff), "striped"),
                                           std::make_tuple(int(imTopFieldFirst), "white"),
                                           std::make_tuple(int(imBottomFieldFirst), "black")));

// With automatic adjustment the camera's format follows the height the server asks for, but not in the
// first minute after the camera started.
TEST_F(CameraMeeting, TheCaptureFormatFollowsTheAskedHeightOnceTheCameraRanAMinute) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    TCamera camera;
    camera.Format = u"320x240 RGB, 32 bits, True, 320x240, 30 fps, True, 0"; // the file plays at any size
    camera.Automatic = true;
    ASSERT_TRUE(StartAdasCamera(camera));
    VideoPeer &a = *A, &b = *B;
    EXPECT_EQ(a.Engine->GetVideoFormat(), u"640x480 RGB, 32 bits, True, 640x480, 30 fps, True, 0");
    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUserVideoHeight(u"cn=ada") == 480; }));

    ShowAda(320, 240);
    // The server's request to Ada must be on its way before the clock moves. Otherwise the key
    // pictures below might come before the request and prove nothing about the first minute.
    const int adasData = ConnectionOf(u"cn=ada", tcpData);
    ASSERT_TRUE(WaitFor([&] {
        return Server.CountLogged(adasData, [](const auto& l) { return !l.Incoming && l.Command == 2801; }) == 1;
    }));
    // Each key picture applies the asked height; six seconds on one is due at once.
    const int keys = KeyPictures(480);
    for (int i = 1; i <= 2; ++i) {
        // 6000 ms exceed the key picture interval of 5000 ms. Two steps make 12 seconds on Ada's
        // clock, still well within the minute, so the request is known but must not take effect
        // yet.
        AdasClock() += 6000;
        ASSERT_TRUE(WaitSlowly([&] { return KeyPictures(480) >= keys + i; })) << i;
    }
    EXPECT_EQ(KeyPictures(240), 0) << "the first minute keeps the format";
    EXPECT_EQ(a.Engine->GetVideoFormat(), u"640x480 RGB, 32 bits, True, 640x480, 30 fps, True, 0");

    // Together with the 12 seconds from the loop the clock is now 72 seconds ahead, past the
    // minute, and a key picture is due as well.
    AdasClock() += 60000;
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUserVideoHeight(u"cn=ada") == 240; }));
    EXPECT_EQ(a.Engine->GetVideoFormat(), u"320x240 RGB, 32 bits, True, 320x240, 30 fps, True, 0")
        << "the camera restarted at the format nearest the asked height";
    const size_t before = b.Count();
    EXPECT_TRUE(WaitFor([&] { return b.Count() >= before + 3; })) << "pictures go on after the restart";
    a.Engine->StopCamera();
}

// Bob's dispatch is held while Ada's pictures pile up: a key picture at 640 x 480 and a newer one at
// 320 x 240. Once it runs again, what lies before the newer key picture is dropped unseen, so Bob never
// hears of the size between.
TEST_F(CameraMeeting, PicturesQueuedBehindANewerKeyPictureAreDroppedUnseen) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    ASSERT_TRUE(StartAdasCamera());
    VideoPeer &a = *A, &b = *B;
    std::vector<std::pair<int32_t, int32_t>>& sizes = SizesSeen;
    b.Engine->OnUserVideoDimensionsChanged = [this](TObject*, const String&, int32_t w, int32_t h) {
        SizesSeen.emplace_back(w, h);
    };
    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    ShowAda(320, 240);
    AdasClock() = 61000;
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUserVideoHeight(u"cn=ada") == 240; }));
    // Waits for three more pictures at the small size, so the change to 240 is settled before the
    // queue is built up.
    size_t painted = b.Count();
    ASSERT_TRUE(WaitFor([&] { return b.Count() >= painted + 3; }));

    TvxTCPSession* video = b.Engine->GetTCPSession(tcpVideo);
    ASSERT_NE(video, nullptr);
    // A hold takes effect only at the next paint. Until Holding reports the thread parked,
    // pictures are still being taken from the queue and would not pile up.
    b.Hold();
    ASSERT_TRUE(WaitFor([&] { return b.Holding(); }));
    const auto key = [](const TTCPCommand& c, int32_t lWidth) {
        const TvxExtensibleStringGetter r(c.GetData());
        return r.GetInteger(1304) == 1 && r.GetInteger(1307) == lWidth;
    };
    ASSERT_TRUE(WaitFor([&] { return video->InCount(1200) >= 2; }));
    ShowAda(640, 480);
    AdasClock() += 6000;
    ASSERT_TRUE(WaitFor([&] { return video->InCount(1200, [&](const TTCPCommand& c) { return key(c, 640); }) > 0; }));
    ShowAda(320, 240);
    AdasClock() += 6000;
    // Walks the queue in order and counts a key picture of width 320 only after one of width 640
    // was met. An older 320 picture queued in front would otherwise end the wait too early. The
    // flag is local to each look, so each starts from the front.
    ASSERT_TRUE(WaitFor([&] {
        bool big = false;
        return video->InCount(1200, [&](const TTCPCommand& c) {
            big = big || key(c, 640);
            return big && key(c, 320);
        }) > 0;
    }));
    // Drops the size changes from the preparation. If the queued 640 x 480 picture were shown
    // after the release, there would be two new entries, one for 640 and one for the return to
    // 320.
    sizes.clear();
    painted = b.Count();
    b.Release();
    ASSERT_TRUE(WaitFor([&] { return b.Count() >= painted + 3; }));
    a.Engine->StopCamera();
    EXPECT_TRUE(sizes.empty()) << sizes.size() << " size changes, the first to "
                               << (sizes.empty() ? 0 : sizes.front().first);
    EXPECT_EQ(b.Engine->GetUserVideoHeight(u"cn=ada"), 240);
}

// Bob's first key picture is cut short on the way: he shows nothing of the pictures that build on it, and
// the next key picture shows the camera's picture whole.
TEST_F(CameraMeeting, AKeyPictureCutShortOnTheWayIsDroppedAndTheNextOneRecovers) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    ASSERT_TRUE(StartAdasCamera());
    VideoPeer &a = *A, &b = *B;
    // The recording handler from VideoPeer is kept and called from the new one, so Frames still
    // fills and Count keeps working.
    const auto paint = b.Engine->OnUserVideoPaint;
    b.Engine->OnUserVideoPaint = [this, paint](TObject* Sender, const String& lDN) {
        if (KeysAtFirstPaint < 0) KeysAtFirstPaint = KeyPictures(0);
        paint(Sender, lDN);
    };
    // The video sessions connect after their participants entered, each in its own time: until Bob's is
    // attached the server passes Ada's pictures to nobody (and cuts none), and until Ada's has done its
    // handshake the server does not know it by her name.
    int adasVideo = -1;
    ASSERT_TRUE(WaitFor([&] {
        adasVideo = ConnectionOf(u"cn=ada", tcpVideo);
        const int bobsVideo = ConnectionOf(u"cn=bob", tcpVideo);
        return adasVideo >= 0 && bobsVideo >= 0 && Server.Connection(adasVideo).Attached &&
               Server.Connection(bobsVideo).Attached;
    }));
    // Placed after both video sessions are attached and before Bob asks for the camera, so the cut
    // hits the first picture passed on to him, which is a key picture.
    Server.CutNextPicture(6); // the start code and a piece of the header
    b.Engine->SetUserVideoRequestState(u"cn=ada", vrsPlay);
    // Waits until the server has the cut key picture and at least two pictures after it, so Bob
    // had material that builds on the missing one.
    ASSERT_TRUE(WaitFor([&] { return Server.Received(adasVideo, 1200) >= 3; }));
    EXPECT_EQ(Server.PicturesCut(), 1);
    AdasClock() += 6000; // the next key picture now
    ASSERT_TRUE(WaitFor([&] { return b.Count() >= 3; }));
    a.Engine->StopCamera();
    // A value of 1 would mean that Bob painted something while only the cut key picture had been
    // sent.
    EXPECT_GE(KeysAtFirstPaint, 2) << "nothing is shown before the next key picture";
    const std::string reference = Dir.File("ref.bgra");
    ASSERT_EQ(RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", Clip, "-f",
                          "rawvideo", "-pix_fmt", "bgra", reference}),
              0);
    const std::string ref = ReadFileBytes(reference);
    const size_t frameBytes = 640 * 480 * 4;
    std::lock_guard<std::mutex> g(b.Lock);
    const auto& last = b.Frames.back();
    ASSERT_EQ(last.Pixels.size(), frameBytes);
    double best = 1e300;
    for (size_t s = 0; s + frameBytes <= ref.size(); s += frameBytes)
        best = std::min(best, Mse(last.Pixels.data(), reinterpret_cast<const uint8_t*>(ref.data()) + s, frameBytes));
    // Mse returns a sum, so it is divided by the number of samples: (1228800 + 27) / 28 = 43886
    // pixels with three colours each, 131658 in all. The lower bound of 1e-9 avoids a division by
    // zero for identical pictures. 30 dB corresponds to a mean squared error of about 65.
    const double samples = double((frameBytes + 27) / 28) * 3;
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(best / samples, 1e-9));
    EXPECT_GT(psnr, 30.0) << "the picture after the next key picture against its source";
}

} // namespace
