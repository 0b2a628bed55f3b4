// The presenter's modal dialog for a media share's transcoding: video and audio bit rate, and (before playback
// starts) the resolution and frame-rate reduction. The result is read with GetParams after OK.
#pragma once

#include "common/vxGetText.h"
#include "conference/vxMediaShares.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFrame2ButtonsFooter;
class TvxMediaGrabber;

// Construct it, call Initialize, then show it modally. The control pointers below are created with
// the form as owner, so they are not deleted through these members.
class TFormMediaSettings : public TForm, public IvxGetText {
  public:
    explicit TFormMediaSettings(TComponent* AOwner);
    ~TFormMediaSettings() override;
    TFormMediaSettings(const TFormMediaSettings&) = delete;
    TFormMediaSettings& operator=(const TFormMediaSettings&) = delete;

    // May be called again for another share, since it clears and refills the lists. lRunning locks
    // the settings that cannot change during playback.
    void Initialize(TConferenceMediaSharePresenter* lShare, const TConferenceMediaTranscodeParams& lParams,
                    bool lRunning);
    // Changes reach the parameters as soon as a list changes, so after Cancel they may differ from
    // those passed in. Check the modal result before using them.
    const TConferenceMediaTranscodeParams& GetParams() const { return FParams; }
    void OnChangeLanguage(TObject* Sender) override;

    TvxLabel* LabelHeader = nullptr;
    TvxLabel* LabelInstruction = nullptr;
    TvxLabel* LabelText = nullptr;
    TvxLayout* LayoutBitrate = nullptr;
    TvxLabel* LabelAudioBitrate = nullptr;
    TvxComboBox* ComboBoxAudioBitrate = nullptr;
    TvxLabel* LabelVideoBitrate = nullptr;
    TvxComboBox* ComboBoxVideoBitrate = nullptr;
    TvxLayout* LayoutAdvanced = nullptr;
    TvxLabel* LabelAdvanced = nullptr;
    TvxLabel* LabelVideoResolution = nullptr;
    TvxComboBox* ComboBoxVideoResolution = nullptr;
    TvxLabel* LabelVideoFrameRate = nullptr;
    TvxComboBox* ComboBoxVideoFrameRate = nullptr;
    TFrame2ButtonsFooter* FrameFooter = nullptr;

  private:
    void ComboChange(TObject* Sender);

    TConferenceMediaSharePresenter* FShare = nullptr;
    TConferenceMediaTranscodeParams FParams;
    TvxMediaGrabber* FGrabber = nullptr;
    // True while Initialize fills the lists, so that ComboChange does not take this for user
    // input.
    bool FFilling = false;
};
