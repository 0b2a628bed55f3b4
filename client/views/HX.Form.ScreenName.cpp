/*
 * Asks for a screen name and hands it to ApplyScreenName. ScreenNameToApply alone decides what
 * counts as a valid name: it sets the state of the OK button after each text change and is asked
 * again when Return is pressed. A click and the Return key both end in ButtonOKClick, which
 * answers the dialog with mrOk and applies the name. The form type matters only there, where it
 * tells whether the name is also kept for the account.
 */
#include "client/views/HX.Form.ScreenName.h"

#include "client/model/HX.ScreenName.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/vxCommonDPI.h"

TFormScreenName::TFormScreenName(TComponent* AOwner, const String& lDefaultName, TFormScreenNameType lType)
    : TForm(AOwner), FFormType(lType) {
    SetName(u"FormScreenName");
    SetCaption(u"Enter Screen Name");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(380);
    SetClientHeight(261);
    // The controls must exist before the lines below, which register them and write into the edit.
    BuildControls();
    UILanguage().RegisterComponent(this, true);
    RegisterGdiPlusEditTextControls({EditScreenName});
    EditScreenName->SetText(lDefaultName);
    // An empty default name changes no text, and OK must not start enabled for it.
    EditScreenNameChangeTracking(EditScreenName);
}

TFormScreenName::~TFormScreenName() {
    UILanguage().UnregisterComponent(this);
}

// Each control is owned by the form, so the destructor has none to delete, and each gets its
// parent last, once its properties are set.
void TFormScreenName::BuildControls() {
    LayoutHeader = new TvxLayout(this);
    LayoutHeader->SetName(u"LayoutHeader");
    LayoutHeader->SetAlign(TAlignLayout::Top);
    LayoutHeader->SetHeight(56);
    LayoutHeader->GetPadding().SetRect({16, 8, 16, 8});
    LayoutHeader->SetParent(this);
    ImageIcon = new TvxImage(this);
    ImageIcon->SetName(u"ImageIcon");
    ImageIcon->SetAlign(TAlignLayout::Left);
    ImageIcon->SetWidth(40);
    ImageIcon->SetParent(LayoutHeader);
    LabelTitle = new TvxLabel(this);
    LabelTitle->SetName(u"LabelTitle");
    LabelTitle->SetAlign(TAlignLayout::Client);
    LabelTitle->GetMargins().SetLeft(8);
    LabelTitle->SetStyleLookup(u"ExLargeLabelStyle");
    LabelTitle->SetText(u"Enter your Screen Name");
    LabelTitle->SetParent(LayoutHeader);

    LayoutBottom = new TvxLayout(this);
    LayoutBottom->SetName(u"LayoutBottom");
    LayoutBottom->SetAlign(TAlignLayout::Bottom);
    LayoutBottom->SetHeight(48);
    LayoutBottom->GetPadding().SetRect({16, 10, 16, 10});
    LayoutBottom->SetParent(this);
    ButtonOK = new TvxButton(this);
    ButtonOK->SetName(u"ButtonOK");
    ButtonOK->SetAlign(TAlignLayout::Right);
    ButtonOK->SetWidth(100);
    ButtonOK->SetText(u"OK");
    // A real click closes the dialog through this value; ButtonOKClick sets the same result for
    // the Return key, which does not click the button.
    ButtonOK->ModalResult = mrOk;
    ButtonOK->OnClick = MakeMethod(this, &TFormScreenName::ButtonOKClick);
    ButtonOK->SetParent(LayoutBottom);

    // Takes what the header and the bottom row leave: 261 - 56 - 48 = 157 pixels, or 133 inside
    // the padding. The two labels and the edit need 48 + 28 + 30 = 106 of them, margins included.
    RectangleMain = new TvxRectangle(this);
    RectangleMain->SetName(u"RectangleMain");
    RectangleMain->SetAlign(TAlignLayout::Client);
    RectangleMain->SetFillColor(TAlphaColors::White);
    TStrokeBrush noStroke = RectangleMain->GetStroke();
    noStroke.Kind = TBrushKind::None;
    RectangleMain->SetStroke(noStroke);
    RectangleMain->GetPadding().SetRect({16, 12, 16, 12});
    RectangleMain->SetParent(this);
    LabelMessage = new TvxLabel(this);
    LabelMessage->SetName(u"LabelMessage");
    LabelMessage->SetAlign(TAlignLayout::Top);
    LabelMessage->SetHeight(48);
    LabelMessage->SetWordWrap(true);
    LabelMessage->SetText(u"Enter the Screen Name you want to use in the meeting room, and click OK.");
    LabelMessage->SetParent(RectangleMain);
    LabelScreenName = new TvxLabel(this);
    LabelScreenName->SetName(u"LabelScreenName");
    LabelScreenName->SetAlign(TAlignLayout::Top);
    LabelScreenName->SetHeight(20);
    LabelScreenName->GetMargins().SetTop(8);
    LabelScreenName->SetText(u"Screen Name");
    LabelScreenName->SetParent(RectangleMain);
    EditScreenName = new TvxEdit(this);
    EditScreenName->SetName(u"EditScreenName");
    EditScreenName->SetAlign(TAlignLayout::Top);
    EditScreenName->SetHeight(26);
    EditScreenName->GetMargins().SetTop(4);
    EditScreenName->SetStyleLookup(u"editstyle");
    EditScreenName->OnChangeTracking = MakeMethod(this, &TFormScreenName::EditScreenNameChangeTracking);
    EditScreenName->OnKeyDown = MakeMethod(this, &TFormScreenName::EditScreenNameKeyDown);
    EditScreenName->SetParent(RectangleMain);
}

void TFormScreenName::EditScreenNameChangeTracking(TObject*) {
    Guarded(this, u"EditScreenNameChangeTracking",
            [&] { ButtonOK->SetEnabled(ScreenNameToApply(EditScreenName->GetText()).has_value()); });
}

void TFormScreenName::EditScreenNameKeyDown(TObject*, Word& Key, Char&, TShiftState) {
    Guarded(this, u"EditScreenNameKeyDown", [&] {
        // Return calls the handler directly and so passes by the disabled button; the name has to
        // be checked here again.
        if (Key == vkReturn && ScreenNameToApply(EditScreenName->GetText())) ButtonOKClick(ButtonOK);
    });
}

void TFormScreenName::ButtonOKClick(TObject*) {
    Guarded(this, u"ButtonOKClick", [&] {
        SetModalResult(mrOk);
        // The text goes in as typed, with its blanks; "  Ada  " reaches the attendee logic as
        // "Ada". The flag is true only for the prompt from the attendee menu, so a name given on
        // joining leaves the account's name as it was.
        ApplyScreenName(EditScreenName->GetText(), FFormType == fsntAttendee);
    });
}
