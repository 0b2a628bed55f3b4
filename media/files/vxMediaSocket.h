// Media streams on the conference socket: the presenter's output turns the grabber's batches into commands
// 1383 (headers), 1384 (packet batches), 1385 (reset) and 1386 (state); the viewer's input parses them back.
// Numbers are little-endian; a stream is named by a 16-bit id.
#pragma once

#include <cstdint>
#include <memory>

#include "common/vxExtensibleStrings.h"
#include "media/files/vxMediaGrabber.h"

constexpr uint16_t cMediaHeaders = 1383;
constexpr uint16_t cMediaPackets = 1384;
constexpr uint16_t cMediaReset = 1385;
constexpr uint16_t cMediaState = 1386;

using TvxMediaSocketOutBytes = TDelegate<void(TObject* Sender, const TBytes& lBytes, uint16_t lCommand)>;
using TvxMediaVideoPacketReceivedEvent =
    TDelegate<void(TObject* Sender, const uint8_t* lData, int32_t lSize, int32_t lPresentationTime, bool lKeyFrame)>;
using TvxMediaAudioPacketReceivedEvent =
    TDelegate<void(TObject* Sender, const uint8_t* lData, int32_t lSize, int32_t lPresentationTime)>;
using TvxMediaStateEvent = TDelegate<void(TObject* Sender, TvxMediaState lState)>;

VX_DECLARE_EXCEPTION(EvxTobrelMediaSocketError, Exception);

// Batches are built on the grabber's threads (under the base's lock) and handed to OnOutBytes on the thread
// that made the output, in order, from its queue; headers, resets and states go out on the caller's thread.
class TvxMediaSocketOutput : public TvxMediaOutput {
  public:
    explicit TvxMediaSocketOutput(uint16_t lId);
    // Batches not yet delivered are dropped.
    ~TvxMediaSocketOutput() override;

    void WriteHeaders() override;
    void SetState(TvxMediaState lState) override;
    // Empties the interleaving queues and sends 1385.
    void Reset() override;
    // Reset, then drops the batches not yet delivered.
    void Clear() override;

    uint16_t Id() const { return FId; }
    // Set before the grabber starts; called on the threads named above.
    TvxMediaSocketOutBytes OnOutBytes;

  protected:
    void BeginBatch() override;
    void WritePacket(const TvxMediaPacket& lPacket) override;
    void EndBatch() override;

  private:
    struct TDelivery;
    void Append(const void* lData, size_t lSize) VX_REQUIRES(FLock);
    void Out(const TBytes& lBytes, uint16_t lCommand);

    const uint16_t FId;
    TCriticalSection FSetterLock; // 1383 and 1386 may be built on different threads
    TvxExtensibleStringSetter FSetter VX_GUARDED_BY(FSetterLock);
    std::vector<uint8_t> FBuffer VX_GUARDED_BY(FLock); // the batch being built; grows and is reused
    int32_t FBatchPresentationTime VX_GUARDED_BY(FLock) = -1;
    std::shared_ptr<TDelivery> FDelivery; // the batches waiting for the owner thread
};

// The viewer's parser. Events run on the caller's thread; data pointers are valid only during the event.
class TvxMediaSocketInput : public TObject {
  public:
    // Raises EvxTobrelMediaSocketError for an unsupported header (the input then stays as it was).
    void HandleCommand(const TBytes& lData, uint16_t lCommand);
    // The stream a command belongs to; 0 when it cannot be told.
    static uint16_t GetStreamIdFromCommand(const TBytes& lData, uint16_t lCommand);

    bool Opened() const { return FOpened; }
    bool HasVideo() const { return FHasVideo; }
    bool HasAudio() const { return FHasAudio; }
    int32_t VideoOrigWidth() const { return FVideoOrigWidth; }
    int32_t VideoOrigHeight() const { return FVideoOrigHeight; }
    int32_t VideoWidth() const { return FVideoWidth; }
    int32_t VideoHeight() const { return FVideoHeight; }
    float VideoOrigFrameRate() const { return FVideoOrigFrameRate; }
    float VideoFrameRate() const { return FVideoFrameRate; }
    int32_t AudioBitRate() const { return FAudioBitRate; }

    TNotifyEvent OnMediaStarted;
    TvxMediaVideoPacketReceivedEvent OnMediaVideoPacketReceived;
    TvxMediaAudioPacketReceivedEvent OnMediaAudioPacketReceived;
    TNotifyEvent OnMediaReset;
    TvxMediaStateEvent OnMediaState;

  private:
    void ReadHeaders(const TBytes& lData);
    void ReadPackets(const TBytes& lData);

    bool FOpened = false;
    bool FHasVideo = false;
    int32_t FVideoOrigWidth = 0, FVideoOrigHeight = 0, FVideoWidth = 0, FVideoHeight = 0;
    float FVideoOrigFrameRate = 0, FVideoFrameRate = 0;
    bool FHasAudio = false;
    int32_t FAudioBitRate = 0;
};
