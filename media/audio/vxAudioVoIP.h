// The voice engine: captured frames become voice packets (compact header, then one length-prefixed Opus
// frame), received packets fill one jitter-buffered playback channel per talker, all at 16 kHz mono in 20 ms frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "media/audio/vxAudioBdSoundDevice.h"
#include "media/audio/vxAudioBuffer.h"
#include "media/audio/vxAudioMixer.h"
#include "media/audio/vxAudioProcessingOptions.h"
#include "media/audio/vxAudioVoIPEvents.h"
#include "platform/rtl/Delegates.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"

class TvxAudioDecoderOpus;
class TvxAudioEncoderOpus;
class TvxAudioVoIP;
class TVoIPThread;

VX_DECLARE_EXCEPTION(EvxAudioVoIPError, Exception);

inline constexpr int32_t cVoIPFrameSamples = 320; // 20 ms at 16 kHz
inline constexpr int32_t cVoIPFrameMs = 20;
inline constexpr int32_t cVoIPJitterBufferSamples = 48000; // 3 s
inline constexpr int32_t cVoIPMaxJitterFrames = 25;
inline constexpr int32_t cVoIPNoSlot = cDoDudInputChannels;
// The packet's commands.
inline constexpr int32_t cVoIPCmdNone = 0;
inline constexpr int32_t cVoIPCmdPause = 1;
inline constexpr int32_t cVoIPCmdStart = 2;

// Talker id, or -1; lIndex ends after the header. lCmd is 0 without a command.
int32_t ParseVoIPPacketHeader(const uint8_t* lPacket, int32_t lSize, int32_t& lIndex, int32_t& lCmd);
// Milliseconds of sound in a packet (20 per frame entry); 0 when the header names no talker.
int32_t PlaybackGetPacketTime(const uint8_t* lPacket, int32_t lSize);
// The largest absolute sample.
int32_t GetFrameMaxAmplitude(const int16_t* lFrame, int32_t lSamples);
// The lowest jitter-buffer depth in frames that a minimal latency asks for.
int32_t JitterFloorFrames(int32_t lMinimalLatencyMs);

// A talker's playback: its decoder and jitter buffer. Every operation runs under the owner's channels lock.
class TVoIPChannel : public TObject {
  public:
    TVoIPChannel(TvxAudioVoIP* lOwner, int32_t lChannelID, int32_t lSignalStrengthUpdateInterval);
    ~TVoIPChannel() override;
    TVoIPChannel(const TVoIPChannel&) = delete;
    TVoIPChannel& operator=(const TVoIPChannel&) = delete;

    // lPacket: the frame entries after the header. False when an entry ran past the packet's end.
    bool AddPacket(const uint8_t* lPacket, int32_t lPacketSize, int32_t lMinimalLatencyMs);
    // 320 samples.
    virtual void GetNextFrame(int16_t* lTarget, bool& lIsSilent);
    // Any number of samples up to 640, built from 320-sample frames.
    void GetNextFrame(int16_t* lTarget, int32_t lNeedSampleNum);
    void PlayNextFrame();
    void Reset();

    int32_t GetChannelID() const { return FChannelID; }
    int32_t GetSignalStrength() const { return FSignalStrength; }
    uint32_t GetLastActiveTime() const { return FLastActiveTime; }
    uint32_t GetCurrentSilentDuration() const;
    bool GetMuted() const { return FMuted; }
    void SetMuted(bool v) { FMuted = v; }
    virtual bool IsCustom() const { return false; }
    // What tests and the engine's reports look at.
    int32_t GetJitterFrames() const { return FJitterFrames; }
    int32_t GetJitterFramesFloor() const { return FJitterFramesFloor; }
    int32_t GetBufferedSamples() const;
    bool GetRefilling() const { return FIsBeingFilledUpToFJitterFrames; }
    int32_t GetChannelIndex() const { return FChannelIndex; }

  protected:
    uint32_t Now() const;
    void ReleaseSlot();
    void NoteSilence(bool lSilent);

    TvxAudioVoIP* FOwner;
    int32_t FChannelID;
    int32_t FChannelIndex = cVoIPNoSlot;
    int32_t FSamplesPerSignalStrengthFrame;
    int32_t FSignalStrength = 0;
    int32_t FMaxStrength = 0;
    int32_t FSampleCounter = 0;
    bool FMuted = false;
    std::unique_ptr<TvxAudioDecoderOpus> FDecoder;
    std::unique_ptr<TvxThreadSafeAudioBuffer> FDecodedBuffer;
    uint32_t FLastActiveTime = 0;
    bool FJustResetted = false;
    int32_t FJitterFrames = 0;
    int32_t FJitterFramesFloor = 3;
    int32_t FJitterErrorFrames = 0;
    int32_t FJitterErrorSamples = 0;
    int32_t FJitterLowTime = 0;
    int32_t FJitterTimeSinceLastIncrease = 0;
    uint32_t FJitterTickCount = 0;
    int32_t FBufferFullThreshold = cVoIPJitterBufferSamples / 3;
    bool FFirstIsSpeech = false;
    bool FIsBeingFilledUpToFJitterFrames = false;
    std::unique_ptr<TvxThreadSafeAudioBuffer> FPlaybackSamplesConvertBuffer;
    uint32_t FCurrentSilentStartTime = 0;
};

using TvxAudioVoIPGetFrameEvent = TDelegate<void(TObject* Sender, int16_t* lFrame)>;

// A channel whose frames come from its creator (a live share's sound, media playback).
class TCustomVoIPChannel : public TVoIPChannel {
  public:
    TCustomVoIPChannel(TvxAudioVoIP* lOwner, int32_t lChannelID, int32_t lChannelIndex,
                       TvxAudioVoIPGetFrameEvent lOnGetFrame, TNotifyEvent lOnFree);
    ~TCustomVoIPChannel() override;
    void GetNextFrame(int16_t* lTarget, bool& lIsSilent) override;
    bool IsCustom() const override { return true; }

  private:
    TvxAudioVoIPGetFrameEvent FOnGetFrame;
    TNotifyEvent FOnFree;
};

using TvxAudioCodecQuality = uint8_t; // 0..7

using TvxAudioVoIPCapturePacketReadyEvent =
    TDelegate<void(TObject* Sender, const uint8_t* lPacket, int32_t lPacketSize, int32_t lChannelID, bool lHasSpeech)>;
using TvxBufferAvailableEvent = TDelegate<void(TObject* Sender, const void* lBuffer, int32_t lSize)>;
using TvxAudioBufferMixEvent = TDelegate<void(TObject* Sender, bool& lMuteSelf)>;

// Opus bit rate of a capture codec quality.
int32_t CaptureQualityBitrate(TvxAudioCodecQuality lQuality);

class TvxAudioVoIP : public TObject {
  public:
    using TClock = std::function<uint32_t()>;

    TvxAudioVoIP(int32_t lCaptureChannelID, TvxAudioVoIPCapturePacketReadyEvent lOnCapturePacketReady);
    // The proxy engine: playback only, every talker's frames go to lOnAudioPlayback 50 times a second.
    explicit TvxAudioVoIP(TvxAudioProxyPlaybackEvent lOnAudioPlayback);
    ~TvxAudioVoIP() override;
    TvxAudioVoIP(const TvxAudioVoIP&) = delete;
    TvxAudioVoIP& operator=(const TvxAudioVoIP&) = delete;

    void StartPaused();
    void Stop();
    void CaptureStart() { CaptureResume(); }
    void CaptureResume();
    void CaptureStop() { CapturePause(); }
    void CapturePause();

    int32_t PlaybackAddPacket(const uint8_t* lPacket, int32_t lSize, int32_t lMinimalLatencyMS);
    TCustomVoIPChannel* PlaybackCreateCustomChannel(TvxAudioVoIPGetFrameEvent lOnGetFrame, TNotifyEvent lOnFree);
    // The creator frees its custom channel through here.
    void RemoveCustomChannel(TCustomVoIPChannel* lChannel);
    void PlaybackReset(int32_t lChannelID);
    void PlaybackResetAll();
    static void PlaybackMuteAll(bool lMute);
    static bool PlaybackMuted();

    String GetPlaybackDeviceID() const { return FPlaybackDeviceID; }
    void SetPlaybackDeviceID(const String& v) { FPlaybackDeviceID = v; }
    String GetCaptureDeviceID() const { return FCaptureDeviceID; }
    void SetCaptureDeviceID(const String& v) { FCaptureDeviceID = v; }
    int32_t GetPlaybackSignalStrengthUpdateInterval() const { return FPlaybackSignalStrengthUpdateInterval; }
    void SetPlaybackSignalStrengthUpdateInterval(int32_t v) { FPlaybackSignalStrengthUpdateInterval = v; }
    int32_t GetPlaybackSignalStrength() const { return FPlaybackSignalStrength; }
    int32_t GetCaptureSignalStrength() const { return FCaptureSignalStrength; }
    // Any thread. lWake is called, on the thread that measures, whenever the captured or the played signal's
    // strength rises from below lLevel to lLevel or more: for a level display that rests while both are
    // below. An empty lWake ends the watch.
    void SetSignalStrengthWatch(int32_t lLevel, std::function<void()> lWake);
    TvxAudioCodecQuality GetCaptureCodecQuality() const { return FCaptureCodecQuality; }
    void SetCaptureCodecQuality(TvxAudioCodecQuality v);
    int32_t GetCaptureBitrate();
    TvxAudioProcessingOptions GetCaptureProcessingOptions() const { return FCaptureProcessingOptions; }
    void SetCaptureProcessingOptions(TvxAudioProcessingOptions v);
    bool GetCapturePaused() const { return FCapturePaused; }
    int32_t GetCaptureMinimumPacketSize() const { return FCaptureMinimumPacketSize; }
    void SetCaptureMinimumPacketSize(int32_t v) { FCaptureMinimumPacketSize = v; }
    int32_t GetCaptureMaximumPacketLatency() const { return FCaptureMaximumPacketLatency; }
    void SetCaptureMaximumPacketLatency(int32_t v) { FCaptureMaximumPacketLatency = v; }
    void SetOnMixedBufferAvailable(TvxBufferAvailableEvent v);
    // A recording takes the mixed sound: the captured frames are wanted as they come, not a quiet second at a
    // time.
    void SetRecordingTakesSound(bool v);
    void SetOnMixedBufferMix(TvxAudioBufferMixEvent v);
    bool GetPhoneConferenceMode() const { return FPhoneConferenceMode; }
    void SetPhoneConferenceMode(bool v) { FPhoneConferenceMode = v; }
    bool GetSaveDiagnostics() const { return FSaveDiagnostics; }
    void SetSaveDiagnostics(bool v) { FSaveDiagnostics = v; }
    String GetDiagnosticsPath() const { return FDiagnosticsPath; }
    void SetDiagnosticsPath(const String& v) { FDiagnosticsPath = v; }
    const TBytes& GetLogData() const { return FLogData; }
    bool GetUseBDCallback() const { return FUseBDCallback; }
    bool IsStarted() const { return FSesInstance != nullptr || FThread != nullptr; }
    bool InStartupMute() const { return FProcessedFrames < 351; }
    int32_t GetProcessedFrames() const { return FProcessedFrames.load(); }
    // Received packets that were damaged (no talker, an entry past the end, an undecodable frame).
    int32_t GetDroppedPackets() const { return FDroppedPackets.load(); }
    // Channels held now (talkers and custom channels).
    int32_t GetChannelCount();
    // Runs f on a talker's channel under the channels lock; false when there is none.
    bool WithChannel(int32_t lChannelID, const std::function<void(TVoIPChannel&)>& f);

    // The library's callbacks (callback mode).
    static int32_t FillPlayBackBufferCallback(int16_t* lBuffer, int32_t lNeededSamples, void* lUserData);
    static void EmptyCaptureBufferCallback(const int16_t* lBuffer, int32_t lSamples, void* lUserData);
    // One pass of the polling thread.
    void Update();

    uint32_t Now() const { return FClock ? FClock() : DefaultNow(); }
    // Tests run the engine on a virtual clock.
    void SetClock(TClock lClock) { FClock = std::move(lClock); }
    TDoDudInstance* GetInstance() const { return FSesInstance.get(); }

    TNotifyEvent OnAudioLockup;

  private:
    friend class TVoIPChannel;
    static uint32_t DefaultNow();
    void Initialize();
    void InitializeEchoCanceller();
    void FreeEchoCanceller();
    void ApplyProcessingOptions(TvxAudioProcessingOptions lOptions);
    void CaptureProcessFrame(const int16_t* lFrame);
    void SendPacket(bool lHasSpeech) VX_REQUIRES(FCaptureLock);
    void WriteCompact(uint32_t lValue) VX_REQUIRES(FCaptureLock);
    int32_t FillPlayBackBuffer(int16_t* lBuffer, int32_t lNeededSamples);
    void EmptyCaptureBuffer(const int16_t* lBuffer, int32_t lSamples);
    void RemoveDeadChannels();
    void UpdateForProxy();
    void DeliverRecordingMix(const int16_t* lPlayback, const int16_t* lCapture);

    String FPlaybackDeviceID;
    std::vector<int16_t> FPlaybackAudioBuffer; // processing thread
    int32_t FPlaybackSignalStrengthUpdateInterval = 250;
    std::atomic<int32_t> FPlaybackSignalStrength{0};
    void SetSignalStrength(std::atomic<int32_t>& lStrength, int32_t lValue);
    TCriticalSection FStrengthWatchLock;
    std::function<void()> FStrengthWake VX_GUARDED_BY(FStrengthWatchLock);
    std::atomic<int32_t> FStrengthWatchLevel{0}; // 0: no watch
    TCriticalSection FPlaybackChannelsLock;
    std::map<int32_t, std::unique_ptr<TVoIPChannel>> FPlaybackChannels VX_GUARDED_BY(FPlaybackChannelsLock);
    int32_t FCaptureChannelID = -1;
    String FCaptureDeviceID;
    TvxAudioCodecQuality FCaptureCodecQuality = 4;
    TvxAudioProcessingOptions FCaptureProcessingOptions = cDefaultProcessingOptions;
    int32_t FCaptureMinimumPacketSize = 300;
    int32_t FCaptureMaximumPacketLatency = 200;
    TvxAudioVoIPCapturePacketReadyEvent FOnCapturePacketReady;
    std::atomic<bool> FCapturePaused{true};
    std::unique_ptr<TvxAudioEncoderOpus> FCaptureEncoder;
    // The packet being assembled: written by the processing thread and by CapturePause, under FCaptureLock.
    TCriticalSection FCaptureLock;
    std::vector<uint8_t> FCaptureEncodedBuffer VX_GUARDED_BY(FCaptureLock);
    std::vector<uint8_t> FCaptureTransmitBuffer VX_GUARDED_BY(FCaptureLock);
    std::vector<int16_t> FCaptureAudioBuffer; // processing thread
    std::atomic<int32_t> FCaptureSignalStrength{0};
    bool FCaptureFirstPacket VX_GUARDED_BY(FCaptureLock) = false;
    bool FCaptureHasData VX_GUARDED_BY(FCaptureLock) = false;
    bool FCaptureHasSpeech VX_GUARDED_BY(FCaptureLock) = false;
    std::unique_ptr<TvxThreadSafeAudioBuffer> FCaptureSamplesConvertBuffer;
    std::unique_ptr<TVoIPThread> FThread;
    bool FForProxy = false;
    bool FSaveDiagnostics = false;
    String FDiagnosticsPath;
    std::unique_ptr<TDoDudStrSettingsData> FSesSettings;
    std::unique_ptr<TDoDudStrWarnings> FSesWarnings;
    std::unique_ptr<TDoDudInstance> FSesInstance;
    uint32_t FDeadChannelTicks = 0; // processing thread
    std::atomic<int32_t> FProcessedFrames{0};
    TBytes FLogData;
    bool FUseBDCallback = false;
    std::unique_ptr<TvxAudioMixer> FPlaybackMixer; // library's playback thread
    int32_t FPlaybackSampleNum = 0;
    int32_t FMixedPlaybackCount = 0;
    std::vector<std::vector<int16_t>> FMixedPlaybackChannels;
    TvxAudioChannelArray FMixInputs; // library's playback thread: the frames being mixed
    TCriticalSection FMixLock;
    TvxBufferAvailableEvent FOnMixedBufferAvailable VX_GUARDED_BY(FMixLock);
    TvxAudioBufferMixEvent FOnMixedBufferMix VX_GUARDED_BY(FMixLock);
    std::vector<int16_t> FMixedAudioBuffer VX_GUARDED_BY(FMixLock);
    std::unique_ptr<TvxAudioMixer> FRecordMixer VX_GUARDED_BY(FMixLock);
    TvxAudioChannelArray FRecordInputs VX_GUARDED_BY(FMixLock){nullptr, nullptr};
    uint32_t FProxyNextTick = 0; // proxy thread: when the next of 50 frames a second is due
    std::vector<std::vector<int16_t>> FProxyAudioChannels;
    TvxAudioChannelIDArray FProxyChannelIDs;
    TvxAudioProxyPlaybackEvent FProxyOnAudioPlayback;
    bool FPhoneConferenceMode = false;
    TClock FClock;
    std::atomic<int32_t> FDroppedPackets{0};
    std::atomic<bool> FRecordingTakesSound{false};
};

// The most recently constructed engine; cleared when its destruction begins.
TvxAudioVoIP* ActiveAudioVoIP();
