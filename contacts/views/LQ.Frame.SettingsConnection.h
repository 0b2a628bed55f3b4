// How the contact-list program reaches the service: no proxy, automatic detection or a manual HTTP, SOCKS4
// or SOCKS5 proxy; a proxy configuration script; the portal host of a dedicated server. The proxy values
// are the shared common settings, the portal host the account's. The connection test asks the service's web
// address in the background with the values shown and tells the result. Main thread only.
#pragma once

#include <memory>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFrameSettingsConnectionItems : public TFrame, public IvxGetText {
  public:
    explicit TFrameSettingsConnectionItems(TComponent* AOwner);
    ~TFrameSettingsConnectionItems() override;
    TFrameSettingsConnectionItems(const TFrameSettingsConnectionItems&) = delete;
    TFrameSettingsConnectionItems& operator=(const TFrameSettingsConnectionItems&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}

    // The values shown become the account's (OK): a test's are kept from then on.
    void Save();
    void UpdateControls();
    // The time a connection test waits for the service's answer, in seconds.
    static constexpr int32_t cConnectionTestTimeout = 15;
    // A test is waiting for its answer.
    bool GetTesting() const { return FTesting; }

    TvxRadioButton* RadioButtonNoProxy = nullptr;
    TvxRadioButton* RadioButtonAutoProxy = nullptr;
    TvxRadioButton* RadioButtonManualProxy = nullptr;
    TvxLayout* LayoutManualProxyOptions = nullptr;
    TvxRadioButton* RadioButtonHTTP = nullptr;
    TvxRadioButton* RadioButtonSock4 = nullptr;
    TvxRadioButton* RadioButtonSock5 = nullptr;
    TvxEdit* EditAddress = nullptr;
    TvxEdit* EditPort = nullptr;
    TvxEdit* EditUser = nullptr;
    TvxEdit* EditPassword = nullptr;
    TvxCheckBox* CheckBoxProxyConfigurationURL = nullptr;
    TvxEdit* EditProxyConfigurationURL = nullptr;
    TvxLayout* LayoutDedicated = nullptr;
    TvxEdit* EditDedicatedAddress = nullptr;
    TvxLayout* LayoutConnectionTest = nullptr;
    TvxButton* ButtonConnectionTest = nullptr;

  private:
    // The connection values a test replaced, given back when the frame goes without Save (Cancel).
    struct TConnectionValues {
        bool AutoProxy = false;
        int32_t Type = 0, Port = 0;
        String Address, User, Password, AutoConfigUrl, CustomHost;
    };
    static TConnectionValues StoredValues();
    static void StoreValues(const TConnectionValues& lValues);
    static void ApplyToHTTP();
    void StoreShownValues();
    std::unique_ptr<TConnectionValues> FBeforeTest;

    void BuildControls();
    void SetSettingsData();
    void ButtonConnectionTestClick(TObject* Sender);
    void ShowTestResult(int32_t lStatusCode);

    TvxLabel* LabelAddress = nullptr;
    TvxLabel* LabelPort = nullptr;
    TvxLabel* LabelUser = nullptr;
    TvxLabel* LabelPassword = nullptr;
    bool FTesting = false;
    // Cleared when the frame goes, so that a late answer finds no frame.
    std::shared_ptr<TFrameSettingsConnectionItems*> FSelf;
};

// The Connection page of the settings dialog: its title and the items above, without the test button.
class TFrameSettingsConnection : public TFrame, public IvxGetText {
  public:
    explicit TFrameSettingsConnection(TComponent* AOwner);
    ~TFrameSettingsConnection() override;
    TFrameSettingsConnection(const TFrameSettingsConnection&) = delete;
    TFrameSettingsConnection& operator=(const TFrameSettingsConnection&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}
    void Save();

    TFrameSettingsConnectionItems* FrameSettingsConnectionItems = nullptr;
};
