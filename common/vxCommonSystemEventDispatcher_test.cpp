#include "common/vxCommonSystemEventDispatcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace {
struct TListener {
    std::vector<std::pair<uint32_t, std::vector<String>>> Got;
    std::vector<bool> OnMain;
    void Event(uint32_t id, const std::vector<TValue>& values) {
        std::vector<String> texts;
        for (auto& v : values)
            texts.push_back(v.ToString());
        Got.emplace_back(id, texts);
        OnMain.push_back(IsMainThread());
    }
    TSystemEventListener Method() { return MakeMethod(this, &TListener::Event); }
};

// Stands in for the dispatcher where only the receiver is tested.
struct TRecordingDispatcher : ISystemEventDispatcher {
    std::vector<bool> Composited;
    void AddListener(uint32_t, const TSystemEventListener&) override {}
    void RemoveListener(uint32_t, const TSystemEventListener&) override {}
    void DispatchEvent(uint32_t lEventID, const std::vector<TValue>& lValues) override {
        EXPECT_EQ(lEventID, SYSTEM_EVENT_COMPOSITION_CHANGED);
        Composited.push_back(lValues.at(0).AsBoolean());
    }
};

// An X server of our own that lives for one test; DISPLAY points at it meanwhile.
class TXvfb {
  public:
    ~TXvfb() {
        if (FPid > 0) {
            kill(FPid, SIGTERM);
            waitpid(FPid, nullptr, 0);
        }
        if (FOld.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", FOld.c_str(), 1);
    }
    bool Start() {
        if (const char* d = std::getenv("DISPLAY")) FOld = d;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
        const std::string exe = vxtest::FindProgram("Xvfb");
        const char* argv[] = {exe.c_str(),  "-displayfd", "3",   "-screen", "0",
                              "320x240x24", "-nolisten",  "tcp", nullptr};
        const int rc = posix_spawn(&FPid, exe.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc != 0) {
            FPid = -1;
            close(fds[0]);
            return false;
        }
        // The display number arrives once the server is ready.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        // Under load the first connections can still be turned away.
        return RunUntil(
            [] {
                Display* d = XOpenDisplay(nullptr);
                if (d) XCloseDisplay(d);
                return d != nullptr;
            },
            10000);
    }

  private:
    pid_t FPid = -1;
    std::string FOld;
};

// Plays a compositing manager: owns the selection while on.
class TFakeCompositor {
  public:
    TFakeCompositor() {
        RunUntil([&] { return (FDisplay = XOpenDisplay(nullptr)) != nullptr; }, 10000);
        if (!FDisplay) return;
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(FDisplay));
        FSelection = XInternAtom(FDisplay, name.c_str(), False);
        FWindow = XCreateSimpleWindow(FDisplay, DefaultRootWindow(FDisplay), 0, 0, 1, 1, 0, 0, 0);
    }
    ~TFakeCompositor() {
        if (FDisplay) XCloseDisplay(FDisplay);
    }
    bool Ready() const { return FDisplay != nullptr; }
    void Set(bool on) {
        XSetSelectionOwner(FDisplay, FSelection, on ? FWindow : None, CurrentTime);
        XSync(FDisplay, False);
    }

  private:
    Display* FDisplay = nullptr;
    Atom FSelection = 0;
    Window FWindow = 0;
};
} // namespace

TEST(SystemEventDispatcher, ListenersAreKeptOnceAndCalledOnTheMainThread) {
    auto dispatcher = GetSystemEventDispatcher();
    EXPECT_EQ(dispatcher, GetSystemEventDispatcher());
    auto& impl = dynamic_cast<TSystemEventDispatcher&>(*dispatcher);
    TListener a, b;
    dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, a.Method());
    dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, a.Method());
    dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, TSystemEventListener());
    EXPECT_EQ(impl.GetListenerCount(SYSTEM_EVENT_COMPOSITION_CHANGED), 1u);
    // from another thread: the change is made on the main thread, which serves it while it waits here
    std::atomic<bool> added{false};
    std::thread worker([&] {
        dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, b.Method());
        added = true;
        dispatcher->DispatchEvent(SYSTEM_EVENT_COMPOSITION_CHANGED, {TValue(false)});
        dispatcher->DispatchEvent(4711, {TValue(1)}); // nobody listens
    });
    ASSERT_TRUE(RunUntil([&] { return a.Got.size() == 1 && b.Got.size() == 1; }, 5000));
    worker.join();
    using E = std::pair<uint32_t, std::vector<String>>;
    EXPECT_EQ(a.Got[0], (E{1000, {u"False"}}));
    EXPECT_EQ(a.OnMain, std::vector<bool>{true});
    EXPECT_EQ(b.OnMain, std::vector<bool>{true});

    // a listener that removes the next one during the dispatch: the removed one is not called
    struct TRemover {
        std::shared_ptr<ISystemEventDispatcher> D;
        TSystemEventListener Victim;
        void Event(uint32_t id, const std::vector<TValue>&) { D->RemoveListener(id, Victim); }
    } remover{dispatcher, b.Method()};
    dispatcher->RemoveListener(SYSTEM_EVENT_COMPOSITION_CHANGED, b.Method());
    dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, MakeMethod(&remover, &TRemover::Event));
    dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, b.Method());
    dispatcher->DispatchEvent(SYSTEM_EVENT_COMPOSITION_CHANGED, {TValue(true)}); // on the main thread: at once
    EXPECT_EQ(a.Got.size(), 2u);
    EXPECT_EQ(b.Got.size(), 1u);

    dispatcher->RemoveListener(SYSTEM_EVENT_COMPOSITION_CHANGED, a.Method());
    dispatcher->RemoveListener(SYSTEM_EVENT_COMPOSITION_CHANGED, MakeMethod(&remover, &TRemover::Event));
    dispatcher->RemoveListener(77, a.Method()); // not registered: ignored
    EXPECT_EQ(impl.GetListenerCount(SYSTEM_EVENT_COMPOSITION_CHANGED), 0u);
}

TEST(SystemEventDispatcher, ReceiverAnswersOnlyWhileRunning) {
    const char* old = std::getenv("DISPLAY");
    const std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(IsDesktopCompositionEnabled()); // no display: not composited
    auto recorder = std::make_shared<TRecordingDispatcher>();
    {
        TSystemEventReceiverWin receiver;
        receiver.SetDispacther(recorder);
        EXPECT_EQ(receiver.DispatchMessage(receiver.GetHandle(), WM_DWMCOMPOSITIONCHANGED, 0, 0), 0); // stopped
        receiver.Start();
        EXPECT_EQ(receiver.DispatchMessage(receiver.GetHandle(), WM_USER + 1, 0, 0), 0);
        EXPECT_TRUE(recorder->Composited.empty());
        PostMessage(receiver.GetHandle(), WM_DWMCOMPOSITIONCHANGED, 0, 0);
        ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 1; }, 5000));
        EXPECT_FALSE(recorder->Composited[0]);
    }
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(SystemEventDispatcher, FollowsTheCompositingManagerOfTheXServer) {
    VX_REQUIRE_PROGRAM("Xvfb");
    TXvfb xvfb;
    ASSERT_TRUE(xvfb.Start());
    EXPECT_FALSE(IsDesktopCompositionEnabled()); // a bare X server composites nothing
    auto recorder = std::make_shared<TRecordingDispatcher>();
    TSystemEventReceiverWin receiver;
    receiver.SetDispacther(recorder);
    receiver.Start();
    TFakeCompositor compositor;
    ASSERT_TRUE(compositor.Ready());
    compositor.Set(true);
    ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 1; }, 5000));
    EXPECT_TRUE(IsDesktopCompositionEnabled());
    compositor.Set(false);
    ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 2; }, 5000));
    compositor.Set(true);
    ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 3; }, 5000));
    EXPECT_EQ(recorder->Composited, (std::vector<bool>{true, false, true}));
}
