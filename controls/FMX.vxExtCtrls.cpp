// The rotated paint box and the wizard footer.
#include "controls/FMX.vxExtCtrls.h"

#include <cmath>

#include "common/vxLanguage.h"
#include "common/vxLog.h"

TRectF TvxPaintBox::GetParentedRect() const {
    const float w = GetWidth(), h = GetHeight();
    const float x = GetPosition().GetX(), y = GetPosition().GetY();
    if (FModifyParentedRectForRotation) {
        const int angle = ((int(std::lround(GetRotationAngle())) % 360) + 360) % 360;
        if (angle == 0 && x == 0 && y == 0) return {0, 0, w, h};
        if (angle == 90 && x == h && y == 0) return {0, 0, h, w};
        if (angle == 180 && x == w && y == h) return {0, 0, w, h};
        if (angle == 270 && x == 0 && y == w) return {0, 0, h, w};
    }
    return GetLocalMatrix().TransformRect({0, 0, w, h});
}

// ---------------------------------------------------------------- the wizard footer

namespace {

const float cFooterWidth = 500;
const float cFooterHeight = 44;
const float cFooterPadding = 10;
const float cButtonWidth = 85;
const float cButtonGap = 8;

TvxButton* MakeFooterButton(TFmxObject* lParent, TComponent* lOwner, const String& lName) {
    auto* button = new TvxButton(lOwner);
    button->SetName(lName);
    button->SetStyleLookup(u"buttonstyle");
    button->SetAlign(TAlignLayout::Right);
    button->SetWidth(cButtonWidth);
    button->GetMargins().SetLeft(cButtonGap);
    button->SetParent(lParent);
    return button;
}

} // namespace

TFrame3ButtonsFooter::TFrame3ButtonsFooter(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"Frame3ButtonsFooter");
    SetSize(cFooterWidth, cFooterHeight);
    FLayoutFooter = new TvxLayout(this);
    FLayoutFooter->SetName(u"LayoutFooter");
    FLayoutFooter->SetAlign(TAlignLayout::Client);
    FLayoutFooter->GetPadding().SetRect({cFooterPadding, cFooterPadding, cFooterPadding, cFooterPadding});
    FLayoutFooter->SetParent(this);
    // Right-aligned controls line up from the right edge in child order: Cancel first keeps it at the edge, so
    // the row reads Back, Next, Cancel.
    FButtonCancel = MakeFooterButton(FLayoutFooter, this, u"ButtonCancel");
    FButtonNext = MakeFooterButton(FLayoutFooter, this, u"ButtonNext");
    FButtonBack = MakeFooterButton(FLayoutFooter, this, u"ButtonBack");
    OnChangeLanguage(this);
    UILanguage().RegisterComponent(this, false);
}

TFrame3ButtonsFooter::~TFrame3ButtonsFooter() {
    UILanguage().UnregisterComponent(this);
}

void TFrame3ButtonsFooter::SetCaption(TvxButton& lButton, const String& lText) {
    Guarded(this, u"SetCaption", [&] {
        TvxButton* const buttons[] = {FButtonNext, FButtonBack, FButtonCancel};
        for (size_t i = 0; i < 3; ++i)
            if (buttons[i] == &lButton) {
                FCaptions[i] = lText;
                lButton.SetText(DefaultGettextInstance().GetText(lText));
            }
    });
}

// The controls keep no untranslated originals of their own, so the captions are set here from the kept ones,
// at creation and after each language change.
void TFrame3ButtonsFooter::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        TGnuGettextInstance& texts = DefaultGettextInstance();
        FButtonNext->SetText(texts.GetText(FCaptions[0]));
        FButtonBack->SetText(texts.GetText(FCaptions[1]));
        FButtonCancel->SetText(texts.GetText(FCaptions[2]));
    });
}
