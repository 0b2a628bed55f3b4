// Shows the progress window as the loader does, its flow on a worker thread, and prints one line for each
// step the flow reached: "state empty" (texts set, gauge never set), "state full" (100 %, once the file
// "full" appears in the folder given), then "cancelled" once the flow sees Cancel, or "no cancel" after
// a minute. The program ends after the flow.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <thread>

#include "loader/vxProgressWindow.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"

// Qt's platform plug-in leaves a D-Bus connection, and fontconfig its cache, to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// After the wishes posted before it: the line is printed once the main thread applied them.
void SayAfterApplied(const char* line) {
    TThread::ForceQueue(nullptr, [line] { Say(line); });
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The flow's own pace: it looks at its inputs every 20 ms, as a download looks between chunks.
template <class F> bool WaitFor(F condition, int limitMs) {
    TEvent tick(true, false);
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (condition()) return true;
        tick.WaitFor(20);
    }
    return condition();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string folder = argv[1];
    InitMainThread();
    Application->Initialize();
    auto window = std::make_unique<TvxProgressWindow>();
    std::thread flow([&w = *window, folder] {
        w.SetButtonCaption(u"Cancel");
        w.SetCaption(u"Progress probe");
        w.Show();
        w.BringToFront();
        w.SetLabelCaption(u"Downloading [-1%] ...");
        SayAfterApplied("state empty");
        if (WaitFor([&] { return Exists(folder + "/full"); }, 60000)) {
            w.SetPercent(100);
            w.SetLabelCaption(u"Downloading [100%] ...");
            SayAfterApplied("state full");
        }
        Say(WaitFor([&] { return w.GetCancel(); }, 60000) ? "cancelled" : "no cancel");
        TThread::ForceQueue(nullptr, [] { Application->Terminate(); });
    });
    Application->Run();
    flow.join();
    window.reset();
    Say("end");
    return 0;
}
