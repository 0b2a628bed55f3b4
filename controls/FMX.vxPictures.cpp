/*
 * Draws small pictures from a theme icon or an SVG drawing and hands them to image controls at
 * scale 1 and 2, and draws a disc with initials for a name. Every named picture goes through one
 * drawing routine that tries the sources in order. Controls get a plain bitmap from scale 1 beside
 * the set of scales. The disc takes both its letters and its colour from the name alone, so no
 * state is kept between calls.
 */
#include "controls/FMX.vxPictures.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/fmx/FMX.ThemeIcons.h"
#include "platform/rtl/SysUtils.h"

bool DrawPicture(const TvxPictureSource& lSource, int lWidth, int lHeight, float lScale, TBitmap& lPicture) {
    // A theme icon that can't be drawn falls through to the own drawing, so a row may name both.
    if (lSource.Icon && ThemeIconPicture(lSource.Icon, lWidth, lHeight, lScale, lSource.Tint, lPicture)) return true;
    const char* svg = lSource.Own ? OwnPictureSvg(lSource.Own) : nullptr;
    return svg && SvgPicture(svg, lWidth, lHeight, lScale, lSource.Tint, lPicture);
}

void SetListPictures(TImage& lImage, const TvxPictureSource& lSource, int lWidth, int lHeight) {
    lImage.SetSize(float(lWidth), float(lHeight));
    // Cleared first, so filling the same image again doesn't pile up scales. A scale that can't be
    // drawn is skipped and the other still added.
    lImage.GetMultiResBitmap().Clear();
    for (const float scale : {1.0f, 2.0f}) {
        TBitmap picture;
        if (!DrawPicture(lSource, lWidth, lHeight, scale, picture)) continue;
        lImage.GetMultiResBitmap().Add(scale, picture);
        if (scale == 1) lImage.GetBitmap().Assign(picture);
    }
}

void SetStyleImagePicture(TStyledControl& lControl, const TvxPictureSource& lSource, int lSide) {
    std::vector<std::pair<float, TBitmap>> pictures;
    for (const float scale : {1.0f, 2.0f}) {
        TBitmap picture;
        if (DrawPicture(lSource, lSide, lSide, scale, picture)) pictures.emplace_back(scale, picture);
    }
    // The pictures are drawn once and copied into the handler, which runs after the calling
    // function has returned. The image is looked up on each run, since a newly applied style can
    // bring another one.
    lControl.OnApplyStyleLookup = [&lControl, pictures](TObject*) {
        auto* image = dynamic_cast<TImage*>(lControl.FindStyleResource(u"image"));
        if (!image) return;
        image->GetMultiResBitmap().Clear();
        for (const auto& [scale, picture] : pictures) {
            image->GetMultiResBitmap().Add(scale, picture);
            if (scale == 1) image->GetBitmap().Assign(picture);
        }
        image->Repaint();
    };
    // Asked for after the handler is set, so that the lookup finds it.
    lControl.NeedStyleLookup();
}

void CopyListPictures(TImage& lFrom, TImage& lTo) {
    lTo.GetBitmap().Assign(lFrom.GetBitmap());
    lTo.GetMultiResBitmap().Clear();
    // The same two scales that SetListPictures adds; a scale added there must be added here too.
    for (const float scale : {1.0f, 2.0f})
        if (const TBitmap* picture = lFrom.GetMultiResBitmap().ItemOfScale(scale))
            lTo.GetMultiResBitmap().Add(scale, *picture);
    lTo.Repaint();
}

namespace {

// Letters and digits of the Basic Multilingual Plane; symbols, punctuation and emoji (outside it, as surrogate
// pairs) separate words and never stand as an initial.
bool IsWordChar(char16_t c) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
    // 0xD7 and 0xF7 are the multiplication and division signs, which lie among the accented Latin
    // letters.
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF) && !(c >= 0xD800 && c <= 0xDFFF) &&
           !(c >= 0xE000 && c <= 0xF8FF) && c < 0xFE00;
}

} // namespace

String NameInitials(const String& lName) {
    // A login ("bob@local") names its person before the "@".
    const String name = lName.substr(0, lName.find(u'@'));
    // Every word start after the first overwrites last, so "ada lovelace king" goes from "L" to
    // "K" and gives "AK". A single word leaves last empty and gives one letter.
    String first, last;
    for (size_t i = 0; i < name.size(); ++i)
        if (IsWordChar(name[i]) && (i == 0 || !IsWordChar(name[i - 1]))) (first.empty() ? first : last) = name[i];
    if (first.empty()) return u"?";
    return AnsiUpperCase(first + last);
}

TAlphaColor NameColor(const String& lName) {
    // Dark enough under white letters; the hash is FNV-1a, stable across runs and builds.
    static constexpr TAlphaColor cPalette[] = {0xFF1E88E5, 0xFF43A047, 0xFFE53935, 0xFF8E24AA, 0xFFF4511E,
                                               0xFF00897B, 0xFF3949AB, 0xFF6D4C41, 0xFFD81B60, 0xFF546E7A};
    // The whole name counts, the part after "@" and the letter case included. The multiplication
    // is meant to wrap at 32 bits, which unsigned arithmetic guarantees.
    uint32_t h = 2166136261u;
    for (char16_t c : lName)
        h = (h ^ c) * 16777619u;
    // Changing the number or order of the colours gives existing names other colours.
    return cPalette[h % std::size(cPalette)];
}

void DrawNamePicture(const String& lName, int lSide, float lScale, TBitmap& lPicture) {
    // Rounds to whole pixels and keeps at least one: side 15 at scale 1.5 is 22.5 and becomes 23.
    const int n = std::max(1, int(float(lSide) * lScale + 0.5f));
    lPicture.SetSize(n, n);
    lPicture.Clear(0);
    TCanvas& canvas = lPicture.Canvas();
    if (canvas.BeginScene()) {
        const TRectF all(0, 0, float(n), float(n));
        canvas.Fill.Kind = TBrushKind::Solid;
        canvas.Fill.Color = NameColor(lName);
        canvas.FillEllipse(all, 1);
        canvas.Fill.Color = TAlphaColors::White;
        // Sized in real pixels: side 40 at scale 2 makes n 80 and the letters 32.
        canvas.Font.Size = float(n) * 0.4f;
        canvas.Font.Style = TFontStyles{fsBold};
        canvas.FillText(all, NameInitials(lName), false, 1, {}, TTextAlign::Center, TTextAlign::Center);
        canvas.EndScene();
    }
    lPicture.SetBitmapScale(lScale);
}
