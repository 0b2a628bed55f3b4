// The terms-of-service window.
#include "client/views/HX.Form.TermsOfService.h"

#include <cmath>

#include "client/logic/HX.Logic.h"
#include "client/views/shared/Shared.Form.About.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/rtl/SysUtils.h"

namespace {

// CR LF and lone CR become LF; nothing else of the text changes.
String UniformLineBreaks(const String& lText) {
    String out;
    // The result is never longer than the input, since a CR LF pair shrinks to one character and
    // everything else keeps its length, so one reservation is enough.
    out.reserve(lText.size());
    for (size_t i = 0; i < lText.size(); ++i) {
        if (lText[i] == u'\r') {
            out += u'\n';
            // Skips the LF of a pair so that it does not add a second break: "a", CR, LF, CR, "b"
            // becomes "a", LF, LF, "b". The bounds test comes first so that a CR at the very end
            // does not read past the text.
            if (i + 1 < lText.size() && lText[i + 1] == u'\n') ++i;
        } else {
            out += lText[i];
        }
    }
    return out;
}

} // namespace

TFormTermsOfService::TFormTermsOfService(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormTermsOfService");
    SetCaption(u"Information");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(700);
    SetClientHeight(419);
    // The controls must exist before UpdateMessages runs, because it writes to the header and
    // instruction labels.
    BuildControls();
    UILanguage().RegisterComponent(this, true);
    UpdateMessages();
}

TFormTermsOfService::~TFormTermsOfService() {
    // Pairs with the registration in the constructor, so the language object does not keep a form
    // that is gone.
    UILanguage().UnregisterComponent(this);
}

void TFormTermsOfService::BuildControls() {
    auto* header = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    header->SetHeight(56);
    // Of the 56 units of height, the padding takes 10 above and 8 below, which leaves 38 for the
    // label.
    header->GetPadding().SetRect({16, 10, 16, 8});
    LabelHeader = Make<TvxLabel>(this, header, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->SetStyleLookup(u"ExLargeLabelStyle");

    auto* buttons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Bottom);
    buttons->SetHeight(48);
    buttons->GetPadding().SetRect({16, 10, 16, 10});
    ButtonCancel = Make<TvxButton>(this, buttons, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetWidth(100);
    ButtonCancel->SetText(u"Decline");
    // A button with a modal result closes a modally shown form with that value, so neither button
    // needs a click handler; the caller reads the choice from the result.
    ButtonCancel->ModalResult = mrCancel;
    ButtonOK = Make<TvxButton>(this, buttons, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(100);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->SetText(u"Accept");
    ButtonOK->ModalResult = mrOk;

    auto* client = Make<TvxRectangle>(this, this, u"RectangleClient", TAlignLayout::Client);
    client->SetFillColor(TAlphaColors::White);
    // This is a copy of the brush, so the change takes effect only once SetStroke hands it back.
    TStrokeBrush noStroke = client->GetStroke();
    noStroke.Kind = TBrushKind::None;
    client->SetStroke(noStroke);
    client->GetPadding().SetRect({16, 10, 16, 8});
    LabelInstruction = Make<TvxLabel>(this, client, u"LabelInstruction", TAlignLayout::Top);
    LabelInstruction->SetHeight(24);
    LabelContent2 = Make<TvxLabel>(this, client, u"LabelContent2", TAlignLayout::Bottom);
    LabelContent2->SetHeight(22);
    LabelContent2->SetText(u"You need to agree to the Terms of Service and Privacy Policy to continue.");
    LabelContent = Make<TvxLabel>(this, client, u"LabelContent", TAlignLayout::Bottom);
    LabelContent->SetHeight(22);
    LabelContent->GetMargins().SetTop(6);
    LabelContent->SetText(u"You need to press the Accept button if you agree.");

    ScrollBoxTerms = Make<TVertScrollBox>(this, client, u"ScrollBoxTerms", TAlignLayout::Client);
    ScrollBoxTerms->GetMargins().SetTop(6);
    ScrollBoxTerms->OnResize = MakeMethod(this, &TFormTermsOfService::ScrollBoxTermsResize);
    // Top alignment takes the width from the scroll box and leaves the height to
    // ScrollBoxTermsResize.
    TextTerms = Make<TText>(this, ScrollBoxTerms, u"TextTerms", TAlignLayout::Top);
    TextTerms->WordWrap = true;
    TextTerms->HorzTextAlign = TTextAlign::Leading;
    TextTerms->VertTextAlign = TTextAlign::Leading;
    // Both links start hidden and share one click handler; SetTerms shows those that have an
    // address.
    const auto link = [&](const char16_t* lName) {
        auto* label = Make<TvxLabel>(this, ScrollBoxTerms, lName, TAlignLayout::Top);
        label->SetStyleLookup(u"URLLabelStyle");
        label->SetHeight(22);
        label->SetCursor(crHandPoint);
        // FMX labels ignore the mouse by default, so without this OnClick would not fire.
        label->SetHitTest(true);
        label->SetVisible(false);
        label->OnClick = MakeMethod(this, &TFormTermsOfService::LinkClick);
        return label;
    };
    LabelTOSLink = link(u"LabelTOSLink");
    LabelPPLink = link(u"LabelPPLink");
}

void TFormTermsOfService::OnChangeLanguage(TObject*) {
    UpdateMessages();
}

void TFormTermsOfService::UpdateMessages() {
    Guarded(this, u"UpdateMessages", [&] {
        const String product = HasHXLogic() ? HXLogic().GetProductName() : String();
        // The pattern is translated before the product name goes in, so the lookup text is the
        // same for every product. Without the logic object the name is empty.
        LabelHeader->SetText(Format(Tr(u"%s Terms of Service and Privacy Policy"), {product}));
        LabelInstruction->SetText(Format(Tr(u"Please read the %s Terms of Service and Privacy Policy"), {product}));
    });
}

// Addresses take precedence over text: if either is given, lContent is not used. With only a
// privacy address, the text and the first link are hidden and the second link shows.
void TFormTermsOfService::SetTerms(const String& lContent, const String& lTOSURL, const String& lPrivacyURL) {
    if (lTOSURL.empty() && lPrivacyURL.empty()) {
        TextTerms->SetText(UniformLineBreaks(lContent));
        TextTerms->SetVisible(true);
        LabelTOSLink->SetVisible(false);
        LabelPPLink->SetVisible(false);
    } else {
        TextTerms->SetVisible(false);
        LabelTOSLink->SetText(lTOSURL);
        LabelPPLink->SetText(lPrivacyURL);
        LabelTOSLink->SetVisible(!lTOSURL.empty());
        LabelPPLink->SetVisible(!lPrivacyURL.empty());
    }
    // New text does not resize the box, so the height is measured again here. When links are shown
    // the call returns early.
    ScrollBoxTermsResize(ScrollBoxTerms);
}

// The wrapped text takes the height it needs at the box's width, so the box scrolls through all of it.
void TFormTermsOfService::ScrollBoxTermsResize(TObject*) {
    Guarded(this, u"ScrollBoxTermsResize", [&] {
        if (!TextTerms->GetVisible()) return;
        // Rounding up and adding 4 keeps the last line from being cut: a measured 100.2 gives 105.
        TextTerms->SetHeight(std::ceil(TextTerms->TextSize().Height) + 4);
        ScrollBoxTerms->UpdateContent();
    });
}

// Only web addresses are opened; anything else a server sends does nothing.
void TFormTermsOfService::LinkClick(TObject* Sender) {
    Guarded(this, Sender == LabelTOSLink ? u"LabelTOSLinkClick" : u"LabelPPLinkClick", [&] {
        // The address opened is the label's own text, so replacing that text with a friendlier
        // caption would break the link.
        if (auto* label = dynamic_cast<TvxLabel*>(Sender)) OpenWebAddress(label->GetText());
    });
}
