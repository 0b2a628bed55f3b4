// Where the picture of an image button or image check box sits in its control.
#pragma once

#include "platform/fmx/FMX.Objects.h"

// Aligns the picture in its control with the padding on the two sides along the alignment (top and bottom for
// the top and bottom alignments, left and right for the side ones; none for the others).
void AlignPicture(TImage& lImage, TAlignLayout lAlign, int lPaddingLeftTop, int lPaddingRightBottom);
