// Test program for the log: runs the actions named on its command line, in order.
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "common/vxLog.h"
#include "platform/crash/CrashReporter.h"

#ifdef VX_PROBE_WITH_VERSION
VX_PROGRAM_VERSION(1, 2, 3, 4);
#endif

namespace {
class TProbeObject : public TObject {};

// Set by the "atexit" action and read after main has returned. A plain bool has no destructor, so
// it can still be read while static objects are being destroyed.
bool gLogAtExit = false;
// Built before and so destroyed after the logger's own static state.
struct TLateLogger {
    ~TLateLogger() {
        if (gLogAtExit) WriteLogLine(u"after unit end");
    }
};
// 101 is the earliest priority open to programs, as those up to 100 are reserved for the
// implementation. Objects are destroyed in the reverse order of their construction, so this one
// goes last.
__attribute__((init_priority(101))) TLateLogger gLateLogger;

// Really throws and catches, so that the logger is called from inside a handler, with E as the
// exception's dynamic type.
template <typename E> void LogFromObject(const TObject* obj, const String& message) {
    try {
        throw E(message);
    } catch (const std::exception& e) {
        LogMethodException(obj, e, u"Compute");
    }
}
} // namespace

int main(int argc, char** argv) {
    SetProgramArguments(argc, argv);
    const TProbeObject object;
    for (int i = 1; i < argc; ++i) {
        const std::string action = argv[i];
        // Takes the argument after the action and moves i past it, so the loop does not read it as
        // an action. With "line hello version" the text is "hello" and the next action is
        // "version". A missing argument gives an empty string.
        auto next = [&] { return i + 1 < argc ? UTF8Decode(argv[++i]) : String(); };
        if (action == "folder")
            SetLogFolder(next());
        else if (action == "activate")
            CrashReporterActivate();
        else if (action == "tz") {
            // The C library picks up a changed TZ for local times on tzset.
            setenv("TZ", UTF8Encode(next()).c_str(), 1);
            tzset();
        } else if (action == "line")
            WriteLogLine(next());
        else if (action == "bigline")
            WriteLogLine(String(size_t(std::stoi(UTF8Encode(next()))), u'x'));
        else if (action == "filter")
            SetLogLineFilter([](const String& lText) { return StringReplace(lText, u"s3cret", u"***", rfReplaceAll); });
        else if (action == "noreport")
            WriteLogLine(next(), true);
        else if (action == "version")
            std::printf("version=%s\n", UTF8Encode(GetProgramVersionText()).c_str());
        else if (action == "nil") {
            try {
                throw EInvalidOperation(next());
            } catch (const std::exception& e) {
                LogMethodException(nullptr, e, u"InitializeFields");
            }
        } else if (action == "object")
            LogFromObject<EDivByZero>(&object, next());
        else if (action == "fpu")
            LogFromObject<EZeroDivide>(&object, next());
        else if (action == "std") {
            try {
                throw std::runtime_error(UTF8Encode(next()));
            } catch (const std::exception& e) {
                LogMethodException(&object, e, u"Compute");
            }
        } else if (action == "class") {
            try {
                throw EOverflow(next());
            } catch (const std::exception& e) {
                // There is no object here, so the class is passed as its type information.
                LogClassMethodException(&typeid(TProbeObject), e, u"Create");
            }
        } else if (action == "routine") {
            try {
                throw EConvertError(next());
            } catch (const std::exception& e) {
                LogRoutineException(e, u"ParseValue");
            }
        } else if (action == "threads") {
            // Both threads write at the same time, each numbering its own lines from 0: a count of
            // 2 gives A 0, A 1, B 0 and B 1 in some interleaving. The joins finish all of them
            // before the next action starts.
            const int count = std::stoi(UTF8Encode(next()));
            auto writer = [count](const char16_t* name) {
                for (int n = 0; n < count; ++n)
                    WriteLogLine(String(name) + u" " + IntToStr(n));
            };
            std::thread a(writer, u"A"), b(writer, u"B");
            a.join();
            b.join();
        } else if (action == "atexit")
            gLogAtExit = true;
        else
            return 2;
    }
    // An unknown action ends with 2 instead, after the actions before it have already run.
    return 0;
}
