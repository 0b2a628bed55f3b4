// The echo canceller's device side on the sound server. The microphone's frames set the pace: each captured
// frame is one period, in which the talkers' frames are mixed for the loudspeaker and the mixed frame is the
// canceller's far end. Without a microphone a steady 20 ms clock sets the pace instead, and so it does while
// the microphone's sound comes in batches: each captured frame is then paired with the far end of the period
// that ran at its time.
#include "media/audio/vxAudioPulseDevice.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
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
// The far end follows the loudspeaker's sound by up to this much more than it did at the start (the silence
// put in each time the server ran dry); beyond it the far end skips ahead.
constexpr int32_t cHandedSamples = 2 * cRate;
// Captured sound nobody collects (the engine stalled) is kept for this long at most.
constexpr int32_t cMaxCapturedSamples = 3 * cRate;
// After this many periods of digital silence the loudspeaker's stream pauses until sound comes again.
constexpr int32_t cSilentPeriodsBeforePause = 1000 / cFrameMs;
// While it is paused and the microphone has been quiet for a second (no sample beyond -50 dBFS), and no
// talker's sound has come for as long, the server hands over the captured sound in batches of this length:
// the sound library's thread wakes a few times a second instead of every frame. A louder batch or a talker's
// packet brings back frame-long pieces; the first frames of the user's talk come at most a batch late, all of
// them and in order. The periods meanwhile keep the device's own 20 ms clock, so that a talker's sound is
// mixed at its pace from its first packet on, not in a burst when the next batch comes.
constexpr uint32_t cBatchFragmentMs = 200;
constexpr int cQuietLevel = 100;
constexpr int32_t cQuietSamplesBeforeBatches = cRate;
constexpr auto cTalkerHold = std::chrono::seconds(1);
// While nothing is mixed, quiet batches wait for the engine's thread until this many have come: it wakes once
// a second and takes them in a row, as the last one comes. A louder batch or a talker's sound wakes it at once,
// and while a recording takes the sound each batch does.
constexpr int32_t cIdleBatchesPerWake = 5;
constexpr int32_t cIdleHeldSamples = cIdleBatchesPerWake * int32_t(cBatchFragmentMs) * cRate / 1000;
static_assert(cIdleHeldSamples + cRate / 2 <= cMaxCapturedSamples, "the held batches fit the captured ring");
// While nothing is mixed and the microphone batches, the engine's thread sleeps until the batches wake it, a
// talker's sound comes or this long has passed (the microphone stalled).
constexpr auto cIdleWait = std::chrono::seconds(2);
// The engine's wakes for the batches over which the device's clock is compared with the microphone's.
constexpr int32_t cDriftWindowBatches = 8;

// What a period leaves for the server, handed over outside the device's lock (the server's thread takes the
// loop's lock before it).
enum class TPlayAction : uint8_t { None, Write, Pause, Resume };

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
        // The callbacks' periods are the device's own, and a talker's sound reaches them only with a frame.
        if (s.MainSettings.cb_fillPlayBackBuffer || s.MainSettings.cb_emptyCaptureBuffer)
            FThread = std::thread([this] { RunCallbacks(); });
        else
            FMayBatch = FHasMicrophone;
        return cDoDudOk;
    }

    uint16_t GetAudioSamples(int16_t* lFrame) override {
        int16_t near[cFrame] = {};
        int16_t far[cFrame];
        if (!FHasMicrophone) {
            if (!SilentPeriodDue()) return cDoDudNoFrame;
            Hand(CommitMix(far));
            Cancel(near, far, lFrame);
            return cDoDudOk;
        }
        if (FMayBatch) UpdateFragment();
        TPlayAction action = TPlayAction::None;
        uint16_t result = cDoDudNoFrame;
        {
            std::lock_guard g(FLock);
            result = FOwnClock ? OwnClockStep(near, far, action) : MicrophonePeriod(near, far, action);
        }
        if (result == cDoDudNoFrame) return result;
        Hand(action);
        if (result != cDoDudPeriodOnly) Cancel(near, far, lFrame);
        return result;
    }

    // The engine's thread sleeps until the microphone's next frame or the clock's next period.
    void WaitForFrame(uint32_t lMaxMs) override {
        const auto latest = std::chrono::steady_clock::now() + std::chrono::milliseconds(lMaxMs);
        std::unique_lock l(FLock);
        const uint32_t wakes = FWakes;
        const auto woken = [&] { return FStop || FNoWaits || FWakes != wakes || FCaptured.GetSampleCount() >= cFrame; };
        if (FHasMicrophone && !FOwnClock) {
            FWake.wait_until(l, latest, woken);
            return;
        }
        if (FHasMicrophone) {
            // While nothing is mixed no period needs the engine: it sleeps until the next batch or a talker's
            // sound, past lMaxMs.
            const auto now = std::chrono::steady_clock::now();
            FWake.wait_until(l, Idle(now) ? now + cIdleWait : std::min(latest, FNextPeriod), woken);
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
        FMixPending = true;
        return cDoDudOk;
    }

    // The periods due so far mixed nothing; those from now on are the engine's again.
    void SoundComing() override {
        {
            std::lock_guard g(FLock);
            const auto now = std::chrono::steady_clock::now();
            CatchUpIdlePeriods(now);
            FTalkerSoundAt = now;
            // Following the microphone, the engine wakes with its next frame anyway.
            if (!FOwnClock) return;
            ++FWakes;
        }
        FWake.notify_all();
    }
    void SetTakeEachBatch(bool lEach) override { FTakeEachBatch = lEach; }
    void StopWaiting() override {
        {
            std::lock_guard g(FLock);
            FNoWaits = true;
        }
        FWake.notify_all();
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
        bool wake = false;
        {
            std::lock_guard g(FLock);
            const auto now = NoteCapture();
            // The ring keeps the newest of what nobody collected.
            int16_t piece[cFrame];
            for (size_t done = 0; done < n;) {
                const size_t count = std::min(n - done, size_t(cFrame));
                int peak = 0;
                for (size_t i = 0; i < count; ++i) {
                    piece[i] = int16_t(std::clamp(f[done + i], -1.0f, 1.0f) * 32767.0f);
                    peak = std::max(peak, std::abs(int(piece[i])));
                }
                FQuietSamples = peak > cQuietLevel ? 0 : FQuietSamples + int32_t(count);
                FCaptured.Write(piece, int32_t(count));
                done += count;
            }
            FLastPieceSamples = int32_t(n);
            CheckLate();
            // The server hands over shorter pieces than a frame: the periods' threads wait for whole frames.
            const int32_t captured = FCaptured.GetSampleCount();
            const bool held = !FTakeEachBatch && Idle(now) && FQuietSamples >= cQuietSamplesBeforeBatches &&
                              captured < cIdleHeldSamples;
            wake = captured >= cFrame && !held;
        }
        if (wake) FWake.notify_all();
    }
    // Server thread, or the periods' thread through WritePending. The server's buffer is the cushion: it is
    // filled with silence when the stream starts and again after the server ran dry; otherwise the server
    // gets the sound that is ready, and the rest when the next period has made it.
    size_t OnPlay(int16_t* out, size_t n, bool lRanDry) {
        std::lock_guard g(FLock);
        if (lRanDry) ++FStatus.Underflows;
        if (FPriming || lRanDry) {
            // The first cushion is part of the echo path the canceller learns; a later one moves the sound
            // after it, and the far end with it.
            if (FPriming) FFarAt = -1;
            FPriming = false;
            const size_t ready = std::min(size_t(FPlayRing.GetSampleCount()), n);
            std::fill(out, out + (n - ready), int16_t(0));
            Taken(FPlayRing.Read(out + (n - ready), int32_t(ready)));
            NoteHanded(out, n);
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
        NoteHanded(out, filled);
        NoteLateness(filled, n - filled);
        return filled;
    }
    void NoteHanded(const int16_t* lSamples, size_t lCount) {
        for (size_t i = 0; i < lCount; ++i)
            FHanded[size_t((FHandedTotal + int64_t(i)) % cHandedSamples)] = lSamples[i];
        FHandedTotal += int64_t(lCount);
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
        return PacedByMicrophone() && FPlayRing.GetSampleCount() == 0 && FCaptured.GetSampleCount() < cFrame;
    }
    void CheckLate() {
        if (FLateSince || FMissing <= size_t(FPlayRing.GetSampleCount() + 2 * cFrame)) return;
        if (PacedByMicrophone() && FCaptured.GetSampleCount() < cFrame) return;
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
    std::chrono::steady_clock::time_point NoteCapture() {
        const auto now = std::chrono::steady_clock::now();
        if (FLateSince) FStalledMs += CaptureStallMs(std::max(FLastCapture, *FLateSince));
        FLastCapture = now;
        return now;
    }
    int32_t CaptureStallMs(std::chrono::steady_clock::time_point lSince) const {
        return PacedByMicrophone() ? std::max(0, MsSince(lSince) - cFrameMs) : 0;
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

    bool PacedByMicrophone() const { return FHasMicrophone && !FOwnClock; }

    // A period of the captured frame that came.
    uint16_t MicrophonePeriod(int16_t* lNear, int16_t* lFar, TPlayAction& lAction) {
        if (FCaptured.GetSampleCount() < cFrame) return cDoDudNoFrame;
        FCaptured.Read(lNear, cFrame);
        lAction = CommitMixLocked(lFar);
        NotePeriodTime(std::chrono::steady_clock::now());
        return cDoDudOk;
    }
    // The time of the microphone's periods at the earliest its frames came: a frame that happened to come or
    // be taken late sets no period's time for the device's clock. It follows a later pace slowly (a
    // microphone's clock a little slower than this one's), and a stall of the frames at once.
    void NotePeriodTime(std::chrono::steady_clock::time_point lNow) {
        const auto expected = FLastPeriod + std::chrono::milliseconds(cFrameMs) + std::chrono::microseconds(10);
        FLastPeriod = lNow - expected > cMaxSilentLag ? lNow : std::min(lNow, expected);
    }

    // The device's clock sets the pace. Each period's far end waits for the captured frame of its time: the
    // frames come in the order they were captured, one a period, so the n-th frame to come pairs with the
    // n-th period, and the echo lies where it lies when each frame makes its own period. The clock keeps the
    // phase of the periods the frames made before (a batch comes later than its frames' time, by its length).
    // A frame that comes before its period's time makes that period at once.
    uint16_t OwnClockStep(int16_t* lNear, int16_t* lFar, TPlayAction& lAction) {
        const auto now = std::chrono::steady_clock::now();
        CatchUpIdlePeriods(now);
        const bool idle = Idle(now);
        if (FCaptured.GetSampleCount() >= cFrame && FFarWaiting.GetSampleCount() >= cFrame) {
            FCaptured.Read(lNear, cFrame);
            FFarWaiting.Read(lFar, cFrame);
            std::copy(lFar, lFar + cFrame, FLastPlayed);
            if (idle && FCaptured.GetSampleCount() < cFrame) FollowMicrophoneClock();
            MaybeFollowMicrophone();
            return cDoDudCapturedOnly;
        }
        if (!idle && now >= FNextPeriod) {
            // A stall of the engine longer than a few periods is not made up in a burst.
            if (now - FNextPeriod > cMaxSilentLag) FNextPeriod = now;
            FNextPeriod += std::chrono::milliseconds(cFrameMs);
            lAction = CommitMixLocked(lFar);
            FFarWaiting.Write(lFar, cFrame);
            return cDoDudPeriodOnly;
        }
        if (FCaptured.GetSampleCount() < cFrame) return cDoDudNoFrame;
        // The microphone's clock runs ahead of this one's: the period runs now, and the clock goes on from it.
        FNextPeriod =
            std::min(FNextPeriod + std::chrono::milliseconds(cFrameMs), now + std::chrono::milliseconds(2 * cFrameMs));
        FCaptured.Read(lNear, cFrame);
        if (idle) {
            std::fill(lFar, lFar + cFrame, int16_t(0));
            std::copy(lFar, lFar + cFrame, FLastPlayed);
            MaybeFollowMicrophone();
            return cDoDudCapturedOnly;
        }
        lAction = CommitMixLocked(lFar);
        MaybeFollowMicrophone();
        return cDoDudOk;
    }
    // Nothing is mixed while the loudspeaker's stream is paused, no talker's frame waits for the next period
    // and no talker's sound came for a while: such periods need not wake the engine.
    bool Idle(std::chrono::steady_clock::time_point lNow) const {
        return FOwnClock && FPaused && !FMixPending && lNow - FTalkerSoundAt >= cTalkerHold;
    }
    // The idle periods due by now leave their silence for the captured frames of their time.
    void CatchUpIdlePeriods(std::chrono::steady_clock::time_point lNow) {
        if (!Idle(lNow)) return;
        static constexpr int16_t cSilence[cFrame] = {};
        for (int i = 0; FNextPeriod <= lNow; ++i) {
            if (i == cMaxCapturedSamples / cFrame) { // the microphone stalled: the clock starts again from now
                FNextPeriod = lNow + std::chrono::milliseconds(cFrameMs);
                break;
            }
            FFarWaiting.Write(cSilence, cFrame);
            FNextPeriod += std::chrono::milliseconds(cFrameMs);
        }
    }
    // Once the engine has taken the batches that woke it, the periods waiting for their frames are those of
    // the sound captured since the last batch's last frame: as many after each wake, give or take how late the
    // server handed that batch over. The fewest of a few wakes against the fewest of the first few tell whether
    // the two clocks drift apart; one period then gives way, or one more is counted.
    void FollowMicrophoneClock() {
        const int32_t waiting = FFarWaiting.GetSampleCount() / cFrame;
        FWindowFewest = std::min(FWindowFewest, waiting);
        if (++FWindowBatches < cDriftWindowBatches) return;
        if (FFewestWaiting < 0)
            FFewestWaiting = FWindowFewest;
        else if (FWindowFewest > FFewestWaiting + 1) {
            int16_t dropped[cFrame];
            FFarWaiting.Read(dropped, cFrame);
            ++FStatus.ClockSteps;
        } else if (FWindowFewest < FFewestWaiting - 1) {
            static constexpr int16_t cSilence[cFrame] = {};
            FFarWaiting.Write(cSilence, cFrame);
            ++FStatus.ClockSteps;
        }
        FWindowBatches = 0;
        FWindowFewest = cMaxCapturedSamples;
    }
    // Once the microphone's frames come a frame at a time again and none waits for its period, each frame
    // makes its own period again.
    void MaybeFollowMicrophone() {
        if (FBatching || FLastPieceSamples > cFrame || FFarWaiting.GetSampleCount() > 0 ||
            FCaptured.GetSampleCount() >= cFrame)
            return;
        FOwnClock = false;
    }

    bool TakeCaptured(int16_t* lFrame) {
        std::lock_guard g(FLock);
        if (FCaptured.GetSampleCount() < cFrame) return false;
        FCaptured.Read(lFrame, cFrame);
        return true;
    }

    // The talkers' frames of this period go to the loudspeaker and become the far end.
    TPlayAction CommitMix(int16_t* lFar) {
        std::lock_guard g(FLock);
        return CommitMixLocked(lFar);
    }
    TPlayAction CommitMixLocked(int16_t* lFar) {
        for (int i = 0; i < cFrame; ++i) {
            lFar[i] = int16_t(std::clamp(FMix[i], -32768, 32767));
            FMix[i] = 0;
        }
        FMixPending = false;
        const TPlayAction action = Play(lFar);
        std::copy(FLastPlayed, FLastPlayed + cFrame, lFar);
        return action;
    }

    // Sound goes to the server as soon as it is made. Silence waits in the ring for the server to ask: it is
    // played at the same moment either way, as the server's buffer and the ring together hold what goes
    // before it, and handing it over at once would wake the sound library's thread and this one on each
    // period of a silent meeting.
    // After a second of silence the stream pauses, so that the server stops asking every period; the silence
    // of the paused periods is dropped. What the server and the ring held when it paused plays first once
    // the stream resumes with the next sound, so that sound reaches the loudspeaker about as late after it
    // was made as before the pause (the server may start it up to a period later), and the echo canceller
    // finds its echo where it was.
    TPlayAction Play(const int16_t* lFrame) {
        std::copy(lFrame, lFrame + cFrame, FLastPlayed);
        const bool sound = std::any_of(lFrame, lFrame + cFrame, [](int16_t v) { return v != 0; });
        FSilentPeriods = sound ? 0 : FSilentPeriods + 1;
        if (FPaused && !sound) return TPlayAction::None;
        FPlayRing.Write(lFrame, cFrame);
        TakeFarEnd();
        FSoundQueued = sound ? FPlayRing.GetSampleCount() : std::min(FSoundQueued, FPlayRing.GetSampleCount());
        CheckCaughtUp();
        if (FPaused) {
            FPaused = false;
            ++FStatus.HandedOver;
            return TPlayAction::Resume;
        }
        if (FSoundQueued > 0) {
            ++FStatus.HandedOver;
            return TPlayAction::Write;
        }
        if (FSilentPeriods >= cSilentPeriodsBeforePause) {
            // The server waits for nothing while paused: a lateness ends here, silence being all it missed.
            if (FLateSince) EndLateness();
            FPaused = true;
            FMissing = 0;
            ++FStatus.Pauses;
            return TPlayAction::Pause;
        }
        return TPlayAction::None;
    }
    // The loudspeaker's sound in the order the server plays it is what it was handed (the silence put in
    // after it ran dry among it) and then the ring. While the stream runs, the server plays each sample of it
    // a steady time after the one before, as the microphone's frames come a steady time apart: so each period
    // that plays takes as its far end the sound that follows the last one's. Silence put in moves the sound
    // after it in the loudspeaker and in the microphone, and in the far end alike, so the echo path the
    // canceller sees does not move. The far end is never later than the newest frame, which plays at once
    // when the ring gave way under it.
    void TakeFarEnd() {
        const int64_t newest = FHandedTotal + FPlayRing.GetSampleCount() - cFrame;
        if (FFarAt < 0 || FFarAt > newest) FFarAt = newest;
        FFarAt = std::max(FFarAt, FHandedTotal - cHandedSamples);
        const int32_t handed = int32_t(std::clamp<int64_t>(FHandedTotal - FFarAt, 0, cFrame));
        for (int32_t i = 0; i < handed; ++i)
            FLastPlayed[i] = FHanded[size_t((FFarAt + i) % cHandedSamples)];
        FPlayRing.Peek(FLastPlayed + handed, int32_t(std::max<int64_t>(0, FFarAt - FHandedTotal)), cFrame - handed);
        FFarAt += cFrame;
    }
    void Hand(TPlayAction lAction) {
        switch (lAction) {
        case TPlayAction::None:
            return;
        case TPlayAction::Write:
            return FPlayback.WritePending();
        case TPlayAction::Pause:
            return FPlayback.Pause();
        case TPlayAction::Resume:
            return FPlayback.Resume();
        }
    }
    // What the server took from the ring.
    int32_t Taken(int32_t lSamples) {
        FSoundQueued = std::max(0, FSoundQueued - lSamples);
        return lSamples;
    }

    // The engine's thread, before each period. The device's clock takes over the periods' pace from the last
    // one the microphone's frame made.
    void UpdateFragment() {
        bool batch = false;
        {
            std::lock_guard g(FLock);
            batch = FPaused && FQuietSamples >= cQuietSamplesBeforeBatches &&
                    std::chrono::steady_clock::now() - FTalkerSoundAt >= cTalkerHold;
        }
        if (batch == FBatching || !FCapture.SetFragment(batch ? cBatchFragmentMs : cCaptureFragmentMs)) return;
        FBatching = batch;
        if (!batch) return;
        std::lock_guard g(FLock);
        ++FStatus.CaptureBatches;
        if (FOwnClock) return;
        FOwnClock = true;
        FNextPeriod = FLastPeriod + std::chrono::milliseconds(cFrameMs);
        FFewestWaiting = -1;
        FWindowBatches = 0;
        FWindowFewest = cMaxCapturedSamples;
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
            TPlayAction action = TPlayAction::None;
            {
                std::lock_guard g(FLock);
                action = Play(far);
                std::copy(FLastPlayed, FLastPlayed + cFrame, far);
            }
            Hand(action);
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
    std::mutex FLock; // guards the members from here to FLastCapture
    TvxAudioBuffer FCaptured{cMaxCapturedSamples};
    int32_t FMix[cFrame] = {};
    int16_t FLastPlayed[cFrame] = {}; // the last period's far end
    TvxAudioBuffer FPlayRing{cPlayRingSamples};
    std::vector<int16_t> FHanded = std::vector<int16_t>(cHandedSamples); // the last handed, by position
    int64_t FHandedTotal = 0; // the samples handed to the server, the silence put in among them
    int64_t FFarAt = -1;      // where the next far end starts, from the first period that played on
    int32_t FSoundQueued = 0; // the ring's samples up to the last one of sound
    int32_t FSilentPeriods = 0;
    bool FPaused = false;      // the loudspeaker's stream, after a long silence
    int32_t FQuietSamples = 0; // the microphone's, up to the last one beyond the quiet level
    std::chrono::steady_clock::time_point FTalkerSoundAt;
    int32_t FLastPieceSamples = 0; // the server's last piece of captured sound
    bool FMixPending = false;      // a talker's frame waits for the next period
    bool FOwnClock = false;        // the device's clock sets the periods' pace (the microphone batches)
    std::chrono::steady_clock::time_point FNextPeriod; // on that clock
    std::chrono::steady_clock::time_point FLastPeriod; // the last one a captured frame made, smoothed
    TvxAudioBuffer FFarWaiting{cMaxCapturedSamples};   // the far ends of periods whose frames are yet to come
    uint32_t FWakes = 0;                               // a talker's sound ends the engine's wait
    bool FNoWaits = false;                             // the engine stops
    int32_t FFewestWaiting = -1;                       // after the first batches on that clock
    int32_t FWindowBatches = 0, FWindowFewest = 0;     // after the batches since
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
    bool FMayBatch = false;                                  // set by Start: the engine's thread collects the frames
    bool FBatching = false;                                  // the engine's thread's
    std::condition_variable FWake;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FTakeEachBatch{false};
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
