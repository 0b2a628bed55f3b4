// Date and time encoding, decoding and formatting with the class library's conventions.
#include "platform/rtl/DateUtils.h"

#include <time.h>

#include <cmath>

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at the very end.
    y -= m <= 2;
    // Division in C++ cuts toward zero, so negative years are shifted first to get the floor; yoe
    // then stays in 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // 153 days per five months, counted from March, gives the days before the month. For
    // 2000-03-01 doy, yoe and doe are 0, era is 5, and 5 * 146097 - 719468 = 11017.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Inverse of DaysFromCivil: the same March-based years and 400-year eras of 146097 days, with
    // the same floor for negative days.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365, so the last day of a leap
    // year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // Months 10 and 11 counted from March are January and February, which belong to the following
    // calendar year.
    y = int(yy + (m <= 2));
}

constexpr int64_t kEpochOffsetDays = 25569; // 1899-12-30 to 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

// A date-time as whole days (relative to 1899-12-30) and milliseconds of the day.
void Split(TDateTime date, int64_t& days, int64_t& ms) {
    const double dt = date.Value();
    // The whole part carries the sign and the fraction counts forward within the day: -1.25 is day
    // -1 (1899-12-29) at 06:00, so ms is 21600000 and not negative.
    days = int64_t(std::trunc(dt));
    ms = int64_t(std::llround(std::fabs(dt - std::trunc(dt)) * kMsPerDay));
    // ms must stay below a full day, or DecodeTime would return hour 24.
    if (ms >= kMsPerDay) { // rounding reached the next day
        ms -= kMsPerDay;
        days += dt < 0 ? -1 : 1;
    }
}

// Puts the parts that Split yields back together. For negative days the time is subtracted, so day
// -1 with 21600000 ms gives -1.25; adding it would give -0.75, which reads as day 0 at 18:00.
TDateTime Compose(int64_t days, int64_t ms) {
    double t = double(ms) / kMsPerDay;
    return TDateTime(days >= 0 ? double(days) + t : double(days) - t);
}
} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

// Returns 0 for a month outside 1..12, so no day can pass a check against it.
int DaysInAMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Leaves out unchanged on failure. 2000-03-01 gives 11017 + 25569 = 36586.
bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
    out = TDateTime(double(DaysFromCivil(year, unsigned(month), unsigned(day)) + kEpochOffsetDays));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) {
        // 24:00:00.000 is the one time accepted beyond 23:59:59.999; it encodes as 1.0, a whole
        // day.
        if (!(hour == 24 && min == 0 && sec == 0 && msec == 0)) return false;
    }
    out = TDateTime(double(((int64_t(hour) * 60 + min) * 60 + sec) * 1000 + msec) / kMsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError(RtlConsts::SDateEncodeError);
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError(RtlConsts::STimeEncodeError);
    return r;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& out) {
    TDateTime d, t;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t)) return false;
    // The two parts can't simply be added, since before 1899-12-30 the fraction has to move away
    // from zero; Compose handles both signs.
    out = Compose(int64_t(d.Value()), int64_t(std::llround(t.Value() * kMsPerDay)));
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    TDateTime r;
    // A bad time raises the date message too, because the combined check does not tell which part
    // failed.
    if (!TryEncodeDateTime(year, month, day, hour, min, sec, msec, r)) throw EConvertError(RtlConsts::SDateEncodeError);
    return r;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    int64_t days, ms;
    // Goes through the same rounding to milliseconds as DecodeTime, so date and time agree when a
    // value just short of midnight rounds up.
    Split(dt, days, ms);
    CivilFromDays(days - kEpochOffsetDays, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
    int64_t days, ms;
    Split(dt, days, ms);
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec) {
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

int DayOfWeek(TDateTime dt) {
    int64_t days, ms;
    Split(dt, days, ms);
    // 1899-12-30 was a Saturday (7)
    int64_t r = (days + 6) % 7;
    // The remainder is negative for days before -6, so it is moved into 0..6. Day 0 gives 6 and so
    // returns 7; day -7 gives -1, then 6, and is a Saturday as well.
    if (r < 0) r += 7;
    return int(r) + 1;
}

int DayOfTheWeek(TDateTime dt) {
    int d = DayOfWeek(dt) - 1;
    // Only Sunday changes its place, from 0 to 7; Monday to Saturday are already 1..6 after the
    // subtraction.
    return d == 0 ? 7 : d;
}

TDateTime DateOf(TDateTime dt) {
    // Cutting toward zero is right for negative dates too: -1.25 belongs to day -1.
    return TDateTime(std::trunc(dt.Value()));
}
TDateTime TimeOf(TDateTime dt) {
    // The result is never negative, so times of day compare alike on both sides of day 0.
    return TDateTime(std::fabs(dt.Value() - std::trunc(dt.Value())));
}

int64_t DateTimeToMilliseconds(TDateTime dt) {
    int64_t days, ms;
    Split(dt, days, ms);
    // Here time runs forward on both sides of day 0, unlike in the raw value, so results can be
    // subtracted and ordered directly.
    return (days + DateDelta) * kMsPerDay + ms;
}

TDateTime MillisecondsToDateTime(int64_t total) {
    int64_t days = total / kMsPerDay, ms = total % kMsPerDay;
    // The remainder of a negative total is negative; borrowing one day brings ms back into the
    // range Compose expects.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    return Compose(days - DateDelta, ms);
}

namespace {
// Linear arithmetic on the time line (the class library's Inc* routines behave this way for negative dates too).
TDateTime AddMs(TDateTime dt, int64_t deltaMs) {
    int64_t days, ms;
    Split(dt, days, ms);
    int64_t linear = days * kMsPerDay + (days >= 0 ? ms : -ms);
    // linear is the signed distance in ms from 1899-12-30 00:00 as the raw value shows it; move on the real line
    int64_t real = (days >= 0) ? linear : days * kMsPerDay + ms; // negative dates: time runs forward within the day
    real += deltaMs;
    // Floor division, so that m lies in 0..kMsPerDay-1. For -1.25 plus 12 hours, real is -64800000
    // + 43200000 = -21600000, d becomes -1 and m 64800000, giving -1.75: 18:00 on the same day.
    int64_t d = real >= 0 ? real / kMsPerDay : -((-real + kMsPerDay - 1) / kMsPerDay);
    int64_t m = real - d * kMsPerDay;
    return Compose(d, m);
}
} // namespace

TDateTime IncMilliSecond(TDateTime dt, int64_t n) {
    return AddMs(dt, n);
}
TDateTime IncSecond(TDateTime dt, int64_t n) {
    return AddMs(dt, n * 1000);
}
TDateTime IncMinute(TDateTime dt, int64_t n) {
    return AddMs(dt, n * 60000);
}
TDateTime IncHour(TDateTime dt, int64_t n) {
    return AddMs(dt, n * 3600000);
}
TDateTime IncDay(TDateTime dt, int n) {
    // Adding n to the raw value would fail across day 0: -1.25 plus one day must be 0.25 (06:00 on
    // the next day), not -0.25.
    return AddMs(dt, int64_t(n) * kMsPerDay);
}

int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
    // Compares on the linear millisecond scale; the order of the arguments does not matter.
    int64_t x = DateTimeToMilliseconds(a), y = DateTimeToMilliseconds(b);
    return x > y ? x - y : y - x;
}
int64_t SecondsBetween(TDateTime a, TDateTime b) {
    // Counts full seconds only: 1999 ms give 1.
    return MilliSecondsBetween(a, b) / 1000;
}

TDateTime UnixToDateTime(int64_t unixSeconds) {
    int64_t ms = unixSeconds * 1000;
    // Floor division again, for times before 1970: -1 second gives d = -1 and 86399000 ms, which
    // is 1969-12-31 23:59:59.
    int64_t d = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
    return Compose(d + kEpochOffsetDays, ms - d * kMsPerDay);
}

int64_t DateTimeToUnix(TDateTime dt) {
    // DateDelta cancels out the one added by DateTimeToMilliseconds, leaving milliseconds since
    // 1970. The division cuts a part of a second toward zero.
    return (DateTimeToMilliseconds(dt) - (kEpochOffsetDays + DateDelta) * kMsPerDay) / 1000;
}

namespace {
TDateTime FromTimespec(const timespec& ts, bool local) {
    struct tm t;
    time_t secs = ts.tv_sec;
    if (local)
        localtime_r(&secs, &t);
    else
        gmtime_r(&secs, &t);
    TDateTime r;
    // struct tm counts years from 1900 and months from 0. A leap second may arrive as 60, which
    // TryEncodeTime refuses, leaving r at its default, so it is held at 59. Nanoseconds are cut,
    // not rounded, to stay within 999 ms.
    TryEncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59),
                      int(ts.tv_nsec / 1000000), r);
    return r;
}
} // namespace

TDateTime Now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FromTimespec(ts, true);
}
TDateTime Date() {
    // Date and Time each read the clock anew, so a pair of calls around midnight can mix two days;
    // take both parts from one Now() when they must match.
    return DateOf(Now());
}
TDateTime Time() {
    return TimeOf(Now());
}
TDateTime NowUTCDateTime() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return FromTimespec(ts, false);
}

// ---------------------------------------------------------------- formatting

namespace {
String Pad(int v, int width) {
    String s = IntToStr(v);
    // Only fills up: a value already wider than width is kept whole.
    if (int(s.size()) < width) s.insert(0, width - s.size(), u'0');
    return s;
}

// Only the format's letters are lowered, so token must be given in lower case. A token running
// past the end of f does not match.
bool Match(const String& f, size_t i, const char16_t* token) {
    for (size_t k = 0; token[k]; ++k)
        if (i + k >= f.size() || AsciiLower(f[i + k]) != token[k]) return false;
    return true;
}

// The whole format is scanned beforehand, because the marker usually follows the hour it affects,
// as in "h:nn am/pm". Quoted text is skipped, so a marker inside quotes does not switch to 12
// hours.
bool HasAmPm(const String& f) {
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == u'"' || f[i] == u'\'') {
            Char q = f[i++];
            while (i < f.size() && f[i] != q)
                ++i;
            // i stands on the closing quote here and the loop's own step moves past it.
            continue;
        }
        if (Match(f, i, u"am/pm") || Match(f, i, u"a/p") || Match(f, i, u"ampm")) return true;
    }
    return false;
}

// Appends to out and calls itself for tokens that stand for a whole format from fs. depth stops
// this at two levels, since a setting such as a ShortDateFormat containing "ddddd" would otherwise
// recurse without end; beyond the limit the token is consumed and prints nothing.
void FormatInto(String& out, const String& f, TDateTime dt, const TFormatSettings& fs, int depth) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    const bool twelve = HasAmPm(f);
    Char lastToken = 0; // the last letter token: 'm' right after an hour means minutes
    size_t i = 0;
    while (i < f.size()) {
        Char c = f[i];
        Char lc = AsciiLower(c);
        // Length of the run of the current letter, ignoring case; it does not move i, so each case
        // has to.
        auto run = [&] {
            size_t n = 0;
            while (i + n < f.size() && AsciiLower(f[i + n]) == lc)
                ++n;
            return n;
        };
        if (c == u'"' || c == u'\'') {
            size_t j = i + 1;
            while (j < f.size() && f[j] != c)
                out.push_back(f[j++]);
            // Without a closing quote the rest of the format is copied, and i ends past the end,
            // which stops the loop.
            i = j + 1;
            continue;
        }
        // The three markers are tested before the switch, where their "m" would be taken for a
        // month or minute.
        if (Match(f, i, u"am/pm")) {
            out += h < 12 ? String(u"am") : String(u"pm");
            // The case of the first letter alone decides; the two letters just appended are
            // replaced.
            if (IsAsciiLetter(f[i]) && f[i] == u'A') out = out.substr(0, out.size() - 2) + (h < 12 ? u"AM" : u"PM");
            i += 5;
            continue;
        }
        if (Match(f, i, u"a/p")) {
            out.push_back(h < 12 ? (f[i] == u'A' ? u'A' : u'a') : (f[i] == u'A' ? u'P' : u'p'));
            i += 3;
            continue;
        }
        if (Match(f, i, u"ampm")) {
            out += h < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
        }
        size_t n;
        switch (lc) {
        case u'y':
            n = run();
            out += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
            i += n;
            break;
        case u'm':
            n = run();
            // In "hh:mm" the colon leaves lastToken at 'h', so mm prints minutes; in "hh:nn mm"
            // the 'n' has replaced it and mm prints the month. Three or more letters are a month
            // name even after an hour.
            if (lastToken == u'h' && n <= 2)
                out += n == 1 ? IntToStr(mi) : Pad(mi, 2);
            else if (n == 1)
                out += IntToStr(mo);
            else if (n == 2)
                out += Pad(mo, 2);
            else if (n == 3)
                out += fs.ShortMonthNames[mo - 1];
            else
                out += fs.LongMonthNames[mo - 1];
            i += n;
            break;
        case u'd':
            n = run();
            if (n == 1)
                out += IntToStr(d);
            else if (n == 2)
                out += Pad(d, 2);
            else if (n == 3)
                out += fs.ShortDayNames[DayOfWeek(dt) - 1];
            else if (n == 4)
                out += fs.LongDayNames[DayOfWeek(dt) - 1];
            else if (depth < 2)
                FormatInto(out, n == 5 ? fs.ShortDateFormat : fs.LongDateFormat, dt, fs, depth + 1);
            i += n;
            break;
        case u'h': {
            n = run();
            int hh = h;
            if (twelve) {
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                hh = h % 12;
                if (hh == 0) hh = 12;
            }
            out += n == 1 ? IntToStr(hh) : Pad(hh, 2);
            i += n;
            break;
        }
        case u'n':
            n = run();
            out += n == 1 ? IntToStr(mi) : Pad(mi, 2);
            i += n;
            break;
        case u's':
            n = run();
            out += n == 1 ? IntToStr(s) : Pad(s, 2);
            i += n;
            break;
        case u'z':
            n = run();
            // Two letters pad to three digits as well: 7 ms prints "007".
            out += n == 1 ? IntToStr(ms) : Pad(ms, 3);
            i += n;
            break;
        case u't':
            n = run();
            if (depth < 2) FormatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
            i += n;
            break;
        case u'c':
            if (depth < 2) {
                FormatInto(out, fs.ShortDateFormat, dt, fs, depth + 1);
                // A value exactly at midnight prints the date alone.
                if (TimeOf(dt) != TDateTime()) {
                    out.push_back(u' ');
                    FormatInto(out, fs.LongTimeFormat, dt, fs, depth + 1);
                }
            }
            ++i;
            break;
        case u'/':
            out.push_back(fs.DateSeparator);
            ++i;
            break;
        case u':':
            out.push_back(fs.TimeSeparator);
            ++i;
            break;
        default:
            out.push_back(c);
            ++i;
            // Skips the update below, so literal characters between an hour and "mm" do not break
            // the link.
            continue;
        }
        if (IsAsciiLetter(c)) lastToken = lc;
    }
}
} // namespace

String FormatDateTime(const String& format, TDateTime dt, const TFormatSettings& fs) {
    String out;
    // An empty format behaves as "c".
    FormatInto(out, format.empty() ? String(u"c") : format, dt, fs, 0);
    return out;
}
String FormatDateTime(const String& format, TDateTime dt) {
    return FormatDateTime(format, dt, FormatSettings);
}
String DateTimeToStr(TDateTime dt, const TFormatSettings& fs) {
    return FormatDateTime(u"c", dt, fs);
}
String DateTimeToStr(TDateTime dt) {
    return DateTimeToStr(dt, FormatSettings);
}
String DateToStr(TDateTime dt, const TFormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, dt, fs);
}
String TimeToStr(TDateTime dt, const TFormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, dt, fs);
}
