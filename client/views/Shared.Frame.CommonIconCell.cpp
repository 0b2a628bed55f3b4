/*
 * Builds a list cell from an icon, a text and a bottom line that starts hidden, and makes whole
 * list rows around such cells. An icon comes as a plain or a multi-resolution bitmap; the cell
 * copies it into ImageIcon and keeps the pointer with a flag that says whether the cell has to
 * free it. The two kinds are held apart, and the destructor settles both.
 */
#include "client/views/Shared.Frame.CommonIconCell.h"

#include "client/views/HX.Frame.Build.h"

TFrameCommonIconCell::TFrameCommonIconCell(TComponent* AOwner) : TvxMSCell(AOwner) {
    SetName(u"FrameCommonIconCell");
    SetSize(320, 20);
    SetHitTest(false);
    LineBorder = Make<TLine>(this, this, u"LineBorder", TAlignLayout::MostBottom, 1);
    LineBorder->LineType = TLineType::Bottom;
    LineBorder->SetStrokeColor(0xFFD8D9DB);
    LineBorder->SetVisible(false);
    ImageIcon = Make<TImage>(this, this, u"ImageIcon", TAlignLayout::Left);
    ImageIcon->SetSize(20, 20);
    ImageIcon->GetMargins().SetLeft(2);
    ImageIcon->SetHitTest(false);
    LabelText = Make<TvxLabel>(this, this, u"LabelText", TAlignLayout::Client);
    LabelText->GetMargins().SetLeft(4);
    LabelText->SetWordWrap(false);
    LabelText->SetHitTest(false);
}

TFrameCommonIconCell::~TFrameCommonIconCell() {
    if (FIsFreeAbleBitmap) delete FBitmap;
    if (FIsFreeAbleMultiResBitmap) delete FMultiResBitmap;
}

void TFrameCommonIconCell::SetIcon(TBitmap* lBitmap, bool lIsFreeAble) {
    // The same bitmap given again must not be freed, as it is still read below; only its flag may
    // change then.
    if (FIsFreeAbleBitmap && FBitmap != lBitmap) delete FBitmap;
    FBitmap = lBitmap;
    FIsFreeAbleBitmap = lIsFreeAble;
    if (lBitmap) ImageIcon->GetBitmap().Assign(*lBitmap);
}

void TFrameCommonIconCell::SetMultiResBitmapIcon(TFixedMultiResBitmap* lBitmap, bool lIsFreeAble) {
    if (FIsFreeAbleMultiResBitmap && FMultiResBitmap != lBitmap) delete FMultiResBitmap;
    FMultiResBitmap = lBitmap;
    FIsFreeAbleMultiResBitmap = lIsFreeAble;
    // The tag object remembers the bitmap copied last, so setting the same one again skips the
    // copy.
    if (lBitmap && ImageIcon->GetTagObject() != lBitmap) {
        ImageIcon->SetTagObject(lBitmap);
        ImageIcon->GetMultiResBitmap() = *lBitmap;
    }
}

TvxColoredListBoxItem& AddIconCellRow(TComponent* lOwner, TFmxObject& lList, TBitmap* lIcon, const String& lText) {
    auto* item = new TvxColoredListBoxItem(lOwner);
    item->SetHeight(28);
    auto* cell = new TFrameCommonIconCell(lOwner);
    cell->SetHeight(28);
    cell->ImageIcon->SetSize(16, 16);
    // Margins of 6 above and below the 16-pixel icon add up to the row's height of 28.
    cell->ImageIcon->GetMargins().SetRect({8, 6, 4, 6});
    cell->SetIcon(lIcon, true);
    cell->SetText(lText);
    item->SetTagObject(cell);
    item->SetParent(&lList);
    item->SetFrame(cell);
    return *item;
}
