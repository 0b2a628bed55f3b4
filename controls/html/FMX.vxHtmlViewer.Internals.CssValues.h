// The value side of the viewer's CSS: lengths, numbers and colours read and written with en-US numbers, the
// keyword tables of the enumerated properties, list-marker numbering and the default style sheet text.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TCanvas;
class TvxCssBox;

using TvxAlphaColor = uint32_t; // alpha in the top byte

enum class TvxCssUnit { None, Ems, Pixels, Ex, Inches, Centimeters, Millimeters, Points, Picas };

struct TvxCssLength {
    float FNumber = 0; // a percentage holds its fraction: 50% is 0.5
    String FLength;
    bool FIsRelative = false;
    bool FIsPercentage = false;
    bool FHasError = false;
    TvxCssUnit FUnits = TvxCssUnit::None;

    static TvxCssLength Create(const String& length);
    // Raise EInvalidOperation "Invalid length" or "Length is not in ems".
    TvxCssLength ConvertEmToPixels(float pixelFactor) const;
    TvxCssLength ConvertEmToPoints(float emSize) const;
    String ToString() const;
};

// The unit its last two characters name, exactly as written (None for any other ending).
TvxCssUnit CssUnitSuffix(const String& text);
// 0 for an empty text; "n%" is n × base ÷ 100; a text that is no number gives 0.
float EvaluateNumber(const String& text, float base);
// A bare number takes defaultUnit (which may be empty: then it counts 0).
float EvaluateLength(const String& text, const String& defaultUnit, bool fontAdjust, float base, float emSize,
                     bool returnPoints);
// Whether EvaluateLength counts the text in ems or exes, that is, needs the em size.
bool CountsInEms(const String& text, const String& defaultUnit);

// en-US numbers with "." for decimals and "," for thousands, whatever the user's locale.
const TFormatSettings& CssFormatSettings();

// Lengths of a box: percentages of ABase, em and ex from the box's em height.
float EvaluateBoxLength(const String& text, TvxCssBox& box, bool fontAdjust, float base);
float EvaluateLengthWithUnit(const String& text, TvxCssBox& box, const String& defaultUnit, float base);
// Empty counts as medium: thin 1, medium 2, thick 4, else the absolute length.
float GetBorderWidthValue(const String& text, TvxCssBox& box);
// The width of a space in the box's font plus its word-spacing length.
float GetActualWordSpacing(TCanvas& canvas, TvxCssBox& box);

// The box's properties by their CSS names (exact case); other names read empty and set nothing.
String GetBoxPropertyText(const TvxCssBox& box, const String& name);
void SetBoxPropertyText(TvxCssBox& box, const String& name, const String& value);

bool ParseCssColor(const String& text, int start, int length, TvxAlphaColor& color);
bool ParseHexColor(const String& text, int start, int length, TvxAlphaColor& color);
TvxAlphaColor CssColorFromText(const String& text);
bool IsCssColor(const String& text);
String ColorToCssText(TvxAlphaColor color);
// The colour its CSS text reads back as: opaque, or none at all when it was fully transparent.
TvxAlphaColor ColorThroughCssText(TvxAlphaColor color);

bool IsBorderWidthWord(const String& word);
bool IsBorderStyleWord(const String& word);
bool IsBorderColorWord(const String& word);

// Keyword tables: each enumeration follows its table, then Initial and Inherit.
#define VX_CSS_ENUM(name, ...)                                                                                         \
    enum class name : uint8_t { __VA_ARGS__, Initial, Inherit };                                                       \
    name name##FromText(const String& text);                                                                           \
    String ToText(name value);

VX_CSS_ENUM(TvxCssBackgroundRepeat, RepeatXY, RepeatX, RepeatY, NoRepeat)
VX_CSS_ENUM(TvxCssBorderCollapse, Separate, Collapse)
VX_CSS_ENUM(TvxCssBorderStyle, None, Hidden, Dotted, Dashed, Solid, Double, Groove, Ridge, Inset, Outset)
VX_CSS_ENUM(TvxCssDirection, LTR, RTL)
VX_CSS_ENUM(TvxCssDisplay, Inline, Block, InlineBlock, ListItem, RunIn, None)
VX_CSS_ENUM(TvxCssEmptyCells, Show, Hide)
VX_CSS_ENUM(TvxCssFontStyle, Normal, Italic, Oblique)
VX_CSS_ENUM(TvxCssFontWeight, Normal, Bold, Bolder, Lighter)
VX_CSS_ENUM(TvxCssListStyleType, Disc, Armenian, Circle, CjkIdeographic, Decimal, DecimalLeadingZero, Georgian, Hebrew,
            Hiragana, HiraganaIroha, Katakana, KatakanaIroha, LowerAlpha, LowerGreek, LowerLatin, LowerRoman, None,
            Square, UpperAlpha, UpperLatin, UpperRoman)
VX_CSS_ENUM(TvxCssOverflow, Visible, Hidden, Scroll, Auto)
VX_CSS_ENUM(TvxCssPosition, Static, Absolute, Fixed, Relative)
VX_CSS_ENUM(TvxCssTextAlign, Left, Right, Center, Justify)
VX_CSS_ENUM(TvxCssTextDecoration, None, Underline, Overline, LineThrough)
VX_CSS_ENUM(TvxCssVerticalAlign, Baseline, Sub, Super, Top, TextTop, Middle, Bottom, TextBottom)
VX_CSS_ENUM(TvxCssVisibility, Visible, Hidden, Collapse)
VX_CSS_ENUM(TvxCssWhiteSpace, Normal, NoWrap, Pre, PreLine, PreWrap)
VX_CSS_ENUM(TvxCssWordBreak, Normal, BreakAll, KeepAll)
#undef VX_CSS_ENUM

// The marker text of item `number` (0 gives an empty text). Roman numbering outside 1 to 9999 is decimal.
String ListMarkerNumberText(int number, TvxCssListStyleType type);

// The style sheet every document starts from.
const String& DefaultCssText();
