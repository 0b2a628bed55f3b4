// The session's commands and the queue threads that carry them: two first-in first-out lists (priority and
// normal) under one lock, a wake event, and the priority command ids.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/rtl/Threads.h"

// Values an owner attaches to an outgoing command to count or remove it later; never sent.
struct TTCPCommandValues {
    String FStringValue;
    int32_t FIntegerValue = 0;
    bool FBooleanValue = false;
};

class TTCPCommand : public TObject {
  public:
    TTCPCommand(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues, bool lPriority)
        : FData(lData), FCommand(lCommand), FValues(lValues), FPriority(lPriority) {}
    TTCPCommand(TBytes&& lData, uint16_t lCommand, const TTCPCommandValues& lValues = {}, bool lPriority = false)
        : FData(std::move(lData)), FCommand(lCommand), FValues(lValues), FPriority(lPriority) {}
    const TBytes& GetData() const { return FData; }
    TBytes& Data() { return FData; }
    void SetData(const TBytes& v) { FData = v; }
    uint16_t GetCommand() const { return FCommand; }
    const TTCPCommandValues& GetValues() const { return FValues; }
    bool GetPriority() const { return FPriority; }

  private:
    TBytes FData;
    uint16_t FCommand = 0;
    TTCPCommandValues FValues;
    bool FPriority = false;
};
using TTCPCommandPtr = std::unique_ptr<TTCPCommand>;
using TTCPCommandFunc = std::function<bool(const TTCPCommand&)>;
// A predicate argument: chosen over the Boolean overloads, to which a lambda would also convert. The
// function type itself is left to the overloads that take it, which the templates call.
template <class F>
concept TTCPCommandPredicate =
    std::is_invocable_r_v<bool, F&, const TTCPCommand&> && !std::is_same_v<std::decay_t<F>, bool> &&
    !std::is_same_v<std::decay_t<F>, TTCPCommandFunc>;

// Waits on a wake event the way every loop of the session layer does: up to lTimeout ms, then resets it.
// False when the time ran out.
bool WaitWakeEvent(TEvent& lEvent, uint32_t lTimeout);

// A thread with a command list: any thread adds, counts and clears, the queue's own thread takes.
class TTCPCommandQueue : public TThread {
  public:
    TTCPCommandQueue();
    // Waits up to 5,000 ms for the thread's end, then frees the queued commands.
    ~TTCPCommandQueue() override;

    void Add(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues);
    void Add(const TBytes& lData, uint16_t lCommand) { Add(lData, lCommand, TTCPCommandValues{}); }
    void Add(const TBytes& lData) { Add(lData, 0, TTCPCommandValues{}); }
    // Takes over the caller's bytes (no copy).
    void Add(TBytes&& lData, uint16_t lCommand, const TTCPCommandValues& lValues);
    // Takes over a received command (no copy of its bytes).
    void Add(TTCPCommandPtr lCommand);
    void AddPriority(uint16_t lCommand);
    void ClearPriority();
    bool IsPriority(uint16_t lCommand);

    bool GetNextCommand(TTCPCommandPtr& lTCPCommand, int& lRemain, bool lPriorityOnly);
    bool GetNextCommand(TTCPCommandPtr& lTCPCommand, bool lPriorityOnly);

    int Count();
    int Count(uint16_t lCommand);
    int Count(uint16_t lCommand, const String& lValue);
    int Count(uint16_t lCommand, const Char* lValue) { return Count(lCommand, String(lValue)); }
    int Count(uint16_t lCommand, int32_t lValue);
    int Count(uint16_t lCommand, bool lValue);
    int Count(uint16_t lCommand, const TTCPCommandFunc& lFunc) { return CountIf(lCommand, lFunc); }
    template <TTCPCommandPredicate F> int Count(uint16_t lCommand, F&& lFunc) {
        return CountIf(lCommand, TTCPCommandFunc(std::forward<F>(lFunc)));
    }
    int CountIf(uint16_t lCommand, const TTCPCommandFunc& lFunc);
    int64_t Size();
    void Clear();
    void Clear(uint16_t lCommand);
    void Clear(uint16_t lCommand, const String& lValue);
    void Clear(uint16_t lCommand, const Char* lValue) { Clear(lCommand, String(lValue)); }
    void Clear(uint16_t lCommand, int32_t lValue);
    void Clear(uint16_t lCommand, bool lValue);
    void Clear(uint16_t lCommand, const TTCPCommandFunc& lFunc) { ClearIf(lCommand, lFunc); }
    template <TTCPCommandPredicate F> void Clear(uint16_t lCommand, F&& lFunc) {
        ClearIf(lCommand, TTCPCommandFunc(std::forward<F>(lFunc)));
    }
    void ClearIf(uint16_t lCommand, const TTCPCommandFunc& lFunc);
    // Of the commands of that id that lFunc takes, drops those older than the newest one lMark also takes
    // (a newer command that stands on its own makes them useless). Answers how many went.
    int ClearBeforeNewest(uint16_t lCommand, const TTCPCommandFunc& lFunc, const TTCPCommandFunc& lMark);
    bool Exist(uint16_t lCommand);

    void SetEvent() { FWakeEvent.SetEvent(); }
    bool WaitForThreadFinished(uint32_t lTimeout);

    // Payload buffers of handled commands, kept for the next large ones: the allocator would otherwise hand
    // their pages back and the next command would fault them in again. As many are kept as a burst of large
    // commands in flight needs, up to a bound of bytes. Any thread.
    void Recycle(TBytes&& lBytes);
    // An empty buffer with room for lSize bytes, a kept one when there is one.
    TBytes TakeSpare(size_t lSize);
    // Hands the kept buffers back to the allocator (the queue has been idle).
    void ReleaseSpares();
    // Whether buffers are kept: only then does an idle queue thread need to wake to hand them back.
    bool HasSpares();

  protected:
    void TerminatedSet() override { FWakeEvent.SetEvent(); }
    void DoTerminate() override { FTerminateEvent.SetEvent(); }
    bool WaitWake(uint32_t lTimeout) { return WaitWakeEvent(FWakeEvent, lTimeout); }

  private:
    int CountWhere(const std::function<bool(const TTCPCommand&)>& lMatch);
    void ClearWhere(const std::function<bool(const TTCPCommand&)>& lMatch);
    void Append(TTCPCommandPtr lCommand);

    // Any thread: owners add, count and clear; the queue's thread takes.
    TCriticalSection FListLock;
    std::deque<TTCPCommandPtr> FLists[2] VX_GUARDED_BY(FListLock); // 0: priority, 1: normal
    TCriticalSection FPriorityLock;
    std::vector<uint16_t> FPriorityIds VX_GUARDED_BY(FPriorityLock);
    TEvent FWakeEvent{true, false};      // the queue's thread waits on it
    TEvent FTerminateEvent{true, false}; // set when Execute has ended
    TCriticalSection FSpareLock;
    std::vector<TBytes> FSpares VX_GUARDED_BY(FSpareLock);
    size_t FSpareBytes VX_GUARDED_BY(FSpareLock) = 0;
};
