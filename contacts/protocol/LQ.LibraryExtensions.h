// Routines of the shared library that only the contact-list program uses: byte and text checks, the
// program's build number, a checked whole-file read, printing, the per-account file names.
#pragma once

#include "common/Shared.DataFolder.h"
#include "common/vxCommonByteUtils.h"
#include "platform/rtl/Types.h"

// Every code unit below 127; true for the empty text.
bool IsPlainAsciiText(const String& lText);
// The installation folder of a component of the product, with a trailing separator, or empty: the current
// user's key "\Software\Halvern\Quorvane\<component>" value "Path", else the machine's, which is then
// copied to the current user's key.
String GetRegisteredProgramPath(const String& lComponentName);
// The build number of the running program's version (0 without one).
int32_t GetExeBuildNumber();
// Empties both; for an existing file, opens it for reading (others may read, not write): on failure the
// system's message goes to lError, else the whole file to lBytes. A missing file leaves both empty.
void ReadFileChecked(const String& lFileName, String& lError, TBytes& lBytes);
// The online manual's topic identifier; empty for a value outside the topics.
inline String HelpTopicId(TManualTopicType lTopic) {
    return GetHelpTopicId(lTopic);
}
// Data folder + account prefix + "_favorites.xml" and the like.
String GetFavoritesFileName();
String GetOidsXtraFileName();
String GetBlobsFileName();
String GetAccountSettingsFileName();
String GetPopupTemplatesFileName();
// In the temporary folder when lUseTempFolder, else in the data folder.
String GetPopupsFileName(bool lUseTempFolder);
// The smallest chat font size.
inline constexpr int32_t MinFontSize() {
    return 8;
}
