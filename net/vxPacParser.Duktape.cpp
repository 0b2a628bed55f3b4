// The hosted PAC engine on Duktape: the script runs in a heap of its own with a memory limit and a time
// budget, the helper functions are native functions of its global object, and the script's function is
// called with the URL and host as values, never pasted into script text.
#include <duktape.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/vxLog.h"
#include "net/vxPacParser.Engines.h"
#include "net/vxPacParser.Functions.h"

namespace {

// Runs a proxy auto-config script and asks it which proxy serves a URL. Init creates the heap and
// registers the cHelpers functions; the parse methods run the script, whose functions then stay in
// the heap for FindProxy to call. A helper call from the script lands in CallHelper, which
// converts the arguments, runs the C++ function and pushes its TAnswer. Scripts are entered
// through Protected, which starts the time budget that the allocator and vxPacScriptOverBudget
// check. The engine object is the heap's user data, which is how these callbacks find its
// counters, clock and IP address.
constexpr size_t cHeapLimit = 8 * 1024 * 1024; // what one script may allocate
// A PAC answer takes microseconds of CPU time; this much means the script loops. Waiting for the name
// resolver does not count, so a slow DNS server does not stop a sound script.
constexpr int64_t cCpuBudgetNs = int64_t(cPacCpuBudgetMs) * 1'000'000;
// Bounds a script that waits on name resolution without end.
constexpr int64_t cWallBudgetNs = int64_t(cPacWallBudgetMs) * 1'000'000;
constexpr uint32_t cBudgetCheckInterval = 1024; // allocations between two looks at the clocks
constexpr const char* cScriptName = "PAC script";
// A whole alignment unit, so that the pointer handed to the engine after the header stays aligned
// for any ordinary type.
constexpr size_t cBlockHeader = alignof(std::max_align_t); // the block's size stands before it

// Counts the calling thread's time alone, so a deadline made from it is meaningful just on the
// thread that called StartBudget.
int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string ToUTF8(const String& lText) {
    return UTF8Encode(lText);
}

// Null is kept apart because the text of a null argument is "null", the same as that of a real
// string "null".
struct TArgument {
    String Text;
    bool Null = false;
};

// Kind tells which of the other fields counts; a default answer is the script's null. TextOrNull
// also turns an empty text into null, so a name without an address does not reach the script as an
// empty string.
struct TAnswer {
    enum TKind : uint8_t { akNull, akBoolean, akInteger, akText } Kind = akNull;
    bool Boolean = false;
    int32_t Integer = 0;
    String Text;
    static TAnswer Bool(bool b) { return {akBoolean, b, 0, {}}; }
    static TAnswer Int(int32_t i) { return {akInteger, false, i, {}}; }
    static TAnswer TextOrNull(const String& s) { return s.empty() ? TAnswer{} : TAnswer{akText, false, 0, s}; }
};

class TDuktapeEngine;
using TArguments = std::vector<TArgument>;
using THelper = TAnswer (*)(const TArguments& a, const TDuktapeEngine& e);

// A row's index in cHelpers is the number its script function carries. CallHelper guarantees
// MinArguments, so Function may read that many elements of its vector unchecked and must test the
// size for more.
struct THelperInfo {
    const char* Name;
    const char16_t* LogName;
    int32_t MinArguments;
    THelper Function;
};

// Drops the null flags. Numbers have become text by now, so dateRange(1, 15) passes "1" and "15".
std::vector<String> Texts(const TArguments& a) {
    std::vector<String> texts;
    for (const auto& x : a)
        texts.push_back(x.Text);
    return texts;
}

class TDuktapeEngine : public TPacEngine {
  public:
    ~TDuktapeEngine() override { DestroyHeap(); }
    TvxPacParser::TPacParserDllType Kind() const override { return TvxPacParser::dtMozJS185; }
    TvxPacParser::TEnabledFunctions Functions() const override;
    bool Init() override;
    bool ParseFile(const String&) override { return false; } // the facade reads the file and parses its text
    bool ParseText(const String& lText) override { return Run("ParsePACString", ToUTF8(lText), nullptr); }
    bool ParseBytes(const std::string& lBytes) override;
    String FindProxy(const String& lURL, const String& lHost) override;
    String JustFindProxy(const String& lPacFile, const String& lURL, const String& lHost) override;
    void CleanUp() override;
    void SetMyIP(const String& lIP) override { FMyIP = lIP; }
    String Evaluate(const String& lScript) override;
    void SetCurrentDateTime(TDateTime lDateTime) override { FClock.Fixed = lDateTime; }

    const String& MyIP() const { return FMyIP; }
    const TPacClock& Clock() const { return FClock; }
    bool OverBudget();

  private:
    static void* Alloc(void* lUdata, duk_size_t lSize);
    static void* Realloc(void* lUdata, void* lPtr, duk_size_t lSize);
    static void Free(void* lUdata, void* lPtr);
    static void Fatal(void* lUdata, const char* lMessage);
    static duk_ret_t CallHelper(duk_context* lCtx);

    bool Refused(size_t lGrowth);
    void DestroyHeap();
    void StartBudget();
    // Runs lBody (pure engine calls) protected; on an error prints it as a script error and answers false.
    template <typename F> bool Protected(F&& lBody);
    // Compiles and runs source text; lResult receives the completion value as text.
    bool Run(const char* lWhat, const std::string& lSource, String* lResult);
    bool IsFunctionDefined(const char* lName);
    void PrintScriptError();

    // Used only by the thread that holds the PAC lock.
    duk_context* FCtx = nullptr;
    // Sum of the sizes the engine asked for, without the headers; it stays at or below cHeapLimit.
    size_t FHeapUsed = 0;
    uint32_t FAllocations = 0;
    String FMyIP;
    TPacClock FClock;
    // A zero FCpuDeadline means that no budget runs, and OverBudget then answers false.
    int64_t FCpuDeadline = 0, FWallDeadline = 0;
    bool FOverBudget = false;
};

TAnswer HelperIsPlainHostName(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Bool(PacIsPlainHostName(a[0].Text));
}
TAnswer HelperDnsDomainIs(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Bool(PacDnsDomainIs(a[0].Text, a[1].Text));
}
TAnswer HelperLocalHostOrDomainIs(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Bool(PacLocalHostOrDomainIs(a[0].Text, a[1].Text));
}
TAnswer HelperIsResolvable(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Bool(!PacDnsResolve(a[0].Text).empty());
}
TAnswer HelperIsInNet(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Bool(PacIsInNet(a[0].Text, a[1].Text, a.size() > 2 ? a[2].Text : String()));
}
TAnswer HelperDnsResolve(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::TextOrNull(PacDnsResolve(a[0].Text));
}
TAnswer HelperMyIpAddress(const TArguments&, const TDuktapeEngine& e) {
    return TAnswer::TextOrNull(PacMyIpAddress(e.MyIP()));
}
TAnswer HelperDnsDomainLevels(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Int(PacDnsDomainLevels(a[0].Text));
}
TAnswer HelperShExpMatch(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Bool(PacShExpMatch(a[0].Text, a[1].Text));
}
TAnswer HelperWeekdayRange(const TArguments& a, const TDuktapeEngine& e) {
    return TAnswer::Bool(PacWeekdayRange(Texts(a), e.Clock()));
}
TAnswer HelperDateRange(const TArguments& a, const TDuktapeEngine& e) {
    return TAnswer::Bool(PacDateRange(Texts(a), e.Clock()));
}
TAnswer HelperTimeRange(const TArguments& a, const TDuktapeEngine& e) {
    return TAnswer::Bool(PacTimeRange(Texts(a), e.Clock()));
}
TAnswer HelperIsResolvableEx(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::Bool(!PacDnsResolveEx(a[0].Text).empty());
}
TAnswer HelperIsInNetEx(const TArguments& a, const TDuktapeEngine&) {
    // The table demands no arguments here, so the size test has to come before a[0] and a[1] are
    // read. A missing or null argument answers null, not false.
    if (a.size() < 2 || a[0].Null || a[1].Null) return {};
    return TAnswer::Bool(PacIsInNetEx(a[0].Text, a[1].Text));
}
TAnswer HelperDnsResolveEx(const TArguments& a, const TDuktapeEngine&) {
    return TAnswer::TextOrNull(PacDnsResolveEx(a[0].Text));
}
TAnswer HelperMyIpAddressEx(const TArguments&, const TDuktapeEngine& e) {
    return TAnswer::TextOrNull(PacMyIpAddressEx(e.MyIP()));
}
TAnswer HelperSortIpAddressList(const TArguments& a, const TDuktapeEngine&) {
    if (a.empty() || a[0].Null) return {};
    // Built directly rather than by TextOrNull, so an empty result stays an empty string and null
    // is left for a missing or null argument.
    return {TAnswer::akText, false, 0, PacSortIpAddressList(a[0].Text)};
}
TAnswer HelperGetClientVersion(const TArguments&, const TDuktapeEngine&) {
    return TAnswer::TextOrNull(u"1.0");
}

// In the order the engine defines them.
const THelperInfo cHelpers[] = {
    {"isPlainHostName", u"OnIsPlainHostName", 1, HelperIsPlainHostName},
    {"dnsDomainIs", u"OnDnsDomainIs", 2, HelperDnsDomainIs},
    {"localHostOrDomainIs", u"OnLocalHostOrDomainIs", 2, HelperLocalHostOrDomainIs},
    {"isResolvable", u"OnIsResolvable", 1, HelperIsResolvable},
    {"isInNet", u"OnIsInNet", 2, HelperIsInNet},
    {"dnsResolve", u"OnDnsResolve", 1, HelperDnsResolve},
    {"myIpAddress", u"OnMyIpAddress", 0, HelperMyIpAddress},
    {"dnsDomainLevels", u"OnDnsDomainLevels", 1, HelperDnsDomainLevels},
    {"shExpMatch", u"OnShExpMatch", 2, HelperShExpMatch},
    {"weekdayRange", u"OnWeekdayRange", 1, HelperWeekdayRange},
    {"dateRange", u"OnDateRange", 1, HelperDateRange},
    {"timeRange", u"OnTimeRange", 1, HelperTimeRange},
    {"isResolvableEx", u"OnIsResolvableEx", 1, HelperIsResolvableEx},
    {"isInNetEx", u"OnIsInNetEx", 0, HelperIsInNetEx},
    {"dnsResolveEx", u"OnDnsResolveEx", 1, HelperDnsResolveEx},
    {"myIpAddressEx", u"OnMyIpAddressEx", 0, HelperMyIpAddressEx},
    {"sortIpAddressList", u"OnSortIpAddressList", 0, HelperSortIpAddressList},
    {"getClientVersion", u"OnGetClientVersion", 0, HelperGetClientVersion},
};

TvxPacParser::TEnabledFunctions TDuktapeEngine::Functions() const {
    using P = TvxPacParser;
    return {P::fInit,    P::fParsePac,     P::fFindProxy,      P::fJustFindProxy,  P::fCleanUp,
            P::fSetMyIP, P::fParsePACFile, P::fParsePACString, P::fEvaluateScript, P::fSetCurrentDateTime};
}

// Decides for Alloc and Realloc whether lGrowth more bytes may be taken. FHeapUsed never exceeds
// the limit, so the subtraction cannot wrap, whereas adding a huge lGrowth could. With 8,000,000
// of the 8,388,608 bytes used, 388,608 more still fit and 388,609 do not.
bool TDuktapeEngine::Refused(size_t lGrowth) {
    // Near the limit the engine collects garbage before every allocation, in native code that never
    // reaches the interpreter's budget check: the allocator checks the budget too.
    const bool full = lGrowth > cHeapLimit - FHeapUsed;
    if (FOverBudget) return true;
    // The clocks are read at every 1024th counted request, to keep allocation cheap, or at once
    // when the request does not fit.
    if ((full || ++FAllocations % cBudgetCheckInterval == 0) && OverBudget()) return true;
    return full;
}

void* TDuktapeEngine::Alloc(void* lUdata, duk_size_t lSize) {
    auto* e = static_cast<TDuktapeEngine*>(lUdata);
    if (lSize == 0 || e->Refused(lSize)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(lSize + cBlockHeader));
    if (!block) return nullptr;
    // Free gets no size from the engine and Realloc gets just the new one, so the size is stored
    // in the header they step back to.
    std::memcpy(block, &lSize, sizeof lSize);
    e->FHeapUsed += lSize;
    return block + cBlockHeader;
}

void* TDuktapeEngine::Realloc(void* lUdata, void* lPtr, duk_size_t lSize) {
    auto* e = static_cast<TDuktapeEngine*>(lUdata);
    if (!lPtr) return Alloc(lUdata, lSize);
    if (lSize == 0) {
        Free(lUdata, lPtr);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(lPtr) - cBlockHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    // Just the growth counts: going from 100 to 160 bytes asks for 60. Shrinking asks for 0, which
    // still fails once the budget is spent.
    if (e->Refused(lSize > old ? lSize - old : 0)) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, lSize + cBlockHeader));
    // A failed realloc leaves the old block valid, so its header and FHeapUsed stay as they were.
    if (!grown) return nullptr;
    std::memcpy(grown, &lSize, sizeof lSize);
    e->FHeapUsed = e->FHeapUsed - old + lSize;
    return grown + cBlockHeader;
}

void TDuktapeEngine::Free(void* lUdata, void* lPtr) {
    if (!lPtr) return;
    auto* e = static_cast<TDuktapeEngine*>(lUdata);
    auto* block = static_cast<unsigned char*>(lPtr) - cBlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    e->FHeapUsed -= size;
    std::free(block);
}

void TDuktapeEngine::Fatal(void*, const char* lMessage) {
    // Only an error outside every protected call gets here, and the engine cannot go on after it.
    WriteLogLine(u"PAC engine: fatal error: " + UTF8Decode(lMessage ? lMessage : "?"));
    std::abort();
}

// The native function behind all helper names. Init stored each table index as the function's
// magic number, so isInNet arrives with 4 and finds its row. A negative return makes Duktape throw
// an error in the script; 1 means that the value on the stack top is the result.
duk_ret_t TDuktapeEngine::CallHelper(duk_context* lCtx) {
    const THelperInfo& info = cHelpers[duk_get_current_magic(lCtx)];
    duk_memory_functions memory{};
    duk_get_memory_functions(lCtx, &memory);
    const auto& engine = *static_cast<const TDuktapeEngine*>(memory.udata);
    const duk_idx_t count = duk_get_top(lCtx);
    if (count < info.MinArguments) return DUK_RET_TYPE_ERROR;
    TAnswer answer;
    bool ok = false;
    {
        TArguments arguments(static_cast<size_t>(count));
        for (duk_idx_t i = 0; i < count; ++i) {
            // Must be read first: duk_to_lstring converts the stack slot in place, after which a
            // null is a string.
            arguments[size_t(i)].Null = duk_is_null(lCtx, i) != 0;
            duk_size_t length = 0;
            const char* text = duk_to_lstring(lCtx, i, &length);
            arguments[size_t(i)].Text = UTF8Decode(std::string(text, length));
        }
        // A C++ exception must not travel through the engine's own frames, so it is logged here
        // and becomes a script error below.
        try {
            answer = info.Function(arguments, engine);
            ok = true;
        } catch (const std::exception& E) {
            LogRoutineException(E, info.LogName);
        }
    }
    if (!ok) return DUK_RET_ERROR;
    switch (answer.Kind) {
    case TAnswer::akNull:
        duk_push_null(lCtx);
        break;
    case TAnswer::akBoolean:
        duk_push_boolean(lCtx, answer.Boolean);
        break;
    case TAnswer::akInteger:
        duk_push_int(lCtx, answer.Integer);
        break;
    case TAnswer::akText: {
        const std::string text = ToUTF8(answer.Text);
        duk_push_lstring(lCtx, text.data(), text.size());
        break;
    }
    }
    return 1;
}

bool TDuktapeEngine::OverBudget() {
    if (FCpuDeadline == 0) return false;
    // Once over, the script stays over: a catch block in the script cannot carry on looping.
    FOverBudget =
        FOverBudget || PacEvaluationsStopped() || ThreadCpuNs() > FCpuDeadline || MonotonicNs() > FWallDeadline;
    return FOverBudget;
}

void TDuktapeEngine::StartBudget() {
    FCpuDeadline = ThreadCpuNs() + cCpuBudgetNs;
    FWallDeadline = MonotonicNs() + cWallBudgetNs;
    FOverBudget = false;
}

// The capture-free lambda can serve as a C callback, and lBody travels to it as user data. The
// callback returns no values, yet one is requested, so Duktape leaves one on the stack either way:
// undefined on success, the error on failure. Calls must not nest, since the inner one would end
// the outer one's budget.
template <typename F> bool TDuktapeEngine::Protected(F&& lBody) {
    auto call = [](duk_context* ctx, void* udata) -> duk_ret_t {
        (*static_cast<F*>(udata))(ctx);
        return 0;
    };
    StartBudget();
    const bool ok = duk_safe_call(FCtx, call, &lBody, 0, 1) == DUK_EXEC_SUCCESS;
    // The budget ends before the report, because reading the error may allocate and Refused turns
    // everything down while FOverBudget is set.
    FCpuDeadline = 0;
    FOverBudget = false;
    if (!ok) PrintScriptError();
    duk_pop(FCtx);
    return ok;
}

// Works on a copy of the error, which leaves the original for Protected to pop. A script that
// throws the plain string "x" gives no file or line, so the defaults show: "JSERROR: NULL:0:",
// then an indented "x" on the next line.
void TDuktapeEngine::PrintScriptError() {
    // The error value is on the stack top; reading its properties may itself fail, so it runs protected.
    struct TReport {
        std::string File = "NULL", Message;
        int32_t Line = 0;
    } report;
    auto read = [](duk_context* ctx, void* udata) -> duk_ret_t {
        auto& r = *static_cast<TReport*>(udata);
        if (duk_is_object(ctx, -1)) {
            // The property call pushes a value even when the property is missing, so the pop after
            // it is unconditional and brings the error back to the top.
            if (duk_get_prop_string(ctx, -1, "fileName") && duk_is_string(ctx, -1)) r.File = duk_get_string(ctx, -1);
            duk_pop(ctx);
            if (duk_get_prop_string(ctx, -1, "lineNumber")) r.Line = duk_to_int32(ctx, -1);
            duk_pop(ctx);
        }
        r.Message = duk_safe_to_string(ctx, -1);
        return 0;
    };
    duk_dup_top(FCtx);
    if (duk_safe_call(FCtx, read, &report, 1, 1) != DUK_EXEC_SUCCESS) report.Message = "(unreadable error)";
    duk_pop(FCtx);
    PacPrintError({}, u"JSERROR: " + UTF8Decode(report.File) + u":" + IntToStr(report.Line) + u":\r\n    " +
                          UTF8Decode(report.Message));
}

bool TDuktapeEngine::Init() {
    // A second Init starts without the old script's globals; the IP address and clock set earlier
    // are kept, unlike after CleanUp.
    DestroyHeap();
    // The heap stores this object's address, so the engine must stay in place while the heap
    // lives.
    FCtx = duk_create_heap(Alloc, Realloc, Free, this, Fatal);
    if (!FCtx) {
        PacPrintError(u"TvxPacParser.Init:", u"Could not initialize  JavaScript runtime.");
        return false;
    }
    for (size_t i = 0; i < std::size(cHelpers); ++i) {
        // Registering allocates and can hit the heap limit, so it runs protected too. DUK_VARARGS
        // keeps the script's real argument count for CallHelper to check.
        const bool defined = Protected([i](duk_context* ctx) {
            duk_push_c_function(ctx, CallHelper, DUK_VARARGS);
            duk_set_magic(ctx, -1, duk_int_t(i));
            duk_put_global_string(ctx, cHelpers[i].Name);
        });
        if (!defined) {
            PacPrintError(u"TvxPacParser.Init:",
                          u"Could not define " + UTF8Decode(cHelpers[i].Name) + u" in JS context.");
            // With FCtx null again, later calls report an uninitialised parser instead of running
            // a script that lacks helpers.
            DestroyHeap();
            return false;
        }
    }
    return true;
}

// Source and result strings live outside the lambda, because an error may leave it by a jump that
// runs no destructors. The text is compiled as global code, so the functions it declares become
// globals that FindProxy can look up later.
bool TDuktapeEngine::Run(const char* lWhat, const std::string& lSource, String* lResult) {
    if (!FCtx) {
        PacPrintError(u"TvxPacParser." + UTF8Decode(lWhat) + u":", u"Pac parser is not initialized.");
        return false;
    }
    std::string result;
    const bool ok = Protected([&](duk_context* ctx) {
        duk_push_string(ctx, cScriptName);
        duk_compile_lstring_filename(ctx, 0, lSource.data(), lSource.size());
        duk_call(ctx, 0);
        if (lResult) result = duk_safe_to_string(ctx, -1);
    });
    if (ok && lResult) *lResult = UTF8Decode(result);
    return ok;
}

bool TDuktapeEngine::ParseBytes(const std::string& lBytes) {
    // Bytes without a recognised encoding are single-byte characters.
    String text;
    text.reserve(lBytes.size());
    // The unsigned type keeps bytes above 127 positive: 0xE9 becomes U+00E9, which ToUTF8 writes
    // as C3 A9.
    for (unsigned char c : lBytes)
        text.push_back(Char(c));
    return Run("ParsePACString", ToUTF8(text), nullptr);
}

// A failed lookup leaves the answer false. The value found needs no pop, because the protected
// call discards its own frame.
bool TDuktapeEngine::IsFunctionDefined(const char* lName) {
    bool defined = false;
    Protected([&](duk_context* ctx) {
        duk_get_global_string(ctx, lName);
        defined = duk_is_function(ctx, -1) != 0;
    });
    return defined;
}

String TDuktapeEngine::FindProxy(const String& lURL, const String& lHost) {
    const String prefix = u"TvxPacParser.FindProxy:";
    if (lURL.empty()) {
        PacPrintError(prefix, u"URL not defined");
        return {};
    }
    if (lHost.empty()) {
        PacPrintError(prefix, u"Host not defined");
        return {};
    }
    if (!FCtx) {
        PacPrintError(prefix, u"Pac parser is not initialized.");
        return {};
    }
    // The Ex variant wins when the script defines both. Each lookup has a budget of its own, so it
    // takes no time from the real call.
    const char* function = IsFunctionDefined("FindProxyForURLEx") ? "FindProxyForURLEx"
                           : IsFunctionDefined("FindProxyForURL") ? "FindProxyForURL"
                                                                  : nullptr;
    if (!function) {
        PacPrintError(prefix, u"Javascript function FindProxyForURL not defined.");
        return {};
    }
    // The same URL text as the fallback engine receives, where the quote cannot stand.
    const std::string url = ToUTF8(StringReplace(lURL, u"'", u"%27", rfReplaceAll));
    if (lHost.find(u'\'') != String::npos) {
        PacPrintError(prefix, u"Invalid hostname: hostname can't have single quotes.");
        return {};
    }
    const std::string host = ToUTF8(lHost);
    std::string answer;
    const bool ok = Protected([&](duk_context* ctx) {
        duk_get_global_string(ctx, function);
        duk_push_lstring(ctx, url.data(), url.size());
        duk_push_lstring(ctx, host.data(), host.size());
        duk_call(ctx, 2);
        // Whatever the script returns becomes text, so a null result yields "null", not an empty
        // answer.
        answer = duk_safe_to_string(ctx, -1);
    });
    if (!ok) {
        PacPrintError(prefix, u"Problem in executing " + UTF8Decode(function) + u".");
        return {};
    }
    return UTF8Decode(answer);
}

String TDuktapeEngine::JustFindProxy(const String& lPacFile, const String& lURL, const String& lHost) {
    const String prefix = u"TvxPacParser.JustFindProxy:";
    // A heap that already exists is used and kept. One made here is removed at the end by CleanUp,
    // which also clears the IP address and the fixed time.
    const bool initHere = !FCtx;
    if (initHere && !Init()) {
        PacPrintError(prefix, u"Could not initialize pacparser");
        return {};
    }
    String answer;
    if (!TvxPacParser::ParsePAC(lPacFile)) {
        PacPrintError(prefix, u"Could not parse pacfile " + lPacFile);
    } else {
        answer = FindProxy(lURL, lHost);
        if (answer.empty()) PacPrintError(prefix, u"Could not determine proxy for url " + lURL);
    }
    if (initHere) CleanUp();
    return answer;
}

String TDuktapeEngine::Evaluate(const String& lScript) {
    String result;
    return Run("EvaluateScript", ToUTF8(lScript), &result) ? result : String();
}

void TDuktapeEngine::DestroyHeap() {
    if (FCtx) duk_destroy_heap(FCtx);
    FCtx = nullptr;
}

void TDuktapeEngine::CleanUp() {
    FMyIP.clear();
    FClock.Fixed = TDateTime(0.0);
    DestroyHeap();
}

} // namespace

// C linkage lets C code call this. lUdata must be the pointer given to duk_create_heap, because
// the cast from void* checks nothing. A null pointer, or no running budget, answers 0.
extern "C" int vxPacScriptOverBudget(void* lUdata) {
    return lUdata && static_cast<TDuktapeEngine*>(lUdata)->OverBudget() ? 1 : 0;
}

std::unique_ptr<TPacEngine> CreateHostedPacEngine() {
    return std::make_unique<TDuktapeEngine>();
}
