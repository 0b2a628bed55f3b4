/*
 * Stretches a bitmap over a transparent square of cIconSize and keeps that copy, whatever the
 * source's proportions; an empty source clears the icon.
 */
#include "controls/FMX.vxIcon.h"

void TvxIcon::SetImage(const TBitmap& lImage) {
    if (lImage.IsEmpty()) {
        Clear();
        return;
    }
    TBitmap sized(cIconSize, cIconSize);
    sized.Clear(0);
    if (sized.Canvas().BeginScene()) {
        sized.Canvas().DrawBitmap(lImage, {0, 0, float(lImage.GetWidth()), float(lImage.GetHeight())},
                                  {0, 0, float(cIconSize), float(cIconSize)}, 1, false);
        sized.Canvas().EndScene();
    }
    FImage = sized;
}
