/*
 * Sends echo requests from a thread of its own and reports the answers through counts, texts and
 * two events. The setters store atomics, or texts and handlers under FLock, and those that change
 * the thread's waiting set FWake. Execute waits until a request is due and calls PingOnce, which
 * records the answer and passes the event to Raise. Raise runs it on the ping thread or through
 * Synchronize, and the handler is called with FLock released.
 */
#include "client/logic/vxSocketPing.h"

#include <chrono>

#include "common/vxLog.h"
#include "platform/socket/IcmpEcho.h"

namespace {

using TSteady = std::chrono::steady_clock;

} // namespace

TvxPing::TvxPing() = default;

TvxPing::~TvxPing() {
    Guarded(this, u"Destroy", [&] {
        {
            // The handlers go first, so an event raised while the thread is ending finds nothing
            // to call.
            TLockGuard g(FLock);
            FOnPingResponse = nullptr;
            FOnPingError = nullptr;
        }
        FEnabled = false;
        Terminate();
        // A thread that was never enabled has not run, so there is nothing to wait for. Otherwise
        // the wait lasts until a request in progress has finished.
        if (Started()) WaitFor();
    });
}

void TvxPing::SetEnabled(bool v) {
    Guarded(this, u"SetEnabled", [&] {
        FEnabled = v;
        // The thread is started once, at the first enabling. Disabling leaves it waiting on FWake,
        // ready to be enabled again.
        if (v && !Started()) Start();
        FWake.SetEvent();
    });
}

String TvxPing::GetHost() const {
    TLockGuard g(FLock);
    return FHost;
}

void TvxPing::SetHost(const String& v) {
    Guarded(this, u"SetHost", [&] {
        {
            TLockGuard g(FLock);
            FHost = v;
            // The old texts go together with the old host, under one lock, so no reader sees the
            // new host beside the last router's name.
            FLastReplyFrom.clear();
            FLastReplyFromName.clear();
            FLastErrorDescription.clear();
        }
        FReplies = 0;
        FErrors = 0;
        FLastMS = 0;
        // Waking does not send at once: Execute works out the remaining wait again, so the new
        // host gets its first request when the interval has passed.
        FWake.SetEvent();
    });
}

void TvxPing::SetInterval(uint32_t v) {
    FInterval = v;
    // The wait in progress is measured again: 3000 ms into an interval of 10000, a change to 1000
    // makes the next request due at once.
    FWake.SetEvent();
}

String TvxPing::GetLastReplyFrom() const {
    TLockGuard g(FLock);
    return FLastReplyFrom;
}

String TvxPing::GetLastReplyFromName() const {
    TLockGuard g(FLock);
    return FLastReplyFromName;
}

String TvxPing::GetLastErrorDescription() const {
    TLockGuard g(FLock);
    return FLastErrorDescription;
}

void TvxPing::Reset() {
    FReplies = 0;
    FErrors = 0;
}

void TvxPing::SetOnPingResponse(TPingResponseEvent v) {
    TLockGuard g(FLock);
    FOnPingResponse = std::move(v);
}

void TvxPing::SetOnPingError(TPingErrorEvent v) {
    TLockGuard g(FLock);
    FOnPingError = std::move(v);
}

String TvxPing::ResolveName(const String& lHost) {
    return GuardedRoutine(u"ResolveName", String(), [&] { return UTF8Decode(ResolveIPv4(UTF8Encode(lHost))); });
}

String TvxPing::ResolveIPToName(const String& lAddress) {
    return GuardedRoutine(u"ResolveIPToName", String(),
                          [&] { return UTF8Decode(ResolveIPv4ToName(UTF8Encode(lAddress))); });
}

bool TvxPing::Permitted(String& lReason) {
    std::string reason;
    const bool permitted = IcmpEchoPermitted(reason);
    lReason = UTF8Decode(reason);
    return permitted;
}

void TvxPing::Execute() {
    Guarded(this, u"Execute", [&] {
        NameThreadForDebugging(u"Ping Thread");
        TIcmpEchoSocket socket;
        // A start one day in the past makes the first request due immediately for intervals
        // shorter than a day.
        TSteady::time_point last = TSteady::now() - std::chrono::hours(24);
        while (!Terminated()) {
            if (!FEnabled) {
                // Enabling and the end set the event.
                FWake.WaitFor(INFINITE);
                continue;
            }
            const auto interval = std::chrono::milliseconds(FInterval.load());
            const auto since = TSteady::now() - last;
            if (since <= interval) {
                // The cast drops fractions, so 0.4 ms left would become a wait of 0 and the loop
                // would spin. Adding 1 makes it 1 ms. An early wake only leads to another
                // calculation.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(interval - since).count() + 1;
                FWake.WaitFor(uint32_t(left));
                continue;
            }
            std::string reason;
            if (socket.Open(reason)) {
                PingOnce(socket);
            } else {
                TLockGuard g(FLock);
                // A socket that does not open leaves its reason as the last error but raises no
                // event and counts no error. The next try comes after a full interval.
                FLastErrorDescription = UTF8Decode(reason);
            }
            // The interval runs from the end of one request to the start of the next.
            last = TSteady::now();
        }
    });
    // Comes after the loop, so GetClosed answers true only when no more requests will be sent.
    FClosed = true;
}

void TvxPing::PingOnce(TIcmpEchoSocket& lSocket) {
    const std::string address = ResolveIPv4(UTF8Encode(GetHost()));
    // The host is resolved for each request, and a name without an address ends the round with no
    // count and no event.
    if (address.empty()) return;
    const TIcmpEchoResult r = lSocket.Send(address, FTTL.load(), FTimeout.load());
    switch (r.Answer) {
    case TIcmpAnswer::EchoReply:
    case TIcmpAnswer::TimeExceeded: {
        ++FReplies;
        bool hasEvent;
        String from = UTF8Decode(r.From), name;
        {
            TLockGuard g(FLock);
            hasEvent = bool(FOnPingResponse);
            // The stored name is kept as the starting value and stays valid while the same address
            // answers.
            name = FLastReplyFromName;
            if (hasEvent) FLastMS = r.RoundTripMs;
        }
        // Without a response handler only the reply count moves; the last round trip and reply
        // texts stay as they were.
        if (!hasEvent) return;
        // The name is looked up only when another router answers, so a steady route costs no resolver calls.
        // The target itself needs no lookup: lookups run one at a time and may wait for a distant resolver.
        if (from != GetLastReplyFrom()) name = from == GetHost() ? from : ResolveIPToName(from);
        {
            TLockGuard g(FLock);
            FLastReplyFrom = from;
            FLastReplyFromName = name;
        }
        const int32_t ms = r.RoundTripMs;
        Raise([this, ms, name, from] { OnPingResponseEvent(ms, name, from); });
        break;
    }
    case TIcmpAnswer::Error: {
        ++FErrors;
        const String text = UTF8Decode(r.ErrorText);
        bool hasEvent;
        {
            TLockGuard g(FLock);
            // The text is stored whether or not a handler is set, so it can also be read by
            // polling.
            FLastErrorDescription = text;
            hasEvent = bool(FOnPingError);
        }
        if (hasEvent) Raise([this, text] { OnPingErrorEvent(text); });
        break;
    }
    case TIcmpAnswer::NoAnswer:
    case TIcmpAnswer::SendFailed:
        break;
    }
}

void TvxPing::Raise(const std::function<void()>& lCall) {
    // Read for each event, so a change applies from the next one. Synchronize waits for the main
    // thread, so a slow handler also delays the next request.
    if (FSynchronization)
        Synchronize(lCall);
    else
        lCall();
}

void TvxPing::OnPingResponseEvent(int32_t lMS, const String& lName, const String& lFrom) {
    Guarded(this, u"OnPingResponseEvent", [&] {
        TPingResponseEvent e;
        {
            TLockGuard g(FLock);
            // The handler is read again here because it may have been cleared since PingOnce
            // looked. Calling a copy after the lock is released keeps a slow handler from blocking
            // the getters and setters.
            e = FOnPingResponse;
        }
        if (e) e(this, lMS, lName, lFrom);
    });
}

void TvxPing::OnPingErrorEvent(const String& lText) {
    Guarded(this, u"OnPingErrorEvent", [&] {
        TPingErrorEvent e;
        {
            TLockGuard g(FLock);
            e = FOnPingError;
        }
        if (e) e(this, lText);
    });
}
