/*
 * Installs the font service, then calls vxPlatform, and last applies a style file if one sits in
 * the program's own folder.
 */
#include "contacts/views/LQ.Platform.h"

#include "controls/FMX.vxPlatform.h"
#include "controls/vxCommonDPI.h"
#include "platform/rtl/SysUtils.h"

void InitializeLQPlatform() {
    InstallSystemFontService();
    vxPlatform();
    // A missing style file leaves the built-in style.
    const String styleFile = ExtractFilePath(ParamStr(0)) + TvxStyleManager::GetStyleFileName();
    if (FileExists(styleFile)) TvxStyleManager::SetStyleFromFile(styleFile);
}
