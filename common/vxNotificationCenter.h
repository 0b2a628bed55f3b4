// Deferred calls on the main thread (the two notification centers), objects freed later from the main
// loop (the delayed-destruction pool), and the free-notification registry.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/rtl/Threads.h"
#include "platform/rtl/Values.h"

// The control library's timer as the notification centers use it: fires on the thread that made it (the
// main thread), hands an exception of its handler to the application's exception handler, and carries out
// enabling or disabling asked from another thread on the main thread.
class TvxTimer : public TTimer {
  public:
    TvxTimer() = default;
    void SetEnabled(bool Value);
};

using TvxNotificationProc = TDelegate<void(const TValue& Param)>;
using TvxAnonymousNotificationProc = std::function<void(const TValue& Param)>;

class TvxNotificationCenter : public TObject {
  public:
    // One queued call: a method, or an anonymous procedure, and its parameter.
    struct TvxNotification {
        TvxNotificationProc Proc;
        TvxAnonymousNotificationProc AnonProc;
        TValue Param;
        void Clear();
        void Assign(const TvxNotification& lNotification) { *this = lNotification; }
        bool HasSameNotificationeProc(const TvxNotificationProc& lNotificationProc) const;
    };

    // Any thread: lProc(Param) runs on the main thread from the center's 5 ms timer, in the order added;
    // the timer runs only while calls wait.
    static void AddNotification(const TvxNotificationProc& Proc, const TValue& Param, bool IsIncludeModalEvent = false);
    static void AddNotification(const TvxAnonymousNotificationProc& Proc, const TValue& Param,
                                bool IsIncludeModalEvent = false);
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TvxNotificationProc> &&
                                                !std::is_same_v<std::decay_t<F>, TvxAnonymousNotificationProc>>>
    static void AddNotification(F&& Proc, const TValue& Param, bool IsIncludeModalEvent = false) {
        AddNotification(TvxAnonymousNotificationProc(std::forward<F>(Proc)), Param, IsIncludeModalEvent);
    }
    // Whether a call of that method with a parameter of the same text form is queued (not the one running).
    static bool Exists(const TValue& Param, bool IsIncludeModalEvent, const TvxNotificationProc& Proc);
    // Drops every queued call of that method; when one is running, waits up to five seconds for the
    // delivery pass to end. Objects call it from their destructors.
    static void RemoveNotifications(bool IsIncludeModalEvent, const TvxNotificationProc& Proc);

    static TvxNotificationCenter& Center(bool IsIncludeModalEvent);
    ~TvxNotificationCenter() override;

  private:
    TvxNotificationCenter() = default;
    void Add(TvxNotification lNotification);
    void ArmTimer();
    void Deliver(TObject* Sender);
    void EndPass(const TvxNotification& AOuterCurrent, int AOuterModalDepth);

    std::unique_ptr<TvxTimer> FTimer; // made and used on the main thread
    // A start of the timer is asked for or done, and no pass has found the queue empty since.
    std::atomic<bool> FTimerArmed{false};
    std::deque<TvxNotification> FQueue;
    TCriticalSection FQueueLock;
    TvxNotification FCurrent;
    // The delivery pass, for RemoveNotifications to wait on.
    std::mutex FPassMutex;
    std::condition_variable FPassEnded;
    // Passes running: more than one while a call of a pass waits in a modal loop, which delivers the
    // rest meanwhile. Guarded by FPassMutex.
    int FPasses = 0;
    // The modal loop depth at which the innermost pass started (main thread only).
    int FPassModalDepth = 0;
};

// Frees objects later, on the main thread, from its message loop.
class TvxDelayedDestructionPool : public TObject {
  public:
    // Fails: the one pool exists already.
    TvxDelayedDestructionPool();
    // Any thread; the pool owns Object from now on.
    static void Add(TObject* Object);

  private:
    struct TPrivate {};
    explicit TvxDelayedDestructionPool(TPrivate);
};

// A receiver of free notifications.
class IvxFreeNotification {
  public:
    virtual void FreeNotification(TObject* Object) = 0;

  protected:
    ~IvxFreeNotification() = default;
};

// The registry is used from the main thread only.
void AddFreeNotification(IvxFreeNotification* Receiver, TObject* Object);
// Tells every receiver of Object, in registration order, and forgets Object. Objects call it when freed.
void RemoveObjectFreeNotifications(TObject* Object);
// Forgets Receiver everywhere without calling anybody. Receivers call it when freed.
void RemoveInterfaceFreeNotifications(IvxFreeNotification* Receiver);
