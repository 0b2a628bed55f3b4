// TDateTime: days since 1899-12-30 with the time of day as fraction, and the class library's rules
// for encoding, decoding and formatting it.
#pragma once

#include "platform/rtl/SysUtils.h"

inline constexpr double HoursPerDay = 24, MinsPerDay = 24 * 60, SecsPerDay = 24 * 60 * 60;
inline constexpr double MSecsPerDay = SecsPerDay * 1000;
inline constexpr int DateDelta = 693594; // days from 0001-01-01 to 1899-12-31
inline constexpr int UnixDateDelta = 25569;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& out);
// Raise EConvertError on invalid arguments.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);
int DayOfWeek(TDateTime dt);    // 1 = Sunday … 7 = Saturday
int DayOfTheWeek(TDateTime dt); // ISO: 1 = Monday … 7 = Sunday
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);

TDateTime Now(); // local time
TDateTime Date();
TDateTime Time();
TDateTime NowUTCDateTime(); // the system time in UTC
TDateTime UnixToDateTime(int64_t unixSeconds);
int64_t DateTimeToUnix(TDateTime dt);
// Milliseconds since 0001-01-01, for exact arithmetic without float drift.
int64_t DateTimeToMilliseconds(TDateTime dt);
TDateTime MillisecondsToDateTime(int64_t ms);
TDateTime IncMilliSecond(TDateTime dt, int64_t n);
TDateTime IncSecond(TDateTime dt, int64_t n);
TDateTime IncMinute(TDateTime dt, int64_t n);
TDateTime IncHour(TDateTime dt, int64_t n);
TDateTime IncDay(TDateTime dt, int n);
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
int64_t SecondsBetween(TDateTime a, TDateTime b);

// The class library's FormatDateTime: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// t tt am/pm a/p ampm / : "text" 'text'.
String FormatDateTime(const String& format, TDateTime dt);
String FormatDateTime(const String& format, TDateTime dt, const TFormatSettings& fs);
String DateTimeToStr(TDateTime dt);
String DateTimeToStr(TDateTime dt, const TFormatSettings& fs);
String DateToStr(TDateTime dt, const TFormatSettings& fs = FormatSettings);
String TimeToStr(TDateTime dt, const TFormatSettings& fs = FormatSettings);
