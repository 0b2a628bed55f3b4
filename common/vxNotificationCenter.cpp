// Notification centers, the delayed-destruction pool and the free-notification registry.
#include "common/vxNotificationCenter.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <vector>

namespace {
constexpr uint32_t cDeliveryIntervalMs = 5;
constexpr auto cRemoveWaitLimit = std::chrono::seconds(5);
} // namespace

// ---------------------------------------------------------------- timer

void TvxTimer::SetEnabled(bool Value) {
    if (Value == GetEnabled()) return; // a worker asking for what holds already does not wait
    if (IsMainThread())
        TTimer::SetEnabled(Value);
    else
        TThread::Synchronize(nullptr, [this, Value] { TTimer::SetEnabled(Value); });
}

// ---------------------------------------------------------------- notification centers

void TvxNotificationCenter::TvxNotification::Clear() {
    Proc = nullptr;
    AnonProc = nullptr;
    Param = TValue();
}

bool TvxNotificationCenter::TvxNotification::HasSameNotificationeProc(
    const TvxNotificationProc& lNotificationProc) const {
    return Proc && Proc == lNotificationProc;
}

TvxNotificationCenter& TvxNotificationCenter::Center(bool IsIncludeModalEvent) {
    // Never destroyed: forms the application frees at exit take their notifications back after the statics
    // of this file are gone.
    static auto* normal = new TvxNotificationCenter;
    static auto* includeModal = new TvxNotificationCenter;
    return IsIncludeModalEvent ? *includeModal : *normal;
}

TvxNotificationCenter::~TvxNotificationCenter() = default;

void TvxNotificationCenter::AddNotification(const TvxNotificationProc& Proc, const TValue& Param,
                                            bool IsIncludeModalEvent) {
    TvxNotification n;
    n.Proc = Proc;
    n.Param = Param;
    Center(IsIncludeModalEvent).Add(std::move(n));
}

void TvxNotificationCenter::AddNotification(const TvxAnonymousNotificationProc& Proc, const TValue& Param,
                                            bool IsIncludeModalEvent) {
    TvxNotification n;
    n.AnonProc = Proc;
    n.Param = Param;
    Center(IsIncludeModalEvent).Add(std::move(n));
}

void TvxNotificationCenter::Add(TvxNotification lNotification) {
    {
        std::lock_guard<TCriticalSection> g(FQueueLock);
        FQueue.push_back(std::move(lNotification));
    }
    // After the call is queued: a pass that found the queue empty has disarmed the timer before this looks.
    ArmTimer();
}

void TvxNotificationCenter::ArmTimer() {
    if (FTimerArmed.exchange(true)) return;
    // The timer belongs to the main thread: it is made and started there, in the order of the requests, so
    // a start asked from a worker never comes before the stop of the pass that emptied the queue.
    TThread::Queue(nullptr, [this] {
        if (!FTimer) {
            FTimer = std::make_unique<TvxTimer>();
            FTimer->SetInterval(cDeliveryIntervalMs);
            FTimer->OnTimer = MakeMethod(this, &TvxNotificationCenter::Deliver);
        }
        FTimer->SetEnabled(true);
    });
}

bool TvxNotificationCenter::Exists(const TValue& Param, bool IsIncludeModalEvent, const TvxNotificationProc& Proc) {
    if (!Proc) return false;
    auto& c = Center(IsIncludeModalEvent);
    const String text = Param.ToString();
    std::lock_guard<TCriticalSection> g(c.FQueueLock);
    return std::any_of(c.FQueue.begin(), c.FQueue.end(), [&](const TvxNotification& n) {
        return n.HasSameNotificationeProc(Proc) && n.Param.ToString() == text;
    });
}

void TvxNotificationCenter::RemoveNotifications(bool IsIncludeModalEvent, const TvxNotificationProc& Proc) {
    auto& c = Center(IsIncludeModalEvent);
    bool running;
    {
        std::lock_guard<TCriticalSection> g(c.FQueueLock);
        c.FQueue.erase(std::remove_if(c.FQueue.begin(), c.FQueue.end(),
                                      [&](const TvxNotification& n) { return n.HasSameNotificationeProc(Proc); }),
                       c.FQueue.end());
        running = c.FCurrent.HasSameNotificationeProc(Proc);
    }
    // Delivery runs on the main thread: called there while it runs, we are inside that very pass, which
    // cannot end while we wait for it.
    if (!running || IsMainThread()) return;
    std::unique_lock<std::mutex> l(c.FPassMutex);
    c.FPassEnded.wait_for(l, cRemoveWaitLimit, [&] { return c.FPasses == 0; });
}

void TvxNotificationCenter::EndPass(const TvxNotification& AOuterCurrent, int AOuterModalDepth) {
    FCurrent = AOuterCurrent;
    FPassModalDepth = AOuterModalDepth;
    {
        std::lock_guard<std::mutex> g(FPassMutex);
        --FPasses;
    }
    FPassEnded.notify_all();
}

void TvxNotificationCenter::Deliver(TObject*) {
    const int modalDepth = ModalLoopDepth();
    // The plain center's calls wait until no modal window is open; the timer asks again.
    if (this == &Center(false) && modalDepth > 0) return;
    FQueueLock.Enter();
    {
        std::lock_guard<std::mutex> g(FPassMutex);
        // A call pumped the main loop: the running pass delivers the rest, unless the call waits in a
        // modal loop of its own (a dialog opened by a deferred call): that loop delivers them meanwhile.
        if (FPasses > 0 && modalDepth <= FPassModalDepth) {
            FQueueLock.Leave();
            return;
        }
        ++FPasses;
    }
    const TvxNotification outerCurrent = FCurrent;
    const int outerModalDepth = FPassModalDepth;
    FPassModalDepth = modalDepth;
    while (!FQueue.empty()) {
        TvxNotification n = std::move(FQueue.front());
        FQueue.pop_front();
        FCurrent.Assign(n);
        FQueueLock.Leave();
        try {
            if (n.Proc)
                n.Proc(n.Param);
            else if (n.AnonProc)
                n.AnonProc(n.Param);
        } catch (...) {
            // The pass ends here; the timer hands the exception on and the rest waits for the next tick.
            FQueueLock.Enter();
            EndPass(outerCurrent, outerModalDepth);
            FQueueLock.Leave();
            throw;
        }
        FQueueLock.Enter();
    }
    // Nothing left: an idle program's main thread is not woken every few milliseconds. The next Add starts
    // the timer again; both happen under the queue's lock, so no call is left behind with the timer off.
    FTimerArmed = false;
    if (FTimer) FTimer->SetEnabled(false);
    EndPass(outerCurrent, outerModalDepth);
    FQueueLock.Leave();
}

// ---------------------------------------------------------------- delayed destruction

namespace {
struct TPoolState {
    std::mutex Lock;
    std::list<std::unique_ptr<TObject>> Pending;
    ~TPoolState() {
        // At the end every object still waiting is freed, in the order given.
        while (!Pending.empty())
            Pending.pop_front();
    }
    void FreeFirst() {
        std::unique_ptr<TObject> first;
        {
            std::lock_guard<std::mutex> g(Lock);
            if (Pending.empty()) return;
            first = std::move(Pending.front());
            Pending.pop_front();
        }
    }
};

TPoolState& Pool() {
    static TPoolState pool;
    return pool;
}
} // namespace

TvxDelayedDestructionPool::TvxDelayedDestructionPool() {
    throw EInvalidOperation(u"Do not create this object yourself");
}

TvxDelayedDestructionPool::TvxDelayedDestructionPool(TPrivate) {}

void TvxDelayedDestructionPool::Add(TObject* Object) {
    if (!Object) return;
    auto& pool = Pool();
    {
        std::lock_guard<std::mutex> g(pool.Lock);
        pool.Pending.emplace_back(Object);
    }
    TThreadQueue::Main()->Post([&pool] { pool.FreeFirst(); });
}

// ---------------------------------------------------------------- free notifications

namespace {
template <class K, class V> using TOrderedLists = std::vector<std::pair<K, std::vector<V>>>;

struct TFreeRegistry {
    TOrderedLists<IvxFreeNotification*, TObject*> ByReceiver;
    TOrderedLists<TObject*, IvxFreeNotification*> ByObject;
};

TFreeRegistry& Registry() {
    static TFreeRegistry registry;
    return registry;
}

template <class K, class V> std::vector<V>* ListOf(TOrderedLists<K, V>& lists, K key) {
    for (auto& [k, list] : lists)
        if (k == key) return &list;
    return nullptr;
}

template <class K, class V> void AddUnique(TOrderedLists<K, V>& lists, K key, V value) {
    std::vector<V>* list = ListOf(lists, key);
    if (!list) {
        lists.emplace_back(key, std::vector<V>{});
        list = &lists.back().second;
    }
    if (std::find(list->begin(), list->end(), value) == list->end()) list->push_back(value);
}

// Removes value from key's list and drops the list when it becomes empty.
template <class K, class V> void RemoveValue(TOrderedLists<K, V>& lists, K key, V value) {
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        if (it->first != key) continue;
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), value), list.end());
        if (list.empty()) lists.erase(it);
        return;
    }
}

template <class K, class V> void RemoveKey(TOrderedLists<K, V>& lists, K key) {
    lists.erase(std::remove_if(lists.begin(), lists.end(), [&](const auto& e) { return e.first == key; }), lists.end());
}
} // namespace

void AddFreeNotification(IvxFreeNotification* Receiver, TObject* Object) {
    if (!Receiver || !Object) return;
    auto& r = Registry();
    AddUnique(r.ByReceiver, Receiver, Object);
    AddUnique(r.ByObject, Object, Receiver);
}

void RemoveObjectFreeNotifications(TObject* Object) {
    auto& r = Registry();
    std::vector<IvxFreeNotification*>* receivers = ListOf(r.ByObject, Object);
    if (!receivers) return;
    // A copy: a receiver may change the registry while it is told.
    const std::vector<IvxFreeNotification*> told = *receivers;
    for (IvxFreeNotification* receiver : told) {
        const std::vector<IvxFreeNotification*>* now = ListOf(r.ByObject, Object);
        if (!now || std::find(now->begin(), now->end(), receiver) == now->end()) continue; // left meanwhile
        receiver->FreeNotification(Object);
        RemoveValue(r.ByReceiver, receiver, Object);
    }
    RemoveKey(r.ByObject, Object);
}

void RemoveInterfaceFreeNotifications(IvxFreeNotification* Receiver) {
    auto& r = Registry();
    if (std::vector<TObject*>* objects = ListOf(r.ByReceiver, Receiver)) {
        for (TObject* object : std::vector<TObject*>(*objects))
            RemoveValue(r.ByObject, object, Receiver);
    }
    RemoveKey(r.ByReceiver, Receiver);
}
