#include "client/views/HX.Form.Join.h"

#include "common/vxLanguage.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Build.h"

namespace {

TFormJoinAnswer& JoinAnswer() {
    static TFormJoinAnswer answer;
    return answer;
}

} // namespace

TFormJoin::TFormJoin(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormJoin");
    SetCaption(u"Join Meeting");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::ScreenCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(370);
    SetClientHeight(300);
    BuildControls();
    UILanguage().RegisterComponent(this, true);
    RegisterGdiPlusEditTextControls({EditId, EditPassword});
}

TFormJoin::~TFormJoin() {
    UILanguage().UnregisterComponent(this);
}

void TFormJoin::BuildControls() {
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(56);
    LayoutHeader->GetPadding().SetRect({16, 8, 16, 8});
    ImageIcon = Make<TvxImage>(this, LayoutHeader, u"ImageIcon", TAlignLayout::Left);
    ImageIcon->SetWidth(40);
    LabelHeader = Make<TvxLabel>(this, LayoutHeader, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->GetMargins().SetLeft(8);
    LabelHeader->SetStyleLookup(u"ExLargeLabelStyle");
    LabelHeader->SetText(u"Join a meeting");

    LayoutButtons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Bottom);
    LayoutButtons->SetHeight(48);
    LayoutButtons->GetPadding().SetRect({16, 10, 16, 10});
    ButtonCancel = Make<TvxButton>(this, LayoutButtons, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetWidth(100);
    ButtonCancel->SetText(u"Cancel");
    ButtonCancel->ModalResult = mrCancel;
    ButtonOK = Make<TvxButton>(this, LayoutButtons, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(100);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->SetText(u"OK");
    ButtonOK->ModalResult = mrOk;

    RectangleClient = Make<TvxRectangle>(this, this, u"RectangleClient", TAlignLayout::Client);
    RectangleClient->SetFillColor(TAlphaColors::White);
    TStrokeBrush noStroke = RectangleClient->GetStroke();
    noStroke.Kind = TBrushKind::None;
    RectangleClient->SetStroke(noStroke);
    RectangleClient->GetPadding().SetRect({16, 12, 16, 12});
    // Added top to bottom: each Top-aligned control goes below the ones before it.
    LabelInstruction = Make<TvxLabel>(this, RectangleClient, u"LabelInstruction", TAlignLayout::Top);
    LabelInstruction->SetHeight(28);
    LabelInstruction->SetText(u"Enter meeting settings");
    LabelID = Make<TvxLabel>(this, RectangleClient, u"LabelID", TAlignLayout::Top);
    LabelID->SetHeight(20);
    LabelID->GetMargins().SetTop(8);
    LabelID->SetText(u"Meeting ID");
    EditId = Make<TvxEdit>(this, RectangleClient, u"EditId", TAlignLayout::Top);
    EditId->SetHeight(26);
    EditId->SetStyleLookup(u"editstyle");
    LabelPassword = Make<TvxLabel>(this, RectangleClient, u"LabelPassword", TAlignLayout::Top);
    LabelPassword->SetHeight(20);
    LabelPassword->GetMargins().SetTop(8);
    LabelPassword->SetText(u"Password");
    EditPassword = Make<TvxEdit>(this, RectangleClient, u"EditPassword", TAlignLayout::Top);
    EditPassword->SetHeight(26);
    EditPassword->SetStyleLookup(u"editstyle");
    EditPassword->SetPassword(true);
}

void SetFormJoinAnswer(TFormJoinAnswer lAnswer) {
    JoinAnswer() = std::move(lAnswer);
}

TModalResult ExecuteFormJoin(TFormJoin& lForm) {
    return JoinAnswer() ? JoinAnswer()(lForm) : lForm.ShowModal();
}
