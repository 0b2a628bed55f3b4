// Block and line layout of the box tree; the operations are the boxes' own (PerformLayout, LayoutBox...).
#pragma once

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

// The width a container lays out at to find a document's natural width; any width of 90999 or more counts as
// unbounded.
constexpr float cHtmlNaturalLayoutWidth = 99999;
