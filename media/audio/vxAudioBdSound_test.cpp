#include "media/audio/vxAudioBdSound.h"

#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "testing/AudioTestSupport.h"
#include "testing/SpeechSound.h"

namespace {

// The microphone's echo of a far end: 40 ms later, 6 dB down and slightly smeared, as a loudspeaker and a room
// give it.
std::vector<int16_t> EchoOf(const std::vector<int16_t>& lFar) {
    std::vector<int16_t> nearEnd(lFar.size());
    const size_t delay = cAecRate * 40 / 1000;
    for (size_t i = delay + 1; i < lFar.size(); ++i)
        nearEnd[i] = int16_t(0.35 * lFar[i - delay] + 0.15 * lFar[i - delay - 1]);
    return nearEnd;
}

std::vector<int16_t> Cancelled(TEchoCanceller& lCanceller, const std::vector<int16_t>& lNear,
                               const std::vector<int16_t>& lFar) {
    std::vector<int16_t> out(lNear.size());
    for (size_t off = 0; off + cAecFrame <= lNear.size(); off += cAecFrame)
        lCanceller.Process(&lNear[off], &lFar[off], &out[off]);
    return out;
}

// How far the echo in samples [lFrom, lTo) was brought down, in dB.
double ReductionDb(const std::vector<int16_t>& lNear, const std::vector<int16_t>& lOut, size_t lFrom, size_t lTo) {
    double in = 0, out = 0;
    for (size_t i = lFrom; i < lTo; ++i) {
        in += double(lNear[i]) * lNear[i];
        out += double(lOut[i]) * lOut[i];
    }
    return 10 * std::log10(in / std::max(out, 1.0));
}

// The echo reduction of a canceller over the last half of 12 s of a talk.
double EchoReturnLossEnhancement(TEchoCanceller& lCanceller) {
    const size_t total = cAecRate * 12;
    const auto far = audiotest::Speech(total);
    const auto nearEnd = EchoOf(far);
    lCanceller.SetDelayMs(40);
    return ReductionDb(nearEnd, Cancelled(lCanceller, nearEnd, far), total / 2, total);
}

// The libraries the running program asked the dynamic linker for before it could start (its DT_NEEDED list).
std::vector<std::string> NeededLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* lInfo, size_t, void* lData) {
            auto& out = *static_cast<std::vector<std::string>*>(lData);
            for (int i = 0; i < lInfo->dlpi_phnum; ++i) {
                if (lInfo->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
                const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(lInfo->dlpi_addr + lInfo->dlpi_phdr[i].p_vaddr);
                const char* strtab = nullptr;
                for (const auto* d = dyn; d->d_tag != DT_NULL; ++d)
                    if (d->d_tag == DT_STRTAB) strtab = reinterpret_cast<const char*>(d->d_un.d_ptr);
                for (const auto* d = dyn; strtab && d->d_tag != DT_NULL; ++d)
                    if (d->d_tag == DT_NEEDED) out.emplace_back(strtab + d->d_un.d_val);
            }
            return 1; // the first object is the program itself
        },
        &names);
    return names;
}

// Points the back-ends at other files for one test and back.
struct TAecLibraries {
    explicit TAecLibraries(const String& lWebRtc, const String& lSpeex) {
        SetAecLibraryName(TAecBackend::WebRtc, lWebRtc);
        SetAecLibraryName(TAecBackend::Speex, lSpeex);
    }
    ~TAecLibraries() {
        SetAecLibraryName(TAecBackend::WebRtc, cWebRtcLibraryName);
        SetAecLibraryName(TAecBackend::Speex, cSpeexLibraryName);
        LoadDoDUDLibrary();
    }
};

} // namespace

TEST(EchoCanceller, TheProgramStartsWithoutItsLibraries) {
    const auto needed = NeededLibraries();
    ASSERT_FALSE(needed.empty()); // the list was found
    for (const auto& n : needed) {
        EXPECT_EQ(std::string::npos, n.find("webrtc")) << n;
        EXPECT_EQ(std::string::npos, n.find("speex")) << n;
    }
}

TEST(EchoCancellerBinding, FallsBackToSpeexWithoutWebRtc) {
    {
        TAecLibraries absent(u"libwebrtc-absent.so.1", cSpeexLibraryName);
        EXPECT_EQ(nullptr, CreateEchoCanceller(TAecBackend::WebRtc));
        LoadDoDUDLibrary();
        EXPECT_EQ(TAecBackend::Speex, DoDUDBackend());
        auto c = CreateDoDUDEchoCanceller();
        ASSERT_NE(nullptr, c);
        EXPECT_EQ(TAecBackend::Speex, c->Backend());
    }
    {
        TAecLibraries absent(u"libwebrtc-absent.so.1", u"libspeexdsp-absent.so.1");
        LoadDoDUDLibrary();
        EXPECT_FALSE(IsDoDUDLoaded());
        EXPECT_EQ(nullptr, CreateDoDUDEchoCanceller());
        std::unique_ptr<TvxAudioDeviceList> none(vxGetAudioDevices(1));
        EXPECT_EQ(0, none->GetCount());
    }
    EXPECT_EQ(TAecBackend::WebRtc, DoDUDBackend());
}

TEST(EchoCancellerBinding, ACancellerOutlivesARenamedLibrary) {
    auto c = CreateEchoCanceller(TAecBackend::Speex);
    ASSERT_NE(nullptr, c);
    TAecLibraries absent(u"libwebrtc-absent.so.1", u"libspeexdsp-absent.so.1");
    EXPECT_EQ(nullptr, CreateEchoCanceller(TAecBackend::Speex));
    std::vector<int16_t> frame(cAecFrame, 100), out(cAecFrame);
    c->Process(frame.data(), frame.data(), out.data()); // still bound to the library it was made from
}

TEST(EchoCanceller, RemovesADelayedAttenuatedEcho) {
    for (TAecBackend b : {TAecBackend::WebRtc, TAecBackend::Speex}) {
        auto c = CreateEchoCanceller(b);
        ASSERT_NE(nullptr, c);
        const double erle = EchoReturnLossEnhancement(*c);
        const char* name = b == TAecBackend::WebRtc ? "webrtc" : "speex";
        std::cout << "[ measured ] echo reduction of " << name << ": " << erle << " dB\n";
        ::testing::Test::RecordProperty(std::string("erle_db_") + name, std::to_string(erle));
        EXPECT_GE(erle, 15.0) << name;
    }
}

// While the loudspeaker has played nothing there is no echo: the talker comes out exactly as the chain without
// echo cancellation gives it, with noise reduction and the microphone control still at work. (The canceller's
// first second, in which it gets ready, is a silent one here, as a meeting's start mostly is.)
TEST(EchoCanceller, WhileNothingPlaysTheTalkerPassesAsWithoutEchoCancellation) {
    auto talker = audiotest::Speech(cAecRate * 4);
    talker.insert(talker.begin(), cAecRate, 0);
    const std::vector<int16_t> silence(talker.size(), 0);
    std::vector<int16_t> outs[2];
    for (bool aec : {false, true}) {
        auto c = CreateEchoCanceller(TAecBackend::WebRtc);
        ASSERT_NE(nullptr, c);
        c->SetNoiseReduction(true, 4);
        c->SetMicControl(true);
        c->SetAecEnabled(aec);
        outs[aec] = Cancelled(*c, talker, silence);
    }
    EXPECT_GT(audiotest::Rms(outs[1].data(), outs[1].size()), 1000);
    EXPECT_TRUE(outs[0] == outs[1]);
}

// A far end that talks after seconds of silence, longer than any echo path, is cancelled from its first
// syllable as well as by a canceller that ran all along: one that heard, in place of the silence, a hiss whose
// echo rounds to nothing. Before its first talk the canceller has had nothing to learn from; before its second
// it keeps what it learnt in the first. An echo 40 dB down counts as gone.
TEST(EchoCanceller, ATalkAfterALongSilenceIsCancelledAsByACancellerThatRanThrough) {
    struct TCase {
        const char* Name;
        size_t TalkBefore;
    };
    const size_t talk = cAecRate * 4, pause = cAecRate * 7;
    for (const TCase& t : {TCase{"first talk", 0}, TCase{"talk again", talk}}) {
        double reduction[2][4];
        for (bool hiss : {false, true}) {
            auto far = audiotest::Speech(int(t.TalkBefore + talk));
            far.insert(far.begin() + std::ptrdiff_t(t.TalkBefore), pause, 0);
            for (size_t i = t.TalkBefore; hiss && i < t.TalkBefore + pause; ++i)
                far[i] = i % 2 ? 1 : -1;
            const auto nearEnd = EchoOf(far);
            auto c = CreateEchoCanceller(TAecBackend::WebRtc);
            ASSERT_NE(nullptr, c);
            c->SetDelayMs(40);
            c->SetMicControl(true);
            const auto out = Cancelled(*c, nearEnd, far);
            for (int w = 0; w < 4; ++w) {
                const size_t from = t.TalkBefore + pause + size_t(w) * cAecRate / 2;
                reduction[hiss][w] = ReductionDb(nearEnd, out, from, from + cAecRate / 2);
            }
        }
        for (int w = 0; w < 4; ++w) {
            std::cout << "[ measured ] " << t.Name << ", " << w * 0.5 << " s in: " << reduction[0][w] << " dB ("
                      << reduction[1][w] << " dB running through)\n";
            EXPECT_GE(reduction[0][w], std::min(reduction[1][w], 40.0) - 1) << t.Name << ", " << w * 0.5 << " s in";
        }
    }
}

// A talk after digital silence from the microphone (a device muted at its switch), long enough for the chain to
// skip the silent frames it has settled on, comes out sample for sample as from a chain that ran every frame,
// with each noise level, with and without the microphone control, and also after a silence that ends before
// the skipping starts. The silence itself comes out silent.
TEST(EchoCanceller, ATalkAfterDigitalSilenceComesOutAsFromAChainThatRanEveryFrame) {
    const auto talk = audiotest::Speech(cAecRate * 3);
    for (const size_t silentFrames : {size_t(300), size_t(1000), size_t(1777)}) // 6, 20 and 35.5 s
        for (int level = 0; level <= 4; ++level)
            for (bool micControl : {false, true}) {
                SCOPED_TRACE(testing::Message() << silentFrames << " silent frames, noise level " << level
                                                << (micControl ? ", microphone control" : ""));
                std::vector<int16_t> nearEnd(silentFrames * cAecFrame, 0);
                nearEnd.insert(nearEnd.end(), talk.begin(), talk.end());
                const std::vector<int16_t> farEnd(nearEnd.size(), 0);
                std::vector<int16_t> outs[2];
                for (bool skip : {false, true}) {
                    auto c = CreateEchoCanceller(TAecBackend::WebRtc);
                    ASSERT_NE(nullptr, c);
                    c->SetNoiseReduction(level > 0, level);
                    c->SetMicControl(micControl);
                    c->SetSkipSettledSilence(skip);
                    outs[skip] = Cancelled(*c, nearEnd, farEnd);
                }
                const size_t talkFrom = silentFrames * cAecFrame;
                EXPECT_TRUE(std::all_of(outs[1].begin(), outs[1].begin() + std::ptrdiff_t(talkFrom),
                                        [](int16_t v) { return v == 0; }));
                EXPECT_GT(audiotest::Rms(&outs[1][talkFrom], talk.size()), 300);
                EXPECT_TRUE(outs[0] == outs[1]);
            }
}

TEST(EchoCanceller, SwitchedOffPassesTheMicrophone) {
    auto c = CreateEchoCanceller(TAecBackend::Speex);
    ASSERT_NE(nullptr, c);
    c->SetAecEnabled(false);
    EXPECT_FALSE(c->GetAecEnabled());
    const auto tone = audiotest::Tone(500, 0.3, cAecRate, cAecFrame * 50);
    std::vector<int16_t> out(tone.size());
    for (size_t off = 0; off < tone.size(); off += cAecFrame)
        c->Process(&tone[off], &tone[off], &out[off]);
    // Without cancellation the microphone's tone stays (the far end is the same tone).
    EXPECT_GT(audiotest::Rms(&out[cAecFrame * 25], cAecFrame * 25), 0.5 * audiotest::Rms(&tone[0], tone.size()));
}

// The microphone control is a gain the canceller applies itself: a quiet talker is lifted within seconds,
// and with the control off is passed at its own level. A control that only recommends a microphone volume
// changes nothing here, as nothing on this device side applies one.
TEST(EchoCanceller, TheMicrophoneControlLiftsAQuietTalker) {
    for (TAecBackend b : {TAecBackend::WebRtc, TAecBackend::Speex}) {
        const char* name = b == TAecBackend::WebRtc ? "webrtc" : "speex";
        auto quiet = audiotest::Speech(cAecRate * 12);
        for (int16_t& s : quiet)
            s = int16_t(s / 30); // about 30 dB below a normal talker
        const std::vector<int16_t> silence(cAecFrame, 0);
        const size_t last = quiet.size() - size_t(cAecRate) * 2;
        for (bool on : {false, true}) {
            auto c = CreateEchoCanceller(b);
            ASSERT_NE(nullptr, c);
            c->SetNoiseReduction(false, 0);
            c->SetMicControl(on);
            std::vector<int16_t> out(quiet.size());
            for (size_t off = 0; off + cAecFrame <= quiet.size(); off += cAecFrame)
                c->Process(&quiet[off], silence.data(), &out[off]);
            const double gain = 20 * std::log10(audiotest::Rms(&out[last], out.size() - last) /
                                                audiotest::Rms(&quiet[last], quiet.size() - last));
            if (on)
                EXPECT_GE(gain, 6) << name;
            else
                EXPECT_NEAR(0, gain, 1.5) << name;
        }
    }
}

TEST(EchoCancellerBinding, LoadsTheFirstBackendThatWorks) {
    LoadDoDUDLibrary({});
    EXPECT_FALSE(IsDoDUDLoaded()); // as a missing library: unusable, no devices, no defaults
    std::unique_ptr<TvxAudioDeviceList> none(vxGetAudioDevices(0));
    EXPECT_EQ(0, none->GetCount());
    EXPECT_EQ(u"", GetDefaultPlaybackDeviceId());
    EXPECT_EQ(nullptr, CreateDoDUDEchoCanceller());

    LoadDoDUDLibrary({TAecBackend::None, TAecBackend::Speex});
    EXPECT_TRUE(IsDoDUDLoaded());
    EXPECT_EQ(TAecBackend::Speex, DoDUDBackend());
    auto c = CreateDoDUDEchoCanceller();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(TAecBackend::Speex, c->Backend());

    LoadDoDUDLibrary();
    EXPECT_EQ(TAecBackend::WebRtc, DoDUDBackend());
    UnloadDoDUDLibrary();
    EXPECT_FALSE(IsDoDUDLoaded());
    LoadDoDUDLibrary();
}
