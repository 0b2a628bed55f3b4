// Feeds arbitrary bytes to the PDF reader as a document share the server converted: pages, their boxes and
// drawing at a small size. A document that opens without repair saves to bytes that open again with as many
// pages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/pdf/Pdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    try {
        TPdfDocument document(data, size);
        if (!document.InitSecurityHandler()) return 0;
        const int pages = document.PageCount();
        TPdfRasterizer rasterizer;
        std::vector<uint8_t> pixels(48 * 48 * 4);
        for (int n = 1; n <= pages && n <= 3; ++n) {
            TPdfPage* page = document.GetPage(n);
            // Loading a page can repair a broken document and so shrink its page count: a page beyond the
            // new count is gone, any other must load.
            if (!page) {
                if (!document.WasRepaired() || n <= document.PageCount()) abort();
                break;
            }
            const double w = page->GetPageWidth(), h = page->GetPageHeight();
            if (!(w > 0 && h > 0)) continue;
            const double s = 48 / std::max(w, h);
            // The page's own matrix first, then the scale to the buffer.
            TPdfMatrix2D m = TPdfMatrix2D::Make(s, 0, 0, s, 0, 0);
            const TPdfMatrix2D d = page->GetDefaultMatrix(true);
            m.Concat(d.A, d.B, d.C, d.D, d.H, d.V);
            rasterizer.Rasterize(*page, pixels.data(), 48, 48, 48 * 4, 4, false, m);
        }
        const TBytes saved = document.SaveToMemory();
        TPdfDocument again(saved);
        // A repaired document is saved as the reader rebuilt it, which need not read back the same.
        if (!document.WasRepaired() && again.PageCount() != pages) abort();
    } catch (const Exception&) {
        // not a document the reader can open
    }
    return 0;
}
