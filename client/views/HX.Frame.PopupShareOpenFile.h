// The pop-up of the handouts panel's share button: where the file to hand out comes from (this computer or
// the service's cloud storage).
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.Forms.h"

using TFramePopupShareLocalEvent = TDelegate<void(TObject* Sender)>;

// A frame with two choices, of which only the local one is left to the owner: it is reported
// through OnClickShareLocal, while the cloud choice is handled inside. The frame registers itself
// with the language object for its whole life, which is why it cannot be copied.
class TFramePopupShareOpenFile : public TFrame, public IvxGetText {
  public:
    explicit TFramePopupShareOpenFile(TComponent* AOwner);
    ~TFramePopupShareOpenFile() override;
    TFramePopupShareOpenFile(const TFramePopupShareOpenFile&) = delete;
    TFramePopupShareOpenFile& operator=(const TFramePopupShareOpenFile&) = delete;

    void UpdateControls() {}
    void OnChangeLanguage(TObject* Sender) override;

    // Runs after the pop-up's form was closed, with the clicked button as Sender. It may stay
    // unset.
    TFramePopupShareLocalEvent OnClickShareLocal;

    TvxLayout* LayoutHeader = nullptr;
    TvxImageButton* ButtonInfo = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxLabel* LabelMessage = nullptr;
    TvxLayout* LayoutShareOpenFile = nullptr;
    TvxButton* ButtonMyComputer = nullptr;
    TvxButton* ButtonCloudStorage = nullptr;

  private:
    void ButtonMyComputerClick(TObject* Sender);
    void ButtonCloudStorageClick(TObject* Sender);
    void ButtonInfoClick(TObject* Sender);
    void ClosePopup();
};
