/*
 * Builds the waiting window entirely in its constructor: an opaque rectangle fills the transparent
 * form and holds a picture above a line of text. A derived form finds these controls ready when
 * its own constructor body starts, and can change the text or add to the picture there.
 */
#include "client/views/HX.Form.WaitingDialog.h"

#include "common/vxLog.h"
#include "controls/vxCommonDPI.h"

TFormWaitingDialog::TFormWaitingDialog(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormWaitingDialog");
    // Without a caption of its own the desktop would title it with the toolkit's application name.
    SetCaption(u"Quorvane");
    SetBorderStyle(TFormBorderStyle::Single);
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetTransparency(true);
    SetSkipTaskbar(true);
    SetClientWidth(321);
    SetClientHeight(225);

    RectangleBase = new TvxRectangle(this);
    RectangleBase->SetName(u"RectangleBase");
    RectangleBase->SetAlign(TAlignLayout::Client);
    // The form is transparent, so this fill is the background the user sees.
    RectangleBase->SetFillColor(0xFFF4F4F4);
    RectangleBase->GetPadding().SetRect({16, 24, 16, 24});
    RectangleBase->SetParent(this);
    ImageWaitType = new TvxImage(this);
    ImageWaitType->SetName(u"ImageWaitType");
    ImageWaitType->SetAlign(TAlignLayout::Top);
    // The padding leaves 177 of the 225 in height; the picture takes 120, and the text below gets
    // the remaining 57.
    ImageWaitType->SetHeight(120);
    ImageWaitType->SetParent(RectangleBase);
    LabelWaitingMessage = new TvxLabel(this);
    LabelWaitingMessage->SetName(u"LabelWaitingMessage");
    LabelWaitingMessage->SetAlign(TAlignLayout::Client);
    LabelWaitingMessage->SetTextAlign(TTextAlign::Center);
    LabelWaitingMessage->SetStyleLookup(u"LargeLabelStyle");
    LabelWaitingMessage->SetText(u"Waiting for Meeting...");
    LabelWaitingMessage->SetParent(RectangleBase);
    RegisterGdiPlusOpaqueTextForm(this);
}
