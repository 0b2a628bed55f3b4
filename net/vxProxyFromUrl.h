// Which proxy one connection takes by its PAC script: the script is fetched once per script URL, kept
// parsed in the PAC engine and asked for each target URL. Request threads and sessions share it under the
// PAC lock.
#pragma once

#include <cstdint>

#include "net/vxSocketTCP.h" // TProxyTypes
#include "platform/rtl/SysUtils.h"

struct TProxyFromUrl {
    TProxyTypes FProxyType = ptNone;
    String FProxyAddress;
    int32_t FProxyPort = 0;
};

// True when the script answered with a usable first entry (kind ptNone for DIRECT).
bool GetProxyFromUrl(const String& lAutoConfigUrl, const String& lUrl, TProxyFromUrl& lProxy);
// The first entry of a PAC answer ("PROXY p1:8080; DIRECT" gives ptTunnel p1 8080); false for an empty
// answer or an unknown keyword.
bool ProxyFromPacAnswer(const String& lAnswer, TProxyFromUrl& lProxy);
// Forgets the cached script and deletes its temporary copy, as when the program ends.
void ResetProxyFromUrlCache();
