// GUID texts, random codes, colour texts and ANSI buffers.
#include "common/vxCommon.h"

#include "common/vxLog.h"

// ---------------------------------------------------------------- ANSI buffers

char* TMarshaller::Keep(std::string Buffer) {
    // The pointer is taken from the stored string, after the move: a short string keeps its
    // characters inside the string object itself, so a pointer taken from Buffer would not lead to
    // the kept copy.
    FBuffers.push_back(std::move(Buffer));
    return FBuffers.back().data();
}

char* StringToAnsiPChar(TMarshaller& Marshaller, const String& Text) {
    return Marshaller.Keep(AnsiEncode(Text));
}

String AnsiPCharToString(const char* Buffer) {
    return Buffer ? AnsiDecode(Buffer) : String();
}

// ---------------------------------------------------------------- GUIDs

String GuidToStringFormat(const TGUID& Guid, int32_t Form) {
    static const char16_t* const cForms[] = {
        u"{%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x}",
        u"%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x",
        u"%.8x%.4x%.4x%.2x%.2x%.2x%.2x%.2x%.2x%.2x%.2x",
    };
    if (Form < 0 || Form > 2) return GUIDToString(Guid);
    // The first two bytes of D4 form the fourth group, the other six the last one.
    const uint8_t* d = Guid.D4;
    return Format(cForms[Form], {Guid.D1, Guid.D2, Guid.D3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]});
}

bool IsValidGuidText(const String& Text) {
    // Braces are added to the 36-character form so that one loop with one set of hyphen positions
    // serves both; a text of any other length fails the next test.
    const String s = Text.size() == 36 ? u"{" + Text + u"}" : Text;
    if (s.size() != 38 || s.front() != u'{' || s.back() != u'}') return false;
    for (size_t k = 1; k < 37; ++k) {
        const bool hyphen = k == 9 || k == 14 || k == 19 || k == 24;
        if (hyphen ? s[k] != u'-' : !IsHexDigit(s[k])) return false;
    }
    return true;
}

TGUID TextToGuidEx(const String& Text) {
    String s;
    switch (Text.size()) {
    // Cutting at 8, 12, 16 and 20 gives the groups 8-4-4-4-12. The characters are not looked at
    // here; a wrong one is found by IsValidGuidText below.
    case 32:
        s = u"{" + Text.substr(0, 8) + u"-" + Text.substr(8, 4) + u"-" + Text.substr(12, 4) + u"-" +
            Text.substr(16, 4) + u"-" + Text.substr(20) + u"}";
        break;
    case 36:
        s = u"{" + Text + u"}";
        break;
    case 38:
        s = Text;
        break;
    default:
        return TGUID::Empty();
    }
    TGUID guid;
    if (!IsValidGuidText(s) || !TryStringToGUID(s, guid)) return TGUID::Empty();
    return guid;
}

TGUID TextToGuid(const String& Text) {
    return TextToGuidEx(Text);
}

String NewGuidText() {
    return GuardedRoutine<String>(u"NewGuidText", {}, [&]() -> String { return GUIDToString(TGUID::NewGuid()); });
}

namespace {

String KeepChars(const String& Text, bool (*Keep)(Char)) {
    String out;
    for (Char c : Text)
        if (Keep(c)) out.push_back(c);
    return out;
}

bool IsLowerHexOrDigit(Char c) {
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'z');
}
bool IsUpperOrDigit(Char c) {
    return IsAsciiDigit(c) || (c >= u'A' && c <= u'Z');
}

Char RandomCharOf(const String& Alphabet) {
    // Alphabet must not be empty, and the random number has to stay below its size to be an index.
    return Alphabet[SystemRandomRange(uint32_t(Alphabet.size()))];
}

const String cDigits = u"0123456789";

} // namespace

String NewCompactGuidString() {
    // Lowering comes before the filter, which drops A-Z and would lose the digits A to F. Braces
    // and hyphens go, so 38 characters become 32; an empty text stays empty.
    return KeepChars(LowerCase(NewGuidText()), IsLowerHexOrDigit);
}

// ---------------------------------------------------------------- random codes

// The codes name meetings and temporary files, so they come from the system's random source rather than
// a clock-seeded generator: two codes made at once differ and nobody can predict them.
String NewRandomIdText(int32_t Count) {
    return GuardedRoutine<String>(u"NewRandomIdText", {}, [&]() -> String {
        // A negative Count is treated like 0. The filter passes upper-case letters, so it relies
        // on the GUID text being upper case.
        if (Count <= 0) return KeepChars(NewGuidText(), IsUpperOrDigit);
        String out(1, RandomCharOf(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        // Starts at 1 because the letter already counts as one character: Count 4 gives a letter
        // and three digits.
        for (int32_t k = 1; k < Count; ++k)
            out.push_back(RandomCharOf(cDigits));
        return out;
    });
}

String NewAccessCodeText() {
    static const String cLetters = u"ABCDEFGHJKLMNPQRSTWXYZ"; // no I, O, U or V
    try {
        String out;
        out.push_back(RandomCharOf(cLetters));
        out.push_back(RandomCharOf(cLetters));
        for (int k = 0; k < 20; ++k)
            out.push_back(RandomCharOf(cDigits));
        return out;
    } catch (const std::exception& E) {
        // A failure part of the way drops the characters made so far, so the caller gets a full
        // code of 22 characters or an empty text.
        LogRoutineException(E, u"NewAccessCodeText");
        return {};
    }
}

// ---------------------------------------------------------------- colours

namespace {

// "#" and a lower-case "x" stand for the "$" hexadecimal prefix; only the low 24 bits count.
uint32_t ColorBits(const String& Text) {
    String s = Text;
    if (!s.empty() && (s[0] == u'#' || s[0] == u'x')) s[0] = u'$';
    int32_t value = 0;
    if (!TryStrToInt(s, value)) return 0;
    // The mask also brings negative decimals into range: "-1" becomes 0xFFFFFF.
    return uint32_t(value) & 0xFFFFFF;
}

} // namespace

uint32_t ColorTextToAlphaColor(const String& Text, int32_t AlphaPercent) {
    // The division rounds down: 50 gives 127 and 99 gives 252. 0 is a real value, fully
    // transparent, while anything outside 0..99 gives 255.
    const uint32_t alpha = (AlphaPercent >= 0 && AlphaPercent < 100) ? uint32_t(AlphaPercent * 255 / 100) : 255;
    return alpha << 24 | ColorBits(Text);
}

int32_t ColorTextToInteger(const String& Text) {
    const uint32_t rgb = ColorBits(Text);
    // Red and blue change places and green stays: "#FF8040" gives 0x4080FF.
    return int32_t((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16));
}
