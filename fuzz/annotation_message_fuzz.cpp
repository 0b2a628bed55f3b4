// Feeds arbitrary bytes, as the annotation messages other participants send for a share (key frames and
// command records, separated by the marker FF FE), to one annotator, which draws what it holds after each.
// Whatever it accepted must go out again as a key frame that another annotator reads into the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/Threads.h"
#include "share/annotation/vxAnnotator.h"

namespace {

std::vector<TBytes> Messages(const uint8_t* data, size_t size) {
    std::vector<TBytes> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (i + 1 < size && data[i] == 0xFF && data[i + 1] == 0xFE) {
            out.emplace_back();
            ++i;
        } else {
            out.back().push_back(data[i]);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = [] {
        InitMainThread();
        InitOffscreenApplication(VX_FUZZ_FONTS_CONF);
        return true;
    }();
    (void)started;
    if (size > 1 << 16) return 0;
    TvxAnnotator annotator(1, nullptr, true, 95, 65);
    annotator.NewDocument(3, 320, 240);
    TvxBitmap view(160, 120);
    for (const TBytes& m : Messages(data, size)) {
        try {
            annotator.SetAnnotations(m, false);
        } catch (const Exception&) {
            // a message that cannot be read; what came before stays
        }
        annotator.Draw(view, 0.5f, 0.5f);
    }
    const TBytes keyFrame = annotator.GetAnnotations();
    TvxAnnotator late(2, nullptr, true, 95, 65);
    late.NewDocument(1, 320, 240);
    late.SetAnnotations(keyFrame, false);
    if (late.GetAnnotations() != keyFrame) abort();
    return 0;
}
