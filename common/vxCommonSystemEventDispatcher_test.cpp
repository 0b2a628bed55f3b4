/*
 * Checks the path of a composition change from the X display to the listeners, in three parts. The
 * first test drives the process-wide dispatcher with recording listeners, from the main thread and
 * from a worker. The other two build a receiver of their own and give it a recording dispatcher,
 * once without a display and once against a private X server with a switchable compositor.
 * Delivery depends on the main thread serving its queue, so the tests wait with RunUntil before
 * they look at results that arrive later.
 */
#include "common/vxCommonSystemEventDispatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/rtl/Threads.h"
#include "platform/screen/testsupport/XTestServer.h"
#include "testing/TestSupport.h"

namespace {
// Keeps each event's values as text, so that they compare easily, and notes whether the call came
// on the main thread. The delegate is bound to this object, which must therefore stay alive while
// registered.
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
    // Delegates from separate calls on one object compare equal; duplicate detection and removal
    // both rely on this.
    TSystemEventListener Method() { return MakeMethod(this, &TListener::Event); }
};

// Stands in for the dispatcher where only the receiver is tested.
struct TRecordingDispatcher : ISystemEventDispatcher {
    std::vector<bool> Composited;
    void AddListener(uint32_t, const TSystemEventListener&) override {}
    void RemoveListener(uint32_t, const TSystemEventListener&) override {}
    // Records at once on the calling thread, with no queue in between.
    void DispatchEvent(uint32_t lEventID, const std::vector<TValue>& lValues) override {
        EXPECT_EQ(lEventID, SYSTEM_EVENT_COMPOSITION_CHANGED);
        Composited.push_back(lValues.at(0).AsBoolean());
    }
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
    // Of the three additions the first is kept, the second is a duplicate and the third is
    // unassigned, which leaves one.
    EXPECT_EQ(impl.GetListenerCount(SYSTEM_EVENT_COMPOSITION_CHANGED), 1u);
    // from another thread: the change is made on the main thread, which serves it while it waits here
    std::atomic<bool> added{false};
    std::thread worker([&] {
        dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, b.Method());
        added = true;
        dispatcher->DispatchEvent(SYSTEM_EVENT_COMPOSITION_CHANGED, {TValue(false)});
        dispatcher->DispatchEvent(4711, {TValue(1)}); // nobody listens
    });
    // The wait must come before the join: the worker is blocked in AddListener until this thread
    // serves it, so joining first would deadlock. Since b is added before the worker dispatches,
    // both listeners get the event.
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
    // Taking b out and adding it again after the remover gives the order a, remover, b. The
    // remover thus runs while b is still to come: a reaches two events and b stays at one.
    dispatcher->RemoveListener(SYSTEM_EVENT_COMPOSITION_CHANGED, b.Method());
    dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, MakeMethod(&remover, &TRemover::Event));
    dispatcher->AddListener(SYSTEM_EVENT_COMPOSITION_CHANGED, b.Method());
    dispatcher->DispatchEvent(SYSTEM_EVENT_COMPOSITION_CHANGED, {TValue(true)}); // on the main thread: at once
    EXPECT_EQ(a.Got.size(), 2u);
    EXPECT_EQ(b.Got.size(), 1u);

    // The dispatcher outlives this test while the listeners are locals, so none may stay
    // registered. The remover has already taken b out; removing these two empties the list.
    dispatcher->RemoveListener(SYSTEM_EVENT_COMPOSITION_CHANGED, a.Method());
    dispatcher->RemoveListener(SYSTEM_EVENT_COMPOSITION_CHANGED, MakeMethod(&remover, &TRemover::Event));
    dispatcher->RemoveListener(77, a.Method()); // not registered: ignored
    EXPECT_EQ(impl.GetListenerCount(SYSTEM_EVENT_COMPOSITION_CHANGED), 0u);
}

TEST(SystemEventDispatcher, ReceiverAnswersOnlyWhileRunning) {
    const char* old = std::getenv("DISPLAY");
    // Copied, because changing the environment may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(IsDesktopCompositionEnabled()); // no display: not composited
    auto recorder = std::make_shared<TRecordingDispatcher>();
    {
        TSystemEventReceiverWin receiver;
        receiver.SetDispacther(recorder);
        // The direct call skips the message queue. This notice is dropped because the receiver is
        // stopped, the next one because its message number differs; the empty record confirms
        // both.
        EXPECT_EQ(receiver.DispatchMessage(receiver.GetHandle(), WM_DWMCOMPOSITIONCHANGED, 0, 0), 0); // stopped
        receiver.Start();
        EXPECT_EQ(receiver.DispatchMessage(receiver.GetHandle(), WM_USER + 1, 0, 0), 0);
        EXPECT_TRUE(recorder->Composited.empty());
        // Now the notice takes the whole way through the window procedure. No watcher exists
        // without a display, so the reported state keeps its initial false.
        PostMessage(receiver.GetHandle(), WM_DWMCOMPOSITIONCHANGED, 0, 0);
        ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 1; }, 5000));
        EXPECT_FALSE(recorder->Composited[0]);
    }
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

TEST(SystemEventDispatcher, FollowsTheCompositingManagerOfTheXServer) {
    VX_REQUIRE_PROGRAM("Xvfb");
    vxtest::TXvfb xvfb;
    ASSERT_TRUE(xvfb.Start());
    EXPECT_FALSE(IsDesktopCompositionEnabled()); // a bare X server composites nothing
    auto recorder = std::make_shared<TRecordingDispatcher>();
    // Created before the compositor appears, so its base line is false and the first switch counts
    // as a change.
    TSystemEventReceiverWin receiver;
    receiver.SetDispacther(recorder);
    receiver.Start();
    vxtest::TFakeCompositor compositor;
    ASSERT_TRUE(compositor.Ready());
    compositor.Set(true);
    // Each switch is awaited before the next one. The state is read when the notice is handled, so
    // switching faster could record the later value twice and spoil the expected true, false,
    // true.
    ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 1; }, 5000));
    EXPECT_TRUE(IsDesktopCompositionEnabled());
    compositor.Set(false);
    ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 2; }, 5000));
    compositor.Set(true);
    ASSERT_TRUE(RunUntil([&] { return recorder->Composited.size() == 3; }, 5000));
    EXPECT_EQ(recorder->Composited, (std::vector<bool>{true, false, true}));
}
