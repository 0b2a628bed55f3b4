// Basic types of the runtime layer: UTF-16 strings, byte arrays, the class library's integer names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Char = char16_t;
using String = std::u16string;
using TBytes = std::vector<uint8_t>;
using TStringDynArray = std::vector<String>;
using TDateTime = double; // days since 1899-12-30, fraction = time of day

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
