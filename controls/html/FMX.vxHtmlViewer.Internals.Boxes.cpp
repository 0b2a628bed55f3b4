#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

#include <cmath>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"

namespace {

constexpr float cDefaultPoints = 11;

// The first length (a number directly followed by a unit) in a font-size text; empty when there is none.
String FirstLengthText(const String& value) {
    for (size_t i = 0; i < value.size(); ++i) {
        size_t j = i;
        while (j < value.size() && IsDigitChar(value[j], false))
            ++j;
        if (j < value.size() && value[j] == u'.') {
            ++j;
            const size_t frac = j;
            while (j < value.size() && IsDigitChar(value[j], false))
                ++j;
            if (j == frac) continue;
        }
        if (j == i || j + 2 > value.size()) continue;
        if (TvxCssLength::Create(u"1" + value.substr(j, 2)).FHasError) continue;
        return value.substr(i, j + 2 - i);
    }
    return {};
}

} // namespace

TvxCssBox::TvxCssBox(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag)
    : FParentBox(AParentBox), FHtmlTag(std::move(ATag)) {
    if (FParentBox) FParentBox->FBoxes.Add(std::unique_ptr<TvxCssBox>(this));
}

TvxCssBox* TvxCssBox::CreateBox(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* AParentBox) {
    const String name = ATag ? ATag->GetName() : String();
    if (name == u"img") return new TvxCssBoxImage(AParentBox, std::move(ATag));
    if (name == u"hr") return new TvxCssBoxHr(AParentBox, std::move(ATag));
    return new TvxCssBox(AParentBox, std::move(ATag));
}

String TvxCssBox::GetAttribute(const String& AName, const String& ADefault) const {
    String value;
    return FHtmlTag && FHtmlTag->TryGetAttribute(AName, value) ? value : ADefault;
}

String TvxCssBox::GetPropertyValue(TvxCssPropertyName AName) const {
    for (const TProperty& p : FProperties)
        if (p.Name == AName) return p.Value;
    return {};
}

void TvxCssBox::SetPropertyValue(TvxCssPropertyName AName, const String& AValue) {
    for (TProperty& p : FProperties)
        if (p.Name == AName) {
            p.Value = AValue;
            return;
        }
    if (!AValue.empty()) FProperties.push_back({AName, AValue});
}

void TvxCssBox::SetPadding(TvxCssPropertyName ASide, const String& AValue) {
    SetPropertyValue(ASide, AValue);
    FUsed.erase(ASide);
}

void TvxCssBox::SetFontSize(const String& AValue) {
    const String match = FirstLengthText(AValue);
    if (AValue.empty() || match.empty()) return SetPropertyValue(TvxCssPropertyName::FontSize, AValue);
    const TvxCssLength length = TvxCssLength::Create(match);
    if (length.FHasError) return SetPropertyValue(TvxCssPropertyName::FontSize, u"medium");
    if (length.FUnits == TvxCssUnit::Ems && FParentBox)
        return SetPropertyValue(TvxCssPropertyName::FontSize,
                                length.ConvertEmToPoints(FontPointSize(FParentBox->ActualFont())).FLength);
    SetPropertyValue(TvxCssPropertyName::FontSize, length.FLength);
}

float TvxCssBox::ActualPadding(TvxCssPropertyName ASide) {
    if (auto it = FUsed.find(ASide); it != FUsed.end()) return it->second;
    const float v = EvaluateLength(GetPropertyValue(ASide), {}, false, Size.Width, GetEmHeight(), false);
    FUsed[ASide] = v;
    return v;
}

float TvxCssBox::ActualMargin(TvxCssPropertyName ASide) {
    if (auto it = FUsed.find(ASide); it != FUsed.end()) return it->second;
    if (GetPropertyValue(ASide) == u"auto") SetPropertyValue(ASide, u"0");
    const String margin = GetPropertyValue(ASide);
    const float v = EvaluateLength(margin, {}, false, Size.Width, GetEmHeight(), false);
    // A percentage margin follows later changes of the width.
    if (margin.find(u'%') == String::npos) FUsed[ASide] = v;
    return v;
}

TFont& TvxCssBox::ActualFont() {
    if (FActualFont) return *FActualFont;
    const float parent = FParentBox ? FontPointSize(FParentBox->ActualFont()) : cDefaultPoints;
    const String size = GetPropertyValue(TvxCssPropertyName::FontSize);
    float points;
    if (size.empty() || size == u"medium")
        points = cDefaultPoints;
    else if (size == u"xx-small")
        points = 7;
    else if (size == u"x-small")
        points = 8;
    else if (size == u"small")
        points = 9;
    else if (size == u"large")
        points = 13;
    else if (size == u"x-large")
        points = 14;
    else if (size == u"xx-large")
        points = 15;
    else if (size == u"smaller")
        points = parent - 2;
    else if (size == u"larger")
        points = parent + 2;
    else // in points: pixels count three quarters of a point, points themselves
        points = EvaluateLength(size, {}, true, parent, parent, true);
    if (points <= 1) points = cDefaultPoints;
    TFontStyles style;
    if (FontStyle == TvxCssFontStyle::Italic || FontStyle == TvxCssFontStyle::Oblique) style.Include(fsItalic);
    if (FontWeight == TvxCssFontWeight::Bold || FontWeight == TvxCssFontWeight::Bolder) style.Include(fsBold);
    FActualFont = TvxFontsUtils::GetFont(GetPropertyValue(TvxCssPropertyName::FontFamily), style, points);
    return *FActualFont;
}

float TvxCssBox::GetEmHeight() {
    return TvxFontsUtils::GetLineSpacing(ActualFont());
}

bool TvxCssBox::GetIsClickable() const {
    String id;
    return FHtmlTag && FHtmlTag->GetName() == u"a" && !FHtmlTag->TryGetAttribute(u"id", id);
}

int TvxCssBox::GetListItemNumber() const {
    if (!FParentBox) return 0;
    const bool reversed = !FParentBox->GetAttribute(u"reversed").empty();
    int number = 0;
    if (!TryStrToInt(FParentBox->GetAttribute(u"start"), number)) {
        number = 1;
        if (reversed) {
            number = 0;
            for (const auto& child : FParentBox->FBoxes)
                if (child->Display == TvxCssDisplay::ListItem) ++number;
        }
    }
    for (const auto& child : FParentBox->FBoxes) {
        if (child.get() == this) break;
        if (child->Display == TvxCssDisplay::ListItem) number += reversed ? -1 : 1;
    }
    return number;
}

float TvxCssBox::ActualBorderWidth(TvxCssPropertyName AWidth, TvxCssBorderStyle AStyle) {
    if (AStyle == TvxCssBorderStyle::None) return 0;
    if (auto it = FUsed.find(AWidth); it != FUsed.end()) return it->second;
    const String width = GetPropertyValue(AWidth);
    float v;
    if (width.empty() || width == u"medium")
        v = 2;
    else if (width == u"thin")
        v = 1;
    else if (width == u"thick")
        v = 4;
    else
        v = std::fabs(EvaluateLength(width, {}, false, 1, GetEmHeight(), false));
    FUsed[AWidth] = v;
    return v;
}

TvxCssBox* TvxCssBox::ContainingBlock() {
    if (!FParentBox) return this;
    TvxCssBox* box = FParentBox;
    while (box->FParentBox && box->Display != TvxCssDisplay::Block && box->Display != TvxCssDisplay::ListItem)
        box = box->FParentBox;
    return box;
}
