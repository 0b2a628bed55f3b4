// Reading the clipboard: text and pictures, through the control layer's clipboard service.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Platform.Services.h"

class TvxFMXClipboard : public TObject {
  public:
    TvxFMXClipboard();
    bool HasText();
    bool HasBitmap();
    // Empty without a clipboard.
    String GetText();
    // Null when the clipboard holds no picture.
    std::unique_ptr<TBitmap> GetBitmap();
    // (0, 0) without a mouse service.
    TPointF GetMousePosition();

  private:
    std::shared_ptr<IFMXClipboardService> FClipboardService;
};

// The one clipboard object, made on first use.
TvxFMXClipboard& vxFMXClipboard();
