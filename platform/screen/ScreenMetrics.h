// The primary screen's size in pixels and its vertical resolution in dots per inch.
#pragma once

// False (all zero) without a display.
bool GetPrimaryScreenMetrics(int& lWidth, int& lHeight, int& lDpi);
