// The limiter of this platform: a form's limits become its window's minimum and maximum size (the
// window manager's size hints under X11). One limiter per form at a time. Main thread only.
#pragma once

#include "controls/FMX.vxLimitSize.h"

class TvxLimitSizeLinux : public ILimitSize {
  public:
    ~TvxLimitSizeLinux() override;
    bool SetLimit(TLimitSizeHandle lHandle, int lMinWidth, int lMinHeight, int lMaxWidth, int lMaxHeight) override;
    void RemoveHandleEvent() override;
    bool SetHandleEvent(TLimitSizeHandle lHandle) override;
    TLimitSizeHandle GetWnd() const { return FWnd; }

  private:
    TLimitSizeHandle FWnd = nullptr;
    int FMinW = 0;
    int FMinH = 0;
    int FMaxW = 0;
    int FMaxH = 0;
};

class TvxLimitSizeFactoryLinux : public TvxLimitSizeFactory {
  public:
    std::shared_ptr<ILimitSize> CreateLimitSize() override { return std::make_shared<TvxLimitSizeLinux>(); }
};
