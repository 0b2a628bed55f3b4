// The process-wide observer of logged exceptions: the exception logger reports every exception it writes here,
// so the test main can fail a test whose code logged one that the test did not declare.
#pragma once

#include "platform/rtl/Types.h"

// lWhere is "TClass.Method" or the routine's name; lMessage the exception's message.
using TLoggedExceptionObserver = void (*)(const String& lWhere, const String& lMessage);

// Installs the observer (null removes it) and answers the previous one.
TLoggedExceptionObserver SetLoggedExceptionObserver(TLoggedExceptionObserver lObserver);
// Called by the logger for every exception it logs, from whichever thread caught it.
void NotifyLoggedException(const String& lWhere, const String& lMessage);
