// Text helpers: pooled string builder, Base64, byte sizes, version pairs, splitting and file names.
#include "common/vxCommonStrUtils.h"

#include "common/vxLog.h"

int32_t TextToIntDef(const String& Text, int32_t Default) {
    return StrToIntDef(Text, Default);
}

const TBytes& Utf8BomBytes() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const TBytes bytes{0xEF, 0xBB, 0xBF};
    return bytes;
}

// ---------------------------------------------------------------- Base64

namespace {

// The position of a character is its 6-bit value, so this order and the ranges in Base64Value must
// agree.
const char cBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(Byte c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Everything outside the alphabet gives -1, including the padding "=" and line breaks. The
    // decoder uses this as its sign to stop.
    return -1;
}

} // namespace

TBytes Base64EncodeBytes(const TBytes& Bytes) {
    TBytes out;
    // Each started group of three bytes gives four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((Bytes.size() + 2) / 3 * 4);
    size_t k = 0;
    for (; k + 3 <= Bytes.size(); k += 3) {
        // Three bytes form one 24-bit number that is read out as four 6-bit values. 4D 61 6E gives
        // 19, 22, 5, 46 and so "TWFu".
        const uint32_t v = uint32_t(Bytes[k]) << 16 | uint32_t(Bytes[k + 1]) << 8 | Bytes[k + 2];
        for (int shift : {18, 12, 6, 0})
            out.push_back(Byte(cBase64Alphabet[(v >> shift) & 0x3F]));
    }
    const size_t rest = Bytes.size() - k;
    if (rest > 0) {
        // The missing bytes count as zero bits and "=" fills the group to four characters: the
        // single byte 4D gives "TQ==", the two bytes 4D 61 give "TWE=".
        const uint32_t v = uint32_t(Bytes[k]) << 16 | (rest == 2 ? uint32_t(Bytes[k + 1]) << 8 : 0);
        out.push_back(Byte(cBase64Alphabet[(v >> 18) & 0x3F]));
        out.push_back(Byte(cBase64Alphabet[(v >> 12) & 0x3F]));
        out.push_back(rest == 2 ? Byte(cBase64Alphabet[(v >> 6) & 0x3F]) : Byte('='));
        out.push_back(Byte('='));
    }
    return out;
}

TBytes Base64DecodeBytes(const TBytes& Bytes) {
    TBytes out;
    // The extra 2 makes room for an unpadded last group, which the division rounds away but which
    // can still hold two bytes.
    out.reserve(Bytes.size() / 4 * 3 + 2);
    for (size_t k = 0; k < Bytes.size(); k += 4) {
        uint32_t v = 0;
        int valid = 0;
        while (valid < 4 && k + size_t(valid) < Bytes.size()) {
            const int d = Base64Value(Bytes[k + size_t(valid)]);
            if (d < 0) break;
            v = v << 6 | uint32_t(d);
            ++valid;
        }
        // A group cut by a foreign character (or the end) gives the whole bytes it holds, then decoding stops.
        v <<= 6 * (4 - valid);
        // Two characters carry 12 bits and so one whole byte, three carry two bytes; a single
        // character has only 6 bits and gives nothing.
        if (valid >= 2) out.push_back(Byte(v >> 16));
        if (valid >= 3) out.push_back(Byte(v >> 8));
        if (valid == 4) out.push_back(Byte(v));
        if (valid < 4) break;
    }
    return out;
}

// ---------------------------------------------------------------- string builder

TvxStringBuilder& TvxStringBuilder::Append(Char Value) {
    FChars.AppendBuffer(&Value, 1);
    return *this;
}

TvxStringBuilder& TvxStringBuilder::Append(const String& Text) {
    FChars.AppendBuffer(Text.data(), int32_t(Text.size()));
    return *this;
}

TvxStringBuilder& TvxStringBuilder::Append(const String& Text, int32_t Index, int32_t Length) {
    const int64_t size = int64_t(Text.size());
    // A range that does not fit entirely is ignored, not shortened. The sum is formed in 64 bits
    // so that a large Index plus Length cannot overflow.
    if (Length > 0 && Index >= 0 && Index < size && int64_t(Index) + Length <= size)
        FChars.AppendBuffer(Text.data() + Index, Length);
    return *this;
}

TvxStringBuilder& TvxStringBuilder::AppendChars(const Char* Buffer, int32_t Count) {
    // A null buffer or a count of zero or less leaves the text as it is.
    if (Buffer && Count > 0) FChars.AppendBuffer(Buffer, Count);
    return *this;
}

TvxStringBuilder& TvxStringBuilder::AppendFormat(const String& Fmt, TFormatArgs Args) {
    try {
        // The text is formatted completely before it is appended, so a format that throws adds
        // nothing. The error is logged and the chain of calls goes on.
        Append(Format(Fmt, Args));
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"AppendFormat");
    }
    return *this;
}

TvxStringBuilder& TvxStringBuilder::AppendFormatLn(const String& Fmt, TFormatArgs Args) {
    // The line break is added even if the formatting failed.
    return AppendFormat(Fmt, Args).AppendLn();
}

TvxStringBuilder& TvxStringBuilder::AppendLn() {
    // Lines end with CR and LF whatever the platform.
    return Append(u"\r\n");
}

TvxStringBuilder& TvxStringBuilder::AppendLn(const String& Text) {
    return Append(Text).AppendLn();
}

void TvxStringBuilder::CheckIndex(int32_t Index) const {
    // Valid positions run from 0 to the length minus 1, so an empty builder refuses every index.
    // Both accessors call this before they touch the buffer.
    if (Index < 0 || Index >= FChars.GetLength()) throw ERangeError(u"Character index out of range");
}

Char TvxStringBuilder::GetChars(int32_t Index) const {
    CheckIndex(Index);
    return FChars.GetBuffer()[Index];
}

void TvxStringBuilder::SetChars(int32_t Index, Char Value) {
    CheckIndex(Index);
    FChars.SetElements(Index, Value);
}

String TvxStringBuilder::ToString() const {
    // The length is passed explicitly, so zero characters inside the text do not cut it short.
    return String(FChars.GetBuffer(), size_t(FChars.GetLength()));
}

std::string TvxStringBuilder::ToUtf8String() const {
    return UTF8Encode(ToString());
}

TvxStringBuilder* TvxStringBuilderPool::Acquire() {
    TvxStringBuilder* builder = TvxObjectPool<TvxStringBuilder>::Acquire();
    // Pooled builders are used again, so each one is reset before it is handed out.
    builder->Reset();
    return builder;
}

// ---------------------------------------------------------------- file masks

namespace {

struct TMaskToken {
    enum TKind { mkChar, mkAny, mkMany, mkSet } Kind = mkChar;
    Char C = 0;
    bool Negated = false;
    std::vector<std::pair<Char, Char>> Ranges;
};

// False when a set is not closed or holds nothing.
bool ParseMask(const String& Mask, std::vector<TMaskToken>& Tokens) {
    for (size_t k = 0; k < Mask.size(); ++k) {
        TMaskToken t;
        const Char c = Mask[k];
        if (c == u'*') {
            // A run of stars matches the same names as a single one, so only the first is kept.
            if (!Tokens.empty() && Tokens.back().Kind == TMaskToken::mkMany) continue;
            t.Kind = TMaskToken::mkMany;
        } else if (c == u'?') {
            t.Kind = TMaskToken::mkAny;
        } else if (c == u'[') {
            t.Kind = TMaskToken::mkSet;
            ++k;
            if (k < Mask.size() && Mask[k] == u'!') {
                t.Negated = true;
                ++k;
            }
            while (k < Mask.size() && Mask[k] != u']') {
                Char low = Mask[k], high = low;
                // A "-" makes a range only between two characters of the set. "[a-f]" is one
                // range, while in "[a-]" the "-" stands for itself because the bracket follows it.
                if (k + 2 < Mask.size() && Mask[k + 1] == u'-' && Mask[k + 2] != u']') {
                    high = Mask[k + 2];
                    k += 2;
                }
                // A range written backwards, such as "[f-a]", makes the whole mask invalid.
                if (high < low) return false;
                t.Ranges.emplace_back(low, high);
                ++k;
            }
            if (k >= Mask.size() || t.Ranges.empty()) return false;
        } else {
            t.C = c;
        }
        Tokens.push_back(std::move(t));
    }
    return true;
}

bool TokenMatches(const TMaskToken& t, Char c) {
    switch (t.Kind) {
    case TMaskToken::mkChar:
        return t.C == c;
    case TMaskToken::mkAny:
        return true;
    case TMaskToken::mkMany:
        return true;
    case TMaskToken::mkSet: {
        bool in = false;
        for (const auto& r : t.Ranges)
            in = in || (c >= r.first && c <= r.second);
        // For "[!a-c]" and the character d, in is false and Negated is true, so they differ and
        // the set matches.
        return in != t.Negated;
    }
    }
    return false;
}

String FoldCase(const String& s) {
    const String folded = AnsiLowerCase(s);
    // Lowering by the locale's rules may change the number of characters. The simpler conversion
    // is then used, so that "?" and the sets still count the characters of the original name.
    return folded.size() == s.size() ? folded : LowerCase(s);
}

} // namespace

bool MatchesFileMask(const String& FileName, const String& Mask) {
    try {
        std::vector<TMaskToken> tokens;
        // The mask is folded before it is parsed, so the bounds of a set such as "[A-F]" are
        // lowered together with the name. An invalid mask matches no name.
        if (!ParseMask(FoldCase(Mask), tokens)) return false;
        const String name = FoldCase(FileName);
        // Greedy walk that backtracks only to the last "*": linear in practice, never exponential.
        size_t n = 0, t = 0, starToken = SIZE_MAX, starName = 0;
        while (n < name.size()) {
            if (t < tokens.size() && tokens[t].Kind == TMaskToken::mkMany) {
                starToken = t++;
                starName = n;
            } else if (t < tokens.size() && TokenMatches(tokens[t], name[n])) {
                ++t;
                ++n;
            } else if (starToken != SIZE_MAX) {
                // Lets the star take one more character and tries the tokens after it again from
                // there.
                t = starToken + 1;
                n = ++starName;
            } else {
                return false;
            }
        }
        // Stars left over match nothing and are skipped; any other token left over means that the
        // name was too short. So "*.*" does not match a name without a dot.
        while (t < tokens.size() && tokens[t].Kind == TMaskToken::mkMany)
            ++t;
        return t == tokens.size();
    } catch (const std::exception& E) {
        LogRoutineException(E, u"MatchesFileMask");
        return false;
    }
}

// ---------------------------------------------------------------- numbers and versions

String FormatByteSize(UInt64 Count) {
    struct TUnit {
        UInt64 Size;
        const char16_t* Format;
    };
    static const TUnit cUnits[] = {{UInt64(1) << 40, u"%.2f TB"},
                                   {UInt64(1) << 30, u"%.2f GB"},
                                   {UInt64(1) << 20, u"%.2f MB"},
                                   {UInt64(1) << 10, u"%.2f KB"}};
    try {
        // The units go from large to small, so the first one that fits is the largest: 1536 is
        // below 1 MB and becomes 1536 / 1024 = 1.50 KB.
        for (const TUnit& u : cUnits)
            if (Count >= u.Size) return Format(u.Format, {double(Count) / double(u.Size)}, FormatSettings);
        // Only counts below 1024 get here, so the conversion to int32_t loses nothing.
        return Format(u"%d Bytes", {int32_t(Count)});
    } catch (const std::exception& E) {
        LogRoutineException(E, u"FormatByteSize");
        return {};
    }
}

String FormatVersionPair(int32_t Major, int32_t Minor) {
    return Format(u"%d.%d", {Major, Minor});
}

void SplitVersionPair(const String& Text, int32_t& Major, int32_t& Minor, int32_t DefaultMinor, int32_t DefaultMajor) {
    // "10.2.5" gives 10 and 2, as all from the second dot on is cut off; "7" gives 7 and
    // DefaultMinor. A part that is no number takes its own default without affecting the other.
    const size_t dot = Text.find(u'.');
    if (dot == String::npos) {
        Major = TextToIntDef(Text, DefaultMajor);
        Minor = DefaultMinor;
        return;
    }
    Major = TextToIntDef(Text.substr(0, dot), DefaultMajor);
    String rest = Text.substr(dot + 1);
    const size_t next = rest.find(u'.');
    if (next != String::npos) rest.resize(next);
    Minor = TextToIntDef(rest, DefaultMinor);
}

// ---------------------------------------------------------------- string arrays and lists

TStringDynArray SplitByChar(const String& Text, Char Separator) {
    TStringDynArray parts;
    size_t start = 0;
    // The loop runs one step past the end so that the last part is closed like the others. Empty
    // parts are kept: "a;;b" gives three parts, and an empty text gives one empty part.
    for (size_t k = 0; k <= Text.size(); ++k)
        if (k == Text.size() || Text[k] == Separator) {
            parts.push_back(Text.substr(start, k - start));
            start = k + 1;
        }
    return parts;
}

TStringDynArray SplitByLineFeed(const String& Text) {
    TStringDynArray lines = SplitByChar(Text, u'\n');
    // Takes one CR off each line, so texts with CR LF and with LF alone give the same lines.
    for (String& line : lines)
        if (!line.empty() && line.back() == u'\r') line.pop_back();
    return lines;
}

int32_t IndexOfText(const String& Text, const TStringDynArray& Array, bool CaseSensitive) {
    // Returns the first match, so later duplicates are not reported, and -1 if there is none.
    for (size_t k = 0; k < Array.size(); ++k)
        if (CaseSensitive ? Array[k] == Text : SameText(Array[k], Text)) return int32_t(k);
    return -1;
}

void AppendToStringArray(TStringDynArray& Array, const String& Text) {
    Array.push_back(Text);
}

namespace {

bool IsForbiddenFileNameChar(Char c) {
    static const String cForbidden = u"<>:\"/\\|?*";
    return cForbidden.find(c) != String::npos;
}

} // namespace

String SanitizeFileNameChars(const String& Text) {
    String out = Text;
    for (Char& c : out)
        if (IsForbiddenFileNameChar(c)) c = u'_';
    return out;
}

String SanitizeFileName(const String& Path) {
    const size_t slash = Path.rfind(PathDelim);
    const size_t nameStart = slash == String::npos ? 0 : slash + 1;
    // An empty path or one that ends in the delimiter has no name to change. Otherwise only the
    // part after the last delimiter is changed, so "dir/a:b" becomes "dir/a_b".
    if (nameStart >= Path.size()) return Path;
    return Path.substr(0, nameStart) + SanitizeFileNameChars(Path.substr(nameStart));
}

String KeepAlphanumeric(const String& Text) {
    String out;
    // Other characters are removed, not replaced, and letters outside ASCII are among them: "Größe
    // 1_a" becomes "Gre 1_a".
    for (Char c : Text)
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == u' ' || c == u'_') out.push_back(c);
    return out;
}

std::unique_ptr<TStringList> TextToStringList(const String& Text, const String& Separator) {
    auto list = std::make_unique<TStringList>();
    try {
        // The separator is turned into a line break and the list then splits by lines, so line
        // breaks already in Text separate entries as well.
        list->SetTextStr(Separator.empty() ? Text : StringReplace(Text, Separator, u"\r\n", rfReplaceAll));
    } catch (const std::exception& E) {
        LogRoutineException(E, u"TextToStringList");
    }
    return list;
}

String StringListToText(const TStrings& List, const String& Separator) {
    String out;
    for (int k = 0; k < List.GetCount(); ++k) {
        // The separator stands only between entries, and empty entries count: "a" and an empty one
        // joined by ";" give "a;".
        if (k > 0) out += Separator;
        out += List.Get(k);
    }
    return out;
}

// ---------------------------------------------------------------- whitespace and quoted texts

namespace {

// Reads up to MaxDigits hexadecimal digits from Text at Pos; the value keeps its low 16 bits.
Char ReadHexEscape(const String& Text, size_t& Pos, int MaxDigits) {
    uint32_t value = 0;
    // Reading stops early at the first character that is no hexadecimal digit and leaves Pos on
    // it. Without a single digit the value is 0.
    for (int d = 0; d < MaxDigits && Pos < Text.size() && IsHexDigit(Text[Pos]); ++d, ++Pos) {
        const Char h = AsciiLower(Text[Pos]);
        value = value << 4 | uint32_t(h <= u'9' ? h - u'0' : h - u'a' + 10);
    }
    return Char(value & 0xFFFF);
}

Char DecodeEscape(const String& Text, size_t& Pos) {
    struct TEscape {
        Char Letter;
        Char Value;
    };
    static const TEscape cEscapes[] = {
        {u'0', 0x0000}, {u'a', 0x0007}, {u'b', 0x0008}, {u't', 0x0009}, {u'n', 0x000A}, {u'v', 0x000B}, {u'f', 0x000C},
        {u'r', 0x000D}, {u'e', 0x001B}, {u'N', 0x0085}, {u'_', 0x00A0}, {u'L', 0x2028}, {u'P', 0x2029},
    };
    // The caller must make sure that Pos is inside the text. Pos is moved past the letter here,
    // and past the digits by ReadHexEscape.
    const Char c = Text[Pos++];
    for (const TEscape& e : cEscapes)
        if (e.Letter == c) return e.Value;
    if (c == u'x') return ReadHexEscape(Text, Pos, 2);
    if (c == u'u') return ReadHexEscape(Text, Pos, 4);
    if (c == u'U') return ReadHexEscape(Text, Pos, 8);
    // Any other character stands for itself, which is how an escaped quote or backslash is
    // written.
    return c;
}

} // namespace

String NormalizeWhitespace(const String& Text) {
    // Outside quotes a run of blanks shrinks to its first character; inside them blanks stay and
    // escapes are decoded. The quotes themselves are dropped: a  "b \x41"  c becomes a b A c.
    const String text = Trim(Text);
    String out;
    out.reserve(text.size());
    bool quoted = false;
    bool afterSpace = true; // leading blanks are dropped
    size_t k = 0;
    while (k < text.size()) {
        const Char c = text[k];
        if (c == u'"') {
            quoted = !quoted;
            // The quoted part counts as text even if it ends in a blank or is empty, so one blank
            // after the closing quote is kept.
            if (!quoted) afterSpace = false;
            ++k;
        } else if (quoted) {
            ++k;
            // A backslash at the very end has nothing to decode and is dropped; the length check
            // keeps DecodeEscape inside the text.
            if (c != u'\\')
                out.push_back(c);
            else if (k < text.size())
                out.push_back(DecodeEscape(text, k));
        } else {
            if (c > u' ')
                out.push_back(c);
            else if (!afterSpace)
                out.push_back(c);
            // Any character up to the space counts as a blank, tabs and control characters
            // included, and the one that is kept is not turned into a space.
            afterSpace = c <= u' ';
            ++k;
        }
    }
    return out;
}

TStringDynArray vxSplitQuotedString(const String& Text, Char Delimiter, bool Decode) {
    // INT32_MAX parts amounts to no limit.
    return vxSplitQuotedString(Text, Delimiter, INT32_MAX, Decode);
}

TStringDynArray vxSplitQuotedString(const String& Text, Char Delimiter, int32_t MaxParts, bool Decode) {
    TStringDynArray parts;
    // The parts still hold their quotes and backslashes when they arrive here. With Decode they
    // are resolved, without it only the outer blanks go.
    const auto add = [&](const String& part) { parts.push_back(Decode ? NormalizeWhitespace(part) : Trim(part)); };
    String current;
    bool quoted = false;
    bool escaped = false;
    int64_t cuts = 0;
    for (const Char c : Text) {
        // Must come before the test for a quote, so that \" inside a quoted text does not end it.
        // Outside quotes a backslash has no special meaning.
        if (quoted && escaped) {
            escaped = false;
        } else if (quoted && c == u'\\') {
            escaped = true;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == Delimiter && cuts < int64_t(MaxParts) - 1) {
            add(current);
            current.clear();
            ++cuts;
            continue;
        }
        current.push_back(c);
    }
    // An empty text gives no parts at all, but after a cut the rest counts even when empty: "a;"
    // gives "a" and an empty part.
    if (cuts > 0 || !current.empty()) add(current);
    return parts;
}
