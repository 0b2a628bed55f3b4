// Font styles, declared once for the drawing layer and for the font choices the settings store, so a
// window can use both.
#pragma once

#include <cstdint>

#include "platform/rtl/TSet.h"

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
