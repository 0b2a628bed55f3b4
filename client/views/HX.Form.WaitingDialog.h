// The small waiting window of the notices: a picture and a line of text, kept on top and out of the task bar.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFormWaitingDialog : public TForm {
  public:
    explicit TFormWaitingDialog(TComponent* AOwner);

    TvxImage& GetImageWaitType() { return *ImageWaitType; }
    TvxLabel& GetLabelWaitingMessage() { return *LabelWaitingMessage; }

  protected:
    TvxRectangle* RectangleBase = nullptr;
    TvxImage* ImageWaitType = nullptr;
    TvxLabel* LabelWaitingMessage = nullptr;
};
