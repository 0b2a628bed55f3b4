// The contact-list program's own pictures, drawn in code: the product picture of the sign-in window and the
// frames of its connecting animation.
#pragma once

#include "platform/fmx/FMX.Graphics.h"

// The connecting animation's strip: cConnectingFrames frames of a turning ring, cConnectingRows rows of them,
// each frame cConnectingFrameSize square at the scale given (1 or 2).
inline constexpr int cConnectingFrames = 40;
inline constexpr int cConnectingRows = 5;
inline constexpr int cConnectingFrameSize = 100;
TBitmap LQConnectingStrip(int lScale);

// The product's name in its colours, lWidth x lHeight.
TBitmap LQProductPicture(int lWidth, int lHeight);
