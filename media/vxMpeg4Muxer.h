// MP4 files from H.264 and AAC packets behind the codec framework. The muxer writes no file itself: after
// every packet it hands out the bytes it produced, and it asks its owner to rewrite bytes handed out before
// (box sizes, tables) through OnUpdateStream.
#pragma once

#include <functional>
#include <memory>

#include "media/vxCodec.h"

namespace vxcodecs {
class TMp4Muxer;
}

class TvxMpeg4Muxer;
using TvxMpeg4MuxerUpdateStreamEvent =
    std::function<void(TvxMpeg4Muxer* lMuxer, int64_t lStreamPos, const void* lData, int lDataSize)>;

// Stream types of the track descriptions.
constexpr uint16_t cMuxerStreamAac = 2065; // any type with bit 0x800 is AAC
constexpr uint16_t cMuxerStreamH264 = 384;

class TvxMpeg4MuxerTrack : public TvxMuxerTrack {
  public:
    TvxMpeg4MuxerTrack(TvxMpeg4Muxer* lMuxer, TvxMuxerTrackType lTrackType)
        : TvxMuxerTrack(lTrackType), FMuxer(lMuxer) {}
    int GetID() const { return FID; }

  private:
    friend class TvxMpeg4Muxer;
    TvxMpeg4Muxer* FMuxer;
    int FID = -1; // the library's track, set at Start
    int64_t FSampleDurationUs = 0;
};

class TvxMpeg4Muxer : public TvxMuxer {
  public:
    static constexpr int cInitialCapacity = 8192;
    // Fragments of at most this length keep a file whose writer died playable up to its last fragment.
    static constexpr int64_t cFragmentMicroseconds = 1000000;

    explicit TvxMpeg4Muxer(TvxMpeg4MuxerUpdateStreamEvent lOnUpdateStream);
    ~TvxMpeg4Muxer() override;

    void Start() override;
    void WritePacket(TvxMuxerTrack& lTrack, const TvxMuxerMediaData& lPacket, const uint8_t*& lOutput,
                     int& lOutputSize) override;
    void Finish(const uint8_t*& lOutput, int& lOutputSize) override;

    // The library's output: bytes at the end of the stream, and bytes written over earlier ones.
    void AppendMuxerOutput(const void* lData, int lLength);
    void PatchMuxerOutput(int64_t lPosition, const void* lData, int lLength);
    int64_t GetTotalSize() const { return FTotalSize; }

  protected:
    std::unique_ptr<TvxMuxerTrack> CreateTrack(TvxMuxerTrackType lTrackType) override;

  private:
    void AddToMuxer(TvxMpeg4MuxerTrack& lTrack);
    void HandOut(const uint8_t*& lOutput, int& lOutputSize);
    void RaisePending();

    std::unique_ptr<vxcodecs::TMp4Muxer> FHandle;
    std::vector<uint8_t> FBuffer;
    int FCapacity = 0;
    int FSize = 0;
    int64_t FTotalSizeAtStart = 0;
    int64_t FTotalSize = 0;
    TvxMpeg4MuxerUpdateStreamEvent FOnUpdateStream;
    // An error inside the library's callbacks cannot cross the library; it is raised once the call returns.
    std::exception_ptr FPending;
};
