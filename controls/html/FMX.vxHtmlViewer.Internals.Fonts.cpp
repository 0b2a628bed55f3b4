#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"
#include "platform/fmx/FMX.FontFacts.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Fonts are sized in device-independent pixels, 96 to the inch on every screen.
constexpr float cPixelsPerInch = 96;
constexpr float cMaxLayoutSize = 65535;

int StyleMask(TFontStyles style) {
    int mask = 0;
    for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut})
        if (style.Contains(s)) mask |= 1 << s;
    return mask;
}

using TFontKey = std::tuple<String, float, int>; // lower-cased family, points, style

struct TFontData {
    std::map<String, String> FSubstitutes{{u"monospace", u"Courier New"}, {u"helvetica", u"Arial"}};
    std::map<String, String> FInstalled; // lower-cased name to the name as the font service spells it
    std::map<String, bool> FAliases;     // lower-cased names the service does not list: whether they resolve
    std::map<TFontKey, TFont*> FCache;
    // What GetFont answered, by the family as the caller spelled it: a cached font never changes, so the same
    // question needs no lower-casing of the family again.
    std::map<TFontKey, TFont*> FAnswers;
    std::vector<std::unique_ptr<TFont>> FFonts;
    std::map<const TFont*, float> FLineSpacing;
    std::map<const TFont*, float> FSpaceWidth;
    // Widths by font and text: a document repeats its words, and shaping each one is the dearest part of
    // layout. Kept per font object with the font's family, size and style, so that another font at the same
    // address finds none of them; dropped as a whole when they grow past cMaxCachedWidths.
    struct TWidths {
        String Family;
        float Size = 0;
        int Style = -1;
        std::unordered_map<String, float> ByText;
    };
    std::unordered_map<const TFont*, TWidths> FWidths;
    size_t FWidthCount = 0;
    std::map<const TCanvas*, std::unique_ptr<TTextLayout>> FLayouts;

    TFontData() {
        for (const String& family : InstalledFontFamilies())
            FInstalled.emplace(AnsiLowerCase(family), family);
        AddCanvasDestroyListener(&CanvasDestroyed);
    }
    ~TFontData() { RemoveCanvasDestroyListener(&CanvasDestroyed); }
    // A paint event's canvas lives for one paint: its layout goes with it, or the table would grow forever.
    static void CanvasDestroyed(const TCanvas* canvas);
};

TFontData& Data() {
    static TFontData data;
    return data;
}

void TFontData::CanvasDestroyed(const TCanvas* canvas) {
    Data().FLayouts.erase(canvas);
}

// Listed by the font service, or a name its configuration maps onto a face (the answer is kept).
bool IsInstalled(const String& family) {
    const String key = AnsiLowerCase(family);
    if (Data().FInstalled.count(key)) return true;
    auto known = Data().FAliases.find(key);
    if (known == Data().FAliases.end()) known = Data().FAliases.emplace(key, FontFamilyResolves(family)).first;
    return known->second;
}

TFont* Cached(const String& family, TFontStyles style, float size) {
    auto it = Data().FCache.find({AnsiLowerCase(family), size, StyleMask(style)});
    return it == Data().FCache.end() ? nullptr : it->second;
}

void Cache(const String& family, TFontStyles style, float size, TFont* font) {
    Data().FCache[{AnsiLowerCase(family), size, StyleMask(style)}] = font;
}

// The design metrics of the font's face, or Arial's when the family names no face (the font service would
// lend such a name the metrics of whatever face it falls back to) or the face reports none.
TFontDesignMetrics MetricsOf(const TFont& font) {
    TFontDesignMetrics m;
    if (IsInstalled(font.Family)) m = FontDesignMetrics(font.Family, font.Style);
    if (m.UnitsPerEm <= 0 || m.LineSpacing <= 0) m = FontDesignMetrics(u"Arial", font.Style);
    return m;
}

TTextLayout& Prepared(TCanvas& canvas, const String& text, const TFont& font) {
    TTextLayout& layout = TvxFontsUtils::GetTextLayout(canvas);
    layout.BeginUpdate();
    layout.MaxSize = TSizeF{cMaxLayoutSize, cMaxLayoutSize};
    layout.Text = text;
    layout.Font = font;
    layout.EndUpdate();
    return layout;
}

} // namespace

float FontPointSize(const TFont& AFont) {
    return AFont.Size * 0.75f;
}

TFont* TvxFontsUtils::CreateFont(const String& AFamily, TFontStyles AStyle, float ASize) {
    auto font = std::make_unique<TFont>();
    auto installed = Data().FInstalled.find(AnsiLowerCase(AFamily));
    font->Family = installed != Data().FInstalled.end() ? installed->second : AFamily;
    font->Size = ASize * 4 / 3;
    font->Style = AStyle;
    Data().FFonts.push_back(std::move(font));
    return Data().FFonts.back().get();
}

TFont* TvxFontsUtils::GetFont(const String& AFamily, TFontStyles AStyle, float ASize) {
    // Boxes side by side mostly ask for the font just given.
    thread_local std::pair<TFontKey, TFont*> last{{}, nullptr};
    const int style = StyleMask(AStyle);
    if (last.second && std::get<1>(last.first) == ASize && std::get<2>(last.first) == style &&
        std::get<0>(last.first) == AFamily)
        return last.second;
    TFontKey key{AFamily, ASize, style};
    auto answer = Data().FAnswers.find(key);
    TFont* font = answer != Data().FAnswers.end() ? answer->second : FindOrCreateFont(AFamily, AStyle, ASize);
    if (answer == Data().FAnswers.end()) Data().FAnswers.emplace(key, font);
    last = {std::move(key), font};
    return font;
}

TFont* TvxFontsUtils::FindOrCreateFont(const String& AFamily, TFontStyles AStyle, float ASize) {
    if (TFont* font = Cached(AFamily, AStyle, ASize)) return font;
    TFont* font = nullptr;
    auto substitute = Data().FSubstitutes.find(AnsiLowerCase(AFamily));
    if (!IsInstalled(AFamily) && substitute != Data().FSubstitutes.end()) {
        font = Cached(substitute->second, AStyle, ASize);
        if (!font) {
            font = CreateFont(substitute->second, AStyle, ASize);
            Cache(substitute->second, AStyle, ASize, font);
        }
    }
    if (!font) font = CreateFont(AFamily, AStyle, ASize);
    Cache(AFamily, AStyle, ASize, font);
    return font;
}

bool TvxFontsUtils::IsFontAvailable(const String& AFamily) {
    if (IsInstalled(AFamily)) return true;
    auto substitute = Data().FSubstitutes.find(AnsiLowerCase(AFamily));
    return substitute != Data().FSubstitutes.end() && IsInstalled(substitute->second);
}

float TvxFontsUtils::GetLineSpacing(const TFont& AFont) {
    auto it = Data().FLineSpacing.find(&AFont);
    if (it != Data().FLineSpacing.end()) return it->second;
    const TFontDesignMetrics m = MetricsOf(AFont);
    const float spacing =
        m.UnitsPerEm > 0 ? FontPointSize(AFont) / 72 * m.LineSpacing / m.UnitsPerEm * cPixelsPerInch : 0;
    Data().FLineSpacing[&AFont] = spacing;
    return spacing;
}

float TvxFontsUtils::GetDescent(const TFont& AFont) {
    const TFontDesignMetrics m = MetricsOf(AFont);
    return m.UnitsPerEm > 0 ? FontPointSize(AFont) * m.Descent / m.UnitsPerEm : 0;
}

float TvxFontsUtils::GetTextWidth(TCanvas& ACanvas, const String& AText, const TFont& AFont) {
    constexpr size_t cMaxCachedWidths = 200000;
    const int style = StyleMask(AFont.Style);
    auto same = [&](const TFontData::TWidths& AEntry) {
        return AEntry.Style == style && AEntry.Size == AFont.Size && AEntry.Family == AFont.Family;
    };
    auto& widths = Data().FWidths;
    if (auto font = widths.find(&AFont); font != widths.end() && same(font->second)) {
        if (auto it = font->second.ByText.find(AText); it != font->second.ByText.end()) return it->second;
    }
    // The advance, as text flows on after it: a laid-out text ending in a glyph that leans out to the right
    // ("t" in Tahoma) is widened by that overhang, which a space after it does not have. Fractions stay, as
    // the pixels of a line add up from them.
    float width;
    if (AText.empty() || IsUnicodeWhiteSpace(AText.back())) {
        width = Prepared(ACanvas, AText, AFont).TextWidth();
    } else {
        width = std::max(0.0f, Prepared(ACanvas, AText + u" ", AFont).TextWidth() - GetSpaceWidth(ACanvas, AFont));
    }
    if (Data().FWidthCount >= cMaxCachedWidths) {
        widths.clear();
        Data().FWidthCount = 0;
    }
    TFontData::TWidths& entry = widths[&AFont];
    if (!same(entry)) {
        Data().FWidthCount -= entry.ByText.size();
        entry = TFontData::TWidths{AFont.Family, AFont.Size, style, {}};
    }
    if (entry.ByText.emplace(AText, width).second) ++Data().FWidthCount;
    return width;
}

float TvxFontsUtils::GetTextHeight(TCanvas& ACanvas, const String& AText, const TFont& AFont) {
    return Prepared(ACanvas, AText, AFont).TextHeight();
}

float TvxFontsUtils::GetSpaceWidth(TCanvas& ACanvas, const TFont& AFont) {
    auto it = Data().FSpaceWidth.find(&AFont);
    if (it != Data().FSpaceWidth.end()) return it->second;
    const float width = GetTextWidth(ACanvas, u" ", AFont);
    Data().FSpaceWidth[&AFont] = width;
    return width;
}

void TvxFontsUtils::FitText(TCanvas& ACanvas, const String& AText, const TFont& AFont, TSize& ASize, int& ACount,
                            float AMaxWidth) {
    String text = AText;
    while (!text.empty() && Prepared(ACanvas, text, AFont).TextWidth() > AMaxWidth) {
        text.pop_back();
        // Whole characters only: never half of a surrogate pair.
        if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
    }
    ACount = static_cast<int>(text.size());
    ASize = TSize{};
    if (text.empty()) return;
    TTextLayout& layout = Prepared(ACanvas, text, AFont);
    ASize = TSize{int(std::lround(layout.TextWidth())), int(std::lround(layout.TextHeight()))};
}

TTextLayout& TvxFontsUtils::GetTextLayout(TCanvas& ACanvas) {
    std::unique_ptr<TTextLayout>& layout = Data().FLayouts[&ACanvas];
    if (!layout) layout = std::make_unique<TTextLayout>();
    return *layout;
}
