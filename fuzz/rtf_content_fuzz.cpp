// Feeds arbitrary bytes to the reader of an RTF file (a saved or printed message, or any file the user
// prints). Whatever it keeps must write back and read again to the same text and links; nothing may crash
// or hang.
#include <cstddef>
#include <cstdint>

#include "controls/FMX.vxRtfReader.h"
#include "fuzz/OffscreenFuzz.h"

namespace {
// The text, each change of link marked, and breaks and pictures as digits; how the text falls into runs
// is not kept, since writing may join runs whose formats only differ in what it leaves out.
String Flat(const std::vector<TRichRun>& lRuns) {
    String out, href;
    for (const TRichRun& r : lRuns) {
        if (r.Kind != TRichRun::rkText) {
            out += String(1, u'0' + r.Kind);
            continue;
        }
        if (r.Format.Href != href) out += u"\x01" + r.Format.Href + u"\x01";
        href = r.Format.Href;
        out += r.Text;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOffscreenFuzz();
    std::vector<TRichRun> runs;
    if (!RichRunsFromRtf(TBytes(data, data + size), runs)) return 0;
    const std::string rtf = RichRunsToRtf(runs, u"Sans", 10);
    std::vector<TRichRun> again;
    if (!RichRunsFromRtf(TBytes(rtf.begin(), rtf.end()), again) || Flat(again) != Flat(runs)) __builtin_trap();
    return 0;
}
