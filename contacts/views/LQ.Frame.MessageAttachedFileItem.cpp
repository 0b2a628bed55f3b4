/*
 * Builds the cell that shows an attached file's icon and name, and adds such cells to a list as
 * rows; the row's tag object is the link by which AttachedFileCell finds the cell again.
 */
#include "contacts/views/LQ.Frame.MessageAttachedFileItem.h"

#include "common/vxLog.h"
#include "controls/FMX.vxListBox.h"
#include "controls/HX.View.Printer.h"

TFrameMessageAttachedFileItem::TFrameMessageAttachedFileItem(TComponent* AOwner) : TvxMSCell(AOwner) {
    SetName(u"FrameMessageAttachedFileItem");
    SetSize(300, cHeight);
    SetHitTest(false); // the list takes the clicks and the selection
    ImageAttachedFileIcon = new TvxImage(this);
    ImageAttachedFileIcon->SetName(u"ImageAttachedFileIcon");
    ImageAttachedFileIcon->SetAlign(TAlignLayout::Left);
    ImageAttachedFileIcon->SetWidth(16);
    ImageAttachedFileIcon->GetMargins().SetRect({4, 4, 6, 4});
    ImageAttachedFileIcon->SetHitTest(false);
    ImageAttachedFileIcon->SetParent(this);
    LabelAttachedFileName = new TvxLabel(this);
    LabelAttachedFileName->SetName(u"LabelAttachedFileName");
    LabelAttachedFileName->SetAlign(TAlignLayout::Client);
    LabelAttachedFileName->SetHitTest(false);
    LabelAttachedFileName->SetParent(this);
}

// The picture is assigned into the image's own bitmap, since AddAttachedFileRow destroys its icon
// right after this call.
void TFrameMessageAttachedFileItem::SetAttachedIcon(const TBitmap& v) {
    ImageAttachedFileIcon->GetBitmap().Assign(v);
    ImageAttachedFileIcon->Repaint();
}

TListBoxItem* AddAttachedFileRow(TListBox& lList, const String& lFileName, const String& lTag) {
    auto* row = new TvxListBoxItem(&lList);
    row->SetTagString(lTag);
    auto* cell = new TFrameMessageAttachedFileItem(row);
    cell->SetAttachedFileName(lFileName);
    // The icon is an extra: if none is found, the row is still added with its name alone.
    GuardedRoutine(u"GetFileIcon", [&] {
        if (const std::unique_ptr<TBitmap> icon = GetFileIconSmall(lFileName)) cell->SetAttachedIcon(*icon);
    });
    row->SetTagObject(cell);
    row->SetParent(&lList);
    row->SetFrame(cell);
    return row;
}

// Gives null for a null row, and also for a row whose tag object is empty or of another type.
TFrameMessageAttachedFileItem* AttachedFileCell(TListBoxItem* lRow) {
    return lRow ? dynamic_cast<TFrameMessageAttachedFileItem*>(lRow->GetTagObject()) : nullptr;
}
