// Feeds arbitrary bytes, as the annotation messages other participants send for a share (key frames and
// command records, separated by the marker FF FE), to one annotator, which draws what it holds after each.
// Whatever it accepted must go out again as a key frame that another annotator reads into the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/OffscreenFuzz.h"
#include "share/annotation/vxAnnotator.h"

namespace {

constexpr int32_t cPage = int32_t(cAnnotationVirtualSize);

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
    StartOffscreenFuzz();
    if (size > 1 << 16) return 0;
    // Documents of the virtual size keep coordinates as they travel: at other sizes the scaling in floats
    // moves coordinates far outside the page (beyond 2^20 units) by a few units on every hand-on.
    TvxAnnotator annotator(1, nullptr, true, 95, 65);
    annotator.NewDocument(3, cPage, cPage);
    TvxBitmap view(160, 120);
    for (const TBytes& m : Messages(data, size)) {
        try {
            annotator.SetAnnotations(m, false);
        } catch (const Exception&) {
            // a message that cannot be read; what came before stays
        }
        annotator.Draw(view, 0.04f, 0.03f);
    }
    // The reader refuses what the writer could not write again, so this never raises.
    const TBytes keyFrame = annotator.GetAnnotations();
    TvxAnnotator late(2, nullptr, true, 95, 65);
    late.NewDocument(1, cPage, cPage);
    late.SetAnnotations(keyFrame, false);
    if (late.GetAnnotations() != keyFrame) abort();
    return 0;
}
