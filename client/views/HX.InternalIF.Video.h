// What a video tile asks of the area that holds it: floating and docking it, taking it out, whether it
// floats or shows, and telling the area of its frame size and name.
#pragma once

#include <cstdint>

#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"

class TControl;

class IContainerOfFloatableVideo {
  public:
    virtual void Float(TControl* lControl, bool lForceFloat, const TRect& lBounds) = 0;
    virtual void Dock(TControl* lControl) = 0;
    virtual void Remove(TControl* lControl) = 0;
    virtual bool IsFloat(TControl* lControl) = 0;
    virtual bool IsVideoVisible(TControl* lControl) = 0;
    virtual void UpdateSourceSize(TControl* lControl, int32_t lSourceWidth, int32_t lSourceHeight) = 0;
    virtual void UpdateUserCN(TControl* lControl, const String& lUserCN) = 0;
    virtual int32_t GetVideoCanvasCount() = 0;

  protected:
    virtual ~IContainerOfFloatableVideo() = default;
};
