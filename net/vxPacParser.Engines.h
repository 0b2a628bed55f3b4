// The engines behind TvxPacParser; only its units include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/vxPacParser.h"

// The budget of one script evaluation: processor time, and time on the clock.
constexpr uint32_t cPacCpuBudgetMs = 1000;
constexpr uint32_t cPacWallBudgetMs = 30000;

class TPacEngine {
  public:
    virtual ~TPacEngine() = default;
    virtual TvxPacParser::TPacParserDllType Kind() const = 0;
    virtual TvxPacParser::TEnabledFunctions Functions() const = 0;
    virtual bool Init() = 0;
    virtual bool ParseFile(const String& lPacFile) = 0;
    virtual bool ParseText(const String& lText) = 0;
    virtual bool ParseBytes(const std::string& lBytes) = 0;
    virtual String FindProxy(const String& lURL, const String& lHost) = 0;
    virtual String JustFindProxy(const String& lPacFile, const String& lURL, const String& lHost) = 0;
    virtual void CleanUp() = 0;
    virtual void SetMyIP(const String& lIP) = 0;
    virtual String Evaluate(const String& lScript) = 0;
    virtual void SetCurrentDateTime(TDateTime lDateTime) = 0;
};

// Prints through the error printer, else to the program log; lPrefix and lMessage joined by one blank
// (the message alone without a prefix).
void PacPrintError(const String& lPrefix, const String& lMessage);

// True once the program is closing: a script evaluation then counts as over its budget.
bool PacEvaluationsStopped();

std::unique_ptr<TPacEngine> CreateHostedPacEngine();
// Null when the library or its functions cannot be found.
std::unique_ptr<TPacEngine> LoadPacParserEngine(const String& lLibrary);
