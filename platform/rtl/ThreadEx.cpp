// Base-thread synchronisation on the per-thread queues.
#include "platform/rtl/ThreadEx.h"

struct TThreadEx::TWaitState {
    TEvent Ended{true, false};
    std::thread::id Base;
};

TThreadSync::TThreadSync() : FSyncBaseTID(std::this_thread::get_id()), FQueue(TThreadQueue::Current()) {}

void TThreadSync::Synchronize(const TProc& lMethod) {
    if (FQueue == TThreadQueue::Current()) {
        lMethod();
        return;
    }
    if (FQueue->IsOwnerThread()) return; // the base thread ended and the system reused its id
    bool ran = false;
    try {
        FQueue->Send([&] {
            ran = true;
            lMethod();
        });
    } catch (const EThread&) {
        if (ran) throw; // raised by the method itself
    }
}

TThreadEx::TThreadEx() : FSync(std::make_unique<TThreadSync>()), FWaitState(std::make_shared<TWaitState>()) {
    FWaitState->Base = FSync->GetSyncBaseTID();
}

TThreadEx::~TThreadEx() {
    // Execute may still use FSync: stop and wait before the members go (a self-freeing thread has ended).
    if (Started() && !GetFreeOnTerminate() && std::this_thread::get_id() != GetThreadID()) {
        Terminate();
        WaitFor();
    }
    FWaitState->Ended.SetEvent();
}

void TThreadEx::DoTerminate() {
    if (OnTerminate) FSync->Synchronize([this] { OnTerminate(this); });
    if (!GetFreeOnTerminate()) FWaitState->Ended.SetEvent();
}

bool TThreadEx::SyncCallGuarded(const TProc& lMethod) {
    try {
        FSync->Synchronize(lMethod);
        return true;
    } catch (...) {
        Terminate();
        return false;
    }
}

void TThreadEx::Wait(const TWaitHandle& lHandle) {
    if (!lHandle) return;
    auto own = TThreadQueue::Current();
    const bool onBase = std::this_thread::get_id() == lHandle->Base;
    while (lHandle->Ended.WaitFor(onBase ? 1 : INFINITE) != wrSignaled)
        own->ProcessSentMessages();
}
