// The echo canceller's device side as the voice engine drives it: settings and warnings blocks, an instance
// that captures, cancels the echo of what it plays, and mixes up to 35 talkers or asks for mixed sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/SysUtils.h"

inline constexpr int32_t cDoDudInputChannels = 35;

// Both run on the instance's own threads, with 16 kHz mono 16-bit samples.
using TDoDudFillPlayBackBuffer = int32_t (*)(int16_t* lBuffer, int32_t lNeededSamples, void* lUserData);
using TDoDudEmptyCaptureBuffer = void (*)(const int16_t* lBuffer, int32_t lSamples, void* lUserData);

struct TDoDudStrSettingsData {
    struct {
        String CaptureDevice; // the sound server's source name; empty: no microphone
        String PlayDevice;    // the sound server's sink name
        bool MicControlEnable = false;
    } AudioDeviceSettings;
    struct {
        int32_t NumberOfChannels = 1;
        int32_t SamplingFrequency = 16000;
        int32_t FrameSizeMs = 20;
        bool AecEnable = true;
        int32_t NlpLevel = 1;
        TDoDudFillPlayBackBuffer cb_fillPlayBackBuffer = nullptr;
        void* cb_fillPlayBackBuffer_userData = nullptr;
        TDoDudEmptyCaptureBuffer cb_emptyCaptureBuffer = nullptr;
        void* cb_emptyCaptureBuffer_userData = nullptr;
    } MainSettings;
    struct {
        bool DiagnosticEnable = false;
        String DiagnosticFolderPath;
    } DiagnosticSettings;
};

struct TDoDudStrWarnings {
    bool NoCaptureDevicePresent = false;
    bool NoPlayDevicePresent = false;
    int32_t DirectSoundError = 0;
    int32_t DirectSoundLevel = 0;
};

// Statuses: 0 success, 1 started with warnings; the others are failures.
inline constexpr uint16_t cDoDudOk = 0;
inline constexpr uint16_t cDoDudWarnings = 1;
inline constexpr uint16_t cDoDudNoFrame = 2;
inline constexpr uint16_t cDoDudDeviceError = 3;
// What GetAudioSamples hands over while the device's own clock sets the periods' pace (the microphone's sound
// comes in batches): a period whose captured frame comes later, and a captured frame whose period ran
// already (GetAudioSamplesRecorded gives what that period played).
inline constexpr uint16_t cDoDudPeriodOnly = 4;
inline constexpr uint16_t cDoDudCapturedOnly = 5;

// How the loudspeaker was kept fed since the start or the last reset.
struct TDoDudPlaybackStatus {
    // The sound server found the loudspeaker's stream empty and played silence (it, or this process's sound
    // thread, stalled beyond the stream's cushion).
    int32_t Underflows = 0;
    // The longest time the sound server was kept waiting for more than two periods of sound that the engine
    // had what it needed to make, less the pauses of the captured sound beyond a period (a stall of the
    // sound thread or the server): how late the engine's own periods were (the server plays on from its
    // cushion meanwhile).
    int32_t LongestLateMs = 0;
    // The longest silence the engine's lateness put into the loudspeaker: lateness beyond the sound the
    // server still held when it began, and the silence that builds the cushion again when the server ran dry
    // while it waited for the engine.
    int32_t LongestGapMs = 0;
    // Periods whose sound was handed to the server as soon as it was made, before the server asked for it.
    // Silence waits for the server to ask: it plays at the same moment, and the sound library's thread is
    // not woken for it.
    int32_t HandedOver = 0;
    // How often the loudspeaker's stream was paused after a long silence (the server then asks for nothing
    // until sound comes again).
    int32_t Pauses = 0;
    // How often the microphone's sound was then asked for in batches, as it was quiet as well.
    int32_t CaptureBatches = 0;
    // How often the device's own clock, pacing the periods meanwhile, was set a period back or on to keep
    // with the microphone's.
    int32_t ClockSteps = 0;
};

class TDoDudInstance {
  public:
    virtual ~TDoDudInstance() = default;
    // One period with its processed (echo-cancelled) 20 ms capture frame (cDoDudOk), a period or a captured
    // frame alone (cDoDudPeriodOnly, cDoDudCapturedOnly), or cDoDudNoFrame when none is ready yet. The
    // talkers' frames for the next period are put in after each period.
    virtual uint16_t GetAudioSamples(int16_t* lFrame) = 0;
    // Returns once a frame may be ready, after lMaxMs at the latest: a device that knows when its next
    // frame comes lets the caller sleep until then; this one has it look again after a few milliseconds.
    // While it knows that nothing comes sooner (no period has anything to mix), a device may sleep longer,
    // until SoundComing or StopWaiting.
    virtual void WaitForFrame(uint32_t lMaxMs);
    // A talker's sound is on its way: a device whose periods rest while nothing is mixed runs them again, and
    // one that has the microphone's frames come in batches goes back to frame-long pieces. On any thread.
    virtual void SoundComing() {}
    // WaitForFrame returns at once from now on (the caller stops).
    virtual void StopWaiting() {}
    // Whether each captured frame is wanted as soon as it came (a recording takes the sound as it goes): a
    // device that lets a quiet microphone's batches wait for each other then does not. On any thread.
    virtual void SetTakeEachBatch(bool) {}
    // The frame that went to the loudspeaker for the same period (for a captured frame alone, the one of the
    // period at its time).
    virtual uint16_t GetAudioSamplesRecorded(int16_t* lFrame) = 0;
    // Queues one frame of a talker on input channel 0..34.
    virtual uint16_t PutAudioSamples(int32_t lChannel, const int16_t* lFrame) = 0;
    virtual void ResetStatisticInputChannel(int32_t lChannel) = 0;
    virtual void AecEnable(bool lEnable) = 0;
    virtual void NoiseReductionEnable(bool lEnable) = 0;
    virtual void NoiseReductionSetLevel(int32_t lLevel) = 0;
    virtual void MicControlEnable(bool lEnable) = 0;
    virtual TDoDudPlaybackStatus GetPlaybackStatus() { return {}; }
    virtual void ResetPlaybackStatus() {}
};

uint16_t doDUD_CreateStructures(std::unique_ptr<TDoDudStrSettingsData>& lSettings,
                                std::unique_ptr<TDoDudStrWarnings>& lWarnings);
void doDUD_FreeStructures(std::unique_ptr<TDoDudStrSettingsData>& lSettings,
                          std::unique_ptr<TDoDudStrWarnings>& lWarnings);
// Starts the devices named in the settings; from then on the callbacks (when set) run on the instance's threads.
uint16_t doDUD_InitAEC(std::unique_ptr<TDoDudInstance>& lInstance, const TDoDudStrSettingsData& lSettings,
                       TDoDudStrWarnings& lWarnings);
// No callback runs after it returns.
void doDUD_FreeAEC(std::unique_ptr<TDoDudInstance>& lInstance);

// Builds the instance for doDUD_InitAEC; tests and benchmarks put devices of their own in place of the sound
// server's. An empty factory restores the sound server's.
using TDoDudDeviceFactory = std::function<std::unique_ptr<TDoDudInstance>(
    const TDoDudStrSettingsData& lSettings, TDoDudStrWarnings& lWarnings, uint16_t& lStatus)>;
void SetDoDUDDeviceFactory(TDoDudDeviceFactory lFactory);
