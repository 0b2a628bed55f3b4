/*
 * Builds one row of the handouts list and fills it for a file. The constructor only lays out the
 * controls; SetFile must follow, because it stores the DN in the tag string, from which a click on
 * the button later takes what it passes to OnClickMore.
 */
#include "client/views/HX.Frame.FilesRow.h"

#include "client/views/HX.Frame.AttendeeRow.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxLog.h"
#include "controls/HX.View.Printer.h"

TFrameFilesRow::TFrameFilesRow(TComponent* AOwner) : TvxMSCell(AOwner) {
    SetName(u"FrameFilesRow");
    SetSize(320, 28);
    SetAlign(TAlignLayout::Top);
    // Row, icon and label let the mouse through to what lies beneath them; the button alone keeps
    // its own clicks.
    SetHitTest(false);
    // Right and left first, so that the name takes what is left between them.
    ButtonMore = Make<TvxMultiImageButton>(this, this, u"ButtonMore", TAlignLayout::Right);
    ButtonMore->SetSize(24, 22);
    // 22 high plus 3 above and 3 below fills the row's 28, as 16 plus 8 and 4 does for the icon.
    ButtonMore->GetMargins().SetTop(3);
    ButtonMore->GetMargins().SetBottom(3);
    ButtonMore->GetMargins().SetRight(2);
    ButtonMore->SetStyleLookup(u"ImageButtonWithoutBackgroundStyle");
    ButtonMore->SetBitmapAlign(TAlignLayout::Center);
    AssignButtonMultiResBitmap(ButtonMore, AttendeePicture(u"ImageUserMore"));
    ButtonMore->OnMouseUp = MakeMethod(this, &TFrameFilesRow::ButtonMoreMouseUp);
    ImageIcon = Make<TImage>(this, this, u"ImageIcon", TAlignLayout::Left);
    ImageIcon->SetSize(16, 16);
    ImageIcon->GetMargins().SetRect({8, 8, 0, 4});
    ImageIcon->SetHitTest(false);
    LabelName = Make<TvxLabel>(this, this, u"LabelName", TAlignLayout::Client);
    LabelName->GetMargins().SetLeft(6);
    LabelName->SetWordWrap(false);
    LabelName->SetStyleLookup(u"labelstyle");
    LabelName->SetHitTest(false);
}

void TFrameFilesRow::SetFile(const String& lFileDN, const String& lFileName) {
    SetTagString(lFileDN);
    FText = ExtractFileName(lFileName);
    LabelName->SetText(FText);
    // Without an icon for the file, the bitmap stays as it was.
    if (const std::unique_ptr<TBitmap> icon = GetFileIconSmall(lFileName)) ImageIcon->GetBitmap().Assign(*icon);
}

void TFrameFilesRow::ButtonMoreMouseUp(TObject*, TMouseButton Button, TShiftState, float, float) {
    Guarded(this, u"ButtonMoreMouseUp", [&] {
        if (Button == mbLeft && OnClickMore) OnClickMore(this, GetFileDN());
    });
}
