// Two back-ends behind one interface: webrtc-audio-processing (echo canceller, noise suppressor and gain
// control) and speexdsp's echo canceller and preprocessor as the fallback. Both run in 10 ms steps. Each
// library is loaded by name at its first use, so a machine without one of them still starts and falls back
// to the other; their headers only give the bound functions' types.
#include "platform/aec/EchoCanceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/rtl/DynLibs.h"

namespace {

const int cStep = cAecRate / 100; // 10 ms

// The library handle stays open while a canceller made from it lives: each holds its back-end's bindings.
class TLibrary {
  public:
    explicit TLibrary(HMODULE lHandle) : FHandle(lHandle) {}
    ~TLibrary() { FreeLibrary(FHandle); }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    template <typename T> bool Bind(T& lFn, const char* lName) {
        lFn = reinterpret_cast<T>(GetProcAddress(FHandle, lName));
        return lFn != nullptr;
    }

  private:
    HMODULE FHandle;
};

// Through the system's library search first, then beside the program, as the program's other run-time
// libraries are found.
std::shared_ptr<TLibrary> OpenLibrary(const String& lName) {
    HMODULE h = LoadLibrary(lName);
    if (!h && lName.find(u'/') == String::npos) h = LoadLibrary(ExtractFilePath(GetModuleFileName()) + lName);
    return h ? std::make_shared<TLibrary>(h) : nullptr;
}

using TApmCreate = webrtc::AudioProcessing* (*)(const webrtc::Config&);

struct TWebRtcApi {
    std::shared_ptr<TLibrary> Library;
    TApmCreate Create = nullptr;
    // The library tells its configuration options apart by the address of a variable it keeps for each option.
    void* DelayAgnosticKey = nullptr;
    void* ExperimentalAgcKey = nullptr;
};

// The library whose canceller this thread is configuring.
thread_local const TWebRtcApi* tConfiguring = nullptr;

// A configuration option's key as the library knows it. The headers would give this program a variable of its
// own for each option, whose address the library (loaded at run time) has never seen: the option would be
// dropped without a word and its default used.
template <void* TWebRtcApi::*Key> void* OptionKey() {
    static char unknown; // the library has no such option: it is left at its default
    return tConfiguring && tConfiguring->*Key ? tConfiguring->*Key : &unknown;
}

struct TSpeexApi {
    std::shared_ptr<TLibrary> Library;
    decltype(&::speex_echo_state_init) echo_state_init = nullptr;
    decltype(&::speex_echo_state_destroy) echo_state_destroy = nullptr;
    decltype(&::speex_echo_ctl) echo_ctl = nullptr;
    decltype(&::speex_echo_cancellation) echo_cancellation = nullptr;
    decltype(&::speex_preprocess_state_init) preprocess_state_init = nullptr;
    decltype(&::speex_preprocess_state_destroy) preprocess_state_destroy = nullptr;
    decltype(&::speex_preprocess_ctl) preprocess_ctl = nullptr;
    decltype(&::speex_preprocess_run) preprocess_run = nullptr;
};

bool BindAll(TLibrary& lib, TWebRtcApi& api) {
    // The option keys are looked up as well; a library without one of them runs that option at its default.
    lib.Bind(api.DelayAgnosticKey, "_ZZN6webrtc6Config10identifierINS_13DelayAgnosticEEEPvvE14id_placeholder");
    lib.Bind(api.ExperimentalAgcKey, "_ZZN6webrtc6Config10identifierINS_15ExperimentalAgcEEEPvvE14id_placeholder");
    // The only function of the library called by name; everything else is reached through its objects.
    return lib.Bind(api.Create, "_ZN6webrtc15AudioProcessing6CreateERKNS_6ConfigE");
}

bool BindAll(TLibrary& lib, TSpeexApi& api) {
    return lib.Bind(api.echo_state_init, "speex_echo_state_init") &&
           lib.Bind(api.echo_state_destroy, "speex_echo_state_destroy") && lib.Bind(api.echo_ctl, "speex_echo_ctl") &&
           lib.Bind(api.echo_cancellation, "speex_echo_cancellation") &&
           lib.Bind(api.preprocess_state_init, "speex_preprocess_state_init") &&
           lib.Bind(api.preprocess_state_destroy, "speex_preprocess_state_destroy") &&
           lib.Bind(api.preprocess_ctl, "speex_preprocess_ctl") && lib.Bind(api.preprocess_run, "speex_preprocess_run");
}

// One back-end's library: loaded once (usable or not) until its name changes. A missing function counts the
// whole library as absent.
template <typename TApi> class TBinding {
  public:
    explicit TBinding(const char16_t* lName) : FName(lName) {}
    std::shared_ptr<const TApi> Get() {
        std::lock_guard g(FLock);
        if (!FTried) {
            FTried = true;
            auto api = std::make_shared<TApi>();
            api->Library = OpenLibrary(FName);
            if (api->Library && BindAll(*api->Library, *api)) FApi = std::move(api);
        }
        return FApi;
    }
    String Name() {
        std::lock_guard g(FLock);
        return FName;
    }
    void SetName(const String& lName) {
        std::lock_guard g(FLock);
        FName = lName;
        FApi.reset();
        FTried = false;
    }

  private:
    std::mutex FLock;
    String FName;
    std::shared_ptr<const TApi> FApi;
    bool FTried = false;
};

} // namespace

// The options this program sets carry the library's own keys.
namespace webrtc {
template <> Config::OptionIdentifier Config::identifier<DelayAgnostic>() {
    return OptionKey<&TWebRtcApi::DelayAgnosticKey>();
}
template <> Config::OptionIdentifier Config::identifier<ExperimentalAgc>() {
    return OptionKey<&TWebRtcApi::ExperimentalAgcKey>();
}
} // namespace webrtc

namespace {

TBinding<TWebRtcApi> gWebRtc(cWebRtcLibraryName);
TBinding<TSpeexApi> gSpeex(cSpeexLibraryName);

// A second-order high-pass (Butterworth, 80 Hz) that takes the microphone's hum and offset away before the
// canceller and the noise reduction see it.
class THighPass {
  public:
    THighPass() {
        const double k = std::tan(3.14159265358979323846 * 80 / cAecRate), q = std::sqrt(2.0);
        const double n = 1 / (1 + q * k + k * k);
        FB0 = float(n);
        FB1 = float(-2 * n);
        FA1 = float(2 * (k * k - 1) * n);
        FA2 = float((1 - q * k + k * k) * n);
    }
    // Its state is silence: silence in gives silence out.
    bool Resting() const { return FS1 == 0 && FS2 == 0; }
    void Run(float* lSamples, int lCount) {
        for (int i = 0; i < lCount; ++i) { // transposed direct form II
            const float x = lSamples[i], y = FB0 * x + FS1;
            FS1 = FB1 * x - FA1 * y + FS2;
            FS2 = FB0 * x - FA2 * y;
            lSamples[i] = y;
        }
    }

  private:
    float FB0, FB1, FA1, FA2, FS1 = 0, FS2 = 0;
};

// Two of the library's processors in a row: the echo stage (the echo canceller alone) and the rest of the
// chain (noise reduction and microphone control). While the loudspeaker's reference has been silent for
// longer than the echo stage can reach back, there is no echo to remove: the echo stage is not run at all,
// which is most of the chain's cost in a meeting where nobody talks. Its state then stays as it was when the
// reference went quiet, which is what running it on the silence would have kept: its filter learns nothing
// without a reference, and the reference it holds is silence either way. From the first frame of sound it
// runs again.
// Digital silence from the microphone, with the echo stage resting: the rest of the chain settles on it, its
// noise estimate and gain reach fixed values within about ten seconds, and from then on a silent frame
// changes nothing of its state and comes out silent. After twice that time of such frames, each further one
// is not run: a talk that follows comes out sample for sample as from a chain that ran every frame (the
// tests compare both). Any other frame, or a change of the chain's settings, starts the count again.
class TWebRtcCanceller : public TEchoCanceller {
  public:
    explicit TWebRtcCanceller(std::shared_ptr<const TWebRtcApi> lApi) : FApi(std::move(lApi)) {}
    ~TWebRtcCanceller() override { // before the library they came from
        FEcho.reset();
        FRest.reset();
    }
    bool Init() {
        webrtc::Config config;
        tConfiguring = FApi.get();
        // The echo path's delay is not known exactly on a desktop: let the canceller find it. Aligned by that
        // estimate, the standard filter covers a room's echo; the extended one would cost half as much again
        // per frame.
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
        // By default the library puts its analog gain manager in place of the digital gain control asked for
        // below. That manager steers the microphone's own volume through the analog level, which on this
        // device side nothing applies: it ran the level to its top and made up the rest in its compressor,
        // at the cost of a pitch analysis every 10 ms. The digital control keeps its gain in the library.
        config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
        tConfiguring = nullptr;
        FEcho.reset(FApi->Create(config));
        FRest.reset(FApi->Create(config));
        if (!FEcho || !FRest) return false;
        FEcho->echo_cancellation()->enable_drift_compensation(false);
        FEcho->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
        SetAecEnabled(true);
        return true;
    }
    TAecBackend Backend() const override { return TAecBackend::WebRtc; }
    void Process(const int16_t* lNear, const int16_t* lFar, int16_t* lOut) override {
        const webrtc::StreamConfig mono(cAecRate, 1);
        if (std::all_of(lFar, lFar + cAecFrame, [](int16_t v) { return v == 0; }))
            FSilentFar = std::min(FSilentFar + cAecFrame, cNeverPlayed);
        else
            FSilentFar = 0;
        const bool echoStage = GetAecEnabled() && (FSettleFrames > 0 || FSilentFar <= EchoTailSamples());
        if (echoStage && FSettleFrames > 0) --FSettleFrames;
        const bool silence = !echoStage && FHighPass.Resting() &&
                             std::all_of(lNear, lNear + cAecFrame, [](int16_t v) { return v == 0; });
        if (silence && FSkipSettledSilence && FSettledSilence >= cSettledSilenceFrames) {
            std::fill(lOut, lOut + cAecFrame, int16_t(0));
            return;
        }
        webrtc::GainControl& mic = *FRest->gain_control();
        const bool rest = mic.is_enabled() || FRest->noise_suppression()->is_enabled();
        float nearBuf[cStep], farBuf[cStep], outBuf[cStep];
        for (int off = 0; off < cAecFrame; off += cStep) {
            for (int i = 0; i < cStep; ++i)
                nearBuf[i] = lNear[off + i] / 32768.0f;
            FHighPass.Run(nearBuf, cStep);
            float* sound = nearBuf;
            if (echoStage) {
                for (int i = 0; i < cStep; ++i)
                    farBuf[i] = lFar[off + i] / 32768.0f;
                const float* farIn[] = {farBuf};
                float* farOut[] = {farBuf};
                FEcho->ProcessReverseStream(farIn, mono, mono, farOut);
                FEcho->set_stream_delay_ms(FDelayMs);
                const float* nearIn[] = {nearBuf};
                float* nearOut[] = {outBuf};
                FEcho->ProcessStream(nearIn, mono, mono, nearOut);
                sound = outBuf;
            }
            if (rest) {
                if (mic.is_enabled()) mic.set_stream_analog_level(FAnalogLevel);
                const float* in[] = {sound};
                float* out[] = {sound};
                FRest->ProcessStream(in, mono, mono, out);
                if (mic.is_enabled()) FAnalogLevel = mic.stream_analog_level();
            }
            for (int i = 0; i < cStep; ++i)
                lOut[off + i] = int16_t(std::clamp(sound[i] * 32768.0f, -32768.0f, 32767.0f));
        }
        // counted only while silence also comes out silent
        if (silence && std::all_of(lOut, lOut + cAecFrame, [](int16_t v) { return v == 0; }))
            FSettledSilence = std::min(FSettledSilence + 1, cSettledSilenceFrames);
        else
            FSettledSilence = 0;
    }
    void SetAecEnabled(bool v) override {
        if (v && !GetAecEnabled()) FSettleFrames = cSettleFrames; // it starts afresh
        FEcho->echo_cancellation()->Enable(v);
        FSettledSilence = 0;
    }
    bool GetAecEnabled() const override { return FEcho->echo_cancellation()->is_enabled(); }
    void SetNoiseReduction(bool lEnabled, int lLevel) override {
        static const webrtc::NoiseSuppression::Level cLevels[] = {
            webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate,
            webrtc::NoiseSuppression::kHigh, webrtc::NoiseSuppression::kVeryHigh};
        FRest->noise_suppression()->set_level(cLevels[std::clamp(lLevel, 0, 4)]);
        FRest->noise_suppression()->Enable(lEnabled && lLevel > 0);
        FSettledSilence = 0;
    }
    void SetMicControl(bool lEnabled) override {
        FRest->gain_control()->set_analog_level_limits(0, 255);
        FRest->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        FRest->gain_control()->Enable(lEnabled);
        FSettledSilence = 0;
    }
    void SetDelayMs(int lDelay) override { FDelayMs = std::clamp(lDelay, 0, 500); }

  private:
    // How far back the echo stage reaches into the reference: the delay it is told, the further delay it
    // may find by itself and its filter's length, with room to spare.
    int EchoTailSamples() const { return (FDelayMs + 500) * cAecRate / 1000; }
    static constexpr int cNeverPlayed = cAecRate * 3600;
    // A new echo stage first lines up its reference with the microphone, and only cancels once that is done;
    // run on silence, it is ready before the first sound, run first on sound, it would let that sound's echo
    // through. Its first second it always runs.
    static constexpr int cSettleFrames = 50;
    // 20 s: twice the longest the chain took to settle on silence, with every noise level, with and without
    // the microphone control.
    static constexpr int cSettledSilenceFrames = 1000;

    std::shared_ptr<const TWebRtcApi> FApi;
    std::unique_ptr<webrtc::AudioProcessing> FEcho, FRest;
    THighPass FHighPass;
    int FDelayMs = 0;
    int FAnalogLevel = 128;
    int FSilentFar = cNeverPlayed; // samples since the reference last had sound
    int FSettleFrames = cSettleFrames;
    int FSettledSilence = 0; // frames of digital silence in a row that changed nothing, up to the limit
};

class TSpeexCanceller : public TEchoCanceller {
  public:
    explicit TSpeexCanceller(std::shared_ptr<const TSpeexApi> lApi) : FApi(std::move(lApi)) {}
    ~TSpeexCanceller() override {
        if (FPre) FApi->preprocess_state_destroy(FPre);
        if (FEcho) FApi->echo_state_destroy(FEcho);
    }
    bool Init() {
        // A tail of 200 ms covers the echo of a room and the buffering of a desktop sound path.
        FEcho = FApi->echo_state_init(cStep, cAecRate / 5);
        FPre = FApi->preprocess_state_init(cStep, cAecRate);
        if (!FEcho || !FPre) return false;
        int rate = cAecRate;
        FApi->echo_ctl(FEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        FApi->preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_ECHO_STATE, FEcho);
        SetNoiseReduction(false, 0);
        SetMicControl(false);
        return true;
    }
    TAecBackend Backend() const override { return TAecBackend::Speex; }
    void Process(const int16_t* lNear, const int16_t* lFar, int16_t* lOut) override {
        for (int off = 0; off < cAecFrame; off += cStep) {
            if (FAec)
                FApi->echo_cancellation(FEcho, lNear + off, lFar + off, lOut + off);
            else
                std::copy(lNear + off, lNear + off + cStep, lOut + off);
            FApi->preprocess_run(FPre, lOut + off);
        }
    }
    void SetAecEnabled(bool v) override { FAec = v; }
    bool GetAecEnabled() const override { return FAec; }
    void SetNoiseReduction(bool lEnabled, int lLevel) override {
        int on = lEnabled && lLevel > 0;
        FApi->preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_DENOISE, &on);
        int db = -6 * std::clamp(lLevel, 1, 4) - 6; // -12 .. -30 dB
        FApi->preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &db);
    }
    void SetMicControl(bool lEnabled) override {
        int on = lEnabled;
        FApi->preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_AGC, &on);
    }
    void SetDelayMs(int) override {} // the adaptive filter covers the delay within its tail

  private:
    std::shared_ptr<const TSpeexApi> FApi;
    SpeexEchoState* FEcho = nullptr;
    SpeexPreprocessState* FPre = nullptr;
    bool FAec = true;
};

} // namespace

std::unique_ptr<TEchoCanceller> CreateEchoCanceller(TAecBackend lBackend) {
    if (lBackend == TAecBackend::WebRtc) {
        if (auto api = gWebRtc.Get()) {
            auto c = std::make_unique<TWebRtcCanceller>(std::move(api));
            if (c->Init()) return c;
        }
    } else if (lBackend == TAecBackend::Speex) {
        if (auto api = gSpeex.Get()) {
            auto c = std::make_unique<TSpeexCanceller>(std::move(api));
            if (c->Init()) return c;
        }
    }
    return nullptr;
}

String GetAecLibraryName(TAecBackend lBackend) {
    switch (lBackend) {
    case TAecBackend::WebRtc:
        return gWebRtc.Name();
    case TAecBackend::Speex:
        return gSpeex.Name();
    default:
        return {};
    }
}

void SetAecLibraryName(TAecBackend lBackend, const String& lName) {
    if (lBackend == TAecBackend::WebRtc) gWebRtc.SetName(lName);
    if (lBackend == TAecBackend::Speex) gSpeex.SetName(lName);
}
