/*
 * Turns style sheet text into blocks of properties and applies them to a tree of boxes. Sheet text
 * is cleared of comments and scanned twice, once for rules that apply everywhere and once for
 * media rules; each selector becomes a block stored by medium and by the last part of the
 * selector. CascadeBox then walks the tree in document order, looks up the blocks for each tag's
 * name, classes and id, and sets their properties on the box. Values applied later replace earlier
 * ones, so the order of storing and of lookup is the precedence. The default data is shared by its
 * users, which is why the cascade copies it before adding a document's own rules.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"

#include <unordered_map>

#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.CssValues.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"

// Style sheets come from the server. Every scan below is linear in the text (no pattern that can backtrack
// over a whole sheet), and a sheet longer than this is read up to this length.
constexpr size_t cMaxStyleSheetLength = 4 * 1024 * 1024;
// The font shorthand is matched with patterns; a longer value is no font.
constexpr size_t cMaxFontShorthandLength = 1024;

namespace {

const String cAllMedia = u"all";

// Control characters count as spaces too, so tabs and line breaks separate words.
bool IsSpace(Char c) {
    return c <= u' ';
}

String Lower(const String& s) {
    return LowerCase(s);
}

// ---------------------------------------------------------------- regular expressions

TRegEx& CachedRegex(const String& APattern) {
    // Each pattern is compiled once and kept for the life of the program. The expressions are held
    // by pointer, so a returned reference stays valid when the map grows.
    static std::unordered_map<String, std::unique_ptr<TRegEx>> cache;
    auto& slot = cache[APattern];
    if (!slot) slot = std::make_unique<TRegEx>(APattern, TRegExOptions{roIgnoreCase, roSingleLine});
    return *slot;
}

} // namespace

std::vector<TMatch> GetRegexMatches(const String& APattern, const String& AText) {
    return CachedRegex(APattern).Matches(AText);
}

// Without a match the result is a default TMatch, so callers have to test Success before using its
// position or value.
TMatch GetFirstRegexMatch(const String& APattern, const String& AText) {
    TMatch m = CachedRegex(APattern).Match(AText);
    if (!m.Success) return {};
    return m;
}

// ---------------------------------------------------------------- blocks

TvxCssBlock::TvxCssBlock(const String& ACls, const TvxSimpleStringDictionary& AProperties,
                         std::vector<TvxCssBlockSelectorItem> ASelectors, bool AHover)
    : FClass(ACls), FProperties(AProperties), FSelectors(std::move(ASelectors)), FHover(AHover) {}

// Stores merge into their blocks in place, so each store needs blocks of its own.
std::unique_ptr<TvxCssBlock> TvxCssBlock::Clone() const {
    return std::make_unique<TvxCssBlock>(FClass, FProperties, FSelectors, FHover);
}

// Equal counts plus every name found with the same value mean the same set of properties, whatever
// their order. The key is not compared.
bool TvxCssBlock::Equals(const TvxCssBlock* AOther) const {
    if (AOther == this) return true;
    if (!AOther || AOther->FProperties.Count() != FProperties.Count()) return false;
    for (const auto& [name, value] : FProperties) {
        String other;
        if (!AOther->FProperties.TryGetValue(name, other) || other != value) return false;
    }
    return EqualsSelector(AOther);
}

// Compares the hover flag and the ancestor list, including its order, but neither key nor
// properties. AddBlock calls it for blocks already filed under the same key.
bool TvxCssBlock::EqualsSelector(const TvxCssBlock* AOther) const {
    if (AOther == this) return true;
    if (!AOther || AOther->FHover != FHover) return false;
    return FSelectors == AOther->FSelectors;
}

// Values of the other block win; properties it lacks stay as they were.
void TvxCssBlock::Merge(const TvxCssBlock& AOther) {
    for (const auto& [name, value] : AOther.FProperties)
        FProperties.AddOrSetValue(name, value);
}

// ---------------------------------------------------------------- style data

struct TvxCssData::TMedia {
    // Compared exactly by FindMedia, so names are lower-cased before they are stored.
    String FName;
    // Keys in the order first seen, found through their lower-cased form.
    std::vector<std::pair<String, std::unique_ptr<TvxCssBlockList>>> FKeys;
    // Holds positions and not pointers, because FKeys may move its entries as it grows. Positions
    // stay right as long as nothing is removed from FKeys.
    std::unordered_map<String, size_t> FIndex;

    // Null when the key was not seen. The list stays owned by this object, and its address
    // survives growth of FKeys because it is held by pointer.
    TvxCssBlockList* Find(const String& AKey) const {
        auto it = FIndex.find(Lower(AKey));
        return it == FIndex.end() ? nullptr : FKeys[it->second].second.get();
    }
    // Keys that differ only in case share a list: after ".Note", asking for ".note" returns the
    // same one, and the first spelling is kept.
    TvxCssBlockList& Ensure(const String& AKey) {
        if (TvxCssBlockList* list = Find(AKey)) return *list;
        // Taken before the append, the size is the position the new entry will get.
        FIndex[Lower(AKey)] = FKeys.size();
        FKeys.emplace_back(AKey, std::make_unique<TvxCssBlockList>());
        return *FKeys.back().second;
    }
};

// The "all" medium exists from the start and comes first, even in empty data.
TvxCssData::TvxCssData() {
    FMediaBlocks.push_back(std::make_unique<TMedia>());
    FMediaBlocks.back()->FName = cAllMedia;
}

// Defined here because destroying the media needs the complete TMedia, which is known only in this
// source.
TvxCssData::~TvxCssData() = default;

TvxCssData::TMedia* TvxCssData::FindMedia(const String& AMedia) const {
    for (const auto& media : FMediaBlocks)
        if (media->FName == AMedia) return media.get();
    return nullptr;
}

bool TvxCssData::HasBlocks(const String& AKey, const String& AMedia) const {
    const TMedia* media = FindMedia(AMedia);
    return media && media->Find(AKey);
}

// An unknown medium or key gives a shared empty list, so callers can loop over the result without
// a null check.
const TvxCssBlockList& TvxCssData::GetBlocks(const String& AKey, const String& AMedia) const {
    static const TvxCssBlockList empty;
    const TMedia* media = FindMedia(AMedia);
    const TvxCssBlockList* list = media ? media->Find(AKey) : nullptr;
    return list ? *list : empty;
}

// Takes ownership of the block. The medium and the key are created on first use, and a block with
// the same ancestors and hover flag is merged into the one already there: "p {color:red}" followed
// by "p {color:blue}" leaves one block with blue, at its old place in the list.
void TvxCssData::AddBlock(const String& AMedia, std::unique_ptr<TvxCssBlock> ABlock) {
    TMedia* media = FindMedia(AMedia);
    if (!media) {
        FMediaBlocks.push_back(std::make_unique<TMedia>());
        media = FMediaBlocks.back().get();
        media->FName = AMedia;
    }
    TvxCssBlockList& list = media->Ensure(ABlock->CssClass());
    for (const auto& existing : list)
        if (existing->EqualsSelector(ABlock.get())) {
            existing->Merge(*ABlock);
            return;
        }
    // Blocks without ancestors go to the front and are therefore applied first, so that "div p"
    // overrides a plain "p" even when the plain rule comes later in the sheet.
    if (ABlock->Selectors().empty())
        list.Insert(0, std::move(ABlock));
    else
        list.Add(std::move(ABlock));
}

// Blocks are cloned and go through AddBlock, so they merge by the usual rules and the source is
// left unchanged.
void TvxCssData::AddAll(const IvxCssData& AOther) {
    AOther.ForEachBlock([this](const String& media, const TvxCssBlock& block) { AddBlock(media, block.Clone()); });
}

IvxCssDataPtr TvxCssData::CopyData() const {
    auto copy = std::make_shared<TvxCssData>();
    // The constructor made an empty "all" medium. Left in place, it would be found by FindMedia
    // before the copied one and hide its blocks.
    copy->FMediaBlocks.clear();
    for (const auto& media : FMediaBlocks) {
        auto m = std::make_unique<TMedia>();
        m->FName = media->FName;
        for (const auto& [key, list] : media->FKeys) {
            // Blocks are appended in their stored order and not through AddBlock, which would
            // insert those without ancestors at the front and so reverse them.
            TvxCssBlockList& target = m->Ensure(key);
            for (const auto& block : *list)
                target.Add(block->Clone());
        }
        copy->FMediaBlocks.push_back(std::move(m));
    }
    return copy;
}

// Visits media, keys and blocks in stored order. The callback must not add to this same data,
// since that could invalidate the loops.
void TvxCssData::ForEachBlock(const std::function<void(const String&, const TvxCssBlock&)>& AVisit) const {
    for (const auto& media : FMediaBlocks)
        for (const auto& entry : media->FKeys)
            for (const auto& block : *entry.second)
                AVisit(media->FName, *block);
}

IvxCssDataPtr TvxCssData::Parse(const String& AStylesheet, bool ACombineWithDefault) {
    // The defaults are copied first, so the caller's rules do not end up in the data shared by
    // everyone.
    IvxCssDataPtr data = ACombineWithDefault ? GetDefaultCssData()->CopyData() : std::make_shared<TvxCssData>();
    if (!AStylesheet.empty()) AddStyleSheetText(*data, AStylesheet);
    return data;
}

IvxCssDataPtr GetDefaultCssData() {
    // Built on the first call and then handed to every caller as the same object. Anyone who wants
    // to add rules has to take a CopyData first.
    static const IvxCssDataPtr data = [] {
        auto d = std::make_shared<TvxCssData>();
        AddStyleSheetText(*d, DefaultCssText());
        return d;
    }();
    return data;
}

// ---------------------------------------------------------------- declarations

String ResolveFontFamily(const String& AList) {
    for (const String& item : SplitString(AList, u",")) {
        String family = Trim(item);
        // The length check keeps a lone quote character from serving as both the opening and the
        // closing one.
        if (family.size() >= 2 && (family.front() == u'"' || family.front() == u'\'') &&
            family.back() == family.front())
            family = Trim(family.substr(1, family.size() - 2));
        if (!family.empty() && TvxFontsUtils::IsFontAvailable(family)) return family;
    }
    return u"inherit";
}

namespace {

// Runs of spaces count as one separator, so no empty words come back and a blank value gives an
// empty list.
std::vector<String> SplitWords(const String& AValue) {
    std::vector<String> words;
    size_t i = 0;
    while (i < AValue.size()) {
        while (i < AValue.size() && IsSpace(AValue[i]))
            ++i;
        const size_t start = i;
        while (i < AValue.size() && !IsSpace(AValue[i]))
            ++i;
        if (i > start) words.push_back(AValue.substr(start, i - start));
    }
    return words;
}

// Longhands in top, right, bottom, left order from one to four values.
void DistributeBoxValues(TvxSimpleStringDictionary& AProps, const String& AValue, const String& APrefix,
                         const String& ASuffix) {
    // The values follow the CSS order: "1px 2px 3px" gives top 1px, right and left 2px, bottom
    // 3px.
    const std::vector<String> v = SplitWords(AValue);
    String top, right, bottom, left;
    switch (v.size()) {
    case 1:
        top = right = bottom = left = v[0];
        break;
    case 2:
        top = bottom = v[0], right = left = v[1];
        break;
    case 3:
        top = v[0], right = left = v[1], bottom = v[2];
        break;
    case 4:
        top = v[0], right = v[1], bottom = v[2], left = v[3];
        break;
    // No value or more than four make the declaration invalid, and nothing is stored.
    default:
        return;
    }
    // The name is put together from its parts: "border" and "-style" give "border-top-style",
    // while "margin" with an empty suffix gives "margin-top".
    AProps.AddOrSetValue(APrefix + u"-top" + ASuffix, top);
    AProps.AddOrSetValue(APrefix + u"-right" + ASuffix, right);
    AProps.AddOrSetValue(APrefix + u"-bottom" + ASuffix, bottom);
    AProps.AddOrSetValue(APrefix + u"-left" + ASuffix, left);
}

// The words may come in any order, since each is sorted by what it looks like: in "solid 1px red"
// the first fails the width test and becomes the style. The first word of a kind is kept, and one
// that fits nowhere is dropped.
void ParseBorderWords(TvxSimpleStringDictionary& AProps, const String& AValue, const std::vector<String>& ASides) {
    String width, style, color;
    for (const String& word : SplitWords(AValue)) {
        if (width.empty() && IsBorderWidthWord(word))
            width = word;
        else if (style.empty() && IsBorderStyleWord(word))
            style = word;
        else if (color.empty() && IsCssColor(word))
            color = word;
    }
    // Parts that were not given are left alone, so "border-top: red" does not touch a width stored
    // earlier.
    for (const String& side : ASides) {
        if (!width.empty()) AProps.AddOrSetValue(side + u"-width", width);
        if (!style.empty()) AProps.AddOrSetValue(side + u"-style", style);
        if (!color.empty()) AProps.AddOrSetValue(side + u"-color", color);
    }
}

// Accepts auto or a number followed by a percent sign or a two-character unit. Only the number is
// tested: "50%" leaves 50 and "12px" leaves 12, while "px" leaves nothing and is refused.
bool IsStorableSize(const String& AValue) {
    if (SameText(AValue, u"auto")) return true;
    if (AValue.size() < 2) return false;
    const String number =
        AValue.back() == u'%' ? AValue.substr(0, AValue.size() - 1) : AValue.substr(0, AValue.size() - 2);
    double d = 0;
    return TryStrToFloat(number, d, CssFormatSettings());
}

// These constants are initialised in the order written, so the two parts must stand before the
// pattern built from them.
const String cNumber = u"([0-9]+|[0-9]*\\.[0-9]+)";
const String cUnits = u"(em|ex|px|in|cm|mm|pt|pc)";
// A size, then optionally a slash and a line height, then a space or the end of the text. The last
// part makes the size end as a whole word, and it means the match can include a trailing space.
const String cFontSizePattern =
    u"(" + cNumber + cUnits + u"|" + cNumber +
    u"\\%|xx-small|x-small|small|medium|large|x-large|xx-large|larger|smaller)(\\/(normal|{" +
    cNumber.substr(1, cNumber.size() - 2) + u"}|" + cNumber + cUnits + u"|" + cNumber + u"\\%))?(\\s|$)";

// The size is the anchor: style, variant and weight are looked for before it, and the rest after
// it is the family list. "italic bold 12px/1.5em Arial" gives italic, bold, a size of 12px, a line
// height of 1.5em and Arial if it is installed.
void ParseFontShorthand(TvxSimpleStringDictionary& AProps, const String& AValue) {
    if (AValue.size() > cMaxFontShorthandLength) return;
    const TMatch size = GetFirstRegexMatch(cFontSizePattern, AValue);
    // A font value without a recognisable size is dropped whole, including any style or weight in
    // it.
    if (!size.Success) return;
    const String before = AValue.substr(0, static_cast<size_t>(size.Index));
    const TMatch style = GetFirstRegexMatch(u"(normal|italic|oblique)", before);
    const TMatch variant = GetFirstRegexMatch(u"(normal|small-caps)", before);
    const TMatch weight =
        GetFirstRegexMatch(u"(normal|bold|bolder|lighter|100|200|300|400|500|600|700|800|900)", before);
    if (style.Success) AProps.AddOrSetValue(u"font-style", Lower(style.Value));
    if (variant.Success) AProps.AddOrSetValue(u"font-variant", Lower(variant.Value));
    if (weight.Success) AProps.AddOrSetValue(u"font-weight", Lower(weight.Value));
    const String sizeText = Lower(Trim(size.Value));
    const size_t slash = sizeText.find(u'/');
    // A line height is stored only when something follows the slash.
    if (slash != String::npos && slash + 1 < sizeText.size()) {
        AProps.AddOrSetValue(u"font-size", sizeText.substr(0, slash));
        AProps.AddOrSetValue(u"line-height", sizeText.substr(slash + 1));
    } else {
        AProps.AddOrSetValue(u"font-size", sizeText);
    }
    // Cut from the original value and not from the lower-cased size text, so the family names keep
    // their case.
    const String family = Trim(AValue.substr(static_cast<size_t>(size.Index + size.Length)));
    if (!family.empty()) AProps.AddOrSetValue(u"font-family", ResolveFontFamily(family));
}

// Shorthands are broken up into their longhands here, so a later longhand simply replaces the
// matching value, whichever form it first came from.
void ParseDeclaration(TvxSimpleStringDictionary& AProps, const String& AName, const String& ARawValue) {
    String value = ARawValue;
    // The mark is removed in any spelling of its case and gives no precedence: "red !Important"
    // becomes "red". The 10 is its length, and each pass shortens the value, so the loop ends.
    for (size_t p; (p = Lower(value).find(u"!important")) != String::npos;)
        value.erase(p, 10);
    value = Trim(value);
    // Keywords compare in lower case; family names and addresses keep theirs.
    const bool keepCase = AName == u"font-family" || AName == u"font" || AName == u"background-image";
    const String lower = keepCase ? value : Lower(value);
    if (AName == u"border") {
        ParseBorderWords(AProps, lower, {u"border-top", u"border-right", u"border-bottom", u"border-left"});
    } else if (AName == u"border-left" || AName == u"border-top" || AName == u"border-right" ||
               AName == u"border-bottom") {
        ParseBorderWords(AProps, lower, {AName});
    } else if (AName == u"border-style") {
        DistributeBoxValues(AProps, lower, u"border", u"-style");
    } else if (AName == u"border-width") {
        DistributeBoxValues(AProps, lower, u"border", u"-width");
    } else if (AName == u"border-color") {
        DistributeBoxValues(AProps, lower, u"border", u"-color");
    } else if (AName == u"margin" || AName == u"padding") {
        DistributeBoxValues(AProps, lower, AName, {});
    } else if (AName == u"font") {
        ParseFontShorthand(AProps, value);
    } else if (AName == u"font-family") {
        // The list is resolved while parsing, so the stored value is one family name or "inherit".
        AProps.AddOrSetValue(AName, ResolveFontFamily(value));
    } else if (AName == u"background-image") {
        const size_t open = Lower(value).find(u"url(");
        // Searching from the end keeps parentheses inside the address. The closing one has to come
        // after the four characters of "url(", hence the comparison with open + 3.
        const size_t close = value.rfind(u')');
        if (open != String::npos && close != String::npos && close > open + 3) {
            String url = value.substr(open + 4, close - open - 4);
            // Spaces and single quotes are trimmed from both ends: url( 'a.png' ) becomes a.png.
            size_t a = 0, b = url.size();
            while (a < b && (IsSpace(url[a]) || url[a] == u'\''))
                ++a;
            while (b > a && (IsSpace(url[b - 1]) || url[b - 1] == u'\''))
                --b;
            AProps.AddOrSetValue(AName, url.substr(a, b - a));
        } else {
            // Values without an address, such as none, are kept as they are for the box's setter.
            AProps.AddOrSetValue(AName, value);
        }
    } else if (AName == u"color") {
        // An unreadable colour is ignored, so in "color:red; color:nonsense" the red stays.
        if (IsCssColor(lower)) AProps.AddOrSetValue(AName, lower);
    } else if (AName == u"width" || AName == u"height") {
        if (IsStorableSize(lower)) AProps.AddOrSetValue(AName, lower);
    } else {
        AProps.AddOrSetValue(AName, lower);
    }
}

// Splits at semicolons and closing braces. When a name occurs twice, the later value that is
// accepted wins.
TvxSimpleStringDictionary ParseDeclarations(const String& AText) {
    TvxSimpleStringDictionary props;
    size_t start = 0;
    // At the end of the text end equals the size and start becomes one more, which stops the loop.
    // Start equal to the size is still allowed and gives an empty piece.
    while (start <= AText.size()) {
        size_t end = AText.find_first_of(u";}", start);
        if (end == String::npos) end = AText.size();
        const String piece = AText.substr(start, end - start);
        // Advanced before the checks below, so a piece without a colon cannot hold up the loop.
        start = end + 1;
        // Only the first colon separates name and value, so a colon inside an address stays in the
        // value.
        const size_t colon = piece.find(u':');
        if (colon == String::npos) continue;
        const String name = Lower(Trim(piece.substr(0, colon)));
        String value = piece.substr(colon + 1);
        if (!value.empty() && value.front() == u' ') value.erase(0, 1);
        while (!value.empty() && (value.back() == u' ' || value.back() == u';'))
            value.pop_back();
        if (!name.empty()) ParseDeclaration(props, name, value);
    }
    return props;
}

// Reads a selector from right to left, which puts the ancestors in the order MatchesBox climbs the
// tree. "div > p:hover" becomes the key p, one ancestor div marked as direct parent, and the hover
// flag. The result is null when the selector is not supported.
std::unique_ptr<TvxCssBlock> BuildCssBlockFromSelector(const String& ASelector, const String& ADeclarations) {
    String selector = Lower(ASelector);
    String pseudo;
    const size_t colon = selector.find(u':');
    // A selector that begins with two colons, such as "::selection", is kept whole as a key;
    // ApplySelectionColors looks it up under that name.
    if (colon != String::npos && selector.rfind(u"::", 0) != 0) {
        pseudo = Trim(selector.substr(colon + 1));
        selector = Trim(selector.substr(0, colon));
    }
    // Of the pseudo-classes, link is accepted and treated like no pseudo-class, and hover sets the
    // flag. Others drop the selector, because applying it without its condition would style too
    // many boxes.
    if (selector.empty() ||
        (colon != String::npos && selector.rfind(u"::", 0) != 0 && pseudo != u"link" && pseudo != u"hover"))
        return nullptr;
    // From the end: the key, then the ancestors nearest first; only a ">" right before the key counts.
    auto skip = [&](int& i, bool* direct) {
        while (i >= 0 && (IsSpace(selector[size_t(i)]) || selector[size_t(i)] == u'>')) {
            if (direct && selector[size_t(i)] == u'>') *direct = true;
            --i;
        }
    };
    // Leaves i just before the word it returns. The index is signed because it reaches -1 at the
    // start of the selector.
    auto word = [&](int& i) {
        const int end = i;
        while (i >= 0 && !IsSpace(selector[size_t(i)]) && selector[size_t(i)] != u'>')
            --i;
        return selector.substr(size_t(i + 1), size_t(end - i));
    };
    int i = static_cast<int>(selector.size()) - 1;
    skip(i, nullptr);
    const String key = word(i);
    if (key.empty()) return nullptr;
    std::vector<TvxCssBlockSelectorItem> items;
    bool direct = false;
    skip(i, &direct);
    while (i >= 0) {
        // The braces evaluate from left to right, so word moves i first. The direct mark belongs
        // to the nearest ancestor and is cleared afterwards: in "body > div p" neither ancestor is
        // marked.
        items.push_back({word(i), direct});
        direct = false;
        skip(i, nullptr);
    }
    return std::make_unique<TvxCssBlock>(key, ParseDeclarations(ADeclarations), std::move(items), pseudo == u"hover");
}

// Each selector of a comma-separated list gets its own block with the same declarations, so "h1,
// h2 {...}" adds two. Text without a complete pair of braces is ignored.
void AddRuleText(IvxCssData& AData, const String& ARule, const String& AMedia) {
    const size_t open = ARule.find(u'{');
    if (open == String::npos) return;
    const size_t close = ARule.find(u'}', open);
    if (close == String::npos) return;
    const String declarations = ARule.substr(open + 1, close - open - 1);
    for (const String& part : SplitString(ARule.substr(0, open), u",")) {
        const String selector = Trim(part);
        if (selector.empty()) continue;
        // An unsupported selector is skipped without affecting the others in the list.
        if (auto block = BuildCssBlockFromSelector(selector, declarations)) AData.AddBlock(AMedia, std::move(block));
    }
}

// Copies the text between comments and puts nothing in their place.
String RemoveComments(const String& AText) {
    String out;
    out.reserve(AText.size());
    size_t pos = 0;
    while (pos < AText.size()) {
        const size_t open = AText.find(u"/*", pos);
        if (open == String::npos) {
            out.append(AText, pos, String::npos);
            break;
        }
        out.append(AText, pos, open - pos);
        const size_t close = AText.find(u"*/", open + 2);
        // A comment that is not closed swallows the rest of the sheet.
        if (close == String::npos) break;
        pos = close + 2;
    }
    return out;
}

// Every rule whose declarations hold no brace, at any depth, under "all": rules nested in an at-rule apply
// whatever its media.
void AddTopLevelRules(IvxCssData& AData, const String& AText) {
    // Example: in "@media print { p {color:red} }" the scan stops at the first opening brace,
    // meets a second one before any closing brace, moves the start of the rule behind the first,
    // and so hands over "p {color:red}".
    size_t pos = 0;
    const size_t n = AText.size();
    while (pos < n) {
        size_t ruleStart = pos;
        size_t j = pos;
        while (j < n && AText[j] != u'{') {
            // A closing brace here ends an enclosing at-rule. The next selector begins after it,
            // or the brace would become part of its text.
            if (AText[j] == u'}') ruleStart = j + 1;
            ++j;
        }
        if (j >= n) break;
        const size_t open = j;
        size_t k = open + 1;
        while (k < n && AText[k] != u'}') {
            // Another opening brace means the text so far was the head of an at-rule, so the rule
            // starts inside it.
            if (AText[k] == u'{') ruleStart = open + 1;
            ++k;
        }
        if (k >= n) break;
        while (ruleStart < k && IsSpace(AText[ruleStart]))
            ++ruleStart;
        AddRuleText(AData, AText.substr(ruleStart, k - ruleStart + 1), cAllMedia);
        pos = k + 1;
    }
}

// The rules of "@media" blocks under each of their media names (kept, never applied but through "all").
void AddMediaRules(IvxCssData& AData, const String& AText) {
    // Positions found in one text are used in the other, so lower-casing has to keep the length.
    const String lower = Lower(AText);
    size_t pos = 0;
    while (pos < AText.size()) {
        const size_t at = AText.find(u'@', pos);
        if (at == String::npos) break;
        const size_t open = AText.find(u'{', at);
        if (open == String::npos) break;
        size_t depth = 0, end = open;
        // Counts braces to find the one closing the at-rule, nested rules included. The scan
        // starts on the opening brace, so depth is at least 1 when a closing one is met.
        for (; end < AText.size(); ++end) {
            if (AText[end] == u'{') ++depth;
            if (AText[end] == u'}' && --depth == 0) break;
        }
        // An at-rule left open reaches to the end of the sheet.
        if (end >= AText.size()) end = AText.size() - 1;
        // Set before the checks, so a skipped at-rule is passed over whole, and always beyond the
        // "@", so the loop moves on.
        pos = std::max(end, at + 1);
        if (lower.compare(at, 6, u"@media") != 0) continue;
        const String rule = AText.substr(at, end - at + 1);
        const String lowerRule = lower.substr(at, end - at + 1);
        // The head must be the at-rule's one "@media ... {".
        int heads = 0;
        // Counts each "@media" whose next brace is an opening one. A block with another media
        // block inside has two such heads and is left out.
        for (size_t p = 0; (p = lowerRule.find(u"@media", p)) != String::npos;) {
            const size_t brace = lowerRule.find_first_of(u"{}", p + 6);
            if (brace != String::npos && lowerRule[brace] == u'{') {
                ++heads;
                p = brace + 1;
            } else {
                p += 6;
            }
        }
        if (heads != 1) continue;
        const size_t headOpen = rule.find(u'{');
        std::vector<String> media;
        // The 6 skips "@media". Names are lower-cased because FindMedia compares them exactly:
        // "@media Print {" files its rules under "print".
        for (const String& name : SplitString(rule.substr(6, headOpen - 6), u" ")) {
            const String m = Lower(Trim(name));
            if (!m.empty()) media.push_back(m);
        }
        // Each "selectors { declarations }" without nested braces.
        std::vector<String> rules;
        // In "@media print { p {color:red} }" the first brace is followed by another opening one
        // and only moves segStart; the second is followed by a closing one, so the text from
        // segStart to there is a rule.
        size_t segStart = 0;
        for (size_t i = 0; i < rule.size(); ++i) {
            if (rule[i] == u'}') {
                segStart = i + 1;
            } else if (rule[i] == u'{') {
                const size_t next = rule.find_first_of(u"{}", i + 1);
                if (next != String::npos && rule[next] == u'}') {
                    rules.push_back(rule.substr(segStart, next - segStart + 1));
                    // Jumps to the closing brace, so that segStart below is set behind the rule
                    // just taken.
                    i = next;
                }
                segStart = i + 1;
            }
        }
        for (const String& m : media)
            for (const String& r : rules)
                AddRuleText(AData, r, m);
    }
}

} // namespace

// Adds to whatever AData already holds. Comments go first because both passes find rules by their
// braces, and a brace inside a comment would be taken for a real one.
void AddStyleSheetText(IvxCssData& AData, const String& AText) {
    if (AText.empty()) return;
    const String text =
        RemoveComments(AText.size() > cMaxStyleSheetLength ? AText.substr(0, cMaxStyleSheetLength) : AText);
    AddTopLevelRules(AData, text);
    AddMediaRules(AData, text);
}

// For declarations that have no selector of their own, such as a style attribute: the block has no
// ancestors and no hover flag.
std::unique_ptr<TvxCssBlock> BuildCssBlock(const String& AKey, const String& ADeclarations) {
    return std::make_unique<TvxCssBlock>(AKey, ParseDeclarations(ADeclarations));
}

// ---------------------------------------------------------------- cascade

namespace {

// Whether AItem is AMark followed by AValue, ignoring case.
bool IsMarked(std::u16string_view AItem, Char AMark, std::u16string_view AValue) {
    // The lengths are compared first, so an empty AItem is refused before its first character is
    // read.
    return AItem.size() == AValue.size() + 1 && AItem[0] == AMark && SameTextAs(AItem.substr(1), AValue);
}

// The element's name, ".class", "name.class" (the whole class attribute) or "#id", ignoring case.
bool AncestorMatches(const TvxCssBox& ABox, const String& AItem) {
    // The views below need a string that outlives the expression when an attribute is absent; a
    // temporary would leave them dangling.
    static const String cNone;
    // Not checked for null: MatchesBox skips boxes without a tag before calling this.
    const IvxHtmlTag* tag = ABox.GetHtmlTag();
    const String& name = tag->GetName();
    if (SameTextAs(name, AItem)) return true;
    const String* cls = tag->FindAttribute(u"class");
    const std::u16string_view item(AItem), clsText(cls ? *cls : cNone);
    if (IsMarked(item, u'.', clsText)) return true;
    // For "div.note" on a div this compares "div" with the name, then ".note" with the class
    // attribute. The length check guarantees that something follows the name.
    if (item.size() > name.size() && SameTextAs(item.substr(0, name.size()), name) &&
        IsMarked(item.substr(name.size()), u'.', clsText))
        return true;
    const String* id = tag->FindAttribute(u"id");
    return IsMarked(item, u'#', id ? *id : cNone);
}

// Checks only what stands around the key, since the lookup by key already matched the box itself.
// Each ancestor item is searched upwards from the box where the previous one was found, so the
// items must occur in order, though not next to each other.
bool MatchesBox(TvxCssBox* ABox, const TvxCssBlock& ABlock) {
    TvxCssBox* at = ABox;
    for (const TvxCssBlockSelectorItem& item : ABlock.Selectors()) {
        bool found = false;
        for (at = at->GetParentBox(); at; at = at->GetParentBox()) {
            // Boxes without a tag are not elements, so they do not come between a child and its
            // direct parent.
            if (!at->GetHtmlTag()) continue;
            if (AncestorMatches(*at, item.FClass)) {
                found = true;
                break;
            }
            // The nearest element did not match, and a direct parent may not be looked for further
            // up.
            if (item.FDirectParent) return false;
        }
        if (!found) return false;
    }
    // A plain "a" rule is meant for links, so an anchor without an href is not styled by it.
    if (ABlock.Selectors().empty() && ABlock.CssClass() == u"a" && ABox->GetHtmlTag() &&
        !ABox->GetHtmlTag()->HasAttribute(u"href"))
        return false;
    return true;
}

void ApplyBlock(TvxCssBox* ABox, const TvxCssBlock& ABlock) {
    for (const auto& [name, value] : ABlock.Properties()) {
        // Copies the value the parent has now, which is why parents have to be styled before their
        // children. A box without a parent gets the word itself.
        if (value == u"inherit" && ABox->GetParentBox())
            SetBoxPropertyText(*ABox, name, GetBoxPropertyText(*ABox->GetParentBox(), name));
        else
            SetBoxPropertyText(*ABox, name, value);
    }
}

void ApplyMatching(TvxCssBox* ABox, TvxHtmlContainer* AContainer, const IvxCssData& AData, const String& AKey) {
    // Only the "all" medium is consulted. Blocks are applied in list order, so a later one
    // overrides an earlier one.
    for (const auto& block : AData.GetBlocks(AKey, cAllMedia)) {
        if (!MatchesBox(ABox, *block)) continue;
        if (block->Hover()) {
            // Hover rules are not applied here; the container is merely told that one matched.
            if (AContainer) AContainer->NoteHoverMatch();
            continue;
        }
        ApplyBlock(ABox, *block);
    }
}

// Text that does not read as a CSS length gets "px" appended, so a bare number in an attribute can
// count as pixels.
String AttributeLength(const String& AValue) {
    return TvxCssLength::Create(AValue).FHasError ? AValue + u"px" : AValue;
}

// Maps presentational attributes to box properties. It runs after the sheet's rules and before the
// style attribute, so it overrides the former and yields to the latter.
void ApplyTagAttributes(TvxCssBox* ABox) {
    const IvxHtmlTag* tag = ABox->GetHtmlTag();
    if (!tag->HasAttributes()) return;
    const String& element = tag->GetName();
    for (const auto& [rawName, value] : tag->ReadAttributes()) {
        const String name = Lower(rawName);
        const String lower = Lower(value);
        if (name == u"align") {
            // The four horizontal words set the text alignment; other values, such as top, are
            // taken as vertical alignment.
            if (value == u"left" || value == u"center" || value == u"right" || value == u"justify")
                SetBoxPropertyText(*ABox, u"text-align", value);
            else
                SetBoxPropertyText(*ABox, u"vertical-align", lower);
        } else if (name == u"background") {
            // An address keeps its case.
            ABox->SetBackgroundImage(value);
        } else if (name == u"bgcolor") {
            ABox->SetBackgroundColor(lower);
        } else if (name == u"border") {
            const String width = AttributeLength(value);
            // The solid style is set along with the width because a border without a style has a
            // used width of 0.
            ABox->SetBorders(TvxCssBorderStyle::Solid, width);
        } else if (name == u"bordercolor") {
            ABox->SetBorderTopColor(lower), ABox->SetBorderRightColor(lower);
            ABox->SetBorderBottomColor(lower), ABox->SetBorderLeftColor(lower);
        } else if (name == u"color") {
            ABox->SetColor(lower);
        } else if (name == u"dir") {
            SetBoxPropertyText(*ABox, u"direction", lower);
        } else if (name == u"face") {
            ABox->SetFontFamily(ResolveFontFamily(value));
        } else if (name == u"height") {
            ABox->SetHeight(AttributeLength(value));
        } else if (name == u"hspace") {
            ABox->SetMarginLeft(AttributeLength(value)), ABox->SetMarginRight(AttributeLength(value));
        } else if (name == u"nowrap") {
            ABox->SetWhiteSpace(TvxCssWhiteSpace::NoWrap);
        } else if (name == u"size") {
            // The same attribute means the thickness of a rule but the text size of a font
            // element; on other elements it is ignored.
            if (element == u"hr")
                ABox->SetHeight(AttributeLength(value));
            else if (element == u"font")
                ABox->SetFontSize(value);
        } else if (name == u"valign") {
            SetBoxPropertyText(*ABox, u"vertical-align", lower);
        } else if (name == u"vspace") {
            ABox->SetMarginTop(AttributeLength(value)), ABox->SetMarginBottom(AttributeLength(value));
        } else if (name == u"width") {
            ABox->SetWidth(AttributeLength(value));
        }
    }
}

// Both parameters are references: the first call swaps the caller's data for a copy and records
// that, and later calls return at once. Data shared with others, such as the defaults, is thus
// left as it was.
void EnsurePrivateCopy(IvxCssDataPtr& AData, bool& APrivateCopy) {
    if (APrivateCopy) return;
    AData = AData ? AData->CopyData() : std::make_shared<TvxCssData>();
    APrivateCopy = true;
}

// AData is changed here, so the caller has to make its private copy first. If the container
// answers with both text and ready data, the text is used.
void RequestStylesheet(TvxCssBox* ABox, TvxHtmlContainer* AContainer, IvxCssData& AData) {
    if (!AContainer) return;
    const IvxHtmlTag* tag = ABox->GetHtmlTag();
    const TvxStylesheetAnswer answer =
        AContainer->RaiseStylesheetLoad(tag->GetAttribute(u"href", {}), tag->GetAttributes());
    if (!answer.UseStyleSheet.empty())
        AddStyleSheetText(AData, answer.UseStyleSheet);
    else if (answer.UseData)
        AData.AddAll(*answer.UseData);
}

// Styles one box. Precedence comes from the order: inherited values, then rules for the name, each
// class, and the id, then tag attributes, and last the style attribute.
void CascadeOne(TvxCssBox* ABox, TvxHtmlContainer* AContainer, IvxCssDataPtr& AData, bool& APrivateCopy) {
    ABox->InheritFrom();
    ABox->BeginOwnRules();
    if (const IvxHtmlTag* tag = ABox->GetHtmlTag()) {
        // Refers to the data as it is before a style or link element is handled. EnsurePrivateCopy
        // may replace AData, so this reference must not be used after that call.
        const IvxCssData& data = *AData;
        const String& name = tag->GetName();
        ApplyMatching(ABox, AContainer, data, name);
        if (const String* classes = tag->FindAttribute(u"class"))
            for (const String& cls : SplitString(*classes, u" ")) {
                if (cls.empty()) continue;
                ApplyMatching(ABox, AContainer, data, u"." + cls);
                ApplyMatching(ABox, AContainer, data, name + u"." + cls);
            }
        const String* id = tag->FindAttribute(u"id");
        if (id && !id->empty()) ApplyMatching(ABox, AContainer, data, u"#" + *id);
        ApplyTagAttributes(ABox);
        const String* style = tag->FindAttribute(u"style");
        if (style && !style->empty()) ApplyBlock(ABox, *BuildCssBlock(name, *style));
        // The sheet is the text of the single child box. Its rules reach the boxes styled after
        // this one, not those already done.
        if (name == u"style" && ABox->GetBoxes().Count() == 1) {
            EnsurePrivateCopy(AData, APrivateCopy);
            AddStyleSheetText(*AData, ABox->GetBoxes()[0]->GetText().CutSubstring());
        }
        if (name == u"link" && SameText(tag->GetAttribute(u"rel", {}), u"stylesheet")) {
            EnsurePrivateCopy(AData, APrivateCopy);
            RequestStylesheet(ABox, AContainer, *AData);
        }
    }
    ABox->EndOwnRules();
    // A box without text of its own hands its decoration to its direct children and gives it up.
    // The children get it before their own turn, so their own rules can still replace it.
    if (!ABox->GetText().HasText() && ABox->GetTextDecoration() != TvxCssTextDecoration::None) {
        for (const auto& child : ABox->GetBoxes())
            child->SetTextDecoration(ABox->GetTextDecoration());
        ABox->SetTextDecoration(TvxCssTextDecoration::None);
    }
}

} // namespace

void CascadeBox(TvxCssBox* ABox, TvxHtmlContainer* AContainer, IvxCssDataPtr& AData, bool& APrivateCopy) {
    // This is the shared default object; APrivateCopy has to be false when it is used, so that it
    // is copied before a sheet is added.
    if (!AData) AData = GetDefaultCssData();
    // Document order from a work list: a parent is styled before its children, and a style element's rules
    // reach everything after it.
    std::vector<TvxCssBox*> pending{ABox};
    // The list takes the place of recursion, so deep trees do not use up the stack. It holds plain
    // pointers, so boxes must not be freed while it runs.
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        CascadeOne(box, AContainer, AData, APrivateCopy);
        const auto& children = box->GetBoxes();
        // Pushed last to first, so the first child is popped next and its whole subtree is done
        // before its sibling.
        for (int i = children.Count() - 1; i >= 0; --i)
            pending.push_back(children[i]);
    }
}

// Needs a container, unlike CascadeBox, which accepts null.
void ApplySelectionColors(TvxHtmlContainer* AContainer, const IvxCssData& AData) {
    // Zero stands for no colour set and makes the selection fall back to its defaults. Resetting
    // first keeps colours of earlier data from lingering.
    AContainer->SetSelectionForeColor(0);
    AContainer->SetSelectionBackColor(0);
    // When several blocks give a colour, the last one in the list wins; foreground and background
    // are taken independently.
    for (const auto& block : AData.GetBlocks(u"::selection", cAllMedia)) {
        String value;
        if (block->Properties().TryGetValue(u"color", value))
            AContainer->SetSelectionForeColor(CssColorFromText(value));
        if (block->Properties().TryGetValue(u"background-color", value))
            AContainer->SetSelectionBackColor(CssColorFromText(value));
    }
}
