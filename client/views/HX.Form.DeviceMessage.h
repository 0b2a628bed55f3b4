// The warning about a device the device database knows to be problematic: a failed device, or one about to be
// chosen that needs a driver or a setting (then it asks whether to choose it anyway). Made, shown modally and
// freed for each message. Its links open web addresses only. Main thread only.
#pragma once

#include <memory>

#include "common/vxGetText.h"
#include "conference/vxDeviceDatabase.h"
#include "controls/FMX.vxTaskForms.h"

class TvxLayout;

class TFormDeviceMessage : public TvxTaskForm, public IvxGetText {
  public:
    static constexpr int32_t cSelectDeviceValue = 100;

    explicit TFormDeviceMessage(TComponent* AOwner);
    ~TFormDeviceMessage() override;
    TFormDeviceMessage(const TFormDeviceMessage&) = delete;
    TFormDeviceMessage& operator=(const TFormDeviceMessage&) = delete;

    void SetMessage(const IvxDeviceMessage& lMessage);
    void OnChangeLanguage(TObject*) override {}
    bool GetVerificationChecked();

    TvxLayout* LayoutMoreInfo = nullptr;
    TLabel* LabelMoreInfoUrl = nullptr;
    TvxLayout* LayoutDownload = nullptr;
    TLabel* LabelDownloadUrl = nullptr;
    TLabel* LabelSelect = nullptr;
    // The address a link click opened last (empty: none was opened).
    String GetOpenedLink() const { return FOpenedLink; }
    int32_t GetLinkClicks() const { return FLinkClicks; }

  private:
    void LinkClick(TObject* Sender);
    String FOpenedLink;
    int32_t FLinkClicks = 0;
};

// Fills a device message window, runs it modally and frees it: true when it closed with "Select Device" or OK;
// lDoNotShowAgain gets the verification box whatever closed it.
bool ShowDeviceMessage(const IvxDeviceMessage& lMessage, bool& lDoNotShowAgain);
