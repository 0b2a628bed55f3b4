// Feeds arbitrary text to the HTML viewer's style-sheet reader and its declaration reader (a style attribute),
// copies and merges the result, and styles a small fixed document with it. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "fuzz/OffscreenFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOffscreenFuzz();
    if (size > 64 * 1024) return 0;
    const String text = UTF8Decode(std::string(reinterpret_cast<const char*>(data), size));
    IvxCssDataPtr css = TvxCssData::Parse(text, true);
    IvxCssDataPtr copy = css->CopyData();
    copy->AddAll(*css);
    (void)BuildCssBlock(u"p", text);
    TvxHtmlContainer container;
    std::unique_ptr<TvxCssBox> root = BuildDocumentTree(
        u"<div class='a b' id=x><p style='color:red'>one <a href=h>two</a></p><ul><li>i</li></ul></div>", &container,
        copy);
    ApplySelectionColors(&container, *copy);
    return 0;
}
