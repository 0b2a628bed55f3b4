// TvxPing: a thread ("Ping Thread") that sends ICMP echo requests to a host at an interval and raises a
// response event for every answer (an echo reply, or a router's time-to-live-exceeded answer) and an error
// event for every other ICMP error answer. Requests without an answer in time raise nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"

class TIcmpEchoSocket;

using TPingResponseEvent =
    TDelegate<void(TObject* Sender, int32_t lMS, const String& lReplyFromName, const String& lReplyFrom)>;
using TPingErrorEvent = TDelegate<void(TObject* Sender, const String& lErrorDescription)>;

class TvxPing : public TThread {
  public:
    static constexpr int32_t cDefaultTimeoutMs = 5000;

    // Made suspended: enabling it starts the thread.
    TvxPing();
    // Clears both events, disables, ends the thread.
    ~TvxPing() override;

    bool GetEnabled() const { return FEnabled.load(); }
    void SetEnabled(bool v);
    String GetHost() const;
    // Also forgets the counts, the last round trip and the last texts.
    void SetHost(const String& v);
    uint8_t GetTTL() const { return FTTL.load(); }
    void SetTTL(uint8_t v) { FTTL = v; }
    int32_t GetTimeout() const { return FTimeout.load(); }
    void SetTimeout(int32_t v) { FTimeout = v; }
    uint32_t GetInterval() const { return FInterval.load(); }
    void SetInterval(uint32_t v);
    int32_t GetReplies() const { return FReplies.load(); }
    int32_t GetErrors() const { return FErrors.load(); }
    int32_t GetLastMS() const { return FLastMS.load(); }
    String GetLastReplyFrom() const;
    String GetLastReplyFromName() const;
    String GetLastErrorDescription() const;
    bool GetSynchronization() const { return FSynchronization.load(); }
    void SetSynchronization(bool v) { FSynchronization = v; }
    bool GetClosed() const { return FClosed.load(); }
    void Reset();

    // Set on the main thread; with Synchronization the events run there too.
    void SetOnPingResponse(TPingResponseEvent v);
    void SetOnPingError(TPingErrorEvent v);

    // Host name to IPv4 address (an address passes through); empty on failure.
    static String ResolveName(const String& lHost);
    // Address to host name; empty on failure.
    static String ResolveIPToName(const String& lAddress);
    // Whether this process may send echo requests at all, with the reason when not.
    static bool Permitted(String& lReason);

  protected:
    void Execute() override;
    void TerminatedSet() override { FWake.SetEvent(); }

  private:
    void PingOnce(TIcmpEchoSocket& lSocket);
    void Raise(const std::function<void()>& lCall);
    void OnPingResponseEvent(int32_t lMS, const String& lName, const String& lFrom);
    void OnPingErrorEvent(const String& lText);

    std::atomic<bool> FEnabled{false};
    std::atomic<uint8_t> FTTL{0};
    std::atomic<int32_t> FTimeout{cDefaultTimeoutMs};
    std::atomic<uint32_t> FInterval{0};
    std::atomic<int32_t> FReplies{0};
    std::atomic<int32_t> FErrors{0};
    std::atomic<int32_t> FLastMS{0};
    std::atomic<bool> FSynchronization{false};
    std::atomic<bool> FClosed{false};
    // Wakes the thread for a change of state (enabled, host, interval, terminate).
    TEvent FWake{false, false};
    // Guards the texts and the events between the setters and the ping thread.
    mutable TCriticalSection FLock;
    String FHost VX_GUARDED_BY(FLock);
    String FLastReplyFrom VX_GUARDED_BY(FLock);
    String FLastReplyFromName VX_GUARDED_BY(FLock);
    String FLastErrorDescription VX_GUARDED_BY(FLock);
    TPingResponseEvent FOnPingResponse VX_GUARDED_BY(FLock);
    TPingErrorEvent FOnPingError VX_GUARDED_BY(FLock);
};
