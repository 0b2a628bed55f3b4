// The About window.
#include "client/views/shared/Shared.Form.About.h"

#include <memory>

#include "client/views/shared/Shared.Form.LegalNotices.h"
#include "client/views/shared/Shared.Frame.ImageList.h"
#include "common/vxCommonShell.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSystem.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxDialogKeys.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Pictures.h"

namespace {

// When the program's version information carries no copyright of its own.
const char16_t* const cBuiltInCopyright = u"Copyright (C) Quorvane. All Rights Reserved.";
// The service's public web site, shown when the meeting names no home address of its own.
const char16_t* const cBuiltInWebSite = u"https://www.quorvane.com";
constexpr size_t cMaxWebSiteLength = 50;
// Logos come from the meeting's server: anything larger than a screen is refused before decoding.
constexpr int64_t cMaxLogoPixels = 4096 * 4096;

// The two links stand one above the other beside the Close button, so that an address of the longest
// shown length fits beside it.
TvxLabel* LinkLabel(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top);
    TFont font = label->GetFont();
    font.Family = u"Tahoma";
    font.Size = 11;
    font.Style = TFontStyles{fsUnderline};
    label->SetFont(font);
    label->SetFontColor(0xFF1E62C8);
    label->SetCursor(crHandPoint);
    label->SetHitTest(true);
    label->SetHeight(17);
    return label;
}

} // namespace

String ProgramCopyrightText() {
    const String copyright = GetLegalCopyright(true);
    return copyright.empty() ? String(cBuiltInCopyright) : copyright;
}

// Counts UTF-16 units. An ASCII address of 50 comes back unchanged; one of 60 keeps its first 50
// and gets the dots, 53 in all. If the 50th unit opens a surrogate pair, 49 are kept. The result
// is for display, so a click has to use the full address.
String AboutWebSiteText(const String& lHomeURL) {
    if (lHomeURL.size() <= cMaxWebSiteLength) return lHomeURL;
    size_t cut = cMaxWebSiteLength;
    // Never half of a surrogate pair.
    if (cut > 0 && lHomeURL[cut - 1] >= 0xD800 && lHomeURL[cut - 1] <= 0xDBFF) --cut;
    return lHomeURL.substr(0, cut) + u"...";
}

bool OpenWebAddress(const String& lAddress) {
    const String lower = LowerCase(Trim(lAddress));
    if (lower.rfind(u"http://", 0) != 0 && lower.rfind(u"https://", 0) != 0) return false;
    OpenDocument(Trim(lAddress));
    return true;
}

TFormAbout::TFormAbout(TComponent* lOwner, const String& lProduct, const String& lCopyright, const String& lHomeURL,
                       const String& lProductLogo, const String& lCompanyLogo, bool lVertical)
    : TForm(lOwner), FProduct(lProduct), FCopyright(lCopyright), FHomeURL(lHomeURL) {
    SetName(u"FormAbout");
    CloseOnEscape(*this);
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(400);
    SetClientHeight(300);
    GetFill() = TBrush(TBrushKind::Solid, 0xFFFCFCFC);
    GetPadding().SetRect({14, 57, 14, 14});
    // The controls must exist before the block below, which writes texts and pictures through
    // their pointers.
    BuildControls();
    Guarded(this, u"Create", [&] {
        SetMessages();
        // BuildControls has already put the built-in picture here, so an empty product logo leaves
        // that one in place.
        if (!lProductLogo.empty()) LoadLogo(*ImageQVLogo, lProductLogo);
        if (!lCompanyLogo.empty()) LoadLogo(*ImageHalvernLogo, lCompanyLogo);
        // Without a company logo its place stays free, not an empty box.
        ImageHalvernLogo->SetVisible(!ImageHalvernLogo->GetBitmap().IsEmpty());
        // Runs after the logos are loaded, so the AECM picture also replaces a product logo that
        // came with the meeting. The height follows the picture because the 69 set in
        // BuildControls belongs to the ordinary logo.
        if (lVertical)
            if (const TImage* aecm = GetFrameSharedImageList()->ImageAboutLogoAECM) {
                GetFrameSharedImageList()->AssignTo(aecm->GetName(), *ImageQVLogo);
                ImageQVLogo->SetHeight(aecm->GetHeight());
            }
    });
    // Registered once the labels exist, since OnChangeLanguage writes to them; the destructor
    // takes the registration back.
    UILanguage().RegisterComponent(this, true);
}

TFormAbout::~TFormAbout() {
    UILanguage().UnregisterComponent(this);
}

void TFormAbout::BuildControls() {
    ImageQVLogo = Make<TvxImage>(this, this, u"ImageQVLogo", TAlignLayout::Top);
    ImageQVLogo->SetHeight(69);
    // The margins leave the logo a width of 274: 400 less 14 of padding and 49 of margin on both
    // sides.
    ImageQVLogo->GetMargins().SetRect({49, 0, 49, 0});
    GetFrameSharedImageList()->AssignTo(u"ImageAboutLogoOriginal", *ImageQVLogo);

    // Bottom-aligned controls stack upwards in the order they are added: the button bar lowest.
    LayoutButtom = Make<TvxLayout>(this, this, u"LayoutButtom", TAlignLayout::Bottom);
    // Room for the two links of 17 each, 34 in all; the button's margins of 6 above and below
    // leave it 24 high.
    LayoutButtom->SetHeight(36);
    ButtonClose = Make<TvxButton>(this, LayoutButtom, u"ButtonClose", TAlignLayout::Right);
    ButtonClose->SetWidth(72);
    ButtonClose->GetMargins().SetRect({0, 6, 0, 6});
    ButtonClose->SetText(u"Close");
    // A modal result on the button closes the modal window without a click handler.
    ButtonClose->ModalResult = mrCancel;
    auto* links = Make<TvxLayout>(this, LayoutButtom, u"LayoutLinks", TAlignLayout::Client);
    links->GetMargins().SetRight(8);
    LabelWebSite = LinkLabel(this, links, u"LabelWebSite");
    // Stays as the label's text when no home address was given; LabelWebSiteClick then reads it
    // back from here.
    LabelWebSite->SetText(cBuiltInWebSite);
    LabelWebSite->OnClick = MakeMethod(this, &TFormAbout::LabelWebSiteClick);
    LabelLegalNotices = LinkLabel(this, links, u"LabelLegalNotices");
    LabelLegalNotices->SetText(u"Click here for legal notices");
    LabelLegalNotices->OnClick = MakeMethod(this, &TFormAbout::LabelLegalNoticesClick);

    const auto text = [&](const char16_t* lName) {
        auto* label = Make<TvxLabel>(this, this, lName, TAlignLayout::Bottom);
        TFont font = label->GetFont();
        font.Family = u"Tahoma";
        label->SetFont(font);
        label->SetWordWrap(true);
        label->SetAutoSize(true);
        label->GetMargins().SetBottom(4);
        return label;
    };
    LabelCopyright = text(u"LabelCopyright");
    LabelVersion = text(u"LabelVersion");
    ImageHalvernLogo = Make<TvxImage>(this, this, u"ImageHalvernLogo", TAlignLayout::Bottom);
    ImageHalvernLogo->SetHeight(23);
    ImageHalvernLogo->GetMargins().SetRect({0, 0, 272, 6});
    SetActiveControl(ButtonClose);
}

// Turns the Base64 text into bytes and the bytes into a separate bitmap first. A picture that
// can't be used throws before lImage is touched, so the image keeps what it had: the built-in logo
// for the product, nothing for the company.
void TFormAbout::LoadLogo(TvxImage& lImage, const String& lBase64) {
    Guarded(this, u"Create", [&] {
        const std::string text = UTF8Encode(lBase64);
        const TBytes data = Base64DecodeBytes(TBytes(text.begin(), text.end()));
        TBitmap picture;
        if (!LoadPictureFromBytes(picture, data, cMaxLogoPixels))
            throw EInvalidOperation(u"The logo is not a PNG or JPEG picture of a usable size");
        // An image can hold bitmaps for several scales; clearing them all keeps an old one from
        // showing beside the new logo.
        lImage.GetMultiResBitmap().Clear();
        lImage.GetBitmap().Assign(picture);
    });
}

void TFormAbout::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] { SetMessages(); });
}

// Builds the texts afresh from the stored fields, so it can run at creation and again after a
// language change. For a product "Demo" the label reads "Demo Version" followed by the version
// number, and just the middle word is translated.
void TFormAbout::SetMessages() {
    Guarded(this, u"SetMessages", [&] {
        SetCaption(FProduct);
        LabelVersion->SetText(FProduct + u" " + UILanguage().Translate(u"Version") + u" " + GetProgramVersionText());
        LabelCopyright->SetText(FCopyright);
        if (!FHomeURL.empty()) LabelWebSite->SetText(AboutWebSiteText(FHomeURL));
        UpdateControls();
    });
}

void TFormAbout::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] { LabelCopyright->SetVisible(!LabelCopyright->GetText().empty()); });
}

// The full address, even when the label shows it cut.
void TFormAbout::LabelWebSiteClick(TObject*) {
    // With no home address the label holds the built-in one, which at 24 characters is never cut.
    Guarded(this, u"LabelWebSiteClick", [&] { OpenWebAddress(FHomeURL.empty() ? LabelWebSite->GetText() : FHomeURL); });
}

void TFormAbout::LabelLegalNoticesClick(TObject*) {
    Guarded(this, u"LabelLegalNoticesClick", [&] {
        // No owner is given, so the unique_ptr alone frees the window if showing it throws. After
        // a normal close, release hands it to the queued call, whose weak reference yields null if
        // the window is already gone.
        auto notices = std::make_unique<TFormLegalNotices>(nullptr);
        notices->SetPosition(NoticeFormPosition());
        notices->ShowModal();
        // Freed once the messages that its closing left are processed, not inside them.
        TThread::ForceQueue(nullptr, [gone = TFmxWeakRef(notices.release())] { delete gone.Get(); });
    });
}
