// Opus voice and audio codec: libopus bound at run time by name, with the decoder's speech state.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

VX_DECLARE_EXCEPTION(EOpusError, Exception);

enum TvxAudioEncoderMode : uint8_t { emVoIP, emAudio, emRestrictedLowDelay };
enum TvxAudioBandwidth : uint8_t { bwAuto, bwNarrowBand, bwMediumBand, bwWideBand, bwSuperWideBand, bwFullBand };
enum TvxAudioSignalType : uint8_t { stAuto, stVoice, stMusic };

// Loads and binds the library once; later calls answer the first result.
bool LoadOpusLibrary();
bool IsOpusLoaded();
// Frees the library (program end; tests use it to see the missing-library path).
void UnloadOpusLibrary();
// Unloads, then looks for lName (empty: the system's libopus) at the next load; tests name a file that does not
// exist to see the missing-library path.
void SetOpusLibraryName(const String& lName);
// The library's version text, empty when not loaded.
String OpusVersionString();

class TvxAudioEncoderOpus : public TObject {
  public:
    TvxAudioEncoderOpus(uint16_t lSampleRate, uint8_t lChannels, TvxAudioEncoderMode lMode);
    ~TvxAudioEncoderOpus() override;
    TvxAudioEncoderOpus(const TvxAudioEncoderOpus&) = delete;
    TvxAudioEncoderOpus& operator=(const TvxAudioEncoderOpus&) = delete;

    // Returns the packet length in bytes.
    int32_t EncodeFrame(const int16_t* lFrame, int32_t lFrameSize, uint8_t* lPacket, int32_t lMaxPacketSize);
    void Reset();

    int32_t GetBitrate();
    void SetBitrate(int32_t v);
    int32_t GetComplexity();
    void SetComplexity(int32_t v);
    bool GetUseVBR();
    void SetUseVBR(bool v);
    bool GetUseConstrainedVBR();
    void SetUseConstrainedVBR(bool v);
    TvxAudioBandwidth GetBandwidth();
    void SetBandwidth(TvxAudioBandwidth v);
    TvxAudioSignalType GetSignalType();
    void SetSignalType(TvxAudioSignalType v);
    int32_t GetVoiceRatio();
    void SetVoiceRatio(int32_t v);
    TvxAudioEncoderMode GetEncoderMode();
    void SetEncoderMode(TvxAudioEncoderMode v);
    int32_t GetCodecDelay();
    bool GetUseFEC();
    void SetUseFEC(bool v);
    int32_t GetExpectedPacketLoss();
    void SetExpectedPacketLoss(int32_t v);
    bool GetUseDTX();
    void SetUseDTX(bool v);

    // Raw control requests, as the properties make them (request codes of libopus).
    int32_t GetRequest(int32_t lRequest);
    void SetRequest(int32_t lRequest, int32_t lValue);

  private:
    void* FHandle = nullptr; // OpusEncoder*
};

class TvxAudioDecoderOpus : public TObject {
  public:
    TvxAudioDecoderOpus(uint16_t lSampleRate, uint8_t lChannels);
    ~TvxAudioDecoderOpus() override;
    TvxAudioDecoderOpus(const TvxAudioDecoderOpus&) = delete;
    TvxAudioDecoderOpus& operator=(const TvxAudioDecoderOpus&) = delete;

    // Returns the samples per channel decoded; a null packet asks for concealment of a lost one.
    int32_t DecodeFrame(const uint8_t* lPacket, int32_t lPacketSize, int16_t* lFrame, int32_t lFrameSize,
                        bool lDecodeFEC);
    bool IsSpeech() const { return FIsSpeech && !FPaused; }
    void Reset();

    TvxAudioBandwidth GetBandwidth();
    int32_t GetPitch();
    bool GetPaused() const { return FPaused; }

  private:
    int32_t GetRequest(int32_t lRequest);

    void* FHandle = nullptr; // OpusDecoder*
    bool FPaused = false;
    bool FIsSpeech = false;
    int32_t FSilenceCnt = 0; // frames without pitch, at most cMaxSilentFrames
};

// The code mappings of the properties, shared by encoder and decoder.
int32_t OpusBandwidthCode(TvxAudioBandwidth v);
TvxAudioBandwidth OpusBandwidthFromCode(int32_t c);
int32_t OpusSignalCode(TvxAudioSignalType v);
TvxAudioSignalType OpusSignalFromCode(int32_t c);
int32_t OpusApplicationCode(TvxAudioEncoderMode v);
TvxAudioEncoderMode OpusModeFromCode(int32_t c);
// "OPUS Error %d: %s" with the library's text for c.
String OpusErrorText(int32_t c);
