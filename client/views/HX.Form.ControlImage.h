// The snapshot window of a drag: a borderless, see-through form showing a picture of the dragged
// control, with an optional ring of colour along its edge.
#pragma once

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

// A picture of the control as it paints now, at its scene's scale.
std::unique_ptr<TBitmap> MakeControlScreenshot(TControl& lControl);

class TwControlImageForm : public TForm {
  public:
    explicit TwControlImageForm(TComponent* AOwner = nullptr);
    ~TwControlImageForm() override;

    void SetContent(TControl* lContent);
    TImage* GetContentImage() const { return FContentImage; }
    float GetOpacity() const { return FOpacity; }
    void SetOpacity(float v);
    int GetFrameSize() const { return FFrameSize; }
    void SetFrameSize(int v);
    TAlphaColor GetFrameColor() const { return FFrameColor; }
    void SetFrameColor(TAlphaColor v);
    bool GetUseOverwrappedFrame() const { return FUseOverwrappedFrame; }
    void SetUseOverwrappedFrame(bool v) { FUseOverwrappedFrame = v; }

  protected:
    virtual void ContentChanged();
    virtual void OpacityChanged();

  private:
    void FormPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void ResizeToContent();
    int FFrameSize = 0;
    TAlphaColor FFrameColor = 0;
    TImage* FContentImage = nullptr;
    bool FUseOverwrappedFrame = false;
    float FOpacity = 1;
};
