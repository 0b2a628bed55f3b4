// The sound server (PulseAudio, or PipeWire speaking its protocol): devices, volumes, mute, peak meters,
// capture streams and change notices. One connection per process, made on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum class TPaKind : uint8_t { Playback, Recording };

struct TPaDevice {
    TPaKind Kind = TPaKind::Playback;
    uint32_t Index = 0;
    String Name;        // the server's name of the sink or source
    String Description; // what users see
    String Controller;  // the sound card, empty for virtual devices
    String FormFactor;  // "speaker", "headset", "microphone", ... (empty when unknown)
    String Monitor;     // a sink's monitor source: what the sink plays
    bool IsMonitor = false;
    uint32_t Rate = 0;
    uint8_t Channels = 0;
};

// Where the server is ("unix:/path"); empty is the user's default. Changing it drops the connection.
void PaSetServer(const String& lServer);
// Connects when needed; false when no server answers.
bool PaConnect();
std::vector<TPaDevice> PaListDevices(TPaKind lKind);
String PaDefaultDevice(TPaKind lKind);
// Volume 0..65535 (65535 = the device's nominal full level) and mute; false when the device is unknown.
bool PaGetVolume(TPaKind lKind, const String& lName, uint16_t& lVolume);
bool PaSetVolume(TPaKind lKind, const String& lName, uint16_t lVolume);
bool PaGetMute(TPaKind lKind, const String& lName, bool& lMute);
bool PaSetMute(TPaKind lKind, const String& lName, bool lMute);

// Plays 16-bit interleaved samples once on the default playback device and returns at once; false when
// no server answers or the format is not playable.
bool PaPlaySound(std::vector<int16_t> lSamples, uint32_t lRate, uint8_t lChannels);

// What changed on a device: its volume, its mute, or the device list itself.
enum class TPaChange : uint8_t { Volume, Mute, Added, Removed };
// Called on the layer's notice thread, never with the server's lock held.
using TPaChangeHandler = std::function<void(TPaKind lKind, const String& lName, TPaChange lChange)>;
int PaAddChangeHandler(TPaChangeHandler lHandler);
// After it returns, the handler runs no more.
void PaRemoveChangeHandler(int lId);

// A recording stream of 32-bit float samples at the device's rate and channels, or at the asked ones.
class TPaCaptureStream {
  public:
    // Samples arrive on the server thread: interleaved floats, frame count, and whether it was a gap.
    using TDataHandler = std::function<void(const float* lSamples, size_t lFrames, bool lSilent)>;
    TPaCaptureStream();
    ~TPaCaptureStream();
    TPaCaptureStream(const TPaCaptureStream&) = delete;
    TPaCaptureStream& operator=(const TPaCaptureStream&) = delete;

    // lSource: a source's name (a sink's monitor for loopback); empty = the default source.
    // lRate 0 takes the device's own rate and channels. Fragments of about lFragmentMs.
    bool Open(const String& lSource, uint32_t lRate, uint8_t lChannels, uint32_t lFragmentMs, TDataHandler lHandler);
    // With lPeakDetect the server sends the fragment's peak instead of its samples.
    bool Open(const String& lSource, uint32_t lRate, uint8_t lChannels, uint32_t lFragmentMs, TDataHandler lHandler,
              bool lPeakDetect);
    bool Start(); // resumes a paused stream
    bool Stop();  // pauses: no data until Start
    // Fragments of about lFragmentMs from now on; what the server holds comes at once when that is shorter.
    // Not from the handler.
    bool SetFragment(uint32_t lFragmentMs);
    void Close(); // no handler call after it returns
    uint32_t GetRate() const;
    uint8_t GetChannels() const;
    bool IsOpen() const;

    struct TState;

  private:
    std::shared_ptr<TState> FState;
};

// A playback stream of 16-bit samples: the server asks for sound on its own thread and the handler fills it.
class TPaPlaybackStream {
  public:
    // Fills up to lFrames frames of interleaved samples and answers how many it filled. lRanDry: the server
    // played silence since the last call, as the stream held nothing. Runs on the server thread, or in
    // WritePending.
    using TFillHandler = std::function<size_t(int16_t* lSamples, size_t lFrames, bool lRanDry)>;
    TPaPlaybackStream();
    ~TPaPlaybackStream();
    TPaPlaybackStream(const TPaPlaybackStream&) = delete;
    TPaPlaybackStream& operator=(const TPaPlaybackStream&) = delete;

    // lSink: a sink's name; empty = the default sink. lLatencyMs: the server's buffer in front of the sink.
    bool Open(const String& lSink, uint32_t lRate, uint8_t lChannels, uint32_t lLatencyMs, TFillHandler lHandler);
    void Close(); // no handler call after it returns
    bool IsOpen() const;
    // The server asks for more only as it plays: when the handler filled less than asked, the one who has
    // more sound calls this, and the handler is asked at once for what the server is still owed. Not from
    // the handler.
    void WritePending();
    // Pause stops the server's requests while the stream has nothing to play; what the server holds stays
    // and plays first after Resume, which hands over at once what the handler has. Neither from the handler.
    void Pause();
    void Resume();

    struct TState;

  private:
    std::shared_ptr<TState> FState;
};

// The peak level of a device (a sink through its monitor), 0..1, measured while it is active.
class TPaPeakMeter {
  public:
    TPaPeakMeter();
    ~TPaPeakMeter();
    TPaPeakMeter(const TPaPeakMeter&) = delete;
    TPaPeakMeter& operator=(const TPaPeakMeter&) = delete;
    bool Activate(TPaKind lKind, const String& lName);
    void Deactivate();
    float Read() const; // the highest peak since the last read

  private:
    std::unique_ptr<TPaCaptureStream> FStream;
    struct TPeak;
    std::shared_ptr<TPeak> FPeak;
};
