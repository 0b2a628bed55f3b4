// The document is read in one pass over its bytes, one group state per open group; the group stack is
// bounded, numbers are clamped, and nothing is allocated beyond what the input itself holds, so a hostile
// file costs no more than its own size.
#include "controls/FMX.vxRtfReader.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/rtl/Classes.h"

namespace {

// Windows-1252's characters for 0x80..0x9F (0 where the code page has none); the rest is Latin-1.
constexpr char16_t cCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
constexpr char16_t cReplacement = 0xFFFD;
// A control word's name is at most this long, its number at most this many digits (both as the format
// defines them); longer ones are refused as not RTF.
constexpr size_t cMaxWordLength = 32;
// Ten digits at most keep the running number far inside int64_t, so it can't overflow before it is
// clamped to 32 bits.
constexpr size_t cMaxNumberDigits = 10;
constexpr size_t cMaxFamilyLength = 64;

// Where the bytes of a group go. It decides in Word which control words count, and in Byte and
// Char whether a character becomes text, a font name, a field instruction, picture data or
// nothing.
enum class TDest : uint8_t { Text, Skip, FontTable, ColorTable, FieldInst, Picture };
enum class TPictureKind : uint8_t { None, Png, Jpeg };

// The state that ends with its group. Open copies the enclosing group's state and Close drops the
// copy, so a format, font or destination set inside a group reaches its nested groups but never
// the text after it.
struct TGroup {
    TDest Dest = TDest::Text;
    TRichTextFormat Format;
    int Font = -1; // -1: the document's default font
    int Uc = 1;    // fallback characters after each \u
    // Set only on the group that holds \pict itself. Open clears it in the copy, so closing a
    // group nested in the picture does not end the picture early.
    bool OwnsPicture = false;
};

// The destinations passed over with their text: not document text, or nothing a message can show.
bool IsSkippedDestination(std::string_view w) {
    static constexpr std::string_view names[] = {"stylesheet",   "info",
                                                 "header",       "headerl",
                                                 "headerr",      "headerf",
                                                 "footer",       "footerl",
                                                 "footerr",      "footerf",
                                                 "footnote",     "annotation",
                                                 "listtable",    "listoverridetable",
                                                 "revtbl",       "rsidtbl",
                                                 "generator",    "xmlnstbl",
                                                 "object",       "nonshppict",
                                                 "themedata",    "colorschememapping",
                                                 "latentstyles", "datastore",
                                                 "filetbl",      "pntext",
                                                 "pntxta",       "pntxtb",
                                                 "txe",          "comment",
                                                 "atnid",        "atnauthor",
                                                 "bkmkstart",    "bkmkend",
                                                 "shp",          "userprops",
                                                 "docvar",       "private",
                                                 "fldtype",      "mmathPr"};
    return std::find(std::begin(names), std::end(names), w) != std::end(names);
}

// What a \* destination may be that this reader reads rather than passes over.
bool IsReadStarredDestination(std::string_view w) {
    return w == "fldinst" || w == "shppict";
}

// A hexadecimal digit's value, or -1.
int HexDigit(char h) {
    // The cast to uint8_t is needed because std::isdigit is undefined for negative values, which a
    // plain char above 0x7F can be.
    return std::isdigit(uint8_t(h)) ? h - '0'
           : (h >= 'a' && h <= 'f') ? h - 'a' + 10
           : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                    : -1;
}

// The address of a field instruction "HYPERLINK "url"" (or an unquoted url), or empty.
String HyperlinkTarget(const String& lInstruction) {
    const String s = Trim(lInstruction);
    static constexpr std::u16string_view keyword = u"HYPERLINK";
    // The keyword is matched without regard to case, and something must follow it. Any other field
    // instruction gives an empty target, so its result stays ordinary text.
    if (s.size() <= keyword.size() || !SameText(s.substr(0, keyword.size()), String(keyword))) return {};
    String rest = Trim(s.substr(keyword.size()));
    String target;
    if (!rest.empty() && rest[0] == u'"') {
        const size_t end = rest.find(u'"', 1);
        // An opening quote without its closing one gives no link rather than a guessed end.
        if (end == String::npos) return {};
        target = rest.substr(1, end - 1);
    } else {
        // An unquoted address runs to the first blank. Without a blank, end is npos and substr
        // takes the whole rest.
        const size_t end = rest.find_first_of(u" \t");
        target = rest.substr(0, end);
    }
    if (std::any_of(target.begin(), target.end(), [](char16_t c) { return c < u' ' || c == u'"'; }) ||
        !IsOpenableLink(target))
        return {};
    return target;
}

// Serves a single Read: the position, tables and pending text start with the object and are not
// reset. Read splits the input into braces, control words and plain bytes. Byte and CodePageByte
// turn bytes into characters, Char joins characters of equal format in FText, and Flush makes a
// run of them.
class TRtfReader {
  public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit TRtfReader(std::string_view lData) : FData(lData) {}

    bool Read(std::vector<TRichRun>& lRuns) {
        if (FData.size() > cMaxRichContentBytes || !FData.starts_with("{\\rtf")) return false;
        while (FPos < FData.size()) {
            const char c = FData[FPos];
            if (c == '{') {
                ++FPos;
                if (!Open()) return false;
            } else if (c == '}') {
                ++FPos;
                if (!Close()) return false;
                // The outermost group has closed, so the document is over. The loop stops here and
                // the check for blanks below judges the rest.
                if (FGroups.empty()) break;
            } else if (c == '\\') {
                ++FPos;
                if (!Control()) return false;
            } else {
                ++FPos;
                if (FGroups.empty()) return false;
                // A line break between the brace and the first control word is only layout, so the
                // word after it can still name the destination. Any other byte ends that chance.
                if (c != '\r' && c != '\n') FFirstInGroup = false;
                Byte(uint8_t(c));
            }
        }
        // The input ran out while a group was still open, so the document is cut short.
        if (!FGroups.empty()) return false;
        // What follows the document may only be blank (editors end the file with a line break or a NUL).
        for (; FPos < FData.size(); ++FPos)
            if (FData[FPos] != '\r' && FData[FPos] != '\n' && FData[FPos] != ' ' && FData[FPos] != '\0') return false;
        Flush();
        // Only one break is dropped: "a\par" gives just the text run, while "a\par\par" keeps one
        // break after it.
        if (!FRuns.empty() && FRuns.back().Kind == TRichRun::rkBreak) FRuns.pop_back();
        // The caller's list is touched only here, after every check has passed, so a refused
        // document adds nothing to it. Runs already in the list stay in front.
        lRuns.insert(lRuns.end(), std::make_move_iterator(FRuns.begin()), std::make_move_iterator(FRuns.end()));
        return true;
    }

  private:
    TGroup& Top() { return FGroups.back(); }

    bool Open() {
        // Checked before the push, so exactly cMaxRtfGroupDepth groups may be open at once and the
        // next one is refused.
        if (int(FGroups.size()) >= cMaxRtfGroupDepth) return false;
        TGroup g = FGroups.empty() ? TGroup() : Top();
        g.OwnsPicture = false;
        FGroups.push_back(g);
        FSkipFallback = 0;
        FFirstInGroup = true;
        return true;
    }

    bool Close() {
        if (FGroups.empty()) return false;
        // A copy, not a reference, as the group is popped below. The font entry and the picture
        // are ended first because EndPicture still reads the format of the group on top.
        const TGroup g = Top();
        if (g.Dest == TDest::FontTable) EndFontEntry();
        if (g.OwnsPicture) EndPicture();
        FGroups.pop_back();
        FSkipFallback = 0;
        FFirstInGroup = false;
        return true;
    }

    // Reads the control word or symbol after a backslash.
    bool Control() {
        if (FGroups.empty() || FPos >= FData.size()) return false;
        const bool first = FFirstInGroup;
        // Cleared for whatever comes next, while the saved value tells Word or Symbol whether this
        // one opened its group. Only \* sets it again.
        FFirstInGroup = false;
        const char c = FData[FPos];
        if (!std::isalpha(uint8_t(c))) {
            ++FPos;
            return Symbol(c, first);
        }
        const size_t start = FPos;
        while (FPos < FData.size() && std::isalpha(uint8_t(FData[FPos])))
            ++FPos;
        const std::string_view word = FData.substr(start, FPos - start);
        if (word.size() > cMaxWordLength) return false;
        bool hasNumber = false;
        int64_t number = 0;
        bool negative = false;
        // A hyphen is a sign only when a digit follows. Otherwise it stays unread and becomes
        // text: "\b-x" turns bold on and shows "-x".
        if (FPos < FData.size() && FData[FPos] == '-' && FPos + 1 < FData.size() &&
            std::isdigit(uint8_t(FData[FPos + 1]))) {
            negative = true;
            ++FPos;
        }
        const size_t digits = FPos;
        while (FPos < FData.size() && std::isdigit(uint8_t(FData[FPos]))) {
            number = number * 10 + (FData[FPos] - '0');
            ++FPos;
            if (FPos - digits > cMaxNumberDigits) return false;
        }
        hasNumber = FPos > digits;
        // One blank after a control word belongs to the word and is swallowed; a second one is
        // text. So "\b  x" gives " x".
        if (FPos < FData.size() && FData[FPos] == ' ') ++FPos;
        // Ten digits can exceed 32 bits: 9999999999 becomes 2147483647. Clamping before the cast
        // keeps the sign and avoids wrapping.
        number = std::clamp<int64_t>(negative ? -number : number, INT32_MIN, INT32_MAX);
        return Word(word, hasNumber, int32_t(number), first);
    }

    bool Symbol(char c, bool lFirst) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            Byte(uint8_t(c));
            return true;
        case '~':
            Char(0x00A0);
            return true;
        case '_':
            Char(0x2011);
            return true;
        case '-': // an optional hyphen: nothing unless the line breaks there
            return true;
        // A backslash before a line end acts as \par. For CR LF only the CR is taken here; Byte
        // then ignores the LF, so there is one break and not two.
        case '\r':
        case '\n':
            Break();
            return true;
        case '\t':
            Char(u'\t');
            return true;
        case '*':
            // The star has a meaning only at the start of a group. There it marks the next word as
            // an optional destination and lets that word still count as the first.
            if (!lFirst) return true;
            FStarred = true;
            FFirstInGroup = true;
            return true;
        case '\'': {
            // Both digits must be present; a document that ends within the escape is refused.
            if (FPos + 2 > FData.size()) return false;
            int value = 0;
            for (int i = 0; i < 2; ++i) {
                const int d = HexDigit(FData[FPos++]);
                if (d < 0) return false;
                value = value * 16 + d;
            }
            if (FSkipFallback > 0) {
                --FSkipFallback;
                return true;
            }
            if (Top().Dest == TDest::Picture) return true;
            // Bypasses the separators Byte looks for, so an escaped \'3b becomes a semicolon
            // within a font name and does not end the entry.
            CodePageByte(uint8_t(value));
            return true;
        }
        default: // other symbols (\| \: ...) are of index entries and formulas
            return true;
        }
    }

    bool Word(std::string_view w, bool lHasNumber, int32_t n, bool lFirst) {
        // Taken and cleared at once, so the star applies to this word alone.
        const bool starred = FStarred;
        FStarred = false;
        TGroup& g = Top();
        // Comes before the test for skipped groups, because the raw bytes may hold braces or
        // backslashes. Read as RTF, they would upset the group count even in a group whose content
        // is dropped.
        if (w == "bin") {
            // Raw bytes: pictures keep them, everything else passes over them.
            if (!lHasNumber || n < 0 || size_t(n) > FData.size() - FPos) return false;
            if (g.Dest == TDest::Picture)
                FPicture.insert(FPicture.end(), FData.begin() + ptrdiff_t(FPos), FData.begin() + ptrdiff_t(FPos + n));
            FPos += size_t(n);
            return true;
        }
        // Nested groups inherit Skip, so everything down to the closing brace is ignored.
        if (g.Dest == TDest::Skip) return true;
        if (lFirst) {
            // A destination names what its whole group is.
            if (w == "fonttbl") return Enter(TDest::FontTable);
            if (w == "colortbl") {
                FColors.clear();
                FColor = {};
                return Enter(TDest::ColorTable);
            }
            if (w == "fldinst") {
                FFieldInstruction.clear();
                return Enter(TDest::FieldInst);
            }
            // Starts with no data, no known kind and no half byte, so nothing of an earlier
            // picture leaks in. The group is marked as owner so that Close builds the bitmap.
            if (w == "pict") {
                FPicture.clear();
                FPictureKind = TPictureKind::None;
                FPictureNibble = -1;
                g.OwnsPicture = true;
                return Enter(TDest::Picture);
            }
            // The destinations read above have already returned, so a starred \fldinst is not lost
            // here. A starred word the reader does not know hides its whole group.
            if ((starred && !IsReadStarredDestination(w)) || IsSkippedDestination(w)) return Enter(TDest::Skip);
        }
        if (w == "u" && lHasNumber) {
            // A signed 16-bit code unit, then the fallback characters for readers without Unicode.
            const char16_t unit = char16_t(uint16_t(int16_t(std::clamp(n, -32768, 65535) & 0xFFFF)));
            Char(unit);
            // Set after Char, so the character itself is never taken for its own fallback.
            FSkipFallback = g.Uc;
            return true;
        }
        if (w == "uc" && lHasNumber) {
            g.Uc = std::clamp(n, 0, 10);
            return true;
        }
        switch (g.Dest) {
        case TDest::FontTable:
            if (w == "f" && lHasNumber) {
                // Ends the previous entry in case it had no semicolon, since its name would
                // otherwise run into this one.
                EndFontEntry();
                FFontNumber = n;
            }
            return true;
        case TDest::ColorTable:
            // Set tells a written black from an empty entry: "\red0\green0\blue0;" gives
            // 0xFF000000, while a lone ";" gives 0, no colour.
            if (w == "red") FColor.R = uint8_t(std::clamp(n, 0, 255)), FColor.Set = true;
            if (w == "green") FColor.G = uint8_t(std::clamp(n, 0, 255)), FColor.Set = true;
            if (w == "blue") FColor.B = uint8_t(std::clamp(n, 0, 255)), FColor.Set = true;
            return true;
        case TDest::Picture:
            if (w == "pngblip") FPictureKind = TPictureKind::Png;
            if (w == "jpegblip") FPictureKind = TPictureKind::Jpeg;
            return true;
        case TDest::FieldInst:
        case TDest::Skip:
            return true;
        case TDest::Text:
            break;
        }
        TRichTextFormat& f = g.Format;
        // A switch is on without a number or with any number but zero: \b and \b1 set bold, \b0
        // clears it.
        const bool on = !lHasNumber || n != 0;
        // Table rows end like lines and cells are parted by tabs, so a table's text stays readable
        // without its layout.
        if (w == "par" || w == "line" || w == "sect" || w == "page" || w == "row") {
            Break();
        } else if (w == "tab" || w == "cell") {
            Char(u'\t');
        } else if (w == "ansicpg" && lHasNumber) {
            FCodePage = n;
        } else if (w == "mac") {
            FCodePage = 10000;
        } else if (w == "pc") {
            FCodePage = 437;
        } else if (w == "pca") {
            FCodePage = 850;
        } else if (w == "deff" && lHasNumber) {
            FDefaultFont = n;
        } else if (w == "plain") {
            // The link belongs to the surrounding field and not to the character format, so a
            // reset inside a link's text must not cut the link short.
            const String href = f.Href;
            f = TRichTextFormat();
            f.Href = href;
            g.Font = -1;
        } else if (w == "b") {
            Style(f, fsBold, on);
        } else if (w == "i") {
            Style(f, fsItalic, on);
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash") {
            Style(f, fsUnderline, on);
        } else if (w == "ulnone") {
            Style(f, fsUnderline, false);
        } else if (w == "strike" || w == "striked") {
            Style(f, fsStrikeOut, on);
        } else if (w == "fs" && lHasNumber) {
            // The number is in half points: 25 gives 12.5. Zero or less gives 0, no size of its
            // own, and the upper bound makes 1638 the largest size.
            f.Size = n > 0 ? float(std::min(n, 3276)) / 2 : 0;
        } else if (w == "f" && lHasNumber) {
            // Only the number is kept. Char looks the name up when text arrives.
            g.Font = n;
        } else if (w == "cf" && lHasNumber) {
            // Resolved at once, so the colour table must come before the words that use it.
            f.Color = ColorAt(n);
        } else if ((w == "highlight" || w == "cb" || w == "chcbpat") && lHasNumber) {
            f.Background = ColorAt(n);
        } else if (w == "field") {
            // Forgets the previous field's instruction; a field without one of its own would
            // otherwise inherit that link.
            FFieldInstruction.clear();
        } else if (w == "fldrslt") {
            // Set on the result's own group, so the link covers the text and nested groups in it
            // and ends at its closing brace.
            f.Href = HyperlinkTarget(FFieldInstruction);
        } else if (w == "emdash") {
            Char(0x2014);
        } else if (w == "endash") {
            Char(0x2013);
        } else if (w == "lquote") {
            Char(0x2018);
        } else if (w == "rquote") {
            Char(0x2019);
        } else if (w == "ldblquote") {
            Char(0x201C);
        } else if (w == "rdblquote") {
            Char(0x201D);
        } else if (w == "bullet") {
            Char(0x2022);
        } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
            Char(u' ');
        }
        return true;
    }

    bool Enter(TDest lDest) {
        Top().Dest = lDest;
        return true;
    }

    static void Style(TRichTextFormat& f, TFontStyle s, bool on) {
        if (on)
            f.Style.Include(s);
        else
            f.Style.Exclude(s);
    }

    // Entry 0 stands for the automatic colour and gives 0, as does an index outside the table.
    TAlphaColor ColorAt(int n) const { return n > 0 && size_t(n) < FColors.size() ? FColors[size_t(n)] : 0; }

    // One byte of text (or a literal brace or backslash), in whatever destination is open.
    void Byte(uint8_t b) {
        TGroup& g = Top();
        if (g.Dest == TDest::Picture) {
            // Picture data is hex text, two digits a byte: "8" is held as the nibble, then "9"
            // completes 0x89. Blanks and line breaks between digits are ignored and do not disturb
            // a pending nibble.
            const int d = HexDigit(char(b));
            if (d < 0) return;
            if (FPictureNibble < 0) {
                FPictureNibble = d;
            } else {
                FPicture.push_back(uint8_t(FPictureNibble * 16 + d));
                FPictureNibble = -1;
            }
            return;
        }
        // Raw line breaks only wrap the source. The test stands before the fallback count so that
        // a wrapped line does not use up a fallback character.
        if (b == '\r' || b == '\n') return;
        if (FSkipFallback > 0) {
            --FSkipFallback;
            return;
        }
        if (g.Dest == TDest::ColorTable) {
            if (b == ';') {
                // Packs an opaque ARGB value: red 255 with green and blue 0 gives 0xFFFF0000.
                FColors.push_back(
                    FColor.Set ? 0xFF000000u | (uint32_t(FColor.R) << 16) | (uint32_t(FColor.G) << 8) | FColor.B : 0);
                FColor = {};
            }
            return;
        }
        if (g.Dest == TDest::FontTable && b == ';') {
            EndFontEntry();
            return;
        }
        CodePageByte(b);
    }

    void CodePageByte(uint8_t b) {
        if (b < 0x80) {
            Char(b);
        } else if (FCodePage == 1252 || FCodePage == 0) {
            // 0x80 becomes the euro sign from the table, 0xE9 is its own code point, and 0x81
            // finds 0 in the table and becomes U+FFFD.
            const char16_t c = b < 0xA0 ? cCp1252High[b - 0x80] : char16_t(b);
            Char(c ? c : cReplacement);
        } else if (FCodePage == 28591) {
            Char(b);
        } else {
            // A code page this reader has no table for: the character is shown as unknown, not guessed.
            Char(cReplacement);
        }
    }

    // One character of the open destination.
    void Char(char16_t c) {
        TGroup& g = Top();
        switch (g.Dest) {
        case TDest::FontTable:
            // Characters past the limit are dropped, so an overlong name is cut and the document
            // still reads.
            if (FFontName.size() < cMaxFamilyLength && c >= u' ') FFontName += c;
            return;
        case TDest::FieldInst:
            if (FFieldInstruction.size() < 4096) FFieldInstruction += c;
            return;
        case TDest::Text:
            break;
        default:
            return;
        }
        // Control characters other than the tab have no place inside a line.
        if (c < u' ' && c != u'\t') return;
        TRichTextFormat f = g.Format;
        const int font = g.Font >= 0 ? g.Font : FDefaultFont;
        // A number missing from the table leaves the family empty, and the text is kept.
        if (const auto i = FFonts.find(font); i != FFonts.end()) f.Family = i->second;
        // Compares the finished format, family included, so groups and control words that change
        // nothing do not split a run.
        if (!FText.empty() && !(f == FTextFormat)) Flush();
        FTextFormat = f;
        FText += c;
    }

    void Break() {
        // Breaks inside tables, instructions or pictures are not line ends of the document.
        if (Top().Dest != TDest::Text) return;
        Flush();
        FRuns.push_back({TRichRun::rkBreak, {}, {}, {}});
    }

    void Flush() {
        if (FText.empty()) return;
        FRuns.push_back({TRichRun::rkText, std::move(FText), FTextFormat, {}});
        FText.clear();
    }

    void EndFontEntry() {
        // Without a number there is no entry to name. That also makes a second call harmless when
        // a closing brace follows the semicolon. A number given twice keeps the later name.
        if (FFontNumber >= 0) {
            String family = Trim(FFontName);
            if (!family.empty() && FFonts.size() < 4096) FFonts[FFontNumber] = family;
        }
        FFontNumber = -1;
        FFontName.clear();
    }

    void EndPicture() {
        if (FPictureKind == TPictureKind::None || FPicture.empty()) return;
        TBytesStream stream(FPicture);
        auto picture = std::make_shared<TBitmap>();
        FPicture.clear();
        // A picture that does not load, is empty or is too large is left out, and the rest of the
        // document still reads.
        if (!picture->LoadFromStream(stream) || picture->IsEmpty() || picture->GetWidth() > cMaxRichPictureSide ||
            picture->GetHeight() > cMaxRichPictureSide)
            return;
        // Text gathered before the picture must become its run first, or the two would change
        // places.
        Flush();
        FRuns.push_back({TRichRun::rkPicture, {}, Top().Format, picture});
    }

    std::string_view FData;
    size_t FPos = 0;
    std::vector<TGroup> FGroups;
    // True from an opening brace until the first thing in the group; only then can a word name a
    // destination.
    bool FFirstInGroup = false;
    bool FStarred = false;
    int FSkipFallback = 0;
    int32_t FCodePage = 1252;
    int32_t FDefaultFont = -1;
    std::map<int32_t, String> FFonts;
    int32_t FFontNumber = -1;
    String FFontName;
    std::vector<TAlphaColor> FColors;
    struct {
        uint8_t R = 0, G = 0, B = 0;
        bool Set = false;
    } FColor;
    String FFieldInstruction;
    TBytes FPicture;
    TPictureKind FPictureKind = TPictureKind::None;
    // The high digit waiting for its partner, or -1 when the next digit starts a new byte.
    int FPictureNibble = -1;
    String FText;
    // The format shared by all characters now in FText.
    TRichTextFormat FTextFormat;
    std::vector<TRichRun> FRuns;
};

} // namespace

bool RichRunsFromRtf(const TBytes& lRtf, std::vector<TRichRun>& lRuns) {
    TRtfReader reader(std::string_view(reinterpret_cast<const char*>(lRtf.data()), lRtf.size()));
    return reader.Read(lRuns);
}
