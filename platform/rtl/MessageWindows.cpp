// Object windows on the per-thread queues.
#include "platform/rtl/MessageWindows.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

namespace {
struct TWindowEntry {
    // Shared, so the queue object outlives its thread for as long as an entry refers to it.
    std::shared_ptr<TThreadQueue> Queue;
    TWndMethod Method;
    bool Alive = true; // read and cleared on the owner thread only
};

// Lock guards every other member. Window numbers only count up, so a stale one doesn't come to
// mean a newer window.
struct TWindowTable {
    std::mutex Lock;
    std::map<HWND, std::shared_ptr<TWindowEntry>> Windows;
    HWND Next = 0x10000; // above HWND_BROADCAST
    std::map<String, uint32_t> Registered;
    uint32_t NextMessage = 0xC000;
};

TWindowTable& Table() {
    static auto* table = new TWindowTable; // outlives threads that still post at process end
    return *table;
}

// Answers a shared reference, so the entry stays valid after the lock is released even if the
// window is removed meanwhile.
std::shared_ptr<TWindowEntry> Find(HWND wnd) {
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.Lock);
    auto it = t.Windows.find(wnd);
    return it == t.Windows.end() ? nullptr : it->second;
}

// Alive is tested at delivery, not when the message is queued: that is how messages already
// waiting for a removed window come to nothing. Without a method the result stays 0.
LRESULT Deliver(TWindowEntry& entry, TMessage& msg) {
    if (entry.Alive && entry.Method) entry.Method(msg);
    return msg.Result;
}

// The queued block owns the entry and its own copy of the message, so Data is released when the
// queue destroys the block, whether or not the method ran.
void PostTo(const std::shared_ptr<TWindowEntry>& entry, TMessage msg) {
    entry->Queue->Post([entry, msg]() mutable { Deliver(*entry, msg); });
}
} // namespace

HWND AllocateObjectWindow(const TWndMethod& Method) {
    auto entry = std::make_shared<TWindowEntry>();
    entry->Queue = TThreadQueue::Current();
    entry->Method = Method;
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.Lock);
    HWND wnd = t.Next++;
    t.Windows[wnd] = std::move(entry);
    return wnd;
}

void DeallocateObjectWindow(HWND Wnd) {
    std::shared_ptr<TWindowEntry> entry;
    {
        auto& t = Table();
        std::lock_guard<std::mutex> g(t.Lock);
        auto it = t.Windows.find(Wnd);
        if (it == t.Windows.end()) return;
        entry = it->second;
        t.Windows.erase(it);
    }
    // Cleared outside the table's lock, with no lock of its own; this relies on the caller being
    // the owner thread, where Deliver reads it.
    entry->Alive = false;
}

bool IsWindow(HWND Wnd) {
    return Find(Wnd) != nullptr;
}

bool PostMessage(HWND Wnd, uint32_t Msg, WPARAM W, LPARAM L, std::shared_ptr<void> Data) {
    TMessage msg{Msg, W, L, 0, std::move(Data)};
    if (Wnd == HWND_BROADCAST) {
        // The entries are copied first, so that no queue is entered while the table is locked. The
        // copies of the message share one Data block.
        std::vector<std::shared_ptr<TWindowEntry>> all;
        {
            auto& t = Table();
            std::lock_guard<std::mutex> g(t.Lock);
            for (auto& [h, e] : t.Windows)
                all.push_back(e);
        }
        for (auto& e : all)
            PostTo(e, msg);
        return true;
    }
    auto entry = Find(Wnd);
    if (!entry) return false;
    PostTo(entry, std::move(msg));
    return true;
}

LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM W, LPARAM L) {
    auto entry = Find(Wnd);
    if (!entry) return 0;
    TMessage msg{Msg, W, L, 0, nullptr};
    // Queueing to itself would leave this thread waiting for its own queue, so the method is
    // called directly.
    if (entry->Queue == TThreadQueue::Current()) return Deliver(*entry, msg);
    if (entry->Queue->IsOwnerThread()) return 0; // the owner ended and the system reused its id
    // Tells two sources of EThread apart: raised before the block ran, it means the queue couldn't
    // deliver and the answer is 0; raised after, it is the method's own and goes on to the caller.
    bool ran = false;
    try {
        entry->Queue->Send([&] {
            ran = true;
            Deliver(*entry, msg);
        });
    } catch (const EThread&) {
        if (ran) throw;
        return 0; // the owner thread has ended
    }
    return msg.Result;
}

uint32_t RegisterWindowMessage(const String& Name) {
    auto& t = Table();
    const String key = UpperCase(Name);
    std::lock_guard<std::mutex> g(t.Lock);
    auto it = t.Registered.find(key);
    if (it != t.Registered.end()) return it->second;
    // The range 0xC000 to 0xFFFF holds 16384 names. Past that a new name gets 0, while known names
    // keep their numbers.
    if (t.NextMessage > 0xFFFF) return 0;
    return t.Registered[key] = t.NextMessage++;
}
