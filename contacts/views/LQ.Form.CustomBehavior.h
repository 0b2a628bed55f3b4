// "Custom Behavior": the alert options of the chosen contacts (display, sound switch and sound per kind of
// event), shown as the first one has them and, on OK, written to every one of them with the custom priority.
#pragma once

#include <vector>

#include "common/vxGetText.h"

#include "contacts/protocol/LQ.OidXtra.h"
#include "contacts/views/LQ.Frame.SettingsNotification.h"
#include "controls/FMX.vxControls.h"

// The per-contact alert options the window edits.
struct TCustomBehaviorValues {
    bool SoundOnPresence = false, SoundOnChat = false, SoundOnPopup = false, SoundOnMessage = false;
    int32_t PresenceDuration = 4000, ChatDuration = 4000, PopupDuration = 4000, MessageDuration = 4000;
    String PresenceSound, ChatSound, PopupSound, MessageSound;
    bool ShowChat = false;
};
inline constexpr int32_t cCustomAlertLevel = 4;

TCustomBehaviorValues ReadCustomBehavior(TXMLOidXtraData& lXtra, const TGUID& lOid);
// Every contact gets the values and the custom alert level.
void WriteCustomBehavior(TXMLOidXtraData& lXtra, const std::vector<TGUID>& lOids, const TCustomBehaviorValues& lValues);

class TFormCustomBehavior : public TForm, public IvxGetText {
  public:
    TFormCustomBehavior(TComponent* AOwner, TXMLOidXtraData& lXtra, const std::vector<TGUID>& lGuidList);
    ~TFormCustomBehavior() override;
    TFormCustomBehavior(const TFormCustomBehavior&) = delete;
    TFormCustomBehavior& operator=(const TFormCustomBehavior&) = delete;

    // What the controls say now.
    TCustomBehaviorValues GetValues() const;
    void OnChangeLanguage(TObject* Sender) override;

    // The body: the same section frame as the settings dialog's notification pages.
    TFrameSettingsNotificationDefinition& GetFrame() const { return *FrameSettingsNotificationDefinition; }
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

  private:
    void ButtonOKClick(TObject* Sender);
    void ApplyTexts();

    TXMLOidXtraData* FXMLOidXtraData; // the process's, not owned
    std::vector<TGUID> FGuidList;
    TFrameSettingsNotificationDefinition* FrameSettingsNotificationDefinition = nullptr;
    TvxLabel* LabelTitle = nullptr;
    TvxLabel* LabelText = nullptr;
};
