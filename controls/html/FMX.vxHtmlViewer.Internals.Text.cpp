/*
 * Implements text runs that point into a shared source string, and the character and word tests
 * used on such text. A run is a start and a length over a shared pointer; View reads it in place,
 * while CutSubstring and Substring copy. The free functions keep no state, and the base64 pair
 * only forwards to the runtime library.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"

#include "common/vxCommonStrUtils.h"

namespace {

// Static, so the reference FullString returns for a run without a string stays valid.
const String& EmptyString() {
    static const String empty;
    return empty;
}

} // namespace

TvxSubString::TvxSubString(const String& s)
    : FFullString(std::make_shared<const String>(s)), FLength(static_cast<int>(s.size())) {}

// Copies the whole string, not just the run; the constructor taking a shared pointer avoids that.
TvxSubString::TvxSubString(const String& s, int start, int length)
    : FFullString(std::make_shared<const String>(s)), FStartIdx(start), FLength(length) {}

const String& TvxSubString::FullString() const {
    return FFullString ? *FFullString : EmptyString();
}

bool TvxSubString::IsEmptyOrWhitespace() const {
    // An empty run skips the loop and gives true, so a nil string is not dereferenced.
    for (int i = 0; i < FLength; ++i)
        if (!IsUnicodeWhiteSpace((*this)[i])) return false;
    return true;
}

String TvxSubString::CutSubstring() const {
    return FLength <= 0 ? String() : Substring(0, FLength);
}

// The view is valid only while some run or pointer still holds the string.
std::u16string_view TvxSubString::View() const {
    if (FLength <= 0 || !FFullString) return {};
    return std::u16string_view(*FFullString).substr(static_cast<size_t>(FStartIdx), static_cast<size_t>(FLength));
}

// The start counts from the run's start, but the length is not cut at the run's end.
String TvxSubString::Substring(int start, int length) const {
    if (length <= 0 || !FFullString) return {};
    return FFullString->substr(static_cast<size_t>(FStartIdx + start), static_cast<size_t>(length));
}

bool IsUnicodeWhiteSpace(Char c) {
    return c == u' ' || (c >= 9 && c <= 13) || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

TBytes EncodeBase64Bytes(const TBytes& bytes) {
    return Base64EncodeBytes(bytes);
}

TBytes DecodeBase64Bytes(const TBytes& text) {
    return Base64DecodeBytes(text);
}

bool SameTextAs(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

bool SubTextEquals(const String& text, int start, int length, const String& word) {
    if (start < 0 || length != static_cast<int>(word.size()) || start + length > static_cast<int>(text.size()))
        return false;
    return SameTextAs(std::u16string_view(text).substr(static_cast<size_t>(start), static_cast<size_t>(length)), word);
}

// For "  ab c" from 0 the span is start 2, length 2; continuing from 4 finds "c" at 5.
void NextWordSpan(const String& text, int start, int& wordStart, int& wordLength) {
    const int n = static_cast<int>(text.size());
    int i = std::max(start, 0);
    while (i < n && IsUnicodeWhiteSpace(text[static_cast<size_t>(i)]))
        ++i;
    if (i >= n) {
        wordStart = -1;
        wordLength = 0;
        return;
    }
    wordStart = i;
    while (i < n && !IsUnicodeWhiteSpace(text[static_cast<size_t>(i)]))
        ++i;
    wordLength = i - wordStart;
}

// One unbroken range, so Hangul syllables and surrogate halves pass too.
bool IsCjkCharacter(Char c) {
    return c >= 0x4E00 && c <= 0xFA2D;
}

bool IsDigitChar(Char c, bool hex) {
    return (c >= u'0' && c <= u'9') || (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
}

// Other characters give 0 just as "0" does, so test with IsDigitChar first.
int DigitValue(Char c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return 0;
}

// Each dimension is taken separately: 3 by 9 and 5 by 2 give 5 by 9.
TSizeF LargerSize(const TSizeF& a, const TSizeF& b) {
    return TSizeF{std::max(a.Width, b.Width), std::max(a.Height, b.Height)};
}
