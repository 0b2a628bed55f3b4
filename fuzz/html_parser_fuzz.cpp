// Feeds arbitrary text to the HTML viewer as a document: tokenizing, the cascade with the document's own style
// elements, the tree corrections and layout at a fixed width. Qt's offscreen platform gives the fonts.
// Nothing may crash, hang, leak or recurse without bound: bad markup is text or ordinary elements.
#include <cstddef>
#include <cstdint>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "fuzz/OffscreenFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOffscreenFuzz();
    if (size > 64 * 1024) return 0; // longer pages only slow the layout down
    const String html = UTF8Decode(std::string(reinterpret_cast<const char*>(data), size));
    TvxHtmlContainer container;
    container.OnStylesheetLoad = [](const String& src, const TvxSimpleCIStringDictionary&,
                                    TvxStylesheetAnswer& answer) { answer.UseStyleSheet = src; };
    IvxCssDataPtr css = GetDefaultCssData();
    std::unique_ptr<TvxCssBox> root = BuildDocumentTree(html, &container, css);
    TBitmap bitmap(4, 4);
    for (float width : {300.f, 99999.f}) {
        root->SetLocation({0, 0});
        root->SetSize({width, 0});
        root->PerformLayout(bitmap.Canvas());
    }
    return 0;
}
