// The telephone keypad of a room system: each key sends its tone to the room system through the meeting
// and plays a confirmation sound here.
#pragma once

#include <vector>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFramePopupDTMF : public TFrame, public IvxGetText {
  public:
    explicit TFramePopupDTMF(TComponent* AOwner);
    ~TFramePopupDTMF() override;
    TFramePopupDTMF(const TFramePopupDTMF&) = delete;
    TFramePopupDTMF& operator=(const TFramePopupDTMF&) = delete;

    void OnChangeLanguage(TObject* Sender) override;
    void Initialize(const String& lUserDN) { FUserDN = lUserDN; }
    void ButtonClick(TObject* Sender);
    // The key of that text ("1" … "9", "*", "0", "#"), or null.
    TvxButton* KeyButton(const String& lKey) const;

    TvxLabel* LabelHeader = nullptr;
    TvxLabel* LabelDtmfMode = nullptr;
    TvxRadioButton* RadioButtonDtmfModeRTP = nullptr;
    TvxRadioButton* RadioButtonDtmfModePCM = nullptr;

  private:
    String FUserDN;
    std::vector<TvxButton*> FKeys;
};
