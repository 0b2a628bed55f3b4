// AAC-LC coding with libavcodec's own encoder and MP4 writing with libavformat, with plain types only, so the
// wrappers above never see a library header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vxcodecs {

// Signed 16-bit interleaved samples in blocks of 1024 per channel; raw AAC access units out.
class TAacEncoder {
  public:
    TAacEncoder();
    ~TAacEncoder();
    bool Open(int lSampleRate, int lChannels, int lBitRate);
    // Codes one block. The encoder holds back its first block (the transform's look-ahead), so a call may
    // give no bytes; false only on failure.
    bool Encode(const int16_t* lSamples, std::vector<uint8_t>& lOutput);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Where the muxer's bytes go: appended at the end of the stream, or written over bytes it produced before.
struct TMp4Output {
    std::function<void(const uint8_t* lData, int lSize)> Append;
    std::function<void(int64_t lPosition, const uint8_t* lData, int lSize)> Patch;
};

struct TMp4AudioTrack {
    int SampleRate = 16000;
    int Channels = 1;
    std::vector<uint8_t> Config; // the AudioSpecificConfig
};

struct TMp4VideoTrack {
    int Width = 0;
    int Height = 0;
    float FrameRate = 0;
    int Profile = 0; // profile_idc and level_idc, 0 when unknown
    int Level = 0;
    std::vector<uint8_t> Sps; // without start codes
    std::vector<uint8_t> Pps;
};

// ISO/IEC 14496-14. With lFragmentMicroseconds above 0 the file is written as an empty movie header and a
// fragment at least that often (and at every key picture), each complete on its own, so a file cut off
// after any fragment still plays up to there; players read it as any MP4.
class TMp4Muxer {
  public:
    TMp4Muxer();
    ~TMp4Muxer();
    int AddAudioTrack(const TMp4AudioTrack& lTrack); // the track's index
    int AddVideoTrack(const TMp4VideoTrack& lTrack);
    bool Start(TMp4Output lOutput, int64_t lFragmentMicroseconds);
    // Video samples are length-prefixed NAL units; times in microseconds from the start.
    bool AddSample(int lTrack, const uint8_t* lData, int lSize, int64_t lTimeUs, int64_t lDurationUs, bool lSync);
    // Completes the file; nothing more is written afterwards.
    bool Close();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace vxcodecs
