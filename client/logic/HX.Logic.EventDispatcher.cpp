// The event dispatcher: registrations under one lock; deliveries collect their handlers under it and call
// them after releasing it, so handlers may register, unregister, notify and even free the dispatcher.
#include "client/logic/HX.Logic.EventDispatcher.h"

#include <algorithm>
#include <mutex>

#include "common/vxLog.h"

namespace {

// The singleton; the dispatcher's own lock does not cover it, as the dispatcher it guards may go.
std::mutex GDispatcherLock;
std::unique_ptr<TEventDispatcher> GDispatcher;

template <class TList> bool Holds(const TList& lList, const TDispatchedEvent& lEvent) {
    return std::any_of(lList.begin(), lList.end(), [&](const auto& lEntry) { return lEntry.Event == lEvent; });
}

} // namespace

TEventDispatcher::~TEventDispatcher() {
    TLockGuard lGuard(FLock);
    for (auto& [lKey, lDNs] : FEvents)
        for (auto& [lDN, lList] : lDNs)
            for (auto& lEntry : lList)
                lEntry.Alive->store(false);
    FEvents.clear();
}

void TEventDispatcher::RegisterEvent(int32_t lKey, const TDispatchedEvent& lEvent, const String& lRegisterDN) {
    if (!lEvent) return; // nothing could call it
    Guarded(this, u"RegisterEvent", [&] {
        TLockGuard lGuard(FLock);
        auto& lList = FEvents[lKey][lRegisterDN];
        if (!Holds(lList, lEvent)) lList.push_back(TEntry{lEvent, std::make_shared<std::atomic<bool>>(true)});
    });
}

void TEventDispatcher::UnRegisterEvent(int32_t lKey, const TDispatchedEvent& lEvent) {
    bool lNoneLeft = false;
    {
        TLockGuard lGuard(FLock);
        const auto lFound = FEvents.find(lKey);
        if (lFound == FEvents.end()) return;
        TDNLists& lDNs = lFound->second;
        for (auto lDN = lDNs.begin(); lDN != lDNs.end();) {
            auto& lList = lDN->second;
            const auto lEntry =
                std::find_if(lList.begin(), lList.end(), [&](const TEntry& e) { return e.Event == lEvent; });
            if (lEntry != lList.end()) {
                lEntry->Alive->store(false);
                lList.erase(lEntry);
            }
            lDN = lList.empty() ? lDNs.erase(lDN) : std::next(lDN);
        }
        if (lDNs.empty()) FEvents.erase(lFound);
        lNoneLeft = FEvents.empty();
    }
    if (!lNoneLeft) return;
    // The last registration went: the singleton frees itself, and the next EventDispatcher call makes a new one.
    std::lock_guard lSingleton(GDispatcherLock);
    if (GDispatcher.get() == this && IsEmpty()) GDispatcher.reset();
}

void TEventDispatcher::NotifyEvent(TObject* Sender, int32_t lKey, const String& lNotifyDN) {
    std::vector<TEntry> lHandlers;
    const auto lAdd = [&lHandlers](const std::vector<TEntry>& lList) {
        for (const TEntry& lEntry : lList)
            if (!Holds(lHandlers, lEntry.Event)) lHandlers.push_back(lEntry);
    };
    {
        TLockGuard lGuard(FLock);
        const auto lFound = FEvents.find(lKey);
        if (lFound == FEvents.end()) return;
        const TDNLists& lDNs = lFound->second;
        if (lNotifyDN.empty()) {
            for (const auto& [lDN, lList] : lDNs)
                lAdd(lList);
        } else {
            if (const auto lExact = lDNs.find(lNotifyDN); lExact != lDNs.end()) lAdd(lExact->second);
            if (const auto lAny = lDNs.find(String()); lAny != lDNs.end()) lAdd(lAny->second);
        }
    }
    // From here on no field is touched: a handler may free the dispatcher.
    for (const TEntry& lEntry : lHandlers)
        if (lEntry.Alive->load()) lEntry.Event(Sender, lNotifyDN);
}

bool TEventDispatcher::IsEmpty() const {
    TLockGuard lGuard(FLock);
    return FEvents.empty();
}

TEventDispatcher* EventDispatcher() {
    std::lock_guard lSingleton(GDispatcherLock);
    if (!GDispatcher) GDispatcher = std::make_unique<TEventDispatcher>();
    return GDispatcher.get();
}

bool HasEventDispatcher() {
    std::lock_guard lSingleton(GDispatcherLock);
    return GDispatcher != nullptr;
}
