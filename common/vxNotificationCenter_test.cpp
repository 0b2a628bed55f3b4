#include "common/vxNotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {
struct TTarget {
    std::vector<String> Got;
    std::vector<bool> OnMain;
    std::function<void(const TValue&)> Also;
    void Note(const TValue& v) {
        Got.push_back(v.ToString());
        OnMain.push_back(IsMainThread());
        if (Also) Also(v);
    }
    TvxNotificationProc Proc() { return MakeMethod(this, &TTarget::Note); }
};

// Catches what the timer hands to the application's exception handler during one test.
struct TCaughtExceptions {
    int Count = 0;
    TCaughtExceptions() {
        SetApplicationExceptionHandler([this](std::exception_ptr) { ++Count; });
    }
    ~TCaughtExceptions() { SetApplicationExceptionHandler(nullptr); }
};

struct TFreed : TObject {
    std::atomic<bool>* OnMain;
    explicit TFreed(std::atomic<bool>* m) : OnMain(m) {}
    ~TFreed() override { *OnMain = IsMainThread(); }
};
} // namespace

TEST(NotificationCenter, DeliversInOrderOnTheMainThreadInOnePass) {
    TTarget t;
    bool postedRan = false;
    std::vector<bool> postedSeen;
    t.Also = [&](const TValue& v) {
        if (v.ToString() == u"2") {
            // added during delivery: called in this same pass, before the loop runs posted calls again
            TThread::ForceQueue(nullptr, [&] { postedRan = true; });
            TvxNotificationCenter::AddNotification(t.Proc(), TValue(u"3"));
        }
        if (v.ToString() == u"3") postedSeen.push_back(postedRan);
    };
    std::thread worker([&] {
        TvxNotificationCenter::AddNotification(t.Proc(), TValue(1));
        TvxNotificationCenter::AddNotification(t.Proc(), TValue(2));
    });
    worker.join();
    ASSERT_TRUE(RunUntil([&] { return t.Got.size() == 3; }, 5000));
    EXPECT_EQ(t.Got, (std::vector<String>{u"1", u"2", u"3"}));
    EXPECT_EQ(t.OnMain, std::vector<bool>(3, true));
    EXPECT_EQ(postedSeen, std::vector<bool>{false});
    // the other center is a queue of its own, and anonymous procedures work the same way
    String anon;
    TvxNotificationCenter::AddNotification([&](const TValue& v) { anon = v.ToString(); }, TValue(u"modal"), true);
    ASSERT_TRUE(RunUntil([&] { return !anon.empty(); }, 5000));
    EXPECT_EQ(anon, u"modal");
}

TEST(NotificationCenter, PlainCallsWaitForModalLoopsAndModalOnesRunInsideThem) {
    std::vector<std::string> log;
    TvxNotificationCenter::AddNotification([&](const TValue&) { log.push_back("plain"); }, TValue(0), false);
    {
        TModalLoopScope modal;
        TvxNotificationCenter::AddNotification(
            [&](const TValue&) {
                log.push_back("modal");
                // A deferred call that opens a dialog: calls queued meanwhile still reach the dialog.
                TModalLoopScope dialog;
                bool innerRan = false;
                TvxNotificationCenter::AddNotification([&](const TValue&) { innerRan = true; }, TValue(0), true);
                EXPECT_TRUE(RunUntil([&] { return innerRan; }, 5000)) << "delivered inside the nested loop";
                log.push_back("dialog closed");
            },
            TValue(0), true);
        ASSERT_TRUE(RunUntil([&] { return log.size() >= 2; }, 5000));
        // Several ticks of the timer pass while the modal loop runs; the plain call stays queued.
        int ticks = 0;
        TvxNotificationCenter::AddNotification([&](const TValue&) { ++ticks; }, TValue(0), true);
        ASSERT_TRUE(RunUntil([&] { return ticks == 1; }, 5000));
        TvxNotificationCenter::AddNotification([&](const TValue&) { ++ticks; }, TValue(0), true);
        ASSERT_TRUE(RunUntil([&] { return ticks == 2; }, 5000));
        EXPECT_EQ(log, (std::vector<std::string>{"modal", "dialog closed"}));
    }
    ASSERT_TRUE(RunUntil([&] { return log.size() == 3; }, 5000));
    EXPECT_EQ(log.back(), "plain");
}

TEST(NotificationCenter, ARaisingNotificationLeavesTheRestForTheNextTick) {
    TCaughtExceptions caught;
    TTarget t;
    std::vector<int> caughtWhenThirdRan;
    t.Also = [&](const TValue& v) {
        if (v.ToString() == u"2") throw EInvalidOperation(u"boom");
        if (v.ToString() == u"3") caughtWhenThirdRan.push_back(caught.Count);
    };
    for (int i = 1; i <= 3; ++i)
        TvxNotificationCenter::AddNotification(t.Proc(), TValue(i));
    ASSERT_TRUE(RunUntil([&] { return t.Got.size() == 3; }, 5000));
    EXPECT_EQ(caught.Count, 1);
    EXPECT_EQ(caughtWhenThirdRan, std::vector<int>{1}); // the pass had ended before the third
}

TEST(NotificationCenter, ExistsComparesParametersByTextAndRemoveDropsAllOfAMethod) {
    TTarget t, other;
    // nothing is delivered before the loop runs, so all three are queued while asked about
    TvxNotificationCenter::AddNotification(t.Proc(), TValue(5));
    TvxNotificationCenter::AddNotification(t.Proc(), TValue(u"x"));
    TvxNotificationCenter::AddNotification(other.Proc(), TValue(7));
    EXPECT_TRUE(TvxNotificationCenter::Exists(TValue(u"5"), false, t.Proc()));
    EXPECT_FALSE(TvxNotificationCenter::Exists(TValue(6), false, t.Proc()));
    EXPECT_FALSE(TvxNotificationCenter::Exists(TValue(5), true, t.Proc())); // the other center
    EXPECT_FALSE(TvxNotificationCenter::Exists(TValue(5), false, TvxNotificationProc()));
    // Only queued, none running: returns without waiting (were it to wait for the main thread, which is
    // this one, the test would hang here).
    TvxNotificationCenter::RemoveNotifications(false, t.Proc());
    EXPECT_FALSE(TvxNotificationCenter::Exists(TValue(5), false, t.Proc()));
    ASSERT_TRUE(RunUntil([&] { return other.Got.size() == 1; }, 5000));
    EXPECT_TRUE(t.Got.empty()); // queued before the other one, so they would have come first
}

TEST(NotificationCenter, RemoveWaitsForTheRunningCallButNotFromInsideThePass) {
    TTarget t;
    std::atomic<bool> workerCalling{false}, running{false}, endedBeforeReturn{false};
    std::thread worker;
    std::atomic<bool> insideReturned{false};
    t.Also = [&](const TValue& v) {
        running = true;
        worker = std::thread([&] {
            workerCalling = true;
            TvxNotificationCenter::RemoveNotifications(false, t.Proc());
            endedBeforeReturn = !running;
        });
        while (!workerCalling)
            std::this_thread::yield();
        // still busy a while after the worker asked, as a slow handler would be
        const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (std::chrono::steady_clock::now() < busyUntil)
            std::this_thread::yield();
        // on the main thread inside the pass: returns rather than waiting for itself (which would hang)
        TvxNotificationCenter::RemoveNotifications(false, t.Proc());
        insideReturned = true;
        running = false;
    };
    TvxNotificationCenter::AddNotification(t.Proc(), TValue(1));
    ASSERT_TRUE(RunUntil([&] { return t.Got.size() == 1; }, 5000));
    worker.join();
    EXPECT_TRUE(endedBeforeReturn);
    EXPECT_TRUE(insideReturned);
}

// An idle program's main thread sleeps: once the queues are empty no timer of the centers is left due, and a
// call added afterwards, from a worker or from the main thread, starts it again.
TEST(NotificationCenter, TheTimersRunOnlyWhileCallsWait) {
    const auto main = TThreadQueue::Main();
    ASSERT_EQ(main->MillisecondsToNextTimer(), INFINITE) << "this test needs a main loop without other timers";
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> ran{0};
        auto add = [&] {
            TvxNotificationCenter::AddNotification([&](const TValue&) { ++ran; }, TValue(round), false);
            TvxNotificationCenter::AddNotification([&](const TValue&) { ++ran; }, TValue(round), true);
        };
        if (round == 1)
            add();
        else
            std::thread(add).join();
        ASSERT_TRUE(RunUntil([&] { return ran == 2; }, 5000)) << "round " << round;
        EXPECT_EQ(main->MillisecondsToNextTimer(), INFINITE) << "round " << round;
    }
}

TEST(DelayedDestructionPool, FreesOnTheMainThreadAndCannotBeMade) {
    std::atomic<bool> onMain{false};
    std::thread([&] { TvxDelayedDestructionPool::Add(new TFreed(&onMain)); }).join();
    ASSERT_TRUE(RunUntil([&] { return onMain.load(); }, 5000));
    try {
        TvxDelayedDestructionPool pool;
        ADD_FAILURE();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"Do not create this object yourself");
    }
}

namespace {
struct TReceiver : IvxFreeNotification {
    std::vector<std::pair<TReceiver*, TObject*>>* Log;
    explicit TReceiver(std::vector<std::pair<TReceiver*, TObject*>>* l) : Log(l) {}
    void FreeNotification(TObject* Object) override { Log->emplace_back(this, Object); }
};
} // namespace

TEST(FreeNotifications, ReceiversAreToldInRegistrationOrderOnce) {
    std::vector<std::pair<TReceiver*, TObject*>> log;
    TReceiver a(&log), b(&log), c(&log);
    TObject x, y;
    AddFreeNotification(&b, &x);
    AddFreeNotification(&a, &x);
    AddFreeNotification(&b, &x); // no duplicate
    AddFreeNotification(&c, &x);
    AddFreeNotification(&a, &y);
    AddFreeNotification(nullptr, &x);
    RemoveInterfaceFreeNotifications(&c); // c goes away first and is told nothing
    RemoveObjectFreeNotifications(&x);
    using E = std::pair<TReceiver*, TObject*>;
    EXPECT_EQ(log, (std::vector<E>{{&b, &x}, {&a, &x}}));
    RemoveObjectFreeNotifications(&x); // no entry left
    EXPECT_EQ(log.size(), 2u);
    RemoveObjectFreeNotifications(&y);
    EXPECT_EQ(log.back(), (E{&a, &y}));
}
