/*
 * Runs three tests of the connection to a remote host (bandwidth, latency and routing) and turns
 * their figures into bars, view updates and text reports. Show stops whatever runs, stores the
 * host and the asker, and starts the wanted test; FTestState then tells which one is active. The
 * shared timer drives the bandwidth and routing tests, while latency moves on with each ping reply
 * or timeout. Every step asks PhaseRunning whether time is up, and the last one completes the
 * report and sends it to the asker, if there is one. Reports pile up over several runs until Save
 * writes them out.
 */
#include "client/logic/HX.NetworkTools.h"

#include <cmath>

#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.View.NetworkTools.h"
#include "client/logic/Shared.View.Dialog.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

// Bars by the lowest rate (kbit/s) of each step, from 5 bars down.
struct TRateStep {
    // An exclusive lower bound in the two rate tables, but an inclusive upper bound in the delay
    // table.
    int32_t Above;
    int32_t Bars;
};
// The first match wins, so the steps must run from the highest rate down. The rate has to exceed
// the bound: 1024 kbit/s upstream is not above 1024 and gets 3 bars, 1025 gets 4, and 127 gets
// none.
constexpr TRateStep cUpstreamSteps[] = {{2048, 5}, {1024, 4}, {512, 3}, {256, 2}, {127, 1}};
constexpr TRateStep cDownstreamSteps[] = {{4096, 5}, {2048, 4}, {1540, 3}, {1024, 2}, {512, 1}};
// Bars by the highest round trip (ms) of each step, from 5 bars down.
constexpr TRateStep cDelaySteps[] = {{30, 5}, {50, 4}, {75, 3}, {100, 2}, {150, 1}};

int32_t BarsAbove(const TRateStep* lSteps, size_t lCount, int32_t lValue) {
    for (size_t i = 0; i < lCount; ++i)
        if (lValue > lSteps[i].Above) return lSteps[i].Bars;
    return 0;
}

int32_t BarsUpTo(int32_t lValue) {
    // A negative time means there was no measurement, such as the -1 of GetAverageRouting. Without
    // this line it would fit the first step and score 5 bars.
    if (lValue < 0) return 0;
    for (const TRateStep& s : cDelaySteps)
        if (lValue <= s.Above) return s.Bars;
    return 0;
}

// Rounds half away from zero, as the report's figures do.
int32_t RoundInt(double v) {
    return int32_t(std::lround(v));
}

} // namespace

int32_t GetUpstreamBars(int32_t lKbps) {
    return BarsAbove(cUpstreamSteps, std::size(cUpstreamSteps), lKbps);
}

int32_t GetDownstreamBars(int32_t lKbps) {
    return BarsAbove(cDownstreamSteps, std::size(cDownstreamSteps), lKbps);
}

// The error rate, in percent, outranks the time: at 2.5 the result is 1 bar even for a 10 ms
// average, and above 3 it is none. Exactly 2 still goes by the average, and exactly 3 gives 1 bar.
int32_t GetLatencyBars(int32_t lAverageMs, double lErrorRate) {
    return GuardedRoutine(u"GetLatencyBars", 0, [&] {
        if (lErrorRate > 3) return 0;
        if (lErrorRate > 2) return 1;
        return BarsUpTo(lAverageMs);
    });
}

int32_t GetRoutingBars(int32_t lAverageMs) {
    return GuardedRoutine(u"GetRoutingBars", 0, [&] { return BarsUpTo(lAverageMs); });
}

// Only the word is capped, not the number: 7 gives "Excellent (7 Bars)". The cap keeps the index
// inside the six words, and negative values return before it is used.
String GetBarText(int32_t lBars) {
    static const char16_t* const cWords[] = {u"Very Low", u"Low", u"Fair", u"Good", u"Great", u"Excellent"};
    if (lBars < 0) return u"No Response";
    return String(cWords[std::min(lBars, 5)]) + u" (" + IntToStr(lBars) + u" " + u"Bars" + u")";
}

// The switch to Mbps comes at 2048, but the division is by 1000, so 2047 reads "2047kbps" and 2048
// reads " 2.0Mbps", padded to four characters.
String GetRateText(int32_t lKbps) {
    if (lKbps >= 2048) return Format(u"%4.1f", {lKbps / 1000.0}) + u"Mbps";
    return IntToStr(lKbps) + u"kbps";
}

// The count decides whether there were errors at all, since a small rate could otherwise round to
// 0. From 1 percent on the rate is rounded, so 1.5 shows as 2.
String GetLatencyErrorsText(int32_t lErrors, double lErrorRate) {
    if (lErrors == 0) return u"No Errors";
    if (lErrorRate < 1) return u"<1 Percent Errors";
    return Format(u"%s Percent Errors", {IntToStr(RoundInt(lErrorRate))});
}

String GetHopReportLine(int32_t lNumber, int32_t lMS, const String& lName, const String& lAddress, int32_t lLost,
                        int32_t lRouteChanges) {
    // Number and time have fixed widths so that the lines of a route align: hop 3 with 12 ms
    // starts "  3)   12 ms  ".
    String line = Format(u"%3d", {lNumber}) + u")" + Format(u"%5d", {lMS}) + u" " + u"ms" + u"  ";
    // The name is added only if it says more than the address does.
    line += !lName.empty() && lName != lAddress ? lName + u" [" + lAddress + u"]" : lAddress;
    // The bracket appears only if there is something to tell, for example " (Lost=2, Route
    // changes=1)"; the comma needs both parts.
    if (lLost > 0 || lRouteChanges > 0) {
        line += u" (";
        if (lLost > 0) line += String(u"Lost") + u"=" + IntToStr(lLost);
        if (lRouteChanges > 0) {
            if (lLost > 0) line += u", ";
            line += String(u"Route changes") + u"=" + IntToStr(lRouteChanges);
        }
        line += u")";
    }
    return line;
}

// ---------------------------------------------------------------- THop

THop::THop(int32_t lTTL, const String& lAddress) : FPing(std::make_unique<TvxPing>()) {
    // A router that receives a packet whose TTL has run out answers with an error, so a pinger
    // with TTL 3 hears from the third router on the way. Each hop therefore has a pinger of its
    // own.
    FPing->SetTTL(uint8_t(lTTL));
    FPing->SetTimeout(TNetworkTools::cHopTimeoutMs);
    FPing->SetSynchronization(true);
    FPing->SetHost(lAddress);
    FPing->SetInterval(TNetworkTools::cHopIntervalMs);
}

THop::~THop() = default;

void THop::SetErrors(int32_t v) {
    // An unchanged count does not redraw the view.
    if (v == FErrors) return;
    FErrors = v;
    UpdateView();
}

void THop::Update(int32_t lMS, const String& lName, const String& lAddress) {
    FShowing = true;
    // Compared before FReplyFrom is overwritten, and the first reply does not count. Replies from
    // A, A, B, A make two changes.
    if (!FReplyFrom.empty() && FReplyFrom != lAddress) ++FRouteChanges;
    FReplyFrom = lAddress;
    FReplyFromName = lName;
    ++FReplies;
    FMS = lMS;
    UpdateView();
}

// Takes the hop off display when a nearer hop turns out to reach the remote host. With FReplyFrom
// empty, the next reply is not counted as a route change. FReplies and FRouteChanges keep their
// counts.
void THop::Clear() {
    FReplyFrom.clear();
    FReplyFromName.clear();
    FMS = 0;
    FErrors = 0;
    FShowing = false;
    UpdateView();
}

void THop::UpdateView() {
    if (FView) FView->UpdateHop();
}

// ---------------------------------------------------------------- TNetworkTools

TNetworkTools::TNetworkTools(TvxConference* lConference)
    : FConference(lConference), FTimer(std::make_unique<TLogicTimer>()), FPing(std::make_unique<TvxPing>()) {
    // The timer stays off until a test needs it. The handlers set here point to this object, so
    // the destructor has to detach the pinger's again.
    FTimer->SetEnabled(false);
    FTimer->OnTimer = MakeMethod(this, &TNetworkTools::Tick);
    FPing->SetTimeout(cLatencyTimeoutMs);
    FPing->SetSynchronization(true);
    FPing->SetOnPingResponse(MakeMethod(this, &TNetworkTools::OnPingResponseLatency));
    FPing->SetOnPingError(MakeMethod(this, &TNetworkTools::OnPingErrorLatency));
}

TNetworkTools::~TNetworkTools() {
    Guarded(this, u"Destroy", [&] {
        // The timer and the handlers go first, so that a tick or a late reply does not reach the
        // object while its hops are being freed.
        FTimer->SetEnabled(false);
        FPing->SetOnPingResponse(nullptr);
        FPing->SetOnPingError(nullptr);
        DeleteHops();
    });
}

int64_t TNetworkTools::ElapsedMs(int64_t lStart) const {
    return LogicClock()->GetTickCount() - lStart;
}

// Compares whole seconds, so a total below one second ends at once. With a total of 10000 and 2500
// elapsed, the status is "Testing ... 8" and the progress 25. At the end lStatus is left
// untouched, and the caller fills in the result.
bool TNetworkTools::PhaseRunning(int64_t lElapsedMs, int32_t lTotalMs, String& lStatus, int32_t& lProgress) {
    if (lElapsedMs / 1000 >= lTotalMs / 1000) {
        lProgress = 100;
        return false;
    }
    lStatus = String(u"Testing") + u" ... " + IntToStr(int32_t(lTotalMs / 1000 - lElapsedMs / 1000));
    lProgress = RoundInt(double(lElapsedMs) / lTotalMs * 100);
    return true;
}

String TNetworkTools::HostText() const {
    String text = FRemoteHost;
    // The address is left out if name resolution gave nothing new, for instance when the host was
    // given as an address.
    if (!FRemoteAddress.empty() && FRemoteAddress != FRemoteHost) text += u" [" + FRemoteAddress + u"]";
    return text;
}

void TNetworkTools::StartReport(TStringList& lReport, const String& lStart) {
    // Reports are not emptied between runs, so a blank line separates a new run from the previous
    // one.
    if (lReport.GetCount() > 0) lReport.Add(String());
    const String cn = FConference ? FConference->GetCN() : String();
    lReport.Add(cn + u" " + lStart);
}

String GetRequestNoticeText(TNetworkTool lTool, const String& lAskerName) {
    String what;
    switch (lTool) {
    case TNetworkTool::ntBandwidth:
        what = u"your upload and download rates";
        break;
    case TNetworkTool::ntLatency:
        what = u"the response times and lost replies";
        break;
    case TNetworkTool::ntRouting:
        what = u"the name, address and response time of each router on the way";
        break;
    case TNetworkTool::ntNone:
        // The empty text makes Show take the notice down.
        return String();
    }
    const String asker = lAskerName.empty() ? String(u"The host") : lAskerName;
    const String to = lAskerName.empty() ? String(u"the host") : lAskerName;
    return asker + u" asked for this test. When it ends, its report goes to " + to +
           u": your name, the meeting server's address and " + what + u".";
}

void TNetworkTools::SendReport(const TStringList& lReport) {
    // A test the user started has an empty FUserDN, and its report stays here.
    if (!FUserDN.empty() && FConference) FConference->SetUserResponseNetworkTool(FUserDN, lReport.GetText());
}

bool TNetworkTools::HasReport() const {
    return FBandwidthReport.GetCount() > 0 || FLatencyReport.GetCount() > 0 || FRoutingReport.GetCount() > 0;
}

// Returns true if pinging is not permitted, and has then already ended the test, so the caller
// must only return. The reason goes into the report and to the view as its status with the
// progress at 100, and the report is still sent, so an asker gets an answer. Only the latency and
// routing tests come here, which is why the else branch can assume routing.
bool TNetworkTools::RefusedForPermission(TStringList& lReport, TNetworkTool lTool) {
    String reason;
    if (TvxPing::Permitted(reason)) return false;
    lReport.Add(reason);
    FTestState = tsNone;
    if (FView) {
        if (lTool == TNetworkTool::ntLatency)
            FView->UpdateLatency(0, cErrorPingTime, reason, String(), 100, 100, 0);
        else
            FView->UpdateRouting(0, 100, reason);
        FView->TestStopped(lTool, HasReport());
    }
    SendReport(lReport);
    return true;
}

void TNetworkTools::Show(IViewNetworkTools* lView, const String& lRemoteHost, const String& lUserDN, bool lRun,
                         TNetworkTool lTest) {
    Guarded(this, u"Show", [&] {
        // Comes before FView is replaced, so the stop messages reach the view that was showing the
        // old test.
        StopAllTests();
        FView = lView;
        FTestState = tsNone;
        FRemoteHost = lRemoteHost;
        FRemoteAddress = TvxPing::ResolveName(lRemoteHost);
        // Must be set before a test starts, because SendReport reads it when the test ends, or at
        // once if pinging is refused.
        FUserDN = lUserDN;
        if (lTest != TNetworkTool::ntNone && FView) FView->Show(lTest);
        // The user is told what a requested test sends away before it starts; a test of their own, or a
        // request to stop, takes the notice down.
        if (FView) {
            const bool requested = lRun && !lUserDN.empty() && FConference;
            FView->ShowRequestNotice(requested ? GetRequestNoticeText(lTest, FConference->GetUserCN(lUserDN))
                                               : String());
        }
        // Without lRun the call only stops the old test, stores the host and switches the view to
        // the wanted page.
        if (!lRun) return;
        switch (lTest) {
        case TNetworkTool::ntNone:
            if (FView) FView->CloseView();
            break;
        case TNetworkTool::ntBandwidth:
            StartBandwidthTest();
            break;
        case TNetworkTool::ntLatency:
            StartLatencyTest();
            break;
        case TNetworkTool::ntRouting:
            StartRoutingTest();
            break;
        }
    });
}

// Each stop runs whether or not its test is active, so the view gets TestStopped for all three
// tools.
void TNetworkTools::StopAllTests() {
    StopBandwidthTest();
    StopLatencyTest();
    StopRoutingTest();
}

void TNetworkTools::Tick(TObject*) {
    switch (FTestState) {
    case tsUpStream:
        UpdateUpstream();
        break;
    case tsDownStream:
        UpdateDowntream();
        break;
    case tsRouting:
        TimerRoutingTimer();
        break;
    // The latency test does not need the timer; its pinger's replies and timeouts move it on.
    case tsLatency:
    case tsNone:
        break;
    }
}

// ---------------------------------------------------------------- bandwidth

void TNetworkTools::StartBandwidthTest() {
    // Begins the first of two phases, sending and then receiving, which each last
    // cBandwidthPhaseMs. UpdateUpstream starts the second one.
    Guarded(this, u"StartBandwidthTest", [&] {
        FLastUpstreamKbps = 0;
        FLastDownstreamKbps = 0;
        StartReport(FBandwidthReport, u"Starting Bandwidth Test ...");
        FBandwidthReport.Add(String(u"Measuring bandwidth to/from") + u" " + HostText());
        FBandwidthStartTime = LogicClock()->GetTickCount();
        if (FConference) FConference->SetTest(true);
        FTestState = tsUpStream;
        FTimer->SetInterval(cBandwidthTickMs);
        FTimer->SetEnabled(true);
        if (FView) FView->TestStarted(TNetworkTool::ntBandwidth);
    });
}

void TNetworkTools::UpdateUpstream() {
    Guarded(this, u"UpdateUpstream", [&] {
        // Bits per second become kbit/s by a division by 1000: 1536400 gives 1536, which is 4
        // bars. Each tick replaces the figure, so the result is the last reading and not a mean
        // over the phase.
        const int32_t kbps = FConference ? RoundInt(FConference->GetBitsPerSecond(3) / 1000.0) : 0;
        FLastUpstreamKbps = kbps;
        const int32_t bars = GetUpstreamBars(kbps);
        String status;
        // Needs no initial value, as PhaseRunning sets it on both of its paths.
        int32_t progress;
        if (!PhaseRunning(ElapsedMs(FBandwidthStartTime), cBandwidthPhaseMs, status, progress)) {
            status = GetBarText(bars);
            // Sending stops before receiving starts, so the phases do not overlap. The new start
            // time gives the second phase its full length, and the new state sends the next tick
            // to UpdateDowntream; the timer just keeps running.
            StopUpstreamTest();
            FBandwidthReport.Add(Format(u"Up: Bandwidth=%s, Bars=%s", {GetRateText(kbps), GetBarText(bars)}));
            FBandwidthStartTime = LogicClock()->GetTickCount();
            if (FConference) FConference->SetRemoteTest(true);
            FTestState = tsDownStream;
        }
        if (FView) FView->UpdateUpstream(kbps, bars, status, progress);
    });
}

void TNetworkTools::UpdateDowntream() {
    Guarded(this, u"UpdateDowntream", [&] {
        const int32_t kbps = FConference ? RoundInt(FConference->GetRemoteTestBitsPerSecond() / 1000.0) : 0;
        FLastDownstreamKbps = kbps;
        const int32_t bars = GetDownstreamBars(kbps);
        String status;
        int32_t progress;
        if (!PhaseRunning(ElapsedMs(FBandwidthStartTime), cBandwidthPhaseMs, status, progress)) {
            status = GetBarText(bars);
            FBandwidthReport.Add(Format(u"Down: Bandwidth=%s, Bars=%s", {GetRateText(kbps), GetBarText(bars)}));
            // Ends the whole test, including the timer, so no further tick can add a second result
            // line or send the report again.
            StopDownstreamTest();
            SendReport(FBandwidthReport);
        }
        // Runs after the last step too, so the view gets the final figures after TestStopped.
        if (FView) FView->UpdateDownStream(kbps, bars, status, progress);
    });
}

void TNetworkTools::StopUpstreamTest() {
    Guarded(this, u"StopUpstreamTest", [&] {
        // Timer and state stay as they are, because at the end of the first phase the test goes
        // on.
        if (FConference) FConference->SetTest(false);
    });
}

void TNetworkTools::StopDownstreamTest() {
    Guarded(this, u"StopDownstreamTest", [&] {
        if (FConference) FConference->SetRemoteTest(false);
        FTimer->SetEnabled(false);
        FTestState = tsNone;
        if (FView) FView->TestStopped(TNetworkTool::ntBandwidth, HasReport());
    });
}

// Breaks the test off in either phase: both directions are switched off without checking which one
// was active.
void TNetworkTools::StopBandwidthTest() {
    Guarded(this, u"StopBandwidthTest", [&] {
        StopUpstreamTest();
        StopDownstreamTest();
        if (FConference) FConference->SetNormalBuffer();
    });
}

// ---------------------------------------------------------------- latency

void TNetworkTools::StartLatencyTest() {
    Guarded(this, u"StartLatencyTest", [&] {
        FPing->Reset();
        FPing->SetHost(FRemoteAddress);
        FPing->SetInterval(cLatencyIntervalMs);
        // A timer left on would have nothing to do, since Tick ignores this state.
        FTimer->SetEnabled(false);
        StartReport(FLatencyReport, u"Starting Latency Test ...");
        FLatencyReport.Add(String(u"Pinging") + u" " + HostText());
        FPingErrorRate = 0;
        FTotalPingTime = 0;
        FLatencyReplies = 0;
        FLatencyErrors = 0;
        FLatencyStartTime = LogicClock()->GetTickCount();
        FTestState = tsLatency;
        if (FView) FView->TestStarted(TNetworkTool::ntLatency);
        // Checked after TestStarted, so the view sees a start before the refusal and its
        // TestStopped. The pinger is switched on only once this has passed.
        if (RefusedForPermission(FLatencyReport, TNetworkTool::ntLatency)) return;
        FPing->SetEnabled(true);
    });
}

void TNetworkTools::OnPingResponseLatency(TObject*, int32_t lMS, const String&, const String& lFrom) {
    Guarded(this, u"OnPingResponseLatency", [&] {
        // A reply can still arrive after the test has ended; it must not change the counts or the
        // finished report.
        if (FTestState != tsLatency) return;
        ++FLatencyReplies;
        FLastPingTime = lMS;
        FLatencyReport.Add(Format(u"Reply from %s: time=%dms", {lFrom, lMS}));
        UpdateLatency();
    });
}

void TNetworkTools::OnPingErrorLatency(TObject*, const String&) {
    Guarded(this, u"OnPingErrorLatency", [&] {
        if (FTestState != tsLatency) return;
        ++FLatencyErrors;
        FLastPingTime = cErrorPingTime;
        FLatencyReport.Add(u"Request timed out.");
        UpdateLatency();
    });
}

int32_t TNetworkTools::GetAverageLatency() const {
    return Guarded(this, u"GetAverageLatency", cErrorPingTime, [&] {
        // Without a reply there is nothing to divide by, so the error time stands in for the
        // average.
        return FLatencyReplies > 0 ? RoundInt(double(FTotalPingTime) / FLatencyReplies) : cErrorPingTime;
    });
}

void TNetworkTools::UpdateLatency() {
    Guarded(this, u"UpdateLatency", [&] {
        FTotalPingTime += FLastPingTime;
        // Before the first reply the rate is set to 100, which avoids a division by zero and makes
        // GetLatencyBars return 0.
        FPingErrorRate = FLatencyReplies > 0 ? double(FLatencyErrors) / FLatencyReplies * 100 : 100;
        const String errors = GetLatencyErrorsText(FLatencyErrors, FPingErrorRate);
        const int32_t average = GetAverageLatency();
        const int32_t bars = GetLatencyBars(average, FPingErrorRate);
        String status;
        int32_t progress;
        // The clock is looked at only when a ping is answered or times out, so the test ends with
        // the first such event after the time is up.
        if (!PhaseRunning(ElapsedMs(FLatencyStartTime), cLatencyTestMs, status, progress)) {
            status = GetBarText(bars);
            FLatencyReport.Add(Format(u"Ping complete, Average = %dms, Lost = %3.1f%%, Bars = %s",
                                      {average, FPingErrorRate, GetBarText(bars)}));
            // Resets the state, so both ping handlers ignore whatever arrives from here on.
            StopLatencyTest();
            SendReport(FLatencyReport);
        }
        if (FView) FView->UpdateLatency(FLastPingTime, average, status, errors, FPingErrorRate, progress, bars);
    });
}

void TNetworkTools::StopLatencyTest() {
    Guarded(this, u"StopLatencyTest", [&] {
        FPing->SetEnabled(false);
        FTestState = tsNone;
        if (FConference) FConference->SetNormalBuffer();
        if (FView) FView->TestStopped(TNetworkTool::ntLatency, HasReport());
    });
}

// ---------------------------------------------------------------- routing

void TNetworkTools::DeleteHops() {
    Guarded(this, u"DeleteHops", [&] {
        FHops.Lock();
        // Quiet every pinger first: one being freed serves the others' pending events meanwhile.
        for (THop* hop : FHops) {
            hop->GetPing().SetOnPingResponse(nullptr);
            hop->GetPing().SetOnPingError(nullptr);
            hop->GetPing().SetEnabled(false);
        }
        FHops.Clear();
        FHops.Unlock();
    });
}

// Adds the hops in order of TTL, so the hop with TTL n sits at index n - 1. Both routing handlers
// find their hop by this rule, so the order must not change.
void TNetworkTools::AddHops() {
    Guarded(this, u"AddHops", [&] {
        FHops.Lock();
        for (int32_t ttl = 1; ttl <= cMaxHops; ++ttl) {
            THop* hop = new THop(ttl, FRemoteAddress);
            FHops.Add(hop);
            hop->GetPing().SetOnPingResponse(MakeMethod(this, &TNetworkTools::OnPingResponseRouting));
            hop->GetPing().SetOnPingError(MakeMethod(this, &TNetworkTools::OnPingErrorRouting));
            // Stays null when there is no view; the hop then works without one.
            IViewHop* view = nullptr;
            if (FView) FView->GetHopView(hop, view);
            hop->SetView(view);
        }
        FHops.Unlock();
    });
}

void TNetworkTools::StartRoutingTest() {
    Guarded(this, u"StartRoutingTest", [&] {
        // AddHops only appends, so old hops must go first or the link between TTL and index
        // breaks.
        DeleteHops();
        AddHops();
        StartReport(FRoutingReport, u"Starting Routing Test ...");
        FRoutingReport.Add(String(u"Tracing route to") + u" " + HostText());
        // The number is written out here and does not follow cMaxHops, so a change to the constant
        // needs a change to this text.
        FRoutingReport.Add(u"over a maximum of 30 hops:");
        FRoutingStartTime = LogicClock()->GetTickCount();
        FTestState = tsRouting;
        if (FView) FView->TestStarted(TNetworkTool::ntRouting);
        if (RefusedForPermission(FRoutingReport, TNetworkTool::ntRouting)) {
            // The hops were created before the check and would otherwise stay behind without ever
            // pinging.
            DeleteHops();
            return;
        }
        FTimer->SetInterval(cRoutingTickMs);
        FTimer->SetEnabled(true);
        FHops.Lock();
        // All hops ping side by side, so replies can come in any order; OnPingResponseRouting
        // allows for that.
        for (THop* hop : FHops)
            hop->GetPing().SetEnabled(true);
        FHops.Unlock();
    });
}

void TNetworkTools::OnPingResponseRouting(TObject* Sender, int32_t lMS, const String& lName, const String& lFrom) {
    Guarded(this, u"OnPingResponseRouting", [&] {
        auto* ping = dynamic_cast<TvxPing*>(Sender);
        if (!ping) return;
        const int32_t ttl = ping->GetTTL();
        FHops.Lock();
        try {
            // k is the number, counted from 1, of the first hop that already shows this address,
            // or 0 if there is none. It keeps an address from being shown twice.
            int32_t k = 0;
            for (int32_t i = 0; i < FHops.GetCount(); ++i)
                if (FHops.GetItem(i)->GetReplyFrom() == lFrom) {
                    k = i + 1;
                    break;
                }
            // Every TTL long enough reaches the remote host, so only the smallest one is the real
            // end of the route. If the host is five hops away and TTL 7 answers first, hop 7 shows
            // it; when TTL 5 answers, k is 7, hop 7 is cleared and hop 5 takes over. A later
            // answer for TTL 9 finds k at 5 and is dropped.
            if (lFrom == FRemoteAddress && ttl < k) {
                FHops.GetItem(k - 1)->Clear();
                k = 0;
            }
            if ((k == 0 || k == ttl) && ttl >= 1 && ttl <= FHops.GetCount()) {
                THop* hop = FHops.GetItem(ttl - 1);
                // Once a router has answered, its hop pings that router directly and at the
                // interval for answered hops. This happens once per hop, because the host then
                // differs from FRemoteAddress. The hop that reaches the remote host keeps its
                // target.
                if (hop->GetPing().GetHost() == FRemoteAddress && lFrom != FRemoteAddress) {
                    hop->GetPing().SetHost(lFrom);
                    hop->GetPing().SetInterval(cHopAnsweredIntervalMs);
                }
                hop->Update(lMS, lName, lFrom);
            }
        } catch (...) {
            // The lock is released by hand before the exception goes on to Guarded; otherwise the
            // list would stay locked.
            FHops.Unlock();
            throw;
        }
        FHops.Unlock();
    });
}

void TNetworkTools::OnPingErrorRouting(TObject* Sender, const String&) {
    Guarded(this, u"OnPingErrorRouting", [&] {
        auto* ping = dynamic_cast<TvxPing*>(Sender);
        if (!ping) return;
        const int32_t ttl = ping->GetTTL();
        FHops.Lock();
        // Takes over the pinger's own running count, so setting it again does no harm. Hops that
        // are not on display get it too.
        if (ttl >= 1 && ttl <= FHops.GetCount()) FHops.GetItem(ttl - 1)->SetErrors(ping->GetErrors());
        FHops.Unlock();
    });
}

int32_t TNetworkTools::GetAverageRouting() const {
    return Guarded(this, u"GetAverageRouting", -1, [&] {
        // No mean is formed: the loop ends with the time of the last hop on display, which is the
        // farthest one. Times of 5, 12 and 20 give 20, and no displayed hop gives -1, which counts
        // as 0 bars.
        int32_t ms = -1;
        FHops.Lock();
        for (THop* hop : FHops)
            if (hop->GetShowing()) ms = hop->GetMS();
        FHops.Unlock();
        return ms;
    });
}

String TNetworkTools::GetRoutingRating() const {
    return Guarded(this, u"GetRoutingRating", String(), [&] {
        if (GetAverageRouting() < 0) return String(u"No Route");
        // Some hop has answered by now; the rating stays like this unless one of them is the
        // remote host itself, matched by address or by name.
        String rating = u"Not Reached";
        FHops.Lock();
        for (THop* hop : FHops)
            if (hop->GetShowing() &&
                (hop->GetReplyFrom() == FRemoteAddress || hop->GetReplyFromName() == FRemoteAddress)) {
                // GetAverageRouting locks FHops again while this loop holds it, so the lock has to
                // let the same thread in twice.
                rating = GetBarText(GetRoutingBars(GetAverageRouting()));
                break;
            }
        FHops.Unlock();
        return rating;
    });
}

void TNetworkTools::AddReportForRoute() {
    Guarded(this, u"AddReportForRoute", [&] {
        int32_t number = 0;
        FHops.Lock();
        for (THop* hop : FHops) {
            if (!hop->GetShowing()) continue;
            // Numbers run on over the displayed hops only: if TTL 2 never answered, the hop with
            // TTL 3 is listed as number 2.
            FRoutingReport.Add(GetHopReportLine(++number, hop->GetMS(), hop->GetReplyFromName(), hop->GetReplyFrom(),
                                                hop->GetPing().GetErrors(), hop->GetRouteChanges()));
        }
        FHops.Unlock();
    });
}

void TNetworkTools::TimerRoutingTimer() {
    Guarded(this, u"TimerRoutingTimer", [&] {
        String status;
        int32_t progress;
        if (!PhaseRunning(ElapsedMs(FRoutingStartTime), cRoutingTestMs, status, progress)) {
            // Stops the pingers but keeps the hops, because the rating and the route lines below
            // are read from them. They stay until the next DeleteHops.
            StopRoutingTest();
            status = GetRoutingRating();
            AddReportForRoute();
            FRoutingReport.Add(String(u"Trace complete") + u", " + u"Bars" + u" = " + status);
            SendReport(FRoutingReport);
        }
        if (FView) FView->UpdateRouting(GetRoutingBars(GetAverageRouting()), progress, status);
    });
}

void TNetworkTools::StopRoutingTest() {
    Guarded(this, u"StopRoutingTest", [&] {
        FTimer->SetEnabled(false);
        FHops.Lock();
        for (THop* hop : FHops)
            hop->GetPing().SetEnabled(false);
        FHops.Unlock();
        FTestState = tsNone;
        if (FView) FView->TestStopped(TNetworkTool::ntRouting, HasReport());
    });
}

// ---------------------------------------------------------------- report file

bool TNetworkTools::Save(const String& lFileName) {
    // Writes the three reports one after the other, each followed by a blank line; an empty report
    // leaves just that line. Returns true only once the file has been saved.
    try {
        TStringList all;
        all.SetWriteBOM(false);
        for (const TStringList* report : {&FBandwidthReport, &FLatencyReport, &FRoutingReport}) {
            for (int i = 0; i < report->GetCount(); ++i)
                all.Add((*report)[i]);
            all.Add(String());
        }
        all.SaveToFile(lFileName);
        return true;
    } catch (const EStreamError&) {
        // A file that cannot be written is reported to the user, who can pick another name. Other
        // exceptions are only logged, and both cases return false.
        if (FViewDialog)
            FViewDialog->TaskMessageDlg(itError, u"Error saving tests",
                                        u"Cannot save tests. Please try a different filename.", {},
                                        TvxTaskButtons{tbOK}, cDialogScreenCenter, nullptr, 2);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"ButtonSaveTestsClick");
    }
    return false;
}
