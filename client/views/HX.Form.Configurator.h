// The audio, video and phone set-up window: up to three setting frames side by side, shown as the set-up wizard
// or as one settings page. Made once through the views factory and kept; closing hides it, and each showing
// rebuilds its content from the parts asked for. Main thread only.
#pragma once

#include "client/logic/HX.View.Configurator.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameAudioSetting;
class TFramePhoneSetting;
class TFrameVideoSetting;
class TXMLHXSettings;
class TValue;

enum TConfiguratorType : uint8_t { ctConfigurator, ctSetting };

class TFormConfigurator : public TForm, public IViewConfigurator, public IvxGetText {
  public:
    static constexpr float cDesignHeight = 643;
    static constexpr float cFrameWidth = 258;

    TFormConfigurator(TComponent* AOwner, TXMLHXSettings* lSettings);
    ~TFormConfigurator() override;
    TFormConfigurator(const TFormConfigurator&) = delete;
    TFormConfigurator& operator=(const TFormConfigurator&) = delete;

    // ---- IViewConfigurator
    void ShowConfigurator(bool lWithVerification, TConfiguratorParts lParts, bool lSinglePage,
                          bool lAutomatically) override;
    void AudioStarted() override {}
    void UpdateAudioDevices() override;
    void UpdateVideoDevices() override;
    bool IsVideoSettingsShowing() override;
    bool IsAudioSettingsShowing() override;
    bool IsPhoneSettingsShowing() override;
    bool IsAlreadyShown() override { return FAlreadyShow; }
    // ---- IvxGetText
    void OnChangeLanguage(TObject* Sender) override;

    TConfiguratorType GetType() const { return FType; }
    bool GetShownAutomatically() const { return FShownAutomatically; }

    TvxLabel* LabelMessage = nullptr;
    TLayout* FlowLayoutSettings = nullptr;
    TFrameVideoSetting* FrameVideoSetting = nullptr;
    TFrameAudioSetting* FrameAudioSetting = nullptr;
    TFramePhoneSetting* FramePhoneSetting = nullptr;
    TvxRectangle* RectangleLayoutButton = nullptr;
    TvxCheckBox* CheckBoxVerification = nullptr;
    TvxButton* ButtonInfo = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonFinish = nullptr;

  private:
    void Initialize(bool lWithVerification, TConfiguratorParts lParts, bool lSinglePage, bool lAutomatically);
    void ArrangeFrames();
    void FitToContent();
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void CheckBoxVerificationChange(TObject* Sender);
    void ButtonInfoClick(TObject* Sender);
    void ButtonChangeAudioSettingClick(TObject* Sender);
    void CloseGuidanceOnNotification(const TValue& Param);
    void ShowGuidanceOnNotification(const TValue& Param);

    TConfiguratorType FType = ctConfigurator;
    TXMLHXSettings* FSettings; // not owned; may be null
    bool FShownAutomatically = false;
    bool FAlreadyShow = false;
    String FCaption;
};
