// Logged exceptions in tests: the test main fails a test on an exception that its code logged and did not declare;
// a scope declares the ones a test provokes.
#pragma once

#include "platform/rtl/Types.h"

namespace vxtest {

// While it lives, logged exceptions whose place ("TClass.Method" or the routine's name) or message contains
// lPattern are expected. By default at least one must be logged before the scope ends; lTimes asks for an exact
// count, cAnyTimes also accepts none (where the outcome of a race decides whether one is logged).
//   vxtest::ExpectLoggedExceptions scope(u"DoDispatching");
class ExpectLoggedExceptions {
  public:
    static constexpr int cAtLeastOnce = -1;
    static constexpr int cAnyTimes = -2;
    explicit ExpectLoggedExceptions(String lPattern, int lTimes = cAtLeastOnce);
    ~ExpectLoggedExceptions();
    ExpectLoggedExceptions(const ExpectLoggedExceptions&) = delete;
    ExpectLoggedExceptions& operator=(const ExpectLoggedExceptions&) = delete;
    // How many matched so far.
    int Count() const;

  private:
    friend struct TLoggedExceptionMatcher;
    const String FPattern;
    const int FTimes;
    int FCount = 0; // guarded by the scope list's lock
};

// Installed by the test main for the whole run.
void InstallLoggedExceptionCheck();
void RemoveLoggedExceptionCheck();

} // namespace vxtest
