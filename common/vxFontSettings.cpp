// Font choice and the size table with its nearest-size rule.
#include "common/vxFontSettings.h"

#include "common/vxLog.h"

#include <algorithm>
#include <cmath>

namespace {
// Must stay in ascending order and keep 15 entries, because NearestIndex walks it upwards and
// GetMaxFontSizeIndex returns 14 as a literal.
constexpr int32_t cFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48};
constexpr int32_t cLastIndex = int32_t(std::size(cFontSizes)) - 1;

// Finds the pair of neighbours around Value and compares with their midpoint. 13 between 12 and 14
// is not below 13.0, so it takes index 5 (14); 31 is below 32, the midpoint of 28 and 36, and
// stays at index 12 (28).
int32_t NearestIndex(int32_t Value) {
    if (Value <= cFontSizes[0]) return 0;
    if (Value >= cFontSizes[cLastIndex]) return cLastIndex;
    for (int32_t i = 0; i < cLastIndex; ++i) {
        const int32_t a = cFontSizes[i], b = cFontSizes[i + 1];
        if (Value == a) return i;
        if (Value < b) return Value < (a + b) / 2.0 ? i : i + 1;
    }
    return cLastIndex;
}
} // namespace

TFontSettings::TFontSettings() = default;

TFontSettings::TFontSettings(float FontSize, TAlphaColor FontAlphaColor, bool Bold, bool Italic, bool Underline,
                             bool Strikeout) {
    Guarded(this, u"Create", [&] {
        FSize = FontSize;
        // Colour and styles go through the setters, which keep the RGB copy in step; the size is
        // stored as given, without LimitFontSize.
        SetAlphaColor(FontAlphaColor);
        SetIsBold(Bold);
        SetIsItalic(Italic);
        SetIsUnderline(Underline);
        SetIsStrikeout(Strikeout);
    });
}

void TFontSettings::SetAlphaColor(TAlphaColor v) {
    FAlphaColor = v;
    // Alpha is cut off: 0x80FFFF00 gives 0xFFFF00.
    FRGBColor = int32_t(v & 0x00FFFFFF);
}

void TFontSettings::SetRGBColor(int32_t v) {
    FRGBColor = v;
    // The top byte is forced to FF, so 0x0000FF becomes 0xFF0000FF; a transparency set earlier is
    // lost.
    FAlphaColor = uint32_t(v) | 0xFF000000;
}

void TFontSettings::SetStyle(TFontStyle lStyle, bool lOn, const char16_t* lMethod) {
    Guarded(this, lMethod, [&] {
        if (lOn)
            FFontStyles.Include(lStyle);
        else
            FFontStyles.Exclude(lStyle);
    });
}

void TFontSettings::SetIsBold(bool v) {
    SetStyle(fsBold, v, u"SetBold");
}
void TFontSettings::SetIsItalic(bool v) {
    SetStyle(fsItalic, v, u"SetItalic");
}
void TFontSettings::SetIsUnderline(bool v) {
    SetStyle(fsUnderline, v, u"SetUnderline");
}
void TFontSettings::SetIsStrikeout(bool v) {
    SetStyle(fsStrikeOut, v, u"SetStrikeout");
}

int32_t TFontSettings::GetFontSizeByIndex(int32_t Index) {
    return Index >= 0 && Index <= cLastIndex ? cFontSizes[Index] : int32_t(DefaultFontSize);
}

float TFontSettings::LimitFontSize(float Value) {
    // Comparisons with NaN are false, so the clamp would let it through; it has to be caught
    // first.
    if (std::isnan(Value)) return DefaultFontSize;
    return std::clamp(Value, float(cFontSizes[0]), float(cFontSizes[cLastIndex]));
}

int32_t TFontSettings::IndexOfFontSize(int32_t Value) {
    try {
        return NearestIndex(Value);
    } catch (const std::exception& E) {
        LogClassMethodException(&typeid(TFontSettings), E, u"IndexOfFontSize");
        return -1;
    }
}

int32_t TFontSettings::NearestFontSize(int32_t Value) {
    try {
        return cFontSizes[NearestIndex(Value)];
    } catch (const std::exception& E) {
        LogClassMethodException(&typeid(TFontSettings), E, u"NearestFontSize");
        return int32_t(DefaultFontSize);
    }
}
