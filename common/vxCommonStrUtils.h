// Text helpers: the pooled string builder, Base64 over byte arrays, byte sizes, version pairs, quoted splitting,
// whitespace decoding, file-name sanitising and string arrays and lists.
#pragma once

#include "common/vxCommonByteUtils.h"
#include "platform/rtl/SysUtils.h"

// The class library's integer conversion (sign, decimal digits or its hexadecimal forms); Default otherwise.
int32_t TextToIntDef(const String &Text, int32_t Default);

// EF BB BF, one shared array.
const TBytes &Utf8BomBytes();

// RFC 4648 standard alphabet with padding, no line breaks; the text is ASCII bytes.
TBytes Base64EncodeBytes(const TBytes &Bytes);
// Stops without error at the first character outside the alphabet (padding, blanks and line breaks included).
TBytes Base64DecodeBytes(const TBytes &Bytes);
