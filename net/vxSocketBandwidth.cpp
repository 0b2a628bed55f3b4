// The bandwidth test: in test mode the writer floods the connection with filler commands and reports its
// send rate to the peer every 250 ms; commands 2 and 3 switch the other side's test mode.
#include <chrono>
#include <limits>

#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "net/vxSocketTCP.h"

namespace {

constexpr uint16_t cTestFiller = 1;
constexpr uint16_t cTestStart = 2;
constexpr uint16_t cTestStop = 3;
constexpr uint16_t cTestReport = 4;
constexpr int32_t cReportKeyBps = 100;
constexpr size_t cTestPacketSize = 4096;
constexpr int64_t cReportIntervalMs = 250;
constexpr int32_t cReportWindowSeconds = 3;
constexpr uint32_t cFillerWaitMs = 5;

int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---------------------------------------------------------------- writer

void TTCPOut::SetTest(bool lEnable) {
    if (lEnable) FLastTestReportMs = MonotonicMs();
    FTest = lEnable;
    SetEvent();
}

void TTCPOut::TestStep() {
    // Priority commands (keep-alives) pass during a test, also while the filler is held back.
    TTCPCommandPtr priority;
    while (GetNextCommand(priority, true)) {
        FWriter.SendCommand(priority->GetCommand(), priority->GetData(), true);
        Recycle(std::move(priority->Data()));
    }
    const int64_t now = MonotonicMs();
    if (now - FLastTestReportMs > cReportIntervalMs) {
        TvxExtensibleStringSetter report;
        const int64_t bps = FSendRate.GetBps(cReportWindowSeconds, 0);
        report.SetInteger(cReportKeyBps, int32_t(std::min<int64_t>(bps, std::numeric_limits<int32_t>::max())));
        FWriter.SendCommand(cTestReport, report.ToByteArray(), false);
        FLastTestReportMs = now;
    }
    if (!Exist(cTestFiller)) {
        if (FTestPacket.empty()) FTestPacket.assign(cTestPacketSize, 0);
        FWriter.SendCommand(cTestFiller, FTestPacket, false);
    } else {
        // The owner queued a filler of its own: hold ours back, but let the report and priority
        // commands already built leave instead of waiting for a full send buffer.
        FWriter.Flush();
        WaitWake(cFillerWaitMs);
    }
}

// ---------------------------------------------------------------- session

void TvxTCPSession::SetTest(bool lEnable) {
    Guarded(this, u"SetTest", [&] {
        if (TTCPOut* w = Writer()) w->SetTest(lEnable);
    });
}

bool TvxTCPSession::GetTest() {
    TTCPOut* w = Writer();
    return w && w->GetTest();
}

void TvxTCPSession::SetRemoteTest(bool lEnable) {
    OutData(TBytes{}, lEnable ? cTestStart : cTestStop);
}

int32_t TvxTCPSession::GetRemoteTestBitsPerSecond() {
    TTCPIn* r = Reader();
    return r ? r->GetRemoteTestBitsPerSecond() : 0;
}

int64_t TvxTCPSession::GetBitsPerSecond(int32_t lSeconds) {
    return GetBitsPerSecond(lSeconds, 0);
}

int64_t TvxTCPSession::GetBitsPerSecond(int32_t lSeconds, uint16_t lCommand) {
    return Guarded(this, u"GetBitsPerSecond", int64_t(0), [&] {
        TTCPOut* w = Writer();
        return w ? w->GetSendRate().GetBps(lSeconds, lCommand) : int64_t(0);
    });
}
