// The main window's share rules without any widget: which tab takes over when a share tab goes, the open
// dialog's filter for the meeting's share features, and the files a share cannot take.
#pragma once

#include <functional>

#include "platform/rtl/SysUtils.h"

// The tab selected when the active tab at lIndex is deleted: the one before it when that is a share tab, else
// the one after it when that is a share tab, else the welcome tab (0). lIsShareTab answers for an index that
// exists.
int NextShareTabAfterDelete(int lIndex, int lCount, const std::function<bool(int)>& lIsShareTab);

// "Common files|" and the patterns of each kind the meeting lets this user share, in their order.
String ShareFilesFilter(bool lDocuments, bool lPowerPoint, bool lMedia);

// A file of a portable device comes without a folder part.
bool IsPortableDeviceFile(const String& lFileName);
