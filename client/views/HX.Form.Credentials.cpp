/*
 * Builds the common body of two credential dialogs in three steps: window properties, then header
 * and button row, then the client area with its boxes. The structs returned carry plain pointers
 * to controls made on the form, for the caller to fill in and read. Sizes that differ between the
 * dialogs come from TCredentialsLook; the rest is fixed here.
 */
#include "client/views/HX.Form.Credentials.h"

#include "client/views/HX.Frame.Build.h"

void SetUpCredentialsForm(TForm& lForm, const char16_t* lName, const String& lCaption, int lClientWidth,
                          int lClientHeight) {
    lForm.SetName(lName);
    lForm.SetCaption(lCaption);
    lForm.SetBorderStyle(TFormBorderStyle::Single);
    lForm.SetBorderIcons(TBorderIcons{biSystemMenu});
    lForm.SetPosition(TFormPosition::ScreenCenter);
    lForm.SetFormStyle(TFormStyle::StayOnTop);
    lForm.SetClientWidth(lClientWidth);
    lForm.SetClientHeight(lClientHeight);
}

TCredentialsHeader MakeCredentialsHeader(TForm& lForm, const TCredentialsLook& lLook, const String& lTitle) {
    TCredentialsHeader h;
    h.Layout = Make<TvxLayout>(&lForm, &lForm, u"LayoutHeader", TAlignLayout::Top);
    h.Layout->SetHeight(56);
    // The one padding value serves top and bottom. With the default 12, the 56 high header leaves
    // 32 for the icon, which matches the default icon width and keeps its area square.
    h.Layout->GetPadding().SetRect({16, lLook.HeaderPaddingTop, 16, lLook.HeaderPaddingTop});
    h.Icon = Make<TvxImage>(&lForm, h.Layout, u"ImageIcon", TAlignLayout::Left);
    h.Icon->SetWidth(lLook.IconWidth);
    h.Title = Make<TvxLabel>(&lForm, h.Layout, u"LabelHeader", TAlignLayout::Client);
    h.Title->GetMargins().SetLeft(lLook.TitleMargin);
    h.Title->SetStyleLookup(u"ExLargeLabelStyle");
    h.Title->SetText(lTitle);

    h.LayoutButtons = Make<TvxLayout>(&lForm, &lForm, u"LayoutButtons", TAlignLayout::Bottom);
    h.LayoutButtons->SetHeight(48);
    h.LayoutButtons->GetPadding().SetRect({16, 10, 16, 10});
    // Cancel is added before OK and so takes the right edge; OK lands to its left, with its right
    // margin of 8 as the gap.
    h.ButtonCancel = Make<TvxButton>(&lForm, h.LayoutButtons, u"ButtonCancel", TAlignLayout::Right);
    h.ButtonCancel->SetWidth(lLook.ButtonWidth);
    h.ButtonCancel->SetText(u"Cancel");
    // A button's modal result ends ShowModal with that value, so neither button needs a click
    // handler to close the dialog.
    h.ButtonCancel->ModalResult = mrCancel;
    h.ButtonOK = Make<TvxButton>(&lForm, h.LayoutButtons, u"ButtonOK", TAlignLayout::Right);
    h.ButtonOK->SetWidth(lLook.ButtonWidth);
    h.ButtonOK->GetMargins().SetRight(8);
    h.ButtonOK->SetText(u"OK");
    h.ButtonOK->ModalResult = mrOk;
    return h;
}

// With the default look the content needs 12 + 26 for the instruction, twice 8 + 20 + 26 for the
// labelled boxes and 12 below, 158 in all. Header and button row add 56 + 48, so a client height
// under 262 cuts into the boxes.
TCredentialsBoxes MakeCredentialsBoxes(TForm& lForm, const TCredentialsLook& lLook, const String& lInstruction,
                                       const char16_t* lNameLabel, const char16_t* lNameEdit,
                                       const String& lNameCaption) {
    TCredentialsBoxes b;
    b.Client = Make<TvxRectangle>(&lForm, &lForm, u"RectangleClient", TAlignLayout::Client);
    b.Client->SetFillColor(TAlphaColors::White);
    SetStrokeKind(*b.Client, TBrushKind::None);
    b.Client->GetPadding().SetRect({16, 12, 16, 12});
    // Top-aligned controls stack in the order they are added.
    b.Instruction = Make<TvxLabel>(&lForm, b.Client, u"LabelInstruction", TAlignLayout::Top);
    b.Instruction->SetHeight(lLook.InstructionHeight);
    b.Instruction->SetText(lInstruction);
    // Adds a label with its box below and hands back both, the box as the result and the label
    // through the reference.
    const auto labelled = [&](const char16_t* lLabelName, float lMargin, const String& lCaption,
                              const char16_t* lEditName, TvxLabel*& lLabel) {
        lLabel = Make<TvxLabel>(&lForm, b.Client, lLabelName, TAlignLayout::Top);
        lLabel->SetHeight(20);
        lLabel->GetMargins().SetTop(lMargin);
        lLabel->SetText(lCaption);
        auto* edit = Make<TvxEdit>(&lForm, b.Client, lEditName, TAlignLayout::Top);
        edit->SetHeight(26);
        edit->SetStyleLookup(u"editstyle");
        return edit;
    };
    b.EditName = labelled(lNameLabel, lLook.NameLabelMargin, lNameCaption, lNameEdit, b.LabelName);
    b.EditPassword = labelled(u"LabelPassword", 8, u"Password", u"EditPassword", b.LabelPassword);
    b.EditPassword->SetPassword(true);
    return b;
}
