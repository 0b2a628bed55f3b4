#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

const float cFooterWidth = 419;
const float cFooterHeight = 52;
const float cButtonWidth = 100;
const float cButtonHeight = 24;
const float cButtonGap = 8;
const float cFooterInnerMargin = 14;

TvxButton* MakeButton(TFmxObject* lParent, TComponent* lOwner, const String& lName) {
    auto* button = new TvxButton(lOwner);
    button->SetName(lName);
    button->SetStyleLookup(u"buttonstyle");
    button->SetAlign(TAlignLayout::Right);
    button->SetSize(cButtonWidth, cButtonHeight);
    button->GetMargins().SetLeft(cButtonGap);
    button->SetParent(lParent);
    return button;
}

} // namespace

TFrame2ButtonsFooter::TFrame2ButtonsFooter(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"Frame2ButtonsFooter");
    SetSize(cFooterWidth, cFooterHeight);
    FLayoutFooter = new TvxLayout(this);
    FLayoutFooter->SetName(u"LayoutFooter");
    FLayoutFooter->SetAlign(TAlignLayout::Client);
    FLayoutFooter->GetPadding().SetTop(cFooterInnerMargin);
    FLayoutFooter->GetPadding().SetBottom(cFooterInnerMargin);
    FLayoutFooter->SetParent(this);
    // Right-aligned controls line up from the right edge in child order: Cancel first keeps it
    // rightmost, so the row reads OK, Cancel.
    FButtonCancel = MakeButton(FLayoutFooter, this, u"ButtonCancel");
    FButtonOK = MakeButton(FLayoutFooter, this, u"ButtonOK");
    OnChangeLanguage(this);
    UILanguage().RegisterComponent(this, false);
}

TFrame2ButtonsFooter::~TFrame2ButtonsFooter() {
    UILanguage().UnregisterComponent(this);
}

// The controls keep no untranslated originals of their own, so the texts are set here from the message
// ids, at creation and after each language change.
void TFrame2ButtonsFooter::OnChangeLanguage(TObject*) {
    TGnuGettextInstance& texts = DefaultGettextInstance();
    FButtonOK->SetText(texts.GetText(u"OK"));
    FButtonCancel->SetText(texts.GetText(u"Cancel"));
}
