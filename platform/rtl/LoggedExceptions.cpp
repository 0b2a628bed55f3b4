// The observer lives below the logger so that the test main, which links only the runtime, can install it.
#include "platform/rtl/LoggedExceptions.h"

#include <atomic>

namespace {
std::atomic<TLoggedExceptionObserver> gObserver{nullptr};
}

TLoggedExceptionObserver SetLoggedExceptionObserver(TLoggedExceptionObserver lObserver) {
    return gObserver.exchange(lObserver);
}

void NotifyLoggedException(const String& lWhere, const String& lMessage) {
    if (const TLoggedExceptionObserver observer = gObserver.load()) observer(lWhere, lMessage);
}
