// The observer of logged exceptions that the test main installs, and the scopes that declare expected ones.
#include "testing/ExpectLoggedExceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/rtl/LoggedExceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vxtest {

// Stands outside the unnamed namespace because ExpectLoggedExceptions names it as a friend; that
// gives it access to FPattern and FCount.
struct TLoggedExceptionMatcher {
    // Loggers run on any thread (session threads, queues), the scopes on the test's thread.
    std::mutex Lock;
    std::vector<ExpectLoggedExceptions*> Scopes; // innermost last; guarded by Lock

    static TLoggedExceptionMatcher& Get() {
        static TLoggedExceptionMatcher* matcher = new TLoggedExceptionMatcher; // outlives late loggers
        return *matcher;
    }

    // Searches from the innermost scope outwards and counts the exception for the first match
    // only. If an outer and an inner scope both match, the outer one's count stays as it was. The
    // lock is held throughout, so no scope can end while it is being looked at.
    bool Claim(const String& lWhere, const String& lMessage) {
        std::lock_guard<std::mutex> g(Lock);
        for (auto it = Scopes.rbegin(); it != Scopes.rend(); ++it) {
            ExpectLoggedExceptions& scope = **it;
            if (lWhere.find(scope.FPattern) != String::npos || lMessage.find(scope.FPattern) != String::npos) {
                ++scope.FCount;
                return true;
            }
        }
        return false;
    }
};

namespace {
// Runs on the thread that logged. Claim has released the lock by the time the failure is reported.
void Observe(const String& lWhere, const String& lMessage) {
    if (TLoggedExceptionMatcher::Get().Claim(lWhere, lMessage)) return;
    ADD_FAILURE() << "exception logged that the test did not declare (vxtest::ExpectLoggedExceptions): "
                  << UTF8Encode(lWhere) << ": [" << UTF8Encode(lMessage) << "]";
}
} // namespace

ExpectLoggedExceptions::ExpectLoggedExceptions(String lPattern, int lTimes)
    : FPattern(std::move(lPattern)), FTimes(lTimes) {
    TLoggedExceptionMatcher& m = TLoggedExceptionMatcher::Get();
    std::lock_guard<std::mutex> g(m.Lock);
    m.Scopes.push_back(this);
}

// Leaves the list and reads the count under one lock, so no logger can reach the object
// afterwards. Erasing by pointer works whatever the order in which scopes end. The checks follow
// after the lock is released.
ExpectLoggedExceptions::~ExpectLoggedExceptions() {
    int count = 0;
    {
        TLoggedExceptionMatcher& m = TLoggedExceptionMatcher::Get();
        std::lock_guard<std::mutex> g(m.Lock);
        m.Scopes.erase(std::remove(m.Scopes.begin(), m.Scopes.end(), this), m.Scopes.end());
        count = FCount;
    }
    const std::string pattern = UTF8Encode(FPattern);
    // cAnyTimes (-2) fits neither branch and so checks nothing. An lTimes of 2 fails on three
    // matches as well as on one, and 0 demands that none was logged.
    if (FTimes == cAtLeastOnce) {
        EXPECT_GE(count, 1) << "expected a logged exception matching \"" << pattern << "\"";
    } else if (FTimes >= 0) {
        EXPECT_EQ(count, FTimes) << "logged exceptions matching \"" << pattern << "\"";
    }
}

// Takes the lock because a logger on another thread may be raising the count.
int ExpectLoggedExceptions::Count() const {
    std::lock_guard<std::mutex> g(TLoggedExceptionMatcher::Get().Lock);
    return FCount;
}

void InstallLoggedExceptionCheck() {
    SetLoggedExceptionObserver(Observe);
}
void RemoveLoggedExceptionCheck() {
    SetLoggedExceptionObserver(nullptr);
}

} // namespace vxtest
