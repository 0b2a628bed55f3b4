// Fonts of the viewer: one font object per family, size and style, two generic family substitutes, the
// installed families, line spacing and descent from design metrics, and text measured by a reused layout.
#pragma once

#include "platform/fmx/FMX.Graphics.h"
#include "platform/rtl/Types.h"

// The font's size in points (fonts here are sized in device-independent pixels at 96 per inch).
float FontPointSize(const TFont& AFont);

class TvxFontsUtils {
  public:
    // Size in points. The object lives until the program ends; boxes only reference it.
    static TFont* GetFont(const String& AFamily, TFontStyles AStyle, float ASize);
    static TFont* CreateFont(const String& AFamily, TFontStyles AStyle, float ASize);
    // Installed, or its substitute is.
    static bool IsFontAvailable(const String& AFamily);
    // Pixels from one line to the next; the em height of the boxes and the height of every word.
    static float GetLineSpacing(const TFont& AFont);
    static float GetDescent(const TFont& AFont);
    static float GetTextWidth(TCanvas& ACanvas, const String& AText, const TFont& AFont);
    static float GetTextHeight(TCanvas& ACanvas, const String& AText, const TFont& AFont);
    static float GetSpaceWidth(TCanvas& ACanvas, const TFont& AFont);
    // The longest head of AText no wider than AMaxWidth: its length and rounded size (0 when none fits).
    static void FitText(TCanvas& ACanvas, const String& AText, const TFont& AFont, TSize& ASize, int& ACount,
                        float AMaxWidth);
    static TTextLayout& GetTextLayout(TCanvas& ACanvas);

  private:
    static TFont* FindOrCreateFont(const String& AFamily, TFontStyles AStyle, float ASize);
};
