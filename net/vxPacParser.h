// Evaluation of proxy auto-configuration scripts. One process-wide engine behind one lock: the hosted
// engine (Duktape, with the PAC helper functions defined by the program) when it is available, else the
// pacparser library bound at run time by name; without either, PAC is unavailable.
#pragma once

#include <cstdint>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

class TvxPacParser {
  public:
    // dtMozJS185 is the hosted engine; dtJS3250 is never selected.
    enum TPacParserDllType : uint8_t { dtNone, dtPacParser, dtJS3250, dtMozJS185 };
    enum TEnabledFunction : uint8_t {
        fInit,
        fParsePac,
        fFindProxy,
        fJustFindProxy,
        fCleanUp,
        fSetMyIP,
        fParsePACFile,
        fParsePACString,
        fEvaluateScript,
        fSetCurrentDateTime
    };
    using TEnabledFunctions = TSet<TEnabledFunction>;
    using TProcErrorPrinter = TDelegate<void(const String&)>;

    // The library that LoadDLL binds as the fallback engine.
    static constexpr const char16_t* cPacParserLibrary = u"libpacparser.so.1";

    TvxPacParser() = delete;

    // Callers hold the lock around a whole sequence of load, clean-up, prepare, parse and ask; every
    // operation also takes it, so a caller that forgets cannot corrupt the engine.
    static void Lock();
    static void Unlock();

    // Loads an engine when none is loaded; true only when this call loaded one.
    static bool LoadDLL();
    // CleanUp, then releases the engine; the engine kind keeps its value.
    static void FreeDLL();
    static TEnabledFunctions Enabled();
    static TPacParserDllType DllType();

    static bool Init();
    static bool ParsePAC(const String& lPacFile);
    static bool ParsePACFile(const String& lPacFile);
    static bool ParsePACString(const String& lPacString);
    // Recognises UTF-16 (with or without a byte-order mark) and UTF-8 with a mark; other bytes are passed on
    // as single-byte characters.
    static bool ParsePACString(const TBytes& lPacString);
    static String FindProxy(const String& lURL, const String& lHost);
    static String JustFindProxy(const String& lPacFile, const String& lURL, const String& lHost);
    static void CleanUp();
    static void SetMyIP(const String& lIP);
    static void SetErrorPrinter(const TProcErrorPrinter& lFunc);
    static String EvaluateScript(const String& lScript);
    // A moment the date and time functions use instead of the clock; 0 returns to the clock.
    static void SetCurrentDateTime(TDateTime lDateTime);

    // A closing program ends the running evaluation and refuses later ones: the session threads that wait on
    // the PAC lock then end too. Resume is for tests.
    static void StopEvaluations();
    static void ResumeEvaluations();

    // Which engines LoadDLL may bind: the hosted one, and the fallback library's name (empty: none).
    // For deployments without the fallback library, and for tests of the engine order.
    static void SetEngineChoice(bool lHosted, const String& lFallbackLibrary);
};

// Holds the PAC lock for a scope.
class TPacLockGuard {
  public:
    TPacLockGuard() { TvxPacParser::Lock(); }
    ~TPacLockGuard() { TvxPacParser::Unlock(); }
    TPacLockGuard(const TPacLockGuard&) = delete;
    TPacLockGuard& operator=(const TPacLockGuard&) = delete;
};
