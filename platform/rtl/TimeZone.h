// The class library's abstract time zone (conversions from three virtual operations) and the system's
// time-zone data: Windows zone ids, their IANA zones and one year's transitions, read through ICU.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum TLocalTimeType : uint8_t { lttStandard, lttDaylight, lttAmbiguous, lttInvalid };

VX_DECLARE_EXCEPTION(ELocalTimeInvalid, Exception);

// Raises ELocalTimeInvalid for a local time inside the skipped period.
[[noreturn]] void RaiseLocalTimeInvalid(TDateTime ADateTime);

class TTimeZone : public TObject {
  public:
    // Offset of local time from UTC in seconds (with the saving when daylight, or when ambiguous and forced).
    int64_t GetUtcOffset(TDateTime ADateTime, bool ForceDaylight = false);
    // Raises ELocalTimeInvalid inside the skipped period; an ambiguous time counts as standard unless forced.
    TDateTime ToUniversalTime(TDateTime ADateTime, bool ForceDaylight = false);
    TDateTime ToLocalTime(TDateTime ADateTime);
    String GetDisplayName(TDateTime ADateTime, bool ForceDaylight = false);
    TLocalTimeType GetLocalTimeType(TDateTime ADateTime);
    bool IsStandardTime(TDateTime ADateTime, bool ForceDaylight = false);
    bool IsDaylightTime(TDateTime ADateTime, bool ForceDaylight = false);
    bool IsInvalidTime(TDateTime ADateTime);
    bool IsAmbiguousTime(TDateTime ADateTime);
    virtual String GetID() const = 0;

  protected:
    // Offset and saving in seconds, and the type, of a local time.
    virtual void DoGetOffsetsAndType(TDateTime ADateTime, int64_t& AOffset, int64_t& ADstSave,
                                     TLocalTimeType& AType) = 0;
    virtual String DoGetDisplayName(TDateTime ADateTime, bool ForceDaylight) = 0;
};

// ---------------------------------------------------------------- the system's zone data

// A wall-clock moment of a zone.
struct TZoneWallTime {
    int32_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0; // DayOfWeek 0 = Sunday
    int32_t Hour = 0, Minute = 0, Second = 0;
};

// One year of a zone in the shape of the Windows rules: one standard offset, one saving, and the wall-clock
// times (before the change) at which daylight time starts and ends within the year.
struct TZoneYearRules {
    int32_t RawOffset = 0;  // seconds east of UTC at the start of the year
    int32_t DstSavings = 0; // seconds; 0 when the year has no daylight time
    bool HasStart = false;
    TZoneWallTime Start; // in standard time
    bool HasEnd = false;
    TZoneWallTime End; // in daylight time
};

// The Windows zone ids that the zone data maps, in its own order.
std::vector<String> ZoneDataWindowsIDs();
// The IANA zone of a Windows id (the mapping for the world region); empty when unknown.
String ZoneDataIanaID(const String& WindowsID);
// The Windows id of an IANA zone (aliases resolved); empty when none maps to it.
String ZoneDataWindowsID(const String& IanaID);
// The computer's zone as an IANA id, from TZ or /etc/localtime; empty when it cannot be told.
String ZoneDataHostZone();
// False when the zone is unknown.
bool ZoneDataYearRules(const String& IanaID, int32_t Year, TZoneYearRules& Rules);
// The zone's generic English (United States) name with its city, such as "Central European Time (Berlin)".
String ZoneDataGenericName(const String& IanaID);
// The version of the zone data in use, such as "2022e".
String ZoneDataVersion();
