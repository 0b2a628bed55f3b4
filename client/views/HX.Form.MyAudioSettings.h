// "My Audio Settings": how the user's voice reaches a meeting that offers telephone audio through the service's
// call provider: computer audio, "Dial me now", "Dial in now" or "Already Dialed in". Made once through the views
// factory and kept; closing hides it, each Show rebuilds the lists and keeps the choice made. Main thread only.
#pragma once

#include "client/logic/HX.View.AudioPreference.h"
#include "client/model/HX.DeviceSetup.h"
#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

// One object is both the window and the IViewAudioPreference, so code holding only the interface
// can drive it without knowing the form class. GetSelectedStatus reads the stored choice rather
// than the check boxes, so FSelectedStatus has to be kept in step with what is on screen.
class TFormMyAudioSettings : public TForm, public IViewAudioPreference, public IvxGetText {
  public:
    static constexpr int cWidth = 600;
    static constexpr uint32_t cDialedMeMs = 1000;

    explicit TFormMyAudioSettings(TComponent* AOwner);
    ~TFormMyAudioSettings() override;
    // A copy would hold the same raw control pointers as the first form, so copying and assigning
    // are ruled out at compile time.
    TFormMyAudioSettings(const TFormMyAudioSettings&) = delete;
    TFormMyAudioSettings& operator=(const TFormMyAudioSettings&) = delete;

    // ---- IViewAudioPreference
    void Show(bool lAutomatically) override;
    void UpdateControls() override;
    // Only the stored choice is reset here. No check box or page is touched, so the screen does
    // not change through this call.
    void ClearSelectedStatus() override { FSelectedStatus = ssNone; }
    void OnChangeLanguage(TObject* Sender) override;

    TSelectedStatus GetSelectedStatus() const { return FSelectedStatus; }
    bool GetShownConfigurator() const { return FShownConfiurator; }
    bool GetAutomatically() const { return FAutomatically; }
    void Initialize();

    // The control pointers start null and must not be used until the controls have been created
    // and assigned.
    TvxLayout* LayoutContent = nullptr;
    TvxRectangle* RectangleComputerAudio = nullptr;
    TvxCheckBox* ImageCheckboxVoIP = nullptr;
    TvxLayout* LayoutPhoneConferencing = nullptr;
    TvxLabel* LabelPhoneConferencing = nullptr;
    TvxCheckBox* ImageCheckboxDialMe = nullptr;
    TvxCheckBox* ImageCheckboxDialIn = nullptr;
    TvxCheckBox* ImageCheckboxAlreadyDialed = nullptr;
    TvxLayout* PageVoIP = nullptr;
    TvxLayout* PageDialMe = nullptr;
    TvxLayout* PageDialIn = nullptr;
    TvxLayout* PageAlready = nullptr;
    TvxButton* ButtonCheckDevice = nullptr;
    TvxComboBox* ComboBoxDialMeCountry = nullptr;
    TvxEdit* EditPhonePrefix = nullptr;
    TvxEdit* EditPhone = nullptr;
    TvxEdit* EditExt = nullptr;
    TvxLabel* LabelCallConnected = nullptr;
    TvxLabel* LabelCallStatus = nullptr;
    TvxLabel* ImageCheck = nullptr;
    TvxButton* ButtonCallNow = nullptr;
    TvxButton* ButtonHangUp = nullptr;
    TvxComboBox* ComboBoxDialInCountry = nullptr;
    TvxLabel* LabelPhoneNumbers = nullptr;
    TvxLabel* LabelConferenceCode = nullptr;
    TvxLayout* LayoutStep3 = nullptr;
    TvxLabel* LabelPINCode = nullptr;
    TvxButton* ButtonInfo = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
    // Held by value, unlike the controls, so it is destroyed with the members, before the TForm
    // base is torn down.
    TvxTimer FDialedMeTimer;

  private:
    void BuildChoices();
    void BuildPages();
    void UpdateMessages();
    void InitializeDialMeInfo();
    void InitializeDialInInfo();
    void UpdatePanelDialInDetail();
    void SelectStatus(TSelectedStatus lStatus);
    void ChoiceClick(TSelectedStatus lStatus);
    void ButtonCallNowClick(TObject* Sender);
    void CallDialOut();
    void ApplyChoice(bool lApply);
    // Action comes by reference, so the handler can change what closing does to the window.
    void FormClose(TObject* Sender, TCloseAction& Action);
    void DialedMeTimerTimer(TObject* Sender);
    void AfterCloseOnNotification(const TValue& Param);
    // KeyChar is passed by reference so that the filter can alter the typed character; lField
    // tells it which phone field's rules apply.
    void FilterKey(TPhoneField lField, Char& KeyChar);

    // ssNone stands for "nothing chosen yet" and is also the value ClearSelectedStatus returns to.
    TSelectedStatus FSelectedStatus = ssNone;
    bool FShownConfiurator = false;
    bool FInitializedDialMeAudio = false;
    bool FAutomatically = false;
    bool FApplied = false;
};
