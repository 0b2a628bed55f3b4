/*
 * Builds Windows-style zone records from the system's zone data and uses them to convert
 * date-times between UTC and named zones. The picker makes one zone object per Windows id and
 * hands it to the list, which keeps it and remembers the computer's own zone. To convert, a zone
 * takes the date's year, gets that year's offsets and change moments from a cache, and classifies
 * the local time against them. The free functions and the date-time class reach zones through one
 * process-wide list, built under a lock on first use and gone at program end. A zero date-time
 * stands for "none" throughout, and is also the answer when no list or zone is found.
 */
#include "common/vxCommonTimeZone.h"

#include <algorithm>

#include "common/vxLog.h"
#include "platform/rtl/DateUtils.h"

// ---------------------------------------------------------------- names

void SetZoneName(Char (&Target)[32], const String& Name) {
    const size_t n = SafeCutLength(Name, 31);
    // Clearing the whole array first removes the rest of a longer old name and leaves the
    // terminating zero after at most 31 units.
    std::fill(std::begin(Target), std::end(Target), Char(0));
    std::copy_n(Name.begin(), n, Target);
}

String ZoneName(const Char (&Source)[32]) {
    size_t n = 0;
    // The bound comes first, so an array filled to the end without a zero is read as 32 units and
    // no further.
    while (n < 32 && Source[n])
        ++n;
    return String(Source, n);
}

// ---------------------------------------------------------------- rules

namespace {

constexpr int32_t cFirstRuleYear = 1602; // what the Windows rules can describe
constexpr int32_t cLastRuleYear = 30827;

bool SameSystemTime(const TSystemTime& a, const TSystemTime& b) {
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == b.wMilliseconds;
}

int32_t YearOf(TDateTime T) {
    int y = 0, m = 0, d = 0;
    DecodeDate(T, y, m, d);
    return y;
}

// Turns one year's dated change into a yearly rule; wYear stays 0, which marks the rule as
// recurring.
TSystemTime RuleOf(const TZoneWallTime& w) {
    TSystemTime r;
    r.wMonth = uint16_t(w.Month);
    r.wDayOfWeek = uint16_t(w.DayOfWeek);
    // A day with no same weekday after it in the month becomes 5, "the last". In a 31-day month,
    // day 25 gives 32 > 31 and so 5, while day 8 gives 7 / 7 + 1 = 2.
    r.wDay = uint16_t(w.Day + 7 > DaysInAMonth(w.Year, w.Month) ? 5 : (w.Day - 1) / 7 + 1);
    r.wHour = uint16_t(w.Hour);
    r.wMinute = uint16_t(w.Minute);
    r.wSecond = uint16_t(w.Second);
    return r;
}

String OffsetText(int32_t Bias) {
    if (Bias == 0) return u"(UTC)";
    // Bias counts minutes west, the text shows the offset east: -60 gives (UTC+01:00) and 210
    // gives (UTC-03:30). The sign is split off first so that the hours and minutes are both taken
    // from a positive number.
    const int32_t east = -Bias;
    const int32_t a = east < 0 ? -east : east;
    return Format(u"(UTC%s%.2d:%.2d)", {east < 0 ? u"-" : u"+", a / 60, a % 60});
}

} // namespace

TDateTime TransitionDate(int32_t Year, const TSystemTime& Rule) {
    if (Rule.wMonth == 0 && Rule.wDayOfWeek == 0 && Rule.wDay == 0) return TDateTime();
    TDateTime d;
    if (Rule.wMonth > 12 || Rule.wDayOfWeek > 6 || !TryEncodeDate(Year, Rule.wMonth, 1, d)) return TDateTime();
    // DayOfWeek counts from 1 for Sunday, the rule from 0. If the 1st is a Wednesday and the rule
    // wants Sunday, (0 - 3 + 7) % 7 = 4 days lead to the 5th; adding 7 keeps the remainder from
    // going negative.
    d += (int(Rule.wDayOfWeek) - (DayOfWeek(d) - 1) + 7) % 7;
    // Occurrence 1 adds nothing and 5 adds 28 days, which can run past the month's end: from the
    // 5th it reaches day 33.
    d += 7 * (std::clamp<int>(Rule.wDay, 1, 5) - 1);
    while (d > TDateTime()) {
        int y = 0, m = 0, day = 0;
        DecodeDate(d, y, m, day);
        if (m == Rule.wMonth) break;
        d -= 7;
    }
    return d + (Rule.wHour * 3600.0 + Rule.wMinute * 60.0 + Rule.wSecond) / SecsPerDay;
}

// The start is given in standard wall time and the end in daylight wall time, so the skipped hour
// lies after the start and the repeated hour before the end. These two are tested before the plain
// season.
TLocalTimeType ClassifyLocalTime(TDateTime T, const TvxTimeZone::TYearlyChanges& Changes) {
    // The offsets are in seconds, the comparisons below in milliseconds.
    const int64_t d = (Changes.FBiasWithDST - Changes.FBias) * 1000;
    if (d == 0) return lttStandard;
    // 0 stands for "no such change": it opens no skipped or repeated hour at the start of the day count.
    const bool hasStart = Changes.FStartOfDST != TDateTime(), hasEnd = Changes.FEndOfDST != TDateTime();
    const int64_t t = DateTimeToMilliseconds(T);
    const int64_t s = DateTimeToMilliseconds(Changes.FStartOfDST);
    const int64_t e = DateTimeToMilliseconds(Changes.FEndOfDST);
    if (d > 0) {
        // With a start at 02:00 and a saving of one hour, 02:00 up to but not including 03:00
        // never shows on the clock.
        if (hasStart && s <= t && t < s + d) return lttInvalid;
        // With an end at 03:00, the times from 02:00 up to 03:00 occur twice.
        if (hasEnd && e - d <= t && t < e) return lttAmbiguous;
    } else {
        if (hasStart && s + d <= t && t < s) return lttInvalid;
        if (hasEnd && e <= t && t < e - d) return lttAmbiguous;
    }
    // Start before end is the northern pattern, with daylight time in the middle of the year. A
    // year with only an end also lands here, since its missing start is the zero date: later dates
    // up to the end are daylight time.
    if (s < e) return (s <= t && t < e) ? lttDaylight : lttStandard;
    // Start after end is the southern pattern: daylight time covers both ends of the year, hence
    // "or" in place of "and".
    if (s > e) return (t >= s || t < e) ? lttDaylight : lttStandard;
    return lttStandard;
}

bool SameTimeZoneInformation(const TTimeZoneInformation& Computer, const TTimeZoneInformation& Zone, uint32_t Answer) {
    const bool sameName = ZoneName(Computer.StandardName) == ZoneName(Zone.StandardName);
    switch (Answer) {
    // A computer zone without season changes has no rules to compare, so the bias and the standard
    // name decide.
    case TIME_ZONE_ID_UNKNOWN:
        return Computer.Bias == Zone.Bias && sameName;
    case TIME_ZONE_ID_STANDARD:
    case TIME_ZONE_ID_DAYLIGHT:
        return Computer.Bias == Zone.Bias && Computer.StandardBias == Zone.StandardBias &&
               Computer.DaylightBias == Zone.DaylightBias && SameSystemTime(Computer.StandardDate, Zone.StandardDate) &&
               SameSystemTime(Computer.DaylightDate, Zone.DaylightDate) && sameName;
    // After a failed query no zone counts as the computer's.
    default:
        return false;
    }
}

// ---------------------------------------------------------------- TvxTimeZone

TvxTimeZone::TvxTimeZone(const TTimeZoneInformation& ATZ) : FID(ZoneName(ATZ.StandardName)), FTZ(ATZ) {}

TvxTimeZone::TvxTimeZone(const TTimeZoneInformation& ATZ, const String& AZoneDataID)
    : FID(ZoneName(ATZ.StandardName)), FTZ(ATZ), FZoneDataID(AZoneDataID) {}

TvxTimeZone::TYearlyChanges TvxTimeZone::ComputeYearlyChanges(const TTimeZoneInformation& ATZ, int32_t Year) {
    TYearlyChanges c;
    if (Year < cFirstRuleYear || Year > cLastRuleYear) return c;
    c.FEndOfDST = TransitionDate(Year, ATZ.StandardDate);
    c.FStartOfDST = TransitionDate(Year, ATZ.DaylightDate);
    // Minutes to add for UTC become seconds east of UTC: a Bias of -60 gives 3600, and with a
    // DaylightBias of -60 the line below gives 7200. Widening to 64 bits comes before the sum.
    c.FBias = -(int64_t(ATZ.Bias) + ATZ.StandardBias) * 60;
    c.FBiasWithDST = -(int64_t(ATZ.Bias) + ATZ.DaylightBias) * 60;
    c.FName = ZoneName(ATZ.StandardName);
    c.FDSTName = ZoneName(ATZ.DaylightName);
    return c;
}

TvxTimeZone::TYearlyChanges TvxTimeZone::ComputeYearlyChanges(uint16_t Year) const {
    TTimeZoneInformation tz;
    // The zone data is asked first, so that past years get their own rules. If it has no answer,
    // the fixed record passed to the constructor serves for the year. The id goes along because
    // the season names are made from it.
    if (!FZoneDataID.empty() && Year >= cFirstRuleYear && Year <= cLastRuleYear &&
        TvxTimeZonePicker::ReadZoneInformation(FID, FZoneDataID, Year, tz))
        return ComputeYearlyChanges(tz, Year);
    return ComputeYearlyChanges(FTZ, Year);
}

TvxTimeZone::TYearlyChanges TvxTimeZone::GetYearlyChanges(uint16_t Year) {
    // The lock also covers the computation, so two threads cannot work out the same year twice.
    // The entry is returned as a copy, usable after the lock is released. Cached names come from
    // the id at that time, so SetID belongs before the first use.
    std::lock_guard<std::mutex> guard(FYearlyCacheLock);
    auto it = FYearlyCache.find(Year);
    if (it == FYearlyCache.end()) it = FYearlyCache.emplace(Year, ComputeYearlyChanges(Year)).first;
    return it->second;
}

void TvxTimeZone::DoGetOffsetsAndType(TDateTime ADateTime, int64_t& AOffset, int64_t& ADstSave, TLocalTimeType& AType) {
    const int32_t year = YearOf(ADateTime);
    // Clamping before the cast keeps an odd year from wrapping into a valid one. Both limits lie
    // outside the rule years and give zero offsets.
    const TYearlyChanges c = GetYearlyChanges(uint16_t(std::clamp(year, 0, 65535)));
    AOffset = c.FBias;
    ADstSave = c.FBiasWithDST - c.FBias;
    AType = ClassifyLocalTime(ADateTime, c);
}

String TvxTimeZone::DoGetDisplayName(TDateTime, bool) {
    return FDisplayName;
}

String TvxTimeZone::AdjustedDisplayName() {
    const TDateTime now = ToLocalTime(NowUTCDateTime());
    const TLocalTimeType type = GetLocalTimeType(now);
    if (type == lttInvalid) RaiseLocalTimeInvalid(now);
    const TYearlyChanges c = GetYearlyChanges(uint16_t(YearOf(now)));
    return type == lttDaylight ? c.FDSTName : c.FName;
}

bool TvxTimeZone::IsLocalTZ() const {
    return FID == GetLocalTimeZoneID();
}

// ---------------------------------------------------------------- picker

bool TvxTimeZonePicker::ReadZoneInformation(const String& WindowsID, const String& IanaID, int32_t Year,
                                            TTimeZoneInformation& TZ) {
    TZoneYearRules rules;
    // TZ is left untouched on failure, because it is reset only after this check.
    if (!ZoneDataYearRules(IanaID, Year, rules)) return false;
    TZ = TTimeZoneInformation{};
    // Seconds east become minutes west: 3600 gives -60.
    TZ.Bias = -rules.RawOffset / 60;
    // Windows names the seasons after the key: "W. Europe Standard Time", "W. Europe Daylight Time".
    SetZoneName(TZ.StandardName, WindowsID);
    // An id without the word "Standard" gets the same name for both seasons.
    SetZoneName(TZ.DaylightName, StringReplace(WindowsID, u"Standard", u"Daylight", 0));
    if (rules.HasStart) TZ.DaylightDate = RuleOf(rules.Start);
    if (rules.HasEnd) TZ.StandardDate = RuleOf(rules.End);
    // A saving of 3600 seconds gives -60. StandardBias stays 0, so Bias alone gives the standard
    // offset.
    if (rules.HasStart || rules.HasEnd) TZ.DaylightBias = -rules.DstSavings / 60;
    return true;
}

uint32_t TvxTimeZonePicker::GetTimeZoneInformation(TTimeZoneInformation& TZ) {
    TZ = TTimeZoneInformation{};
    const String host = ZoneDataHostZone();
    if (host.empty()) return TIME_ZONE_ID_INVALID;
    String id = ZoneDataWindowsID(host);
    // A host zone with no Windows id goes by its own name, so the record still has names to
    // compare.
    if (id.empty()) id = host;
    if (!ReadZoneInformation(id, host, YearOf(NowUTCDateTime()), TZ)) {
        TZ = TTimeZoneInformation{};
        return TIME_ZONE_ID_INVALID;
    }
    // No rule in either season means there is no daylight question to ask.
    if (TZ.DaylightDate.wMonth == 0 && TZ.StandardDate.wMonth == 0) return TIME_ZONE_ID_UNKNOWN;
    // The record alone does not say which season it is now, so a temporary zone classifies the
    // present moment.
    TvxTimeZone zone(TZ, host);
    return zone.IsDaylightTime(zone.ToLocalTime(NowUTCDateTime())) ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

void TvxTimeZonePicker::PickupTimeZones(const TAddTimeZoneProc& AddZone) {
    TTimeZoneInformation computer;
    // The computer's record is read once, before the loop, so every zone is compared with the same
    // answer.
    const uint32_t answer = GetTimeZoneInformation(computer);
    const int32_t year = YearOf(NowUTCDateTime());
    bool anyLocal = false;
    for (const String& id : ZoneDataWindowsIDs()) {
        const String iana = ZoneDataIanaID(id);
        TTimeZoneInformation tz;
        if (!ReadZoneInformation(id, iana, year, tz)) continue;
        auto zone = std::make_unique<TvxTimeZone>(tz, iana);
        // The constructor took the id from the standard name, which is cut to 31 units; this
        // restores the full id.
        zone->SetID(id);
        zone->SetDisplayName(OffsetText(tz.Bias) + u" " + ZoneDataGenericName(iana));
        const bool local = SameTimeZoneInformation(computer, tz, answer);
        if (local) anyLocal = true;
        // Ownership passes with release, so the receiver must keep or free the zone. Without a
        // receiver the unique_ptr frees it.
        if (AddZone) AddZone(zone.release(), local);
    }
    // A computer zone that no Windows zone matches (TZ=CET, or POSIX rules) is listed under its own name.
    const String host = ZoneDataHostZone();
    // With no match the computer's zone still has to be in the list, or the local conversions
    // would find no zone.
    if (anyLocal || answer == TIME_ZONE_ID_INVALID || host.empty()) return;
    auto zone = std::make_unique<TvxTimeZone>(computer, host);
    zone->SetID(host);
    const String generic = ZoneDataGenericName(host);
    zone->SetDisplayName(OffsetText(computer.Bias) + u" " + (generic.empty() ? host : generic));
    if (AddZone) AddZone(zone.release(), true);
}

// ---------------------------------------------------------------- list

TvxTimeZones::TvxTimeZones()
    : FTZStrings(std::make_unique<TStringList>(true)), FTZPicker(std::make_unique<TvxTimeZonePicker>()) {
    // Case and sorting are set before the zones are loaded, because Find searches by the list's
    // order and AddZone relies on it to spot duplicates.
    FTZStrings->SetCaseSensitive(false);
    FTZStrings->SetSorted(true);
    Reload();
}

TvxTimeZones::~TvxTimeZones() {
    Clear();
}

void TvxTimeZones::Reload() {
    Clear();
    FTZPicker->PickupTimeZones(MakeMethod(this, &TvxTimeZones::AddZone));
}

void TvxTimeZones::Clear() {
    // The plain pointer is dropped before the list frees its zones. Pointers that callers got
    // earlier from GetItem or GetTZInfo do not survive Clear or Reload.
    FLocalTZInfo = nullptr;
    FLocalTZ.clear();
    FTZStrings->Clear();
}

void TvxTimeZones::AddZone(TvxTimeZone* Zone, bool IsLocal) {
    if (!Zone) return;
    int index = 0;
    if (FTZStrings->Find(Zone->GetID(), index)) {
        // The newcomer is freed at the end of this block, and Zone then points to the one already
        // listed, so the local mark below never lands on a freed object.
        std::unique_ptr<TvxTimeZone> duplicate(Zone);
        Zone = GetItem(index);
    } else {
        FTZStrings->AddObject(Zone->GetID(), Zone);
    }
    if (IsLocal) {
        FLocalTZ = Zone->GetID();
        FLocalTZInfo = Zone;
    }
}

int32_t TvxTimeZones::Count() const {
    return FTZStrings->GetCount();
}

TvxTimeZone* TvxTimeZones::GetItem(int32_t Index) const {
    return static_cast<TvxTimeZone*>(FTZStrings->GetObject(Index));
}

TvxTimeZone* TvxTimeZones::GetTZInfo(const String& ID) const {
    int index = 0;
    return FTZStrings->Find(ID, index) ? GetItem(index) : nullptr;
}

// ---------------------------------------------------------------- the process-wide list

namespace {

struct TTimeZonesUnit {
    std::mutex Lock;
    std::unique_ptr<TvxTimeZones> List;
    // Keeps vxTimeZones from building a new list after the shutdown has taken the old one.
    bool Ended = false;
};

// Never destroyed, so that a late caller during the program's end finds it and gets no list.
TTimeZonesUnit& TimeZonesUnit() {
    static TTimeZonesUnit* unit = new TTimeZonesUnit;
    return *unit;
}

// The unit's end: the global is cleared before the zones are freed.
struct TTimeZonesShutdown {
    ~TTimeZonesShutdown() {
        TTimeZonesUnit& unit = TimeZonesUnit();
        // Declared before the guard and so destroyed after it: the zones are freed once the lock
        // is open again.
        std::unique_ptr<TvxTimeZones> list;
        std::lock_guard<std::mutex> guard(unit.Lock);
        unit.Ended = true;
        list = std::move(unit.List);
    }
} gTimeZonesShutdown;

} // namespace

TvxTimeZones* vxTimeZones() {
    TTimeZonesUnit& unit = TimeZonesUnit();
    std::lock_guard<std::mutex> guard(unit.Lock);
    // The list is built with the lock held, and std::mutex is not recursive. Nothing run by the
    // list's constructor may therefore call this function, GetLocalTimeZoneID or IsLocalTZ.
    if (!unit.List && !unit.Ended) unit.List = std::make_unique<TvxTimeZones>();
    // The unit keeps ownership; callers must not delete the list or use it past the shutdown.
    return unit.List.get();
}

String GetLocalTimeZoneID() {
    TvxTimeZones* list = vxTimeZones();
    return list ? list->GetLocalTZ() : String();
}

TDateTime UTCToLocalTime(TDateTime UTC) {
    TvxTimeZones* list = vxTimeZones();
    TvxTimeZone* zone = list ? list->GetLocalTZInfo() : nullptr;
    return zone ? zone->ToLocalTime(UTC) : TDateTime();
}

TDateTime LocalTimeToUTC(TDateTime Local) {
    TvxTimeZones* list = vxTimeZones();
    TvxTimeZone* zone = list ? list->GetLocalTZInfo() : nullptr;
    return zone ? zone->ToUniversalTime(Local) : TDateTime();
}

TDateTime UTCToZoneTime(const String& ZoneID, TDateTime UTC) {
    TvxTimeZones* list = vxTimeZones();
    // An unknown id and an empty one both end in the zero date, without an error.
    TvxTimeZone* zone = list && !ZoneID.empty() ? list->GetTZInfo(ZoneID) : nullptr;
    return zone ? zone->ToLocalTime(UTC) : TDateTime();
}

TDateTime ZoneTimeToUTC(const String& ZoneID, TDateTime Local) {
    TvxTimeZones* list = vxTimeZones();
    TvxTimeZone* zone = list && !ZoneID.empty() ? list->GetTZInfo(ZoneID) : nullptr;
    return zone ? zone->ToUniversalTime(Local) : TDateTime();
}

// ---------------------------------------------------------------- TvxDateTime

namespace {

// A time in the skipped hour is read as if the clocks had not yet changed (standard time), never raised.
TDateTime ToUTCShiftingForward(TvxTimeZone* Zone, TDateTime Local) {
    if (!Zone) return TDateTime();
    if (!Zone->IsInvalidTime(Local)) return Zone->ToUniversalTime(Local);
    // Taking off the standard offset avoids the exception of ToUniversalTime. With an offset of
    // 3600 and a skip from 02:00 to 03:00, 02:30 becomes 01:30 UTC and reads back as 03:30.
    int64_t offset = Zone->GetYearlyChanges(uint16_t(YearOf(Local))).FBias;
    return IncSecond(Local, -offset);
}

// The class library's date range: 1 January 0001 to 31 December 9999.
bool IsValidDateTime(TDateTime T) {
    // The upper bound is excluded, so every time of day on 31 December 9999 still passes.
    return T >= TDateTime(-693593.0) && T < TDateTime(2958466.0);
}

const TFormatSettings& HTTPFormatSettings() {
    // HTTP dates need English day and month names, whatever the user's locale.
    static const TFormatSettings fs = TFormatSettings::EnUS();
    return fs;
}

} // namespace

String TvxDateTime::GetTimeZone() {
    // The handler gets the field itself by reference, so a zone it sets stays stored after the
    // call.
    if (FOnGetTimeZoneEvent) FOnGetTimeZoneEvent(this, FTimeZone);
    return FTimeZone;
}

TDateTime TvxDateTime::GetDateTime() {
    const String zone = GetTimeZone();
    if (zone.empty() || FUTCDateTime == TDateTime()) return TDateTime();
    return UTCToZoneTime(zone, FUTCDateTime);
}

void TvxDateTime::SetDateTime(TDateTime Value) {
    if (Value == TDateTime()) {
        FUTCDateTime = TDateTime();
        return;
    }
    const String zone = GetTimeZone();
    TvxTimeZones* list = vxTimeZones();
    // An empty or unknown zone stores the zero date, which wipes any earlier value.
    FUTCDateTime = ToUTCShiftingForward(list && !zone.empty() ? list->GetTZInfo(zone) : nullptr, Value);
}

TDateTime TvxDateTime::GetLocalDateTime() {
    return Guarded(this, u"GetLocalDateTime", TDateTime(), [&] {
        if (FUTCDateTime == TDateTime() || !IsValidDateTime(FUTCDateTime)) return TDateTime();
        return UTCToLocalTime(FUTCDateTime);
    });
}

void TvxDateTime::SetLocalDateTime(TDateTime Value) {
    if (Value == TDateTime()) {
        FUTCDateTime = TDateTime();
        return;
    }
    TvxTimeZones* list = vxTimeZones();
    FUTCDateTime = ToUTCShiftingForward(list ? list->GetLocalTZInfo() : nullptr, Value);
}

String TvxDateTime::GetHTTPDate() const {
    return Guarded<String>(this, u"GetHTTPDate", {}, [&]() -> String {
        // The stored value is already UTC, so nothing is converted. The colons are quoted because
        // a bare one stands for the format settings' time separator.
        return FormatDateTime(u"ddd, dd mmm yyyy hh\":\"nn\":\"ss \"GMT\"", FUTCDateTime, HTTPFormatSettings());
    });
}

void TvxDateTime::Assign(const TvxDateTime* Source) {
    if (!Source) return;
    // The event handler is not copied; the target keeps its own.
    FUTCDateTime = Source->FUTCDateTime;
    FTimeZone = Source->FTimeZone;
}

bool TvxDateTime::Equals(const TObject* Obj) const {
    // The cast gives null for a null pointer or another type, and both compare as unequal. The
    // zone is ignored: the same UTC moment shown in two zones is equal.
    const auto* other = dynamic_cast<const TvxDateTime*>(Obj);
    return other && other->FUTCDateTime == FUTCDateTime;
}
