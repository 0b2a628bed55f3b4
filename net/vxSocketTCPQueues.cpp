// Command queues of the session layer.
#include "net/vxSocketTCPQueues.h"

#include <algorithm>

#include "common/vxLog.h"

// Holds commands for a session thread in two lists, FLists[0] for priority commands and FLists[1]
// for the others, and wakes the consumer when one arrives. The Add overloads end in Append, which
// picks the list and sets FWakeEvent; GetNextCommand takes from the front, priority first.
// Counting and clearing by value or predicate go through CountWhere and ClearWhere. FListLock,
// FPriorityLock and FSpareLock guard the lists, the priority ids and the recycled buffers, and no
// method here holds two of them at once. Recycle and TakeSpare pass large buffers from finished
// commands to new ones.
bool WaitWakeEvent(TEvent& lEvent, uint32_t lTimeout) {
    const TWaitResult r = lEvent.WaitFor(lTimeout);
    // The pause keeps a caller that loops on this wait from spinning when the wait returns at once
    // with some other result.
    if (r != wrSignaled && r != wrTimeout) Sleep(5);
    lEvent.ResetEvent();
    // Only a timeout gives false; other results count as a wake. One wake may stand for several
    // Append calls, so the caller should empty the queue rather than take one command.
    return r != wrTimeout;
}

TTCPCommandQueue::TTCPCommandQueue() = default;

TTCPCommandQueue::~TTCPCommandQueue() {
    if (Started()) {
        Terminate();
        // Gives a started thread a bounded time to finish before the lists it reads are emptied.
        FTerminateEvent.WaitFor(5000);
    }
    TLockGuard g(FListLock);
    FLists[0].clear();
    FLists[1].clear();
}

void TTCPCommandQueue::Append(TTCPCommandPtr lCommand) {
    {
        TLockGuard g(FListLock);
        FLists[lCommand->GetPriority() ? 0 : 1].push_back(std::move(lCommand));
    }
    // Set after the push, so the woken thread finds the command, and outside the lock, so it does
    // not run straight into FListLock.
    FWakeEvent.SetEvent();
}

void TTCPCommandQueue::Add(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues) {
    Guarded(this, u"Add", [&] {
        // Priority is decided when the command is added; later calls to AddPriority or
        // ClearPriority do not move commands already queued.
        const bool priority = IsPriority(lCommand);
        // Large payloads are copied into a recycled buffer when one fits, which avoids an
        // allocation.
        TBytes data = TakeSpare(lData.size());
        data.assign(lData.begin(), lData.end());
        Append(std::make_unique<TTCPCommand>(std::move(data), lCommand, lValues, priority));
    });
}

void TTCPCommandQueue::Add(TBytes&& lData, uint16_t lCommand, const TTCPCommandValues& lValues) {
    Guarded(this, u"Add", [&] {
        const bool priority = IsPriority(lCommand);
        Append(std::make_unique<TTCPCommand>(std::move(lData), lCommand, lValues, priority));
    });
}

// Takes a ready-made command and trusts its own GetPriority(); the registered priority ids are not
// consulted.
void TTCPCommandQueue::Add(TTCPCommandPtr lCommand) {
    Guarded(this, u"Add", [&] { Append(std::move(lCommand)); });
}

void TTCPCommandQueue::AddPriority(uint16_t lCommand) {
    TLockGuard g(FPriorityLock);
    if (std::find(FPriorityIds.begin(), FPriorityIds.end(), lCommand) == FPriorityIds.end())
        FPriorityIds.push_back(lCommand);
}

void TTCPCommandQueue::ClearPriority() {
    TLockGuard g(FPriorityLock);
    FPriorityIds.clear();
}

bool TTCPCommandQueue::IsPriority(uint16_t lCommand) {
    TLockGuard g(FPriorityLock);
    return std::find(FPriorityIds.begin(), FPriorityIds.end(), lCommand) != FPriorityIds.end();
}

// lRemain counts both lists even with lPriorityOnly. With 2 priority and 3 ordinary commands
// waiting, a call returns a priority one and sets lRemain to 4; with only 3 ordinary ones, a
// priority-only call returns false and leaves 3.
bool TTCPCommandQueue::GetNextCommand(TTCPCommandPtr& lTCPCommand, int& lRemain, bool lPriorityOnly) {
    lTCPCommand.reset();
    lRemain = 0;
    return Guarded(this, u"GetNextCommand", false, [&] {
        TLockGuard g(FListLock);
        lRemain = int(FLists[0].size() + FLists[1].size());
        if (lRemain == 0) return false;
        for (int list = 0; list < (lPriorityOnly ? 1 : 2); ++list) {
            if (FLists[list].empty()) continue;
            lTCPCommand = std::move(FLists[list].front());
            FLists[list].pop_front();
            --lRemain;
            return true;
        }
        return false;
    });
}

bool TTCPCommandQueue::GetNextCommand(TTCPCommandPtr& lTCPCommand, bool lPriorityOnly) {
    int remain;
    return GetNextCommand(lTCPCommand, remain, lPriorityOnly);
}

// lMatch runs under FListLock, so a slow predicate holds up Append and GetNextCommand.
int TTCPCommandQueue::CountWhere(const std::function<bool(const TTCPCommand&)>& lMatch) {
    return Guarded(this, u"Count", 0, [&] {
        TLockGuard g(FListLock);
        int n = 0;
        for (const auto& list : FLists)
            for (const auto& c : list)
                n += lMatch(*c) ? 1 : 0;
        return n;
    });
}

void TTCPCommandQueue::ClearWhere(const std::function<bool(const TTCPCommand&)>& lMatch) {
    Guarded(this, u"Clear", [&] {
        TLockGuard g(FListLock);
        for (auto& list : FLists)
            for (size_t i = list.size(); i-- > 0;)
                if (lMatch(*list[i])) list.erase(list.begin() + std::ptrdiff_t(i));
    });
}

int TTCPCommandQueue::Count() {
    TLockGuard g(FListLock);
    return int(FLists[0].size() + FLists[1].size());
}

int TTCPCommandQueue::Count(uint16_t lCommand) {
    return CountWhere([&](const TTCPCommand& c) { return c.GetCommand() == lCommand; });
}

int TTCPCommandQueue::Count(uint16_t lCommand, const String& lValue) {
    return CountWhere(
        [&](const TTCPCommand& c) { return c.GetCommand() == lCommand && c.GetValues().FStringValue == lValue; });
}

// The type of lValue selects the field compared, so an int32_t 1 and a bool true ask different
// questions.
int TTCPCommandQueue::Count(uint16_t lCommand, int32_t lValue) {
    return CountWhere(
        [&](const TTCPCommand& c) { return c.GetCommand() == lCommand && c.GetValues().FIntegerValue == lValue; });
}

int TTCPCommandQueue::Count(uint16_t lCommand, bool lValue) {
    return CountWhere(
        [&](const TTCPCommand& c) { return c.GetCommand() == lCommand && c.GetValues().FBooleanValue == lValue; });
}

// An empty lFunc accepts every command with this id, the same as Count(lCommand).
int TTCPCommandQueue::CountIf(uint16_t lCommand, const TTCPCommandFunc& lFunc) {
    return CountWhere([&](const TTCPCommand& c) { return c.GetCommand() == lCommand && (!lFunc || lFunc(c)); });
}

// Adds up the payload bytes waiting, not the number of commands.
int64_t TTCPCommandQueue::Size() {
    TLockGuard g(FListLock);
    int64_t n = 0;
    for (const auto& list : FLists)
        for (const auto& c : list)
            n += int64_t(c->GetData().size());
    return n;
}

void TTCPCommandQueue::Clear() {
    TLockGuard g(FListLock);
    FLists[0].clear();
    FLists[1].clear();
}

void TTCPCommandQueue::Clear(uint16_t lCommand) {
    ClearWhere([&](const TTCPCommand& c) { return c.GetCommand() == lCommand; });
}

void TTCPCommandQueue::Clear(uint16_t lCommand, const String& lValue) {
    ClearWhere(
        [&](const TTCPCommand& c) { return c.GetCommand() == lCommand && c.GetValues().FStringValue == lValue; });
}

void TTCPCommandQueue::Clear(uint16_t lCommand, int32_t lValue) {
    ClearWhere(
        [&](const TTCPCommand& c) { return c.GetCommand() == lCommand && c.GetValues().FIntegerValue == lValue; });
}

void TTCPCommandQueue::Clear(uint16_t lCommand, bool lValue) {
    ClearWhere(
        [&](const TTCPCommand& c) { return c.GetCommand() == lCommand && c.GetValues().FBooleanValue == lValue; });
}

void TTCPCommandQueue::ClearIf(uint16_t lCommand, const TTCPCommandFunc& lFunc) {
    ClearWhere([&](const TTCPCommand& c) { return c.GetCommand() == lCommand && (!lFunc || lFunc(c)); });
}

// Drops commands made obsolete by a newer one. In each list it looks from the newest back for a
// matching command that lMark accepts, keeps it and everything newer, and erases older matches. Of
// A, B, C, D (oldest first) with lMark true for B and C, it keeps C and D and returns 2. lFunc may
// be empty; lMark must be callable.
int TTCPCommandQueue::ClearBeforeNewest(uint16_t lCommand, const TTCPCommandFunc& lFunc, const TTCPCommandFunc& lMark) {
    return Guarded(this, u"ClearBeforeNewest", 0, [&] {
        TLockGuard g(FListLock);
        int dropped = 0;
        for (auto& list : FLists) {
            // Starts afresh for each list, so a marked priority command does not drop anything
            // from the ordinary list.
            bool marked = false;
            for (size_t i = list.size(); i-- > 0;) {
                const TTCPCommand& c = *list[i];
                if (c.GetCommand() != lCommand || (lFunc && !lFunc(c))) continue;
                if (marked) {
                    list.erase(list.begin() + std::ptrdiff_t(i));
                    ++dropped;
                } else {
                    marked = lMark(c);
                }
            }
        }
        return dropped;
    });
}

bool TTCPCommandQueue::Exist(uint16_t lCommand) {
    return Count(lCommand) > 0;
}

namespace {
constexpr size_t cMinSpare = 16 * 1024;    // smaller buffers come cheaply from the allocator's caches
constexpr size_t cMaxSpare = 1 << 20;      // the largest command payload
// Leaves room for exactly two buffers of the largest size.
constexpr size_t cMaxSpareBytes = 2 << 20; // what a queue keeps at most
} // namespace

// Keeps a finished command's buffer for reuse. On an early return lBytes is not moved from, so its
// memory stays with the caller.
void TTCPCommandQueue::Recycle(TBytes&& lBytes) {
    const size_t capacity = lBytes.capacity();
    if (capacity < cMinSpare || capacity > cMaxSpare) return;
    TLockGuard g(FSpareLock);
    // Full: smaller kept buffers give way to a larger one.
    while (FSpareBytes + capacity > cMaxSpareBytes) {
        auto smallest = std::min_element(FSpares.begin(), FSpares.end(),
                                         [](const TBytes& a, const TBytes& b) { return a.capacity() < b.capacity(); });
        // Only strictly smaller buffers are given up. With 1 MiB and 512 KiB kept, a 768 KiB
        // buffer replaces the 512 KiB one, while another 512 KiB buffer simply joins them.
        if (smallest == FSpares.end() || smallest->capacity() >= capacity) return;
        FSpareBytes -= smallest->capacity();
        FSpares.erase(smallest);
    }
    FSpareBytes += capacity;
    FSpares.push_back(std::move(lBytes));
}

// Returns an empty vector, with capacity for lSize if a kept buffer fits and otherwise without any
// promise, so callers must still assign or resize.
TBytes TTCPCommandQueue::TakeSpare(size_t lSize) {
    TBytes spare;
    if (lSize >= cMinSpare && lSize <= cMaxSpare) {
        TLockGuard g(FSpareLock);
        // The most recently kept buffer that fits: the one most likely still in the cache.
        for (size_t i = FSpares.size(); i-- > 0;)
            if (FSpares[i].capacity() >= lSize) {
                spare = std::move(FSpares[i]);
                FSpares.erase(FSpares.begin() + std::ptrdiff_t(i));
                // The capacity moves along with the buffer, so this takes off exactly what Recycle
                // added.
                FSpareBytes -= spare.capacity();
                break;
            }
    }
    spare.clear();
    return spare;
}

void TTCPCommandQueue::ReleaseSpares() {
    // Declared before the guard and therefore destroyed after it, so the memory is freed once
    // FSpareLock is released.
    std::vector<TBytes> spares;
    TLockGuard g(FSpareLock);
    spares.swap(FSpares);
    FSpareBytes = 0;
}

bool TTCPCommandQueue::HasSpares() {
    TLockGuard g(FSpareLock);
    return !FSpares.empty();
}

bool TTCPCommandQueue::WaitForThreadFinished(uint32_t lTimeout) {
    // A thread that never ran or has already finished needs no wait; otherwise false means the
    // event was not signalled within lTimeout.
    if (!Started() || Finished()) return true;
    return FTerminateEvent.WaitFor(lTimeout) == wrSignaled;
}
