// The connection-status pop-up of a room system: its protocol and whether its media are encrypted.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFramePopupEncryptionStatus : public TFrame, public IvxGetText {
  public:
    explicit TFramePopupEncryptionStatus(TComponent* AOwner);
    ~TFramePopupEncryptionStatus() override;
    TFramePopupEncryptionStatus(const TFramePopupEncryptionStatus&) = delete;
    TFramePopupEncryptionStatus& operator=(const TFramePopupEncryptionStatus&) = delete;

    void OnChangeLanguage(TObject*) override {}
    void Initialize(const String& lUserDN);

    TvxLabel* LabelHeader = nullptr;
    TvxLabel* LabelStatus = nullptr;
};
