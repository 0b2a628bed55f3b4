// An icon picture: a bitmap kept at the desktop's large-icon size, as the tray icon shows it.
#pragma once

#include "platform/fmx/FMX.Graphics.h"
#include "platform/rtl/Classes.h"

class TvxIcon : public TObject {
  public:
    // The large-icon size every picture set here takes.
    static constexpr int cIconSize = 32;

    TvxIcon() = default;
    explicit TvxIcon(const TBitmap& lImage) { SetImage(lImage); }
    void Assign(const TvxIcon& lSource) { FImage = lSource.FImage; }
    // A copy of the picture at the large-icon size.
    void SetImage(const TBitmap& lImage);
    const TBitmap& GetImage() const { return FImage; }
    bool GetEmpty() const { return FImage.IsEmpty(); }
    int GetWidth() const { return FImage.GetWidth(); }
    int GetHeight() const { return FImage.GetHeight(); }
    void Clear() { FImage = TBitmap(); }

  private:
    TBitmap FImage;
};
