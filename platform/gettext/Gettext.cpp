// GNU .mo catalogues read into memory per domain and language; every offset and length of a file is
// checked against its size before it is used.
#include "platform/gettext/Gettext.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Read in host byte order, the first word of a file equals this constant when the file was written
// in that order, and the swapped constant below when every 32-bit word has to be reversed.
constexpr uint32_t cMoMagic = 0x950412de;
constexpr uint32_t cMoMagicSwapped = 0xde120495;
// A catalogue of the programs' texts is a few hundred kilobytes; anything far larger is not one of ours.
constexpr uintmax_t cMaxCatalogSize = 32 * 1024 * 1024;

// The file does not promise aligned words, so the value is copied out rather than read through a
// cast pointer. There is no bounds check here: the caller must know that at + 4 lies within the
// data.
uint32_t MoWord(const TBytes& d, size_t at, bool swapped) {
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return swapped ? __builtin_bswap32(v) : v;
}

// Language codes are kept with "-" inside the instance, so "pt_BR" and "pt-BR" give the same
// current language and the same list entry.
String Normalized(const String& lCode) {
    String s = lCode;
    std::replace(s.begin(), s.end(), u'_', u'-');
    return s;
}

// Folder names to try for a language code: the full code in the catalogue form, then the language alone.
std::vector<std::string> FolderCandidates(const String& lCode) {
    String s = lCode;
    std::replace(s.begin(), s.end(), u'-', u'_');
    std::vector<std::string> out;
    // With no language set there is no folder to try, so every text stays its message id until
    // UseLanguage is called.
    if (s.empty()) return out;
    out.push_back(ToNativePath(s));
    const size_t sep = s.find(u'_');
    // "pt-BR" gives "pt_BR" and then "pt"; a plain "de" has no separator and gives one candidate.
    if (sep != String::npos && sep > 0) out.push_back(ToNativePath(s.substr(0, sep)));
    return out;
}

std::vector<String> Split(const String& lText) {
    std::vector<String> out;
    size_t start = 0;
    // The pass at i == size acts as a closing line feed, so the last piece is kept too: "a\nb"
    // gives "a" and "b".
    for (size_t i = 0; i <= lText.size(); ++i)
        if (i == lText.size() || lText[i] == u'\n') {
            out.push_back(lText.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

String Join(const std::vector<String>& lItems) {
    String s;
    for (size_t i = 0; i < lItems.size(); ++i)
        s += (i ? u"\n" : u"") + lItems[i];
    return s;
}

struct TGlobalIgnores {
    std::set<String> Classes;
    std::set<std::pair<String, String>> Properties;
};
// Built on first use, so a static initialiser in another source file can already register an
// ignore.
TGlobalIgnores& GlobalIgnores() {
    static TGlobalIgnores ignores;
    return ignores;
}

} // namespace

// On false, lMessages may hold the entries read before the damaged one, so a caller must throw the
// map away, as Catalog does.
bool ParseMoCatalog(const TBytes& lData, std::map<std::string, std::string>& lMessages, std::string& lCharset) {
    lMessages.clear();
    lCharset = "UTF-8";
    // The header takes 28 bytes; this check covers all the header words read below.
    if (lData.size() < 28) return false;
    uint32_t magic;
    std::memcpy(&magic, lData.data(), 4);
    if (magic != cMoMagic && magic != cMoMagicSwapped) return false;
    const bool swapped = magic == cMoMagicSwapped;
    if ((MoWord(lData, 4, swapped) >> 16) > 1) return false; // major revisions 0 and 1 only
    // Held in 64 bits so that the sums below cannot wrap: the largest 32-bit count times 8 is
    // still only about 2^35.
    const uint64_t count = MoWord(lData, 8, swapped);
    const uint64_t originals = MoWord(lData, 12, swapped);
    const uint64_t translations = MoWord(lData, 16, swapped);
    const uint64_t size = lData.size();
    // Each table has one 8-byte entry per message. In a file of 100 bytes a table at 28 may have 9
    // entries (28 + 72 = 100); a tenth would end at 108 and the file is refused.
    if (originals + count * 8 > size || translations + count * 8 > size) return false;
    auto text = [&](uint64_t table, uint64_t i, std::string& out) {
        // An entry holds the length first, then the offset. With 100 bytes, offset 90 and length 9
        // pass, while length 10 is refused.
        const uint64_t length = MoWord(lData, size_t(table + i * 8), swapped);
        const uint64_t offset = MoWord(lData, size_t(table + i * 8 + 4), swapped);
        if (offset + length >= size) return false; // the terminating NUL must be inside too
        out.assign(reinterpret_cast<const char*>(lData.data() + offset), size_t(length));
        return true;
    };
    for (uint64_t i = 0; i < count; ++i) {
        std::string id, translation;
        if (!text(originals, i, id) || !text(translations, i, translation)) return false;
        // A plural entry stores its forms with NUL between them, so "file\0files" is keyed as
        // "file". Without a NUL, find gives npos and substr keeps the whole text.
        id = id.substr(0, id.find('\0'));
        translation = translation.substr(0, translation.find('\0'));
        // The entry with the empty id is the catalogue's header, not a message. It is read for its
        // charset ("charset=UTF-8\n" gives "UTF-8") and never stored.
        if (id.empty()) {
            const size_t at = translation.find("charset=");
            if (at != std::string::npos) {
                lCharset = translation.substr(at + 8);
                lCharset = lCharset.substr(0, lCharset.find_first_of(" ;\n"));
            }
            continue;
        }
        // An untranslated entry is left out, so that the lookup goes on to the next domain or
        // falls back to the id. For a repeated id the first translation stays.
        if (!translation.empty()) lMessages.emplace(std::move(id), std::move(translation));
    }
    return true;
}

// The loaded messages of one domain. The texts stay in the file's bytes and are decoded at each
// lookup.
class TGnuGettextInstance::TCatalog {
  public:
    std::map<std::string, std::string> Messages;
    bool Utf8 = true;

    // lText is left untouched when the id is not found.
    bool Lookup(const String& lMsgId, String& lText) const {
        const auto it = Messages.find(UTF8Encode(lMsgId));
        if (it == Messages.end()) return false;
        lText = Utf8 ? UTF8Decode(it->second) : AnsiDecode(it->second);
        return true;
    }
};

// Constructor and destructor are defined here because the map of unique_ptr needs the complete
// TCatalog, which the header only declares.
TGnuGettextInstance::TGnuGettextInstance() = default;
TGnuGettextInstance::~TGnuGettextInstance() = default;

// Loads a domain's catalogue on first use and caches the result. The pointer belongs to FCatalogs
// and ends with the next UseLanguage, or with a BindTextDomain of the same domain.
const TGnuGettextInstance::TCatalog* TGnuGettextInstance::Catalog(const String& lDomain) {
    const auto cached = FCatalogs.find(lDomain);
    if (cached != FCatalogs.end()) return cached->second.get();
    std::unique_ptr<TCatalog> catalog;
    const auto bound = FBindings.find(lDomain);
    if (bound != FBindings.end()) {
        // The language is the outer loop: "pt_BR" in the last folder wins over "pt" in the first.
        // Only one catalogue is taken; a regional one is not filled up from the plain language.
        for (const std::string& folder : FolderCandidates(FLanguage)) {
            for (const String& dir : bound->second) {
                std::error_code ec;
                const std::filesystem::path path =
                    std::filesystem::path(ToNativePath(dir)) / folder / "LC_MESSAGES" / (ToNativePath(lDomain) + ".mo");
                // The error_code form reports a missing file without throwing, and the size is
                // checked before memory is taken for it.
                const uintmax_t fileSize = std::filesystem::file_size(path, ec);
                if (ec || fileSize > cMaxCatalogSize) continue;
                std::ifstream in(path, std::ios::binary);
                TBytes data(static_cast<size_t>(fileSize));
                // An incomplete read counts as no catalogue here, and the next folder is tried; so
                // does a failed parse below.
                if (!in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size()))) continue;
                auto parsed = std::make_unique<TCatalog>();
                std::string charset;
                if (!ParseMoCatalog(data, parsed->Messages, charset)) continue;
                parsed->Utf8 =
                    SameText(FromNativePath(charset), u"UTF-8") || SameText(FromNativePath(charset), u"UTF8");
                catalog = std::move(parsed);
                break;
            }
            if (catalog) break;
        }
    }
    // Null is stored as well, so a domain without a catalogue does not search the disk on every
    // lookup.
    return (FCatalogs[lDomain] = std::move(catalog)).get();
}

String TGnuGettextInstance::GetText(const String& lMsgId) {
    return TranslateIn(String(), lMsgId);
}

String TGnuGettextInstance::DGetText(const String& lDomain, const String& lMsgId) {
    return TranslateIn(lDomain, lMsgId);
}

// An empty domain means the domain list, where the first hit wins. A named domain is searched
// alone, with no fallback to the list.
String TGnuGettextInstance::TranslateIn(const String& lTextDomain, const String& lMsgId) {
    if (lMsgId.empty()) return lMsgId;
    String text;
    if (!lTextDomain.empty()) {
        const TCatalog* catalog = Catalog(lTextDomain);
        return catalog && catalog->Lookup(lMsgId, text) ? text : lMsgId;
    }
    for (const String& domain : FDomains) {
        const TCatalog* catalog = Catalog(domain);
        if (catalog && catalog->Lookup(lMsgId, text)) return text;
    }
    return lMsgId;
}

void TGnuGettextInstance::BindTextDomain(const String& lDomain, const String& lDirectory) {
    BindTextDomain(lDomain, std::vector<String>{lDirectory});
}

void TGnuGettextInstance::BindTextDomain(const String& lDomain, const std::vector<String>& lDirectories) {
    FBindings[lDomain] = lDirectories;
    // Drops the cached result, a cached null included, so the next lookup searches the new
    // folders. The handler runs last and already sees them.
    FCatalogs.erase(lDomain);
    if (OnNewDomainDirectory) OnNewDomainDirectory();
}

void TGnuGettextInstance::TextDomain(const String& lDomain) {
    TextDomain(std::vector<String>{lDomain});
}

void TGnuGettextInstance::TextDomain(const std::vector<String>& lDomains) {
    // The cache can stay: catalogues are held per domain, whatever the search order.
    FDomains = lDomains;
    if (OnNewTextDomain) OnNewTextDomain();
}

void TGnuGettextInstance::UseLanguage(const String& lLanguageCode) {
    FLanguage = Normalized(lLanguageCode);
    // Cached catalogues belong to the previous language and must go before the handler runs, since
    // it may ask for texts at once.
    FCatalogs.clear();
    if (OnNewLanguage) OnNewLanguage();
}

void TGnuGettextInstance::GetListOfLanguages(const String& lDomain, std::vector<String>& lList) const {
    // The set sorts the codes and merges a language found in several folders.
    std::set<String> found;
    const auto bound = FBindings.find(lDomain);
    if (bound != FBindings.end()) {
        const std::string file = ToNativePath(lDomain) + ".mo";
        for (const String& dir : bound->second) {
            std::error_code ec;
            // A folder that cannot be opened gives no entries. The file test in the body also
            // writes ec, but increment sets it anew before the condition reads it, so a language
            // without this domain does not end the loop.
            for (std::filesystem::directory_iterator it(ToNativePath(dir), ec), end; !ec && it != end;
                 it.increment(ec)) {
                if (std::filesystem::is_regular_file(it->path() / "LC_MESSAGES" / file, ec))
                    found.insert(Normalized(FromNativePath(it->path().filename().string())));
            }
        }
    }
    lList.assign(found.begin(), found.end());
}

// An empty lProperty asks about the object as a whole. Class names must match exactly, so ignoring
// a class does not cover classes derived from it.
bool TGnuGettextInstance::IsIgnored(TObject* lObject, const String& lProperty) const {
    if (FIgnoredObjects.count({lObject, String()}) || FIgnoredObjects.count({lObject, lProperty})) return true;
    const String cls = lObject->ClassName();
    const TGlobalIgnores& global = GlobalIgnores();
    if (FIgnoredClasses.count(cls) || global.Classes.count(cls)) return true;
    return !lProperty.empty() &&
           (FIgnoredProperties.count({cls, lProperty}) || global.Properties.count({cls, lProperty}));
}

// Translates the component's own texts, then walks down to the components it owns. An ignored or
// untranslatable component is skipped itself, but its children are still visited.
void TGnuGettextInstance::Translate(TComponent* lComponent, const String& lTextDomain) {
    if (!lComponent) return;
    if (auto* translatable = dynamic_cast<IGettextTranslatable*>(lComponent);
        translatable && !IsIgnored(lComponent, String())) {
        std::map<String, String>& originals = translatable->GettextOriginals();
        std::vector<TGettextTextProperty> texts;
        translatable->GetTextProperties(texts);
        for (const TGettextTextProperty& p : texts) {
            if (IsIgnored(lComponent, p.Name)) continue;
            // try_emplace stores the current text only the first time. "Leave" shown as
            // "Verlassen" is therefore looked up again as "Leave" after a language switch.
            const String original = originals.try_emplace(p.Name, p.Get()).first->second;
            p.Set(TranslateIn(lTextDomain, original));
        }
        std::vector<TGettextStringsProperty> lists;
        translatable->GetStringsProperties(lists);
        // Raised once per object, not per list, and also when its lists turn out to be ignored.
        if (!lists.empty() && FBeforeStrings) FBeforeStrings(lComponent, FBeforeData);
        for (const TGettextStringsProperty& p : lists) {
            if (IsIgnored(lComponent, p.Name)) continue;
            // The list's original is stored as one joined text and split again here, so each item
            // is looked up by itself and keeps its place.
            const std::vector<String> items = Split(originals.try_emplace(p.Name, Join(p.Get())).first->second);
            std::vector<String> translated;
            for (const String& item : items)
                translated.push_back(TranslateIn(lTextDomain, item));
            p.Set(translated);
        }
        if (!lists.empty() && FAfterStrings) FAfterStrings(lComponent, FAfterData);
    }
    for (int i = 0; i < lComponent->GetComponentCount(); ++i)
        Translate(lComponent->GetComponent(i), lTextDomain);
}

void TGnuGettextInstance::TranslateComponent(TComponent* lComponent, const String& lTextDomain) {
    Translate(lComponent, lTextDomain);
}

// The originals are kept from the first translation, so this is the same walk.
void TGnuGettextInstance::RetranslateComponent(TComponent* lComponent, const String& lTextDomain) {
    Translate(lComponent, lTextDomain);
}

// Takes effect from the next translation on; a text already translated is not put back.
void TGnuGettextInstance::Ignore(TObject* lObject, const String& lName) {
    FIgnoredObjects.insert({lObject, lName});
}
void TGnuGettextInstance::IgnoreClass(const String& lClassName) {
    FIgnoredClasses.insert(lClassName);
}
void TGnuGettextInstance::IgnoreClassProperty(const String& lClassName, const String& lPropertyName) {
    FIgnoredProperties.insert({lClassName, lPropertyName});
}
void TGnuGettextInstance::GlobalIgnoreClass(const String& lClassName) {
    GlobalIgnores().Classes.insert(lClassName);
}
void TGnuGettextInstance::GlobalIgnoreClassProperty(const String& lClassName, const String& lPropertyName) {
    GlobalIgnores().Properties.insert({lClassName, lPropertyName});
}

// lData is handed back to the callback as it is and is not owned here.
void TGnuGettextInstance::SetOnBeforeTranslateStrings(TGettextStringsCallback lCallback, void* lData) {
    FBeforeStrings = std::move(lCallback);
    FBeforeData = lData;
}
void TGnuGettextInstance::SetOnAfterTranslateStrings(TGettextStringsCallback lCallback, void* lData) {
    FAfterStrings = std::move(lCallback);
    FAfterData = lData;
}

// Created at the first call.
TGnuGettextInstance& DefaultGettextInstance() {
    static TGnuGettextInstance instance;
    return instance;
}
