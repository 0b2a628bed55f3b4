/*
 * Lays out a dialog's footer over a white background with a thin line at its top: a check box at
 * the left, OK and Cancel at the right. The texts are fetched in the current language while the
 * constructor runs. The frame is registered with the language service once it is complete and
 * leaves it in the destructor.
 */
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"

#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"

TFrame2ButtonsWithCheckBoxFooter::TFrame2ButtonsWithCheckBoxFooter(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"Frame2ButtonsWithCheckBoxFooter");
    SetSize(500, 52);
    LineFooter = Make<TLine>(this, this, u"LineFooter", TAlignLayout::MostTop, 1);
    LineFooter->LineType = TLineType::Top;
    LineFooter->SetStrokeColor(0xFFD8D9DB);
    // Contents alignment covers the whole frame without taking room from the layout that holds the
    // buttons.
    RectangleFooterBackground = Make<TvxRectangle>(this, this, u"RectangleFooterBackground", TAlignLayout::Contents);
    RectangleFooterBackground->SetFillColor(TAlphaColors::White);
    RectangleFooterBackground->SetStroke(TStrokeBrush(TBrushKind::None, TAlphaColors::Null));
    LayoutFooter = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Client);
    // Of the height of 52 the line takes 1 and the padding 28, which leaves the 23 of the buttons.
    LayoutFooter->GetPadding().SetRect({14, 14, 14, 14});
    // Right-aligned buttons line up from the right edge in child order: Cancel first, so OK stands left.
    ButtonCancel = Make<TvxButton>(this, LayoutFooter, u"ButtonCancel", TAlignLayout::Right);
    ButtonOK = Make<TvxButton>(this, LayoutFooter, u"ButtonOK", TAlignLayout::Right);
    // Both pairs deduce to the same type, as the braced list needs, because the literals of
    // different length decay to pointers.
    for (auto [button, text] : {std::pair{ButtonOK, u"OK"}, std::pair{ButtonCancel, u"Cancel"}}) {
        button->SetSize(100, 23);
        button->SetStyleLookup(u"buttonstyle");
        button->GetMargins().SetLeft(8);
        button->SetText(DefaultGettextInstance().GetText(text));
    }
    CheckBoxDoNotShow = Make<TvxCheckBox>(this, LayoutFooter, u"CheckBoxDoNotShow", TAlignLayout::MostLeft);
    CheckBoxDoNotShow->SetWidth(200);
    CheckBoxDoNotShow->SetStyleLookup(u"checkboxstyle");
    CheckBoxDoNotShow->SetText(DefaultGettextInstance().GetText(u"Do not show this again"));
    UILanguage().RegisterComponent(this, false);
}

TFrame2ButtonsWithCheckBoxFooter::~TFrame2ButtonsWithCheckBoxFooter() {
    UILanguage().UnregisterComponent(this);
}
