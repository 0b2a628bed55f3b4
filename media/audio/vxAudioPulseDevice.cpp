// The echo canceller's device side on the sound server. The microphone's frames set the pace: each captured
// frame is one period, in which the talkers' frames are mixed for the loudspeaker and the mixed frame is the
// canceller's far end. Without a microphone a steady 20 ms clock sets the pace instead.
#include "media/audio/vxAudioPulseDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
constexpr int32_t cMaxCapturedSamples = 3 * cRate;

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
        FHasMicrophone = !s.AudioDeviceSettings.CaptureDevice.empty(); // before the server's thread reads it
        if (!FPlayback.Open(ServerName(TPaKind::Playback, s.AudioDeviceSettings.PlayDevice), cRate, 1,
                            cPlaybackLatencyMs,
                            [this](int16_t* out, size_t n, bool lRanDry) { return OnPlay(out, n, lRanDry); })) {
            w.NoPlayDevicePresent = true;
            return cDoDudDeviceError;
        }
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
        if (CommitMix(far)) FPlayback.WritePending();
        Cancel(near, far, lFrame);
        return cDoDudOk;
    }

    // The engine's thread sleeps until the microphone's next frame or the clock's next period.
    void WaitForFrame(uint32_t lMaxMs) override {
        const auto latest = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMaxMs);
        std::unique_lock l(FLock);
        if (FHasMicrophone) {
            FWake.wait_until(l, latest, [&] { return FStop || FCaptured.GetSampleCount() >= cFrame; });
            return;
        }
        // The clock's period is the engine thread's own (SilentPeriodDue): unset, it is due at once.
        if (FNextSilentPeriod.time_since_epoch().count() == 0) return;
        FWake.wait_until(l, std::min(latest, FNextSilentPeriod), [&] { return FStop.load(); });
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
    TDoDudPlaybackStatus GetPlaybackStatus() override {
        std::lock_guard g(FLock);
        TDoDudPlaybackStatus st = FStatus;
        if (FLateSince) CountLateness(st, EngineLateMs()); // as far as it has gone
        return st;
    }
    void ResetPlaybackStatus() override {
        std::lock_guard g(FLock);
        FStatus = {};
        FLateSince.reset();
        FMissing = 0;
        FPaddedMs = 0;
        FStalledMs = 0;
    }

  private:
    // Server thread.
    void OnCapture(const float* f, size_t n) {
        bool frame = false;
        {
            std::lock_guard g(FLock);
            NoteCapture();
            // The ring keeps the newest of what nobody collected.
            int16_t piece[cFrame];
            for (size_t done = 0; done < n;) {
                const size_t count = std::min(n - done, size_t(cFrame));
                for (size_t i = 0; i < count; ++i)
                    piece[i] = int16_t(std::clamp(f[done + i], -1.0f, 1.0f) * 32767.0f);
                FCaptured.Write(piece, int32_t(count));
                done += count;
            }
            CheckLate();
            frame = FCaptured.GetSampleCount() >= cFrame;
        }
        // The server hands over shorter pieces than a frame: the periods' threads wait for whole frames.
        if (frame) FWake.notify_all();
    }
    // Server thread, or the periods' thread through WritePending. The server's buffer is the cushion: it is
    // filled with silence when the stream starts and again after the server ran dry; otherwise the server
    // gets the sound that is ready, and the rest when the next period has made it.
    size_t OnPlay(int16_t* out, size_t n, bool lRanDry) {
        std::lock_guard g(FLock);
        if (lRanDry) ++FStatus.Underflows;
        if (FPriming || lRanDry) {
            FPriming = false;
            const size_t ready = std::min(size_t(FPlayRing.GetSampleCount()), n);
            std::fill(out, out + (n - ready), int16_t(0));
            Taken(FPlayRing.Read(out + (n - ready), int32_t(ready)));
            // The engine's lateness used up what the server held, by more than the period to which that is
            // known: its sound follows this silence. (The server running dry before that is its own stall.)
            if (lRanDry && FLateSince && EngineLateMs() - FHeldAtLate >= cFrameMs) {
                FLateAtPadMs = EngineLateMs();
                FPaddedMs = int32_t(n - ready) * 1000 / cRate;
            }
            // The server now holds all it asked for, and the engine's sound where it had made it.
            FMissing = 0;
            if (FLateSince && ready > 0) EndLateness();
            return n;
        }
        const size_t filled = size_t(Taken(FPlayRing.Read(out, int32_t(n))));
        NoteLateness(filled, n - filled);
        return filled;
    }
    // The engine is late while the server waits for more than two periods of sound beyond what is ready, and
    // the engine has what it needs to make them (captured sound, or without a microphone its clock). It is no
    // longer once the server was given sound and waits for no more than a period, or with a microphone was
    // given all the engine made and no captured frame waits, or the ring holds sound that covers what the
    // server waits for (to within a period). A stall of the server or of this process's sound thread holds
    // back the captured sound as well, so it does not count. The server's buffer is taken at the length asked
    // for it.
    void NoteLateness(size_t lFilled, size_t lMissing) {
        FMissing = lMissing;
        if (FLateSince && lFilled > 0 && (lMissing <= size_t(cFrame) || CaughtUpWithMicrophone())) return EndLateness();
        CheckLate();
        CheckCaughtUp();
    }
    // With a microphone the engine has made all it could once the server got it and no captured frame waits.
    bool CaughtUpWithMicrophone() {
        return FHasMicrophone && FPlayRing.GetSampleCount() == 0 && FCaptured.GetSampleCount() < cFrame;
    }
    void CheckLate() {
        if (FLateSince || FMissing <= size_t(FPlayRing.GetSampleCount() + 2 * cFrame)) return;
        if (FHasMicrophone && FCaptured.GetSampleCount() < cFrame) return;
        FLateSince = std::chrono::steady_clock::now();
        FStalledMs = 0;
        FHeldAtLate = std::max(0, int32_t(cPlaybackLatencyMs) - int32_t(FMissing) * 1000 / cRate);
    }
    void CheckCaughtUp() {
        const size_t ready = size_t(FPlayRing.GetSampleCount());
        if (FLateSince && ready > 0 && ready + cFrame >= FMissing) EndLateness();
    }
    // Captured sound comes every period while this process's sound thread and the server run: a longer pause
    // while the engine is late is their stall, which holds the engine back as well, and does not count.
    void NoteCapture() {
        const auto now = std::chrono::steady_clock::now();
        if (FLateSince) FStalledMs += CaptureStallMs(std::max(FLastCapture, *FLateSince));
        FLastCapture = now;
    }
    int32_t CaptureStallMs(std::chrono::steady_clock::time_point lSince) const {
        return FHasMicrophone ? std::max(0, MsSince(lSince) - cFrameMs) : 0;
    }
    int32_t EngineLateMs() const {
        const int32_t stalled = FStalledMs + CaptureStallMs(std::max(FLastCapture, *FLateSince));
        return std::max(0, MsSince(*FLateSince) - stalled);
    }
    void EndLateness() {
        CountLateness(FStatus, EngineLateMs());
        FLateSince.reset();
        FPaddedMs = 0;
    }
    // The silence heard: the lateness beyond what the server held, and where the server ran dry, the silence
    // up to the padding, the padding, and any lateness beyond what the padding covers.
    void CountLateness(TDoDudPlaybackStatus& lStatus, int32_t lLateMs) const {
        lStatus.LongestLateMs = std::max(lStatus.LongestLateMs, lLateMs);
        const int32_t gap =
            FPaddedMs == 0 ? std::max(0, lLateMs - FHeldAtLate)
                           : FLateAtPadMs - FHeldAtLate + FPaddedMs + std::max(0, lLateMs - FLateAtPadMs - FPaddedMs);
        lStatus.LongestGapMs = std::max(lStatus.LongestGapMs, gap);
    }
    static int32_t MsSince(std::chrono::steady_clock::time_point lFrom) {
        return int32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lFrom).count());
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
        if (FCaptured.GetSampleCount() < cFrame) return false;
        FCaptured.Read(lFrame, cFrame);
        return true;
    }

    // The talkers' frames of this period go to the loudspeaker and become the far end. True when sound waits
    // for the server.
    bool CommitMix(int16_t* lFar) {
        std::lock_guard g(FLock);
        for (int i = 0; i < cFrame; ++i) {
            lFar[i] = int16_t(std::clamp(FMix[i], -32768, 32767));
            FMix[i] = 0;
        }
        return Play(lFar);
    }

    // Sound goes to the server as soon as it is made. Silence waits in the ring for the server to ask: it is
    // played at the same moment either way, as the server's buffer and the ring together hold what goes
    // before it, and handing it over at once would wake the sound library's thread and this one on each
    // period of a silent meeting. True when sound waits for the server.
    bool Play(const int16_t* lFrame) {
        FPlayRing.Write(lFrame, cFrame);
        std::copy(lFrame, lFrame + cFrame, FLastPlayed);
        const bool sound = std::any_of(lFrame, lFrame + cFrame, [](int16_t v) { return v != 0; });
        FSoundQueued = sound ? FPlayRing.GetSampleCount() : std::min(FSoundQueued, FPlayRing.GetSampleCount());
        CheckCaughtUp();
        if (FSoundQueued > 0) ++FStatus.HandedOver;
        return FSoundQueued > 0;
    }
    // What the server took from the ring.
    int32_t Taken(int32_t lSamples) {
        FSoundQueued = std::max(0, FSoundQueued - lSamples);
        return lSamples;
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
                               [&] { return FStop || FCaptured.GetSampleCount() >= cFrame; });
                if (FStop || FCaptured.GetSampleCount() < cFrame) continue;
                l.unlock();
                TakeCaptured(near);
            } else {
                next += std::chrono::milliseconds(cFrameMs);
                std::unique_lock l(FLock);
                if (FWake.wait_until(l, next, [&] { return FStop.load(); })) break;
            }
            int16_t far[cFrame] = {};
            if (m.cb_fillPlayBackBuffer) m.cb_fillPlayBackBuffer(far, cFrame, m.cb_fillPlayBackBuffer_userData);
            bool sound = false;
            {
                std::lock_guard g(FLock);
                sound = Play(far);
            }
            if (sound) FPlayback.WritePending();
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
    std::mutex FLock; // guards the fourteen below
    TvxAudioBuffer FCaptured{cMaxCapturedSamples};
    int32_t FMix[cFrame] = {};
    int16_t FLastPlayed[cFrame] = {};
    TvxAudioBuffer FPlayRing{cPlayRingSamples};
    int32_t FSoundQueued = 0; // the ring's samples up to the last one of sound
    bool FPriming = true;
    TDoDudPlaybackStatus FStatus;
    std::optional<std::chrono::steady_clock::time_point> FLateSince;
    size_t FMissing = 0;      // what the server's last request was left short by
    int32_t FHeldAtLate = 0;  // ms of sound the server held when the engine's lateness began
    int32_t FPaddedMs = 0;    // silence put in meanwhile to build the cushion again
    int32_t FLateAtPadMs = 0; // how late the engine was when it was put in
    int32_t FStalledMs = 0;   // the sound thread's or the server's stalls meanwhile
    std::chrono::steady_clock::time_point FLastCapture;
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
