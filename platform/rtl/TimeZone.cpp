/*
 * Converts moments between local time and UTC, and reads zone ids, names and yearly daylight rules
 * from ICU. The TTimeZone methods keep no state: they ask the virtual DoGetOffsetsAndType for
 * offset, saving and type, then choose by type. The zone data functions open what they need on
 * each call and report failure as an empty result or false, not by raising. Both year-rule readers
 * walk the transitions around a year and pass each through WallTimeOf with the offset in force
 * before the change. The C library serves only when ICU cannot open the host's own zone.
 */
#include "platform/rtl/TimeZone.h"

#include <ctime>
#include <memory>
#include <string_view>

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/ures.h>

#include "platform/rtl/DateUtils.h"

// ---------------------------------------------------------------- TTimeZone

void RaiseLocalTimeInvalid(TDateTime ADateTime) {
    throw ELocalTimeInvalid(
        Format(u"The given \"%s\" local time is invalid (situated within the missing period prior to DST).",
               {DateTimeToStr(ADateTime)}));
}

int64_t TTimeZone::GetUtcOffset(TDateTime ADateTime, bool ForceDaylight) {
    int64_t offset = 0, save = 0;
    TLocalTimeType type = lttStandard;
    DoGetOffsetsAndType(ADateTime, offset, save, type);
    if (type == lttInvalid) RaiseLocalTimeInvalid(ADateTime);
    // The offset excludes the saving. With offset 3600 and saving 3600, an ambiguous time gives
    // 3600, or 7200 when daylight is forced.
    if (type == lttDaylight || (type == lttAmbiguous && ForceDaylight)) return offset + save;
    return offset;
}

TDateTime TTimeZone::ToUniversalTime(TDateTime ADateTime, bool ForceDaylight) {
    // Local time is UTC plus the offset, hence the minus: 12:00 at offset 3600 becomes 11:00 UTC.
    return IncSecond(ADateTime, -GetUtcOffset(ADateTime, ForceDaylight));
}

TDateTime TTimeZone::ToLocalTime(TDateTime ADateTime) {
    int64_t offset = 0, save = 0;
    TLocalTimeType type = lttStandard;
    // The virtual call expects a local time but gets UTC here, so only its standard offset is
    // used. The second call, on the standard local time, decides the type.
    DoGetOffsetsAndType(ADateTime, offset, save, type);
    TDateTime local = IncSecond(ADateTime, offset);
    DoGetOffsetsAndType(local, offset, save, type);
    // Standard time that falls in the skipped period means daylight time has already begun, so the
    // saving is added instead of raising. With offset and saving of one hour and 02:00 to 03:00
    // skipped, 01:30 UTC becomes 02:30, then 03:30. An ambiguous result stays in standard time.
    if (type == lttDaylight || type == lttInvalid) local = IncSecond(local, save);
    return local;
}

String TTimeZone::GetDisplayName(TDateTime ADateTime, bool ForceDaylight) {
    // Checked first, so that DoGetDisplayName is not asked to name a time that does not exist.
    if (GetLocalTimeType(ADateTime) == lttInvalid) RaiseLocalTimeInvalid(ADateTime);
    return DoGetDisplayName(ADateTime, ForceDaylight);
}

TLocalTimeType TTimeZone::GetLocalTimeType(TDateTime ADateTime) {
    int64_t offset = 0, save = 0;
    TLocalTimeType type = lttStandard;
    DoGetOffsetsAndType(ADateTime, offset, save, type);
    return type;
}

bool TTimeZone::IsStandardTime(TDateTime ADateTime, bool ForceDaylight) {
    const TLocalTimeType type = GetLocalTimeType(ADateTime);
    // For an ambiguous time ForceDaylight makes exactly one of this and IsDaylightTime true; for
    // an invalid time both are false.
    return type == lttStandard || (type == lttAmbiguous && !ForceDaylight);
}

bool TTimeZone::IsDaylightTime(TDateTime ADateTime, bool ForceDaylight) {
    const TLocalTimeType type = GetLocalTimeType(ADateTime);
    return type == lttDaylight || (type == lttAmbiguous && ForceDaylight);
}

bool TTimeZone::IsInvalidTime(TDateTime ADateTime) {
    return GetLocalTimeType(ADateTime) == lttInvalid;
}
bool TTimeZone::IsAmbiguousTime(TDateTime ADateTime) {
    return GetLocalTimeType(ADateTime) == lttAmbiguous;
}

// ---------------------------------------------------------------- zone data

namespace {

constexpr int64_t kMsPerDay = 86400000;

icu::UnicodeString ToIcu(const String& s) {
    return icu::UnicodeString(s.data(), int32_t(s.size()));
}
String FromIcu(const icu::UnicodeString& s) {
    return String(s.getBuffer(), size_t(s.length()));
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last.
    y -= m <= 2;
    // Rounds down for negative years too, which keeps yoe within 0 to 399: year -1 gives era -1
    // and yoe 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days separate 0000-03-01 from 1970-01-01.
    // For 1970-01-01 itself era is 4 and doe 135080, so the result is 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + doe - 719468;
}

TZoneWallTime WallTimeOf(int64_t ms) {
    // Rounds down before 1970 as well, so the rest of the day is not negative: -1 ms gives day -1
    // and 23:59:59.
    int64_t days = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    int64_t rest = (ms - days * kMsPerDay) / 1000;
    TZoneWallTime w;
    // The remainder lies between -6 and 6, and adding 11 makes it positive; day 0 gives 4,
    // Thursday when Sunday is 0.
    w.DayOfWeek = int32_t(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing. The last term matters on the final day of an era:
    // doe 146096 would otherwise give year 400 instead of 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    w.Day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    w.Month = int32_t(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March-based year, so Month must be set before this line.
    w.Year = int32_t(yoe + era * 400 + (w.Month <= 2));
    w.Hour = int32_t(rest / 3600);
    w.Minute = int32_t(rest / 60 % 60);
    w.Second = int32_t(rest % 60);
    return w;
}

std::unique_ptr<icu::TimeZone> OpenZone(const String& IanaID) {
    if (IanaID.empty()) return nullptr;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(ToIcu(IanaID)));
    // ICU answers an id it does not know with its unknown zone, which behaves like GMT; without
    // this check a misspelt id would pass for a real zone.
    if (!tz || *tz == icu::TimeZone::getUnknown()) return nullptr;
    return tz;
}

} // namespace

std::vector<String> ZoneDataWindowsIDs() {
    std::vector<String> ids;
    UErrorCode status = U_ZERO_ERROR;
    UResourceBundle* zones = ures_openDirect(nullptr, "windowsZones", &status);
    UResourceBundle* map = ures_getByKey(zones, "mapTimezones", nullptr, &status);
    // ICU calls do nothing once status holds a failure, so the two opens need no checks of their
    // own. A failure midway returns the ids read so far.
    while (U_SUCCESS(status) && ures_hasNext(map)) {
        UResourceBundle* entry = ures_getNextResource(map, nullptr, &status);
        if (U_SUCCESS(status)) ids.push_back(StrFromAscii(ures_getKey(entry)));
        ures_close(entry);
    }
    ures_close(map);
    ures_close(zones);
    return ids;
}

String ZoneDataIanaID(const String& WindowsID) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id;
    // An id without a mapping is no error to ICU: it leaves the result empty, as getWindowsID does
    // below.
    icu::TimeZone::getIDForWindowsID(ToIcu(WindowsID), nullptr, id, status);
    return U_SUCCESS(status) ? FromIcu(id) : String();
}

String ZoneDataWindowsID(const String& IanaID) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id;
    icu::TimeZone::getWindowsID(ToIcu(IanaID), id, status);
    return U_SUCCESS(status) ? FromIcu(id) : String();
}

namespace {

// The offset east of UTC, in seconds, and the daylight flag that the C library gives a moment.
void LibcOffsetAt(time_t at, long& offset, bool& daylight) {
    struct tm t;
    localtime_r(&at, &t);
    offset = t.tm_gmtoff;
    // A negative flag means the C library cannot tell; it counts as standard time.
    daylight = t.tm_isdst > 0;
}

// One year of the process's own zone (TZ as the C library reads it), for zones the zone data does not know
// such as POSIX rules ("CET-1CEST,M3.5.0,M10.5.0/3").
bool LibcYearRules(int32_t Year, TZoneYearRules& Rules) {
    // localtime_r is not required to read TZ itself. Rules must arrive freshly reset, because
    // HasStart is tested below before it is set.
    tzset();
    const time_t yearStart = time_t(DaysFromCivil(Year, 1, 1) * 86400);
    const time_t yearEnd = time_t(DaysFromCivil(Year + 1, 1, 1) * 86400);
    long offset = 0;
    bool daylight = false;
    LibcOffsetAt(yearStart, offset, daylight);
    // Kept apart because the loop overwrites offset and daylight.
    const long startOffset = offset;
    const bool startDaylight = daylight;
    // Transitions are collected by the wall-clock year in which they happen, so search a little wider.
    constexpr time_t kStep = 6 * 3600; // no zone changes twice within six hours
    for (time_t at = yearStart - 2 * 86400; at < yearEnd + 2 * 86400; at += kStep) {
        long nextOffset = 0;
        bool nextDaylight = false;
        LibcOffsetAt(at + kStep, nextOffset, nextDaylight);
        LibcOffsetAt(at, offset, daylight);
        if (nextOffset == offset && nextDaylight == daylight) continue;
        time_t lo = at, hi = at + kStep; // the change lies in (lo, hi]
        // Halves the six hours, in about 15 rounds, with lo keeping the old state. At the end hi
        // is the first second of the new one.
        while (hi - lo > 1) {
            const time_t mid = lo + (hi - lo) / 2;
            long o = 0;
            bool d = false;
            LibcOffsetAt(mid, o, d);
            (o == offset && d == daylight ? lo : hi) = mid;
        }
        // Uses the offset before the change: a change at 01:00 UTC with an old offset of 3600 is
        // recorded as 02:00.
        const TZoneWallTime wall = WallTimeOf((int64_t(hi) + offset) * 1000);
        if (wall.Year != Year) continue;
        // The first start in the year is kept, while a later end replaces an earlier one.
        if (!daylight && nextDaylight && !Rules.HasStart) {
            Rules.HasStart = true;
            Rules.Start = wall;
            Rules.DstSavings = int32_t(nextOffset - offset);
        } else if (daylight && !nextDaylight) {
            Rules.HasEnd = true;
            Rules.End = wall;
            // When the end comes first, as in the southern hemisphere, or stands alone, it
            // supplies the saving; a start found later overwrites it.
            if (!Rules.HasStart) Rules.DstSavings = int32_t(offset - nextOffset);
        }
    }
    // A year that opens in daylight time has the saving in its first offset: 39600 with a saving
    // of 3600 gives a standard offset of 36000.
    if (startDaylight && (Rules.HasStart || Rules.HasEnd))
        Rules.RawOffset = int32_t(startOffset) - Rules.DstSavings;
    else
        Rules.RawOffset = int32_t(startOffset); // also a year without changes: what holds all year
    return true;
}

} // namespace

String ZoneDataHostZone() {
    // TZ rules over the system's zone file, as in the C library; an empty TZ is UTC.
    if (const char* tz = getenv("TZ")) {
        std::string_view name(tz);
        // TZ may carry a leading colon, as in ":Europe/Berlin"; the name behind it is what ICU can
        // look up.
        if (!name.empty() && name.front() == ':') name.remove_prefix(1);
        if (name.empty()) return u"UTC";
        return UTF8Decode(name);
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    if (!host || *host == icu::TimeZone::getUnknown()) return {};
    icu::UnicodeString id;
    host->getID(id);
    return FromIcu(id);
}

bool ZoneDataYearRules(const String& IanaID, int32_t Year, TZoneYearRules& Rules) {
    Rules = TZoneYearRules{};
    std::unique_ptr<icu::TimeZone> tz = OpenZone(IanaID);
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(tz.get());
    // The C library knows only the process's own zone, so it may answer only for the host's id.
    // This is also the path for a TZ holding a POSIX rule, which ICU cannot open.
    if (!basic) return !IanaID.empty() && IanaID == ZoneDataHostZone() && LibcYearRules(Year, Rules);
    const int64_t yearStart = DaysFromCivil(Year, 1, 1) * kMsPerDay;
    const int64_t yearEnd = DaysFromCivil(Year + 1, 1, 1) * kMsPerDay;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    // ICU gives the standard offset and the saving separately, in milliseconds, so a year opening
    // in daylight time needs no subtraction here.
    basic->getOffset(UDate(yearStart), false, raw, dst, status);
    if (U_FAILURE(status)) return false;
    Rules.RawOffset = raw / 1000;

    // Transitions are collected by the wall-clock year in which they happen, so search a little wider.
    UDate at = UDate(yearStart - 2 * kMsPerDay);
    icu::TimeZoneTransition tr;
    bool any = false;
    while (basic->getNextTransition(at, false, tr) && tr.getTime() < UDate(yearEnd + 2 * kMsPerDay)) {
        // The search excludes its starting moment, so moving it to this transition makes the loop
        // advance.
        at = tr.getTime();
        const icu::TimeZoneRule* from = tr.getFrom();
        const icu::TimeZoneRule* to = tr.getTo();
        const TZoneWallTime wall = WallTimeOf(int64_t(tr.getTime()) + from->getRawOffset() + from->getDSTSavings());
        if (wall.Year != Year) continue;
        // Set for a change of the standard offset alone too, which neither branch below records.
        any = true;
        if (from->getDSTSavings() == 0 && to->getDSTSavings() != 0 && !Rules.HasStart) {
            Rules.HasStart = true;
            Rules.Start = wall;
            Rules.DstSavings = to->getDSTSavings() / 1000;
        } else if (from->getDSTSavings() != 0 && to->getDSTSavings() == 0) {
            Rules.HasEnd = true;
            Rules.End = wall;
            if (!Rules.HasStart) Rules.DstSavings = from->getDSTSavings() / 1000;
        }
    }
    // A year without changes keeps whatever offset holds all year as its standard offset.
    if (!any && dst != 0) Rules.RawOffset = (raw + dst) / 1000;
    return true;
}

String ZoneDataGenericName(const String& IanaID) {
    std::unique_ptr<icu::TimeZone> tz = OpenZone(IanaID);
    if (!tz) return {};
    const icu::Locale enUS("en", "US");
    icu::UnicodeString generic;
    tz->getDisplayName(false, icu::TimeZone::LONG_GENERIC, enUS, generic);
    String name = FromIcu(generic);
    // These zones are fixed offsets from UTC and have no city to add.
    if (StartsStr(u"Etc/", IanaID)) return name;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> names(icu::TimeZoneNames::createInstance(enUS, status));
    if (U_FAILURE(status) || !names) return name;
    icu::UnicodeString canonical, city;
    // City names are looked up by canonical id, so an alias is resolved first. If any step fails,
    // the name is returned without a city.
    icu::TimeZone::getCanonicalID(ToIcu(IanaID), canonical, status);
    if (U_SUCCESS(status)) names->getExemplarLocationName(canonical, city);
    if (!city.isEmpty()) name += u" (" + FromIcu(city) + u")";
    return name;
}

String ZoneDataVersion() {
    UErrorCode status = U_ZERO_ERROR;
    const char* v = icu::TimeZone::getTZDataVersion(status);
    return U_SUCCESS(status) && v ? StrFromAscii(v) : String();
}
