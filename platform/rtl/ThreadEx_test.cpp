/*
 * Checks that a worker's synchronised calls run on the thread that created it, whether that is the
 * main thread, another thread serving its queue, or one that has already ended. TBodyThread runs a
 * given function as its thread body and makes the protected call methods public, while TPumpThread
 * supplies a base thread other than the main one. The tests record thread ids and flags inside the
 * callbacks and check them once the workers are finished.
 */
#include "platform/rtl/ThreadEx.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
class TBodyThread : public TThreadEx {
  public:
    explicit TBodyThread(std::function<void(TBodyThread&)> body) : FBody(std::move(body)) {}
    using TThreadEx::SyncCall;
    using TThreadEx::SyncCallGuarded;

  protected:
    void Execute() override { FBody(*this); }

  private:
    std::function<void(TBodyThread&)> FBody;
};

// A thread that serves its own queue until told to stop: a base thread that is not the main thread.
struct TPumpThread {
    std::atomic<bool> Stop{false};
    std::thread Thread;
    template <class F> explicit TPumpThread(F setup) {
        Thread = std::thread([this, setup] {
            setup();
            // The wait is bounded so that Stop is looked at again even when no call arrives.
            while (!Stop)
                TThreadQueue::Current()->WaitAndProcess(5);
        });
    }
    ~TPumpThread() {
        // Stop must be set before the join, or the loop would not end.
        Stop = true;
        Thread.join();
    }
};
} // namespace

TEST(ThreadEx, SyncCallsRunOnTheCreatingThreadAndRaiseInTheWorker) {
    std::atomic<bool> done{false};
    std::thread::id baseId, ranOn;
    String reraised;
    bool guardedTerminated = false;
    std::unique_ptr<TBodyThread> worker;
    // Declared after the locals its function captures by reference, so it is destroyed, and its
    // thread joined, before they go.
    TPumpThread base([&] {
        baseId = std::this_thread::get_id();
        worker = std::make_unique<TBodyThread>([&](TBodyThread& self) {
            self.SyncCall([&] { ranOn = std::this_thread::get_id(); });
            try {
                self.SyncCall([] { throw EInvalidOperation(u"on the base thread"); });
            } catch (const EInvalidOperation& e) {
                reraised = e.Message();
            }
            // The left side runs first, so Terminated is read after the failed call has set it.
            guardedTerminated = !self.SyncCallGuarded([] { throw EAbort(u"x"); }) && self.Terminated();
            done = true;
        });
        worker->Start();
    });
    // done is atomic and is set last by the worker, so once it reads true the plain variables
    // written before it can be read here.
    ASSERT_TRUE(RunUntil([&] { return done.load(); }, 5000));
    EXPECT_EQ(ranOn, baseId);
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(reraised, u"on the base thread");
    EXPECT_TRUE(guardedTerminated);
    worker->WaitFor();
}

TEST(ThreadEx, WaitOnTheBaseThreadServesTheEndNotification) {
    // Two self-freeing workers of one base thread, each ending with a synchronised notification.
    std::vector<int> ended;
    TThreadEx::TWaitHandle handles[2];
    for (int i = 0; i < 2; ++i) {
        auto* t = new TBodyThread([](TBodyThread& self) { self.SyncCall([] {}); });
        t->SetFreeOnTerminate(true);
        t->OnTerminate = [&ended, i](TObject*) {
            EXPECT_TRUE(IsMainThread());
            ended.push_back(i);
        };
        // The handle must be taken before Start: a self-freeing worker may be gone at any moment
        // afterwards, while the handle keeps its wait state alive.
        handles[i] = t->GetWaitHandle();
        t->Start();
    }
    // Waiting in reverse order shows that a wait for one worker also serves the calls of the
    // other.
    TThreadEx::Wait(handles[1]);
    TThreadEx::Wait(handles[0]);
    // The workers may end in either order.
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<int>{0, 1}));
}

TEST(ThreadEx, SyncToAnEndedBaseThreadRunsNothing) {
    std::unique_ptr<TBodyThread> worker;
    bool ran = false, raised = false;
    std::thread([&] {
        worker = std::make_unique<TBodyThread>([&](TBodyThread& self) {
            try {
                self.SyncCall([&] { ran = true; });
            } catch (...) {
                raised = true;
            }
        });
    }).join();
    // Started only after the creating thread was joined, so its queue has no one left to serve it
    // and SyncCall must return quietly.
    worker->Start();
    worker->WaitFor();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(raised);
}
