// Painting and layout without a display, for tests and tools: Qt's offscreen platform with pinned fonts.
#pragma once

#include <string>

#include "platform/fmx/FMX.Forms.h"

// Once per process: the offscreen platform (unless QT_QPA_PLATFORM names another), the given fontconfig
// file, a private runtime folder, and the application with its main-loop bridge.
void InitOffscreenApplication(const std::string& AFontConfigFile);
// Paints the form at a scene scale into a PNG file; false when it cannot be written.
bool RenderFormToPNG(TCommonCustomForm& AForm, float AScale, const std::string& APath);
