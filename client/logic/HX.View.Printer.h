// Printing a share's image from the main window.
#pragma once

#include "platform/rtl/SysUtils.h"

class TvxBitmap;

class IViewPrinter {
  public:
    virtual void PrintBitmap(const String& lTitle, TvxBitmap* lBitmap) = 0;

  protected:
    virtual ~IViewPrinter() = default;
};
