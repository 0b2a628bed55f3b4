// The fallback PAC engine: the pacparser library, bound at run time by name. It pastes the URL and host
// into script text itself, so both are made safe for a quoted script string before they reach it.
#include <pacparser.h>

#include <cstdarg>
#include <cstdio>

#include "net/vxPacParser.Engines.h"
#include "platform/rtl/DynLibs.h"

namespace {

struct TPacParserApi {
    decltype(&pacparser_init) Init = nullptr;
    decltype(&pacparser_parse_pac) ParsePac = nullptr;
    decltype(&pacparser_find_proxy) FindProxy = nullptr;
    decltype(&pacparser_just_find_proxy) JustFindProxy = nullptr;
    decltype(&pacparser_cleanup) CleanUp = nullptr;
    decltype(&pacparser_setmyip) SetMyIP = nullptr;
    decltype(&pacparser_parse_pac_file) ParsePacFile = nullptr;
    decltype(&pacparser_parse_pac_string) ParsePacString = nullptr;
    decltype(&pacparser_set_error_printer) SetErrorPrinter = nullptr;
};

int PrintLibraryError(const char* lFormat, va_list lArguments) {
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, lFormat, lArguments);
    PacPrintError({}, TrimRight(UTF8Decode(text)));
    return n;
}

// Characters that end or escape a quoted script string, or cannot stand in one, are percent-encoded.
String SafeUrl(const String& lUrl) {
    String safe;
    for (Char c : lUrl) {
        if (c == u'\'' || c == u'\\' || c < 0x20 || c == 0x2028 || c == 0x2029)
            safe += u"%" + IntToHex(c, 2);
        else
            safe += c;
    }
    return safe;
}

bool SafeHost(const String& lHost) {
    for (Char c : lHost)
        if (c == u'\'' || c == u'\\' || c < 0x20 || c == 0x2028 || c == 0x2029) return false;
    return true;
}

class TPacParserEngine : public TPacEngine {
  public:
    TPacParserEngine(HMODULE lModule, const TPacParserApi& lApi) : FModule(lModule), FApi(lApi) {
        if (FApi.SetErrorPrinter) FApi.SetErrorPrinter(PrintLibraryError);
    }
    ~TPacParserEngine() override {
        if (FApi.SetErrorPrinter) FApi.SetErrorPrinter(nullptr);
        FreeLibrary(FModule);
    }
    TvxPacParser::TPacParserDllType Kind() const override { return TvxPacParser::dtPacParser; }
    TvxPacParser::TEnabledFunctions Functions() const override {
        using P = TvxPacParser;
        P::TEnabledFunctions f;
        if (FApi.Init) f.Include(P::fInit);
        if (FApi.ParsePac) f.Include(P::fParsePac);
        if (FApi.FindProxy) f.Include(P::fFindProxy);
        if (FApi.JustFindProxy) f.Include(P::fJustFindProxy);
        if (FApi.CleanUp) f.Include(P::fCleanUp);
        if (FApi.SetMyIP) f.Include(P::fSetMyIP);
        if (FApi.ParsePacFile) f.Include(P::fParsePACFile);
        if (FApi.ParsePacString) f.Include(P::fParsePACString);
        return f;
    }
    bool Init() override { return FApi.Init() != 0; }
    bool ParseFile(const String& lPacFile) override {
        return (FApi.ParsePacFile ? FApi.ParsePacFile : FApi.ParsePac)(UTF8Encode(lPacFile).c_str()) != 0;
    }
    bool ParseText(const String& lText) override { return ParseBytes(UTF8Encode(lText)); }
    bool ParseBytes(const std::string& lBytes) override { return FApi.ParsePacString(lBytes.c_str()) != 0; }
    String FindProxy(const String& lURL, const String& lHost) override {
        if (!Checked(lHost)) return {};
        return Taken(FApi.FindProxy(UTF8Encode(SafeUrl(lURL)).c_str(), UTF8Encode(lHost).c_str()));
    }
    String JustFindProxy(const String& lPacFile, const String& lURL, const String& lHost) override {
        if (!Checked(lHost)) return {};
        return Taken(FApi.JustFindProxy(UTF8Encode(lPacFile).c_str(), UTF8Encode(SafeUrl(lURL)).c_str(),
                                        UTF8Encode(lHost).c_str()));
    }
    void CleanUp() override { FApi.CleanUp(); }
    void SetMyIP(const String& lIP) override { FApi.SetMyIP(UTF8Encode(lIP).c_str()); }
    String Evaluate(const String&) override { return {}; }
    void SetCurrentDateTime(TDateTime) override {}

  private:
    // The answer belongs to the library's engine (its garbage collector frees it).
    static String Taken(const char* lAnswer) { return lAnswer ? UTF8Decode(lAnswer) : String(); }
    static bool Checked(const String& lHost) {
        if (SafeHost(lHost)) return true;
        PacPrintError(u"TvxPacParser.FindProxy:", u"Invalid hostname: hostname can't have single quotes.");
        return false;
    }

    HMODULE FModule;
    TPacParserApi FApi;
};

template <typename T> void Bind(HMODULE lModule, const char* lName, T& lFunction) {
    lFunction = reinterpret_cast<T>(GetProcAddress(lModule, lName));
}

} // namespace

std::unique_ptr<TPacEngine> LoadPacParserEngine(const String& lLibrary) {
    HMODULE module = LoadLibrary(lLibrary);
    if (!module) return nullptr;
    TPacParserApi api;
    Bind(module, "pacparser_init", api.Init);
    Bind(module, "pacparser_parse_pac", api.ParsePac);
    Bind(module, "pacparser_find_proxy", api.FindProxy);
    Bind(module, "pacparser_just_find_proxy", api.JustFindProxy);
    Bind(module, "pacparser_cleanup", api.CleanUp);
    Bind(module, "pacparser_setmyip", api.SetMyIP);
    Bind(module, "pacparser_parse_pac_file", api.ParsePacFile);
    Bind(module, "pacparser_parse_pac_string", api.ParsePacString);
    Bind(module, "pacparser_set_error_printer", api.SetErrorPrinter);
    if (!api.Init && !api.FindProxy) {
        FreeLibrary(module);
        return nullptr;
    }
    return std::make_unique<TPacParserEngine>(module, api);
}
