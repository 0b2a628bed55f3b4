// Keep-alive (command 150) and its round-trip statistics, QoS, socket and server buffers, step reports
// (121), and the status and proxy-debug requests.
#include <cmath>
#include <limits>

#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "common/vxRecordFields.h"
#include "conference/vxConference.h"
#include "net/vxSocketCommon.Win.h"

namespace {

// Keeps the sessions alive and measures their round trips, and sends the small requests for
// buffers, steps, status and proxy debugging. A thread calls SendKeepAlive at each interval, which
// puts a stopwatch reading into the command; when the reading comes back, InKeepAlive subtracts it
// from the current one and adds the result to the statistics of that session type. The ping
// readings are taken from those statistics. QoS choices and buffer sizes are remembered in the
// engine, and record bodies are built from the field tables below.
template <class R, size_t N> std::span<const TvxRecordField<R>> Table(const TvxRecordField<R> (&lFields)[N]) {
    return lFields;
}

constexpr uint16_t cKeepAlive = 150;
constexpr uint16_t cStep = 121;
constexpr uint16_t cServerBuffer = 152;
constexpr uint16_t cStatus = 3900;
constexpr uint16_t cProxyDebugInfo = 2302;

struct TStamp {
    int32_t FHigh = 0;
    int32_t FLow = 0;
};
const TvxRecordField<TStamp> cStampFields[] = {
    VxField<fkInteger, &TStamp::FHigh>(501),
    VxField<fkInteger, &TStamp::FLow>(502),
};

TBytes StampData(int64_t lStamp) {
    // Splits the stamp into two 32-bit fields: 0x100000002 becomes high 1 and low 2. A low half of
    // 0xFFFFFFFF is stored as -1, which StampFrom has to undo.
    const TStamp s{int32_t(uint64_t(lStamp) >> 32), int32_t(uint32_t(uint64_t(lStamp)))};
    return RecordToData(Table(cStampFields), s);
}

int64_t StampFrom(const TBytes& lData) {
    TStamp s;
    RecordFromData(Table(cStampFields), s, lData);
    // The low half goes through uint32_t before it is widened. With high 1 and low -1 this gives
    // 0x1FFFFFFFF; widening the -1 directly would set all upper bits and destroy the high half.
    return int64_t((uint64_t(uint32_t(s.FHigh)) << 32) | uint32_t(s.FLow));
}

struct TStepReport {
    int32_t FStep = 0;
    String FDetails;
    TBytes FExceptionLog;
};
const TvxRecordField<TStepReport> cStepFields[] = {
    VxField<fkInteger, &TStepReport::FStep>(200),
    VxField<fkText, &TStepReport::FDetails>(201),
    VxField<fkBytes, &TStepReport::FExceptionLog>(202),
};

struct TServerBufferRequest {
    int32_t FSize = 0;
};
const TvxRecordField<TServerBufferRequest> cServerBufferFields[] = {
    VxField<fkInteger, &TServerBufferRequest::FSize>(510),
};

} // namespace

// ---------------------------------------------------------------- keep-alive thread

TTCPPing::TTCPPing(TvxConference& lParent) : FParent(lParent) {
    Start();
}

TTCPPing::~TTCPPing() {
    // The thread uses FParent and this object's members, so it has to be finished before they go
    // away.
    Terminate();
    WaitFor();
}

void TTCPPing::SetInterval(uint32_t v) {
    FInterval = v;
    // Cuts the current wait short, so the new interval counts from the last keep-alive at once and
    // not only after the old one has run out.
    FWake.SetEvent();
}

void TTCPPing::SetEnabled(bool v) {
    FEnabled = v;
    FWake.SetEvent();
}

void TTCPPing::Execute() {
    NameThreadForDebugging(u"TCP Ping Thread");
    try {
        using TClock = std::chrono::steady_clock;
        // Lets the first keep-alive go out without waiting, since last holds no real time yet.
        // After a pause last is kept, so an overdue keep-alive is sent immediately on enabling.
        bool first = true;
        TClock::time_point last;
        while (!Terminated()) {
            if (!FEnabled) {
                // Enabling, a new interval and the end set the event.
                FWake.WaitFor(INFINITE);
                FWake.ResetEvent();
                continue;
            }
            // Whole seconds, as the interval is counted.
            const auto due = last + std::chrono::seconds(FInterval / 1000);
            const auto now = TClock::now();
            if (!first && now < due) {
                // Rounded up, because 0.4 ms left would otherwise become a wait of 0 and the loop
                // would spin until the time is due. After any wake-up the loop checks everything
                // again, so the reason for waking does not matter.
                FWake.WaitFor(uint32_t(std::chrono::ceil<std::chrono::milliseconds>(due - now).count()));
                FWake.ResetEvent();
                continue;
            }
            first = false;
            last = now;
            FParent.SendKeepAlive();
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Execute");
    }
}

void TvxConference::SendKeepAlive() {
    // One reading serves all three sessions, so their round trips are measured from the same
    // start.
    const TBytes data = StampData(StopwatchStamp());
    for (TSessionType t : {tcpData, tcpVideo, tcpAudio})
        WithActive(t, [&](TvxTCPSession& s) {
            if (s.GetConnected()) s.OutDataNow(data, cKeepAlive);
        });
}

int64_t TvxConference::StopwatchStamp() const {
    return int64_t(QueryPerformanceCounter64() - FStopwatchStart);
}

void TvxConference::InKeepAlive(TvxTCPSession& lSession, const TBytes& lData) {
    // Works only if the other side returns the stamp unchanged, as it is relative to this engine's
    // own start value.
    const int64_t elapsed = StopwatchStamp() - StampFrom(lData);
    // Ticks to milliseconds: at 10,000,000 ticks a second, 25,000 ticks are 2.5 ms, which the
    // default rounding to even makes 2.
    const double ms = std::nearbyint(double(elapsed) * 1000.0 / double(cStopwatchFrequency));
    // Limited before the cast, because converting a double outside the range of int32_t is
    // undefined; a negative time counts as 0.
    const int32_t rtt = ms < 0 ? 0 : ms > 2147483647.0 ? 2147483647 : int32_t(ms);
    FPings[lSession.GetSessionType()].Add(rtt);
}

// ---------------------------------------------------------------- readings

int32_t TvxConference::GetAveragePing(int32_t lCount) {
    return FPings[tcpData].CalculateAverage(lCount);
}

std::vector<int32_t> TvxConference::GetPings() {
    return FPings[tcpData].GetPings();
}

void TvxConference::GetPingStatistics(TSessionType lSessionType, int32_t& lMean, int32_t& lStdDev) {
    lMean = FPings[lSessionType].FMean;
    lStdDev = FPings[lSessionType].FStdDev;
}

// ---------------------------------------------------------------- QoS and buffers

void TvxConference::EnableQos(TSessionType lSessionType, int32_t lTrafficType) {
    Guarded(this, u"EnableQos", [&] {
        if (lTrafficType < 0 || lTrafficType > QOSTrafficTypeControl) return;
        // Stored before the session is touched, so the choice is kept even if there is no active
        // session of that type. A traffic type out of range has already returned and leaves the
        // earlier choice as it was.
        FQos[lSessionType] = {true, lTrafficType};
        WithActive(lSessionType, [&](TvxTCPSession& s) { s.EnableQos(lTrafficType); });
    });
}

void TvxConference::EnableQos(int32_t lDataType, int32_t lAudioType, int32_t lVideoType) {
    EnableQos(tcpData, lDataType);
    EnableQos(tcpAudio, lAudioType);
    EnableQos(tcpVideo, lVideoType);
}

void TvxConference::DisableQos() {
    Guarded(this, u"DisableQos", [&] {
        for (TSessionType t : {tcpData, tcpAudio, tcpVideo}) {
            if (FQos[t].Enabled) WithActive(t, [](TvxTCPSession& s) { s.DisableQos(); });
            FQos[t].Enabled = false;
        }
    });
}

void TvxConference::SetBuffer(int32_t lClientBufferSize, int32_t lServerBufferSize) {
    Guarded(this, u"SetBuffer", [&] {
        WithActive(tcpData, [&](TvxTCPSession& s) {
            // Without a connection nothing is sent or remembered, so the same sizes take effect
            // when the call is repeated after connecting.
            if (!s.GetConnected()) return;
            if (lClientBufferSize != FLastClientBufferSize) {
                SetSocketSendBufferSize(s.GetSocket(), lClientBufferSize);
                FLastClientBufferSize = lClientBufferSize;
            }
            if (lServerBufferSize != FLastServerBufferSize) {
                FLastServerBufferSize = lServerBufferSize;
                OutTCPBuffer(lServerBufferSize);
            }
        });
    });
}

void TvxConference::OutTCPBuffer(int32_t lData) {
    Guarded(this, u"OutTCPBuffer", [&] {
        const TServerBufferRequest r{lData};
        OutData(RecordToData(Table(cServerBufferFields), r), cServerBuffer, tcpData);
    });
}

void TvxConference::OutStep(int32_t lStep, const String& lDetails, const TBytes& lExceptionLog) {
    Guarded(this, u"OutStep", [&] {
        const TStepReport r{lStep, lDetails, lExceptionLog};
        OutData(RecordToData(Table(cStepFields), r), cStep, tcpData);
    });
}

void TvxConference::GetStatus(const TStatusEvent& lCallback) {
    Guarded(this, u"GetStatus", [&] {
        // The callback replaces the handler for later answers too; an empty one keeps the handler
        // already set.
        if (lCallback) OnStatus = lCallback;
        OutData(StampData(StopwatchStamp()), cStatus, tcpData);
    });
}

void TvxConference::GetProxyDebugInfo(const TProxyDebugInfoEvent& lCallback) {
    Guarded(this, u"GetProxyDebugInfo", [&] {
        if (lCallback) {
            // The lock covers only the handler's replacement and is released before the request is
            // sent.
            TLockGuard g(FProxyDebugInfoLock);
            OnProxyDebugInfo = lCallback;
        }
        OutData(TBytes{}, cProxyDebugInfo, tcpData);
    });
}

// ---------------------------------------------------------------- send rates and the bandwidth test

namespace {

int32_t Clamped(int64_t lBps) {
    // Caps large rates instead of letting them wrap: 3,000,000,000 becomes 2,147,483,647.
    return int32_t(std::min<int64_t>(lBps, std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t TvxConference::GetBitsPerSecond(int32_t lSeconds) {
    return Guarded(this, u"GetBitsPerSecond", int32_t(0), [&] {
        // Added up in 64 bits, so the three rates cannot overflow before the cap is applied.
        int64_t sum = 0;
        for (TSessionType t : {tcpData, tcpAudio, tcpVideo})
            WithActive(t, [&](TvxTCPSession& s) { sum += s.GetBitsPerSecond(lSeconds); });
        return Clamped(sum);
    });
}

int32_t TvxConference::GetBitsPerSecond(int32_t lSeconds, uint16_t lCommand) {
    return Guarded(this, u"GetBitsPerSecond", int32_t(0), [&] {
        // Picks the session that carries the command: 1100 is looked up on audio, 1200 and 1223 on
        // video, any other on data.
        const TSessionType type = lCommand == 1100                       ? tcpAudio
                                  : lCommand == 1200 || lCommand == 1223 ? tcpVideo
                                                                         : tcpData;
        int64_t bps = 0;
        WithActive(type, [&](TvxTCPSession& s) { bps = s.GetBitsPerSecond(lSeconds, lCommand); });
        return Clamped(bps);
    });
}

void TvxConference::SetTest(bool lEnable) {
    WithActive(tcpData, [&](TvxTCPSession& s) { s.SetTest(lEnable); });
}

bool TvxConference::GetTest() {
    // Stays false if there is no active data session to ask.
    bool on = false;
    WithActive(tcpData, [&](TvxTCPSession& s) { on = s.GetTest(); });
    return on;
}

void TvxConference::SetRemoteTest(bool lEnable) {
    WithActive(tcpData, [&](TvxTCPSession& s) { s.SetRemoteTest(lEnable); });
}

int32_t TvxConference::GetRemoteTestBitsPerSecond() {
    int32_t bps = 0;
    WithActive(tcpData, [&](TvxTCPSession& s) { bps = s.GetRemoteTestBitsPerSecond(); });
    return bps;
}
