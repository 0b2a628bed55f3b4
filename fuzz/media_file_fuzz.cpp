// Feeds arbitrary bytes to the media-file reader as a media share's file (any container the demuxer knows,
// its streams decoded). Every frame it gives has the asked-for picture size or a bounded run of samples;
// nothing may read past the bytes or decode for ever.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzFiles.h"
#include "platform/mediafile/MediaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    const std::string file = FuzzFile("media", data, size);
    vxmediafile::TMediaFileReader reader;
    if (!reader.Open(file)) return 0;
    const vxmediafile::TMediaFileInfo& info = reader.Info();
    if (!info.HasVideo && !info.HasAudio) abort();
    reader.SetOutputSize(32, 24);
    vxmediafile::TDecodedFrame frame;
    for (int i = 0; i < 64 && reader.Next(frame); ++i) {
        if (frame.Kind == vxmediafile::TFrameKind::Video) {
            if (frame.Width != 32 || frame.Height != 24 || !frame.Y || !frame.U || !frame.V || frame.YStride < 32)
                abort();
        } else if (frame.SampleCount < 0 || (frame.SampleCount > 0 && !frame.Samples)) {
            abort();
        }
    }
    return 0;
}
