// An attendee's computer as its client reported it: rating, operating system, processor, memory, screen and
// integrity level, with the product and version line where the system-information pop-up shows it.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

class TFrameSystemRating : public TFrame, public IvxGetText {
  public:
    TFrameSystemRating(TComponent* AOwner, const String& lUserDN);
    ~TFrameSystemRating() override;
    TFrameSystemRating(const TFrameSystemRating&) = delete;
    TFrameSystemRating& operator=(const TFrameSystemRating&) = delete;

    void OnChangeLanguage(TObject* Sender) override;
    // Nothing changes while the attendee's report is missing.
    void UpdateControls();
    void SetUserDN(const String& lUserDN) { FUserDN = lUserDN; }
    const String& GetUserDN() const { return FUserDN; }

    TvxLayout* LayoutHeader = nullptr;
    TvxImage* ImageIcon = nullptr;
    TvxLabel* LabelTitle = nullptr;
    TvxLabel* LabelSystemRating = nullptr;
    TvxImage* ImageRating = nullptr;
    TvxLabel* LabelIntegrity = nullptr;
    TvxLabel* LabelMemory = nullptr;
    TvxLabel* LabelOS = nullptr;
    TvxLabel* LabelProcessor = nullptr;
    TvxLabel* LabelResolution = nullptr;
    TvxLayout* LayoutVersion = nullptr;
    TvxLabel* LabelVersion = nullptr;
    TvxLabel* LabelProduct = nullptr;

  private:
    String FUserDN;
    int32_t FRating = -1;
};
