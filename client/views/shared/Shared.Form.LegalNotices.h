// The legal notices: the program's copyright notice and the notice of the PDF library it uses, read-only,
// with a button that copies them.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFormLegalNotices : public TForm, public IvxGetText {
  public:
    explicit TFormLegalNotices(TComponent* AOwner);
    ~TFormLegalNotices() override;
    TFormLegalNotices(const TFormLegalNotices&) = delete;
    TFormLegalNotices& operator=(const TFormLegalNotices&) = delete;

    void OnChangeLanguage(TObject*) override {}

    TvxMemo* MemoNotices = nullptr;
    TvxButton* ButtonCopy = nullptr;
    TvxButton* ButtonClose = nullptr;

  private:
    void FormCreate();
    void ButtonCopyClick(TObject* Sender);
};
