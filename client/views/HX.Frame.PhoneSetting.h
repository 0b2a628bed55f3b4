// The set-up wizard's phone frame: the number and the conference code of the meeting's telephone conference.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFramePhoneSetting : public TFrame, public IvxGetText {
  public:
    explicit TFramePhoneSetting(TComponent* AOwner);
    ~TFramePhoneSetting() override;
    TFramePhoneSetting(const TFramePhoneSetting&) = delete;
    TFramePhoneSetting& operator=(const TFramePhoneSetting&) = delete;

    void Initialize();
    void OnChangeLanguage(TObject*) override { Initialize(); }

    TvxLabel* LabelTelephoneNumberTitle = nullptr;
    TvxLabel* TextTelephoneNumber = nullptr;
    TvxLabel* LabelConferenceCodeTitle = nullptr;
    TvxLabel* TextConferenceCode = nullptr;
};
