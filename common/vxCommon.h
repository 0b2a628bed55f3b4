// GUID texts, random codes, colour texts and zero-terminated ANSI buffers; includes the byte and string helpers.
#pragma once

#include <deque>
#include <string>

#include "common/vxCommonByteUtils.h"
#include "common/vxCommonStrUtils.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- ANSI buffers

// Owns the buffers handed out by StringToAnsiPChar; each stays valid while the marshaller lives.
class TMarshaller {
  public:
    TMarshaller() = default;
    TMarshaller(const TMarshaller&) = delete;
    TMarshaller& operator=(const TMarshaller&) = delete;
    char* Keep(std::string Buffer);

  private:
    std::deque<std::string> FBuffers; // a deque never moves what it holds
};

// A zero-terminated copy of Text in the ANSI code page (Windows-1252), owned by Marshaller.
char* StringToAnsiPChar(TMarshaller& Marshaller, const String& Text);
// Null gives an empty text.
String AnsiPCharToString(const char* Buffer);

// ---------------------------------------------------------------- GUIDs

// Form 0: {8-4-4-4-12} (38), 1: 8-4-4-4-12 (36), 2: 32 digits; upper case. Other forms give form 0.
String GuidToStringFormat(const TGUID& Guid, int32_t Form);
// Reads the three forms by their lengths; the empty GUID for anything else.
TGUID TextToGuidEx(const String& Text);
TGUID TextToGuid(const String& Text);
// 38 characters in braces (36 without them) with hyphens at 9, 14, 19, 24 and hexadecimal digits elsewhere.
bool IsValidGuidText(const String& Text);
// Form 0; empty when no GUID could be made.
String NewGuidText();
// 32 lower-case hexadecimal digits.
String NewCompactGuidString();

// ---------------------------------------------------------------- random codes (from the system's random source)

// Count >= 1: a letter A-Z and Count - 1 digits; Count 0: 32 upper-case hexadecimal digits of a new GUID.
String NewRandomIdText(int32_t Count);
// Two letters of "ABCDEFGHJKLMNPQRSTWXYZ", then 20 digits.
String NewAccessCodeText();

// ---------------------------------------------------------------- colours

// "#RRGGBB", "xRRGGBB", "$RRGGBB" or a decimal: alpha in the top byte (AlphaPercent 0..99, else opaque).
uint32_t ColorTextToAlphaColor(const String& Text, int32_t AlphaPercent);
// The same colour text as a Windows colour value 0x00BBGGRR; 0 when it is not a number.
int32_t ColorTextToInteger(const String& Text);
