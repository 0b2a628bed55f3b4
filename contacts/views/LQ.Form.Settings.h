// The contact-list program's settings dialog: a list of pages on the left and the chosen page on the right.
// Each page reads the account's settings when the dialog is made and writes them back only on OK; Cancel
// reloads the account's settings file, dropping whatever a page wrote meanwhile. Main thread only.
#pragma once

#include <array>
#include <memory>

#include "common/vxGetText.h"
#include "contacts/logic/LQ.SettingsPages.h"
#include "contacts/views/LQ.Frame.SettingsAccount.h"
#include "contacts/views/LQ.Frame.SettingsConnection.h"
#include "contacts/views/LQ.Frame.SettingsNotification.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxHotKey.h"
#include "platform/fmx/FMX.Forms.h"

class TVertScrollBox;
class TvxResizeManager;

// The General page: start-up, program updates, the close button, the show-or-hide hot key, the language.
class TFrameSettingsGeneral : public TFrame, public IvxGetText {
  public:
    explicit TFrameSettingsGeneral(TComponent* AOwner);
    ~TFrameSettingsGeneral() override;
    TFrameSettingsGeneral(const TFrameSettingsGeneral&) = delete;
    TFrameSettingsGeneral& operator=(const TFrameSettingsGeneral&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}
    void Save();
    void ApplyStyleForLabels();

    TvxCheckBox* CheckBoxAutoStartup = nullptr;
    TvxCheckBox* CheckBoxMinimuizeOnStartup = nullptr;
    TvxCheckBox* CheckBoxXMLLogging = nullptr;
    TvxRadioButton* RadioButtonAlwaysNotify = nullptr;
    TvxRadioButton* RadioButtonDoNotNotify = nullptr;
    TvxRadioButton* RadioButtonAutomaticallyUpdate = nullptr;
    TvxButton* ButtonCheckUpdates = nullptr;
    TvxRadioButton* RadioButtonAsk = nullptr;
    TvxRadioButton* RadioButtonClose = nullptr;
    TvxRadioButton* RadioButtonMinimize = nullptr;
    TvxHotKey* EditHotKeyForShowFront = nullptr;
    TvxLayout* LayoutLanguage = nullptr;
    TvxCheckBox* CheckBoxUseDefaultLanguage = nullptr;
    TvxLabel* LabelLanguage = nullptr;
    TvxComboBox* ComboBoxLanguage = nullptr;

  private:
    void BuildControls();
    void AddLanguages();
    void SetSettingsData();
    void ButtonCheckUpdatesClick(TObject* Sender);
    void CheckBoxUseDefaultLanguageChange(TObject* Sender);
    TVertScrollBox* ScrollBoxPanelContent = nullptr;
};

// The chat-and-message page: the default action on a contact, nudges, the history limit.
class TFrameSettingsMessageChat : public TFrame, public IvxGetText {
  public:
    explicit TFrameSettingsMessageChat(TComponent* AOwner);
    ~TFrameSettingsMessageChat() override;
    TFrameSettingsMessageChat(const TFrameSettingsMessageChat&) = delete;
    TFrameSettingsMessageChat& operator=(const TFrameSettingsMessageChat&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}
    void Save();
    void UpdateControls();
    int32_t GetDefaultMessageType() const;
    void SetDefaultMessageType(int32_t lType);
    int32_t GetPopupMessageLimit() const;
    void SetPopupMessageLimit(int32_t lValue);

    TvxRadioButton* RadioButtonMessage = nullptr;
    TvxRadioButton* RadioButtonChat = nullptr;
    TvxRadioButton* RadioButtonAudioVideoMeeting = nullptr;
    TvxCheckBox* CheckBoxAllowNudge = nullptr;
    TvxComboBox* ComboBoxHistoryLimit = nullptr;
    TvxLayout* LayoutRichEditor = nullptr;
    TvxCheckBox* CheckBoxUseRichEditor = nullptr;

  private:
    void BuildControls();
    void SetSettingsData();
    TVertScrollBox* ScrollBoxContent = nullptr;
};

class TFormSettings : public TForm, public IvxGetText {
  public:
    explicit TFormSettings(TComponent* AOwner);
    ~TFormSettings() override;
    TFormSettings(const TFormSettings&) = delete;
    TFormSettings& operator=(const TFormSettings&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}

    void ShowSettingsModal(TSettingsTabState lState);
    void SetCurrentTabState(TSettingsTabState lValue);
    TSettingsTabState GetCurrentTabState() const { return FCurrentTabState; }
    void SetDataToActiveSettings();
    void SaveToXML();

    // The list entry of a page; null for a page the dialog does not hold.
    TvxColoredListBoxItem* GetItem(TSettingsTabState lState) const;
    // The page of a tab state; null for a page the dialog does not hold.
    TControl* GetPage(TSettingsTabState lState) const;

    TvxColoredListBox* ListBoxSettingItems = nullptr;
    TFrameSettingsGeneral* FrameSettingsGeneral = nullptr;
    TFrameSettingsAccount* FrameSettingsAccount = nullptr;
    TFrameSettingsMessageChat* FrameSettingsMessageChat = nullptr;
    TFrameSettingsState* FrameSettingsState = nullptr;
    TFrameSettingsPriority* FrameSettingsPriority = nullptr;
    TFrameSettingsConnection* FrameSettingsConnection = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

  private:
    void BuildControls();
    void InitializeListBox();
    void ItemClick(TSettingsTabState lState);
    void Frame2ButtonsFooterButtonOKClick(TObject* Sender);
    void Frame2ButtonsFooterButtonCancelClick(TObject* Sender);
    void PaintRects(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);

    TSettingsTabState FCurrentTabState = ctsUnknown;
    bool FChangedAccountData = false;
    String FPreviousLanguage;
    // Fits the pages' controls to their (translated) texts from the layout of the first paint.
    std::unique_ptr<TvxResizeManager> FResizeManager;
    bool FFirstResizeDone = false;
    TvxColoredListBoxItem* FItemGeneral = nullptr;
    TvxColoredListBoxItem* FItemAccount = nullptr;
    TvxColoredListBoxItem* FItemMessageChat = nullptr;
    TvxColoredListBoxItem* FItemState = nullptr;
    TvxColoredListBoxItem* FItemPriority = nullptr;
    TvxColoredListBoxItem* FItemConnection = nullptr;
    TvxLayout* LayoutPages = nullptr;
};
