// The system helpers' window and monitor queries on the X display, installed with the platform object.
#pragma once

#include "common/vxCommonSystem.h"

class TvxX11WindowSystem : public IvxWindowSystem {
  public:
    float MonitorDpiScale() override;
    std::vector<int32_t> TopLevelWindows() override;
    bool VisibleWindowRect(TvxWindowHandle Window, TvxRect& Rect) override;
    String WindowCaption(TvxWindowHandle Window) override;
    String WindowClassName(TvxWindowHandle Window) override;
};

void InstallWindowSystem();
