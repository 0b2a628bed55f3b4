// Feeds arbitrary text to the small marked-up text layout (Qt's offscreen platform): the first byte picks
// word wrap and a width, the rest is the marked-up text. It is laid out, hit-tested on a grid, recoloured
// for a hovered anchor and drawn; nothing may crash or hang.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/OffscreenFuzz.h"
#include "platform/fmx/FMX.MiniHtml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOffscreenFuzz();
    if (size > 16384) return 0; // layout time grows faster than the text; long texts teach nothing new
    const uint8_t mode = size > 0 ? data[0] : 0;
    const String html = size > 1 ? UTF8Decode(std::string(reinterpret_cast<const char*>(data) + 1, size - 1)) : u"";
    TFont font;
    font.Size = 8 + float(mode % 5) * 3;
    TMiniHtml text;
    text.SetText(html, font, mode & 0x80, float(mode & 0x7F) * 4);
    const TSizeF extent = text.GetSize();
    String anchor;
    for (float y = 0; y < std::min(extent.Height, 400.f); y += 17)
        for (float x = 0; x < std::min(extent.Width, 600.f); x += 23)
            if (String a; text.AnchorAt({x, y}, a)) anchor = a;
    text.SetHoverAnchor(anchor);
    text.SetColors(0xFF102030, 0xFF0000FF, 0xFF808080);
    TBitmap target(200, 100);
    if (target.Canvas().BeginScene()) {
        text.Draw(target.Canvas(), {2, 2}, 0.8f);
        target.Canvas().EndScene();
    }
    return 0;
}
