// What the attendee panel shows about another participant's computer and connection: the texts of the
// system and connection ratings and of the facts the participant's client reported about its computer.
// Texts come back translated.
#pragma once

#include <cstdint>

#include "common/vxCommonSystem.h"
#include "platform/rtl/SysUtils.h"

enum TvxOperatingSystemType : uint8_t; // common/vxCommonSysInfo.h
class TvxSystemInformation;

struct TUserSystemInfo {
    int32_t CpuRating = -1;
    int32_t ConnectionRating = -1;
    String SystemRatingText;
    String ConnectionRatingText;
    String VersionText;
    String OSText;
    TvxOperatingSystemType OSType{};
    String CpuText;
    String MemoryText;
    String DisplayResolutionText;
    String ConnectionText;
    String IntegrityText;
    String ProductText;
};

// "The system is rated 3 out of 5 bars."
String SystemRatingText(int32_t lRating);
// "The connection is currently rated 4 out of 5 bars."
String ConnectionRatingText(int32_t lRating);
// 933 MHz: "933Mhz"; 2400 MHz: "2.4Ghz".
String CpuSpeedText(int32_t lMhz);
// "1024MB of 8192MB" (free of total) when the free memory is known, else "8192MB"; whole mebibytes.
String MemoryText(int64_t lTotalBytes, int64_t lFreeBytes);
String IntegrityLevelText(TvxIntegrityLevel lLevel);

// The texts of a participant's report; the connection facts and this client's version come from outside.
TUserSystemInfo UserSystemInfoOf(TvxSystemInformation& lInfo, int32_t lConnectionRating, const String& lConnection,
                                 const String& lClientVersion);
