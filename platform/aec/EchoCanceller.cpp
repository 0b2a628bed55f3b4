// Two back-ends behind one interface: webrtc-audio-processing (echo canceller, noise suppressor and gain
// control) and speexdsp's echo canceller and preprocessor as the fallback. Both run in 10 ms steps.
#include "platform/aec/EchoCanceller.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <vector>

namespace {

const int cStep = cAecRate / 100; // 10 ms

class TWebRtcCanceller : public TEchoCanceller {
  public:
    bool Init() {
        webrtc::Config config;
        // The echo path's delay is not known exactly on a desktop: let the canceller find it.
        config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
        config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
        FApm.reset(webrtc::AudioProcessing::Create(config));
        if (!FApm) return false;
        FApm->high_pass_filter()->Enable(true);
        FApm->echo_cancellation()->enable_drift_compensation(false);
        FApm->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
        SetAecEnabled(true);
        return true;
    }
    TAecBackend Backend() const override { return TAecBackend::WebRtc; }
    void Process(const int16_t* lNear, const int16_t* lFar, int16_t* lOut) override {
        const webrtc::StreamConfig mono(cAecRate, 1);
        float nearBuf[cStep], farBuf[cStep], outBuf[cStep];
        for (int off = 0; off < cAecFrame; off += cStep) {
            for (int i = 0; i < cStep; ++i) {
                farBuf[i] = lFar[off + i] / 32768.0f;
                nearBuf[i] = lNear[off + i] / 32768.0f;
            }
            const float* farIn[] = {farBuf};
            float* farOut[] = {farBuf};
            FApm->ProcessReverseStream(farIn, mono, mono, farOut);
            FApm->set_stream_delay_ms(FDelayMs);
            if (FApm->gain_control()->is_enabled()) FApm->gain_control()->set_stream_analog_level(FAnalogLevel);
            const float* nearIn[] = {nearBuf};
            float* nearOut[] = {outBuf};
            FApm->ProcessStream(nearIn, mono, mono, nearOut);
            if (FApm->gain_control()->is_enabled()) FAnalogLevel = FApm->gain_control()->stream_analog_level();
            for (int i = 0; i < cStep; ++i)
                lOut[off + i] = int16_t(std::clamp(outBuf[i] * 32768.0f, -32768.0f, 32767.0f));
        }
    }
    void SetAecEnabled(bool v) override { FApm->echo_cancellation()->Enable(v); }
    bool GetAecEnabled() const override { return FApm->echo_cancellation()->is_enabled(); }
    void SetNoiseReduction(bool lEnabled, int lLevel) override {
        static const webrtc::NoiseSuppression::Level cLevels[] = {
            webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kLow, webrtc::NoiseSuppression::kModerate,
            webrtc::NoiseSuppression::kHigh, webrtc::NoiseSuppression::kVeryHigh};
        FApm->noise_suppression()->set_level(cLevels[std::clamp(lLevel, 0, 4)]);
        FApm->noise_suppression()->Enable(lEnabled && lLevel > 0);
    }
    void SetMicControl(bool lEnabled) override {
        FApm->gain_control()->set_analog_level_limits(0, 255);
        FApm->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
        FApm->gain_control()->Enable(lEnabled);
    }
    void SetDelayMs(int lDelay) override { FDelayMs = std::clamp(lDelay, 0, 500); }

  private:
    std::unique_ptr<webrtc::AudioProcessing> FApm;
    int FDelayMs = 0;
    int FAnalogLevel = 128;
};

class TSpeexCanceller : public TEchoCanceller {
  public:
    ~TSpeexCanceller() override {
        if (FPre) speex_preprocess_state_destroy(FPre);
        if (FEcho) speex_echo_state_destroy(FEcho);
    }
    bool Init() {
        // A tail of 200 ms covers the echo of a room and the buffering of a desktop sound path.
        FEcho = speex_echo_state_init(cStep, cAecRate / 5);
        FPre = speex_preprocess_state_init(cStep, cAecRate);
        if (!FEcho || !FPre) return false;
        int rate = cAecRate;
        speex_echo_ctl(FEcho, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        speex_preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_ECHO_STATE, FEcho);
        SetNoiseReduction(false, 0);
        SetMicControl(false);
        return true;
    }
    TAecBackend Backend() const override { return TAecBackend::Speex; }
    void Process(const int16_t* lNear, const int16_t* lFar, int16_t* lOut) override {
        for (int off = 0; off < cAecFrame; off += cStep) {
            if (FAec)
                speex_echo_cancellation(FEcho, lNear + off, lFar + off, lOut + off);
            else
                std::copy(lNear + off, lNear + off + cStep, lOut + off);
            speex_preprocess_run(FPre, lOut + off);
        }
    }
    void SetAecEnabled(bool v) override { FAec = v; }
    bool GetAecEnabled() const override { return FAec; }
    void SetNoiseReduction(bool lEnabled, int lLevel) override {
        int on = lEnabled && lLevel > 0;
        speex_preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_DENOISE, &on);
        int db = -6 * std::clamp(lLevel, 1, 4) - 6; // -12 .. -30 dB
        speex_preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &db);
    }
    void SetMicControl(bool lEnabled) override {
        int on = lEnabled;
        speex_preprocess_ctl(FPre, SPEEX_PREPROCESS_SET_AGC, &on);
    }
    void SetDelayMs(int) override {} // the adaptive filter covers the delay within its tail

  private:
    SpeexEchoState* FEcho = nullptr;
    SpeexPreprocessState* FPre = nullptr;
    bool FAec = true;
};

} // namespace

std::unique_ptr<TEchoCanceller> CreateEchoCanceller(TAecBackend lBackend) {
    if (lBackend == TAecBackend::WebRtc) {
        auto c = std::make_unique<TWebRtcCanceller>();
        if (c->Init()) return c;
    } else if (lBackend == TAecBackend::Speex) {
        auto c = std::make_unique<TSpeexCanceller>();
        if (c->Init()) return c;
    }
    return nullptr;
}
