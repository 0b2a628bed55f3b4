// The echo canceller's device side on the sound server. The microphone's frames set the pace: each captured
// frame is one period, in which the talkers' frames are mixed for the loudspeaker and the mixed frame is the
// canceller's far end. Without a microphone a steady 20 ms clock sets the pace instead.
#include "media/audio/vxAudioPulseDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "media/audio/vxAudioBdSound.h"
#include "media/audio/vxAudioBuffer.h"
#include "platform/audio/PulseAudio.h"

namespace {
constexpr int32_t cRate = 16000;
constexpr int32_t cFrame = 320;
constexpr uint32_t cCaptureFragmentMs = 20;
constexpr int32_t cFrameMs = 20;
constexpr auto cMaxSilentLag = std::chrono::milliseconds(100);
// The server's buffer in front of the loudspeaker: a cushion of 60 ms beyond its own 30 rides out a late
// period of this side or a stalled sound thread.
constexpr uint32_t cPlaybackLatencyMs = 90;
// Sound waiting for the loudspeaker beyond this is the older part of a clock drift: it gives way.
constexpr int32_t cPlayRingSamples = cRate / 2;
// Captured sound nobody collects (the engine stalled) is kept for this long at most.
constexpr size_t cMaxCapturedSamples = 3 * cRate;

// The engine names devices as the canceller lists them (their descriptions); the server opens them by name.
String ServerName(TPaKind lKind, const String& lName) {
    for (const auto& d : PaListDevices(lKind))
        if (!d.IsMonitor && d.Description == lName) return d.Name;
    return lName;
}

class TPulseDoDud : public TDoDudInstance {
  public:
    ~TPulseDoDud() override {
        FStop = true;
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
        FCapture.Close();
        FPlayback.Close();
    }

    uint16_t Start(const TDoDudStrSettingsData& s, TDoDudStrWarnings& w) {
        FSettings = s;
        FAec = CreateDoDUDEchoCanceller();
        if (!FAec) FAec = CreateEchoCanceller(TAecBackend::WebRtc);
        if (!FAec) FAec = CreateEchoCanceller(TAecBackend::Speex);
        if (FAec) FAec->SetAecEnabled(s.MainSettings.AecEnable);
        if (!FPlayback.Open(ServerName(TPaKind::Playback, s.AudioDeviceSettings.PlayDevice), cRate, 1,
                            cPlaybackLatencyMs,
                            [this](int16_t* out, size_t n, bool lRanDry) { return OnPlay(out, n, lRanDry); })) {
            w.NoPlayDevicePresent = true;
            return cDoDudDeviceError;
        }
        FHasMicrophone = !s.AudioDeviceSettings.CaptureDevice.empty();
        if (FHasMicrophone &&
            !FCapture.Open(ServerName(TPaKind::Recording, s.AudioDeviceSettings.CaptureDevice), cRate, 1,
                           cCaptureFragmentMs, [this](const float* f, size_t n, bool) { OnCapture(f, n); })) {
            w.NoCaptureDevicePresent = true;
            return cDoDudDeviceError;
        }
        if (s.MainSettings.cb_fillPlayBackBuffer || s.MainSettings.cb_emptyCaptureBuffer)
            FThread = std::thread([this] { RunCallbacks(); });
        return cDoDudOk;
    }

    uint16_t GetAudioSamples(int16_t* lFrame) override {
        int16_t near[cFrame] = {};
        if (FHasMicrophone ? !TakeCaptured(near) : !SilentPeriodDue()) return cDoDudNoFrame;
        int16_t far[cFrame];
        CommitMix(far);
        FPlayback.WritePending();
        Cancel(near, far, lFrame);
        return cDoDudOk;
    }

    uint16_t GetAudioSamplesRecorded(int16_t* lFrame) override {
        std::lock_guard g(FLock);
        std::copy(FLastPlayed, FLastPlayed + cFrame, lFrame);
        return cDoDudOk;
    }

    uint16_t PutAudioSamples(int32_t lChannel, const int16_t* lFrame) override {
        if (lChannel < 0 || lChannel >= cDoDudInputChannels) return cDoDudDeviceError;
        std::lock_guard g(FLock);
        for (int i = 0; i < cFrame; ++i)
            FMix[i] += lFrame[i];
        return cDoDudOk;
    }

    void ResetStatisticInputChannel(int32_t) override {}
    void AecEnable(bool v) override {
        std::lock_guard g(FAecLock);
        if (FAec) FAec->SetAecEnabled(v);
    }
    void NoiseReductionEnable(bool v) override {
        std::lock_guard g(FAecLock);
        FNoiseReduction = v;
        if (FAec) FAec->SetNoiseReduction(FNoiseReduction, FNoiseLevel);
    }
    void NoiseReductionSetLevel(int32_t v) override {
        std::lock_guard g(FAecLock);
        FNoiseLevel = std::clamp(v, 0, 4);
        if (FAec) FAec->SetNoiseReduction(FNoiseReduction, FNoiseLevel);
    }
    void MicControlEnable(bool v) override {
        std::lock_guard g(FAecLock);
        if (FAec) FAec->SetMicControl(v);
    }

  private:
    // Server thread.
    void OnCapture(const float* f, size_t n) {
        {
            std::lock_guard g(FLock);
            for (size_t i = 0; i < n; ++i)
                FCaptured.push_back(int16_t(std::clamp(f[i], -1.0f, 1.0f) * 32767.0f));
            while (FCaptured.size() > cMaxCapturedSamples)
                FCaptured.pop_front();
        }
        FWake.notify_all();
    }
    // Server thread, or the periods' thread through WritePending. The server's buffer is the cushion: it is
    // filled with silence when the stream starts and again after the server ran dry; otherwise the server
    // gets the sound that is ready, and the rest when the next period has made it.
    size_t OnPlay(int16_t* out, size_t n, bool lRanDry) {
        std::lock_guard g(FLock);
        if (FPriming || lRanDry) {
            FPriming = false;
            const size_t ready = std::min(size_t(FPlayRing.GetSampleCount()), n);
            std::fill(out, out + (n - ready), int16_t(0));
            FPlayRing.Read(out + (n - ready), int32_t(ready));
            return n;
        }
        return size_t(FPlayRing.Read(out, int32_t(n)));
    }

    // Without a microphone a steady 20 ms clock sets the pace; a stall longer than a few periods is not made up.
    bool SilentPeriodDue() {
        const auto now = std::chrono::steady_clock::now();
        if (FNextSilentPeriod.time_since_epoch().count() == 0 || now - FNextSilentPeriod > cMaxSilentLag)
            FNextSilentPeriod = now;
        if (now < FNextSilentPeriod) return false;
        FNextSilentPeriod += std::chrono::milliseconds(cFrameMs);
        return true;
    }

    bool TakeCaptured(int16_t* lFrame) {
        std::lock_guard g(FLock);
        if (FCaptured.size() < size_t(cFrame)) return false;
        std::copy(FCaptured.begin(), FCaptured.begin() + cFrame, lFrame);
        FCaptured.erase(FCaptured.begin(), FCaptured.begin() + cFrame);
        return true;
    }

    // The talkers' frames of this period go to the loudspeaker and become the far end.
    void CommitMix(int16_t* lFar) {
        std::lock_guard g(FLock);
        for (int i = 0; i < cFrame; ++i) {
            lFar[i] = int16_t(std::clamp(FMix[i], -32768, 32767));
            FMix[i] = 0;
        }
        Play(lFar);
    }

    void Play(const int16_t* lFrame) {
        FPlayRing.Write(lFrame, cFrame);
        std::copy(lFrame, lFrame + cFrame, FLastPlayed);
    }

    void Cancel(const int16_t* lNear, const int16_t* lFar, int16_t* lOut) {
        std::lock_guard g(FAecLock);
        if (FAec)
            FAec->Process(lNear, lFar, lOut);
        else
            std::copy(lNear, lNear + cFrame, lOut);
    }

    // The callbacks' thread: one period per captured frame, or per 20 ms without a microphone.
    void RunCallbacks() {
        auto next = std::chrono::steady_clock::now();
        const auto& m = FSettings.MainSettings;
        while (!FStop) {
            int16_t near[cFrame] = {};
            if (FHasMicrophone) {
                std::unique_lock l(FLock);
                FWake.wait_for(l, std::chrono::milliseconds(100),
                               [&] { return FStop || FCaptured.size() >= size_t(cFrame); });
                if (FStop || FCaptured.size() < size_t(cFrame)) continue;
                l.unlock();
                TakeCaptured(near);
            } else {
                next += std::chrono::milliseconds(cFrameMs);
                std::unique_lock l(FLock);
                if (FWake.wait_until(l, next, [&] { return FStop.load(); })) break;
            }
            int16_t far[cFrame] = {};
            if (m.cb_fillPlayBackBuffer) m.cb_fillPlayBackBuffer(far, cFrame, m.cb_fillPlayBackBuffer_userData);
            {
                std::lock_guard g(FLock);
                Play(far);
            }
            FPlayback.WritePending();
            // Without a microphone there is nothing to cancel the loudspeaker's echo from.
            if (!FHasMicrophone || !m.cb_emptyCaptureBuffer) continue;
            int16_t out[cFrame];
            Cancel(near, far, out);
            m.cb_emptyCaptureBuffer(out, cFrame, m.cb_emptyCaptureBuffer_userData);
        }
    }

    TDoDudStrSettingsData FSettings; // set by Start before any thread runs
    bool FHasMicrophone = false;
    TPaCaptureStream FCapture;
    TPaPlaybackStream FPlayback;
    std::mutex FLock; // guards the four below
    std::deque<int16_t> FCaptured;
    int32_t FMix[cFrame] = {};
    int16_t FLastPlayed[cFrame] = {};
    TvxAudioBuffer FPlayRing{cPlayRingSamples};
    bool FPriming = true;
    std::mutex FAecLock; // guards the canceller and its two settings
    std::unique_ptr<TEchoCanceller> FAec;
    bool FNoiseReduction = false;
    int32_t FNoiseLevel = 0;
    std::chrono::steady_clock::time_point FNextSilentPeriod; // the polling thread's, without a microphone
    std::condition_variable FWake;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
} // namespace

std::unique_ptr<TDoDudInstance> CreatePulseDoDudInstance(const TDoDudStrSettingsData& lSettings,
                                                         TDoDudStrWarnings& lWarnings, uint16_t& lStatus) {
    auto d = std::make_unique<TPulseDoDud>();
    lStatus = d->Start(lSettings, lWarnings);
    if (lStatus > cDoDudWarnings) return nullptr;
    return d;
}
