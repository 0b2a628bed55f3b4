// Threads whose synchronised calls and end notification run on the thread that created them (their base
// thread), not necessarily the main thread, so a component made on any thread that serves its queue can own
// workers.
#pragma once

#include <memory>
#include <thread>

#include "platform/rtl/Threads.h"

class TThreadSync : public TObject {
  public:
    // The calling thread becomes the base thread.
    TThreadSync();
    std::thread::id GetSyncBaseTID() const { return FSyncBaseTID; }
    // Runs lMethod on the base thread and waits for it; its exception is raised again in the caller.
    // When the base thread has ended nothing runs and nothing is raised.
    void Synchronize(const TProc& lMethod);

  private:
    std::thread::id FSyncBaseTID;
    std::shared_ptr<TThreadQueue> FQueue;
};

class TThreadEx : public TThread {
  public:
    // Survives a thread that frees itself, so its end can still be awaited.
    struct TWaitState;
    using TWaitHandle = std::shared_ptr<TWaitState>;

    TThreadEx(); // the calling thread becomes the base thread
    ~TThreadEx() override;

    std::thread::id GetSyncBaseTID() const { return FSync->GetSyncBaseTID(); }
    TWaitHandle GetWaitHandle() const { return FWaitState; }
    // Waits until the thread has ended. On the base thread the worker's synchronised calls (its end
    // notification among them) are served meanwhile, so waiting there does not deadlock.
    void Wait() {
        if (Started()) Wait(FWaitState);
    }
    static void Wait(const TWaitHandle& lHandle);

  protected:
    // OnTerminate runs on the base thread.
    void DoTerminate() override;
    // Runs lMethod on the base thread; its exception is raised again here.
    void SyncCall(const TProc& lMethod) { FSync->Synchronize(lMethod); }
    // The guarded form: when lMethod raises, this thread terminates instead. Answers whether it ran cleanly.
    bool SyncCallGuarded(const TProc& lMethod);

    std::unique_ptr<TThreadSync> FSync;

  private:
    TWaitHandle FWaitState;
};
