// What the font service knows of the installed families: their names and the design metrics of a face.
#pragma once

#include "platform/rtl/FontStyles.h"
#include "platform/rtl/Types.h"

// Every font family the screen can use, as the font service names it (not its generic aliases).
TStringDynArray InstalledFontFamilies();

// Whether the family names a face: installed, or mapped onto an installed face by the font configuration (as
// "Courier New" onto Liberation Mono). CSS's generic names ("monospace", "serif", ...) do not count.
bool FontFamilyResolves(const String& AFamily);

// Design units of a face: the em square and the parts of a line.
struct TFontDesignMetrics {
    float UnitsPerEm = 0;
    float LineSpacing = 0; // ascent + descent + line gap
    float Descent = 0;
};

// The metrics of the face a family and style resolve to; all zero when none resolves.
TFontDesignMetrics FontDesignMetrics(const String& AFamily, TFontStyles AStyle);
