#include "platform/rtl/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
class TLambdaThread : public TThread {
  public:
    explicit TLambdaThread(std::function<void(TLambdaThread&)> body) : FBody(std::move(body)) {}
    ~TLambdaThread() override {
        Terminate();
        WaitFor();
    }
    using TThread::Queue;
    using TThread::Synchronize;

  protected:
    void Execute() override { FBody(*this); }

  private:
    std::function<void(TLambdaThread&)> FBody;
};
} // namespace

TEST(Threads, SynchronizeRunsOnMainInOrderAndReraises) {
    std::vector<int> order;
    std::vector<bool> onMain;
    bool reraised = false;
    TLambdaThread t([&](TLambdaThread& self) {
        for (int i = 0; i < 5; ++i)
            self.Synchronize([&, i] {
                order.push_back(i);
                onMain.push_back(IsMainThread());
            });
        try {
            self.Synchronize([] { throw EInvalidOperation(u"from main"); });
        } catch (const EInvalidOperation& e) {
            reraised = e.Message() == u"from main";
        }
    });
    t.Start();
    t.WaitFor(); // serves the synchronised calls while it waits
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(onMain, std::vector<bool>(5, true));
    EXPECT_TRUE(reraised);
}

TEST(Threads, QueueDoesNotBlockAndRunsFromProcessMessages) {
    std::atomic<bool> queued{false};
    int ran = 0;
    TLambdaThread t([&](TLambdaThread& self) {
        self.Queue([&] { ++ran; });
        queued = true;
    });
    t.Start();
    ASSERT_TRUE(RunUntil([&] { return queued.load() && ran == 1; }, 5000));
}

TEST(Threads, TimersFireFromProcessMessages) {
    TTimer timer;
    timer.SetInterval(5);
    int fired = 0;
    timer.OnTimer = [&](TObject*) { ++fired; };
    EXPECT_TRUE(RunUntil([&] { return fired >= 3; }, 5000));
    timer.SetEnabled(false);
    int seen = fired;
    RunUntil([] { return false; }, 30);
    EXPECT_EQ(fired, seen);
}

TEST(Threads, ATimerRunsOnItsQueueOnlyWhileItHasAHandler) {
    std::thread([] {
        const auto queue = TThreadQueue::Current();
        TTimer timer;
        timer.SetInterval(100);
        EXPECT_EQ(queue->MillisecondsToNextTimer(), INFINITE) << "nobody listens: the thread sleeps";
        timer.OnTimer = [](TObject*) {};
        EXPECT_LE(queue->MillisecondsToNextTimer(), 100u);
        timer.SetEnabled(false);
        EXPECT_EQ(queue->MillisecondsToNextTimer(), INFINITE);
        timer.SetEnabled(true);
        timer.OnTimer = nullptr;
        EXPECT_EQ(queue->MillisecondsToNextTimer(), INFINITE);
    }).join();
}

TEST(Threads, AWaitForTheNextTimerEndsWhenItIsDueNotBefore) {
    std::thread([] {
        const auto queue = TThreadQueue::Current();
        for (uint32_t interval : {3u, 7u, 20u, 33u}) {
            TTimer timer;
            timer.SetInterval(interval);
            int fired = 0;
            timer.OnTimer = [&](TObject*) { ++fired; };
            queue->ProcessMessages();
            // Waited this long from any moment after asking, the timer is due. Whole milliseconds rounded down
            // ended a wait up to a millisecond early, and the waiter spun through the rest (the main loop did
            // so at every timer).
            const uint32_t wait = queue->MillisecondsToNextTimer();
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(wait));
            EXPECT_TRUE(queue->HasPendingWork()) << interval << " ms, asked to wait " << wait;
            for (int waits = 0; fired == 0 && waits < 10000; ++waits)
                queue->WaitAndProcess(INFINITE);
            EXPECT_EQ(fired, 1) << interval;
        }
    }).join();
}

// A resting timer wakes nobody, however long it rests; woken from another thread, its next tick comes on the
// beat it had (not at the wake, nor an interval after it); a wake that outlives the timer does nothing.
TEST(Threads, ARestingTimerKeepsItsBeatUntilItIsWoken) {
    using namespace std::chrono;
    constexpr uint32_t cInterval = 200;
    const TTimerWake wake;
    std::thread([&] {
        const auto queue = TThreadQueue::Current();
        TTimer timer;
        timer.SetInterval(cInterval);
        std::vector<steady_clock::time_point> ticks;
        timer.OnTimer = [&](TObject*) {
            ticks.push_back(steady_clock::now());
            timer.Rest();
        };
        timer.Rest(); // without a wake handed over, a rest would never end: it does nothing
        EXPECT_LE(queue->MillisecondsToNextTimer(), cInterval);
        timer.SetWake(wake);
        while (ticks.empty())
            queue->WaitAndProcess(INFINITE);
        EXPECT_TRUE(timer.Resting());
        EXPECT_EQ(queue->MillisecondsToNextTimer(), INFINITE) << "resting: the thread sleeps";
        // Two and a half intervals on: a tick was due twice meanwhile, and nothing ran.
        const auto wakeAt = ticks[0] + milliseconds(cInterval * 5 / 2);
        std::this_thread::sleep_until(wakeAt);
        EXPECT_FALSE(queue->HasPendingWork());
        queue->ProcessMessages();
        EXPECT_EQ(ticks.size(), 1u);
        std::thread([&] { wake(); }).join();
        EXPECT_FALSE(timer.Resting());
        const auto now = steady_clock::now();
        const auto due = now + milliseconds(queue->MillisecondsToNextTimer());
        // the beat's third tick; a new beat would give 3.5 intervals, a tick at the wake 2.5
        const auto beat = ticks[0] + milliseconds(3 * cInterval);
        EXPECT_LT(abs(duration_cast<milliseconds>(due - beat).count()), 25) << "due " << (due - now) / 1ms << " ms";
        while (ticks.size() < 2)
            queue->WaitAndProcess(INFINITE);
        EXPECT_GE(ticks[1], beat - milliseconds(25));
        wake(); // awake already: nothing changes
        // A new interval starts a new beat, awake.
        timer.SetInterval(cInterval / 2);
        EXPECT_LE(queue->MillisecondsToNextTimer(), cInterval / 2);
    }).join();
    wake(); // the timer is gone
}

TEST(Threads, SendBetweenTwoWorkersDoesNotDeadlock) {
    std::shared_ptr<TThreadQueue> qa, qb;
    std::atomic<int> ready{0};
    std::atomic<int> done{0};
    // A generous limit on the monotonic clock, so a fault fails the test instead of hanging the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto body = [&](std::shared_ptr<TThreadQueue>& mine, std::shared_ptr<TThreadQueue>& other) {
        mine = TThreadQueue::Current();
        ++ready;
        while (ready < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (ready < 2) return;
        other->Send([&] { ++done; });
        while (done < 2 && std::chrono::steady_clock::now() < deadline)
            mine->WaitAndProcess(5);
    };
    std::thread a([&] { body(qa, qb); });
    std::thread b([&] { body(qb, qa); });
    a.join();
    b.join();
    EXPECT_EQ(done, 2);
}

TEST(Delegates, CompareByObjectAndMethod) {
    struct TFoo : TObject {
        void A(TObject*) {}
        void B(TObject*) {}
    } x, y;
    TNotifyEvent e1 = MakeMethod(&x, &TFoo::A);
    EXPECT_TRUE(e1 == MakeMethod(&x, &TFoo::A));
    EXPECT_FALSE(e1 == MakeMethod(&x, &TFoo::B));
    EXPECT_FALSE(e1 == MakeMethod(&y, &TFoo::A));
    TNotifyEvent lambda = [](TObject*) {};
    TNotifyEvent copy = lambda;
    EXPECT_TRUE(lambda == copy);
    EXPECT_FALSE(lambda == TNotifyEvent([](TObject*) {}));
    EXPECT_TRUE(TNotifyEvent() == nullptr);
}

TEST(Events, AutoResetWakesOneWait) {
    TEvent e(false, false);
    EXPECT_EQ(e.WaitFor(1), wrTimeout);
    e.SetEvent();
    EXPECT_EQ(e.WaitFor(0), wrSignaled);
    EXPECT_EQ(e.WaitFor(0), wrTimeout);
}

// A manual-reset event wakes every waiter, timed or not, and stays set until reset; a timed wait that nobody
// ends returns only once its time has passed.
TEST(Events, ASetManualEventWakesEveryWaiterAndStaysSet) {
    TEvent e(true, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&, i] {
            if (e.WaitFor(i % 2 ? INFINITE : 60000) == wrSignaled) ++woken;
        });
    e.SetEvent();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(woken, 4);
    EXPECT_TRUE(e.IsSet());
    EXPECT_EQ(e.WaitFor(0), wrSignaled);
    e.ResetEvent();
    EXPECT_FALSE(e.IsSet());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(e.WaitFor(30), wrTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// Each set of an auto-reset event is taken by exactly one of the threads waiting for it, and none is lost
// between a waiter's last look and its sleep: two threads hand a turn back and forth many times.
TEST(Events, AutoResetSetsAreTakenOnceEachAndNoneIsLost) {
    TEvent e(false, false);
    std::atomic<int> taken{0};
    std::atomic<bool> stop{false};
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            while (!stop)
                if (e.WaitFor(INFINITE) == wrSignaled && !stop) ++taken;
            ++ended;
        });
    for (int n = 1; n <= 200; ++n) {
        e.SetEvent();
        while (taken < n)
            std::this_thread::yield();
    }
    EXPECT_EQ(taken, 200);
    stop = true;
    while (ended < 3) {
        e.SetEvent();
        std::this_thread::yield();
    }
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(taken, 200);

    TEvent ping(false, false), pong(false, false);
    std::thread other([&] {
        for (int i = 0; i < 20000; ++i) {
            if (ping.WaitFor(60000) != wrSignaled) return;
            pong.SetEvent();
        }
    });
    int rounds = 0;
    for (; rounds < 20000; ++rounds) {
        ping.SetEvent();
        if (pong.WaitFor(60000) != wrSignaled) break;
    }
    other.join();
    EXPECT_EQ(rounds, 20000);
}

// A waiter may free the event as soon as it has seen it set (a session's queue ends with its writer): the
// setter must not touch it after that (AddressSanitizer tells).
TEST(Events, AWaiterMayFreeTheEventOnceItSawItSet) {
    for (int i = 0; i < 500; ++i) {
        auto* e = new TEvent(i % 2 == 0, false);
        std::thread waiter([e] {
            e->WaitFor(INFINITE);
            delete e;
        });
        std::this_thread::yield();
        e->SetEvent();
        waiter.join();
    }
}

TEST(Threads, SendToTheQueueOfAnEndedThreadRaises) {
    std::shared_ptr<TThreadQueue> q;
    std::thread t([&] { q = TThreadQueue::Current(); });
    t.join();
    bool ran = false;
    EXPECT_THROW(q->Send([&] { ran = true; }), EThread);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(q->IsOwnerThread());
}

// What a call that never ran holds is freed without the queue's lock: here, an object whose end waits for
// another thread to ask the queue something (as a destructor that takes a lock the queue's users hold
// would). Under the lock, the question is answered only after the end of the wait.
TEST(Threads, CallsThatNeverRanAreFreedOutsideTheQueuesLock) {
    struct TCounts {
        std::atomic<int> AnsweredInTime{0};
        std::mutex Lock;
        std::vector<std::thread> Askers;
    };
    auto counts = std::make_shared<TCounts>();
    class TProbe {
      public:
        TProbe(std::shared_ptr<TThreadQueue> lQueue, std::shared_ptr<TCounts> lCounts)
            : FQueue(std::move(lQueue)), FCounts(std::move(lCounts)) {}
        TProbe(const TProbe&) = delete;
        TProbe& operator=(const TProbe&) = delete;
        ~TProbe() {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            {
                std::lock_guard<std::mutex> g(FCounts->Lock);
                FCounts->Askers.emplace_back([q = FQueue, answered] {
                    q->HasPendingWork();
                    *answered = true;
                });
            }
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!*answered && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (*answered) ++FCounts->AnsweredInTime;
        }

      private:
        // The asking thread keeps the queue until it has its answer.
        std::shared_ptr<TThreadQueue> FQueue;
        std::shared_ptr<TCounts> FCounts;
    };
    std::thread t([&] {
        auto q = TThreadQueue::Current();
        q->Post([p = std::make_shared<TProbe>(q, counts)] {});
        q->AddTimer(60000, [p = std::make_shared<TProbe>(q, counts)] {});
        // The thread ends without serving its queue, which frees both calls.
    });
    t.join();
    EXPECT_EQ(counts->AnsweredInTime.load(), 2);
    std::lock_guard<std::mutex> g(counts->Lock);
    EXPECT_EQ(counts->Askers.size(), 2u);
    for (std::thread& a : counts->Askers)
        a.join();
}
