/*
 * Checks delivery order, thread binding and removal of object windows, using real threads and the
 * test thread's own queue. The windows' methods write down what arrived and on which thread, and
 * the tests compare these records after pumping the queue with RunUntil or ProcessMessages. A
 * window that belongs to a second thread is served and deallocated by that thread.
 */
#include "platform/rtl/MessageWindows.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/rtl/Threads.h"

namespace {
struct TRecorder {
    std::vector<uint32_t> Got;
    std::vector<std::thread::id> Threads;
    void WndProc(TMessage& m) {
        Got.push_back(m.Msg);
        Threads.push_back(std::this_thread::get_id());
        // The doubled WParam proves that a result travels back to the sender: 21 comes back as 42.
        m.Result = LRESULT(m.WParam) * 2;
    }
};
} // namespace

TEST(MessageWindows, SentBeforePostedAndOrderKept) {
    // While the owner handles A, another thread posts B, C and sends S: S is served first, then B and C.
    std::atomic<int> wakes{0};
    TThreadQueue::Current()->SetWakeHandler([&] { ++wakes; });
    TRecorder r;
    HWND wnd = 0;
    LRESULT sentResult = 0;
    std::thread other;
    struct TOwner {
        TRecorder* R;
        std::function<void()> OnA;
        void WndProc(TMessage& m) {
            R->WndProc(m);
            if (m.Msg == WM_USER) OnA();
        }
    } owner{&r, {}};
    owner.OnA = [&] {
        // Forgets the wake caused by posting A, so the count below covers only the other thread's
        // three messages.
        wakes = 0;
        other = std::thread([&] {
            PostMessage(wnd, WM_USER + 1, 0, 0);
            PostMessage(wnd, WM_USER + 2, 0, 0);
            sentResult = SendMessage(wnd, WM_USER + 9, 21, 0);
        });
        // Holds A's handler until B, C and S are all queued. The order that follows is then the
        // queue's choice and not a matter of timing.
        while (wakes < 3)
            std::this_thread::yield();
    };
    wnd = AllocateObjectWindow(MakeMethod(&owner, &TOwner::WndProc));
    PostMessage(wnd, WM_USER, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return r.Got.size() == 4; }, 5000));
    // The other thread writes sentResult after its send returns, so it must be joined before the
    // value is read.
    other.join();
    // The handler refers to the local counter and must not outlive it.
    TThreadQueue::Current()->SetWakeHandler(nullptr);
    EXPECT_EQ(r.Got, (std::vector<uint32_t>{WM_USER, WM_USER + 9, WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(sentResult, 42);
    for (auto id : r.Threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    DeallocateObjectWindow(wnd);
    EXPECT_FALSE(IsWindow(wnd));
}

TEST(MessageWindows, BroadcastReachesEveryWindowOnItsThread) {
    TRecorder a, b;
    HWND wa = AllocateObjectWindow(MakeMethod(&a, &TRecorder::WndProc));
    std::atomic<bool> stop{false}, ready{false};
    std::thread::id otherId;
    HWND wb = 0;
    std::thread other([&] {
        otherId = std::this_thread::get_id();
        wb = AllocateObjectWindow(MakeMethod(&b, &TRecorder::WndProc));
        // Set last: once the test thread sees it, otherId is written and the window is in the
        // table for the broadcast to find.
        ready = true;
        while (!stop)
            TThreadQueue::Current()->WaitAndProcess(5);
        DeallocateObjectWindow(wb);
    });
    while (!ready)
        std::this_thread::yield();
    const uint32_t msg = RegisterWindowMessage(u"Test Broadcast Message");
    EXPECT_EQ(msg, RegisterWindowMessage(u"TEST broadcast message"));
    EXPECT_GE(msg, 0xC000u);
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, msg, 1, 7));
    ASSERT_TRUE(RunUntil([&] { return a.Got.size() == 1; }, 5000));
    stop = true;
    other.join();
    ASSERT_EQ(b.Got.size(), 1u);
    EXPECT_EQ(b.Got[0], msg);
    EXPECT_EQ(b.Threads[0], otherId);
    DeallocateObjectWindow(wa);
}

TEST(MessageWindows, DeallocatedWindowDropsQueuedMessagesAndFreesTheirData) {
    TRecorder r;
    HWND wnd = AllocateObjectWindow(MakeMethod(&r, &TRecorder::WndProc));
    auto block = std::make_shared<int>(5);
    std::weak_ptr<int> watch = block;
    // The block is moved in, leaving the message as its only owner; the weak pointer then shows
    // when the message is destroyed.
    EXPECT_TRUE(PostMessage(wnd, WM_USER, 0, 0, std::move(block)));
    DeallocateObjectWindow(wnd);
    ProcessMessages();
    EXPECT_TRUE(r.Got.empty());
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(PostMessage(wnd, WM_USER, 0, 0));
    // A method that still ran would answer 2 for this WParam of 1.
    EXPECT_EQ(SendMessage(wnd, WM_USER, 1, 0), 0);
}
