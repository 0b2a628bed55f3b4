// Regular expressions in the class library's form (TRegEx, TMatch) over UTF-16 text. Indexes and lengths
// count UTF-16 code units from 0. Text that is not valid UTF-16 is searched as far as it is valid.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"
#include "platform/rtl/Types.h"

VX_DECLARE_EXCEPTION(ERegularExpressionError, Exception);

enum TRegExOption : uint8_t {
    roNone,
    roIgnoreCase,
    roMultiLine,
    roExplicitCapture,
    roCompiled,
    roSingleLine,
    roIgnorePatternSpace,
    roNotEmpty, // a match is never empty
};
using TRegExOptions = TSet<TRegExOption>;

struct TMatch {
    bool Success = false;
    int Index = -1;
    int Length = 0;
    String Value;
};

class TRegEx {
  public:
    // ERegularExpressionError with the position and reason when the pattern is bad.
    explicit TRegEx(const String& APattern, TRegExOptions AOptions = {});
    ~TRegEx();
    TRegEx(const TRegEx&) = delete;
    TRegEx& operator=(const TRegEx&) = delete;

    bool IsMatch(const String& AInput) const { return Match(AInput).Success; }
    // The first match at or after AStart.
    TMatch Match(const String& AInput, int AStart = 0) const;
    // Every match in order, each search starting where the previous match ended.
    std::vector<TMatch> Matches(const String& AInput) const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Whether the code point that ends just before AIndex is a letter or a decimal digit (Unicode's L and Nd
// categories); false at the start of the text.
bool IsLetterOrDigitBefore(const String& AText, int AIndex);
