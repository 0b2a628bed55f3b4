// A chat font choice (size, colour, styles) as it travels between the font window and the chat logic, and
// the fixed list of font sizes those windows offer.
#pragma once

#include <cstdint>

#include "platform/rtl/FontStyles.h"
#include "platform/rtl/SysUtils.h"

using TAlphaColor = uint32_t; // ARGB, alpha in the top byte

class TFontSettings : public TObject {
  public:
    static constexpr float DefaultFontSize = 12;
    static constexpr TAlphaColor DefaultFontColor = 0xFF000000;

    TFontSettings();
    TFontSettings(float FontSize, TAlphaColor FontAlphaColor, bool Bold, bool Italic, bool Underline, bool Strikeout);

    float GetSize() const { return FSize; }
    void SetSize(float v) { FSize = v; }
    TAlphaColor GetAlphaColor() const { return FAlphaColor; }
    // Also sets the RGB colour (alpha cleared).
    void SetAlphaColor(TAlphaColor v);
    int32_t GetRGBColor() const { return FRGBColor; }
    // Also sets the alpha colour (opaque).
    void SetRGBColor(int32_t v);
    TFontStyles GetFontStyles() const { return FFontStyles; }
    void SetFontStyles(TFontStyles v) { FFontStyles = v; }
    bool GetIsBold() const { return FFontStyles.Contains(fsBold); }
    void SetIsBold(bool v);
    bool GetIsItalic() const { return FFontStyles.Contains(fsItalic); }
    void SetIsItalic(bool v);
    bool GetIsUnderline() const { return FFontStyles.Contains(fsUnderline); }
    void SetIsUnderline(bool v);
    bool GetIsStrikeout() const { return FFontStyles.Contains(fsStrikeOut); }
    void SetIsStrikeout(bool v);

    static int32_t GetMinFontSizeIndex() { return 0; }
    static int32_t GetMaxFontSizeIndex() { return 14; }
    // 12 outside the table.
    static int32_t GetFontSizeByIndex(int32_t Index);
    // The index of the size, or of the nearest one (a midpoint belongs to the larger size).
    static int32_t IndexOfFontSize(int32_t Value);
    static int32_t NearestFontSize(int32_t Value);
    // A size from a peer or the meeting within the smallest and largest size of the list; the default for
    // one that is not a number.
    static float LimitFontSize(float Value);

  private:
    void SetStyle(TFontStyle lStyle, bool lOn, const char16_t* lMethod);

    float FSize = DefaultFontSize;
    int32_t FRGBColor = 0;
    TAlphaColor FAlphaColor = DefaultFontColor;
    TFontStyles FFontStyles;
};
