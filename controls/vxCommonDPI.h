// What fixes the windows' look before the first form: DPI awareness, the system font service, the
// choice of the style file, and the text registrations of the GDI+ canvas (which this layer has not).
#pragma once

#include <functional>
#include <vector>

#include "platform/fmx/FMX.Platform.Services.h"

// Whether the system scales the program's windows itself (it does not: the layer follows each screen's
// scale).
bool IsProcessDpiUnaware();

class TvxSystemFontService : public IFMXSystemFontService {
  public:
    String GetDefaultFontFamilyName() override { return u"Segoe UI"; }
    float GetDefaultFontSize() override { return 12; }
};

// Replaces the system font service: controls without a font of their own use "Segoe UI" 12, which the
// font system maps to an installed face.
void InstallSystemFontService();
// The installed face that the default family comes out as.
String GetSystemFontFace();

class TvxStyleManager {
  public:
    // The style file for a system version (the version rule of the original systems).
    static String GetStyleFileName(uint32_t lMajor, uint32_t lMinor);
    // The style file for this system.
    static String GetStyleFileName();
    // Loads the file's style into the style built into the program, object by object, and makes the
    // result the application's style; false (and nothing changed) when either cannot be loaded.
    static bool SetStyleFromSystemDefaultMergedFile(const String& FileName);
    // Applies the style file with the layer's style loader; false when it cannot be loaded.
    static bool SetStyleFromFile(const String& FileName);

    // The loader of style files (the layer's style manager unless replaced; null restores it).
    using TStyleFileLoader = std::function<bool(const String& lFileName)>;
    static void SetStyleFileLoader(TStyleFileLoader lLoader);
};

// The GDI+ canvas's text registrations: this layer draws text with Qt, so they take no effect.
void RegisterGdiPlusEditTextControls(const std::vector<TFmxObject*>& lControls);
void RegisterGdiPlusOpaqueTextForm(TCommonCustomForm* lForm);
