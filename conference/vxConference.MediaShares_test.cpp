// Media shares between two engines on the local meeting server: a presenter streams a media file, a viewer
// plays it; the stream ids, early packets, errors, cancelled set-ups and removals.
#include <gtest/gtest.h>

#include <fstream>

#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxMediaShares.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/files/vxMediaPlayback.h"
#include "media/files/vxMediaSocket.h"
#include "media/files/vxMediaTestFiles.h"

namespace {

constexpr uint32_t cWaitMs = 30000;
const String cMeeting = u"meeting-media";

struct TMediaPeer : vxtest::MeetingClient {
    explicit TMediaPeer(const String& lDN) : MeetingClient(lDN) {
        TvxConference& e = *Engine;
        e.OnShareMediaAdd = [this](TObject*, const String& dn) { Events.push_back(u"add " + dn); };
        e.OnShareMediaShow = [this](TObject*, const String& dn) { Events.push_back(u"show " + dn); };
        e.OnShareMediaDelete = [this](TObject*, const String& dn) { Events.push_back(u"delete " + dn); };
        e.OnShareMediaVolume = [this](TObject*, const String& dn, int32_t v) {
            Events.push_back(u"volume " + dn + u" " + IntToStr(v));
        };
        e.OnError = [this](TObject*, int32_t type, int32_t code, const String& text) {
            Events.push_back(u"error " + IntToStr(type) + u" " + IntToStr(code) + u" " + text);
        };
    }
    bool Saw(const String& e) const { return std::find(Events.begin(), Events.end(), e) != Events.end(); }
    int Count(const String& e) const { return int(std::count(Events.begin(), Events.end(), e)); }
    std::vector<String> Events;
};

class Surface : public IvxMediaRenderTarget {
  public:
    int GetWidth() override { return 320; }
    int GetHeight() override { return 240; }
    void Repaint() override { ++Repaints; }
    void DrawBitmap(const TvxBitmap&) override {}
    int Repaints = 0;
};

class MediaSharesInTheMeeting : public vxtest::MeetingFixture<TMediaPeer> {
  protected:
    MediaSharesInTheMeeting() : MeetingFixture(cMeeting, cWaitMs) {}
    static void SetUpTestSuite() { Files = new vxtest::MediaTestFiles(); }
    static void TearDownTestSuite() {
        delete Files;
        Files = nullptr;
    }
    int ConnectionOf(const String& lDN) {
        for (const auto& c : Server.Connections())
            if (c.DN == lDN && c.SessionType == tcpData) return c.Id;
        return -1;
    }
    // Commands of an id the server sent to (or, with lIncoming, received from) a participant.
    std::vector<TBytes> Logged(const String& lDN, uint16_t lCommand, bool lIncoming = false) {
        std::vector<TBytes> r;
        for (const auto& l : Server.Log(ConnectionOf(lDN)))
            if (l.Incoming == lIncoming && l.Command == lCommand) r.push_back(l.Data);
        return r;
    }
    static vxtest::MediaTestFiles* Files;
};
vxtest::MediaTestFiles* MediaSharesInTheMeeting::Files = nullptr;

} // namespace

TEST_F(MediaSharesInTheMeeting, AViewerPlaysWhatThePresenterStreamsAndItsDumpDecodesCleanly) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    VX_REQUIRE_PROGRAM("ffprobe");
    TMediaPeer& a = Join(u"cn=ada");
    TMediaPeer& b = Join(u"cn=bob");
    // The set-up handler asks for half the size, so the stream keeps up under the sanitizers too.
    a.Engine->OnShareMediaSetup = [](TObject*, TConferenceMediaSharePresenter*, TConferenceMediaTranscodeParams& p,
                                     bool&) { p.VideoResolutionTransform = vrtHalfResolution; };
    a.Engine->ShareMediaFile(u"media1", u"Film", UTF8Decode(Files->AudioVideo()));
    ASSERT_TRUE(WaitFor([&] { return a.Saw(u"add media1") && b.Saw(u"add media1") && b.Saw(u"show media1"); }));

    // The server's 1380 gives the stream id, to the presenter as to the viewer.
    TConferenceMediaShare* presenter = a.Engine->GetShareMedia(u"media1");
    TConferenceMediaShare* viewer = b.Engine->GetShareMedia(u"MEDIA1"); // case is ignored
    ASSERT_TRUE(presenter && viewer);
    const auto announced = Logged(u"cn=bob", 1380);
    ASSERT_EQ(announced.size(), 1u);
    const uint16_t id = uint16_t(TvxExtensibleStringGetter(announced[0]).GetInteger(2007));
    EXPECT_NE(id, 0);
    EXPECT_EQ(presenter->GetId(), id);
    EXPECT_EQ(viewer->GetId(), id);
    EXPECT_EQ(presenter->GetLevel(), slPresenter);
    EXPECT_EQ(viewer->GetLevel(), slViewer);
    EXPECT_EQ(b.Engine->GetShareMediaCN(u"media1"), u"Film");
    EXPECT_EQ(b.Engine->GetShareMediaOwner(u"media1"), u"cn=ada");
    EXPECT_EQ(viewer->GetWidth(), 640);

    // Packets that reach the viewer before its window started it are dropped.
    Surface aSurface, bSurface;
    presenter->Start(&aSurface);
    ASSERT_TRUE(WaitFor([&] { return Logged(u"cn=bob", 1384).size() >= 5; }));
    EXPECT_FALSE(static_cast<TConferenceMediaShareViewer*>(viewer)->GetStarted());
    EXPECT_EQ(viewer->GetCurrentFrame(), nullptr);

    // The viewer starts; the presenter's window starts the stream again, and its header starts playback.
    viewer->Start(&bSurface);
    const size_t before = Logged(u"cn=bob", 1384).size();
    presenter->Start(&aSurface);
    ASSERT_TRUE(WaitFor([&] { return static_cast<TConferenceMediaShareViewer*>(viewer)->GetStarted(); }));
    EXPECT_EQ(viewer->GetWidth(), 320);
    ASSERT_TRUE(WaitFor([&] { return viewer->GetCurrentFrame() && bSurface.Repaints > 10; }));
    EXPECT_EQ(viewer->GetCurrentFrame()->Width(), 320);
    EXPECT_EQ(viewer->GetCurrentFrame()->Height(), 240);
    EXPECT_GT(aSurface.Repaints, 0); // the presenter sees what it sends

    // Wait for the end state, then dump what the viewer received after the restart.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& s : Logged(u"cn=bob", 1386))
            if (TvxExtensibleStringGetter(s).GetInteger(3) == msEndOfMedia) return true;
        return false;
    }));
    const auto batches = Logged(u"cn=bob", 1384);
    TvxMediaSocketInput in;
    std::string video;
    int pictures = 0, sounds = 0, decoded = 0;
    TvxAudioDecoderOpus opus(16000, 1);
    bool keyPicture = false;
    in.OnMediaVideoPacketReceived = [&](TObject*, const uint8_t* d, int32_t n, int32_t, bool) {
        // Pictures of the stream before the restart may still arrive after it was asked for: the dump begins with
        // the restarted stream's headers or its key picture (start code 00 00 01 B6 with coding type 0), never
        // with a predicted picture.
        if (n >= 5 && d[0] == 0 && d[1] == 0 && d[2] == 1) {
            if (!keyPicture && d[3] == 0xB6 && (d[4] >> 6) != 0) return;
            keyPicture = true;
        }
        if (n > 0) ++pictures;
        video.append(reinterpret_cast<const char*>(d), size_t(n));
    };
    in.OnMediaAudioPacketReceived = [&](TObject*, const uint8_t* d, int32_t n, int32_t) {
        ++sounds;
        int16_t pcm[320];
        decoded += opus.DecodeFrame(d, n, pcm, 320, false) == 320;
    };
    in.HandleCommand(Logged(u"cn=bob", 1383).back(), cMediaHeaders);
    for (size_t i = before; i < batches.size(); ++i)
        in.HandleCommand(batches[i], cMediaPackets);
    EXPECT_GT(pictures, 50);
    EXPECT_GT(sounds, 200); // most of 6 s in 20 ms frames
    EXPECT_EQ(decoded, sounds);
    const std::string dump = Files->Dir().File("received.m4v");
    std::ofstream(dump, std::ios::binary) << video;
    std::string probe;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("ffprobe"), "-v", "error", "-select_streams", "v",
                                  "-count_frames", "-show_entries", "stream=codec_name,width,height,nb_read_frames",
                                  "-of", "default=nw=1", dump},
                                 &probe),
              0);
    EXPECT_NE(probe.find("codec_name=mpeg4"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=320"), std::string::npos) << probe;
    EXPECT_NE(probe.find("height=240"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(pictures)), std::string::npos) << probe;
    std::string errors;
    EXPECT_EQ(vxtest::RunCommand(
                  {vxtest::FindProgram("ffmpeg"), "-v", "error", "-nostdin", "-i", dump, "-f", "null", "-"}, &errors),
              0);
    EXPECT_EQ(errors, "");

    // The volume for the others reaches everyone; closing removes the share on both sides.
    a.Engine->SetMediaVolumeToOthers(u"media1", 30000);
    ASSERT_TRUE(WaitFor([&] { return b.Saw(u"volume media1 30000"); }));
    a.Engine->CloseMediaShare(u"media1");
    ASSERT_TRUE(WaitFor([&] { return a.Saw(u"delete media1") && b.Saw(u"delete media1"); }));
    EXPECT_EQ(a.Engine->GetShareMedia(u"media1"), nullptr);
    EXPECT_EQ(b.Engine->GetShareMedia(u"media1"), nullptr);
}

TEST_F(MediaSharesInTheMeeting, FilesThatCannotBeSharedAndCancelledSetupsSendNothing) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    TMediaPeer& a = Join(u"cn=ada");
    a.Engine->ShareMediaFile(u"m-text", u"Text", UTF8Decode(Files->TextAsMp4()));
    EXPECT_TRUE(a.Saw(u"error 1003 0 Unable to share the media file (Cannot open this media file.)."));
    EXPECT_EQ(a.Engine->GetShareMedia(u"m-text"), nullptr);

    bool asked = false;
    a.Engine->OnShareMediaSetup = [&](TObject*, TConferenceMediaSharePresenter* s, TConferenceMediaTranscodeParams& p,
                                      bool& abort) {
        asked = s && p.VideoBitrate == 512000 && p.AudioBitrate == 48000;
        abort = true;
    };
    const size_t errors = a.Events.size();
    a.Engine->ShareMediaFile(u"m-cancelled", u"Film", UTF8Decode(Files->AudioVideo()));
    EXPECT_TRUE(asked);
    EXPECT_EQ(a.Events.size(), errors);
    EXPECT_EQ(a.Engine->GetShareMedia(u"m-cancelled"), nullptr);

    // An audio-only file is announced at the level display's size; sharing it again announces it again.
    a.Engine->OnShareMediaSetup = nullptr;
    a.Engine->ShareMediaFile(u"m-sound", u"Song", UTF8Decode(Files->AudioOnly()));
    a.Engine->ShareMediaFile(u"m-sound", u"Song", UTF8Decode(Files->AudioOnly()));
    ASSERT_TRUE(WaitFor([&] { return a.Count(u"add m-sound") == 2 && a.Count(u"show m-sound") == 2; }));
    const auto added = Logged(u"cn=ada", 1380, true);
    ASSERT_EQ(added.size(), 2u); // the text file and the cancelled set-up sent nothing
    const TvxExtensibleStringGetter r(added[0]);
    EXPECT_EQ(r.GetInteger(2004), 257);
    EXPECT_EQ(r.GetInteger(2005), 128);
    EXPECT_EQ(r.GetUnicodeString(2006), u"cn=ada");
    EXPECT_EQ(a.Engine->GetMediaShares().GetDNs().size(), 1u);

    // Leaving the meeting removes every media share, each with its event.
    a.Engine->Close();
    ASSERT_TRUE(WaitFor([&] { return a.Saw(u"delete m-sound"); }));
    EXPECT_TRUE(a.Engine->GetMediaShares().GetDNs().empty());
}
