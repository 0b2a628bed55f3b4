/*
 * Exercises time zone conversion from the bottom up: zones built from hand-written rules, the
 * process-wide list returned by vxTimeZones(), the local zone chosen through TZ, and TvxDateTime,
 * which holds a UTC value and reads or writes it in a named zone. The rule tests need no zone
 * data, because EuropeanRule and SouthernRule give them complete inputs. Tests of the local zone
 * go through ScopedHostZone, which changes the environment and reloads the shared list, so they
 * must not overlap other users of that list. The zdump test compares the derived yearly rules with
 * the system's zone files.
 */
#include "common/vxCommonTimeZone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/rtl/DateUtils.h"
#include "testing/TestSupport.h"

namespace {

// Builds a recurring date, not a calendar date: wDay holds which occurrence of the weekday is
// meant, and 5 means the last one. Weekdays count from Sunday as 0, so Rule(3, 0, 5, 2) is the
// last Sunday of March at 02:00. Month 0 means there is no transition.
TSystemTime Rule(int Month, int DayOfWeek, int Occurrence, int Hour) {
    TSystemTime r;
    r.wMonth = uint16_t(Month);
    r.wDayOfWeek = uint16_t(DayOfWeek);
    r.wDay = uint16_t(Occurrence);
    r.wHour = uint16_t(Hour);
    return r;
}

// Last Sunday of March 02:00 to the last Sunday of October 03:00, UTC+1 with a 60-minute saving.
TTimeZoneInformation EuropeanRule() {
    TTimeZoneInformation tz;
    // Bias is in minutes and is what must be added to local time to get UTC, so zones east of
    // Greenwich are negative. DaylightBias comes on top: -60 and -60 give -120, an offset of UTC+2
    // in summer.
    tz.Bias = -60;
    SetZoneName(tz.StandardName, u"Test Europe Standard Time");
    SetZoneName(tz.DaylightName, u"Test Europe Daylight Time");
    tz.DaylightDate = Rule(3, 0, 5, 2);
    // Each change is written in the clock time in force just before it. 03:00 here is therefore
    // daylight time, which is 01:00 UTC, the same UTC hour as the March change at 02:00 standard
    // time.
    tz.StandardDate = Rule(10, 0, 5, 3);
    tz.DaylightBias = -60;
    return tz;
}

// UTC+10, daylight from the first Sunday of October 02:00 to the first Sunday of April 03:00.
TTimeZoneInformation SouthernRule() {
    TTimeZoneInformation tz;
    tz.Bias = -600;
    SetZoneName(tz.StandardName, u"Test South Standard Time");
    // The start month is later than the end month, so the daylight period wraps around the year's
    // end instead of lying inside one year.
    tz.DaylightDate = Rule(10, 0, 1, 2);
    tz.StandardDate = Rule(4, 0, 1, 3);
    tz.DaylightBias = -60;
    return tz;
}

TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return EncodeDateTime(y, mo, d, h, mi, s, 0);
}

// Sets TZ for one test and rebuilds the process-wide list under it.
class ScopedHostZone {
  public:
    explicit ScopedHostZone(const char* Zone) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // FHadOld keeps an unset TZ apart from an empty one, since the empty one selects UTC.
        if (const char* old = getenv("TZ")) FOld = old, FHadOld = true;
        setenv("TZ", Zone, 1);
        vxTimeZones()->Reload();
    }
    ~ScopedHostZone() {
        if (FHadOld)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        // The list has to be rebuilt after TZ is restored, or later tests would still see this
        // test's local zone. As a destructor it also runs when a failed ASSERT leaves the test
        // early.
        vxTimeZones()->Reload();
    }

  private:
    std::string FOld;
    bool FHadOld = false;
};

} // namespace

TEST(TimeZoneRules, EuropeanZoneIn2021) {
    TvxTimeZone zone(EuropeanRule());
    EXPECT_EQ(u"Test Europe Standard Time", zone.GetID());
    // Both windows include their start and exclude their end: on 28 March 02:00 is already invalid
    // and 03:00 is daylight, while on 31 October 03:00 is standard again.
    const struct {
        TDateTime Local;
        TLocalTimeType Type;
    } cases[] = {
        {DT(2021, 3, 28, 1, 59, 59), lttStandard}, {DT(2021, 3, 28, 2, 0), lttInvalid},
        {DT(2021, 3, 28, 2, 30), lttInvalid},      {DT(2021, 3, 28, 3, 0), lttDaylight},
        {DT(2021, 7, 1, 12), lttDaylight},         {DT(2021, 10, 31, 1, 59, 59), lttDaylight},
        {DT(2021, 10, 31, 2, 30), lttAmbiguous},   {DT(2021, 10, 31, 3, 0), lttStandard},
        {DT(2021, 12, 1, 12), lttStandard},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Type, zone.GetLocalTimeType(c.Local)) << UTF8Encode(DateTimeToStr(c.Local));

    // Summer subtracts two hours and winter one, so noon becomes 10:00 and 11:00 UTC.
    EXPECT_EQ(DT(2021, 7, 1, 10), zone.ToUniversalTime(DT(2021, 7, 1, 12)));
    EXPECT_EQ(DT(2021, 12, 1, 11), zone.ToUniversalTime(DT(2021, 12, 1, 12)));
    // Ambiguous: standard unless daylight is asked for.
    EXPECT_EQ(DT(2021, 10, 31, 1, 30), zone.ToUniversalTime(DT(2021, 10, 31, 2, 30)));
    // The second argument picks the earlier pass through the repeated hour: 02:30 at UTC+2 is
    // 00:30 UTC, against 01:30 UTC for standard time.
    EXPECT_EQ(DT(2021, 10, 31, 0, 30), zone.ToUniversalTime(DT(2021, 10, 31, 2, 30), true));
    // Caught by hand rather than with EXPECT_THROW because the message is checked too; it quotes
    // the rejected local time.
    try {
        zone.ToUniversalTime(DT(2021, 3, 28, 2, 30));
        FAIL() << "no exception";
    } catch (const ELocalTimeInvalid& E) {
        EXPECT_EQ(u"The given \"3/28/2021 2:30:00 AM\" local time is invalid (situated within the missing period "
                  u"prior to DST).",
                  E.Message());
    }
    // UTC to local across both changes.
    EXPECT_EQ(DT(2021, 3, 28, 1, 59, 59), zone.ToLocalTime(DT(2021, 3, 28, 0, 59, 59)));
    // One second after the previous case the offset grows from one hour to two, so the local clock
    // skips from 01:59:59 to 03:00.
    EXPECT_EQ(DT(2021, 3, 28, 3, 0), zone.ToLocalTime(DT(2021, 3, 28, 1, 0)));
    EXPECT_EQ(DT(2021, 10, 31, 2, 59, 59), zone.ToLocalTime(DT(2021, 10, 31, 0, 59, 59)));
    // The reverse step: 02:59:59 is followed by 02:00, so two UTC hours map to the same local
    // hour. UTC to local never needs a daylight hint, but the way back does.
    EXPECT_EQ(DT(2021, 10, 31, 2, 0), zone.ToLocalTime(DT(2021, 10, 31, 1, 0)));
}

TEST(TimeZoneRules, SouthernHemisphereDaylightSpansTheNewYear) {
    TvxTimeZone zone(SouthernRule());
    // January and December both belong to daylight time although they lie at opposite ends of the
    // year; a plain "between start and end" test would get both wrong.
    EXPECT_TRUE(zone.IsDaylightTime(DT(2021, 1, 1, 12)));
    EXPECT_TRUE(zone.IsStandardTime(DT(2021, 7, 1, 12)));
    EXPECT_TRUE(zone.IsDaylightTime(DT(2021, 12, 31, 12)));
    EXPECT_TRUE(zone.IsInvalidTime(DT(2021, 10, 3, 2, 30)));
    EXPECT_TRUE(zone.IsAmbiguousTime(DT(2021, 4, 4, 2, 30)));
    // The January offset is 10 + 1 hours, so noon is 01:00 UTC; in July it is 10 hours, giving
    // 02:00.
    EXPECT_EQ(DT(2021, 1, 1, 1), zone.ToUniversalTime(DT(2021, 1, 1, 12)));
    EXPECT_EQ(DT(2021, 7, 1, 2), zone.ToUniversalTime(DT(2021, 7, 1, 12)));
}

TEST(TimeZoneRules, TransitionDates) {
    // Occurrences are counted from the first matching weekday. October 2021 starts on a Friday, so
    // its first Sunday is the 3rd; March 2021 starts on a Monday, so its fourth Monday is 1 + 21 =
    // 22.
    const struct {
        TSystemTime Rule;
        int Year;
        TDateTime Expected;
    } cases[] = {
        {Rule(2, 0, 5, 0), 2021, DT(2021, 2, 28)}, // four Sundays: occurrence 5 is the fourth
        {Rule(2, 0, 4, 0), 2021, DT(2021, 2, 28)},
        {Rule(5, 0, 5, 0), 2021, DT(2021, 5, 30)}, // five Sundays
        {Rule(5, 0, 4, 0), 2021, DT(2021, 5, 23)},
        {Rule(3, 0, 2, 2), 2021, DT(2021, 3, 14, 2)},  // second Sunday of March
        {Rule(10, 0, 1, 2), 2021, DT(2021, 10, 3, 2)}, // first Sunday when the month starts on a Friday
        {Rule(3, 1, 4, 0), 2021, DT(2021, 3, 22)},     // fourth Monday
        {Rule(2, 1, 5, 0), 2024, DT(2024, 2, 26)},     // leap February
        {Rule(0, 0, 0, 0), 2021, {}},                  // no transition
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Expected, TransitionDate(c.Year, c.Rule))
            << c.Rule.wMonth << "/" << c.Rule.wDayOfWeek << "/" << c.Rule.wDay;
}

TEST(TimeZoneRules, YearLimits) {
    TvxTimeZone zone(EuropeanRule());
    // The first and last of these years yield an empty record, with no offsets, dates or name,
    // instead of an error. Their neighbours 1602 and 30827 are computed normally.
    for (int year : {1601, 30828}) {
        const TvxTimeZone::TYearlyChanges c = zone.GetYearlyChanges(uint16_t(year));
        EXPECT_EQ(0, c.FBias) << year;
        EXPECT_EQ(0, c.FBiasWithDST) << year;
        EXPECT_EQ(TDateTime(), c.FStartOfDST) << year;
        EXPECT_TRUE(c.FName.empty()) << year;
    }
    // Yearly changes hold offsets in seconds with the opposite sign to Bias: -60 minutes becomes
    // +3600, and with the saving +7200.
    EXPECT_EQ(3600, zone.GetYearlyChanges(1602).FBias);
    EXPECT_EQ(7200, zone.GetYearlyChanges(30827).FBiasWithDST);
    // The empty record carries through to conversion: July 1601 has offset 0 and counts as
    // standard, where July 1602 has two hours.
    EXPECT_EQ(0, zone.GetUtcOffset(DT(1601, 7, 1, 12)));
    EXPECT_TRUE(zone.IsStandardTime(DT(1601, 7, 1, 12)));
    EXPECT_EQ(7200, zone.GetUtcOffset(DT(1602, 7, 1, 12)));
}

TEST(TimeZoneRules, ZoneWithoutTransitionsIsAlwaysStandard) {
    TTimeZoneInformation tz;
    tz.Bias = -540;
    tz.DaylightBias = -60; // Windows records of zones without daylight time often carry a saving anyway
    TvxTimeZone zone(tz);
    // Neither transition date is filled in, so even the zero date must be answered without looking
    // for a change.
    EXPECT_TRUE(zone.IsStandardTime(TDateTime()));
    EXPECT_TRUE(zone.IsStandardTime(DT(2021, 7, 1)));
    // Midnight plus nine hours; 10:00 here would mean the unused saving had been applied.
    EXPECT_EQ(DT(2021, 7, 1, 9), zone.ToLocalTime(DT(2021, 7, 1)));
}

// The third argument selects how much is compared. The standard and daylight modes match for equal
// records, the invalid mode refuses even those, and a changed transition hour matters to the
// standard mode but not to the unknown one.
TEST(TimeZoneRules, SameTimeZoneInformation) {
    const TTimeZoneInformation a = EuropeanRule();
    TTimeZoneInformation b = a;
    EXPECT_TRUE(SameTimeZoneInformation(a, b, TIME_ZONE_ID_STANDARD));
    EXPECT_TRUE(SameTimeZoneInformation(a, b, TIME_ZONE_ID_DAYLIGHT));
    EXPECT_FALSE(SameTimeZoneInformation(a, b, TIME_ZONE_ID_INVALID));
    b.DaylightDate.wHour = 3;
    EXPECT_FALSE(SameTimeZoneInformation(a, b, TIME_ZONE_ID_STANDARD));
    EXPECT_TRUE(SameTimeZoneInformation(a, b, TIME_ZONE_ID_UNKNOWN)); // bias and name only
    SetZoneName(b.StandardName, u"Other");
    EXPECT_FALSE(SameTimeZoneInformation(a, b, TIME_ZONE_ID_UNKNOWN));
}

TEST(TimeZoneList, WindowsZonesFromTheZoneData) {
    TvxTimeZones* list = vxTimeZones();
    ASSERT_NE(nullptr, list);
    EXPECT_GT(list->Count(), 100);
    // Strictly ascending without regard to case, which also rules out two entries whose IDs differ
    // only in case.
    for (int i = 1; i < list->Count(); ++i)
        EXPECT_LT(CompareText(list->GetItem(i - 1)->GetID(), list->GetItem(i)->GetID()), 0);
    // The lookup ignores case, but GetID still returns the ID in its listed spelling.
    TvxTimeZone* berlin = list->GetTZInfo(u"w. europe standard time");
    ASSERT_NE(nullptr, berlin);
    EXPECT_EQ(u"W. Europe Standard Time", berlin->GetID());
    EXPECT_EQ(u"Europe/Berlin", berlin->GetZoneDataID());
    EXPECT_TRUE(StartsStr(u"(UTC+01:00) ", berlin->GetDisplayName())) << UTF8Encode(berlin->GetDisplayName());
    const TTimeZoneInformation& tz = berlin->GetTZ();
    EXPECT_EQ(-60, tz.Bias);
    EXPECT_EQ(-60, tz.DaylightBias);
    EXPECT_EQ(3, tz.DaylightDate.wMonth);
    EXPECT_EQ(5, tz.DaylightDate.wDay);
    EXPECT_EQ(2, tz.DaylightDate.wHour);
    EXPECT_EQ(10, tz.StandardDate.wMonth);
    EXPECT_EQ(3, tz.StandardDate.wHour);
    EXPECT_EQ(u"W. Europe Daylight Time", ZoneName(tz.DaylightName));
    EXPECT_EQ(nullptr, list->GetTZInfo(u"Nowhere Standard Time"));

    // An unknown or empty zone ID gives the zero date instead of an exception. A known zone still
    // raises for a time inside its missing hour, as the Pacific case below shows.
    EXPECT_EQ(TDateTime(), UTCToZoneTime(u"Nowhere Standard Time", DT(2021, 7, 1)));
    EXPECT_EQ(TDateTime(), ZoneTimeToUTC(u"", DT(2021, 7, 1)));
    EXPECT_EQ(DT(2021, 7, 1, 14), UTCToZoneTime(u"W. Europe Standard Time", DT(2021, 7, 1, 12)));
    EXPECT_EQ(DT(2021, 1, 1, 23), UTCToZoneTime(u"AUS Eastern Standard Time", DT(2021, 1, 1, 12)));
    EXPECT_THROW(ZoneTimeToUTC(u"Pacific Standard Time", DT(2021, 3, 14, 2, 30)), ELocalTimeInvalid);
}

TEST(TimeZoneList, LocalZoneFollowsTheHost) {
    {
        ScopedHostZone host("Europe/Berlin");
        EXPECT_EQ(u"W. Europe Standard Time", GetLocalTimeZoneID());
        ASSERT_NE(nullptr, vxTimeZones()->GetLocalTZInfo());
        EXPECT_TRUE(vxTimeZones()->GetLocalTZInfo()->IsLocalTZ());
        // Being local is a matter of identity, not of equal rules: only the zone the host's name
        // maps to is marked.
        EXPECT_FALSE(vxTimeZones()->GetTZInfo(u"Romance Standard Time")->IsLocalTZ()); // the same rules
        EXPECT_EQ(DT(2021, 7, 1, 14), UTCToLocalTime(DT(2021, 7, 1, 12)));
        EXPECT_EQ(DT(2021, 12, 1, 11), LocalTimeToUTC(DT(2021, 12, 1, 12)));
    }
    {
        // The block above has ended, so TZ was restored before this zone is set. July is winter in
        // Sydney: 12:00 UTC plus ten hours is 22:00.
        ScopedHostZone host("Australia/Sydney");
        EXPECT_EQ(u"AUS Eastern Standard Time", GetLocalTimeZoneID());
        EXPECT_EQ(DT(2021, 7, 1, 22), UTCToLocalTime(DT(2021, 7, 1, 12)));
    }
}

// A host zone without a Windows id still converts, from the C library's rules; an empty TZ is UTC.
TEST(TimeZoneList, HostZoneWithoutWindowsID) {
    // POSIX strings write the offset with the sign reversed, so CET-1 is one hour ahead of UTC and
    // <+0530>-5:30 is five and a half hours ahead. A null ID or a negative SummerHour leaves out
    // that check.
    const struct {
        const char* TZ;
        const char16_t* ID;
        int WinterHour, SummerHour; // local hour at 12:00 UTC on 15 January and 15 July 2021
    } cases[] = {
        {"CET", u"CET", 13, 14},
        {"CET-1CEST,M3.5.0,M10.5.0/3", u"CET-1CEST,M3.5.0,M10.5.0/3", 13, 14},
        {"CET-1CEST", u"CET-1CEST", 13, -1}, // the summer rule of a bare POSIX zone is the C library's guess
        {"<+0530>-5:30", u"<+0530>-5:30", 17, 17},
        {"", nullptr, 12, 12},
    };
    for (const auto& c : cases) {
        ScopedHostZone host(c.TZ);
        TvxTimeZone* local = vxTimeZones()->GetLocalTZInfo();
        ASSERT_NE(nullptr, local) << c.TZ;
        if (c.ID) {
            EXPECT_EQ(c.ID, GetLocalTimeZoneID()) << c.TZ;
        }
        const TDateTime winter = UTCToLocalTime(DT(2021, 1, 15, 12));
        // Only the zone whose name starts with '<' has a half-hour offset: 12:00 UTC becomes 17:30
        // there, while the others land on the full hour.
        EXPECT_EQ(DT(2021, 1, 15, c.WinterHour, c.TZ[0] == '<' ? 30 : 0), winter) << c.TZ;
        if (c.SummerHour >= 0) {
            EXPECT_EQ(DT(2021, 7, 15, c.SummerHour, c.TZ[0] == '<' ? 30 : 0), UTCToLocalTime(DT(2021, 7, 15, 12)))
                << c.TZ;
        }
        EXPECT_EQ(DT(2021, 1, 15, 12), LocalTimeToUTC(winter)) << c.TZ;
    }
}

// The yearly rules derived from the zone data give the same changes as the system's own zone files.
TEST(TimeZoneList, TransitionsAgreeWithZdump) {
    VX_REQUIRE_PROGRAM("zdump");
    const struct {
        const char16_t* WindowsID;
        const char* Zone;
        int Year;
    } zones[] = {
        {u"W. Europe Standard Time", "Europe/Berlin", 2021},
        {u"Eastern Standard Time", "America/New_York", 2021},
        {u"AUS Eastern Standard Time", "Australia/Sydney", 2021},
        {u"Pacific SA Standard Time", "America/Santiago", 2021}, // changes at midnight, on Saturdays
        {u"Iran Standard Time", "Asia/Tehran", 2021},            // fourth Monday, at midnight
        {u"Morocco Standard Time", "Africa/Casablanca", 2021},   // no daylight time only around Ramadan
        {u"Tokyo Standard Time", "Asia/Tokyo", 2021},            // no changes at all
    };
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Turns an English month abbreviation from zdump into 1 to 12; 0 means it was not recognised.
    auto monthOf = [](const char* m) {
        for (int i = 0; i < 12; ++i)
            if (std::string(m) == months[i]) return i + 1;
        return 0;
    };
    for (const auto& z : zones) {
        TvxTimeZone* zone = vxTimeZones()->GetTZInfo(z.WindowsID);
        ASSERT_NE(nullptr, zone) << z.Zone;
        EXPECT_EQ(StrFromAscii(z.Zone), zone->GetZoneDataID());
        std::string out;
        // The upper year is where the listing stops, so "2021,2022" covers the changes within
        // 2021.
        const std::string range = std::to_string(z.Year) + "," + std::to_string(z.Year + 1);
        ASSERT_EQ(0, vxtest::RunCommand({"zdump", "-v", "-c", range, z.Zone}, &out));
        std::istringstream lines(out);
        std::string line;
        int checked = 0;
        while (std::getline(lines, line)) {
            char um[4], lm[4];
            int ud, uh, umi, us, uy, ld, lh, lmi, ls, ly, isdst, gmtoff;
            (void)isdst;
            // The suppressed fields are the zone name, both weekdays and the abbreviation; 14
            // values remain. Lines of any other shape do not reach that count and are skipped,
            // which is why checked is verified afterwards.
            if (sscanf(line.c_str(), "%*s %*s %3s %d %d:%d:%d %d UT = %*s %3s %d %d:%d:%d %d %*s isdst=%d gmtoff=%d",
                       um, &ud, &uh, &umi, &us, &uy, lm, &ld, &lh, &lmi, &ls, &ly, &isdst, &gmtoff) != 14)
                continue;
            const TDateTime utc = DT(uy, monthOf(um), ud, uh, umi, us);
            const TDateTime local = DT(ly, monthOf(lm), ld, lh, lmi, ls);
            EXPECT_EQ(UTF8Encode(DateTimeToStr(local)), UTF8Encode(DateTimeToStr(zone->ToLocalTime(utc)))) << line;
            // The zone files may call the other side of a change daylight time (Morocco): go by the offset.
            const bool daylight = gmtoff != zone->GetYearlyChanges(uint16_t(ly)).FBias;
            EXPECT_EQ(UTF8Encode(DateTimeToStr(utc)), UTF8Encode(DateTimeToStr(zone->ToUniversalTime(local, daylight))))
                << line;
            // gmtoff is in seconds east of UTC, the same unit and sign as GetUtcOffset, so the two
            // compare directly.
            EXPECT_EQ(gmtoff, zone->GetUtcOffset(local, daylight)) << line;
            ++checked;
        }
        if (StrFromAscii(z.Zone) == u"Asia/Tokyo") {
            // No change means no line to parse, so the offset is checked directly: 9 * 3600 =
            // 32400.
            EXPECT_EQ(0, checked);
            EXPECT_EQ(32400, zone->GetUtcOffset(DT(z.Year, 7, 1)));
        } else {
            // zdump prints two lines for each change, the last second before it and the moment
            // itself, so two changes in the year make four.
            EXPECT_EQ(4, checked) << z.Zone;
        }
    }
}

TEST(TvxDateTime, ValuesInAZone) {
    TvxDateTime t;
    t.SetUTCDateTime(DT(2021, 7, 1, 12));
    EXPECT_EQ(TDateTime(), t.GetDateTime()); // no zone
    String asked;
    // The zone name is passed by reference; what the callback writes there is used for the
    // conversion and returned by GetTimeZone.
    t.SetOnGetTimeZone([&](TObject*, String& zone) {
        asked = zone;
        zone = u"W. Europe Standard Time";
    });
    EXPECT_EQ(DT(2021, 7, 1, 14), t.GetDateTime());
    EXPECT_EQ(u"W. Europe Standard Time", t.GetTimeZone());
    t.SetDateTime(DT(2021, 12, 24, 18));
    EXPECT_EQ(DT(2021, 12, 24, 17), t.GetUTCDateTime());
    // The zero date stands for "no value" and passes through unshifted in both directions,
    // although the zone is an hour ahead.
    t.SetDateTime(TDateTime());
    EXPECT_EQ(TDateTime(), t.GetUTCDateTime());
    EXPECT_EQ(TDateTime(), t.GetDateTime());

    t.SetOnGetTimeZone(nullptr);
    t.SetTimeZone(u"Nowhere Standard Time");
    t.SetDateTime(DT(2021, 12, 24, 18));
    EXPECT_EQ(TDateTime(), t.GetUTCDateTime()); // an unknown zone converts to 0
}

TEST(TvxDateTime, LocalTimeInTheGapDoesNotRaise) {
    TvxDateTime t;
    t.SetTimeZone(u"W. Europe Standard Time");
    // Read as if the clocks had not yet changed: 02:30 CET is 01:30 UTC, which reads back as 03:30 CEST.
    EXPECT_NO_THROW(t.SetDateTime(DT(2021, 3, 28, 2, 30)));
    EXPECT_EQ(DT(2021, 3, 28, 1, 30), t.GetUTCDateTime());
    EXPECT_EQ(DT(2021, 3, 28, 3, 30), t.GetDateTime());

    // Declared here so that it lasts to the end of the test: the calls below convert through the
    // host's zone, not the one named in t.
    ScopedHostZone host("Europe/Berlin");
    EXPECT_NO_THROW(t.SetLocalDateTime(DT(2021, 3, 28, 2, 30)));
    EXPECT_EQ(DT(2021, 3, 28, 1, 30), t.GetUTCDateTime());
    EXPECT_EQ(DT(2021, 3, 28, 3, 30), t.GetLocalDateTime());
    t.SetLocalDateTime(DT(2021, 7, 1, 12));
    EXPECT_EQ(DT(2021, 7, 1, 10), t.GetUTCDateTime());
    t.SetUTCDateTime(EncodeDate(9999, 12, 31) + 2);
    EXPECT_EQ(TDateTime(), t.GetLocalDateTime()); // outside the class library's dates
}

TEST(TvxDateTime, HTTPDateIgnoresTheProcessLocale) {
    // Copied into a string because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    const std::string saved = setlocale(LC_ALL, nullptr);
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8", "C"}) {
        // For a missing locale setlocale fails and leaves the current one in place, so the checks
        // still run, only under the previous locale.
        setlocale(LC_ALL, locale); // whichever exist here
        TvxDateTime t;
        t.SetUTCDateTime(DT(1994, 11, 6, 8, 49, 37));
        EXPECT_EQ(u"Sun, 06 Nov 1994 08:49:37 GMT", t.GetHTTPDate()) << locale;
        t.SetUTCDateTime(DT(2021, 7, 1, 23, 5, 9));
        EXPECT_EQ(u"Thu, 01 Jul 2021 23:05:09 GMT", t.GetHTTPDate()) << locale;
    }
    setlocale(LC_ALL, saved.c_str());
}

TEST(TvxDateTime, AssignAndEquals) {
    TvxDateTime a, b;
    a.SetUTCDateTime(DT(2021, 7, 1));
    a.SetTimeZone(u"Tokyo Standard Time");
    bool called = false;
    b.SetOnGetTimeZone([&](TObject*, String&) { called = true; });
    EXPECT_FALSE(b.Equals(&a));
    b.Assign(&a);
    // Assigning null must leave the values just copied untouched, which the next checks rely on.
    b.Assign(nullptr);
    EXPECT_TRUE(b.Equals(&a));
    EXPECT_EQ(u"Tokyo Standard Time", b.GetTimeZone());
    EXPECT_TRUE(called); // the callback stays the receiver's own
    TObject other;
    EXPECT_FALSE(a.Equals(&other));
}

TEST(TimeZoneList, ZonesServeSeveralThreads) {
    TvxTimeZone* zone = vxTimeZones()->GetTZInfo(u"Eastern Standard Time");
    ASSERT_NE(nullptr, zone);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The four threads start one year apart and step by four, so together they cover 1990
            // to 2039 without repeating a year while sharing one zone object. Noon UTC in July is
            // 08:00 Eastern daylight time.
            for (int year = 1990 + t; year < 2040; year += 4)
                if (zone->ToLocalTime(DT(year, 7, 1, 12)) != DT(year, 7, 1, 8)) ++wrong;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, wrong.load());
}
