// Named pictures drawn from vector sources: the desktop's icon theme by freedesktop Icon Naming names, and SVG
// drawings of the program's own. Each is drawn at the size and scale it is shown at, never enlarged.
#pragma once

#include <string>

#include "platform/fmx/FMX.Graphics.h"

// The theme's icon of that name in a picture of lWidth x lHeight device-independent pixels at lScale (1, 2), the
// icon centred and kept in proportion; a tint other than 0 recolours every drawn pixel, its coverage kept (the
// theme's one-colour "-symbolic" icons are dark grey). False, the bitmap unchanged, when the theme and its
// fall-backs (Adwaita, hicolor) have no such icon. Main thread only.
bool ThemeIconPicture(const String& lName, int lWidth, int lHeight, float lScale, TAlphaColor lTint, TBitmap& lPicture);
// The same for an SVG document; false when it does not parse.
bool SvgPicture(const std::string& lSvg, int lWidth, int lHeight, float lScale, TAlphaColor lTint, TBitmap& lPicture);
