// Voice in real engines of one meeting of the local meeting server, on a private sound server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/vxCommonSysUtils.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"
#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioBdSoundDevice.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioMixerControl.h"
#include "media/audio/vxAudioVoIP.h"
#include "testing/AudioTestSupport.h"
#include "testing/PulseServer.h"

namespace {

struct TVoicePeer : vxtest::MeetingClient {
    explicit TVoicePeer(const String& lDN) : MeetingClient(lDN) {
        Engine->OnAudioFailed = [this](TObject*, int32_t lStep) { Failed = lStep; };
        Engine->OnAudioStarted = [this](TObject*) { Started = true, ++Starts; };
        Engine->OnUserAudioState = [this](TObject*, const String& lDN, TAudioState lState) {
            if (lDN == Engine->GetDN()) OwnStates.push_back(lState);
        };
        Engine->OnAudioDeviceChange = [this](TObject*, TvxDeviceState lState, const String& lBefore,
                                             const String& lAfter) {
            Changes.push_back({lState, lBefore, lAfter});
        };
    }
    bool Capturing() { return Engine->GetAudioVoIP() && !Engine->GetAudioVoIP()->GetCapturePaused(); }
    std::atomic<int32_t> Failed{0};
    std::atomic<bool> Started{false};
    int Starts = 0;
    std::vector<TAudioState> OwnStates;
    struct TChange {
        TvxDeviceState State;
        String Before, After;
    };
    std::vector<TChange> Changes;
};

// A meeting whose voice goes through the server.
TBytes VoIPConferenceData() {
    constexpr int32_t cDataAudioSources = 3011;
    TvxExtensibleStringSetter w;
    w.SetInteger(cDataAudioSources, int32_t(TAudioSources{asVoIP}.Mask()));
    return w.ToByteArray();
}

class VoiceInTheMeeting : public vxtest::MeetingFixture<TVoicePeer> {
  protected:
    VoiceInTheMeeting() : MeetingFixture(u"voice-1", vxtest::cEngineWaitMs, VoIPConferenceData()) {}
    void SetUp() override {
        MeetingFixture::SetUp();
        VX_REQUIRE_PULSE();
        VX_REQUIRE_PROGRAM("parecord");
        VX_REQUIRE_PROGRAM("sox");
        // A's microphone hears what is played into a sink of its own; B's loudspeaker is recorded.
        Pulse = std::make_unique<vxtest::PulseServer>(
            std::vector<std::string>{}, "load-module module-null-sink sink_name=mouthA rate=16000 channels=1\n"
                                        "load-module module-remap-source master=mouthA.monitor source_name=micA "
                                        "source_properties=device.description=MicA\n"
                                        "load-module module-null-sink sink_name=spkA rate=16000 channels=1 "
                                        "sink_properties=device.description=SpkA\n"
                                        "load-module module-null-sink sink_name=spkB rate=16000 channels=1 "
                                        "sink_properties=device.description=SpkB\n"
                                        // B's microphone hears B's loudspeaker, as a laptop's does.
                                        "load-module module-remap-source master=spkB.monitor source_name=micB "
                                        "source_properties=device.description=MicB\n");
        ASSERT_TRUE(Pulse->Ready());
        Pulse->KeepPaced("mouthA");
        Pulse->KeepPaced("spkB");
        LoadDoDUDLibrary();
        ASSERT_TRUE(IsDoDUDLoaded());
        AudioMixerDeviceManager().Initialize();
    }
    void TearDown() override {
        Peers.clear(); // the engines close their voice while the sound server still runs
        MeetingFixture::TearDown();
        Pulse.reset();
    }
    static String Id(TvxAudioMixerDeviceList& lList, const String& lDescription) {
        for (const auto& d : lList)
            if (d->GetDescription() == lDescription) return d->GetIdentifier();
        return {};
    }
    static String Recording(const String& lDescription) {
        return Id(AudioMixerDeviceManager().GetRecordingDevices(), lDescription);
    }
    static String Playback(const String& lDescription) {
        return Id(AudioMixerDeviceManager().GetPlaybackDevices(), lDescription);
    }
    // The server's connection of a participant's data session.
    int DataConnection(const String& lDN) {
        for (const auto& c : Server.Connections())
            if (c.SessionType == 0 && c.Attached && !c.Closed && c.DN == lDN) return c.Id;
        return -1;
    }
    // A participant with voice open on A's microphone and a speaker, capture held open by push-to-talk.
    TVoicePeer& Speaking(const String& lDN, const String& lSpeaker) {
        TVoicePeer& p = Join(lDN);
        EXPECT_TRUE(WaitFor([&] { return p.Engine->Connected(tcpAudio); }));
        p.Engine->SetAudioProcessingOptions({});
        p.Engine->SetAudioPTTKeyDown(true);
        p.Engine->OpenAudio(Recording(u"MicA"), lSpeaker);
        EXPECT_TRUE(p.Started) << p.Failed;
        EXPECT_TRUE(WaitFor([&] { return p.Engine->GetUserAudioState(lDN) == asMuted; }));
        p.Engine->SetUserAudioState(lDN, asUnmuted);
        EXPECT_TRUE(WaitFor([&] { return p.Capturing(); }));
        return p;
    }
    std::string ToneFile() {
        const std::string tone = Pulse->File("tone.wav");
        audiotest::WriteMicrophoneTone(tone);
        return tone;
    }
    // A steady tone into A's microphone. The player keeps half a second queued: a player late for a short buffer
    // leaves silence in the sink, a gap that would be the test's own.
    void ToneIntoAsMicrophone() {
        Pulse->Background({"paplay", "--latency-msec=500", "-d", "mouthA", ToneFile()}, "mouth.log");
    }
    // The server's connection of a participant's audio session.
    int AudioConnection(const String& lDN) {
        for (const auto& c : Server.Connections())
            if (c.SessionType == 1 && c.Attached && !c.Closed && c.DN == lDN) return c.Id;
        return -1;
    }
    // The voice packets a participant's audio session has sent the server so far.
    std::vector<TBytes> SentVoice(int lConnection) {
        std::vector<TBytes> voice;
        for (const auto& l : Server.Log(lConnection))
            if (l.Incoming && l.Command == 1100) voice.push_back(l.Data);
        return voice;
    }
    std::unique_ptr<vxtest::PulseServer> Pulse;
};

// The energy of the frames in voice packets (header, then length-prefixed Opus frames), decoded in order.
struct TVoiceEnergy {
    double SumOfSquares = 0;
    int Frames = 0;
    int QuietFrames = 0; // RMS under 1000
};
TVoiceEnergy DecodeVoice(const std::vector<TBytes>& lPackets) {
    TvxAudioDecoderOpus decoder(16000, 1);
    TVoiceEnergy e;
    for (const TBytes& p : lPackets) {
        int32_t index = 0, cmd = 0;
        if (ParseVoIPPacketHeader(p.data(), int32_t(p.size()), index, cmd) < 0) continue;
        while (index < int32_t(p.size())) {
            const int32_t len = p[size_t(index)];
            ++index;
            if (len > int32_t(p.size()) - index) break;
            if (len > 1) {
                int16_t frame[cVoIPFrameSamples];
                const int32_t n = decoder.DecodeFrame(&p[size_t(index)], len, frame, cVoIPFrameSamples, false);
                double sum = 0;
                for (int32_t i = 0; i < n; ++i)
                    sum += double(frame[i]) * frame[i];
                e.SumOfSquares += sum;
                ++e.Frames;
                if (sum < 1000.0 * 1000.0 * cVoIPFrameSamples) ++e.QuietFrames;
            }
            index += len;
        }
    }
    return e;
}

// The loudspeaker mute is counted over the process: a meeting's muted listener counts while the meeting has
// voice, also when muted before voice opens and across a reset, and no longer once its voice has ended.
TEST_F(VoiceInTheMeeting, AMutedListenerMutesTheLoudspeakerOnlyWhileItsVoiceRuns) {
    ASSERT_FALSE(TvxAudioVoIP::PlaybackMuted());
    TVoicePeer& a = Join(u"cn=ada");
    ASSERT_TRUE(WaitFor([&] { return a.Engine->Connected(tcpAudio); }));
    a.Engine->SetAudioListenerMute(true);
    EXPECT_FALSE(TvxAudioVoIP::PlaybackMuted()) << "no voice yet";
    a.Engine->OpenAudio({}, Playback(u"SpkA"));
    ASSERT_TRUE(a.Started) << a.Failed;
    EXPECT_TRUE(TvxAudioVoIP::PlaybackMuted()) << "muted before voice opened";
    a.Engine->ResetAudio();
    EXPECT_TRUE(TvxAudioVoIP::PlaybackMuted());
    a.Engine->SetAudioListenerMute(false);
    EXPECT_FALSE(TvxAudioVoIP::PlaybackMuted()) << "counted once across the reset";
    a.Engine->SetAudioListenerMute(true);
    a.Engine->CloseAudio();
    EXPECT_FALSE(TvxAudioVoIP::PlaybackMuted()) << "the voice ended while muted";
    EXPECT_TRUE(a.Engine->GetAudioListenerMute());
}

TEST_F(VoiceInTheMeeting, VoiceDoesNotStartWithoutItsSpeaker) {
    TVoicePeer& a = Join(u"cn=ada");
    a.Engine->OpenAudio(Recording(u"MicA"), u"{no-such-speaker}");
    EXPECT_EQ(3002, a.Failed);
    EXPECT_FALSE(a.Started);
}

// A speaks into a microphone that is a real capture stream of the sound server; the server relays the voice
// to B, whose loudspeaker plays it.
TEST_F(VoiceInTheMeeting, AToneIntoAsMicrophoneIsHeardFromBsLoudspeaker) {
    const String micA = Recording(u"MicA"), spkA = Playback(u"SpkA"), spkB = Playback(u"SpkB");
    ASSERT_FALSE(micA.empty());
    ASSERT_FALSE(spkB.empty());
    ToneIntoAsMicrophone();

    TVoicePeer& a = Join(u"cn=ada");
    TVoicePeer& b = Join(u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return a.Engine->Connected(tcpAudio) && b.Engine->Connected(tcpAudio); }));
    a.Engine->SetAudioProcessingOptions({}); // a steady tone is what noise reduction takes away
    a.Engine->SetAudioPTTKeyDown(true);
    a.Engine->OpenAudio(micA, spkA);
    b.Engine->OpenAudio({}, spkB);
    ASSERT_TRUE(a.Started) << a.Failed;
    ASSERT_TRUE(b.Started) << b.Failed;
    // Voice starts muted until its user unmutes; the server tells everyone.
    ASSERT_TRUE(WaitFor([&] { return a.Engine->GetUserAudioState(u"cn=ada") == asMuted; }));
    EXPECT_TRUE(a.Engine->GetAudioVoIP()->GetCapturePaused());
    a.Engine->SetUserAudioState(u"cn=ada", asUnmuted);
    ASSERT_TRUE(WaitFor([&] { return !a.Engine->GetAudioVoIP()->GetCapturePaused(); }));
    // B plays talkers as silence for its first 7 s.
    ASSERT_TRUE(RunUntil(
        [&] {
            return b.Engine->GetAudioVoIP()->GetProcessedFrames() > 400 &&
                   b.Engine->GetUserAudioStrength(u"cn=ada") > 0;
        },
        60000));
    EXPECT_EQ(asUnmuted, b.Engine->GetUserAudioState(u"cn=ada"));

    // B has no microphone: its own clock runs the loudspeaker's periods. Ten seconds of it, with no gap of
    // B's own longer than 60 ms; the gaps heard are reported (see the echo test below).
    TDoDudInstance* deviceB = b.Engine->GetAudioVoIP()->GetInstance();
    ASSERT_NE(nullptr, deviceB);
    deviceB->ResetPlaybackStatus();
    const std::string rec = Pulse->File("rec.wav");
    std::string recorderSaid;
    const int recorderExit = Pulse->Client({"timeout", "-s", "INT", "11", "parecord", "--latency-msec=20", "-d",
                                            "spkB.monitor", "--file-format=wav", "--rate=16000", "--channels=1", rec},
                                           &recorderSaid);
    const TDoDudPlaybackStatus played = deviceB->GetPlaybackStatus();
    const auto st = audiotest::SoxStat(rec);
    EXPECT_NEAR(440, st.RoughFrequency, 20);
    EXPECT_GT(st.RmsAmplitude, 0.05);
    const auto samples = audiotest::ReadWav(rec);
    ASSERT_GT(samples.size(), size_t(16000 * 10)) << "recorder's exit " << recorderExit << ": " << recorderSaid;
    const double level = audiotest::Rms(samples.data() + 16000, 16000 * 2);
    RecordProperty("longest_gap_ms", int(audiotest::LongestGapMs(samples, 16000, level)));
    RecordProperty("playback_underflows", played.Underflows);
    RecordProperty("playback_late_ms", played.LongestLateMs);
    RecordProperty("playback_gap_ms", played.LongestGapMs);
    EXPECT_LE(played.LongestGapMs, 60);

    // Muted again by its user, A stops capturing.
    a.Engine->SetUserAudioState(u"cn=ada", asMuted);
    ASSERT_TRUE(WaitFor([&] { return a.Engine->GetAudioVoIP()->GetCapturePaused(); }));
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUserAudioState(u"cn=ada") == asMuted; }));

    // Voice of a muted talker that still arrives is not played, unless the talker is hidden.
    std::vector<TBytes> voice;
    int toB = -1;
    for (const auto& c : Server.Connections())
        if (c.SessionType == 1 && c.Attached && !c.Closed) {
            if (c.DN == u"cn=ada")
                for (const auto& l : Server.Log(c.Id))
                    if (l.Incoming && l.Command == 1100) voice.push_back(l.Data);
            if (c.DN == u"cn=bob") toB = c.Id;
        }
    ASSERT_GE(voice.size(), size_t(50));
    voice.erase(voice.begin(), voice.end() - 50);
    // A second of A's voice, once a second.
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const auto replay = [&] {
        if (std::chrono::steady_clock::now() - last < std::chrono::seconds(1)) return;
        last = std::chrono::steady_clock::now();
        for (const TBytes& p : voice)
            Server.Send(toB, 1100, p);
    };
    ASSERT_TRUE(RunUntil(
        [&] {
            replay();
            return b.Engine->GetUserAudioStrength(u"cn=ada") == 0;
        },
        20000));
    a.Engine->SetSelfUserKinds({ukWeb, ukHidden});
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUsers().GetKind(u"cn=ada").Contains(ukHidden); }));
    ASSERT_TRUE(RunUntil(
        [&] {
            replay();
            return b.Engine->GetUserAudioStrength(u"cn=ada") > 0;
        },
        20000));
}

// The server mutes and unmutes the own microphone (1105); others learn the devices voice runs on (1110).
TEST_F(VoiceInTheMeeting, TheServerSwitchesTheOwnMicrophoneAndOthersSeeTheDevices) {
    TVoicePeer& b = Join(u"cn=bob");
    TVoicePeer& a = Speaking(u"cn=ada", Playback(u"SpkA"));
    const int data = DataConnection(u"cn=ada");
    ASSERT_GE(data, 0);
    a.OwnStates.clear();
    const auto send = [&](int32_t lValue) {
        TvxExtensibleStringSetter w;
        w.SetInteger(1204, lValue);
        Server.Send(data, 1105, w.ToByteArray());
    };
    send(0);
    ASSERT_TRUE(WaitFor([&] { return !a.Capturing(); }));
    EXPECT_EQ(asMuted, a.Engine->GetUserAudioState(u"cn=ada"));
    send(7); // changes nothing
    send(1);
    ASSERT_TRUE(WaitFor([&] { return a.Capturing(); }));
    EXPECT_EQ((std::vector<TAudioState>{asMuted, asUnmuted}), a.OwnStates);

    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUserAudioRecordingDevice(u"cn=ada") == Recording(u"MicA"); }));
    EXPECT_EQ(Playback(u"SpkA"), b.Engine->GetUserAudioPlaybackDevice(u"cn=ada"));
    const TConferenceUserAudioDevices* devices = b.Engine->GetUserAudioPlaybackDevices(u"cn=ada");
    ASSERT_NE(nullptr, devices);
    EXPECT_GE(devices->Count(), 2); // SpkA and SpkB
}

// The speaker in use goes away while its user speaks: voice moves to the speaker that is left, starts again
// with capture running, and the application is told both speakers.
TEST_F(VoiceInTheMeeting, RemovingTheSpeakerInUseMovesVoiceToTheOtherOne) {
    std::string index;
    ASSERT_EQ(0, Pulse->Client({"pactl", "load-module", "module-null-sink", "sink_name=spkC",
                                "sink_properties=device.description=SpkC"},
                               &index));
    ASSERT_TRUE(RunUntil(
        [&] {
            AudioMixerDeviceManager().Initialize();
            return !Playback(u"SpkC").empty();
        },
        20000));
    const String spkC = Playback(u"SpkC");
    TVoicePeer& a = Speaking(u"cn=ada", spkC);
    ASSERT_EQ(1, a.Starts);

    index.erase(index.find_last_not_of(" \n") + 1);
    ASSERT_EQ(0, Pulse->Client({"pactl", "unload-module", index}));
    ASSERT_TRUE(WaitFor([&] { return !a.Changes.empty(); }));
    EXPECT_EQ(dsRemoved, a.Changes[0].State);
    EXPECT_EQ(spkC, a.Changes[0].Before);
    EXPECT_FALSE(a.Changes[0].After.empty());
    EXPECT_NE(spkC, a.Changes[0].After);
    EXPECT_EQ(a.Changes[0].After, a.Engine->GetAudioDestinationDeviceId());
    EXPECT_EQ(2, a.Starts);
    EXPECT_TRUE(a.Capturing());
}

// A speaker plugged in while its user speaks takes voice over: voice starts again with capture running, and
// the application is told the speaker before and after.
TEST_F(VoiceInTheMeeting, APluggedInSpeakerTakesVoiceOver) {
    const String spkA = Playback(u"SpkA");
    TVoicePeer& a = Speaking(u"cn=ada", spkA);
    ASSERT_EQ(1, a.Starts);
    ASSERT_EQ(0, Pulse->Client({"pactl", "load-module", "module-null-sink", "sink_name=spkC",
                                "sink_properties=device.description=SpkC"}));
    ASSERT_TRUE(WaitFor([&] { return !a.Changes.empty(); }));
    EXPECT_EQ(dsAdded, a.Changes[0].State);
    EXPECT_EQ(spkA, a.Changes[0].Before);
    EXPECT_EQ(Playback(u"SpkC"), a.Changes[0].After);
    EXPECT_EQ(a.Changes[0].After, a.Engine->GetAudioDestinationDeviceId());
    EXPECT_EQ(2, a.Starts);
    EXPECT_TRUE(a.Capturing());
}

// Voice that piles up behind a busy receiver: a talker with more than 1500 ms waiting loses all of it and
// its jitter buffer restarts, one with less is played.
TEST_F(VoiceInTheMeeting, ATalkersBacklogBeyond1500MsIsDropped) {
    ASSERT_TRUE(LoadOpusLibrary());
    TVoicePeer& b = Join(u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return b.Engine->Connected(tcpAudio); }));
    int toB = -1;
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& c : Server.Connections())
            if (c.SessionType == 1 && c.Attached && !c.Closed && c.DN == u"cn=bob") toB = c.Id;
        return toB >= 0;
    }));
    // Packets of one 20 ms frame each, from talkers no participant is.
    const auto talker = [](uint32_t lId, int lFrames) {
        TvxAudioEncoderOpus encoder(16000, 1, emVoIP);
        const std::vector<int16_t> tone = audiotest::Tone(440, 0.5, 16000, cVoIPFrameSamples * lFrames);
        std::vector<TBytes> packets;
        for (int i = 0; i < lFrames; ++i) {
            uint32_t word = 0;
            int len = 0;
            EncodeCompactCardinal(lId, word, len);
            TBytes p;
            for (int k = 0; k < len; ++k)
                p.push_back(uint8_t(word >> (8 * k)));
            uint8_t coded[255];
            const int32_t n = encoder.EncodeFrame(&tone[size_t(i) * cVoIPFrameSamples], cVoIPFrameSamples, coded, 255);
            p.push_back(uint8_t(n));
            p.insert(p.end(), coded, coded + n);
            packets.push_back(p);
        }
        return packets;
    };
    const std::vector<TBytes> shortOne = talker(900, 50), longOne = talker(901, 100); // 1000 and 2000 ms
    const size_t burst = shortOne.size() + longOne.size();
    // The voice engine's start holds B's audio lock, so B's session queues everything that arrives meanwhile.
    bool queued = false;
    b.Engine->OnAudioStarted = [&](TObject*) {
        for (const auto* packets : {&shortOne, &longOne})
            for (const TBytes& p : *packets)
                Server.Send(toB, 1100, p);
        TvxTCPSession* session = b.Engine->GetTCPSession(tcpAudio);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // One packet may already be out of the queue, waiting for the lock.
        while (!(queued = session && size_t(session->InCount(1100)) + 1 >= burst) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    b.Engine->OpenAudio({}, Playback(u"SpkB"));
    ASSERT_TRUE(queued);
    TvxAudioVoIP* voip = b.Engine->GetAudioVoIP();
    ASSERT_NE(nullptr, voip);
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetTCPSession(tcpAudio)->InCount(1100) == 0; }));
    EXPECT_EQ(1, voip->GetChannelCount()) << "only the talker with 1000 ms waiting is played";
}

// The meeting's recorder gets what is played while recording mixing is on, and nothing before.
TEST_F(VoiceInTheMeeting, TheRecorderGetsTheMixWhileMixingIsOn) {
    Pulse->Background({"paplay", "--latency-msec=20", "-d", "mouthA", ToneFile()}, "mouth.log");
    TVoicePeer& b = Join(u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return b.Engine->Connected(tcpAudio); }));
    b.Engine->OpenAudio({}, Playback(u"SpkB"));
    ASSERT_TRUE(b.Started) << b.Failed;
    std::mutex lock;
    std::vector<int16_t> recorded;
    b.Engine->SetRecorderAudioSink([&](const int16_t* lSamples, int32_t lCount) {
        std::lock_guard g(lock);
        recorded.insert(recorded.end(), lSamples, lSamples + lCount);
    });
    TVoicePeer& a = Speaking(u"cn=ada", Playback(u"SpkA"));
    ASSERT_TRUE(a.Capturing());
    // B plays talkers as silence for its first 7 s.
    ASSERT_TRUE(RunUntil([&] { return b.Engine->GetUserAudioStrength(u"cn=ada") > 0; }, 60000));
    {
        std::lock_guard g(lock);
        EXPECT_TRUE(recorded.empty()) << "mixing is off";
    }
    b.Engine->DoAudioStartMixing();
    const auto loud = [&] {
        std::lock_guard g(lock);
        return recorded.size() >= 16000 && audiotest::Rms(&recorded[recorded.size() - 16000], 16000) > 1000;
    };
    EXPECT_TRUE(RunUntil(loud, 30000)) << recorded.size() << " samples";
    b.Engine->DoAudioStopMixing();
    b.Engine->SetRecorderAudioSink(nullptr);
}

// Ten seconds of A's tone at B's loudspeaker, through the meeting server; B's microphone hears that
// loudspeaker, and B's echo canceller keeps it out of what B sends.
TEST_F(VoiceInTheMeeting, AIsHeardAtBAndBsEchoIsCancelledFromWhatBSends) {
    ToneIntoAsMicrophone();
    TVoicePeer& b = Join(u"cn=bob");
    ASSERT_TRUE(WaitFor([&] { return b.Engine->Connected(tcpAudio); }));
    b.Engine->SetAudioProcessingOptions({apoAcousticEchoCancellation});
    b.Engine->SetAudioPTTKeyDown(true);
    b.Engine->OpenAudio(Recording(u"MicB"), Playback(u"SpkB"));
    ASSERT_TRUE(b.Started) << b.Failed;
    ASSERT_TRUE(WaitFor([&] { return b.Engine->GetUserAudioState(u"cn=bob") == asMuted; }));
    b.Engine->SetUserAudioState(u"cn=bob", asUnmuted);
    ASSERT_TRUE(WaitFor([&] { return b.Capturing(); }));
    TVoicePeer& a = Speaking(u"cn=ada", Playback(u"SpkA"));
    ASSERT_TRUE(a.Capturing());
    // B plays talkers as silence for its first 350 frames (7 s); then its canceller has 150 frames (3 s) of
    // A's tone to learn the echo path.
    ASSERT_TRUE(RunUntil([&] { return b.Engine->GetUserAudioStrength(u"cn=ada") > 0; }, 60000));
    const int32_t heardFrom = std::max(b.Engine->GetAudioVoIP()->GetProcessedFrames(), 350);
    ASSERT_TRUE(RunUntil([&] { return b.Engine->GetAudioVoIP()->GetProcessedFrames() > heardFrom + 150; }, 60000));
    const int fromA = AudioConnection(u"cn=ada"), fromB = AudioConnection(u"cn=bob");
    ASSERT_GE(fromA, 0);
    ASSERT_GE(fromB, 0);
    const size_t sentByA = SentVoice(fromA).size(), sentByB = SentVoice(fromB).size();
    TDoDudInstance* deviceB = b.Engine->GetAudioVoIP()->GetInstance();
    ASSERT_NE(nullptr, deviceB);
    deviceB->ResetPlaybackStatus();

    const std::string rec = Pulse->File("rec.wav");
    std::string recorderSaid;
    const int recorderExit = Pulse->Client({"timeout", "-s", "INT", "11", "parecord", "--latency-msec=20", "-d",
                                            "spkB.monitor", "--file-format=wav", "--rate=16000", "--channels=1", rec},
                                           &recorderSaid);
    const TDoDudPlaybackStatus played = deviceB->GetPlaybackStatus();
    std::vector<TBytes> voiceA = SentVoice(fromA), voiceB = SentVoice(fromB);
    voiceA.erase(voiceA.begin(), voiceA.begin() + std::ptrdiff_t(std::min(sentByA, voiceA.size())));
    voiceB.erase(voiceB.begin(), voiceB.begin() + std::ptrdiff_t(std::min(sentByB, voiceB.size())));

    const auto samples = audiotest::ReadWav(rec);
    ASSERT_GT(samples.size(), size_t(16000 * 10)) << "recorder's exit " << recorderExit << ": " << recorderSaid;
    EXPECT_NEAR(440, audiotest::DominantFrequency(samples.data() + 16000, 16000 * 9, 16000, 100, 1000, 2), 2);
    const double level = audiotest::Rms(samples.data() + 16000, 16000 * 2);
    EXPECT_GT(level, 1000);
    // What B's loudspeaker plays has gaps where the sound server or a player stalls, which on a loaded machine
    // they do now and then: the longest gap, the server's finding B's stream empty and B's engine's worst
    // lateness are reported. What is bounded is the silence B's own engine put into its loudspeaker by being
    // late: no gap longer than 60 ms.
    RecordProperty("longest_gap_ms", int(audiotest::LongestGapMs(samples, 16000, level)));
    RecordProperty("playback_underflows", played.Underflows);
    RecordProperty("playback_late_ms", played.LongestLateMs);
    RecordProperty("playback_gap_ms", played.LongestGapMs);
    EXPECT_LE(played.LongestGapMs, 60);

    // A sent a frame every 20 ms; B's frames left out by discontinuous transmission count as silence.
    const TVoiceEnergy tone = DecodeVoice(voiceA), echo = DecodeVoice(voiceB);
    EXPECT_GE(tone.Frames, 500) << "A sends a frame every 20 ms";
    // The player feeding A's microphone and A's capture both stall now and then on a loaded machine; a gap
    // in what A sends is a few quiet frames then, while a broken capture path sends mostly quiet ones.
    RecordProperty("quiet_frames_sent", tone.QuietFrames);
    EXPECT_LE(tone.QuietFrames, tone.Frames / 20) << "A's voice has gaps";
    const double toneRms = std::sqrt(tone.SumOfSquares / (double(tone.Frames) * cVoIPFrameSamples));
    const double echoRms = std::sqrt(echo.SumOfSquares / (double(tone.Frames) * cVoIPFrameSamples));
    ASSERT_GT(toneRms, 1000);
    const double attenuation = 20 * std::log10(toneRms / std::max(echoRms, 1.0));
    RecordProperty("echo_attenuation_db", int(attenuation));
    EXPECT_GE(attenuation, 15) << "echo " << echoRms << " tone " << toneRms;
}

// The voice quality follows the audio session: a packet that leaves with little voice waiting before it
// raises the quality a step, up to 7; while the session cannot send, each packet lowers it a step, down to 0.
TEST_F(VoiceInTheMeeting, TheQualityStepsWithTheVoiceWaitingInTheAudioSession) {
    ToneIntoAsMicrophone();
    TVoicePeer& a = Speaking(u"cn=ada", Playback(u"SpkA"));
    ASSERT_TRUE(WaitFor([&] { return a.Engine->GetAudioCodecQuality() == 7; }));
    TvxTCPSession* session = a.Engine->GetTCPSession(tcpAudio);
    ASSERT_NE(nullptr, session);
    // A bandwidth test holds the session's ordinary commands back; with a filler of its owner's waiting, the
    // writer sends no filler of its own either.
    session->SetTest(true);
    session->OutData(TBytes{0}, 1);
    ASSERT_TRUE(WaitFor([&] { return a.Engine->GetAudioCodecQuality() == 0; }));
    EXPECT_GE(session->OutCount(1100), 6) << "more than 100 ms of voice waits";
    const int fromA = AudioConnection(u"cn=ada");
    ASSERT_GE(fromA, 0);
    const size_t received = SentVoice(fromA).size();
    session->SetTest(false);
    ASSERT_TRUE(WaitFor([&] { return a.Engine->GetAudioCodecQuality() == 7; }));
    // What waited reaches the server once the session sends again.
    EXPECT_TRUE(WaitFor([&] { return SentVoice(fromA).size() >= received + 6; }));
}

// A proxy's voice engine plays nothing itself: every talker's frames go to its owner, 50 times a second.
TEST_F(VoiceInTheMeeting, AProxyEngineHandsEachTalkersFramesToItsOwner) {
    ToneIntoAsMicrophone();
    TVoicePeer& p = Join(u"cn=proxy");
    ASSERT_TRUE(WaitFor([&] { return p.Engine->Connected(tcpAudio); }));
    // Shared with the engine's thread, which may outlive this test's body when an assertion ends it early.
    struct THeard {
        std::mutex Lock;
        std::map<int32_t, double> Loudest; // by talker
    };
    auto heard = std::make_shared<THeard>();
    p.Engine->OpenAudioForProxy([heard](TObject*, const std::vector<std::vector<int16_t>>& lChannels,
                                        const TvxAudioChannelIDArray& lIds, int32_t lCount, bool) {
        std::lock_guard g(heard->Lock);
        for (int32_t i = 0; i < lCount; ++i) {
            double& l = heard->Loudest[lIds[size_t(i)]];
            l = std::max(l, audiotest::Rms(lChannels[size_t(i)].data(), cVoIPFrameSamples));
        }
    });
    TvxAudioVoIP* proxy = p.Engine->GetAudioVoIP();
    ASSERT_NE(nullptr, proxy);
    EXPECT_TRUE(proxy->IsStarted());
    EXPECT_EQ(nullptr, proxy->GetInstance()) << "no sound device of its own";
    TVoicePeer& a = Speaking(u"cn=ada", Playback(u"SpkA"));
    const int32_t talker = a.Engine->GetSelfUID();
    EXPECT_TRUE(RunUntil(
        [&] {
            std::lock_guard g(heard->Lock);
            return heard->Loudest[talker] > 1000;
        },
        30000));
    p.Engine->CloseAudio();
    std::lock_guard g(heard->Lock);
    EXPECT_EQ(1u, heard->Loudest.size()) << "only A talks";
}

} // namespace
