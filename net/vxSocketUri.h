// URIs: for now the percent-encoding class functions of TUri, which the URI parser itself builds on.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

VX_DECLARE_EXCEPTION(EUriFormatException, Exception);

// Character tables of the escapers, in this order.
enum TUriEscape : uint8_t { RFC2396, RFC3986, RFC5987 };

class TUri : public TObject {
  public:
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
    // The URI's own normalisation of its components: existing escapes are kept as they are.
    static String EscapeString(const String& lText, bool lReserved, bool lHash, bool lBracket);
    static String EscapePart(const String& lText) { return EscapeString(lText, false, true, true); }
    // With lKeepSpecial, decoded "#", "%" and "?" stay escaped so that the components keep their meaning.
    static String UnescapeSafe(const String& lText, bool lKeepSpecial);
    virtual String Unescape(const String& lText) const { return UnescapeSafe(lText, false); }
    // Decodes one character at lPosition (an escaped UTF-8 sequence when it is well formed);
    // lLowSurrogate is set (else 0) when the character lies beyond U+FFFF.
    static Char HexUnescapeMultiByte(const String& lText, int32_t& lPosition, Char& lLowSurrogate);
};
