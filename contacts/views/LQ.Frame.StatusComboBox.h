// The list with which the user picks a presence state: Online, Busy, Away, Appear offline and, before
// sign-in only, "Appear as Last Login Status". Its status values are the presence states' numbers (5: the
// state of the last sign-in).
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

// One item of the list: the state's picture and its text.
class TFrameStatusComboBoxItem : public TFrame {
  public:
    explicit TFrameStatusComboBoxItem(TComponent* AOwner);
    // lType: 1 online, 2 busy, 3 away, 4 offline; 0 shows no picture.
    void SetStatusInfo(const String& lText, int32_t lType);

    TImage* ImageStatus = nullptr;
    TText* LabelStatus = nullptr;
};

// The picture of a status type in the shared image list; null for none.
const TBitmap* StatusPicture(int32_t lType);

class TFrameStatusComboBox : public TFrame, public IvxGetText {
  public:
    explicit TFrameStatusComboBox(TComponent* AOwner);
    ~TFrameStatusComboBox() override;
    TFrameStatusComboBox(const TFrameStatusComboBox&) = delete;
    TFrameStatusComboBox& operator=(const TFrameStatusComboBox&) = delete;

    // Rebuilds the items in the current language and keeps the chosen state.
    void OnChangeLanguage(TObject* Sender) override;

    // Builds the items, then UpdateIndex(false).
    void FillItem();
    // The status value of the chosen item: 0 online, 1 busy, 2 away, 3 appear offline, 5 last sign-in's; 0 for
    // any other index.
    int32_t GetStatus() const;
    void SetStatus(int32_t lStatus);
    // lReset chooses Online; otherwise before sign-in the active account's start state, after it the own state.
    void UpdateIndex(bool lReset);

    bool FIsBeforeLogin = false;
    TvxComboBox* ComboBoxStatus = nullptr;

  private:
    int32_t FPreviousIndex = -1;
};
