// The class library's system utilities: root object, exception family, text and number conversion,
// Format with the class library's rules, file-name and file-system helpers.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/Types.h"

// ---------------------------------------------------------------- root object

class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;
    // The class's own name, e.g. u"TvxXmlWriter"; derived from the C++ type, so every class has one.
    virtual String ClassName() const;
};

// Name of a C++ type as the class library would show it (namespaces and template arguments stripped).
String ClassNameOf(const std::type_info& type);

// ---------------------------------------------------------------- exceptions

class Exception : public TObject, public std::exception {
  public:
    // The raise address is the caller of the constructor: the place where the exception is made and thrown.
    [[gnu::noinline]] explicit Exception(const String& msg);
    const String& Message() const { return FMessage; }
    void SetMessage(const String& msg);
    const void* RaiseAddress() const { return FRaiseAddress; }
    const char* what() const noexcept override { return FWhat.c_str(); }

  protected:
    [[gnu::noinline]] Exception(const String& msg, const void* raiseAddress);

  private:
    String FMessage;
    std::string FWhat;
    const void* FRaiseAddress = nullptr;
};

#define VX_DECLARE_EXCEPTION(name, base)                                                                               \
    class name : public base {                                                                                         \
      public:                                                                                                          \
        [[gnu::noinline]] explicit name(const String& msg)                                                             \
            : base(msg, __builtin_extract_return_addr(__builtin_return_address(0))) {}                                 \
                                                                                                                       \
      protected:                                                                                                       \
        name(const String& msg, const void* addr) : base(msg, addr) {}                                                 \
    }

VX_DECLARE_EXCEPTION(EAbort, Exception);
VX_DECLARE_EXCEPTION(EConvertError, Exception);
VX_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VX_DECLARE_EXCEPTION(EInvalidPointer, Exception);
VX_DECLARE_EXCEPTION(EArgumentException, Exception);
VX_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException);
VX_DECLARE_EXCEPTION(EArgumentNilException, EArgumentException);
VX_DECLARE_EXCEPTION(ENotSupportedException, Exception);
VX_DECLARE_EXCEPTION(ENotImplemented, Exception);
VX_DECLARE_EXCEPTION(EListError, Exception);
VX_DECLARE_EXCEPTION(EStringListError, Exception);
VX_DECLARE_EXCEPTION(EStreamError, Exception);
VX_DECLARE_EXCEPTION(EReadError, EStreamError);
VX_DECLARE_EXCEPTION(EWriteError, EStreamError);
VX_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
VX_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
VX_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
VX_DECLARE_EXCEPTION(EInOutError, Exception);
VX_DECLARE_EXCEPTION(EEncodingError, Exception);
VX_DECLARE_EXCEPTION(EThread, Exception);
VX_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VX_DECLARE_EXCEPTION(EIntError, Exception);
VX_DECLARE_EXCEPTION(EDivByZero, EIntError);
VX_DECLARE_EXCEPTION(ERangeError, EIntError);
VX_DECLARE_EXCEPTION(EIntOverflow, EIntError);
VX_DECLARE_EXCEPTION(EMathError, Exception); // the floating-point family
VX_DECLARE_EXCEPTION(EInvalidOp, EMathError);
VX_DECLARE_EXCEPTION(EZeroDivide, EMathError);
VX_DECLARE_EXCEPTION(EOverflow, EMathError);
VX_DECLARE_EXCEPTION(EUnderflow, EMathError);
VX_DECLARE_EXCEPTION(EAccessViolation, Exception);
VX_DECLARE_EXCEPTION(EAssertionFailed, Exception);

class EOSError : public Exception {
  public:
    [[gnu::noinline]] EOSError(const String& msg, int32_t errorCode)
        : Exception(msg, __builtin_extract_return_addr(__builtin_return_address(0))), FErrorCode(errorCode) {}
    int32_t ErrorCode() const { return FErrorCode; }

  private:
    int32_t FErrorCode;
};

// Raises EOSError for errno (or the given code) with the system's message.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(int errorCode);
String SysErrorMessage(int errorCode);

// The class library's fixed message texts.
namespace RtlConsts {
inline constexpr const char16_t* SListIndexError = u"List index out of bounds (%d)";
inline constexpr const char16_t* SListCountError = u"List count out of bounds (%d)";
inline constexpr const char16_t* SListCapacityError = u"List capacity out of bounds (%d)";
inline constexpr const char16_t* SDuplicateString = u"String list does not allow duplicates";
inline constexpr const char16_t* SSortedListError = u"Operation not allowed on sorted list";
inline constexpr const char16_t* SGenericItemNotFound = u"Item not found";
inline constexpr const char16_t* SGenericDuplicateItem = u"Duplicates not allowed";
inline constexpr const char16_t* SArgumentOutOfRange = u"Argument out of range";
inline constexpr const char16_t* SInvalidInteger = u"'%s' is not a valid integer value";
inline constexpr const char16_t* SInvalidFloat = u"'%s' is not a valid floating point value";
inline constexpr const char16_t* SInvalidBoolean = u"'%s' is not a valid boolean value";
inline constexpr const char16_t* SInvalidDate = u"'%s' is not a valid date";
inline constexpr const char16_t* SInvalidGUID = u"'%s' is not a valid GUID value";
inline constexpr const char16_t* SInvalidFormat = u"Format '%s' invalid or incompatible with argument";
inline constexpr const char16_t* SDateEncodeError = u"Invalid argument to date encode";
inline constexpr const char16_t* STimeEncodeError = u"Invalid argument to time encode";
inline constexpr const char16_t* SReadError = u"Stream read error";
inline constexpr const char16_t* SWriteError = u"Stream write error";
inline constexpr const char16_t* SFCreateErrorEx = u"Cannot create file \"%s\". %s";
inline constexpr const char16_t* SFOpenErrorEx = u"Cannot open file \"%s\". %s";
inline constexpr const char16_t* SRangeError = u"Range check error";
inline constexpr const char16_t* SDivByZero = u"Division by zero";
inline constexpr const char16_t* SIntOverflow = u"Integer overflow";
inline constexpr const char16_t* SInvalidOp = u"Invalid floating point operation";
inline constexpr const char16_t* SZeroDivide = u"Floating point division by zero";
inline constexpr const char16_t* SOverflow = u"Floating point overflow";
inline constexpr const char16_t* SUnderflow = u"Floating point underflow";
inline constexpr const char16_t* SOSError = u"System Error.  Code: %d.\r\n%s";
inline constexpr const char16_t* SNoMappingForUnicodeCharacter =
    u"No mapping for the Unicode character exists in the target multi-byte code page";
} // namespace RtlConsts

// ---------------------------------------------------------------- text encodings

std::string UTF8Encode(const String& s);   // unpaired surrogates become U+FFFD
String UTF8Decode(std::string_view bytes); // invalid sequences become U+FFFD
TBytes UTF8Bytes(const String& s);
String UTF8BytesToString(const TBytes& bytes);
String UTF8BytesToString(const uint8_t* data, size_t count);
// "ANSI" is Windows-1252; characters it cannot hold become '?'.
std::string AnsiEncode(const String& s);
String AnsiDecode(std::string_view bytes);
// Plain ASCII literals in code: u"" strings are preferred, this is for names coming from C APIs.
String StrFromAscii(std::string_view s);

// ---------------------------------------------------------------- format settings

struct TFormatSettings {
    Char DecimalSeparator = u'.';
    Char ThousandSeparator = u',';
    Char DateSeparator = u'/';
    Char TimeSeparator = u':';
    Char ListSeparator = u',';
    String ShortDateFormat = u"M/d/yyyy";
    String LongDateFormat = u"dddd, MMMM d, yyyy";
    String ShortTimeFormat = u"h:mm AMPM";
    String LongTimeFormat = u"h:mm:ss AMPM";
    String TimeAMString = u"AM";
    String TimePMString = u"PM";
    String CurrencyString = u"$";
    String ShortMonthNames[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                  u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
    String LongMonthNames[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                 u"July",    u"August",   u"September", u"October", u"November", u"December"};
    String ShortDayNames[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
    String LongDayNames[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

    // English (United States); the default of this layer, whatever the process locale says.
    static TFormatSettings EnUS() { return TFormatSettings{}; }
    // The class library's invariant settings (MM/dd/yyyy, HH:mm:ss).
    static TFormatSettings Invariant();
};

// The process-wide settings, en-US (read only by convention; used where a routine takes none).
extern TFormatSettings FormatSettings;

// ---------------------------------------------------------------- Format

// One argument of Format: the class library's variant record.
class TVarRec {
  public:
    enum class TKind { vkInteger, vkInt64, vkUInt64, vkExtended, vkString, vkChar, vkPointer };
    TVarRec(int v) : FKind(TKind::vkInteger), FInt(v) {}
    TVarRec(long v) : FKind(TKind::vkInt64), FInt(v) {}
    TVarRec(long long v) : FKind(TKind::vkInt64), FInt(v) {}
    TVarRec(unsigned v) : FKind(TKind::vkInt64), FInt(v) {}
    TVarRec(unsigned long v) : FKind(TKind::vkUInt64), FInt(static_cast<int64_t>(v)) {}
    TVarRec(unsigned long long v) : FKind(TKind::vkUInt64), FInt(static_cast<int64_t>(v)) {}
    TVarRec(short v) : FKind(TKind::vkInteger), FInt(v) {}
    TVarRec(unsigned short v) : FKind(TKind::vkInteger), FInt(v) {}
    TVarRec(unsigned char v) : FKind(TKind::vkInteger), FInt(v) {}
    TVarRec(signed char v) : FKind(TKind::vkInteger), FInt(v) {}
    TVarRec(double v) : FKind(TKind::vkExtended), FFloat(v) {}
    TVarRec(float v) : FKind(TKind::vkExtended), FFloat(v) {}
    TVarRec(long double v) : FKind(TKind::vkExtended), FFloat(v) {}
    TVarRec(char16_t v) : FKind(TKind::vkChar), FStr(1, v) {}
    TVarRec(const String& v) : FKind(TKind::vkString), FStr(v) {}
    TVarRec(const char16_t* v) : FKind(TKind::vkString), FStr(v ? v : u"") {}
    TVarRec(const std::string& v); // UTF-8 bytes
    TVarRec(const char* v);        // UTF-8 bytes
    TVarRec(const void* v) : FKind(TKind::vkPointer), FInt(static_cast<int64_t>(reinterpret_cast<uintptr_t>(v))) {}
    TVarRec(bool) = delete; // as in the class library: no Boolean argument

    TKind Kind() const { return FKind; }
    int64_t AsInt() const { return FInt; }
    long double AsFloat() const { return FFloat; }
    const String& AsString() const { return FStr; }

  private:
    TKind FKind;
    int64_t FInt = 0;
    long double FFloat = 0;
    String FStr;
};

using TFormatArgs = std::initializer_list<TVarRec>;

// The class library's Format: %[index:][-][width][.prec]type with types d u e f g n m p s x and %%.
// Raises EConvertError "Format '...' invalid or incompatible with argument".
String Format(const String& fmt, TFormatArgs args);
String Format(const String& fmt, TFormatArgs args, const TFormatSettings& fs);
// Same rules, for byte texts (UTF-8 in and out).
std::string FormatUtf8(const std::string& fmt, TFormatArgs args);

// ---------------------------------------------------------------- numbers

String IntToStr(int64_t v);
String UIntToStr(uint64_t v);
String IntToHex(uint64_t v, int digits); // upper case, at least `digits` digits
// Decimal with optional sign and leading blanks; '$', "0x" or 'x' for hexadecimal (the class library's Val).
int32_t StrToInt(const String& s);
int64_t StrToInt64(const String& s);
int32_t StrToIntDef(const String& s, int32_t def);
int64_t StrToInt64Def(const String& s, int64_t def);
uint32_t StrToUIntDef(const String& s, uint32_t def);
bool TryStrToInt(const String& s, int32_t& v);
bool TryStrToInt64(const String& s, int64_t& v);
bool TryStrToUInt64(const String& s, uint64_t& v);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
String FloatToStr(long double v);
String FloatToStr(long double v, const TFormatSettings& fs);
String FloatToStrF(long double v, TFloatFormat format, int precision, int digits);
String FloatToStrF(long double v, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
long double StrToFloat(const String& s);
long double StrToFloat(const String& s, const TFormatSettings& fs);
long double StrToFloatDef(const String& s, long double def);
long double StrToFloatDef(const String& s, long double def, const TFormatSettings& fs);
bool TryStrToFloat(const String& s, double& v);
bool TryStrToFloat(const String& s, double& v, const TFormatSettings& fs);

// "True"/"False" with useBoolStrs, else "-1"/"0" as the class library does.
String BoolToStr(bool b, bool useBoolStrs = false);
bool StrToBool(const String& s);
bool TryStrToBool(const String& s, bool& v);
bool StrToBoolDef(const String& s, bool def);

// ---------------------------------------------------------------- strings (indexes 1-based where the class library's
// are)

String Trim(const String& s); // drops characters <= ' ' at both ends
String TrimLeft(const String& s);
String TrimRight(const String& s);
String UpperCase(const String& s);     // a..z only
String LowerCase(const String& s);     // A..Z only
String AnsiUpperCase(const String& s); // all letters (locale-independent Unicode rules)
String AnsiLowerCase(const String& s);
int CompareStr(const String& a, const String& b);  // ordinal
int CompareText(const String& a, const String& b); // ordinal, ignoring case of a..z
bool SameStr(const String& a, const String& b);
bool SameText(const String& a, const String& b);
int AnsiCompareText(const String& a, const String& b); // Unicode case folding
bool AnsiSameText(const String& a, const String& b);
int AnsiCompareStr(const String& a, const String& b);
bool StartsStr(const String& sub, const String& s);
bool EndsStr(const String& sub, const String& s);
bool StartsText(const String& sub, const String& s);
bool EndsText(const String& sub, const String& s);
bool ContainsStr(const String& s, const String& sub);
bool ContainsText(const String& s, const String& sub);
// 1-based position of sub in s at or after offset, 0 when absent.
int Pos(const String& sub, const String& s, int offset = 1);
int PosText(const String& sub, const String& s); // 1-based, ignoring case of a..z
// 1-based copy, clamped like the class library's Copy.
String Copy(const String& s, int index, int count);
String LeftStr(const String& s, int count);
String RightStr(const String& s, int count);
String StringOfChar(Char c, int count);
String DupeString(const String& s, int count);
String ReverseString(const String& s);

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
String StringReplace(const String& s, const String& oldPattern, const String& newPattern, int flags);
String QuotedStr(const String& s); // 'it''s'
String AnsiQuotedStr(const String& s, Char quote);
String AnsiDequotedStr(const String& s, Char quote);
TStringDynArray SplitString(const String& s, const String& delimiters);
String JoinStrings(const TStringDynArray& parts, const String& separator);

inline bool IsAsciiDigit(Char c) {
    return c >= u'0' && c <= u'9';
}
inline bool IsAsciiLetter(Char c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
inline bool IsHexDigit(Char c) {
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
inline Char AsciiUpper(Char c) {
    return (c >= u'a' && c <= u'z') ? Char(c - 32) : c;
}
inline Char AsciiLower(Char c) {
    return (c >= u'A' && c <= u'Z') ? Char(c + 32) : c;
}
// The length of s cut to at most maxUnits code units without splitting a surrogate pair.
size_t SafeCutLength(const String& s, size_t maxUnits);

// ---------------------------------------------------------------- GUIDs

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    bool operator==(const TGUID&) const = default;
    bool IsEmpty() const { return *this == TGUID{}; }
    static TGUID Empty() { return TGUID{}; }
    static TGUID NewGuid(); // version 4, from the system's random source
};
String GUIDToString(const TGUID& g); // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
TGUID StringToGUID(const String& s); // raises EConvertError
bool TryStringToGUID(const String& s, TGUID& g);

// Fills the buffer from the operating system's random source (getrandom).
void SystemRandomBytes(void* buffer, size_t count);
uint32_t SystemRandomUInt32();
// Uniform in [0, range) from the system's random source.
uint32_t SystemRandomRange(uint32_t range);

// ---------------------------------------------------------------- files and paths

String ExtractFilePath(const String& path); // with trailing delimiter
String ExtractFileDir(const String& path);  // without
String ExtractFileName(const String& path);
String ExtractFileExt(const String& path); // with the dot
String ChangeFileExt(const String& path, const String& ext);
String IncludeTrailingPathDelimiter(const String& path);
String ExcludeTrailingPathDelimiter(const String& path);
bool FileExists(const String& path);
bool DirectoryExists(const String& path);
bool ForceDirectories(const String& path);
bool DeleteFile(const String& path);
bool RenameFile(const String& oldName, const String& newName);
int64_t FileSizeOf(const String& path); // -1 when missing
String GetCurrentDir();
// Path of the running program file, its folder (with trailing delimiter) and its name.
String ParamStr(int index);
int ParamCount();
String GetModuleFileName();
// The program's arguments as given to main; SetProgramArguments is called by each program body.
void SetProgramArguments(int argc, char** argv);
// The text of an environment variable (empty when unset).
String GetEnvironmentVariable(const String& name);

// Native path form for the C library.
std::string ToNativePath(const String& path);
String FromNativePath(const std::string& path);

// Sleep on the calling thread.
void Sleep(uint32_t milliseconds);
