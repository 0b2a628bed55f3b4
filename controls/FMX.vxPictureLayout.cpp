/*
 * Turns an alignment and two paddings into a picture's margins along that alignment before
 * aligning it; an alignment outside the top, bottom and side groups leaves the margins as they
 * were and changes only the alignment.
 */
#include "controls/FMX.vxPictureLayout.h"

void AlignPicture(TImage& lImage, TAlignLayout lAlign, int lPaddingLeftTop, int lPaddingRightBottom) {
    TBounds& m = lImage.GetMargins();
    const float lt = float(lPaddingLeftTop), rb = float(lPaddingRightBottom);
    switch (lAlign) {
    case TAlignLayout::Top:
    case TAlignLayout::Bottom:
    case TAlignLayout::MostTop:
    case TAlignLayout::MostBottom:
        m.SetRect({0, lt, 0, rb});
        break;
    case TAlignLayout::Left:
    case TAlignLayout::Right:
    case TAlignLayout::MostLeft:
    case TAlignLayout::MostRight:
        m.SetRect({lt, 0, rb, 0});
        break;
    default:
        break;
    }
    lImage.SetAlign(lAlign);
}
