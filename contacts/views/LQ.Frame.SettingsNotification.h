// The settings dialog's State and Priority pages. Both show, per own state or per contact priority, how the
// program announces four kinds of event (a contact comes online, a chat, a message, another notification):
// the display choice, "Play sound", the sound and a play button. The State page also holds the automatic
// away and busy settings. Main thread only.
#pragma once

#include <array>

#include "common/vxGetText.h"
#include "contacts/logic/LQ.SettingsPages.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TVertScrollBox;

// A sound list's row for a file of the user's own: its full name, so that two files of one name in different
// folders are told apart. A name longer than the row loses its start, the folders nearest the file staying.
// The list's face shows the name part.
class TFrameComboBoxSound : public TFrame {
  public:
    explicit TFrameComboBoxSound(TComponent* AOwner);
    void SetFileName(const String& lFileName);
    const String& GetFileName() const { return FFileName; }

    TText* LabelFileName = nullptr;

  protected:
    void Resize() override;

  private:
    void FitFileName();
    String FFileName;
};

// lText as it fits lWidth in lFont: whole, or an ellipsis and as much of its end as fits.
String FitTextFromEnd(const String& lText, const TFont& lFont, float lWidth);

// The four event kinds of one state or one priority.
class TFrameSettingsNotificationDefinition : public TFrame, public IvxGetText {
  public:
    explicit TFrameSettingsNotificationDefinition(TComponent* AOwner);
    ~TFrameSettingsNotificationDefinition() override;
    TFrameSettingsNotificationDefinition(const TFrameSettingsNotificationDefinition&) = delete;
    TFrameSettingsNotificationDefinition& operator=(const TFrameSettingsNotificationDefinition&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}

    // Which settings the frame shows; each loads them.
    void SetState(TState lState);
    void SetPriority(TPriority lPriority);
    // The fourteen values of the frame's state or priority.
    void SaveForState(TState lState);
    void SaveForPriority(TPriority lPriority);

    int32_t GetDisplayDuration(TNotificationType lKind) const;
    void SetDisplayDuration(TNotificationType lKind, int32_t lMs);
    String GetSound(TNotificationType lKind) const;
    int32_t GetDisplayType(TNotificationType lKind) const;
    // Rebuilds a section's sound list and chooses lFileName in it.
    void UpdateSoundComboBox(TNotificationType lKind, const String& lFileName);
    // Each sound list and play button follow their "Play sound" box.
    void UpdateControls();

    TvxCheckBox* CheckBoxShowBalloon = nullptr;
    TvxCheckBox* CheckBoxOnlinePlaySound = nullptr;
    TvxComboBox* ComboBoxOnlineSoundFile = nullptr;
    TvxButton* ButtonRecieveOnlineSoundPlay = nullptr;
    TvxComboBox* ComboBoxChatNotification = nullptr;
    TvxCheckBox* CheckBoxShowChat = nullptr;
    TvxCheckBox* CheckBoxChatPlaySound = nullptr;
    TvxComboBox* ComboBoxChatSoundFile = nullptr;
    TvxButton* ButtonRecieveChatSoundPlay = nullptr;
    TvxComboBox* ComboBoxMessageNotification = nullptr;
    TvxCheckBox* CheckBoxMessagePlaySound = nullptr;
    TvxComboBox* ComboBoxMessageSoundFile = nullptr;
    TvxButton* ButtonRecieveMessageSoundPlay = nullptr;
    TvxComboBox* ComboBoxInvitationNotification = nullptr;
    TvxCheckBox* CheckBoxInvitationPlaySound = nullptr;
    TvxComboBox* ComboBoxInvitationSoundFile = nullptr;
    TvxButton* ButtonRecieveInvitationSoundPlay = nullptr;

    TvxComboBox* DisplayList(TNotificationType lKind) const;
    TvxCheckBox* PlaySoundBox(TNotificationType lKind) const;
    TvxComboBox* SoundList(TNotificationType lKind) const;
    TvxButton* PlayButton(TNotificationType lKind) const;

  private:
    void BuildControls();
    void BuildSection(TNotificationType lKind, const String& lTitle);
    void SoundItemClick(TNotificationType lKind, int32_t lIndex);
    void ShowSelectSoundDialog(TNotificationType lKind);
    void PlaySound(TNotificationType lKind);

    TState FState = stOnline;
    TPriority FPriority = prHigh;
    // The user's own sound files met in this dialog, per section.
    std::array<lqsettings::TSoundList, 4> FSounds;
    std::array<TvxComboBox*, 4> FDisplayLists{};
    std::array<TvxCheckBox*, 4> FPlaySoundBoxes{};
    std::array<TvxComboBox*, 4> FSoundLists{};
    std::array<TvxButton*, 4> FPlayButtons{};
};

// The three tab buttons and the three frames behind them, shared by the State and Priority pages.
class TFrameSettingsNotificationTabs : public TFrame, public IvxGetText {
  public:
    TFrameSettingsNotificationTabs(TComponent* AOwner, const char16_t* lName);
    ~TFrameSettingsNotificationTabs() override;
    TFrameSettingsNotificationTabs(const TFrameSettingsNotificationTabs&) = delete;
    TFrameSettingsNotificationTabs& operator=(const TFrameSettingsNotificationTabs&) = delete;
    void OnChangeLanguage(TObject* Sender) override {}
    // Applies the labels' styles of the page and its three frames (the dialog's first paint).
    void ApplyStyleForLabels();

    // Shows the frame of tab 0, 1 or 2 and presses only its button.
    void UpdateCurrentTabStatus(int32_t lTab);
    int32_t GetCurrentTab() const { return FCurrentTab; }

    std::array<TvxSpeedButton*, 3> TabButtons{};
    std::array<TFrameSettingsNotificationDefinition*, 3> Frames{};

  protected:
    // Title, the page's own rows (none here), the notification section with its tabs and frames.
    void BuildPage(const String& lTitle, const String& lSection, const String& lText,
                   std::array<const char16_t*, 3> lTabs);
    virtual void BuildOwnRows(TFmxObject* lParent) {}
    TVertScrollBox* ScrollBoxContent = nullptr;

  private:
    int32_t FCurrentTab = -1;
};

// Per own presence state, and when to set the state by itself.
class TFrameSettingsState : public TFrameSettingsNotificationTabs {
  public:
    explicit TFrameSettingsState(TComponent* AOwner);
    void Save();
    void InitializeAfterResize();

    TvxCheckBox* CheckBoxShowMeAway = nullptr;
    TvxComboEdit* EditAwayTime = nullptr;
    TvxCheckBox* CheckBoxStatusBusyInConference = nullptr;

  protected:
    void BuildOwnRows(TFmxObject* lParent) override;

  private:
    void EditAwayTimeChangeTracking(TObject* Sender);
    void CheckBoxShowMeAwayChange(TObject* Sender);
};

// Per contact priority.
class TFrameSettingsPriority : public TFrameSettingsNotificationTabs {
  public:
    explicit TFrameSettingsPriority(TComponent* AOwner);
    void Save();
    void InitializeAfterResize();
};
