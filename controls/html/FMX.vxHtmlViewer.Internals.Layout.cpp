// Block and line layout: blocks stack vertically with collapsed margins; a block of inline content flows its
// words into line boxes, which are then aligned, mirrored for right-to-left text and given one rectangle per
// inline box. There are no floats and no tables.
#include "controls/html/FMX.vxHtmlViewer.Internals.Layout.h"

#include <algorithm>
#include <cmath>

#include "controls/html/FMX.vxHtmlViewer.Container.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

namespace {

// A width at or above this is "find the natural width" (the container lays out at 99999 for that).
constexpr float cUnboundedWidth = 90999;
// A rule whose width comes to this or more falls back to its widest word extent. The limit is far
// below cUnboundedWidth, so a rule 20000 wide in a bounded layout is cut back as well.
constexpr float cHrUnboundedWidth = 9999;
// A marker stands this far left of its list item.
constexpr float cListMarkerGap = 5;

bool IsBlockOrListItem(const TvxCssBox* ABox) {
    return ABox->GetDisplay() == TvxCssDisplay::Block || ABox->GetDisplay() == TvxCssDisplay::ListItem;
}

bool IsAbsolute(const TvxCssBox* ABox) {
    return ABox->GetPosition() == TvxCssPosition::Absolute;
}

// "0" counts as set; an empty value and "auto" leave the size to the layout.
bool HasSetLength(const String& AValue) {
    return !AValue.empty() && AValue != u"auto";
}

TvxCssBox* Root(TvxCssBox* ABox) {
    while (ABox->GetParentBox())
        ABox = ABox->GetParentBox();
    return ABox;
}

// The box's stored width is already free of margins, so just paddings and borders come off: 300
// wide with paddings of 10 and borders of 1 leaves 278.
float ContainingWidth(TvxCssBox* ACb) {
    return ACb->GetSize().Width - ACb->GetActualPaddingLeft() - ACb->GetActualPaddingRight() -
           ACb->GetActualBorderLeftWidth() - ACb->GetActualBorderRightWidth();
}

// The pen shared by the whole recursion over one block. Bottom is the lowest point reached so far
// and becomes the top of the next line; MaxRight is the right edge of the widest line, needed when
// the block shrinks to its natural width.
struct TFlowState {
    float Bottom, MaxRight, LineTop, X;
    TvxCssLineBox* Line;
};

void FlowInlineBoxes(TCanvas& ACanvas, TvxCssBox* ABlock, TvxCssBox* AParent, TFlowState& S, float AX0, float ALimit);

// Walks the subtree with its own stack and moves words alone; box rectangles are derived from the
// words later. With a shift of 10, a box margin of 2 and a child margin of 3, the child's words
// move by 15.
void MoveSubtreeWords(TvxCssBox* ABox, float ADx, float ADy) {
    // Each box on the way down adds its own margins.
    struct TItem {
        TvxCssBox* Box;
        float Dx, Dy;
    };
    std::vector<TItem> pending{{ABox, ADx + ABox->GetActualMarginLeft(), ADy + ABox->GetActualMarginTop()}};
    while (!pending.empty()) {
        const TItem item = pending.back();
        pending.pop_back();
        for (const IvxCssRect& word : item.Box->GetWords()) {
            word->SetLeft(word->GetLeft() + item.Dx);
            word->SetTop(word->GetTop() + item.Dy);
        }
        for (const auto& child : item.Box->GetBoxes())
            pending.push_back(
                {child.get(), item.Dx + child->GetActualMarginLeft(), item.Dy + child->GetActualMarginTop()});
    }
}

// Places the words of AParent's children, not of AParent itself. A child with words is a leaf
// here, and a child without words is entered by recursion, so an inline element's text is reached
// through its child boxes. Line breaks always create lines of ABlock, however deep the recursion
// is, and AX0 and ALimit stay the block's content edges throughout.
void FlowInlineBoxes(TCanvas& ACanvas, TvxCssBox* ABlock, TvxCssBox* AParent, TFlowState& S, float AX0, float ALimit) {
    const float startX = S.X, startTop = S.LineTop;
    const float savedX = S.X, savedMaxRight = S.MaxRight, savedBottom = S.Bottom;
    AParent->SetFirstHostingLineBox(S.Line);
    const auto& children = AParent->GetBoxes();
    for (int ci = 0; ci < children.Count(); ++ci) {
        TvxCssBox* c = children[ci];
        const bool absolute = IsAbsolute(c);
        const float l =
            absolute ? 0 : c->GetActualMarginLeft() + c->GetActualBorderLeftWidth() + c->GetActualPaddingLeft();
        const float r =
            absolute ? 0 : c->GetActualMarginRight() + c->GetActualBorderRightWidth() + c->GetActualPaddingRight();
        // Rectangles are keyed by line box, and the lines of an earlier layout are gone, so the
        // old entries must go before new ones are added.
        c->ClearRectangles();
        c->MeasureWords(ACanvas);
        S.X += l;
        if (c->GetWords().Count() == 0) {
            FlowInlineBoxes(ACanvas, ABlock, c, S, AX0, ALimit);
        } else {
            float total = 0;
            for (const IvxCssRect& w : c->GetWords())
                total += w->GetFullWidth();
            const TvxCssWhiteSpace ws = c->GetWhiteSpace();
            // An unwrappable run moves to the next line as a whole. With a limit of 100, the pen
            // at 60 and a run of 50, it would end at 110, so it breaks before its first word. At
            // the line start a break would gain nothing.
            bool forceBreak = ws == TvxCssWhiteSpace::NoWrap && S.X > AX0 && S.X + total > ALimit;
            if (c->NeedsLeadingSpace()) S.X += AParent->GetActualWordSpacing();
            const auto& words = c->GetWords();
            for (int k = 0; k < words.Count(); ++k) {
                const IvxCssRect& wd = words[k];
                const float lineHeight = AParent->GetActualLineHeight();
                // Done before the break test, so a line holding nothing but a break still has a
                // full height: with a line height of 20, two breaks in a row move the pen down by
                // 40.
                if (lineHeight > S.Bottom - S.LineTop) S.Bottom = S.LineTop + lineHeight;
                // A word too wide for an empty line stays on it and overflows rather than leave the line blank.
                const bool tooWide = ws != TvxCssWhiteSpace::NoWrap && ws != TvxCssWhiteSpace::Pre &&
                                     ALimit < S.X + wd->GetWidth() + r && S.Line->GetWords().Count() > 0;
                // The flag is cleared at once because the run may break just before its first
                // word; the rest of it then stays on that line even if it overflows.
                if (tooWide || wd->GetIsLineBreak() || forceBreak) {
                    forceBreak = false;
                    // Back to the content edge without the text indent, which LayoutLines puts
                    // into the first line alone.
                    S.X = AX0;
                    // The block's own paddings are in AX0 already.
                    if (AParent != ABlock && ci == 0 && !wd->GetIsLineBreak() &&
                        (k == 0 || (AParent->GetParentBox() && AParent->GetParentBox()->IsBlock())))
                        S.X += AParent->GetActualMarginLeft() + AParent->GetActualBorderLeftWidth() +
                               AParent->GetActualPaddingLeft();
                    // The new line starts below the tallest thing on the old one, be it a word, an
                    // image or the line height.
                    S.LineTop = S.Bottom;
                    S.Line = TvxCssLineBox::Create(*ABlock);
                    // Resetting the pen lost the box's left edge added before the loop. It is put
                    // back when the break falls before the first word, while text continuing on a
                    // further line starts without it; an image gets it in either case.
                    if (wd->GetIsImage() || k == 0) S.X += l;
                }
                S.Line->AddWord(wd);
                wd->SetLeft(S.X);
                wd->SetTop(S.LineTop);
                S.X = wd->GetLeft() + wd->GetFullWidth();
                S.MaxRight = std::max(S.MaxRight, wd->GetRight());
                S.Bottom = std::max(S.Bottom, wd->GetBottom());
                // Shifted only after the pen, MaxRight and Bottom were updated, so the parent's
                // margins move the word without moving what follows.
                if (absolute) {
                    wd->SetLeft(wd->GetLeft() + AParent->GetActualMarginLeft());
                    wd->SetTop(wd->GetTop() + AParent->GetActualMarginTop());
                }
            }
        }
        S.X += r;
    }
    // A height set on the parent reserves room from the line where the parent began, not from the
    // current one.
    if (AParent->GetActualHeight() > S.Bottom - startTop) S.Bottom = startTop + AParent->GetActualHeight();
    // An inline box wider than its content still takes its full width. Starting at 10 with a width
    // of 80 and content ending at 40, the pen goes on to 90 and the rectangle spans 10 to 90.
    // After a wrap the pen may lie left of the start, and then nothing is widened.
    if (AParent->IsInline() && S.X >= startX && AParent->GetActualWidth() > S.X - startX) {
        S.X = startX + AParent->GetActualWidth();
        S.Line->GetRectangles().AddOrSetValue(
            TvxWeakBox(AParent),
            TRectF(startX, startTop, startX + AParent->GetActualWidth(), startTop + AParent->GetActualHeight()));
    }
    // An inline box of mere whitespace that got no words still separates its neighbours by one
    // word space.
    if (AParent->GetText().IsWhitespace() && !AParent->IsImage() && AParent->IsInline() &&
        AParent->GetBoxes().Count() == 0 && AParent->GetWords().Count() == 0)
        S.X += AParent->GetActualWordSpacing();
    // Absolute content takes no room: the pen's X and both extents return to their values on
    // entry. The words then move by the margins of all ancestors, while MoveSubtreeWords adds the
    // margins of the box and its descendants.
    if (IsAbsolute(AParent)) {
        S.X = savedX, S.MaxRight = savedMaxRight, S.Bottom = savedBottom;
        float dx = 0, dy = 0;
        for (TvxCssBox* up = AParent->GetParentBox(); up; up = up->GetParentBox())
            dx += up->GetActualMarginLeft(), dy += up->GetActualMarginTop();
        MoveSubtreeWords(AParent, dx, dy);
    }
    // Together with the first hosting line this tells UnionBoxRectangle on which lines the left
    // and right edges of the box are drawn.
    AParent->SetLastHostingLineBox(S.Line);
}

// Moves words and rectangles together. LayoutLines aligns a line before ComputeBoxRectangles runs
// for it, so the rectangles met here are those left by the flow, such as those of inline boxes
// wider than their content.
void ShiftLine(TvxCssLineBox* ALine, float AShift) {
    for (const IvxCssRect& w : ALine->GetWords())
        w->SetLeft(w->GetLeft() + AShift);
    auto& rects = ALine->GetRectangles();
    TvxSimpleDictionary<TvxWeakBox, TRectF> moved;
    // The moved rectangles go into a second dictionary, which replaces the first after the loop,
    // so the one being walked is not changed. A box that no longer exists keeps its entry but has
    // no copy to update.
    for (const auto& [box, rect] : rects) {
        const TRectF r = rect.Offset(AShift, 0);
        moved.Add(box, r);
        if (TvxCssBox* b = box.Get()) b->GetRectangles().AddOrSetValue(ALine, r);
    }
    rects = moved;
}

// The rectangle serves only as proof that the box has a place on this line; without one nothing
// moves. Images keep their own top.
void AlignBoxVertically(TvxCssLineBox* ALine, TvxCssBox* ABox, float AY) {
    TRectF r;
    if (!ALine->GetRectangles().TryGetValue(TvxWeakBox(ABox), r)) return;
    for (const IvxCssRect& w : ALine->GetWords())
        if (w->GetOwnerBox() == ABox && !w->GetIsImage()) w->SetTop(AY);
}

// The lowest top among the line's rectangles stands in for the baseline. With tops at 100 and 104
// it is 104, so a box 20 high goes to 108 as subscript and to 100 as superscript.
void AlignVertically(TvxCssLineBox* ALine) {
    auto& rects = ALine->GetRectangles();
    if (rects.Count() == 0) return;
    float y = rects.Values(0).Top;
    for (const auto& entry : rects)
        y = std::max(y, entry.second.Top);
    for (const auto& [weak, rect] : rects) {
        TvxCssBox* box = weak.Get();
        if (!box) continue;
        switch (box->GetVerticalAlign()) {
        case TvxCssVerticalAlign::Sub:
            AlignBoxVertically(ALine, box, y + rect.Height() * 0.2f);
            break;
        case TvxCssVerticalAlign::Super:
            AlignBoxVertically(ALine, box, y - rect.Height() * 0.2f);
            break;
        case TvxCssVerticalAlign::Baseline:
        case TvxCssVerticalAlign::Initial:
        case TvxCssVerticalAlign::Inherit:
            AlignBoxVertically(ALine, box, y);
            break;
        // Other alignments leave the words where the flow put them.
        default:
            break;
        }
    }
}

// Needs the finished line and the block's final right edge, since all shifts are measured against
// it. Left-aligned text is already in place, so just the vertical step runs for it.
void AlignLine(TvxCssLineBox* ALine) {
    TvxCssBox* owner = ALine->GetOwnerBox();
    auto& words = ALine->GetWords();
    switch (owner->GetTextAlign()) {
    case TvxCssTextAlign::Right:
    case TvxCssTextAlign::Center: {
        if (words.Count() == 0) break;
        const IvxCssRect& last = words.Last();
        TvxCssBox* lastBox = last->GetOwnerBox();
        // The room left between the last word, with the right edge of its box, and the content
        // edge. If the content ends at 400 and the word at 300, right alignment shifts by 100 and
        // centring by 50.
        float shift = owner->GetActualRight() - owner->GetActualPaddingRight() - owner->GetActualBorderRightWidth() -
                      last->GetRight() - lastBox->GetActualBorderRightWidth() - lastBox->GetActualPaddingRight();
        if (owner->GetTextAlign() == TvxCssTextAlign::Center) shift *= 0.5f;
        // A line that overflows has a negative shift and stays at the left edge, so its beginning
        // remains in view.
        if (shift > 0) ShiftLine(ALine, shift);
        break;
    }
    case TvxCssTextAlign::Justify: {
        auto& lines = owner->GetLineBoxes();
        // The last line of a justified block keeps its natural spacing, and so does the single
        // line of a short block.
        if (words.Count() == 0 || lines.Last() == ALine) break;
        const float indent = lines.First() == ALine ? owner->GetActualTextIndent() : 0;
        float sum = 0;
        for (const IvxCssRect& w : words)
            sum += w->GetWidth();
        // The free room is divided by the number of words, and the last word is then set flush
        // right. Three words of 20 in a width of 100 get a gap of 13.3 and start at 0 and 33.3,
        // and the last at 80 instead of 66.7.
        const float gap = (owner->GetClientRight() - owner->GetClientLeft() - indent - sum) / words.Count();
        float x = owner->GetClientLeft() + indent;
        for (const IvxCssRect& w : words) {
            w->SetLeft(x);
            x = w->GetRight() + gap;
        }
        words.Last()->SetLeft(owner->GetClientRight() - words.Last()->GetWidth());
        break;
    }
    default:
        break;
    }
    AlignVertically(ALine);
}

// Reflects the words within the span they occupy; the first must be the leftmost and the last the
// rightmost. Words at 0 to 30 and 40 to 100 end up at 70 to 100 and 0 to 60. The span is read
// before the loop because the loop moves the words that define it.
void Mirror(TvxSimpleList<IvxCssRect>& AWords, int AFirst, int ALast) {
    const float spanLeft = AWords[AFirst]->GetLeft(), spanRight = AWords[ALast]->GetRight();
    for (int i = AFirst; i <= ALast; ++i) {
        const IvxCssRect& w = AWords[i];
        w->SetLeft(spanRight - (w->GetLeft() - spanLeft) - w->GetWidth());
    }
}

// A right-to-left block flips the whole line and stops there, so its right-to-left inline boxes
// are not flipped a second time. In any other block each right-to-left box flips the range from
// its first to its last word, including words of other boxes in between.
void ApplyDirection(TvxCssBox* ABlock, TvxCssLineBox* ALine) {
    auto& words = ALine->GetWords();
    if (words.Count() == 0) return;
    if (ABlock->GetDirection() == TvxCssDirection::RTL) {
        Mirror(words, 0, words.Count() - 1);
        return;
    }
    for (const TvxWeakBox& weak : ALine->GetRelatedBoxes()) {
        TvxCssBox* box = weak.Get();
        if (!box || box->GetDirection() != TvxCssDirection::RTL) continue;
        int first = -1, last = -1, count = 0;
        for (int i = 0; i < words.Count(); ++i)
            if (words[i]->GetOwnerBox() == box) {
                if (first < 0) first = i;
                last = i;
                ++count;
            }
        // A single word would be mirrored onto itself.
        if (count >= 2) Mirror(words, first, last);
    }
}

// Grows the rectangle from the words outwards through the inline ancestors and stops before the
// first one that is not inline. The edges add up on the way: words starting at 50 in a span with a
// border of 1 and padding of 4 give 45, and an inline parent with padding of 5 gives 40.
void UnionBoxRectangle(TvxCssLineBox* ALine, TvxCssBox* ABox, float ABottom, float ARight, float ATop, float ALeft) {
    for (TvxCssBox* box = ABox; box;) {
        const bool image = box->IsImage();
        // An element broken over several lines gets its left edge on its first line and its right
        // edge on its last, so it stays open at the breaks. An image has both edges wherever it
        // stands.
        if (ALine == box->GetFirstHostingLineBox() || image)
            ALeft -= box->GetActualBorderLeftWidth() + box->GetActualPaddingLeft();
        if (ALine == box->GetLastHostingLineBox() || image)
            ARight += box->GetActualBorderRightWidth() + box->GetActualPaddingRight();
        if (!image) {
            ATop -= box->GetActualBorderTopWidth() + box->GetActualPaddingTop();
            ABottom += box->GetActualBorderBottomWidth() + box->GetActualPaddingBottom();
        }
        TRectF rect(ALeft, ATop, ARight, ABottom);
        auto& rects = ALine->GetRectangles();
        TRectF existing;
        // Several children of one inline parent arrive here in turn, so each widens the parent's
        // rectangle on this line instead of replacing it.
        if (rects.TryGetValue(TvxWeakBox(box), existing))
            rect = TRectF(std::min(existing.Left, rect.Left), std::min(existing.Top, rect.Top),
                          std::max(existing.Right, rect.Right), std::max(existing.Bottom, rect.Bottom));
        rects.AddOrSetValue(TvxWeakBox(box), rect);
        TvxCssBox* parent = box->GetParentBox();
        box = parent && parent->IsInline() ? parent : nullptr;
    }
}

// Must run after the words have their final positions, as the rectangles are taken from them.
void ComputeBoxRectangles(TvxCssBox* ABlock, TvxCssLineBox* ALine) {
    auto& lineWords = ALine->GetWords();
    if (lineWords.Count() == 0) return;
    const IvxCssRect& firstWord = lineWords.First();
    const bool firstLine = ABlock->GetLineBoxes().First() == ALine;
    std::vector<TvxCssBox*> pending{ABlock};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        if (box->GetWords().Count() == 0) {
            const auto& children = box->GetBoxes();
            // Pushed in reverse so that the stack yields the boxes in document order.
            for (int i = children.Count() - 1; i >= 0; --i)
                pending.push_back(children[i]);
            continue;
        }
        bool any = false;
        float left = 0, top = 0, right = 0, bottom = 0;
        for (const IvxCssRect& w : lineWords) {
            if (w->GetOwnerBox() != box) continue;
            float wl = w->GetLeft();
            TvxCssBox* parent = box->GetParentBox();
            // A word that opens a later line as the start of its parent was indented by the
            // parent's left edges in FlowInlineBoxes. Taking them off lets the rectangle begin at
            // the start of the line.
            if (w == firstWord && box->GetWords().First() == w && parent && parent->GetBoxes().First() == box &&
                !firstLine && !w->GetIsLineBreak())
                wl -=
                    parent->GetActualMarginLeft() + parent->GetActualBorderLeftWidth() + parent->GetActualPaddingLeft();
            if (!any) {
                left = wl, top = w->GetTop(), right = w->GetRight(), bottom = w->GetBottom();
                any = true;
            } else {
                left = std::min(left, wl), top = std::min(top, w->GetTop());
                right = std::max(right, w->GetRight()), bottom = std::max(bottom, w->GetBottom());
            }
        }
        // A box with no word on this line gets no rectangle from it.
        if (any) UnionBoxRectangle(ALine, box, bottom, right, top, left);
    }
}

// The order matters: the flow fixes the lines and the block's width, alignment and mirroring then
// move the words, and the rectangles are taken last.
void LayoutLines(TCanvas& ACanvas, TvxCssBox* ABlock) {
    ABlock->GetLineBoxes().Clear();
    const TPointF at = ABlock->GetLocation();
    const float x0 = at.X + ABlock->GetActualPaddingLeft() + ABlock->GetActualBorderLeftWidth();
    const float y0 = at.Y + ABlock->GetActualPaddingTop() + ABlock->GetActualBorderTopWidth();
    const float limit =
        ABlock->GetActualRight() - ABlock->GetActualPaddingRight() - ABlock->GetActualBorderRightWidth();
    TFlowState s{y0, x0, y0, x0 + ABlock->GetActualTextIndent(), TvxCssLineBox::Create(*ABlock)};
    FlowInlineBoxes(ACanvas, ABlock, ABlock, s, x0, limit);
    // In a natural-width layout the block shrinks to its widest line before any line is aligned;
    // otherwise centred text would be placed in the middle of a huge width.
    if (ABlock->GetSize().Width >= cUnboundedWidth)
        ABlock->SetActualRight(s.MaxRight + ABlock->GetActualPaddingRight() + ABlock->GetActualBorderRightWidth());
    for (const auto& owned : ABlock->GetLineBoxes()) {
        TvxCssLineBox* line = owned.get();
        AlignLine(line);
        ApplyDirection(ABlock, line);
        ComputeBoxRectangles(ABlock, line);
        for (const auto& [weak, rect] : line->GetRectangles())
            if (TvxCssBox* box = weak.Get()) box->GetRectangles().AddOrSetValue(line, rect);
    }
    ABlock->SetActualBottom(s.Bottom + ABlock->GetActualPaddingBottom() + ABlock->GetActualBorderBottomWidth());
    // A hidden overflow cuts the block back to its set height, so with a height of 100 and content
    // of 140 the next block follows directly after 100. Without it the content's bottom stands.
    if (HasSetLength(ABlock->GetHeight()) && ABlock->GetOverflow() == TvxCssOverflow::Hidden &&
        ABlock->GetActualHeight() < ABlock->GetSize().Height)
        ABlock->SetActualBottom(at.Y + ABlock->GetActualHeight());
}

String MarkerText(TvxCssBox* AItem) {
    using T = TvxCssListStyleType;
    const int number = AItem->GetListItemNumber();
    switch (AItem->GetListStyleType()) {
    case T::Disc:
        return u"\u2022";
    case T::Circle:
        return u"\u25E6";
    case T::Square:
        return u"\u25AA";
    case T::Decimal:
        return IntToStr(number) + u".";
    case T::DecimalLeadingZero:
        // At least two digits: 7 gives "07." and 12 gives "12.".
        return Format(u"%.2d.", {number});
    default:
        return ListMarkerNumberText(number, AItem->GetListStyleType()) + u".";
    }
}

} // namespace

// Children are laid out through this method too, so a failure in one is reported and its siblings
// are still laid out.
void TvxCssBox::PerformLayout(TCanvas& ACanvas) {
    try {
        LayoutBox(ACanvas);
    } catch (const std::exception& e) {
        if (TvxHtmlContainer* container = GetHtmlContainer()) container->ReportError(TvxHtmlErrorType::Layout, &e);
    }
}

// The search runs backwards past hidden and absolutely positioned siblings, because the next box
// must not be placed after something that takes no room in the flow.
TvxCssBox* TvxCssBox::GetPreviousSibling() const {
    if (!FParentBox) return nullptr;
    const auto& siblings = FParentBox->FBoxes;
    const int index = siblings.IndexOf(this);
    if (index <= 0) return nullptr;
    for (int i = index - 1; i >= 0; --i)
        if (siblings[i]->FDisplay != TvxCssDisplay::None && siblings[i]->FPosition != TvxCssPosition::Absolute)
            return siblings[i];
    return siblings[0]->FDisplay != TvxCssDisplay::None ? siblings[0] : nullptr;
}

// Climbs while the box is the first child of a parent that is not a block. For the u in
// <b>a</b><i><u>b</u></i> it climbs to the i and returns the b. At the start of a block there is
// nothing before it and the result is null.
TvxCssBox* TvxCssBox::GetPreviousFlowBox() const {
    const TvxCssBox* box = this;
    while (box->FParentBox && box->FParentBox->FBoxes.Count() > 0 && box->FParentBox->FBoxes[0] == box &&
           !IsBlockOrListItem(box->FParentBox))
        box = box->FParentBox;
    return box->GetPreviousSibling();
}

// True for a box without children as well, so LayoutBox sends an empty block to LayoutLines, which
// gives it its paddings and borders.
bool TvxCssBox::HasOnlyInlineChildren() const {
    for (const auto& child : FBoxes)
        if (!child->IsInline()) return false;
    return true;
}

// The space belongs between two inline boxes: it is left out before images, at the start of a
// block and after a box that is not inline.
bool TvxCssBox::NeedsLeadingSpace() const {
    if (FBoxWords.Count() == 0) return false;
    const IvxCssRect& first = FBoxWords[0];
    if (first->GetIsImage()) return false;
    if (!first->GetHasSpaceBefore() || !IsInline()) return false;
    const TvxCssBox* previous = GetPreviousFlowBox();
    return previous && previous->IsInline();
}

// Gives the distance to whatever stands above. Between siblings the larger margin wins, so 20
// below and 12 above make 20. A first child with no paddings on itself or its parent adds just
// what exceeds the parent's margin: 30 inside 10 adds 20, and 8 adds nothing.
float TvxCssBox::ComputeTopMargin(TvxCssBox* APrevious) {
    float result;
    if (APrevious) {
        result = std::max(APrevious->GetActualMarginBottom(), GetActualMarginTop());
        // Kept so that the first child of this box can compare its own margin with the collapsed
        // one.
        SetCollapsedMarginTop(result);
    } else if (FParentBox && GetActualPaddingTop() < 0.1f && GetActualPaddingBottom() < 0.1f &&
               FParentBox->GetActualPaddingTop() < 0.1f && FParentBox->GetActualPaddingBottom() < 0.1f) {
        result = std::max(0.f, GetActualMarginTop() -
                                   std::max(FParentBox->GetActualMarginTop(), FParentBox->GetCollapsedMarginTop()));
    } else {
        result = GetActualMarginTop();
    }
    // A rule left without a margin still gets a little more than one em of air.
    if (result < 0.1f && FHtmlTag && FHtmlTag->GetName() == u"hr") result = GetEmHeight() * 1.1f;
    return result;
}

// The last child's bottom margin is counted when this box is itself the last of its parent and the
// parent has no bottom margin of its own. The result is never above the bottom already set.
float TvxCssBox::GetContentBottom() {
    if (FBoxes.Count() == 0) return GetActualBottom();
    TvxCssBox* last = FBoxes.Last();
    float extra = 0;
    if (FParentBox && FParentBox->FBoxes.Last() == this && FParentBox->GetActualMarginBottom() < 0.1f) {
        extra = last->GetActualMarginBottom();
        if (GetHeight() == u"auto") extra = std::max(extra, GetActualMarginBottom());
    }
    return std::max(GetActualBottom(),
                    last->GetActualBottom() + extra + GetActualPaddingBottom() + GetActualBorderBottomWidth());
}

// In a natural-width layout the box's own right edge means nothing, so the widest child with its
// right margin decides.
float TvxCssBox::GetContentRight() {
    if (FSize.Width <= cUnboundedWidth) return GetActualRight();
    float widest = 0;
    for (const auto& child : FBoxes)
        widest = std::max(widest, child->GetActualRight() + child->GetActualMarginRight());
    return widest + GetActualPaddingRight() + GetActualMarginRight() + GetActualBorderRightWidth();
}

// Passes false because the caller may not have laid out the children, so their kept results cannot
// be relied on.
float TvxCssBox::GetWidestWordExtent() {
    return WidestWordExtent(false);
}

// Returns the widest word plus the side borders and paddings of the boxes from its owner up to
// this one. A word of 80 in a span with paddings of 5, inside this box with borders of 1, gives
// 92. No words give 0.
float TvxCssBox::WidestWordExtent(bool AChildrenLaidOut) {
    // The first of the widest words: a later word replaces it only when it is wider. A subtree's widest word
    // stands for all of its words unless one of them has no width to compare.
    const TvxCssRect* widest = nullptr;
    // Comparisons with a NaN width are false, so the winner then depends on the order of the
    // words, and one word cannot represent the subtree.
    bool comparable = true;
    auto consider = [&](const TvxCssRect* AWord) {
        if (std::isnan(AWord->GetWidth())) comparable = false;
        if (!widest || AWord->GetWidth() > widest->GetWidth()) widest = AWord;
    };
    for (const IvxCssRect& w : FBoxWords)
        consider(w.get());
    // A box with words of its own ignores its children here, whereas a walk from above takes both.
    // So it leaves the flag off, and the parent walks through it.
    FSubtreeWidestKnown = false;
    if (!widest) {
        // Own words first, else the subtree in document order (the list is kept for the next box).
        thread_local std::vector<TvxCssBox*> pending;
        pending.clear();
        for (int i = FBoxes.Count() - 1; i >= 0; --i)
            pending.push_back(FBoxes[i]);
        while (!pending.empty()) {
            TvxCssBox* box = pending.back();
            pending.pop_back();
            // Direct children alone are trusted to hold a result of this pass, as LayoutBox
            // cleared their flags just before laying them out. A known child without a widest word
            // has no words and is skipped.
            if (AChildrenLaidOut && box->FParentBox == this && box->FSubtreeWidestKnown) {
                if (box->FSubtreeWidest) consider(box->FSubtreeWidest);
                continue;
            }
            for (const IvxCssRect& w : box->FBoxWords)
                consider(w.get());
            for (int i = box->FBoxes.Count() - 1; i >= 0; --i)
                pending.push_back(box->FBoxes[i]);
        }
        FSubtreeWidestKnown = comparable;
        FSubtreeWidest = widest;
    }
    if (!widest) return 0;
    float result = widest->GetWidth();
    for (TvxCssBox* box = widest->GetOwnerBox(); box; box = box->FParentBox) {
        result += box->GetActualBorderLeftWidth() + box->GetActualBorderRightWidth() + box->GetActualPaddingLeft() +
                  box->GetActualPaddingRight();
        if (box == this) break;
    }
    return result;
}

// The word extent contains no margins, so a natural-width layout adds those of the box and all its
// ancestors. In a bounded layout the right edge covers them.
float TvxCssBox::GetUnboundedMargins() {
    const bool unbounded = FSize.Width > cUnboundedWidth || (FParentBox && FParentBox->FSize.Width > cUnboundedWidth);
    if (!unbounded) return 0;
    float sum = 0;
    for (TvxCssBox* box = this; box; box = box->FParentBox)
        sum += box->GetActualMarginLeft() + box->GetActualMarginRight();
    return sum;
}

// For a block the width comes first, from the containing block, then the position below the
// previous sibling, then the content, which yields the bottom. Other boxes take their place from
// the previous sibling. At the end the container's size is raised to fit; it never shrinks here.
void TvxCssBox::LayoutBox(TCanvas& ACanvas) {
    if (FDisplay != TvxCssDisplay::None) {
        ClearRectangles();
        MeasureWords(ACanvas);
    }
    bool childrenLaidOut = false;
    if (IsBlockOrListItem(this)) {
        TvxCssBox* cb = ContainingBlock();
        float width = ContainingWidth(cb);
        if (HasSetLength(GetWidth())) width = EvaluateBoxLength(GetWidth(), *this, false, width);
        // Stored before the margins are subtracted, so a margin worked out from the box's size
        // sees this width and not that of an earlier layout.
        FSize.Width = width;
        FSize.Width = width - GetActualMarginLeft() - GetActualMarginRight();
        TvxCssBox* previous = GetPreviousSibling();
        const float x =
            cb->FLocation.X + cb->GetActualPaddingLeft() + GetActualMarginLeft() + cb->GetActualBorderLeftWidth();
        float y = previous ? 0 : (FParentBox ? FParentBox->GetClientTop() : FLocation.Y);
        y += ComputeTopMargin(previous);
        if (previous) y += previous->GetActualBottom() + previous->GetActualBorderBottomWidth();
        FLocation = TPointF(x, y);
        // The bottom is later taken as a maximum with the current one, so a height left from an
        // earlier layout would keep a shrunken box tall.
        FSize.Height = 0;
        if (HasOnlyInlineChildren()) {
            LayoutLines(ACanvas, this);
        } else if (FBoxes.Count() > 0) {
            for (const auto& child : FBoxes) {
                // A child that is hidden or fails may leave without computing a new result; its
                // old one must not be used below.
                child->FSubtreeWidestKnown = false;
                child->PerformLayout(ACanvas);
            }
            childrenLaidOut = true;
            SetActualRight(GetContentRight());
            SetActualBottom(GetContentBottom());
        }
    } else if (TvxCssBox* previous = GetPreviousSibling()) {
        // A location of exactly 0, 0 is taken as not placed yet.
        if (FLocation.X == 0 && FLocation.Y == 0) FLocation = previous->FLocation;
        SetActualBottom(previous->GetActualBottom());
    }
    SetActualBottom(std::max(GetActualBottom(), FLocation.Y + GetActualHeight()));
    PlaceListMarker(ACanvas);
    float needed = WidestWordExtent(childrenLaidOut) + GetUnboundedMargins();
    // In a natural-width layout the right edge may still reflect the huge trial width, so words
    // and margins alone count.
    needed = FSize.Width >= cUnboundedWidth ? std::max(needed, 0.f) : std::max(needed, GetActualRight());
    if (TvxHtmlContainer* container = GetHtmlContainer()) {
        const TSizeF size = container->GetActualSize();
        container->SetActualSize(
            TSizeF{std::max(size.Width, needed), std::max(size.Height, GetActualBottom() - Root(this)->FLocation.Y)});
    }
}

// The marker is built once and kept; later layouts just move it beside the item.
void TvxCssBox::PlaceListMarker(TCanvas& ACanvas) {
    if (FDisplay != TvxCssDisplay::ListItem || FListStyleType == TvxCssListStyleType::None) return;
    if (!FListItemBox) {
        auto marker = std::make_unique<TvxCssBox>(nullptr, nullptr);
        marker->InheritFrom(this);
        // Being inline, the marker skips the block branch of LayoutBox and gets no marker of its
        // own.
        marker->SetDisplay(TvxCssDisplay::Inline);
        marker->SetHtmlContainer(GetHtmlContainer());
        marker->SetText(TvxSubString(MarkerText(this)));
        marker->ParseToWords();
        marker->LayoutBox(ACanvas);
        // Layout gives an inline box no width, yet the placing below needs one, so it is taken
        // from the first word.
        if (marker->FBoxWords.Count() > 0)
            marker->SetSize(TSizeF{marker->FBoxWords[0]->GetWidth(), marker->FBoxWords[0]->GetHeight()});
        FListItemBox = std::move(marker);
    }
    if (FListItemBox->FBoxWords.Count() == 0) return;
    const IvxCssRect& word = FListItemBox->FBoxWords[0];
    // An item at 40 with a marker 6 wide puts the marker at 29, outside the item's own box.
    word->SetLeft(FLocation.X - FListItemBox->FSize.Width - cListMarkerGap);
    word->SetTop(FLocation.Y + GetActualPaddingTop());
}

// Places the rule as LayoutBox places a block, but lays out no children and leaves the container's
// size alone.
void TvxCssBoxHr::LayoutBox(TCanvas& ACanvas) {
    if (GetDisplay() == TvxCssDisplay::None) return;
    ClearRectangles();
    TvxCssBox* previous = GetPreviousSibling();
    TvxCssBox* cb = ContainingBlock();
    const float x =
        cb->GetLocation().X + cb->GetActualPaddingLeft() + GetActualMarginLeft() + cb->GetActualBorderLeftWidth();
    float y = previous ? 0 : (GetParentBox() ? GetParentBox()->GetClientTop() : GetLocation().Y);
    y += ComputeTopMargin(previous);
    if (previous) y += previous->GetActualBottom() + previous->GetActualBorderBottomWidth();
    SetLocation(TPointF(x, y));
    SetSize(TSizeF{GetSize().Width, 0});
    const float widest = GetWidestWordExtent();
    float width = ContainingWidth(cb) - GetActualMarginLeft() - GetActualMarginRight() - GetActualBorderLeftWidth() -
                  GetActualBorderRightWidth();
    if (HasSetLength(GetWidth())) width = EvaluateBoxLength(GetWidth(), *this, false, width);
    // A rule without words has an extent of 0, so it does not widen a natural-width layout.
    if (width < widest || width >= cHrUnboundedWidth) width = widest;
    float height = GetActualHeight();
    // Without a set height the rule is as high as its two borders, and at least 2.
    if (height < 1) height = GetActualBorderTopWidth() + GetSize().Height + GetActualBorderBottomWidth();
    if (height < 1) height = 2;
    // A thin rule with no borders would show nothing, so it is given solid lines of 1px above and
    // below.
    if (height <= 2 && GetActualBorderTopWidth() < 1 && GetActualBorderBottomWidth() < 1) {
        SetBorderTopStyle(TvxCssBorderStyle::Solid);
        SetBorderBottomStyle(TvxCssBorderStyle::Solid);
        SetBorderTopWidth(u"1px");
        SetBorderBottomWidth(u"1px");
    }
    SetSize(TSizeF{width, height});
    SetActualBottom(y + GetActualPaddingTop() + GetActualPaddingBottom() + height);
}
