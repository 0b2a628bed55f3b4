/*
 * Compiles a pattern once with PCRE2 and searches UTF-16 text with it, for one match or for all in
 * turn. The constructor raises on a bad pattern, so Match and Matches can rely on compiled code.
 * Positions and lengths are in UTF-16 code units, not characters.
 */
#include "platform/regex/RegularExpressions.h"

// This must come before the include: it makes the plain pcre2_ names stand for the 16-bit library,
// which fits the 16-bit units of String.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

String ErrorText(int ACode) {
    PCRE2_UCHAR16 buffer[256];
    // The size is given in code units, not bytes. A negative result means no usable text, and the
    // bare number is shown instead.
    const int n = pcre2_get_error_message(ACode, buffer, sizeof buffer / sizeof buffer[0]);
    return n > 0 ? String(reinterpret_cast<const char16_t*>(buffer), size_t(n)) : u"error " + IntToStr(ACode);
}

} // namespace

struct TRegEx::TImpl {
    pcre2_code* Code = nullptr;
    uint32_t MatchOptions = 0;
    // Freeing a null code does nothing, so this also works when the constructor raises after a
    // failed compile.
    ~TImpl() { pcre2_code_free(Code); }
};

TRegEx::TRegEx(const String& APattern, TRegExOptions AOptions) : FImpl(std::make_unique<TImpl>()) {
    // Outside text may hold lone surrogates: it is searched, never refused.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (AOptions.Contains(roIgnoreCase)) options |= PCRE2_CASELESS;
    if (AOptions.Contains(roMultiLine)) options |= PCRE2_MULTILINE;
    if (AOptions.Contains(roExplicitCapture)) options |= PCRE2_NO_AUTO_CAPTURE;
    if (AOptions.Contains(roSingleLine)) options |= PCRE2_DOTALL;
    if (AOptions.Contains(roIgnorePatternSpace)) options |= PCRE2_EXTENDED;
    // PCRE2 takes this one when matching, not compiling, so it is kept for Match.
    if (AOptions.Contains(roNotEmpty)) FImpl->MatchOptions |= PCRE2_NOTEMPTY;
    int error = 0;
    PCRE2_SIZE at = 0;
    // Only searched text may hold invalid UTF-16; a pattern with a lone surrogate fails here and
    // raises.
    FImpl->Code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(APattern.data()), APattern.size(), options, &error, &at, nullptr);
    if (!FImpl->Code)
        throw ERegularExpressionError(u"Error in regular expression at offset " + IntToStr(int(at)) + u": " +
                                      ErrorText(error));
}

// Defined here because deleting TImpl needs its complete type.
TRegEx::~TRegEx() = default;

TMatch TRegEx::Match(const String& AInput, int AStart) const {
    TMatch r;
    // A start equal to the size is allowed, since an empty match can lie at the very end.
    if (AStart < 0 || size_t(AStart) > AInput.size()) return r;
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
    if (!data) throw EOutOfMemory(u"Out of memory");
    // The whole text is passed with an offset, not a substring, so lookbehind and ^ still see what
    // comes before AStart.
    const int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR16>(AInput.data()), AInput.size(),
                               PCRE2_SIZE(AStart), FImpl->MatchOptions, data, nullptr);
    if (rc >= 0) {
        const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data);
        r.Success = true;
        // v[0] and v[1] are the start and end of the whole match: \d+ in "ab12" gives 2 and 4, so
        // index 2 and length 2.
        r.Index = int(v[0]);
        r.Length = int(v[1] - v[0]);
        r.Value = AInput.substr(v[0], v[1] - v[0]);
    }
    pcre2_match_data_free(data);
    // No match is an ordinary result; other negative codes, such as an exceeded match limit,
    // raise.
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
        throw ERegularExpressionError(u"Error matching the regular expression: " + ErrorText(rc));
    return r;
}

// For a* in "aab" this finds "aa" at 0, then empty matches at 2 and 3; the next start, 4, is past
// the end.
std::vector<TMatch> TRegEx::Matches(const String& AInput) const {
    std::vector<TMatch> r;
    int start = 0;
    while (size_t(start) <= AInput.size()) {
        TMatch m = Match(AInput, start);
        if (!m.Success) break;
        // An empty match moves one code unit on, so the search always ends.
        start = m.Index + std::max(m.Length, 1);
        r.push_back(std::move(m));
    }
    return r;
}

bool IsLetterOrDigitBefore(const String& AText, int AIndex) {
    if (AIndex <= 0 || size_t(AIndex) > AText.size()) return false;
    int from = AIndex - 1;
    // A character outside the basic plane takes two units. With such a pair at 0 and 1 and AIndex
    // 2, from steps back to 0 so that both are tested as one character.
    if (from > 0 && AText[size_t(from)] >= 0xDC00 && AText[size_t(from)] <= 0xDFFF &&
        AText[size_t(from - 1)] >= 0xD800 && AText[size_t(from - 1)] <= 0xDBFF)
        --from;
    // Compiled at the first call and then reused.
    static const TRegEx cLetterOrDigit(u"^[\\p{L}\\p{Nd}]$");
    return cLetterOrDigit.IsMatch(AText.substr(size_t(from), size_t(AIndex - from)));
}
