// URIs: parsing into components, the host and path normal forms, the textual forms, resolution of
// relative references and the percent-encoding class functions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

class EUriFormatException : public Exception {
  public:
    [[gnu::noinline]] explicit EUriFormatException(const String& msg)
        : Exception(msg, __builtin_extract_return_addr(__builtin_return_address(0))) {}
    [[gnu::noinline]] EUriFormatException(const String& fmt, TFormatArgs args)
        : Exception(Format(fmt, args), __builtin_extract_return_addr(__builtin_return_address(0))) {}
};

enum class TUriKind : uint8_t { RelativeOrAbsolute, Absolute, Relative };
enum class TUriHostNameType : uint8_t { Unknown, Basic, Dns, IPv4, IPv6 };
enum class TUriPartial : uint8_t { Scheme, Authority, Path, Query };
enum class TUriFormat : uint8_t { UriEscaped, Unescaped, SafeUnescaped };
enum class TUriComponent : uint8_t { Scheme, UserInfo, Host, Port, Path, Query, Fragment, StrongPort, KeepDelimiter };
using TUriComponents = TSet<TUriComponent>;
enum TLocaleOptions : uint8_t { loInvariantLocale, loUserLocale };

// Character tables of the escapers, in this order.
enum TUriEscape : uint8_t { RFC2396, RFC3986, RFC5987 };

class TUri;

// The rules of one scheme; every registered scheme has a TDefaultUriParser.
class TUriParser : public TObject {
  public:
    TUriParser(const String& lSchemeName, int32_t lDefaultPort)
        : FSchemeName(lSchemeName), FDefaultPort(lDefaultPort) {}
    // An error for a URI this parser cannot take, else null.
    virtual std::unique_ptr<EUriFormatException> InitializeAndValidate(const TUri& lUri) const;
    virtual String GetComponents(const TUri& lUri, TUriComponents lComponents, TUriFormat lFormat) const;
    virtual bool IsBaseOf(const TUri& lBaseUri, const TUri& lRelativeUri) const;
    const String& GetSchemeName() const { return FSchemeName; }
    int32_t GetDefaultPort() const { return FDefaultPort; }

  protected:
    static String FormatComponent(const String& lText, TUriFormat lFormat);

  private:
    String FSchemeName;
    int32_t FDefaultPort;
};

class TDefaultUriParser : public TUriParser {
  public:
    using TUriParser::TUriParser;
};

// The parser of a scheme (any case) from the process-wide registry; null for an unknown one.
const TUriParser* FindUriParser(const String& lScheme);

class TUri : public TObject {
  public:
    // Raise EUriFormatException for a bad text, and for a relative one where an absolute one is asked.
    explicit TUri(const String& lUriString);
    TUri(const String& lUriString, TUriKind lUriKind);
    // Resolution of a reference against a base; a null base raises EArgumentException.
    TUri(const TUri* lBaseUri, const String& lRelativeUri);
    TUri(const TUri* lBaseUri, const TUri* lRelativeUri);
    TUri(const TUri&) = default;
    TUri& operator=(const TUri&) = default;

    // Never raise for a bad text: parsing without the host and path normalisation of the constructors.
    static bool TryCreate(const String& lUriString, TUriKind lUriKind, std::unique_ptr<TUri>& lResult);
    static bool TryCreate(const TUri* lBaseUri, const String& lRelativeUri, std::unique_ptr<TUri>& lResult);
    static bool TryCreate(const TUri* lBaseUri, const TUri* lRelativeUri, std::unique_ptr<TUri>& lResult);
    static bool IsWellFormedUriString(const String& lUriString, TUriKind lUriKind);
    static bool CheckSchemeName(const String& lSchemeName);
    static TUriHostNameType CheckHostName(const String& lName);
    static int32_t Compare(const TUri* lUri1, const TUri* lUri2, TUriComponents lPartsToCompare,
                           TUriFormat lCompareFormat, bool lIgnoreCase, TLocaleOptions lLocaleOptions);
    // The whole path normalised: "\\" read as "/", empty and "." segments dropped, ".." applied.
    static String ReduceUriPath(const String& lPath);

    // Properties; all but IsAbsoluteUri and OriginalString raise EInvalidOperation on a relative URI.
    String GetAbsolutePath() const;
    virtual String GetAbsoluteUri() const;
    String GetAuthority() const;
    String GetDnsSafeHost() const;
    int32_t GetExplicitPort() const;
    String GetFragment() const;
    String GetHost() const;
    TUriHostNameType GetHostNameType() const;
    bool GetIsAbsoluteUri() const { return FIsAbsoluteUri; }
    bool GetIsDefaultPort() const;
    bool GetIsFile() const;
    bool GetIsLoopback() const;
    bool GetIsUnc() const;
    String GetLocalPath() const;
    String GetOriginalString() const;
    String GetPathAndQuery() const;
    int32_t GetPort() const;
    String GetQuery() const;
    String GetScheme() const;
    TStringDynArray GetSegments() const;
    String GetUserInfo() const;

    String GetLeftPart(TUriPartial lPart) const;
    String GetComponents(TUriComponents lComponents, TUriFormat lFormat) const;
    String ToString() const;
    String ToEscapedString() const;
    bool Equals(const TObject* Obj) const;
    // Raises as the constructor does for a bad or relative text.
    bool Equals(const String& lUri) const;
    int32_t GetHashCode() const;
    bool IsWellFormedOriginalString() const;
    bool IsBaseOf(const TUri& lUri) const;
    // A null target raises EArgumentException.
    std::unique_ptr<TUri> MakeRelativeUri(const TUri* lToUri) const;
    String MakeRelative(const TUri& lToUri) const;

    static String HexEscape(Char lCharacter);
    static bool IsHexDigit(Char lDigit);
    static int32_t FromHex(Char lDigit);
    static bool IsHexEncoding(const String& lPattern, int32_t lIndex);
    static Char HexUnescape(const String& lPattern, int32_t& lIndex);

    // Escapes every character that is not a letter, a digit or an unreserved mark of the table.
    static String EscapeDataString(const String& lStringToEscape, TUriEscape lEscapeType = RFC3986);
    // Escapes only what the table forbids; delimiters and "#" stay.
    static String EscapeUriString(const String& lStringToEscape, TUriEscape lEscapeType = RFC3986);
    static String UnescapeDataString(const String& lStringToUnescape);

  protected:
    TUri() = default;
    virtual bool InternalEquals(const TUri& lOther) const;
    virtual bool IsPredefinedScheme(const String& lScheme) const;
    virtual String GetSchemeDelimiter() const;
    virtual const TUriParser* GetParser() const;
    // Fills the fields from the text; answers the error message, empty for a good text.
    virtual String ParseNoExceptions(TUriKind lKind, const String& lText);
    // ParseNoExceptions, raising its error, then the host and path in their normal forms.
    void Parse(TUriKind lKind, const String& lText);

    // The URI's own normalisation of its components: existing escapes are kept as they are.
    static String EscapeString(const String& lText, bool lReserved, bool lHash, bool lBracket);
    static String EscapePart(const String& lText) { return EscapeString(lText, false, true, true); }
    // With lKeepSpecial, decoded "#", "%" and "?" stay escaped so that the components keep their meaning.
    static String UnescapeSafe(const String& lText, bool lKeepSpecial);
    virtual String Unescape(const String& lText) const { return UnescapeSafe(lText, false); }
    // Decodes one character at lPosition (an escaped UTF-8 sequence when it is well formed);
    // lLowSurrogate is set (else 0) when the character lies beyond U+FFFF.
    static Char HexUnescapeMultiByte(const String& lText, int32_t& lPosition, Char& lLowSurrogate);

  private:
    friend class TUriParser;
    void CheckAbsolute() const;
    void ParseUnc(const String& s);
    String ParseDrivePath(const String& s);
    void Resolve(const TUri& lBase, const String& lRelative);
    String RelativeText(const TUri& lToUri) const;
    String GetOpaqueSchemeDelimiter() const { return FIsOpaquePart ? String(u":") : GetSchemeDelimiter(); }
    String AppendQueryAndFragment(const String& lText) const;
    int32_t DefaultPort() const;
    String SchemePrefix() const;

    bool FIsUnixFilePath = false;
    std::optional<String> FSource; // none for a URI made by a merge
    String FScheme;
    String FHost;
    int32_t FPort = -1;
    int32_t FExplicitPort = -1;
    String FPath;
    String FQuery;
    String FFragment;
    String FUserInfo;
    bool FIsUnc = false;
    bool FIsOpaquePart = false;
    bool FIsAbsoluteUri = true;
    // Caches, filled on first use: a URI is used by one thread at a time.
    mutable std::optional<TStringDynArray> FSegments;
    mutable std::optional<String> FCachedAbsoluteUri;
    mutable std::optional<String> FCachedToString;
    mutable std::optional<String> FCachedLocalPath;
    mutable int32_t FCachedHashCode = 0;
    mutable const TUriParser* FParser = nullptr;
};
