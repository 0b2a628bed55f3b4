// The conference client's process-wide registry of numbered application events: handlers registered for
// an event id, for one DN or for every DN (the empty DN), called by NotifyEvent outside the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/Threads.h"

using TDispatchedEvent = TDelegate<void(TObject* Sender, const String& lNotifyDN)>;

// The application events (the DN each one carries is in the comment).
inline constexpr int32_t cEventMainFormClosing = 1;          // none
inline constexpr int32_t cEventConferenceClosed = 2;         // none
inline constexpr int32_t cEventVideoAdded = 100;             // user
inline constexpr int32_t cEventVideoRemoved = 101;           // user
inline constexpr int32_t cEventVideoStyleChanged = 110;      // none
inline constexpr int32_t cEventMainVideoUserChanged = 111;   // none
inline constexpr int32_t cEventVideoDockChanged = 112;       // user
inline constexpr int32_t cEventVideoUserCNChanged = 113;     // user
inline constexpr int32_t cEventChatUnreadChanged = 200;      // chat
inline constexpr int32_t cEventChatViewCreated = 201;        // chat
inline constexpr int32_t cEventFilesChanged = 300;           // none
inline constexpr int32_t cEventFileAdded = 301;              // file
inline constexpr int32_t cEventRaiseHandChanged = 400;       // none (one raiser: user)
inline constexpr int32_t cEventRaiseHandAdded = 401;         // user
inline constexpr int32_t cEventWaitingRoomChanged = 410;     // none
inline constexpr int32_t cEventWaitingUserAdded = 411;       // user
inline constexpr int32_t cEventFullScreenOn = 500;           // none
inline constexpr int32_t cEventFullScreenOff = 501;          // none
inline constexpr int32_t cEventSharePageChanged = 600;       // none
inline constexpr int32_t cEventConfiguratorSoundEnded = 900; // none
inline constexpr int32_t cEventUserAdded = 1000;             // none

class TEventDispatcher : public TObject {
  public:
    TEventDispatcher() = default;
    ~TEventDispatcher() override;
    TEventDispatcher(const TEventDispatcher&) = delete;
    TEventDispatcher& operator=(const TEventDispatcher&) = delete;

    // Appends lEvent to the list of (lKey, lRegisterDN) unless it is there; the empty DN stands for every DN.
    // An unassigned lEvent is ignored.
    void RegisterEvent(int32_t lKey, const TDispatchedEvent& lEvent, const String& lRegisterDN = String());
    // Removes lEvent from every DN of lKey. When that leaves no registration at all, the singleton frees
    // itself: the caller must not touch the dispatcher afterwards.
    void UnRegisterEvent(int32_t lKey, const TDispatchedEvent& lEvent);
    // Calls every handler of lKey for lNotifyDN (an empty lNotifyDN: every DN of lKey), each once, on the
    // calling thread, after the lock is released. A handler's exception leaves here; later ones are skipped.
    void NotifyEvent(TObject* Sender, int32_t lKey, const String& lNotifyDN = String());

    bool IsEmpty() const;

  private:
    // A registration. Alive turns false when it is removed, so a delivery under way skips a handler that
    // an earlier handler of the same delivery unregistered (typically by freeing its object).
    struct TEntry {
        TDispatchedEvent Event;
        std::shared_ptr<std::atomic<bool>> Alive;
    };
    using TDNLists = std::map<String, std::vector<TEntry>>;

    // Any thread, under FLock: event id -> registration DN -> handlers in registration order.
    mutable TCriticalSection FLock;
    std::map<int32_t, TDNLists> FEvents VX_GUARDED_BY(FLock);
};

// The singleton, made when none exists (also after the last registration freed the previous one).
TEventDispatcher* EventDispatcher();
// Whether the singleton exists now.
bool HasEventDispatcher();
