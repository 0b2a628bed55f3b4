// The styled dial, framed picture and path label of the program's forms.
#pragma once

#include "platform/fmx/FMX.ExtCtrls.h"

class TvxArcDial : public TArcDial {
  public:
    explicit TvxArcDial(TComponent* AOwner = nullptr);
};

class TvxImageControl : public TImageControl {
  public:
    explicit TvxImageControl(TComponent* AOwner = nullptr);
};

class TvxPathLabel : public TPathLabel {
  public:
    explicit TvxPathLabel(TComponent* AOwner = nullptr);
};
