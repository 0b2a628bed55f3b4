// The waiting window whose picture animates while it is shown (the scale-2 strip on a scale-2 display).
#pragma once

#include "client/views/HX.Form.WaitingDialog.h"
#include "platform/fmx/FMX.Ani.h"

class TFormWaitingConnection : public TFormWaitingDialog {
  public:
    explicit TFormWaitingConnection(TComponent* AOwner);

    // The animation that runs, or null.
    TBitmapListAnimation* GetRunningAnimation() const;
    TBitmapListAnimation* BitmapListAnimationConnecting = nullptr;
    TBitmapListAnimation* BitmapListAnimationRetinaConnecting = nullptr;
    TBitmapListAnimation* BitmapListAnimationConnectingGeneral = nullptr;
    TBitmapListAnimation* BitmapListAnimationRetinaConnectingGeneral = nullptr;

  private:
    TBitmapListAnimation* Chosen() const;
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
};
