// Text helpers: the pooled string builder, Base64 over byte arrays, byte sizes, version pairs, quoted splitting,
// whitespace decoding, file-name sanitising and string arrays and lists.
#pragma once

#include <memory>

#include "common/vxClasses.h"
#include "common/vxCommonByteUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// The class library's integer conversion (sign, decimal digits or its hexadecimal forms); Default otherwise.
int32_t TextToIntDef(const String& Text, int32_t Default);

// EF BB BF, one shared array.
const TBytes& Utf8BomBytes();

// RFC 4648 standard alphabet with padding, no line breaks; the text is ASCII bytes.
TBytes Base64EncodeBytes(const TBytes& Bytes);
// Stops without error at the first character outside the alphabet (padding, blanks and line breaks included).
TBytes Base64DecodeBytes(const TBytes& Bytes);

// ---------------------------------------------------------------- string builder

// A character buffer that grows in whole steps; Reset keeps the buffer for reuse.
class TvxStringBuilder : public TObject {
  public:
    TvxStringBuilder() = default;
    TvxStringBuilder(int32_t Capacity, int32_t Step) : FChars(Capacity, Step) {}

    TvxStringBuilder& Append(Char Value);
    TvxStringBuilder& Append(const String& Text);
    // The part of Text from the 0-based Index, Length characters long; nothing unless it lies wholly inside.
    TvxStringBuilder& Append(const String& Text, int32_t Index, int32_t Length);
    TvxStringBuilder& AppendChars(const Char* Buffer, int32_t Count);
    TvxStringBuilder& AppendFormat(const String& Fmt, TFormatArgs Args);
    TvxStringBuilder& AppendFormatLn(const String& Fmt, TFormatArgs Args);
    TvxStringBuilder& AppendLn();
    TvxStringBuilder& AppendLn(const String& Text);

    Char GetChars(int32_t Index) const;
    void SetChars(int32_t Index, Char Value);
    const Char* GetBuffer() const { return FChars.GetBuffer(); }
    int32_t GetLength() const { return FChars.GetLength(); }
    int32_t GetCapacity() const { return FChars.GetCapacity(); }

    void Reset() { FChars.Reset(); }
    void Clear() { FChars.Clear(); }
    String ToString() const;
    // UTF-8 without a byte-order mark.
    std::string ToUtf8String() const;

  private:
    void CheckIndex(int32_t Index) const;
    TvxCustomBuilder<Char> FChars;
};

// The process-wide pool of string builders; Acquire always gives an empty builder, Release hands it back.
class TvxStringBuilderPool : public TvxObjectPool<TvxStringBuilder> {
  public:
    static TvxStringBuilder* Acquire();
};

// ---------------------------------------------------------------- routines

// Wildcards "*" and "?" and bracketed sets ("[a-c]", "[!x]"), ignoring case; false for a malformed mask.
bool MatchesFileMask(const String& FileName, const String& Mask);
// "%d Bytes" below 1024, then "%.2f" with KB, MB, GB or TB.
String FormatByteSize(UInt64 Count);
String FormatVersionPair(int32_t Major, int32_t Minor);
void SplitVersionPair(const String& Text, int32_t& Major, int32_t& Minor, int32_t DefaultMinor = 0,
                      int32_t DefaultMajor = 0);
// n separators give n + 1 parts, empty ones kept.
TStringDynArray SplitByChar(const String& Text, Char Separator);
// The lines of the text without their breaks, LF or CR LF: n breaks give n + 1 lines.
TStringDynArray SplitByLineFeed(const String& Text);
// Without CaseSensitive only the case of a to z is ignored.
int32_t IndexOfText(const String& Text, const TStringDynArray& Array, bool CaseSensitive);
void AppendToStringArray(TStringDynArray& Array, const String& Text);
// Replaces the characters < > : " / \ | ? * in the file-name part of Path by "_"; the folder part is kept.
String SanitizeFileName(const String& Path);
String SanitizeFileNameChars(const String& Text);
// Only A-Z, a-z, 0-9, blank and "_".
String KeepAlphanumeric(const String& Text);
// Lines are the parts between separators; line breaks inside the parts split too.
std::unique_ptr<TStringList> TextToStringList(const String& Text, const String& Separator);
String StringListToText(const TStrings& List, const String& Separator);
// Trims, collapses runs of control characters and blanks outside double quotes, drops the quotes and
// decodes backslash escapes inside them.
String NormalizeWhitespace(const String& Text);
// Splits at Delimiter outside double quotes; each part is trimmed, or passed through NormalizeWhitespace
// when Decode is true. At most MaxParts parts: the last one holds the rest of the text.
TStringDynArray vxSplitQuotedString(const String& Text, Char Delimiter, bool Decode);
TStringDynArray vxSplitQuotedString(const String& Text, Char Delimiter, int32_t MaxParts, bool Decode);
