/*
 * Builds the report window in code and fills it once per response. The constructor docks the
 * button row at the bottom and the header at the top, leaving the rest to the memo; ShowResponse
 * sets the texts and opens the window without waiting for it to close. The button closes through
 * DoClose, which has the form freed.
 */
#include "client/views/HX.Form.NetworkToolsResponse.h"

#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

TFormNetworkToolsResponse::TFormNetworkToolsResponse(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormNetworkToolsResponse");
    SetCaption(u"Response");
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(500);
    SetClientHeight(500);
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom, 44);
    ButtonOK = Make<TvxButton>(this, footer, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(88);
    ButtonOK->GetMargins().SetRect({0, 8, 12, 8});
    ButtonOK->SetText(u"OK");
    ButtonOK->OnClick = [this](TObject*) { Close(); };
    LabelHeader = Make<TvxLabel>(this, this, u"LabelHeader", TAlignLayout::Top, 32);
    LabelHeader->GetMargins().SetRect({12, 6, 12, 0});
    TFont bold = LabelHeader->GetFont();
    bold.Style = {TFontStyle::fsBold};
    LabelHeader->SetFont(bold);
    LabelHeader->SetFontColor(TAlphaColors::Blue);
    MemoResponse = Make<TvxMemo>(this, this, u"MemoResponse", TAlignLayout::Client);
    MemoResponse->GetMargins().SetRect({12, 4, 12, 0});
    // Runs once the controls exist; the destructor undoes it before the form is gone.
    UILanguage().RegisterComponent(this, true);
}

TFormNetworkToolsResponse::~TFormNetworkToolsResponse() {
    UILanguage().UnregisterComponent(this);
}

void TFormNetworkToolsResponse::ShowResponse(const String& lHeader, const String& lCaption, const String& lText) {
    Guarded(this, u"ShowResponse", [&] {
        LabelHeader->SetText(lHeader);
        SetCaption(lCaption);
        MemoResponse->SetText(lText);
        Show();
    });
}

void TFormNetworkToolsResponse::DoClose(TCloseAction& Action) {
    TForm::DoClose(Action);
    // Set after the base call so that nothing done there replaces it. The form must therefore come
    // from new, and pointers to it die with the closing.
    Action = caFree;
}
