// The terms-of-service window that must be accepted before a meeting: the service's own terms text, or a
// white-labelled meeting's links to its terms and privacy policy.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TVertScrollBox;
class TText;

class TFormTermsOfService : public TForm, public IvxGetText {
  public:
    explicit TFormTermsOfService(TComponent* AOwner);
    ~TFormTermsOfService() override;
    TFormTermsOfService(const TFormTermsOfService&) = delete;
    TFormTermsOfService& operator=(const TFormTermsOfService&) = delete;

    void OnChangeLanguage(TObject* Sender) override;
    // The terms text (line breaks made uniform, every character kept) when both addresses are empty;
    // otherwise the links, each shown only when its address is given, and no text.
    void SetTerms(const String& lContent, const String& lTOSURL, const String& lPrivacyURL);

    TvxLabel* LabelHeader = nullptr;
    TvxLabel* LabelInstruction = nullptr;
    TvxLabel* LabelContent = nullptr;
    TvxLabel* LabelContent2 = nullptr;
    TVertScrollBox* ScrollBoxTerms = nullptr;
    TText* TextTerms = nullptr;
    TvxLabel* LabelTOSLink = nullptr;
    TvxLabel* LabelPPLink = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

  private:
    void BuildControls();
    void UpdateMessages();
    void LinkClick(TObject* Sender);
    void ScrollBoxTermsResize(TObject* Sender);
};
