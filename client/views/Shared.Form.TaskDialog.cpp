/*
 * Builds a general dialog with an icon and header, a content panel and a row with OK and Cancel,
 * its labels holding placeholder texts until they are replaced. Return and Escape are turned into
 * clicks on the two buttons, so keyboard and mouse take the same path through the button's handler
 * and modal result. The form is registered for language changes once its controls exist and is
 * unregistered when destroyed.
 */
#include "client/views/Shared.Form.TaskDialog.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Memo.h"

namespace {} // namespace

void TFormTaskDialog::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // The focused control and the form's own handler come first: a box that confirms its text on Return keeps
    // it; only a key nobody took answers the dialog.
    TForm::KeyDown(Key, KeyChar, Shift);
    // Key is passed by reference, and 0 means that someone before has taken it. A typed character
    // also arrives with Key 0 and only KeyChar set, so ordinary typing ends here as well.
    if (Key == 0) return;
    // Return or Escape with Ctrl, Alt or Shift held does not answer the dialog.
    const bool plain = !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssShift);
    // A text box of several lines keeps its Return.
    TvxButton* button = !plain || !IsModal()                                     ? nullptr
                        : Key == vkReturn && !dynamic_cast<TMemo*>(GetFocused()) ? ButtonOK
                        : Key == vkEscape                                        ? ButtonCancel
                                                                                 : nullptr;
    // A key does no more than the mouse could: with its button hidden or disabled nothing is
    // clicked, and the key is left unconsumed for the caller.
    if (button && button->ParentedVisible() && button->GetEnabled()) {
        // Both values are cleared to mark the key as taken, and before Click, whose handler may do
        // anything, including ending the dialog.
        Key = 0;
        KeyChar = 0;
        button->Click();
    }
}

TFormTaskDialog::TFormTaskDialog(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormTaskDialog");
    SetBorderStyle(TFormBorderStyle::Single);
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(600);
    SetClientHeight(400);

    RectangleTaskDialog = Make<TvxRectangle>(this, this, u"RectangleTaskDialog", TAlignLayout::Client);
    RectangleTaskDialog->SetFillColor(0xFFF8F8F8);
    // A local copy again has to be written back with SetStroke to remove the border.
    TStrokeBrush noStroke = RectangleTaskDialog->GetStroke();
    noStroke.Kind = TBrushKind::None;
    RectangleTaskDialog->SetStroke(noStroke);
    RectangleTaskDialog->GetPadding().SetRect({14, 14, 14, 14});

    LayoutHeader = Make<TvxLayout>(this, RectangleTaskDialog, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(32);
    ImageIcon = Make<TvxImage>(this, LayoutHeader, u"ImageIcon", TAlignLayout::Left);
    ImageIcon->SetWidth(32);
    ImageIcon->SetHeight(32);
    LabelHeader = Make<TvxLabel>(this, LayoutHeader, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->GetMargins().SetLeft(14);
    LabelHeader->SetStyleLookup(u"ExLargeLabelStyle");
    LabelHeader->SetText(u"[Header]");

    LayoutButtons = Make<TvxLayout>(this, RectangleTaskDialog, u"LayoutButtons", TAlignLayout::Bottom);
    LayoutButtons->SetHeight(24);
    LayoutButtons->GetMargins().SetTop(14);
    // Right-aligned controls line up from the right in the order they arrive: Cancel is the rightmost.
    ButtonCancel = Make<TvxButton>(this, LayoutButtons, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetText(u"Cancel");
    ButtonCancel->SetWidth(80);
    ButtonCancel->GetMargins().SetLeft(8);
    // The modal result alone ends a modal dialog on a click; no handler is needed for that.
    ButtonCancel->ModalResult = mrCancel;
    ButtonOK = Make<TvxButton>(this, LayoutButtons, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetText(u"OK");
    ButtonOK->SetWidth(80);
    ButtonOK->GetMargins().SetLeft(8);
    ButtonOK->ModalResult = mrOk;

    PanelClient = Make<TvxPanel>(this, RectangleTaskDialog, u"PanelClient", TAlignLayout::Client);
    // The panel takes what the other rows leave: 400 less the paddings of 28, the header of 32,
    // the button row of 24 with its margin of 14, and this margin of 16 gives a height of 286.
    PanelClient->GetMargins().SetTop(16);
    PanelClient->GetPadding().SetRect({16, 16, 16, 24});
    LabelContent = Make<TvxLabel>(this, PanelClient, u"LabelContent", TAlignLayout::Top);
    LabelContent->SetHeight(32);
    LabelContent->SetText(u"[Content]");
    LabelInstruction = Make<TvxLabel>(this, PanelClient, u"LabelInstruction", TAlignLayout::Top);
    LabelInstruction->SetHeight(24);
    LabelInstruction->SetStyleLookup(u"LargeLabelStyle");
    // The instruction stays on one line, which its fixed height of 24 allows for.
    LabelInstruction->SetWordWrap(false);
    LabelInstruction->SetText(u"[Instruction]");

    // Placed last so that the header, buttons and labels are already there when the form is
    // registered.
    UILanguage().RegisterComponent(this, true);
}

TFormTaskDialog::~TFormTaskDialog() {
    UILanguage().UnregisterComponent(this);
}

void TFormTaskDialog::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [] {});
}

// Returns the new count and not an index: the first control added gives 1 and stands at index 0.
// The list belongs to the caller, and the pointer is stored unchecked, so a null or a duplicate is
// added and counted too.
size_t TFormTaskDialog::AddControl(std::vector<TFmxObject*>& lControls, TFmxObject* lControl) {
    lControls.push_back(lControl);
    return lControls.size();
}
