// Basic types of the runtime layer: UTF-16 strings, byte arrays, the class library's integer names.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using Char = char16_t;
using String = std::u16string;
using TBytes = std::vector<uint8_t>;
using TStringDynArray = std::vector<String>;

using Integer = int32_t;
using Cardinal = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using Word = uint16_t;
using Byte = uint8_t;
using Single = float;
using Extended = long double;

inline constexpr Char PathDelim = u'/';
inline constexpr Char sLineBreakChar = u'\n';
inline const String sLineBreak = u"\r\n"; // texts of the Windows peers keep CR LF

// Days since 1899-12-30, the fraction the time of day. A type of its own, as in the class library, so an
// overload on double and one on TDateTime are told apart and a count of seconds is never taken for a date.
class TDateTime {
  public:
    constexpr TDateTime() = default;
    explicit constexpr TDateTime(double days) : FValue(days) {}
    constexpr double Value() const { return FValue; }
    explicit constexpr operator double() const { return FValue; }

    constexpr TDateTime& operator+=(double days) {
        FValue += days;
        return *this;
    }
    constexpr TDateTime& operator-=(double days) {
        FValue -= days;
        return *this;
    }
    friend constexpr TDateTime operator+(TDateTime a, double days) { return TDateTime(a.FValue + days); }
    friend constexpr TDateTime operator+(double days, TDateTime a) { return TDateTime(days + a.FValue); }
    // A date plus a time of day.
    friend constexpr TDateTime operator+(TDateTime a, TDateTime b) { return TDateTime(a.FValue + b.FValue); }
    friend constexpr TDateTime operator-(TDateTime a, double days) { return TDateTime(a.FValue - days); }
    // The distance in days.
    friend constexpr double operator-(TDateTime a, TDateTime b) { return a.FValue - b.FValue; }
    friend constexpr bool operator==(TDateTime a, TDateTime b) = default;
    friend constexpr std::partial_ordering operator<=>(TDateTime a, TDateTime b) = default;

  private:
    double FValue = 0;
};

template <> struct std::hash<TDateTime> {
    size_t operator()(TDateTime d) const noexcept { return std::hash<double>()(d.Value()); }
};
