// The window that carries one control out of its place in the conference window (a floating video tile
// or a panel): it takes the control in, sizes itself to it and gives it back. The sampling form also
// reports, thinned out, where it is and how large it is.
#pragma once

#include "client/views/HX.MovingNotifiableForm.h"
#include "platform/fmx/FMX.Controls.h"

class TvxFloatedForm : public TvxMovingNotifiableFormByWindowMessage {
  public:
    using TvxMovingNotifiableFormByWindowMessage::TvxMovingNotifiableFormByWindowMessage;
    ~TvxFloatedForm() override;

    TControl* GetControl() const { return FControl.Get(); }
    void SetControl(TControl* lControl);
    // Takes the control out of the form with its alignment (and, with KeepOriginalSizeOnReset, its size)
    // back; the caller puts it into its new parent.
    void ResetControl();
    bool GetKeepOriginalSizeOnReset() const { return FKeepOriginalSizeOnReset; }
    void SetKeepOriginalSizeOnReset(bool v) { FKeepOriginalSizeOnReset = v; }

  private:
    TWeak<TControl> FControl;
    TAlignLayout FOriginalAlign = TAlignLayout::None;
    float FOriginalWidth = 0;
    float FOriginalHeight = 0;
    bool FKeepOriginalSizeOnReset = false;
};

class TvxSamplingFloatedForm : public TvxFloatedForm {
  public:
    // Reports need this many pixels of change since the last one.
    static constexpr int cDefaultSampling = 10;
    using TvxFloatedForm::TvxFloatedForm;

    int GetSampling() const { return FSampling; }
    void SetSampling(int v) { FSampling = v; }
    const TNotifyEvent& GetOnSample() const { return FOnSample; }
    void SetOnSample(const TNotifyEvent& v) { FOnSample = v; }

  protected:
    void Resize() override;
    void NotifyMove(const TFormMoveEvent& lEvent) override;
    virtual void DoSample();

  private:
    TPointF FOldPosition;
    TRectF FOldClientRect;
    int FSampling = cDefaultSampling;
    TNotifyEvent FOnSample;
};
