// The byte form is written by this unit and read back by its strict reader, which also takes whatever
// HTML the clipboard holds: only the subset's elements and style properties pass, everything else is
// dropped, so no content can name an outside resource, a script or a class to make.
#include "controls/FMX.vxTMSRichEditor.h"

#include <algorithm>
#include <cmath>

#include "common/vxCommonStrUtils.h"
#include "common/vxHtmlReferences.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/rtl/Classes.h"

namespace {

// Stands for one picture when TextChanged flattens the runs, so that indices into that text match
// caret positions.
constexpr Char cObjectChar = u'\uFFFC';
constexpr Word cVkV = 0x56;
constexpr TAlphaColor cFocusBorderColor = 0xFF87CEEB; // sky blue

// ---------------------------------------------------------------- writing

void Escape(std::string& lOut, const String& lText) {
    // Going byte by byte is fine in UTF-8, as the bytes of longer sequences are all 0x80 or above
    // and match no case. The quote is escaped because link addresses pass through here into a
    // quoted attribute.
    for (char c : UTF8Encode(lText)) {
        switch (c) {
        case '&':
            lOut += "&amp;";
            break;
        case '<':
            lOut += "&lt;";
            break;
        case '>':
            lOut += "&gt;";
            break;
        case '"':
            lOut += "&quot;";
            break;
        default:
            lOut += c;
        }
    }
}

std::string Hex(TAlphaColor c) {
    // CSS order: #RRGGBBAA.
    char buf[10];
    // "#", eight digits and the terminator fill the ten bytes exactly. Opaque red, 0xFFFF0000,
    // becomes #ff0000ff.
    snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", unsigned(RedOf(c)), unsigned(GreenOf(c)), unsigned(BlueOf(c)),
             unsigned(AlphaOf(c)));
    return buf;
}

// A family name of letters, digits, blanks, "-" and "_" only.
String CleanFamily(const String& lFamily) {
    // Quotes, semicolons and angle brackets fall out here, so a name can neither end its
    // declaration nor the attribute around it. Letters outside ASCII go too, and the result may be
    // empty, which StyleOf takes as no family.
    String out;
    for (Char c : lFamily)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
            c == u'-' || c == u'_')
            out += c;
    return out;
}

// Unset values (no family, size 0, colour 0) write nothing, so they are still unset after reading
// back. RichRunsToHtml puts the result into a quoted attribute without escaping it, so no part may
// contain a double quote: the family is cleaned, the rest is numbers and fixed words.
std::string StyleOf(const TRichTextFormat& f) {
    std::string s;
    if (const String family = CleanFamily(f.Family); !family.empty()) s += "font-family:" + UTF8Encode(family) + ";";
    if (f.Size > 0) s += "font-size:" + std::to_string(int(std::lround(f.Size))) + "pt;";
    if (f.Color != 0) s += "color:" + Hex(f.Color) + ";";
    if (f.Background != 0) s += "background-color:" + Hex(f.Background) + ";";
    if (f.Style.Contains(fsBold)) s += "font-weight:bold;";
    if (f.Style.Contains(fsItalic)) s += "font-style:italic;";
    if (f.Style.Contains(fsUnderline) || f.Style.Contains(fsStrikeOut)) {
        // Both decorations share one declaration, because in CSS a second text-decoration would
        // replace the first.
        s += "text-decoration:";
        if (f.Style.Contains(fsUnderline)) s += "underline ";
        if (f.Style.Contains(fsStrikeOut)) s += "line-through";
        s += ";";
    }
    return s;
}

// ---------------------------------------------------------------- reading

struct TTag {
    std::string Name; // lower case
    bool Closing = false;
    std::vector<std::pair<std::string, std::string>> Attributes; // names lower case, values decoded
    // Of several attributes with the same name the first wins. lName must be in lower case, and
    // the pointer is good only while the tag lives unchanged.
    const std::string* Attribute(const char* lName) const {
        for (const auto& [n, v] : Attributes)
            if (n == lName) return &v;
        return nullptr;
    }
};

// Changes ASCII letters only, whatever the locale, so UTF-8 sequences and the length stay as they
// are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

std::string DecodeEntities(std::string_view s) {
    if (s.find('&') == std::string_view::npos) return std::string(s);
    return UTF8Encode(DecodeHtmlReferences(UTF8Decode(s)));
}

enum class TTagRead { Read, NoTag, CutOff };

// Reads a tag from s[i] == '<'; i ends after '>'. NoTag for a '<' that starts no tag, CutOff for a tag that
// the input ends inside (no '>', or a quoted value left open).
TTagRead ReadTag(std::string_view s, size_t& i, TTag& lTag) {
    // Reads with its own position and moves i only on success, so after NoTag or CutOff the caller
    // can still treat the "<" as text.
    size_t p = i + 1;
    lTag = {};
    if (p < s.size() && s[p] == '/') {
        lTag.Closing = true;
        ++p;
    }
    const size_t nameStart = p;
    while (p < s.size() && (isalnum(uint8_t(s[p])) != 0))
        ++p;
    if (p == nameStart) return TTagRead::NoTag;
    lTag.Name = Lower(std::string(s.substr(nameStart, p - nameStart)));
    while (p < s.size() && s[p] != '>') {
        // Skipping "/" here lets a self-closed tag such as a br with a slash read like a plain
        // one.
        if (isspace(uint8_t(s[p])) || s[p] == '/') {
            ++p;
            continue;
        }
        const size_t an = p;
        while (p < s.size() && s[p] != '=' && s[p] != '>' && !isspace(uint8_t(s[p])))
            ++p;
        std::string attr = Lower(std::string(s.substr(an, p - an)));
        std::string value;
        while (p < s.size() && isspace(uint8_t(s[p])))
            ++p;
        if (p < s.size() && s[p] == '=') {
            ++p;
            while (p < s.size() && isspace(uint8_t(s[p])))
                ++p;
            if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
                const char q = s[p++];
                // Looking for the matching quote first lets a value contain ">". Entities are
                // decoded only afterwards, so an escaped quote does not end the value.
                const size_t end = s.find(q, p);
                if (end == std::string_view::npos) return TTagRead::CutOff;
                value = DecodeEntities(s.substr(p, end - p));
                p = end + 1;
            } else {
                const size_t vs = p;
                while (p < s.size() && s[p] != '>' && !isspace(uint8_t(s[p])))
                    ++p;
                value = DecodeEntities(s.substr(vs, p - vs));
            }
        }
        // A stray "=" gives an empty name. Its value has been read past by now, so the loop still
        // moves on and just the nameless pair is dropped.
        if (!attr.empty()) lTag.Attributes.emplace_back(std::move(attr), std::move(value));
    }
    if (p >= s.size()) return TTagRead::CutOff;
    i = p + 1;
    return TTagRead::Read;
}

// Leaves c untouched when it returns false, so an unreadable colour keeps the inherited one in
// ApplyStyle.
bool ParseColor(const std::string& v, TAlphaColor& c) {
    const std::string s = Lower(Trimmed(v));
    const auto hex = [&](size_t a, size_t n) { return uint32_t(std::stoul(s.substr(a, n), nullptr, 16)); };
    // The digits are checked before hex() runs, since stoul throws on text that is no number.
    if (!s.empty() && s[0] == '#' && s.find_first_not_of("0123456789abcdef", 1) == std::string::npos) {
        if (s.size() == 4) {
            // A digit times 0x11 doubles itself: "#f80" gives FF, 88 and 00, so 0xFFFF8800.
            c = 0xFF000000u | (hex(1, 1) * 0x11) << 16 | (hex(2, 1) * 0x11) << 8 | hex(3, 1) * 0x11;
            return true;
        }
        if (s.size() == 7) {
            c = 0xFF000000u | hex(1, 6);
            return true;
        }
        if (s.size() == 9) {
            // CSS has alpha last and TAlphaColor has it first: "#ff000080" becomes 0x80FF0000.
            c = hex(7, 2) << 24 | hex(1, 6);
            return true;
        }
        return false;
    }
    unsigned r = 0, g = 0, b = 0;
    // %u skips blanks before a number, so blanks after the commas are accepted. The form with
    // alpha, rgba, does not match.
    if (sscanf(s.c_str(), "rgb(%u,%u,%u)", &r, &g, &b) == 3 && r < 256 && g < 256 && b < 256) {
        c = 0xFF000000u | r << 16 | g << 8 | b;
        return true;
    }
    static const std::pair<const char*, TAlphaColor> names[] = {
        {"black", 0xFF000000}, {"white", 0xFFFFFFFF},  {"red", 0xFFFF0000},  {"green", 0xFF008000},
        {"blue", 0xFF0000FF},  {"yellow", 0xFFFFFF00}, {"gray", 0xFF808080}, {"grey", 0xFF808080}};
    for (const auto& [n, col] : names)
        if (s == n) {
            c = col;
            return true;
        }
    return false;
}

// Works on top of the format passed in: a property that is not named keeps its inherited value,
// and of two declarations for the same property the later one is applied last. Unknown properties
// are passed over.
void ApplyStyle(const std::string& lStyle, TRichTextFormat& f) {
    size_t start = 0;
    while (start < lStyle.size()) {
        size_t end = lStyle.find(';', start);
        if (end == std::string::npos) end = lStyle.size();
        const std::string decl = lStyle.substr(start, end - start);
        start = end + 1;
        const size_t colon = decl.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = Lower(Trimmed(decl.substr(0, colon)));
        const std::string value = Trimmed(decl.substr(colon + 1));
        const std::string lv = Lower(value);
        if (key == "font-family") {
            // Of a list of families only the first is kept, without its quotes: "'Open Sans',
            // serif" gives Open Sans.
            std::string first = value.substr(0, value.find(','));
            first.erase(std::remove_if(first.begin(), first.end(), [](char c) { return c == '\'' || c == '"'; }),
                        first.end());
            f.Family = CleanFamily(UTF8Decode(Trimmed(first)));
        } else if (key == "font-size") {
            char* rest = nullptr;
            const double n = strtod(lv.c_str(), &rest);
            const std::string unit = rest ? Trimmed(rest) : std::string();
            // An inch is 96 pixels or 72 points, hence 0.75: "16px" becomes 12 points. Zero,
            // negative, unreadable and huge sizes leave the inherited size.
            if (n > 0 && n < 500) f.Size = float(unit == "px" ? n * 0.75 : n);
        } else if (key == "color") {
            ParseColor(value, f.Color);
        } else if (key == "background-color") {
            ParseColor(value, f.Background);
        } else if (key == "font-weight") {
            // atoi gives 0 for words, so only numbers reach the second test: "700" is bold, "400"
            // is not. Other values switch bold off, which lets an inner element end the bold of an
            // outer one.
            const bool bold = lv == "bold" || lv == "bolder" || atoi(lv.c_str()) >= 600;
            if (bold)
                f.Style.Include(fsBold);
            else
                f.Style.Exclude(fsBold);
        } else if (key == "font-style") {
            if (lv == "italic" || lv == "oblique")
                f.Style.Include(fsItalic);
            else
                f.Style.Exclude(fsItalic);
        } else if (key == "text-decoration" || key == "text-decoration-line") {
            // The value may list several lines, so each is searched for and added to the inherited
            // ones; only a plain "none" takes them away.
            if (lv.find("underline") != std::string::npos) f.Style.Include(fsUnderline);
            if (lv.find("line-through") != std::string::npos) f.Style.Include(fsStrikeOut);
            if (lv == "none") {
                f.Style.Exclude(fsUnderline);
                f.Style.Exclude(fsStrikeOut);
            }
        }
    }
}

// Takes pictures only from data inside the address itself and returns null for the rest, so
// reading content never fetches anything.
std::shared_ptr<TBitmap> PictureFromDataURI(const std::string& lSrc) {
    static const char* const prefixes[] = {"data:image/png;base64,", "data:image/jpeg;base64,",
                                           "data:image/gif;base64,", "data:image/bmp;base64,"};
    // The longest prefix has 23 characters, so lowering the first 32 is enough and spares a copy
    // of the whole picture. The base64 part depends on case and is therefore taken from lSrc.
    const std::string low = Lower(lSrc.substr(0, 32));
    for (const char* prefix : prefixes) {
        const size_t n = strlen(prefix);
        if (low.compare(0, n, prefix) != 0) continue;
        const TBytes data = Base64DecodeBytes(TBytes(lSrc.begin() + ptrdiff_t(n), lSrc.end()));
        if (data.empty()) return nullptr;
        TBytesStream stream(data);
        auto picture = std::make_shared<TBitmap>();
        // A picture that cannot be read, is empty or has a side above the limit is dropped, while
        // the text around it stays.
        if (!picture->LoadFromStream(stream) || picture->IsEmpty() || picture->GetWidth() > cMaxRichPictureSide ||
            picture->GetHeight() > cMaxRichPictureSide)
            return nullptr;
        return picture;
    }
    return nullptr;
}

// RichRunsFromHtml asks for a line break at both the opening and the closing tag of these.
bool IsBlockTag(const std::string& n) {
    static const char* const blocks[] = {"p",  "div", "li",         "tr",  "h1",    "h2", "h3", "h4",
                                         "h5", "h6",  "blockquote", "pre", "table", "ul", "ol"};
    return std::any_of(std::begin(blocks), std::end(blocks), [&](const char* b) { return n == b; });
}

// The content of these is no text to show, so the reader drops it up to the closing tag of the
// same name.
bool IsSkippedTag(const std::string& n) {
    return n == "script" || n == "style" || n == "head" || n == "title" || n == "template" || n == "object";
}

// These have no closing tag. Put on the reader's stack, such an element would stay open and pass
// its style on to the text after it.
bool IsVoidTag(const std::string& n) {
    return n == "br" || n == "img" || n == "hr" || n == "meta" || n == "link" || n == "input" || n == "wbr";
}

} // namespace

// Asked when reading HTML and when writing HTML or RTF, so a link with another scheme becomes
// plain text in each of them. Case and outer blanks do not matter to the test, but the caller's
// string is not changed.
bool IsOpenableLink(const String& lURL) {
    const String low = LowerCase(Trim(lURL));
    return low.starts_with(u"http://") || low.starts_with(u"https://") || low.starts_with(u"mailto:");
}

// Writes each text run as one element with its complete style and no nesting, so a run can be read
// without its neighbours. A bold "Hi" and a break become a span with font-weight:bold around Hi,
// then a br.
TBytes RichRunsToHtml(const std::vector<TRichRun>& lRuns) {
    std::string out;
    for (const TRichRun& r : lRuns) {
        switch (r.Kind) {
        case TRichRun::rkBreak:
            out += "<br>";
            break;
        case TRichRun::rkText: {
            const std::string style = StyleOf(r.Format);
            const bool link = !r.Format.Href.empty() && IsOpenableLink(r.Format.Href);
            out += link ? "<a href=\"" : "<span";
            if (link) {
                Escape(out, r.Format.Href);
                out += "\"";
            }
            if (!style.empty()) out += " style=\"" + style + "\"";
            out += ">";
            Escape(out, r.Text);
            out += link ? "</a>" : "</span>";
            break;
        }
        case TRichRun::rkPicture: {
            // A picture that is missing or cannot be encoded is left out without failing the rest.
            if (!r.Picture || r.Picture->IsEmpty()) break;
            TMemoryStream png;
            if (!r.Picture->SaveToStream(png)) break;
            const TBytes raw(png.Memory(), png.Memory() + png.GetSize());
            const TBytes b64 = Base64EncodeBytes(raw);
            // Whatever the picture was loaded from, it is written as PNG, one of the types
            // PictureFromDataURI accepts. That reader takes the size from the data, not from the
            // width and height written here.
            out += "<img src=\"data:image/png;base64,";
            out.append(b64.begin(), b64.end());
            out += "\" width=\"" + std::to_string(r.Picture->GetWidth()) + "\" height=\"" +
                   std::to_string(r.Picture->GetHeight()) + "\">";
            break;
        }
        }
    }
    return TBytes(out.begin(), out.end());
}

bool RichRunsFromHtml(const TBytes& lHtml, std::vector<TRichRun>& lRuns) {
    // Cleared before the size check, so a refusal leaves no runs. Too much input is the only
    // reason for false; malformed HTML is read as far as it makes sense.
    lRuns.clear();
    if (lHtml.size() > cMaxRichContentBytes) return false;
    const std::string_view s(reinterpret_cast<const char*>(lHtml.data()), lHtml.size());
    struct TOpen {
        std::string Name;
        TRichTextFormat Format;
    };
    // The first entry is the default format and is never removed, so current() has something to
    // return even after surplus closing tags.
    std::vector<TOpen> stack{{"", {}}};
    std::string skipping; // inside a skipped element: its name
    const auto current = [&]() -> const TRichTextFormat& { return stack.back().Format; };
    const auto lineBreak = [&] {
        // Adds no break at the very start or after another break. Two paragraphs "a" and "b" give
        // a, break, b, break: the second opening tag finds the break that the first closing tag
        // made.
        if (!lRuns.empty() && lRuns.back().Kind != TRichRun::rkBreak) lRuns.push_back({TRichRun::rkBreak, {}, {}, {}});
    };
    const auto addText = [&](std::string_view raw) {
        std::string text = DecodeEntities(raw);
        for (char& c : text)
            if (c == '\r' || c == '\n' || c == '\t') c = ' ';
        if (text.empty()) return;
        const String t = UTF8Decode(text);
        // Joining neighbours of equal format keeps text whole that was read in pieces: "a < b"
        // arrives as three parts and ends as one run.
        if (!lRuns.empty() && lRuns.back().Kind == TRichRun::rkText && lRuns.back().Format == current())
            lRuns.back().Text += t;
        else
            lRuns.push_back({TRichRun::rkText, t, current(), {}});
    };
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            const size_t next = std::min(s.find('<', i), s.size());
            if (skipping.empty()) addText(s.substr(i, next - i));
            i = next;
            continue;
        }
        if (s.substr(i, 4) == "<!--") {
            const size_t end = s.find("-->", i + 4);
            // A comment that is never closed takes the rest of the input with it.
            i = end == std::string_view::npos ? s.size() : end + 3;
            continue;
        }
        if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?')) {
            const size_t end = s.find('>', i);
            i = end == std::string_view::npos ? s.size() : end + 1;
            continue;
        }
        TTag tag;
        size_t after = i;
        const TTagRead read = ReadTag(s, after, tag);
        if (read == TTagRead::NoTag) {
            // Only the "<" itself is text here; reading goes on right behind it, where a real tag
            // may follow.
            if (skipping.empty()) addText(s.substr(i, 1));
            ++i;
            continue;
        }
        if (read == TTagRead::CutOff) {
            // The rest is text: trying each later '<' again would read to the end once for every one.
            if (skipping.empty()) addText(s.substr(i));
            break;
        }
        i = after;
        if (!skipping.empty()) {
            // Other tags inside a skipped element have no effect, whether they open or close
            // something.
            if (tag.Closing && tag.Name == skipping) skipping.clear();
            continue;
        }
        if (IsSkippedTag(tag.Name)) {
            if (!tag.Closing) skipping = tag.Name;
            continue;
        }
        if (tag.Closing) {
            if (IsBlockTag(tag.Name)) lineBreak();
            // Searches from the innermost element outwards and closes everything opened inside the
            // match too. With b and i open, closing b also ends i, and the later closing i finds
            // nothing and changes nothing.
            for (size_t k = stack.size(); k-- > 1;)
                if (stack[k].Name == tag.Name) {
                    stack.resize(k);
                    break;
                }
            continue;
        }
        if (tag.Name == "br") {
            // Unlike lineBreak this always adds one, so several in a row keep their empty lines.
            lRuns.push_back({TRichRun::rkBreak, {}, {}, {}});
            continue;
        }
        if (tag.Name == "img") {
            const std::string* src = tag.Attribute("src");
            if (auto picture = src ? PictureFromDataURI(*src) : nullptr)
                lRuns.push_back({TRichRun::rkPicture, {}, current(), picture});
            continue;
        }
        if (IsVoidTag(tag.Name)) continue;
        if (IsBlockTag(tag.Name)) lineBreak();
        // Starts from a copy of the enclosing format, which the element and then its attributes
        // change. The copy on the stack is complete, so closing the element brings the outer
        // format back by just removing the entry.
        TRichTextFormat f = current();
        if (tag.Name == "b" || tag.Name == "strong") f.Style.Include(fsBold);
        if (tag.Name == "i" || tag.Name == "em") f.Style.Include(fsItalic);
        if (tag.Name == "u") f.Style.Include(fsUnderline);
        if (tag.Name == "s" || tag.Name == "strike" || tag.Name == "del") f.Style.Include(fsStrikeOut);
        if (tag.Name == "font") {
            if (const std::string* color = tag.Attribute("color")) ParseColor(*color, f.Color);
            if (const std::string* face = tag.Attribute("face")) f.Family = CleanFamily(UTF8Decode(*face));
        }
        if (tag.Name == "a") {
            const std::string* href = tag.Attribute("href");
            const String url = href ? UTF8Decode(*href) : String();
            // A link that may not be opened also clears an address inherited from an enclosing
            // link.
            f.Href = IsOpenableLink(url) ? url : String();
        }
        // Applied last, so the style attribute beats the element: a b with font-weight:normal is
        // not bold.
        if (const std::string* style = tag.Attribute("style")) ApplyStyle(*style, f);
        stack.push_back({tag.Name, f});
        // Takes out the outermost element above the default entry. Inner text keeps its look, as
        // inner entries hold complete formats.
        if (stack.size() > 256) stack.erase(stack.begin() + 1); // deep nesting costs nothing more
    }
    // Several breaks at the end shrink to one; a single one stays.
    while (!lRuns.empty() && lRuns.back().Kind == TRichRun::rkBreak && lRuns.size() > 1 &&
           lRuns[lRuns.size() - 2].Kind == TRichRun::rkBreak)
        lRuns.pop_back();
    return true;
}

// ---------------------------------------------------------------- the editor

namespace {

// RTF sizes are in half points, picture goals in twips (1/1440 inch; a pixel is 1/96 inch).
constexpr int cTwipsPerPixel = 15;

// Control characters other than the tab are dropped, since line breaks are runs of their own. A
// character beyond 16 bits gives two escapes: U+1F600 is written as -10179 and -8704. The blank
// after the tab's control word ends that word and is not text.
void RtfEscape(std::string& lOut, const String& lText) {
    for (const Char c : lText) {
        if (c == u'\\' || c == u'{' || c == u'}') {
            lOut += '\\';
            lOut += char(c);
        } else if (c == u'\t') {
            lOut += "\\tab ";
        } else if (c >= 0x20 && c < 0x80) {
            lOut += char(c);
        } else if (c >= 0x80) {
            // One escape per UTF-16 code unit, a signed 16-bit number, with "?" for readers without Unicode.
            lOut += "\\u" + std::to_string(int(int16_t(uint16_t(c)))) + "?";
        }
    }
}

// Entries are only added at the end, so an index already written into the text stays right.
template <class T> int IndexIn(std::vector<T>& lTable, const T& lValue) {
    const auto i = std::find(lTable.begin(), lTable.end(), lValue);
    if (i != lTable.end()) return int(i - lTable.begin());
    lTable.push_back(lValue);
    return int(lTable.size()) - 1;
}

std::string RtfColor(TAlphaColor c) {
    return "\\red" + std::to_string(RedOf(c)) + "\\green" + std::to_string(GreenOf(c)) + "\\blue" +
           std::to_string(BlueOf(c)) + ";";
}

} // namespace

std::string RichRunsToRtf(const std::vector<TRichRun>& lRuns, const String& lFamily, float lSize) {
    // Font 0 is the editor's own family; runs without a family use it.
    std::vector<String> fonts{CleanFamily(lFamily)};
    // Colour 0 of the table is "auto"; the rest are the runs' colours in order of first use.
    std::vector<TAlphaColor> colors;
    // Built before the header is put together, because the runs fill the font and colour tables
    // that must stand in front of the text.
    std::string body;
    for (const TRichRun& r : lRuns) {
        switch (r.Kind) {
        case TRichRun::rkBreak:
            body += "\\par\n";
            break;
        case TRichRun::rkText: {
            if (r.Text.empty()) break;
            const TRichTextFormat& f = r.Format;
            std::string format = "\\f" + std::to_string(f.Family.empty() ? 0 : IndexIn(fonts, CleanFamily(f.Family)));
            // Twice the size in points: 10.5 gives 21. A run without a size takes lSize.
            format += "\\fs" + std::to_string(int(std::lround((f.Size > 0 ? f.Size : lSize) * 2)));
            // RTF colours have no alpha, so it is set to opaque and colours that differ only in
            // alpha share an entry. The first colour gets number 1, as 0 is "auto".
            if (f.Color != 0) format += "\\cf" + std::to_string(IndexIn(colors, f.Color | 0xFF000000u) + 1);
            if (f.Background != 0)
                format += "\\highlight" + std::to_string(IndexIn(colors, f.Background | 0xFF000000u) + 1);
            if (f.Style.Contains(fsBold)) format += "\\b";
            if (f.Style.Contains(fsItalic)) format += "\\i";
            if (f.Style.Contains(fsUnderline)) format += "\\ul";
            if (f.Style.Contains(fsStrikeOut)) format += "\\strike";
            std::string text;
            RtfEscape(text, r.Text);
            if (!f.Href.empty() && IsOpenableLink(f.Href)) {
                std::string url;
                // A quote would end the address inside the field instruction, so it is written in
                // its percent form.
                RtfEscape(url, StringReplace(f.Href, u"\"", u"%22", rfReplaceAll));
                body += "{\\field{\\*\\fldinst{HYPERLINK \"" + url + "\"}}{\\fldrslt{" + format + " " + text + "}}}";
            } else {
                // The braces keep the format from reaching the next run, and the blank ends the
                // last control word.
                body += "{" + format + " " + text + "}";
            }
            break;
        }
        case TRichRun::rkPicture: {
            if (!r.Picture || r.Picture->IsEmpty()) break;
            TMemoryStream png;
            if (!r.Picture->SaveToStream(png)) break;
            const int w = r.Picture->GetWidth(), h = r.Picture->GetHeight();
            // At 15 twips a pixel, a picture 100 pixels wide gets a goal of 1500, which shows it
            // at its natural size at 96 pixels an inch.
            body += "{\\pict\\pngblip\\picw" + std::to_string(w) + "\\pich" + std::to_string(h) + "\\picwgoal" +
                    std::to_string(w * cTwipsPerPixel) + "\\pichgoal" + std::to_string(h * cTwipsPerPixel) + "\n";
            static constexpr char cHex[] = "0123456789abcdef";
            const uint8_t* bytes = png.Memory();
            for (int64_t i = 0; i < png.GetSize(); ++i) {
                body += cHex[bytes[i] >> 4];
                body += cHex[bytes[i] & 15];
                // A new line after every 64 bytes, or 128 digits; RTF readers ignore line breaks
                // among the digits.
                if (i % 64 == 63) body += '\n';
            }
            body += "}";
            break;
        }
        }
    }
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil ";
        RtfEscape(out, fonts[i]);
        out += ";}";
    }
    out += "}{\\colortbl;";
    for (const TAlphaColor c : colors)
        out += RtfColor(c);
    out += "}\n\\pard\\plain " + body + "\\par\n}";
    return out;
}

// Its own class name finds no style: without the memo's it would show no frame, and its text would touch the edge.
TvxTMSRichEditor::TvxTMSRichEditor(TComponent* AOwner) : TRichMemo(AOwner) {
    SetStyleLookup(u"memostyle");
    // The look at creation, which ApplyOriginalTextFormat writes back.
    FFontSize = int32_t(GetFont().Size);
    FFamily = GetFont().Family;
    FFontColor = GetFontColor();
    FFontStyle = GetFont().Style;
}

TBytes TvxTMSRichEditor::ContentAsBytes(bool lSelectionOnly) const {
    const std::vector<TRichRun> runs = GetRuns(lSelectionOnly);
    // No runs, or only empty text runs, give no bytes at all. A break alone counts as content
    // here, though not in HasContent.
    const bool empty = std::all_of(runs.begin(), runs.end(),
                                   [](const TRichRun& r) { return r.Kind == TRichRun::rkText && r.Text.empty(); });
    return empty ? TBytes() : RichRunsToHtml(runs);
}

std::string TvxTMSRichEditor::ContentAsRTF() const {
    return RichRunsToRtf(GetRuns(false), GetFont().Family, GetFont().Size);
}

bool TvxTMSRichEditor::SetContentAsRTEBytes(const TBytes& v) {
    std::vector<TRichRun> runs;
    if (!RichRunsFromHtml(v, runs)) return false;
    // Adds to what the editor already holds; a caller that wants to replace it must clear it
    // first. Refused input leaves the editor unchanged.
    AppendRuns(runs);
    return true;
}

void TvxTMSRichEditor::PasteFromClipboard() {
    if (GetReadOnly()) return;
    BeginUpdate();
    try {
        std::vector<TRichRun> runs;
        // HTML comes first because it carries formats and pictures. If it is too large or yields
        // nothing, runs is still empty and the plain text is used instead.
        if (SysClipboardHasFormat(u"text/html")) RichRunsFromHtml(SysClipboardGetData(u"text/html"), runs);
        if (runs.empty()) {
            const String text = SysClipboardGetText();
            const TStringDynArray lines = SplitByLineFeed(text);
            for (size_t i = 0; i < lines.size(); ++i) {
                // Breaks go between lines, not after the last: the lines "a", "" and "b" give a,
                // two breaks and b.
                if (i > 0) runs.push_back({TRichRun::rkBreak, {}, {}, {}});
                if (!lines[i].empty()) runs.push_back({TRichRun::rkText, lines[i], {}, {}});
            }
        }
        InsertRuns(runs);
        if (!FAllowTextFormatChanges) ApplyOriginalTextFormat();
    } catch (...) {
        // Balances BeginUpdate when inserting throws, so the editor is not left in its update
        // state.
        EndUpdate();
        throw;
    }
    EndUpdate();
    ScrollToCaret();
    // Comes after the update has ended, so the handler meets the finished content. It is also
    // called when the clipboard had nothing to insert, but not for a read-only editor.
    if (OnPaste) OnPaste(this);
}

bool TvxTMSRichEditor::ClipboardHasContent() const {
    return SysClipboardHasFormat(u"text/plain") || SysClipboardHasFormat(u"text/html") || SysClipboardHasImage();
}

bool TvxTMSRichEditor::IsURL(const String& Value) {
    const String up = UpperCase(Value);
    // The scheme may stand anywhere in the value, for example behind an opening bracket, and in
    // any case; only a blank at the end rules the value out.
    const bool has = up.find(u"HTTP://") != String::npos || up.find(u"HTTPS://") != String::npos;
    return has && !Value.empty() && Value.back() != u' ';
}

bool TvxTMSRichEditor::HasContent() const {
    for (const TRichRun& r : GetRuns(false))
        if ((r.Kind == TRichRun::rkText && !r.Text.empty()) || r.Kind == TRichRun::rkPicture) return true;
    return false;
}

void TvxTMSRichEditor::DeleteLastCRLFElement() {
    std::vector<TRichRun> runs = GetRuns(false);
    // Empty text runs at the end would hide the break before them.
    while (!runs.empty() && runs.back().Kind == TRichRun::rkText && runs.back().Text.empty())
        runs.pop_back();
    // Returns before anything is cleared when the content does not end in a break. Otherwise
    // exactly one goes: a, break, break becomes a, break.
    if (runs.empty() || runs.back().Kind != TRichRun::rkBreak) return;
    runs.pop_back();
    ClearContent();
    AppendRuns(runs);
}

void TvxTMSRichEditor::AddContentFromRichEditor(const TvxTMSRichEditor& RichEditor) {
    AppendRuns(RichEditor.GetRuns(false));
    ResetScrollPosition();
}

void TvxTMSRichEditor::ApplyOriginalTextFormat() {
    SetFontSize(float(FFontSize));
    SetFontName(FFamily);
    SetTextColor(FFontColor);
    SetFontStyle(FFontStyle);
}

void TvxTMSRichEditor::ResetScrollPosition() {
    const TPointF at = GetScrollOffset();
    // Scrolling back by the whole current offset leads to the top left corner.
    ScrollBy(-at.X, -at.Y);
}

// Pictures leave no trace and a break takes two characters, so positions in this text are not
// caret positions; TextChanged builds its own text for that.
String TvxTMSRichEditor::GetPlainText() const {
    String out;
    for (const TRichRun& r : GetRuns(false)) {
        if (r.Kind == TRichRun::rkBreak) out += u"\r\n";
        if (r.Kind == TRichRun::rkText) out += r.Text;
    }
    return out;
}

bool TvxTMSRichEditor::HandleKey(Word Key, TShiftState Shift) {
    // Both paste shortcuts are caught before the base class sees them, so that they go through
    // this class's PasteFromClipboard with its format rule and event.
    const bool paste = (Key == cVkV && Shift.Contains(ssCtrl)) || (Key == vkInsert && Shift.Contains(ssShift));
    if (paste) {
        PasteFromClipboard();
        return true;
    }
    return TRichMemo::HandleKey(Key, Shift);
}

void TvxTMSRichEditor::TextChanged(bool AByUser) {
    TRichMemo::TextChanged(AByUser);
    // Changes made by the program leave links alone. The flag stops a nested call, should removing
    // the link below report a change itself.
    if (!AByUser || FCleaningLink) return;
    // A link whose text was edited into something that is no URL stops being a link.
    const int caret = GetSelStart();
    // Breaks and pictures count as one character each, which keeps indices in step with the
    // positions LinkAt and RemoveLink take.
    String text;
    for (const TRichRun& r : GetRuns(false))
        text += r.Kind == TRichRun::rkText ? r.Text : String(1, r.Kind == TRichRun::rkBreak ? u'\n' : cObjectChar);
    const auto isBlank = [](Char c) { return c == u' ' || c == u'\n' || c == u'\t' || c == cObjectChar; };
    // Widens from the caret to the blanks on both sides: in "see abc now" with the caret at 5,
    // from becomes 4 and to becomes 7. A caret with blanks on both sides gives an empty range.
    int from = std::min(caret, int(text.size())), to = from;
    while (from > 0 && !isBlank(text[size_t(from - 1)]))
        --from;
    while (to < int(text.size()) && !isBlank(text[size_t(to)]))
        ++to;
    if (from == to) return;
    bool linked = false;
    // One linked character is enough, as typing at the edge of a link may add unlinked ones to the
    // same word.
    for (int p = from; p < to && !linked; ++p)
        linked = !LinkAt(p).empty();
    if (!linked || IsURL(text.substr(size_t(from), size_t(to - from)))) return;
    FCleaningLink = true;
    RemoveLink(from, to);
    FCleaningLink = false;
}

void TvxTMSRichEditor::DoEnter() {
    TRichMemo::DoEnter();
    // Set before Repaint, so that the new frame colour is used in that painting; DoExit puts 0
    // back in the same way.
    FBorderColor = cFocusBorderColor;
    Repaint();
}

void TvxTMSRichEditor::DoExit() {
    TRichMemo::DoExit();
    FBorderColor = 0;
    Repaint();
}

void TvxTMSRichEditor::DblClick() {
    // Goes first, since the position and the selected text below are read as the base class leaves
    // them.
    TRichMemo::DblClick();
    const int pos = GetSelStart();
    const String url = LinkAt(pos);
    if (url.empty() || !OnLinkClick) return;
    String word;
    // The handler gets the selected text next to the address; breaks and pictures in the selection
    // are left out.
    for (const TRichRun& r : GetRuns(true))
        if (r.Kind == TRichRun::rkText) word += r.Text;
    OnLinkClick(url, word);
}
