// The paint box that reports the rectangle it covers in its parent correctly when it is turned in quarter
// turns about its top-left corner (rotated shares and camera pictures), and the Next, Back and Cancel row of
// wizard-like dialogs.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TvxPaintBox : public TPaintBox {
  public:
    using TPaintBox::TPaintBox;
    bool GetModifyParentedRectForRotation() const { return FModifyParentedRectForRotation; }
    void SetModifyParentedRectForRotation(bool v) { FModifyParentedRectForRotation = v; }
    // The rectangle the box covers in its parent's coordinates: for a quarter turn placed back at the
    // parent's origin, (0, 0) and the turned size; otherwise the bounding box of the turned bounds.
    TRectF GetParentedRect() const;

  private:
    bool FModifyParentedRectForRotation = false;
};

// The button row at the bottom of wizard-like dialogs: Back, Next and Cancel from the left, Cancel at the right
// edge. The dialog gives the buttons their click handlers, hides the ones a step does not offer and may give them
// captions of its own through SetCaption, which a language change translates again.
class TFrame3ButtonsFooter : public TFrame, public IvxGetText {
  public:
    explicit TFrame3ButtonsFooter(TComponent* AOwner = nullptr);
    ~TFrame3ButtonsFooter() override;
    TFrame3ButtonsFooter(const TFrame3ButtonsFooter&) = delete;
    TFrame3ButtonsFooter& operator=(const TFrame3ButtonsFooter&) = delete;

    TvxLayout& GetLayoutFooter() { return *FLayoutFooter; }
    TvxButton& GetButtonNext() { return *FButtonNext; }
    TvxButton& GetButtonBack() { return *FButtonBack; }
    TvxButton& GetButtonCancel() { return *FButtonCancel; }
    // lText is the untranslated caption of one of the three buttons.
    void SetCaption(TvxButton& lButton, const String& lText);

    void OnChangeLanguage(TObject* Sender) override;

  private:
    TvxLayout* FLayoutFooter;
    TvxButton* FButtonNext;
    TvxButton* FButtonBack;
    TvxButton* FButtonCancel;
    // The untranslated captions, in the order Next, Back, Cancel.
    String FCaptions[3] = {u"Next", u"Back", u"Cancel"};
};
