// The process-wide PAC state and the operations over it; the engines do the work.
#include "net/vxPacParser.h"

#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "net/vxPacParser.Engines.h"
#include "platform/rtl/Threads.h"

#include <atomic>

namespace {

using TPacParser = TvxPacParser;

// The lock is taken again by a thread that already holds it, for instance when ParsePAC calls
// Operation, so it has to stay a re-entrant one.
struct TPacState {
    TCriticalSection Lock;
    // Every field is used by whichever thread holds the lock.
    std::unique_ptr<TPacEngine> Engine VX_GUARDED_BY(Lock);
    TPacParser::TPacParserDllType DllType VX_GUARDED_BY(Lock) = TPacParser::dtNone;
    TPacParser::TEnabledFunctions Enabled VX_GUARDED_BY(Lock);
    TPacParser::TProcErrorPrinter ErrorPrinter VX_GUARDED_BY(Lock);
    bool Hosted VX_GUARDED_BY(Lock) = true;
    String FallbackLibrary VX_GUARDED_BY(Lock) = TPacParser::cPacParserLibrary;
};

// Never destroyed: a session thread may still evaluate a script while the program's statics go.
TPacState& State() {
    static TPacState* const state = new TPacState;
    return *state;
}

// Kept outside the state and its lock on purpose: an evaluation holds the lock while it runs, so a
// stop that needed the lock would have to wait for the very script it should end.
std::atomic<bool> GStopped{false};

// The operation runs when the loaded engine supports it, under the lock, with the error rule of this unit.
template <typename R, typename F>
R Operation(const char16_t* lName, TPacParser::TEnabledFunction lNeeds, R lNeutral, F&& lBody) {
    TPacState& s = State();
    TLockGuard g(s.Lock);
    // An operation without an engine, or one the engine does not list, returns the neutral value
    // without a message.
    if (!s.Enabled.Contains(lNeeds) || !s.Engine) return lNeutral;
    TPacEngine& engine = *s.Engine;
    const String name = u"TvxPacParser." + String(lName);
    return GuardedRoutine(name.c_str(), lNeutral, [&] { return lBody(engine); });
}

// The script's text from its bytes, by byte-order mark or by the zero bytes of ASCII stored as UTF-16.
enum class TScriptEncoding : uint8_t { Raw, UTF16LE, UTF16BE, UTF8 };

// The zero-byte tests catch UTF-16 without a mark: "fu" is 66 00 75 00 in little-endian order and
// 00 66 00 75 in big-endian. They need four bytes. Text with neither a mark nor such zeros stays
// Raw.
TScriptEncoding DetectEncoding(const TBytes& b) {
    auto ascii = [](uint8_t c) { return c >= 1 && c <= 126; };
    const size_t n = b.size();
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return TScriptEncoding::UTF16LE;
    if (n >= 4 && ascii(b[0]) && b[1] == 0 && ascii(b[2]) && b[3] == 0) return TScriptEncoding::UTF16LE;
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return TScriptEncoding::UTF16BE;
    if (n >= 4 && b[0] == 0 && ascii(b[1]) && b[2] == 0 && ascii(b[3])) return TScriptEncoding::UTF16BE;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return TScriptEncoding::UTF8;
    return TScriptEncoding::Raw;
}

String DecodeUTF16(const TBytes& b, bool lBigEndian) {
    String text;
    text.reserve(b.size() / 2);
    // The bound i + 1 drops an odd last byte. Surrogate pairs pass through as two units, and a
    // byte-order mark stays in the text as its first character.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        text.push_back(Char(lBigEndian ? (b[i] << 8) | b[i + 1] : b[i] | (b[i + 1] << 8)));
    return text;
}

} // namespace

bool PacEvaluationsStopped() {
    return GStopped;
}

void TvxPacParser::StopEvaluations() {
    GStopped = true;
}

void TvxPacParser::ResumeEvaluations() {
    GStopped = false;
}

void PacPrintError(const String& lPrefix, const String& lMessage) {
    TPacState& s = State();
    TPacParser::TProcErrorPrinter printer;
    {
        TLockGuard g(s.Lock);
        // Copied so that the guard taken here is gone before the printer runs. The calling thread
        // may still hold the lock from an outer operation.
        printer = s.ErrorPrinter;
    }
    const String text = lPrefix.empty() ? lMessage : lPrefix + u" " + lMessage;
    if (printer)
        printer(text);
    else
        WriteLogLine(text);
}

// Lets a caller keep several operations together, such as a parse and the lookups after it. Each
// call needs an Unlock on the same thread. The analysis is off because the lock is taken in one
// function and released in another.
void TvxPacParser::Lock() VX_NO_THREAD_SAFETY_ANALYSIS {
    State().Lock.Enter();
}

void TvxPacParser::Unlock() VX_NO_THREAD_SAFETY_ANALYSIS {
    State().Lock.Leave();
}

// False also when an engine is already loaded, which then stays in place. Kind and functions are
// copied from the new engine, so the getters need not ask it.
bool TvxPacParser::LoadDLL() {
    return GuardedRoutine(u"TvxPacParser.LoadDLL", false, [] {
        TPacState& s = State();
        TLockGuard g(s.Lock);
        if (s.Engine) return false;
        if (s.Hosted) s.Engine = CreateHostedPacEngine();
        if (!s.Engine) PacPrintError(u"TvxPacParser.LoadDLL:", u"Could not load the hosted JavaScript engine.");
        // The fallback library is tried whenever no hosted engine came about, be it switched off
        // or failed. An empty library name switches the fallback off.
        if (!s.Engine && !s.FallbackLibrary.empty()) {
            s.Engine = LoadPacParserEngine(s.FallbackLibrary);
            if (!s.Engine) PacPrintError(u"TvxPacParser.LoadDLL:", u"Could not load '" + s.FallbackLibrary + u"'.");
        }
        if (!s.Engine) return false;
        s.DllType = s.Engine->Kind();
        s.Enabled = s.Engine->Functions();
        return true;
    });
}

void TvxPacParser::FreeDLL() {
    GuardedRoutine(u"TvxPacParser.FreeDLL", [] {
        TPacState& s = State();
        TLockGuard g(s.Lock);
        // Has to come before the reset: it runs through Operation, which does nothing once the
        // engine is gone.
        CleanUp();
        s.Engine.reset();
        s.Enabled = {};
    });
}

TvxPacParser::TEnabledFunctions TvxPacParser::Enabled() {
    TLockGuard g(State().Lock);
    return State().Enabled;
}

TvxPacParser::TPacParserDllType TvxPacParser::DllType() {
    TLockGuard g(State().Lock);
    return State().DllType;
}

bool TvxPacParser::Init() {
    TPacState& s = State();
    TLockGuard g(s.Lock);
    // Loads on demand. The result can be ignored, because Operation returns false when there is
    // still no engine.
    if (!s.Engine) LoadDLL();
    return Operation(u"Init", fInit, false, [](TPacEngine& e) { return e.Init(); });
}

bool TvxPacParser::ParsePAC(const String& lPacFile) {
    TPacState& s = State();
    TLockGuard g(s.Lock);
    // Other engines take the route of ParsePACFile, which detects the encoding; fParsePac is asked
    // for only with the library engine. The guard above keeps the engine from being exchanged
    // between this test and the call.
    if (s.Engine && s.Engine->Kind() != dtPacParser) return ParsePACFile(lPacFile);
    return Operation(u"ParsePAC", fParsePac, false, [&](TPacEngine& e) { return e.ParseFile(lPacFile); });
}

bool TvxPacParser::ParsePACFile(const String& lPacFile) {
    TPacState& s = State();
    TLockGuard g(s.Lock);
    if (s.Engine && s.Engine->Kind() == dtPacParser)
        return Operation(u"ParsePACFile", fParsePACFile, false, [&](TPacEngine& e) { return e.ParseFile(lPacFile); });
    // The file is read here so that the overload for bytes can detect its encoding. That call is
    // an operation of its own, so the engine must list fParsePACString as well. An empty file is
    // reported like an unreadable one.
    return Operation(u"ParsePACFile", fParsePACFile, false, [&](TPacEngine&) {
        const TBytes bytes = ReadFileBytes(lPacFile);
        if (bytes.empty()) {
            PacPrintError(u"TvxPacParser.ParsePACFile:", u"Could not read the pacfile:  " + lPacFile);
            return false;
        }
        return ParsePACString(bytes);
    });
}

bool TvxPacParser::ParsePACString(const String& lPacString) {
    return Operation(u"ParsePACString", fParsePACString, false, [&](TPacEngine& e) { return e.ParseText(lPacString); });
}

bool TvxPacParser::ParsePACString(const TBytes& lPacString) {
    // Detected text goes to the engine decoded; Raw bytes go on unchanged, so their reading is
    // left to the engine.
    return Operation(u"ParsePACString", fParsePACString, false, [&](TPacEngine& e) {
        switch (DetectEncoding(lPacString)) {
        case TScriptEncoding::UTF16LE:
            return e.ParseText(DecodeUTF16(lPacString, false));
        case TScriptEncoding::UTF16BE:
            return e.ParseText(DecodeUTF16(lPacString, true));
        case TScriptEncoding::UTF8:
            return e.ParseText(UTF8Decode(std::string(lPacString.begin(), lPacString.end())));
        case TScriptEncoding::Raw:
            break;
        }
        return e.ParseBytes(std::string(lPacString.begin(), lPacString.end()));
    });
}

String TvxPacParser::FindProxy(const String& lURL, const String& lHost) {
    return Operation(u"FindProxy", fFindProxy, String(), [&](TPacEngine& e) { return e.FindProxy(lURL, lHost); });
}

String TvxPacParser::JustFindProxy(const String& lPacFile, const String& lURL, const String& lHost) {
    return Operation(u"JustFindProxy", fJustFindProxy, String(),
                     [&](TPacEngine& e) { return e.JustFindProxy(lPacFile, lURL, lHost); });
}

void TvxPacParser::CleanUp() {
    // Operation needs a value to return, so the body gives a 0 that nobody reads; the setters
    // below do the same.
    Operation(u"CleanUp", fCleanUp, 0, [](TPacEngine& e) {
        e.CleanUp();
        return 0;
    });
}

void TvxPacParser::SetMyIP(const String& lIP) {
    Operation(u"SetMyIP", fSetMyIP, 0, [&](TPacEngine& e) {
        e.SetMyIP(lIP);
        return 0;
    });
}

// An empty printer sends later messages to the program log.
void TvxPacParser::SetErrorPrinter(const TProcErrorPrinter& lFunc) {
    TLockGuard g(State().Lock);
    State().ErrorPrinter = lFunc;
}

String TvxPacParser::EvaluateScript(const String& lScript) {
    return Operation(u"EvaluateScript", fEvaluateScript, String(), [&](TPacEngine& e) { return e.Evaluate(lScript); });
}

void TvxPacParser::SetCurrentDateTime(TDateTime lDateTime) {
    Operation(u"SetCurrentDateTime", fSetCurrentDateTime, 0, [&](TPacEngine& e) {
        e.SetCurrentDateTime(lDateTime);
        return 0;
    });
}

// Takes effect at the next LoadDLL that finds no engine; one already loaded stays in use until
// FreeDLL.
void TvxPacParser::SetEngineChoice(bool lHosted, const String& lFallbackLibrary) {
    TLockGuard g(State().Lock);
    State().Hosted = lHosted;
    State().FallbackLibrary = lFallbackLibrary;
}
