/*
 * Cuts a box's text into words, measures them, sizes the one word of an image box and groups words
 * into lines. ParseToWords refills the box's list and clears the measured flag; MeasureWords then
 * sets widths and heights once, until the flag is cleared again. An image box has its word from
 * construction: ImageLoaded stores the picture in it, and each MeasureWords call sizes it anew
 * through MeasureImage. Line boxes hold the same shared word objects as the box, so a rectangle
 * changed through one is seen through the other.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

#include <algorithm>
#include <vector>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Paint.h"

namespace {

// An image box without sizes and without an image keeps the proportions of the broken-image frame.
constexpr float cImageAspect = 1.14f;
constexpr float cNoImageWidth = 20;
constexpr float cNoImageHeight = 22.8f;

bool IsHighSurrogate(Char c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Second half of a UTF-16 pair. Under break-all, a word of a and U+1F600 would stop after D83D at
// end 2; text[2] is DE00, so the word grows to 3.
bool IsLowSurrogate(Char c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The character asked about stays in the word it ends, so a hyphen is never cut off to the next
// line piece.
bool IsWordEnd(Char c, TvxCssWordBreak wordBreak) {
    return c == u'-' || IsCjkCharacter(c) || wordBreak == TvxCssWordBreak::BreakAll;
}

} // namespace

void TvxCssRect::SetLeft(float AValue) {
    FRect = TRectF(AValue, FRect.Top, AValue + FRect.Width(), FRect.Bottom);
}

void TvxCssRect::SetTop(float AValue) {
    FRect = TRectF(FRect.Left, AValue, FRect.Right, AValue + FRect.Height());
}

// Returned by reference, so the empty text needs a static object that outlives the call.
const String& TvxCssRect::GetText() const {
    static const String none;
    return none;
}

float TvxCssRect::GetActualWordSpacing() const {
    if (!FOwnerBox) return 0;
    float spacing = GetHasSpaceAfter() ? FOwnerBox->GetActualWordSpacing() : 0;
    // TvxCssRectImage reports no space after it, so its spacing comes from this line alone.
    if (GetIsImage()) spacing += FOwnerBox->GetActualWordSpacing();
    return spacing;
}

float TvxCssRect::GetCharWidthEstimate() const {
    return FOwnerBox ? TvxFontsUtils::GetLineSpacing(FOwnerBox->GetActualFont()) / 6 : 0;
}

bool TvxCssRectWord::GetIsSpaces() const {
    for (Char c : FText)
        if (!IsUnicodeWhiteSpace(c)) return false;
    return true;
}

TvxCssLineBox* TvxCssLineBox::Create(TvxCssBox& AOwnerBox) {
    // A plain new, because the private constructor is out of reach of make_unique. The list owns
    // the line; callers get a borrowed pointer.
    auto* line = new TvxCssLineBox(AOwnerBox);
    AOwnerBox.GetLineBoxes().Add(std::unique_ptr<TvxCssLineBox>(line));
    return line;
}

float TvxCssLineBox::GetLineHeight() const {
    float height = 0;
    // Reads the rectangles, not the words, so the height is 0 until rectangles are filled in,
    // whatever words the line holds.
    for (const auto& [box, rect] : FRects)
        height = std::max(height, rect.Height());
    return height;
}

float TvxCssLineBox::GetLineBottom() const {
    float bottom = 0;
    for (const auto& [box, rect] : FRects)
        bottom = std::max(bottom, rect.Bottom);
    return bottom;
}

void TvxCssLineBox::AddWord(const IvxCssRect& AWord) {
    if (FWords.Contains(AWord)) return;
    FWords.Add(AWord);
    const TvxWeakBox owner(AWord->GetOwnerBox());
    if (!FRelatedBoxes.Contains(owner)) FRelatedBoxes.Add(owner);
}

bool TvxCssLineBox::IsLastSelectedWord(const IvxCssRect& AWord) const {
    const int i = FWords.IndexOf(AWord);
    // A word that is alone, unknown to the line or last has no next word to ask; the check also
    // keeps i + 1 within the list.
    if (FWords.Count() < 2 || i < 0 || i == FWords.Count() - 1) return true;
    return !FWords[i + 1]->GetSelected();
}

void TvxCssBox::ParseToWords() {
    FBoxWords.Clear();
    FWordsSizeMeasured = false;
    const std::u16string_view text = FText.View();
    const int n = static_cast<int>(text.size());
    // The words are gathered first, so that the box's list is made once at its size.
    thread_local std::vector<IvxCssRect> words;
    words.clear();
    // Its destructor moves the gathered words into the box on either way out, the early return for
    // Pre included. It can use words without a capture because that is thread_local.
    struct TMoveWords {
        TvxSimpleList<IvxCssRect>& FList;
        ~TMoveWords() {
            FList.Reserve(static_cast<int>(words.size()));
            for (IvxCssRect& word : words)
                FList.Add(std::move(word));
            words.clear();
        }
    } moveWords{FBoxWords};
    // The word's own copy of its text is the one cut from the run (decoded only where it holds a reference).
    auto add = [&](std::u16string_view piece, bool before, bool after) {
        String word(piece);
        // Decoding follows the cut, so a&#32;b shows no white space to split at and stays one
        // word.
        if (piece.find(u'&') != std::u16string_view::npos) word = HtmlDecode(word);
        words.push_back(std::make_shared<TvxCssRectWord>(this, std::move(word), before, after));
    };
    if (FWhiteSpace == TvxCssWhiteSpace::Pre) {
        int start = 0;
        while (start < n) {
            // Skips a carriage return only at the start of a line: \r\nx gives a break and x,
            // while one after text stays in that word.
            if (text[size_t(start)] == u'\r') ++start;
            int end = start;
            while (end < n && text[size_t(end)] != u'\n')
                ++end;
            if (end > start) add(text.substr(size_t(start), size_t(end - start)), false, false);
            if (end < n) add(u"\n", false, false);
            start = end + 1;
        }
        return;
    }
    int j = 0;
    while (j < n) {
        while (j < n && IsUnicodeWhiteSpace(text[size_t(j)]))
            ++j;
        if (j >= n) break;
        // The first character is taken unchecked, so each word has at least one and the loop
        // advances. Under break-all abcde thus becomes ab, cd, e.
        int k = j + 1;
        while (k < n && !IsUnicodeWhiteSpace(text[size_t(k)]) && !IsWordEnd(text[size_t(k)], FWordBreak))
            ++k;
        int end = k;
        if (k < n && !IsUnicodeWhiteSpace(text[size_t(k)])) end = k + 1; // the stop character ends the word
        // A word never ends between the two halves of a surrogate pair.
        if (end < n && IsLowSurrogate(text[size_t(end)]) && IsHighSurrogate(text[size_t(end - 1)])) ++end;
        const bool spaceAfter = end < n && IsUnicodeWhiteSpace(text[size_t(end)]);
        // Only the first word records a space before it; later gaps are already held as the space
        // after the previous word.
        const bool spaceBefore = words.empty() && j > 0 && IsUnicodeWhiteSpace(text[size_t(j - 1)]);
        add(text.substr(size_t(j), size_t(end - j)), spaceBefore, spaceAfter);
        j = spaceAfter ? end + 1 : end;
    }
}

void TvxCssBox::MeasureWords(TCanvas& ACanvas) {
    if (FWordsSizeMeasured) return;
    StartBackgroundLoad();
    if (!IsWordSpacingComputed()) ComputeWordSpacing(ACanvas);
    const float height = GetEmHeight();
    for (const IvxCssRect& word : FBoxWords) {
        word->SetWidth(word->GetIsLineBreak() ? 0
                                              : TvxFontsUtils::GetTextWidth(ACanvas, word->GetText(), GetActualFont()));
        word->SetHeight(height);
    }
    FWordsSizeMeasured = true;
}

// The member and the box's list share one word, so what ImageLoaded stores through the member
// shows in GetWords too.
TvxCssBoxImage::TvxCssBoxImage(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag)
    : TvxCssBox(AParentBox, std::move(ATag)), FImageWord(std::make_shared<TvxCssRectImage>(this)) {
    GetWords().Add(FImageWord);
}

void TvxCssBoxImage::MeasureWords(TCanvas& ACanvas) {
    StartImageLoad();
    if (!FWordsSizeMeasured) {
        StartBackgroundLoad();
        if (!IsWordSpacingComputed()) ComputeWordSpacing(ACanvas);
        FWordsSizeMeasured = true;
    }
    // Outside the guard: a percentage size depends on the containing block, whose width can differ
    // at the next call.
    MeasureImage(*FImageWord);
}

IvxHtmlImagePtr TvxCssBoxImage::GetImage() const {
    return FImageWord->GetImage();
}

void TvxCssBoxImage::ImageLoaded(IvxHtmlImagePtr AImage, const TRectF& AImageRectangle) {
    // Read before the move below, which leaves AImage empty.
    const bool none = !AImage;
    FImageWord->SetImage(std::move(AImage));
    FImageWord->SetImageRectangle(AImageRectangle);
    FImageLoadingComplete = true;
    FWordsSizeMeasured = false;
    if (none) {
        SetBorders(TvxCssBorderStyle::Solid, u"2px", u"#A0A0A0");
        // Set after SetBorders, which would otherwise overwrite both with the darker grey.
        SetBorderRightColor(u"#E3E3E3");
        SetBorderBottomColor(u"#E3E3E3");
    }
}

void MeasureImage(TvxCssRectImage& AWord) {
    TvxCssBox& box = *AWord.GetOwnerBox();
    const TvxCssLength w = TvxCssLength::Create(box.GetPropertyValue(TvxCssPropertyName::Width));
    const TvxCssLength h = TvxCssLength::Create(box.GetPropertyValue(TvxCssPropertyName::Height));
    const TvxCssLength maxW = TvxCssLength::Create(box.GetPropertyValue(TvxCssPropertyName::MaxWidth));
    // Other units count as unset: 2em leaves a 200 x 50 bitmap at its own size.
    const bool wPx = w.FNumber > 0 && w.FUnits == TvxCssUnit::Pixels && !w.FIsPercentage;
    const bool hPx = h.FNumber > 0 && h.FUnits == TvxCssUnit::Pixels && !h.FIsPercentage;
    const IvxHtmlImagePtr image = AWord.GetImage();
    // An empty bitmap counts as no image, so the proportions below never divide by zero.
    const TBitmap* bitmap =
        image && image->GetBitmap() && !image->GetBitmap()->IsEmpty() ? image->GetBitmap() : nullptr;
    const TRectF& part = AWord.GetImageRectangle();
    const bool wholeBitmap = part.Width() <= 0 || part.Height() <= 0;
    const float imageW = bitmap ? (wholeBitmap ? float(bitmap->GetWidth()) : part.Width()) : 0;
    const float imageH = bitmap ? (wholeBitmap ? float(bitmap->GetHeight()) : part.Height()) : 0;
    const float blockWidth = box.ContainingBlock()->GetSize().Width;

    bool scaled = false;
    float width;
    if (wPx)
        width = w.FNumber;
    else if (!(w.FIsPercentage && w.FNumber > 0))
        width = bitmap ? imageW : (hPx ? h.FNumber / cImageAspect : cNoImageWidth);
    else {
        // FNumber is a fraction: 50% of a 300 wide block is 300 * 0.5 = 150.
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
        // The side that was not set follows the bitmap's proportions: on 200 x 50, a width of
        // 100px gives a height of 25, and a height of 100px gives a width of 400.
        if ((wPx && !hPx) || scaled)
            height = float(bitmap->GetHeight()) * width / float(bitmap->GetWidth());
        else if (hPx && !wPx)
            width = float(bitmap->GetWidth()) * height / float(bitmap->GetHeight());
    }
    // Added after the scaling, so borders and paddings keep their own size; the horizontal ones
    // are left out of the word's width.
    height += box.GetActualBorderTopWidth() + box.GetActualBorderBottomWidth() + box.GetActualPaddingTop() +
              box.GetActualPaddingBottom();
    AWord.SetWidth(width);
    AWord.SetHeight(height);
}
