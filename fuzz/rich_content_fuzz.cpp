// Feeds arbitrary bytes to the reader of a message's rich content (the HTML subset a peer sends, or what
// the clipboard holds). Whatever it keeps must write back and read again to the same runs' text and links;
// nothing may crash or hang.
#include <cstddef>
#include <cstdint>

#include "controls/FMX.vxTMSRichEditor.h"
#include "fuzz/OffscreenFuzz.h"

namespace {
String Flat(const std::vector<TRichRun>& lRuns) {
    String out;
    for (const TRichRun& r : lRuns)
        out += r.Kind == TRichRun::rkText ? r.Text + u"|" + r.Format.Href + u"|" : String(1, u'0' + r.Kind);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOffscreenFuzz();
    std::vector<TRichRun> runs;
    if (!RichRunsFromHtml(TBytes(data, data + size), runs)) return 0;
    std::vector<TRichRun> again;
    if (!RichRunsFromHtml(RichRunsToHtml(runs), again) || Flat(again) != Flat(runs)) __builtin_trap();
    return 0;
}
