// The voice engine: start and stop, capture to packets, packets to channels, and the two ways of playing
// (polling: each talker on its own canceller input; callback: the canceller asks for the mixed frame).
#include "media/audio/vxAudioVoIP.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "media/audio/vxAudioCodecOpus.h"

namespace {
constexpr int32_t cFrameBufferSamples = 576;
constexpr int32_t cMaxEncodedFrame = 1276;
constexpr int32_t cMaxLengthByte = 255;
constexpr int32_t cMaxMixedChannels = cDoDudInputChannels;
constexpr uint32_t cDeadChannelSweepMs = 10000;
constexpr uint32_t cDeadChannelAgeMs = 179999;
constexpr uint32_t cSilentLeftOutMs = 1000;
constexpr int32_t cNoiseReductionLevel = 4;
constexpr int32_t cProxyFrameMs = 1000 / 50;
constexpr int32_t cBitrates[8] = {9600, 13200, 14800, 16400, 18800, 20400, 23600, 24400};

std::atomic<int32_t> gMuteAllCounter{0};
// Custom channels take -1, -2 and so on. PlaybackAddPacket refuses negative talker ids, so a
// packet cannot reach or replace a custom channel.
std::atomic<int32_t> gNextCustomChannelID{-1};
std::atomic<TvxAudioVoIP*> gActiveAudioVoIP{nullptr};

void SleepMs(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
} // namespace

// Runs the engine's Update at time-critical pace until stopped.
class TVoIPThread : public TThread {
  public:
    explicit TVoIPThread(TvxAudioVoIP& lOwner) : FOwner(lOwner) {}
    // Terminate must come before the wait, as Execute leaves its loop only on that flag. A thread
    // that never started is not waited for.
    ~TVoIPThread() override {
        Terminate();
        if (Started()) WaitFor();
    }

  protected:
    void Execute() override {
        NameThreadForDebugging(u"VoIP Thread");
        while (!Terminated())
            FOwner.Update();
    }

  private:
    TvxAudioVoIP& FOwner;
};

int32_t CaptureQualityBitrate(TvxAudioCodecQuality lQuality) {
    return cBitrates[std::min<int32_t>(lQuality, 7)];
}

TvxAudioVoIP* ActiveAudioVoIP() {
    return gActiveAudioVoIP.load();
}

uint32_t TvxAudioVoIP::DefaultNow() {
    return GetTickCount32();
}

void TvxAudioVoIP::Initialize() {
    FPlaybackSignalStrengthUpdateInterval = 250;
    FDeadChannelTicks = Now();
}

TvxAudioVoIP::TvxAudioVoIP(int32_t lCaptureChannelID, TvxAudioVoIPCapturePacketReadyEvent lOnCapturePacketReady) {
    Guarded(this, u"Create", [&] {
        if (!IsOpusLoaded() && !LoadOpusLibrary()) throw EvxAudioVoIPError(u"Opus not available (Status: 999)");
        Initialize();
        FCaptureEncoder = std::make_unique<TvxAudioEncoderOpus>(16000, 1, emVoIP);
        FCaptureEncoder->SetComplexity(5);
        FCaptureEncoder->SetUseDTX(true);
        FCaptureChannelID = lCaptureChannelID;
        FOnCapturePacketReady = std::move(lOnCapturePacketReady);
        FCaptureProcessingOptions = cDefaultProcessingOptions;
        FCaptureCodecQuality = 4;
        FCaptureEncoder->SetBitrate(CaptureQualityBitrate(4));
    });
    gActiveAudioVoIP = this;
}

// FForProxy sends StartPaused and Update down their proxy branch: no canceller and no devices,
// just a thread that hands each channel's frames to the event.
TvxAudioVoIP::TvxAudioVoIP(TvxAudioProxyPlaybackEvent lOnAudioPlayback) {
    Guarded(this, u"CreateForProxy", [&] {
        if (!IsOpusLoaded() && !LoadOpusLibrary()) throw EvxAudioVoIPError(u"Opus not available (Status: 999)");
        Initialize();
        FCaptureEncoder = std::make_unique<TvxAudioEncoderOpus>(16000, 1, emVoIP);
        FCaptureChannelID = -1;
        FForProxy = true;
        FProxyOnAudioPlayback = std::move(lOnAudioPlayback);
    });
    gActiveAudioVoIP = this;
}

TvxAudioVoIP::~TvxAudioVoIP() {
    TvxAudioVoIP* self = this;
    // Clears the global pointer only if it still names this engine; a newer engine keeps its
    // place.
    gActiveAudioVoIP.compare_exchange_strong(self, nullptr);
    Stop();
    FCaptureEncoder.reset();
    TLockGuard g(FMixLock);
    FRecordMixer.reset();
}

// The instance changes under the channels' lock: a talker's packet tells it that sound is coming.
void TvxAudioVoIP::InitializeEchoCanceller() {
    std::unique_ptr<TDoDudInstance> instance;
    const uint16_t status = doDUD_InitAEC(instance, *FSesSettings, *FSesWarnings);
    if (status <= cDoDudWarnings) {
        TLockGuard g(FPlaybackChannelsLock);
        FSesInstance = std::move(instance);
        // SetRecordingTakesSound may have run while there was no instance; the stored flag is
        // handed over here.
        FSesInstance->SetTakeEachBatch(FRecordingTakesSound);
    } else {
        instance.reset();
        String ds;
        if (FSesWarnings->DirectSoundError != 0 || FSesWarnings->DirectSoundLevel != 0)
            ds = Format(u", DS Error: %.8x, DS Level: %d",
                        {FSesWarnings->DirectSoundError, FSesWarnings->DirectSoundLevel});
        throw EvxAudioVoIPError(
            Format(u"doDUD_InitAEC failed (Status: %d%s). PLAYBACK: ID=\"%s\". RECORDING: ID=\"%s\".",
                   {int32_t(status), ds, FPlaybackDeviceID, FCaptureDeviceID}));
    }
}

void TvxAudioVoIP::FreeEchoCanceller() {
    // Only the move happens under the lock. Freeing runs without it, so a library callback waiting
    // for the lock in FillPlayBackBuffer can get through and finish.
    std::unique_ptr<TDoDudInstance> instance;
    {
        TLockGuard g(FPlaybackChannelsLock);
        instance = std::move(FSesInstance);
    }
    doDUD_FreeAEC(instance);
}

void TvxAudioVoIP::ApplyProcessingOptions(TvxAudioProcessingOptions lOptions) {
    if (!FSesInstance) return;
    const bool aec = lOptions.Contains(apoAcousticEchoCancellation);
    const bool nr = lOptions.Contains(apoAdaptiveNoiseCancellation);
    FSesInstance->AecEnable(aec);
    FSesInstance->NoiseReductionEnable(nr);
    FSesInstance->NoiseReductionSetLevel(nr ? cNoiseReductionLevel : 0);
    FSesInstance->MicControlEnable(aec || nr);
}

// Chooses one of three ways to run. The proxy gets just a thread; callback mode has no thread and
// leaves the timing to the library; otherwise a thread polls the canceller through Update. In the
// last two capture starts paused, so CaptureResume must follow before packets go out.
void TvxAudioVoIP::StartPaused() {
    Guarded(this, u"StartPaused", [&] {
        Stop();
        if (FPlaybackDeviceID.empty() && !FForProxy) return;
        FProcessedFrames = 0;
        if (FForProxy) {
            FProxyNextTick = Now();
            FThread = std::make_unique<TVoIPThread>(*this);
            FThread->Start();
            return;
        }
        FUseBDCallback = FCaptureDeviceID.empty() || FCaptureProcessingOptions.Contains(apoDoDUDCallback);
        FCapturePaused = true;
        {
            TLockGuard g(FCaptureLock);
            // The next packet header will carry the Start command, on which PlaybackAddPacket at
            // the receiver resets the channel.
            FCaptureFirstPacket = true;
            FCaptureEncodedBuffer.clear();
            FCaptureEncodedBuffer.reserve(FCaptureMinimumPacketSize + 512);
        }
        const uint16_t status = doDUD_CreateStructures(FSesSettings, FSesWarnings);
        if (status != 0)
            throw EvxAudioVoIPError(Format(u"doDUD_CreateStructures failed (Status: %d)", {int32_t(status)}));
        auto& s = *FSesSettings;
        s.AudioDeviceSettings.CaptureDevice = FCaptureDeviceID;
        s.AudioDeviceSettings.PlayDevice = FPlaybackDeviceID;
        s.AudioDeviceSettings.MicControlEnable = true;
        s.MainSettings.SamplingFrequency = 16000;
        s.MainSettings.FrameSizeMs = cVoIPFrameMs;
        s.MainSettings.AecEnable = FCaptureProcessingOptions.Contains(apoAcousticEchoCancellation);
        if (FUseBDCallback) {
            s.MainSettings.NumberOfChannels = 1;
            s.MainSettings.cb_fillPlayBackBuffer = &FillPlayBackBufferCallback;
            s.MainSettings.cb_fillPlayBackBuffer_userData = this;
            s.MainSettings.cb_emptyCaptureBuffer = &EmptyCaptureBufferCallback;
            s.MainSettings.cb_emptyCaptureBuffer_userData = this;
        } else
            s.MainSettings.NumberOfChannels = cDoDudInputChannels;
        s.DiagnosticSettings.DiagnosticEnable = FSaveDiagnostics;
        if (FSaveDiagnostics) {
            ForceDirectories(FDiagnosticsPath);
            s.DiagnosticSettings.DiagnosticFolderPath = FDiagnosticsPath;
        }
        FCaptureAudioBuffer.assign(cFrameBufferSamples, 0);
        FPlaybackAudioBuffer.assign(cFrameBufferSamples, 0);
        InitializeEchoCanceller();
        ApplyProcessingOptions(FCaptureProcessingOptions);
        if (!FUseBDCallback) {
            FThread = std::make_unique<TVoIPThread>(*this);
            FThread->Start();
        }
    });
}

// Also runs at the beginning of StartPaused and from the destructor, so the engine need not be
// running. Whatever moves audio, callbacks or thread, ends first; the channels and buffers it uses
// go afterwards.
void TvxAudioVoIP::Stop() {
    Guarded(this, u"Stop", [&] {
        // Freeing the canceller ends the callbacks; the mixer and convert buffer they use may go
        // only after that.
        if (FUseBDCallback) {
            FreeEchoCanceller();
            doDUD_FreeStructures(FSesSettings, FSesWarnings);
            FPlaybackMixer.reset();
            FCaptureSamplesConvertBuffer.reset();
        }
        if (FThread) {
            // The voice thread may sleep in the device's wait for longer than a frame.
            FThread->Terminate();
            if (FSesInstance) FSesInstance->StopWaiting();
        }
        // Joins the thread. Update uses FSesInstance without the lock, so in polling mode the
        // canceller must not be freed before this line.
        FThread.reset();
        {
            TLockGuard g(FPlaybackChannelsLock);
            // A custom channel's OnFree may ask the engine to remove it: take the channels out of the map first.
            auto channels = std::move(FPlaybackChannels);
            FPlaybackChannels.clear();
            channels.clear();
        }
        {
            TLockGuard g(FCaptureLock);
            FCaptureEncodedBuffer.clear();
            FCaptureTransmitBuffer.clear();
        }
        FreeEchoCanceller();
        doDUD_FreeStructures(FSesSettings, FSesWarnings);
        FUseBDCallback = false;
    });
}

// The low byte goes first: a two-byte word 0x1234 is stored as 34, 12 in hex.
void TvxAudioVoIP::WriteCompact(uint32_t lValue) {
    uint32_t word = 0;
    int len = 0;
    EncodeCompactCardinal(lValue, word, len);
    for (int i = 0; i < len; ++i)
        FCaptureEncodedBuffer.push_back(uint8_t(word >> (8 * i)));
}

// The packet moves to a second buffer so that assembly can start again from empty. The handler
// runs with FCaptureLock held, and its data pointer is good only until the next SendPacket
// overwrites that buffer.
void TvxAudioVoIP::SendPacket(bool lHasSpeech) {
    FCaptureTransmitBuffer = FCaptureEncodedBuffer;
    FCaptureEncodedBuffer.clear();
    if (FOnCapturePacketReady)
        FOnCapturePacketReady(this, FCaptureTransmitBuffer.data(), int32_t(FCaptureTransmitBuffer.size()),
                              FCaptureChannelID, lHasSpeech);
}

void TvxAudioVoIP::CaptureProcessFrame(const int16_t* lFrame) {
    Guarded(this, u"CaptureProcessFrame", [&] {
        uint8_t coded[cMaxEncodedFrame];
        // The length byte holds at most 255: a longer frame could not be told apart from the next entry.
        const int32_t len = FCaptureEncoder->EncodeFrame(lFrame, cVoIPFrameSamples, coded, cMaxLengthByte);
        TLockGuard g(FCaptureLock);
        // An empty buffer means a new packet, so the header goes first. For channel 7 the first
        // packet after a start is 0, 2, 7, length, frame; later ones are 7, length, frame.
        if (FCaptureEncodedBuffer.empty()) {
            if (FCaptureFirstPacket) {
                FCaptureFirstPacket = false;
                WriteCompact(0);
                WriteCompact(cVoIPCmdStart);
            }
            WriteCompact(uint32_t(FCaptureChannelID));
            FCaptureHasData = false;
            FCaptureHasSpeech = false;
        }
        // A result of one byte or less, as DTX gives in silence, adds no entry. The header stays
        // in the buffer, so the next audible frame goes behind it without a second header and a
        // pending Start command is not lost.
        if (len > 1) {
            FCaptureEncodedBuffer.push_back(uint8_t(len));
            FCaptureEncodedBuffer.insert(FCaptureEncodedBuffer.end(), coded, coded + len);
            FCaptureHasSpeech = true;
            SendPacket(FCaptureHasSpeech);
        }
    });
}

void TvxAudioVoIP::CapturePause() {
    Guarded(this, u"CapturePause", [&] {
        if (FForProxy || FCapturePaused) return;
        FCapturePaused = true;
        TLockGuard g(FCaptureLock);
        // A header left over from silent frames goes out by itself first; otherwise the pause
        // command would be appended to that packet.
        if (!FCaptureEncodedBuffer.empty()) SendPacket(false);
        WriteCompact(0);
        WriteCompact(cVoIPCmdPause);
        WriteCompact(uint32_t(FCaptureChannelID));
        SendPacket(false);
    });
}

// Sends nothing itself. After an earlier pause, the next packet without a command makes
// PlaybackAddPacket at the receiver unmute the channel.
void TvxAudioVoIP::CaptureResume() {
    Guarded(this, u"CaptureResume", [&] {
        if (!FCapturePaused) return;
        FCapturePaused = false;
    });
}

// Feeds a packet to its talker's channel, creating it on the first packet, and returns the
// channel's signal strength. The result is 0 when the header names no talker or the decoder fails.
// An entry running past the end also counts as a drop, but the packet's command is still carried
// out.
int32_t TvxAudioVoIP::PlaybackAddPacket(const uint8_t* lPacket, int32_t lSize, int32_t lMinimalLatencyMS) {
    return Guarded(this, u"PlaybackAddPacket", 0, [&]() -> int32_t {
        int32_t index = 0, cmd = 0;
        const int32_t talker = ParseVoIPPacketHeader(lPacket, lSize, index, cmd);
        if (talker < 0) {
            ++FDroppedPackets;
            return 0;
        }
        TLockGuard g(FPlaybackChannelsLock);
        if (FSesInstance) FSesInstance->SoundComing();
        auto& ch = FPlaybackChannels[talker];
        if (!ch) ch = std::make_unique<TVoIPChannel>(this, talker, FPlaybackSignalStrengthUpdateInterval);
        try {
            // A talker id cut short by the packet's end leaves the index past it.
            const int32_t start = std::min(index, lSize);
            if (!ch->AddPacket(lPacket + start, lSize - start, lMinimalLatencyMS)) ++FDroppedPackets;
        } catch (const EOpusError&) {
            ++FDroppedPackets; // a damaged frame from the network is dropped quietly
            return 0;
        }
        if (cmd == cVoIPCmdStart)
            ch->Reset();
        else
            ch->SetMuted(cmd == cVoIPCmdPause);
        return ch->GetSignalStrength();
    });
}

// The map owns the channel. The caller gets a plain pointer and gives it back through
// RemoveCustomChannel, never by deleting it. Stop and RemoveDeadChannels can also free the
// channel, which ends the pointer's life.
TCustomVoIPChannel* TvxAudioVoIP::PlaybackCreateCustomChannel(TvxAudioVoIPGetFrameEvent lOnGetFrame,
                                                              TNotifyEvent lOnFree) {
    return Guarded(this, u"PlaybackCreateCustomChannel", static_cast<TCustomVoIPChannel*>(nullptr), [&] {
        const int32_t id = gNextCustomChannelID.fetch_sub(1);
        auto ch =
            std::make_unique<TCustomVoIPChannel>(this, id, cVoIPNoSlot, std::move(lOnGetFrame), std::move(lOnFree));
        TCustomVoIPChannel* p = ch.get();
        TLockGuard g(FPlaybackChannelsLock);
        if (FSesInstance) FSesInstance->SoundComing();
        FPlaybackChannels[id] = std::move(ch);
        return p;
    });
}

void TvxAudioVoIP::RemoveCustomChannel(TCustomVoIPChannel* lChannel) {
    Guarded(this, u"RemoveCustomChannel", [&] {
        if (!lChannel) return;
        std::unique_ptr<TVoIPChannel> owned;
        {
            TLockGuard g(FPlaybackChannelsLock);
            auto it = FPlaybackChannels.find(lChannel->GetChannelID());
            if (it == FPlaybackChannels.end() || it->second.get() != lChannel) return;
            owned = std::move(it->second);
            FPlaybackChannels.erase(it);
            // Freed with the lock still held but already out of the map, so a nested call from
            // OnFree finds no entry and returns.
            owned.reset();
        }
    });
}

void TvxAudioVoIP::PlaybackReset(int32_t lChannelID) {
    Guarded(this, u"PlaybackReset", [&] {
        TLockGuard g(FPlaybackChannelsLock);
        auto it = FPlaybackChannels.find(lChannelID);
        if (it != FPlaybackChannels.end()) it->second->Reset();
    });
}

void TvxAudioVoIP::PlaybackResetAll() {
    Guarded(this, u"PlaybackResetAll", [&] {
        TLockGuard g(FPlaybackChannelsLock);
        for (auto& [id, ch] : FPlaybackChannels)
            ch->Reset();
    });
}

void TvxAudioVoIP::PlaybackMuteAll(bool lMute) {
    if (lMute) {
        ++gMuteAllCounter;
        return;
    }
    int32_t v = gMuteAllCounter.load();
    // Requests are counted across all engines: after two mutes, one unmute leaves playback muted.
    // The compare-and-swap keeps two threads releasing at once from taking the count below zero,
    // and a surplus release does nothing.
    while (v > 0 && !gMuteAllCounter.compare_exchange_weak(v, v - 1)) {
    }
}

bool TvxAudioVoIP::PlaybackMuted() {
    return gMuteAllCounter.load() > 0;
}

int32_t TvxAudioVoIP::GetChannelCount() {
    TLockGuard g(FPlaybackChannelsLock);
    return int32_t(FPlaybackChannels.size());
}

// f runs with the channels lock held and must not keep the reference, as the channel can be
// removed once the lock is released.
bool TvxAudioVoIP::WithChannel(int32_t lChannelID, const std::function<void(TVoIPChannel&)>& f) {
    TLockGuard g(FPlaybackChannelsLock);
    auto it = FPlaybackChannels.find(lChannelID);
    if (it == FPlaybackChannels.end()) return false;
    f(*it->second);
    return true;
}

void TvxAudioVoIP::SetSignalStrengthWatch(int32_t lLevel, std::function<void()> lWake) {
    TLockGuard g(FStrengthWatchLock);
    FStrengthWake = std::move(lWake);
    FStrengthWatchLevel = FStrengthWake ? std::max(lLevel, 1) : 0;
}

// Wakes only on the crossing: with a level of 500, going from 300 to 700 wakes, going from 700 to
// 900 does not.
void TvxAudioVoIP::SetSignalStrength(std::atomic<int32_t>& lStrength, int32_t lValue) {
    const int32_t before = lStrength.exchange(lValue);
    const int32_t level = FStrengthWatchLevel;
    if (level == 0 || before >= level || lValue < level) return;
    TLockGuard g(FStrengthWatchLock);
    // The watch may have ended between the check above and taking the lock, hence the second look.
    if (FStrengthWake) FStrengthWake();
}

void TvxAudioVoIP::SetCaptureCodecQuality(TvxAudioCodecQuality v) {
    Guarded(this, u"SetCaptureCodecQuality", [&] {
        if (v == FCaptureCodecQuality) return;
        FCaptureCodecQuality = std::min<TvxAudioCodecQuality>(v, 7);
        if (FCaptureEncoder) FCaptureEncoder->SetBitrate(CaptureQualityBitrate(FCaptureCodecQuality));
    });
}

int32_t TvxAudioVoIP::GetCaptureBitrate() {
    return FCaptureEncoder ? FCaptureEncoder->GetBitrate() : 0;
}

// Changes a running engine in place and keeps the options for the next start. A change to
// apoDoDUDCallback takes effect only then, because StartPaused chooses the mode.
void TvxAudioVoIP::SetCaptureProcessingOptions(TvxAudioProcessingOptions v) {
    Guarded(this, u"SetCaptureProcessingOptions", [&] {
        if (v == FCaptureProcessingOptions) return;
        bool changed = false;
        const bool aec = v.Contains(apoAcousticEchoCancellation);
        if (aec != FCaptureProcessingOptions.Contains(apoAcousticEchoCancellation)) {
            if (FSesInstance) FSesInstance->AecEnable(aec);
            if (FSesSettings) FSesSettings->MainSettings.AecEnable = aec;
            changed = true;
        }
        if (FSesInstance) {
            ApplyProcessingOptions(v);
            changed = true;
        }
        FCaptureProcessingOptions = v;
        if (changed) PlaybackResetAll();
    });
}

void TvxAudioVoIP::SetRecordingTakesSound(bool v) {
    // Stored before the lock is taken: an instance created at the same moment either reads the new
    // flag or is set below.
    FRecordingTakesSound = v;
    TLockGuard g(FPlaybackChannelsLock);
    if (FSesInstance) FSesInstance->SetTakeEachBatch(v);
}

// The recording mixer and its buffer exist only while a handler is set. Handlers are called under
// this lock, so once another thread has cleared one it is no longer running.
void TvxAudioVoIP::SetOnMixedBufferAvailable(TvxBufferAvailableEvent v) {
    TLockGuard g(FMixLock);
    FOnMixedBufferAvailable = std::move(v);
    if (FOnMixedBufferAvailable) {
        if (FMixedAudioBuffer.empty()) FMixedAudioBuffer.assign(cFrameBufferSamples, 0);
        if (!FRecordMixer) FRecordMixer = std::make_unique<TvxAudioMixer>(cVoIPFrameSamples);
    } else {
        FMixedAudioBuffer.clear();
        FRecordMixer.reset();
    }
}

void TvxAudioVoIP::SetOnMixedBufferMix(TvxAudioBufferMixEvent v) {
    TLockGuard g(FMixLock);
    FOnMixedBufferMix = std::move(v);
}

// Playback is the first input, so a count of 1 leaves the captured voice out when the mix event
// asks for that. The event is asked anew for each frame, and the size handed on is in bytes: 320
// samples make 640.
void TvxAudioVoIP::DeliverRecordingMix(const int16_t* lPlayback, const int16_t* lCapture) {
    TLockGuard g(FMixLock);
    if (!FOnMixedBufferAvailable || !FRecordMixer) return;
    bool muteSelf = false;
    if (FOnMixedBufferMix) FOnMixedBufferMix(this, muteSelf);
    FRecordInputs[0] = lPlayback;
    FRecordInputs[1] = lCapture;
    FRecordMixer->Mix(FRecordInputs, muteSelf ? 1 : 2, FMixedAudioBuffer.data());
    FOnMixedBufferAvailable(this, FMixedAudioBuffer.data(), cVoIPFrameSamples * 2);
}

// One pass of the polling thread. A captured frame goes to the recording mix and, unless paused,
// to the encoder; a playback period takes the next frame from each channel. Some results bring
// only one of the two, and without a frame the pass waits and looks for dead channels.
void TvxAudioVoIP::Update() {
    Guarded(this, u"Update", [&] {
        if (FForProxy) {
            UpdateForProxy();
            return;
        }
        const uint16_t got = FSesInstance ? FSesInstance->GetAudioSamples(FCaptureAudioBuffer.data()) : cDoDudNoFrame;
        if (got != cDoDudOk && got != cDoDudPeriodOnly && got != cDoDudCapturedOnly) {
            // Until the device's next frame: a silent meeting wakes this thread once a frame, not every few
            // milliseconds.
            if (FSesInstance)
                FSesInstance->WaitForFrame(cVoIPFrameMs);
            else
                SleepMs(5);
            RemoveDeadChannels();
            return;
        }
        FSesInstance->GetAudioSamplesRecorded(FPlaybackAudioBuffer.data());
        SetSignalStrength(FPlaybackSignalStrength,
                          GetFrameMaxAmplitude(FPlaybackAudioBuffer.data(), cVoIPFrameSamples));
        if (got != cDoDudPeriodOnly) {
            // The captured frames count the time, also where the device's clock ran their periods apart.
            ++FProcessedFrames;
            DeliverRecordingMix(FPlaybackAudioBuffer.data(), FCaptureAudioBuffer.data());
            SetSignalStrength(FCaptureSignalStrength,
                              GetFrameMaxAmplitude(FCaptureAudioBuffer.data(), cVoIPFrameSamples));
            if (!FCapturePaused) CaptureProcessFrame(FCaptureAudioBuffer.data());
        }
        // No playback period goes with this result; taking frames now would drain the channels
        // faster than they are played.
        if (got == cDoDudCapturedOnly) return;
        TLockGuard g(FPlaybackChannelsLock);
        bool custom = false;
        for (auto& [id, ch] : FPlaybackChannels) {
            ch->PlayNextFrame();
            custom = custom || ch->IsCustom();
        }
        // A custom channel's sound comes without a packet: the periods keep running for it.
        if (custom) FSesInstance->SoundComing();
    });
}

void TvxAudioVoIP::EmptyCaptureBufferCallback(const int16_t* lBuffer, int32_t lSamples, void* lUserData) {
    static_cast<TvxAudioVoIP*>(lUserData)->EmptyCaptureBuffer(lBuffer, lSamples);
}

int32_t TvxAudioVoIP::FillPlayBackBufferCallback(int16_t* lBuffer, int32_t lNeededSamples, void* lUserData) {
    return static_cast<TvxAudioVoIP*>(lUserData)->FillPlayBackBuffer(lBuffer, lNeededSamples);
}

// Gathers the library's pieces into whole frames for the encoder: with 160 samples a call, every
// second call yields a frame. The recording event gets nothing from here; FillPlayBackBuffer gives
// it the played sound alone.
void TvxAudioVoIP::EmptyCaptureBuffer(const int16_t* lBuffer, int32_t lSamples) {
    Guarded(this, u"EmptyCaptureBuffer", [&] {
        if (!FCaptureSamplesConvertBuffer)
            FCaptureSamplesConvertBuffer = std::make_unique<TvxThreadSafeAudioBuffer>(960);
        FCaptureSamplesConvertBuffer->Write(lBuffer, lSamples);
        if (FCaptureSamplesConvertBuffer->GetSampleCount() < cVoIPFrameSamples) return;
        int16_t frame[cVoIPFrameSamples];
        FCaptureSamplesConvertBuffer->Read(frame, cVoIPFrameSamples);
        SetSignalStrength(FCaptureSignalStrength, GetFrameMaxAmplitude(frame, cVoIPFrameSamples));
        if (!FCapturePaused) CaptureProcessFrame(frame);
    });
}

// Builds the mixed frame the canceller asks for in callback mode. Each channel writes into a row
// of FMixedPlaybackChannels, the rows worth hearing are mixed, and the result goes to the device
// and to the recording event.
int32_t TvxAudioVoIP::FillPlayBackBuffer(int16_t* lBuffer, int32_t lNeededSamples) {
    Guarded(this, u"FillPlayBackBuffer", [&] {
        // A channel's GetNextFrame gives at most 640. A request for 800 gets 640 mixed samples and
        // 160 zeros.
        const int32_t n = std::clamp(lNeededSamples, 0, 640);
        if (!FPlaybackMixer || FPlaybackSampleNum != n) {
            FPlaybackMixer = std::make_unique<TvxAudioMixer>(n);
            FPlaybackSampleNum = n;
            // Old rows have the old length, and the resize below would not change them.
            FMixedPlaybackChannels.clear();
        }
        ++FProcessedFrames;
        int32_t mixed = 0;
        bool allSilent = true;
        {
            TLockGuard g(FPlaybackChannelsLock);
            if (FMixedPlaybackChannels.size() < FPlaybackChannels.size())
                FMixedPlaybackChannels.resize(FPlaybackChannels.size() + 4, std::vector<int16_t>(n));
            for (auto& [id, ch] : FPlaybackChannels) {
                // The map is ordered by id, so custom channels with their negative ids come first;
                // past the limit, the highest talker ids go without.
                if (mixed >= cMaxMixedChannels) break;
                auto& buf = FMixedPlaybackChannels[mixed];
                // Taken even if the channel is then left out, so its sound keeps moving with time.
                // A left-out channel does not raise mixed, and the next one reuses its row.
                ch->GetNextFrame(buf.data(), n);
                const uint32_t d = ch->GetCurrentSilentDuration();
                if (d == 0) allSilent = false;
                // A talker silent for 400 ms stays in a running mix, which bridges short pauses;
                // from 1000 ms on it is left out. If the last period mixed nothing, only a channel
                // with sound now (d == 0) gets in.
                if (d >= cSilentLeftOutMs || (d > 0 && FMixedPlaybackCount == 0)) continue;
                const bool custom = ch->IsCustom();
                // The frame count was raised above, so talkers are muted for the first 350
                // periods, 7 s at 20 ms each. Custom channels are exempt from this, and from the
                // global mute only in phone conference mode. Muted rows are zeroed but still count
                // as mixed.
                if ((InStartupMute() && !custom) || (PlaybackMuted() && (!custom || !FPhoneConferenceMode)))
                    std::fill(buf.begin(), buf.end(), int16_t(0));
                ++mixed;
            }
            // With only silent channels the count becomes 0 even if rows were filled, so the next
            // period leaves them out at once.
            FMixedPlaybackCount = allSilent ? 0 : mixed;
        }
        if (FPlaybackAudioBuffer.size() < size_t(n)) FPlaybackAudioBuffer.resize(n);
        if (FMixedPlaybackCount == 0) {
            std::fill(FPlaybackAudioBuffer.begin(), FPlaybackAudioBuffer.begin() + n, int16_t(0));
            FPlaybackSignalStrength = 0;
        } else {
            FMixInputs.clear(); // keeps its capacity: no allocation per period
            for (int32_t i = 0; i < FMixedPlaybackCount; ++i)
                FMixInputs.push_back(FMixedPlaybackChannels[i].data());
            FPlaybackMixer->Mix(FMixInputs, FMixedPlaybackCount, FPlaybackAudioBuffer.data());
            SetSignalStrength(FPlaybackSignalStrength, GetFrameMaxAmplitude(FPlaybackAudioBuffer.data(), n));
        }
        std::copy(FPlaybackAudioBuffer.begin(), FPlaybackAudioBuffer.begin() + n, lBuffer);
        std::fill(lBuffer + n, lBuffer + lNeededSamples, int16_t(0));
        {
            TLockGuard g(FMixLock);
            if (FOnMixedBufferAvailable) FOnMixedBufferAvailable(this, FPlaybackAudioBuffer.data(), n * 2);
        }
        RemoveDeadChannels();
    });
    return 0;
}

void TvxAudioVoIP::RemoveDeadChannels() {
    Guarded(this, u"RemoveDeadChannels", [&] {
        const uint32_t now = Now();
        // The first test catches the 32-bit clock wrapping to 0 after about 49.7 days; the sweep
        // then runs at once and takes the new time.
        if (!(now < FDeadChannelTicks || now - FDeadChannelTicks > cDeadChannelSweepMs)) return;
        FDeadChannelTicks = now;
        std::vector<std::unique_ptr<TVoIPChannel>> dead;
        TLockGuard g(FPlaybackChannelsLock);
        for (auto it = FPlaybackChannels.begin(); it != FPlaybackChannels.end();) {
            const uint32_t last = it->second->GetLastActiveTime();
            // The first test keeps the unsigned subtraction from wrapping when the activity is
            // stamped later than now. The channel goes once it has been idle for 180 s.
            if (last < now && now - last > cDeadChannelAgeMs) {
                // Only moved here: an OnFree that calls RemoveCustomChannel must not change the
                // map during the walk.
                dead.push_back(std::move(it->second));
                it = FPlaybackChannels.erase(it);
            } else
                ++it;
        }
        // dead was declared before the lock and would outlive it, so it is emptied here to free
        // the channels with the lock held.
        dead.clear();
    });
}

// Gives the proxy event one frame per channel, 50 times a second. If a frame was due at 100 and
// now is 150, the due time moves through 120 and 140 to 160, and one frame is delivered.
void TvxAudioVoIP::UpdateForProxy() {
    const uint32_t now = Now();
    // The signed difference survives the clock's wrap: with the tick due at 5 and now 15 ms
    // earlier, just before the wrap, it is -15 and not a huge number.
    if (int32_t(now - FProxyNextTick) < 0) {
        SleepMs(std::max<uint32_t>((FProxyNextTick - now) / 2, 1));
        RemoveDeadChannels();
        return;
    }
    // Missed ticks are dropped: one frame per call.
    while (int32_t(now - FProxyNextTick) >= 0)
        FProxyNextTick += cProxyFrameMs;
    int32_t count = 0;
    {
        TLockGuard g(FPlaybackChannelsLock);
        if (FProxyAudioChannels.size() < FPlaybackChannels.size()) {
            FProxyAudioChannels.resize(FPlaybackChannels.size() + 4, std::vector<int16_t>(cVoIPFrameSamples));
            FProxyChannelIDs.resize(FProxyAudioChannels.size());
        }
        for (auto& [id, ch] : FPlaybackChannels) {
            bool silent = true;
            ch->GetNextFrame(FProxyAudioChannels[count].data(), silent);
            FProxyChannelIDs[count] = id;
            ++count;
        }
    }
    // Called without the channels lock, so a slow handler does not hold up incoming packets. The
    // arrays can have spare rows; only the first count belong to this frame. Talkers are not
    // silenced here when playback is muted; the handler is told the state instead.
    if (FProxyOnAudioPlayback)
        FProxyOnAudioPlayback(this, FProxyAudioChannels, FProxyChannelIDs, count, PlaybackMuted());
}
