// Voice between two conference clients as programs in one meeting of the local server, each with a sound
// server of its own as on two computers. Neither user has chosen a device, so each program opens its
// system's default microphone and speaker; a tone played into A's microphone comes out of B's speaker.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/vxConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "testing/AudioTestSupport.h"
#include "testing/PulseServer.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr int cWaitMs = 120000; // sanitised programs start slowly on a loaded machine

enum : int32_t { cDataAudioSources = 3011, cUserRecordingDevice = 1211, cUserPlaybackDevice = 1216 };
constexpr uint16_t cCmdAudioDevicesSelf = 1110, cCmdAudioPacket = 1100;

class VoiceProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("Xvfb");
        VX_REQUIRE_PULSE();
        VX_REQUIRE_PROGRAM("parecord");
        VX_REQUIRE_PROGRAM("sox");
        ASSERT_TRUE(X.Start("1024x768x24")) << X.Log();
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok);
        ASSERT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        TvxExtensibleStringSetter data;
        data.SetInteger(cDataAudioSources, int32_t(TAudioSources{asVoIP}.Mask()));
        meeting.ConferenceData = data.ToByteArray();
        Server.Meetings().AddMeeting(meeting);
        Port = Server.AddPort(TvxMeetingServer::pmTLS);
    }
    // A program with fresh settings of its own, on its own sound server.
    bool Start(vxtest::ChildProcess& lProcess, const std::string& lUser, const std::string& lName,
               const vxtest::PulseServer& lPulse) {
        const std::string home = Dir.File(lUser), runtime = Dir.File(lUser + "/run");
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        vxtest::ScopedEnv h{"HOME", home}, d{"XDG_DATA_HOME", home + "/data"}, c{"XDG_CONFIG_HOME", home + "/config"},
            r{"XDG_RUNTIME_DIR", runtime}, p{"PULSE_SERVER", "unix:" + lPulse.Socket()};
        const std::string link =
            "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(Port) + "&userid=" + lUser + "&usercn=" + lName;
        return lProcess.Start({VX_HX_PROGRAM, link}, Dir.File(lUser + ".log"));
    }
    std::string Log(const std::string& lUser) const { return vxtest::ReadFileBytes(Dir.File(lUser + ".log")); }
    TvxMeetingState::TParticipant* Entered(std::vector<TvxMeetingState::TParticipant>& lIn, const String& lDN) {
        for (auto& p : lIn)
            if (p.DN == lDN) return &p;
        return nullptr;
    }
    int Session(const String& lDN, int lType) {
        for (const auto& c : Server.Connections())
            if (c.SessionType == lType && c.Attached && !c.Closed && c.DN == lDN) return c.Id;
        return -1;
    }
    // The devices the participant's voice runs on, as its latest 1110 told the meeting.
    bool VoiceDevices(const String& lDN, String& lRecording, String& lPlayback) {
        const int data = Session(lDN, 0);
        bool found = false;
        for (const auto& l : Server.Log(data))
            if (l.Incoming && l.Command == cCmdAudioDevicesSelf) {
                const TvxExtensibleStringGetter r(l.Data);
                lRecording = r.GetUnicodeString(cUserRecordingDevice);
                lPlayback = r.GetUnicodeString(cUserPlaybackDevice);
                found = true;
            }
        return found;
    }

    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
    TvxMeetingServer Server;
    int Port = 0;
};

TEST_F(VoiceProgram, ANewUsersVoiceRunsOnTheDefaultDevicesAndIsHeardByTheOther) {
    // A's computer: a microphone that hears what is played into a sink of its own, and a speaker.
    vxtest::PulseServer pulseA({"SpkA"}, "load-module module-null-sink sink_name=mouthA rate=16000 channels=1\n"
                                         "load-module module-remap-source master=mouthA.monitor source_name=micA "
                                         "source_properties=device.description=MicA\n"
                                         "set-default-source micA\n");
    // B's computer: a speaker and no microphone (the default source is the speaker's monitor).
    vxtest::PulseServer pulseB({"SpkB"});
    ASSERT_TRUE(pulseA.Ready());
    ASSERT_TRUE(pulseB.Ready());
    const std::string tone = pulseA.File("tone.wav");
    // Syllables of a tone that swell and fade over 250 ms each, with as much silence between, as voiced
    // speech does. The noise reduction a new user has on takes a tone of steady level, even one switched on
    // and off, for noise within a second and removes about 20 dB of it; a tone whose level keeps changing
    // it keeps.
    std::vector<int16_t> syllables = audiotest::Tone(440, 0.5, 16000, 16000 * 180);
    for (size_t i = 0; i < syllables.size(); ++i) {
        const size_t p = i % 8000;
        syllables[i] = p < 4000 ? int16_t(syllables[i] * (0.5 - 0.5 * std::cos(2 * M_PI * p / 4000))) : 0;
    }
    audiotest::WriteWav(tone, syllables, 16000);
    pulseA.Background({"paplay", "--latency-msec=20", "-d", "mouthA", tone}, "mouth.log");
    pulseB.KeepPaced("SpkB");

    vxtest::ChildProcess ada, bob;
    ASSERT_TRUE(Start(ada, "ada", "Ada", pulseA));
    ASSERT_TRUE(Start(bob, "bob", "Bob", pulseB));
    String micA, spkA, micB, spkB;
    ASSERT_TRUE(
        Server.WaitFor([&] { return VoiceDevices(u"ada", micA, spkA) && VoiceDevices(u"bob", micB, spkB); }, cWaitMs))
        << Log("ada") << Log("bob");
    EXPECT_EQ(u"MicA", micA);
    EXPECT_EQ(u"SpkA", spkA);
    EXPECT_EQ(u"", micB);
    EXPECT_EQ(u"SpkB", spkB);

    // Voice starts muted; a host unmutes A at the server.
    ASSERT_TRUE(Server.WaitFor(
        [&] {
            auto in = Server.Meetings().Entered(u"m1");
            auto* p = Entered(in, u"ada");
            return p && p->AudioState == asMuted;
        },
        cWaitMs));
    ASSERT_TRUE(Server.Meetings().SetAudioState(u"m1", u"ada", asUnmuted));

    // Once A's voice comes out of B's speaker, a recording of it has the tone's pitch and a steady level.
    const std::string rec = pulseB.File("rec.wav");
    audiotest::TSoxStat st;
    const auto record = [&](int lSeconds) {
        pulseB.Client({"timeout", "-s", "INT", std::to_string(lSeconds), "parecord", "--latency-msec=20", "-d",
                       "SpkB.monitor", "--file-format=wav", "--rate=16000", "--channels=1", rec});
        st = audiotest::SoxStat(rec);
    };
    ASSERT_TRUE(Server.WaitFor(
        [&] {
            record(2);
            return st.RmsAmplitude > 0.02;
        },
        cWaitMs))
        << "voice packets from A: " << Server.Received(Session(u"ada", 1), cCmdAudioPacket) << "\n"
        << Log("ada") << Log("bob");
    // Between the syllables the far end's comfort noise adds crossings that sox's rough pitch counts: the
    // band of the tone's octave is what is measured.
    record(5);
    const std::string band = pulseB.File("band.wav");
    ASSERT_EQ(0, vxtest::RunCommand({"sox", rec, band, "sinc", "300-600"}));
    st = audiotest::SoxStat(band);
    EXPECT_NEAR(440, st.RoughFrequency, 20);
    // The level heard, against the syllables' own in the same band (0.15). The noise reduction keeps them
    // within 3 dB; the microphone control, adapting to a talker at a constant level, first takes them down
    // by up to 9 dB over some ten seconds and then lifts them back within 5 dB. A quarter (-12 dB) leaves
    // room for that dip and fails a voice that the noise reduction took for noise (-20 dB) or that is
    // not there.
    const std::string toneBand = pulseA.File("tone-band.wav");
    ASSERT_EQ(0, vxtest::RunCommand({"sox", tone, toneBand, "trim", "0", "10", "sinc", "300-600"}));
    const double spoken = audiotest::SoxStat(toneBand).RmsAmplitude;
    RecordProperty("heard_db", std::to_string(20 * std::log10(st.RmsAmplitude / spoken)));
    EXPECT_GT(st.RmsAmplitude, spoken / 4);

    // Entering the meeting opened voice once in each program.
    EXPECT_EQ(1, Server.Received(Session(u"ada", 0), cCmdAudioDevicesSelf));
    EXPECT_EQ(1, Server.Received(Session(u"bob", 0), cCmdAudioDevicesSelf));
    ada.Stop();
    bob.Stop();
    for (const std::string user : {"ada", "bob"})
        EXPECT_EQ(std::string::npos, Log(user).find("Sanitizer")) << Log(user);
}

} // namespace
