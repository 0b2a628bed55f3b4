/*
 * Lays out a dialog's footer with an OK and a Cancel button at the right edge. The constructor
 * makes a layout that fills the frame, puts both buttons into it through one helper and then
 * registers the frame with the language service; the destructor takes it out again.
 */
#include "client/views/Shared.Frame.TwoButtonsFooter.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

const float cFooterWidth = 419;
// The height less the inner margin above and below, 52 - 14 - 14, leaves the 24 of a button.
const float cFooterHeight = 52;
const float cButtonWidth = 100;
const float cButtonHeight = 24;
const float cButtonGap = 8;
const float cFooterInnerMargin = 14;

TvxButton* MakeButton(TFmxObject* lParent, TComponent* lOwner, const String& lName, const String& lText) {
    auto* button = new TvxButton(lOwner);
    button->SetName(lName);
    button->SetText(lText);
    button->SetStyleLookup(u"buttonstyle");
    button->SetAlign(TAlignLayout::Right);
    button->SetSize(cButtonWidth, cButtonHeight);
    // The gap is on the left of each button, so Cancel ends flush with the layout's right edge and
    // OK keeps 8 from Cancel.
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
    FButtonCancel = MakeButton(FLayoutFooter, this, u"ButtonCancel", u"Cancel");
    FButtonOK = MakeButton(FLayoutFooter, this, u"ButtonOK", u"OK");
    UILanguage().RegisterComponent(this, true);
}

TFrame2ButtonsFooter::~TFrame2ButtonsFooter() {
    UILanguage().UnregisterComponent(this);
}

void TFrame2ButtonsFooter::OnChangeLanguage(TObject*) {}
