// The fallback PAC engine: the pacparser library, bound at run time by name. It pastes the URL and host
// into script text itself, so both are made safe for a quoted script string before they reach it. The library
// cannot be interrupted, so scripts run in vx_pac_helper beside the program, killed past the budget; this
// process binds the library only to learn which functions it has.
#include <pacparser.h>

#include <cstdlib>
#include <string>

#include "common/vxCommonSystem.h"
#include "net/vxPacParser.Engines.h"
#include "platform/rtl/DynLibs.h"
#include "platform/win/ProgramLauncher.h"

namespace {

// Null marks a function the library does not export. The types come from the declarations in
// pacparser.h, so the two cannot drift apart.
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

// The length goes before the bytes, so a value may hold line breaks or quotes and needs no
// escaping: "find" is sent as "4\nfind" and an empty value as "0\n".
void Field(std::string& lInput, const std::string& lValue) {
    lInput += std::to_string(lValue.size()) + "\n" + lValue;
}

// The helper's records "<tag><length>\n<bytes>"; false when the output is cut short.
template <typename F> bool ForEachRecord(const std::string& lOutput, F&& lRecord) {
    size_t at = 0;
    while (at < lOutput.size()) {
        const char tag = lOutput[at++];
        const size_t end = lOutput.find('\n', at);
        if (end == std::string::npos) return false;
        const size_t length = std::strtoul(lOutput.c_str() + at, nullptr, 10);
        // Compared with the bytes left after the line break, so a length larger than the output is
        // caught before substr would silently shorten the text.
        if (length > lOutput.size() - end - 1) return false;
        lRecord(tag, lOutput.substr(end + 1, length));
        at = end + 1 + length;
    }
    return true;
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

// A host is refused where a URL would be encoded, as an encoded character would make it another
// name.
bool SafeHost(const String& lHost) {
    for (Char c : lHost)
        if (c == u'\'' || c == u'\\' || c < 0x20 || c == 0x2028 || c == 0x2029) return false;
    return true;
}

// Keeps the script and the override address here and starts a new helper for each parse and each
// lookup, so nothing lasts in the helper between calls. It owns the library handle from
// construction on and frees it at the end.
class TPacParserEngine : public TPacEngine {
  public:
    TPacParserEngine(HMODULE lModule, const TPacParserApi& lApi, const String& lLibrary)
        : FModule(lModule), FApi(lApi), FLibrary(UTF8Encode(lLibrary)) {}
    ~TPacParserEngine() override { FreeLibrary(FModule); }
    TvxPacParser::TPacParserDllType Kind() const override { return TvxPacParser::dtPacParser; }
    // Reports what the library exports. Script evaluation and the fixed date are not in the set,
    // so TvxPacParser's operations stop before they reach Evaluate or SetCurrentDateTime below.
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
    // There is nothing to set up in this process; each run brings its own helper.
    bool Init() override { return true; }
    bool ParseFile(const String& lPacFile) override {
        const TBytes bytes = ReadFileBytes(lPacFile);
        if (bytes.empty()) {
            PacPrintError(u"TvxPacParser.ParsePAC:", u"Could not read the pacfile:  " + lPacFile);
            return false;
        }
        return ParseBytes(std::string(bytes.begin(), bytes.end()));
    }
    bool ParseText(const String& lText) override { return ParseBytes(UTF8Encode(lText)); }
    bool ParseBytes(const std::string& lBytes) override {
        // Cleared before the run, so a script that fails to parse leaves none behind and FindProxy
        // answers with an empty text, not with the previous script's result.
        FScript.clear();
        String answer;
        if (!Run("parse", lBytes, {}, {}, answer)) return false;
        FScript = lBytes;
        return true;
    }
    // The host is checked first, so a bad one is reported even when no script is loaded. The
    // stored script goes to the helper again with every call.
    String FindProxy(const String& lURL, const String& lHost) override {
        if (!Checked(lHost) || FScript.empty()) return {};
        String answer;
        Run("find", FScript, UTF8Encode(SafeUrl(lURL)), UTF8Encode(lHost), answer);
        return answer;
    }
    // Works on the given file alone: the script kept by ParseBytes is neither used nor replaced.
    // An unreadable or empty file gives an empty answer without a message.
    String JustFindProxy(const String& lPacFile, const String& lURL, const String& lHost) override {
        if (!Checked(lHost)) return {};
        const TBytes bytes = ReadFileBytes(lPacFile);
        String answer;
        if (!bytes.empty())
            Run("find", std::string(bytes.begin(), bytes.end()), UTF8Encode(SafeUrl(lURL)), UTF8Encode(lHost), answer);
        return answer;
    }
    // Forgets the script only; the address from SetMyIP stays for later runs.
    void CleanUp() override { FScript.clear(); }
    void SetMyIP(const String& lIP) override { FMyIP = UTF8Encode(lIP); }
    String Evaluate(const String&) override { return {}; }
    void SetCurrentDateTime(TDateTime) override {}

  private:
    // One script run in the helper: true when the script parsed; the answer of a "find" in lAnswer.
    bool Run(const char* lMode, const std::string& lScript, const std::string& lURL, const std::string& lHost,
             String& lAnswer) {
        std::string input;
        // The helper gets the values by position, so this order is part of the protocol and empty
        // values are sent too.
        for (const std::string& f : {FLibrary, std::string(lMode), FMyIP, lScript, lURL, lHost})
            Field(input, f);
        const String helper = ExtractFilePath(GetModuleFileName()) + u"vx_pac_helper";
        std::string output;
        const bool ended = RunProgramWithInput(helper, input, cPacWallBudgetMs, &PacEvaluationsStopped, output, 1 << 20,
                                               cPacCpuBudgetMs);
        bool parsed = false;
        // "E" is an error text, printed at once; "P" says that the script parsed; "A" carries the
        // answer. Without a "P" the run counts as failed even if the helper ended normally.
        const bool whole = ForEachRecord(output, [&](char lTag, const std::string& lText) {
            if (lTag == 'E') PacPrintError({}, TrimRight(UTF8Decode(lText)));
            if (lTag == 'P') parsed = true;
            if (lTag == 'A') lAnswer = UTF8Decode(lText);
        });
        if (!ended || !whole) {
            // An answer may have arrived before the run was cut off; it must not pass for a
            // result, since FindProxy and JustFindProxy ignore the return value.
            lAnswer.clear();
            PacPrintError(u"TvxPacParser:", u"The PAC script did not end within its budget or could not run.");
            return false;
        }
        return parsed;
    }
    static bool Checked(const String& lHost) {
        if (SafeHost(lHost)) return true;
        PacPrintError(u"TvxPacParser.FindProxy:", u"Invalid hostname: hostname can't have single quotes.");
        return false;
    }

    HMODULE FModule;
    TPacParserApi FApi;
    std::string FLibrary;
    // Bytes of the last script that parsed; empty means none, and FindProxy then starts no helper.
    std::string FScript;
    std::string FMyIP;
};

// Leaves the pointer null when the name is not exported; that null is what Functions tests. T
// follows from the field, so the cast fits its declared type.
template <typename T> void Bind(HMODULE lModule, const char* lName, T& lFunction) {
    lFunction = reinterpret_cast<T>(GetProcAddress(lModule, lName));
}

} // namespace

// The handle passes to the engine on success and is freed here when the library is rejected.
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
    // Rejects only a library that has neither function. One that lacks just some is accepted, and
    // Functions keeps the missing operations switched off.
    if (!api.Init && !api.FindProxy) {
        FreeLibrary(module);
        return nullptr;
    }
    return std::make_unique<TPacParserEngine>(module, api, lLibrary);
}
