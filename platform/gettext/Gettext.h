// The catalogue pack under the translation layer: GNU gettext message catalogues (.mo files in
// DIR/LANG/LC_MESSAGES/DOMAIN.mo, as msgfmt writes them), text domains searched in order, a language
// switch at run time with notifications, and the translation of the texts of components.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/rtl/Classes.h"

// The catalogues are read here rather than through the C library's gettext: that one takes its language
// from the process locale and LANGUAGE (ignored under the C locale) and switches only through setenv,
// which no other thread may race; this reader keeps its language per instance.

// One text property of a translatable object: read and write its current text.
struct TGettextTextProperty {
    String Name;
    std::function<String()> Get;
    std::function<void(const String&)> Set;
};
// One string-list property (the items of a list box and the like).
struct TGettextStringsProperty {
    String Name;
    std::function<std::vector<String>()> Get;
    std::function<void(const std::vector<String>&)> Set;
};

// A component whose texts the pack translates. It keeps its untranslated texts itself, so a
// retranslation starts from the originals and nothing outlives the object.
class IGettextTranslatable {
  public:
    virtual ~IGettextTranslatable() = default;
    virtual void GetTextProperties(std::vector<TGettextTextProperty>& lList) = 0;
    virtual void GetStringsProperties(std::vector<TGettextStringsProperty>& lList) {}
    // Original texts by property name (string lists joined by line feeds), filled on first translation.
    std::map<String, String>& GettextOriginals() { return FGettextOriginals; }

  private:
    std::map<String, String> FGettextOriginals;
};

// Raised for each object before and after its string lists are translated.
using TGettextStringsCallback = std::function<void(TObject* lObject, void* lData)>;

class TGnuGettextInstance {
  public:
    TGnuGettextInstance();
    ~TGnuGettextInstance();
    TGnuGettextInstance(const TGnuGettextInstance&) = delete;
    TGnuGettextInstance& operator=(const TGnuGettextInstance&) = delete;

    // The texts of the domains, in the current language; the message id when no catalogue has it.
    String GetText(const String& lMsgId);
    String DGetText(const String& lDomain, const String& lMsgId);

    void BindTextDomain(const String& lDomain, const String& lDirectory);
    void BindTextDomain(const String& lDomain, const std::vector<String>& lDirectories);
    // The domains that GetText searches, first to last.
    void TextDomain(const String& lDomain);
    void TextDomain(const std::vector<String>& lDomains);
    std::vector<String> GetTextDomains() const { return FDomains; }

    // "de", "pt-BR" or "pt_BR"; a catalogue of the language alone serves a regional code too.
    void UseLanguage(const String& lLanguageCode);
    String GetCurrentLanguage() const { return FLanguage; }
    // The codes (with "-" between language and region) for which a catalogue of the domain exists in
    // its bound folders, sorted, without duplicates.
    void GetListOfLanguages(const String& lDomain, std::vector<String>& lList) const;

    // Translates the texts of Component and of every component it owns; an empty domain means the
    // domain list. Retranslate goes back to the originals first.
    void TranslateComponent(TComponent* lComponent, const String& lTextDomain);
    void RetranslateComponent(TComponent* lComponent, const String& lTextDomain);

    void Ignore(TObject* lObject, const String& lName);
    void IgnoreClass(const String& lClassName);
    void IgnoreClassProperty(const String& lClassName, const String& lPropertyName);
    // Shared by every instance.
    static void GlobalIgnoreClass(const String& lClassName);
    static void GlobalIgnoreClassProperty(const String& lClassName, const String& lPropertyName);

    void SetOnBeforeTranslateStrings(TGettextStringsCallback lCallback, void* lData);
    void SetOnAfterTranslateStrings(TGettextStringsCallback lCallback, void* lData);

    // Raised after the language, the domain list or a domain's folders changed.
    std::function<void()> OnNewLanguage;
    std::function<void()> OnNewTextDomain;
    std::function<void()> OnNewDomainDirectory;

  private:
    class TCatalog;
    const TCatalog* Catalog(const String& lDomain);
    void Translate(TComponent* lComponent, const String& lTextDomain);
    String TranslateIn(const String& lTextDomain, const String& lMsgId);
    bool IsIgnored(TObject* lObject, const String& lProperty) const;

    std::map<String, std::vector<String>> FBindings;
    std::vector<String> FDomains;
    String FLanguage;
    // Loaded per domain for the current language; null where no catalogue was found.
    std::map<String, std::unique_ptr<TCatalog>> FCatalogs;
    // An empty name ignores the whole object.
    std::set<std::pair<const TObject*, String>> FIgnoredObjects;
    std::set<String> FIgnoredClasses;
    std::set<std::pair<String, String>> FIgnoredProperties;
    TGettextStringsCallback FBeforeStrings, FAfterStrings;
    void* FBeforeData = nullptr;
    void* FAfterData = nullptr;
};

// The pack's process-wide instance.
TGnuGettextInstance& DefaultGettextInstance();

// Parses one .mo catalogue into message id -> translation (both UTF-8); false for a file that is not
// one. Ids with a plural form are keyed by their singular; the first translation form is kept.
bool ParseMoCatalog(const TBytes& lData, std::map<std::string, std::string>& lMessages, std::string& lCharset);
