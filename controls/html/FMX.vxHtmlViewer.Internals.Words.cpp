#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"

namespace {

// An image box without sizes and without an image keeps the proportions of the broken-image frame.
constexpr float cImageAspect = 1.14f;
constexpr float cNoImageWidth = 20;
constexpr float cNoImageHeight = 22.8f;

bool IsWordEnd(Char c, TvxCssWordBreak wordBreak) {
    return c == u'-' || IsCjkCharacter(c) || wordBreak == TvxCssWordBreak::BreakAll;
}

} // namespace

void TvxCssBox::SetText(const TvxSubString& AText) {
    FText = AText;
    FBoxWords.Clear();
}

void TvxCssBox::ParseToWords() {
    FBoxWords.Clear();
    FWordsSizeMeasured = false;
    const String text = FText.CutSubstring();
    const int n = static_cast<int>(text.size());
    if (WhiteSpace == TvxCssWhiteSpace::Pre) {
        int start = 0;
        while (start < n) {
            if (text[size_t(start)] == u'\r') ++start;
            int end = start;
            while (end < n && text[size_t(end)] != u'\n')
                ++end;
            if (end > start)
                FBoxWords.Add(std::make_shared<TvxCssRectWord>(this, text.substr(size_t(start), size_t(end - start)),
                                                               false, false));
            if (end < n) FBoxWords.Add(std::make_shared<TvxCssRectWord>(this, u"\n", false, false));
            start = end + 1;
        }
        return;
    }
    int j = 0;
    while (j < n) {
        while (j < n && IsUnicodeWhiteSpace(text[size_t(j)]))
            ++j;
        if (j >= n) break;
        int k = j + 1;
        while (k < n && !IsUnicodeWhiteSpace(text[size_t(k)]) && !IsWordEnd(text[size_t(k)], WordBreak))
            ++k;
        int end = k;
        if (k < n && !IsUnicodeWhiteSpace(text[size_t(k)])) end = k + 1; // the stop character ends the word
        const bool spaceAfter = end < n && IsUnicodeWhiteSpace(text[size_t(end)]);
        const bool spaceBefore = FBoxWords.Count() == 0 && j > 0 && IsUnicodeWhiteSpace(text[size_t(j - 1)]);
        FBoxWords.Add(
            std::make_shared<TvxCssRectWord>(this, text.substr(size_t(j), size_t(end - j)), spaceBefore, spaceAfter));
        j = spaceAfter ? end + 1 : end;
    }
}

float TvxCssBox::ActualWordSpacing(TCanvas& ACanvas) {
    if (FActualWordSpacing < 0) {
        FActualWordSpacing = TvxFontsUtils::GetSpaceWidth(ACanvas, ActualFont());
        const String spacing = GetPropertyValue(TvxCssPropertyName::WordSpacing);
        if (!spacing.empty() && spacing != u"normal")
            FActualWordSpacing += EvaluateLength(spacing, {}, true, 0, GetEmHeight(), false);
    }
    return FActualWordSpacing;
}

void TvxCssBox::MeasureWords(TCanvas& ACanvas) {
    if (FWordsSizeMeasured) return;
    ActualWordSpacing(ACanvas);
    const float height = GetEmHeight();
    for (const IvxCssRect& word : FBoxWords) {
        word->SetWidth(word->IsLineBreak() ? 0 : TvxFontsUtils::GetTextWidth(ACanvas, word->Text(), ActualFont()));
        word->SetHeight(height);
    }
    FWordsSizeMeasured = true;
}

TvxCssBoxImage::TvxCssBoxImage(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag)
    : TvxCssBox(AParentBox, std::move(ATag)) {
    Words().Add(std::make_shared<TvxCssRectImage>(this));
}

void TvxCssBoxImage::MeasureWords(TCanvas& ACanvas) {
    if (!FWordsSizeMeasured) {
        ActualWordSpacing(ACanvas);
        FWordsSizeMeasured = true;
    }
    if (Words().Count() > 0) MeasureImage(static_cast<TvxCssRectImage&>(*Words()[0]));
}

void TvxCssBoxImage::ImageLoaded(std::shared_ptr<TBitmap> AImage, const TRectF& AImageRectangle) {
    auto& word = static_cast<TvxCssRectImage&>(*Words()[0]);
    word.Image = std::move(AImage);
    word.ImageRectangle = AImageRectangle;
    FWordsSizeMeasured = false;
}

void MeasureImage(TvxCssRectImage& AWord) {
    TvxCssBox& box = *AWord.OwnerBox();
    const TvxCssLength w = TvxCssLength::Create(box.GetPropertyValue(TvxCssPropertyName::Width));
    const TvxCssLength h = TvxCssLength::Create(box.GetPropertyValue(TvxCssPropertyName::Height));
    const TvxCssLength maxW = TvxCssLength::Create(box.GetPropertyValue(TvxCssPropertyName::MaxWidth));
    const bool wPx = w.FNumber > 0 && w.FUnits == TvxCssUnit::Pixels && !w.FIsPercentage;
    const bool hPx = h.FNumber > 0 && h.FUnits == TvxCssUnit::Pixels && !h.FIsPercentage;
    const TBitmap* bitmap = AWord.Image && !AWord.Image->IsEmpty() ? AWord.Image.get() : nullptr;
    const bool wholeBitmap = AWord.ImageRectangle.Width() <= 0 || AWord.ImageRectangle.Height() <= 0;
    const float imageW = bitmap ? (wholeBitmap ? float(bitmap->GetWidth()) : AWord.ImageRectangle.Width()) : 0;
    const float imageH = bitmap ? (wholeBitmap ? float(bitmap->GetHeight()) : AWord.ImageRectangle.Height()) : 0;
    const float blockWidth = box.ContainingBlock()->Size.Width;

    bool scaled = false;
    float width;
    if (wPx)
        width = w.FNumber;
    else if (!(w.FIsPercentage && w.FNumber > 0))
        width = bitmap ? imageW : (hPx ? h.FNumber / cImageAspect : cNoImageWidth);
    else {
        width = blockWidth * w.FNumber;
        scaled = true;
    }
    float limit = -1;
    if (maxW.FIsPercentage && maxW.FNumber > 0)
        limit = blockWidth * maxW.FNumber;
    else if (!maxW.FIsPercentage && maxW.FNumber > 0 && maxW.FUnits == TvxCssUnit::Pixels)
        limit = maxW.FNumber;
    if (limit >= 0 && width > limit) {
        width = limit;
        if (!hPx) scaled = true;
    }
    float height;
    if (hPx)
        height = h.FNumber;
    else if (bitmap)
        height = imageH;
    else
        height = width <= 0 ? cNoImageHeight : width * cImageAspect;
    if (bitmap) {
        if ((wPx && !hPx) || scaled)
            height = float(bitmap->GetHeight()) * width / float(bitmap->GetWidth());
        else if (hPx && !wPx)
            width = float(bitmap->GetWidth()) * height / float(bitmap->GetHeight());
    }
    height += box.ActualBorderWidth(TvxCssPropertyName::BorderTopWidth, box.BorderTopStyle) +
              box.ActualBorderWidth(TvxCssPropertyName::BorderBottomWidth, box.BorderBottomStyle) +
              box.ActualPadding(TvxCssPropertyName::PaddingTop) + box.ActualPadding(TvxCssPropertyName::PaddingBottom);
    AWord.SetWidth(width);
    AWord.SetHeight(height);
}
