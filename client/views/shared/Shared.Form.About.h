// The About window: product name and version, copyright, the web site and the legal notices, and the
// product and company logos, which a white-labelled meeting may replace. The contact-list program shows
// the same window.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFormAbout : public TForm, public IvxGetText {
  public:
    // The logos are image data in Base64 (empty for none); lVertical is true for the AECM edition.
    TFormAbout(TComponent* lOwner, const String& lProduct, const String& lCopyright, const String& lHomeURL,
               const String& lProductLogo, const String& lCompanyLogo, bool lVertical);
    ~TFormAbout() override;
    TFormAbout(const TFormAbout&) = delete;
    TFormAbout& operator=(const TFormAbout&) = delete;

    void OnChangeLanguage(TObject* Sender) override;

    TvxImage* ImageQVLogo = nullptr;
    TvxImage* ImageHalvernLogo = nullptr;
    TvxLabel* LabelVersion = nullptr;
    TvxLabel* LabelCopyright = nullptr;
    TvxLayout* LayoutButtom = nullptr;
    TvxButton* ButtonClose = nullptr;
    TvxLabel* LabelWebSite = nullptr;
    TvxLabel* LabelLegalNotices = nullptr;

  private:
    void BuildControls();
    void SetMessages();
    void UpdateControls();
    void LoadLogo(TvxImage& lImage, const String& lBase64);
    void LabelWebSiteClick(TObject* Sender);
    void LabelLegalNoticesClick(TObject* Sender);
    String FProduct;
    String FCopyright;
    String FHomeURL;
};

// The program's copyright notice from its version information, or the fixed line when that has none.
String ProgramCopyrightText();
// A home address as the About window shows it: at most 50 characters, a longer one cut with "...".
String AboutWebSiteText(const String& lHomeURL);
// Opens an address from outside with the desktop's opener, only when it is an http or https address;
// false when it is not one (nothing is started).
bool OpenWebAddress(const String& lAddress);
