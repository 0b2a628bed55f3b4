// Reading a media file: its streams demuxed and decoded in file order, pictures as planar YUV 4:2:0 (or
// 32-bit B, G, R, A pixels) at a size the caller chooses, sound as the voice format (16-bit mono at 16000 Hz). Plain
// types only, so the grabber above never sees a library header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vxmediafile {

struct TMediaFileInfo {
    bool HasVideo = false;
    bool HasAudio = false;
    int Width = 0; // source picture size
    int Height = 0;
    double FrameRate = 0;  // frames per second, 0 when the file does not say
    double Duration = 0;   // seconds, 0 when unknown
    bool Seekable = false; // the file can be positioned
    int AudioChannels = 0; // source sound format
    int AudioSampleRate = 0;
};

enum class TFrameKind { Video, Audio };

// How pictures are handed out: Y, U and V planes, or 32-bit pixels (B, G, R, A) in the Y plane.
enum class TPictureFormat { Yuv420, Bgra };

// Valid until the next call of Next.
struct TDecodedFrame {
    TFrameKind Kind = TFrameKind::Video;
    double Time = 0; // seconds from the start of the file
    // Video: the picture at the output size (Bgra: the pixels in Y, with YStride bytes a row).
    const uint8_t* Y = nullptr;
    const uint8_t* U = nullptr;
    const uint8_t* V = nullptr;
    int YStride = 0;
    int UStride = 0;
    int VStride = 0;
    int Width = 0;
    int Height = 0;
    // Audio: 16-bit mono samples at 16000 Hz.
    const int16_t* Samples = nullptr;
    int SampleCount = 0;
};

class TMediaFileReader {
  public:
    TMediaFileReader();
    ~TMediaFileReader();
    TMediaFileReader(const TMediaFileReader&) = delete;
    TMediaFileReader& operator=(const TMediaFileReader&) = delete;

    // False with Error() when the file cannot be read or holds neither a picture nor a sound stream that
    // can be decoded; a stream that cannot be decoded is left out (Warning() tells).
    // lVideoOnly leaves the sound undecoded, for a reader that only shows the pictures.
    bool Open(const std::string& lPath, bool lVideoOnly = false);
    void Close();
    const TMediaFileInfo& Info() const { return FInfo; }
    // Pictures are scaled to this size from then on (default: the source size, as YUV). YUV sizes are even
    // (an odd one is rounded down); 32-bit pixels take any positive size.
    void SetOutputSize(int lWidth, int lHeight, TPictureFormat lFormat = TPictureFormat::Yuv420);
    // The next decoded frame; false at the end of the file or on a read error (Error() is then not empty).
    // A damaged packet is skipped; the reader gives up after many in a row.
    bool Next(TDecodedFrame& lFrame);
    // Positions at the key picture at or before lSeconds; decoders are flushed.
    bool Seek(double lSeconds);
    const std::string& Error() const { return FError; }
    // After a failed Open: the file was read as media but held no stream that can be decoded.
    bool NoStreams() const { return FNoStreams; }
    const std::string& Warning() const { return FWarning; }

  private:
    bool NextDecoded(TDecodedFrame& lFrame);
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TMediaFileInfo FInfo;
    std::string FError;
    std::string FWarning;
    bool FNoStreams = false;
};

// The library's text for one of its error codes.
std::string MediaFileErrorText(int lCode);

} // namespace vxmediafile
