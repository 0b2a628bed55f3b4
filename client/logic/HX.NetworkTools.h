// The network tools: a bandwidth test through the meeting's sessions (10 s up, then 10 s down), a latency
// test (an ICMP echo every 500 ms for 10 s) and a routing test (30 hops, each with its own pinger, watched
// for 30 s). Each reports live values and a rating in bars to the network tools window, keeps a plain-text
// report, and sends it to the host who asked for the test. Main thread only; the pingers' events come there.
#pragma once

#include <cstdint>
#include <memory>

#include "client/logic/vxSocketPing.h"
#include "common/vxClassesGenerics.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"

class TvxConference;
class TLogicTimer;
class IViewNetworkTools;
class IViewHop;
class IViewDialog;

enum TTestState : uint8_t { tsNone, tsUpStream, tsDownStream, tsLatency, tsRouting };

// The ratings, as pure rules of the window's bars (0 to 5).
int32_t GetUpstreamBars(int32_t lKbps);
int32_t GetDownstreamBars(int32_t lKbps);
// The error rate decides first: above 3 percent 0 bars, above 2 percent 1 bar.
int32_t GetLatencyBars(int32_t lAverageMs, double lErrorRate);
// Below 0: no hop showed.
int32_t GetRoutingBars(int32_t lAverageMs);
// "Great (4 Bars)"; "No Response" below 0.
String GetBarText(int32_t lBars);
// " 2.0Mbps" from 2048 kbit/s on, else "500kbps".
String GetRateText(int32_t lKbps);
String GetLatencyErrorsText(int32_t lErrors, double lErrorRate);
// What the report of a test another participant (lAskerName) asked for tells them, for the user to read
// before it goes.
String GetRequestNoticeText(TNetworkTool lTool, const String& lAskerName);
// One line of the routing report: "  1)    3 ms  router [address] (Lost=1, Route changes=2)".
String GetHopReportLine(int32_t lNumber, int32_t lMS, const String& lName, const String& lAddress, int32_t lLost,
                        int32_t lRouteChanges);

class THop : public TObject {
  public:
    THop(int32_t lTTL, const String& lAddress);
    ~THop() override;

    TvxPing& GetPing() const { return *FPing; }
    IViewHop* GetView() const { return FView; }
    void SetView(IViewHop* v) { FView = v; }
    bool GetShowing() const { return FShowing; }
    const String& GetReplyFrom() const { return FReplyFrom; }
    const String& GetReplyFromName() const { return FReplyFromName; }
    int32_t GetRouteChanges() const { return FRouteChanges; }
    int32_t GetErrors() const { return FErrors; }
    void SetErrors(int32_t v);
    int32_t GetReplies() const { return FReplies; }
    int32_t GetMS() const { return FMS; }

    // A reply from lAddress: the hop shows, counts a change of router, takes the values.
    void Update(int32_t lMS, const String& lName, const String& lAddress);
    // The destination answered nearer: this hop shows nothing.
    void Clear();

  private:
    void UpdateView();

    IViewHop* FView = nullptr;
    std::unique_ptr<TvxPing> FPing;
    bool FShowing = false;
    String FReplyFrom;
    String FReplyFromName;
    int32_t FRouteChanges = 0;
    int32_t FErrors = 0;
    int32_t FReplies = 0;
    int32_t FMS = 0;
};

class TNetworkTools : public TObject {
  public:
    static constexpr int32_t cBandwidthPhaseMs = 10000;
    static constexpr int32_t cLatencyTestMs = 10000;
    static constexpr int32_t cRoutingTestMs = 30000;
    static constexpr uint32_t cBandwidthTickMs = 100;
    static constexpr uint32_t cRoutingTickMs = 1000;
    static constexpr int32_t cLatencyIntervalMs = 500;
    static constexpr int32_t cLatencyTimeoutMs = 500;
    static constexpr int32_t cMaxHops = 30;
    static constexpr int32_t cHopIntervalMs = 2000;
    static constexpr int32_t cHopTimeoutMs = 4000;
    static constexpr int32_t cHopAnsweredIntervalMs = 500;
    // The round trip counted for an error answer.
    static constexpr int32_t cErrorPingTime = 999;

    // Null engine: the bandwidth test measures nothing and no report is sent.
    explicit TNetworkTools(TvxConference* lConference);
    ~TNetworkTools() override;
    TNetworkTools(const TNetworkTools&) = delete;
    TNetworkTools& operator=(const TNetworkTools&) = delete;

    // lTest 0..3; lRun starts it (0 closes the view).
    void Show(IViewNetworkTools* lView, const String& lRemoteHost, const String& lUserDN, bool lRun,
              TNetworkTool lTest);
    void StartBandwidthTest();
    void StartLatencyTest();
    void StartRoutingTest();
    void StopAllTests();
    // False when the file cannot be written: the dialog view (when set) shows why, the reports stay.
    bool Save(const String& lFileName);
    void SetDialogView(IViewDialog* v) { FViewDialog = v; }

    const IvxLockableReadOnlyList<THop*>& GetHops() const { return FHops; }
    int32_t GetLastPingTime() const { return FLastPingTime; }
    TTestState GetTestState() const { return FTestState; }
    const String& GetRemoteAddress() const { return FRemoteAddress; }
    const TStringList& GetBandwidthReport() const { return FBandwidthReport; }
    const TStringList& GetLatencyReport() const { return FLatencyReport; }
    const TStringList& GetRoutingReport() const { return FRoutingReport; }
    double GetPingErrorRate() const { return FPingErrorRate; }
    int32_t GetTotalPingTime() const { return FTotalPingTime; }
    int32_t GetAverageLatency() const;
    int32_t GetAverageRouting() const;
    String GetRoutingRating() const;
    TvxPing& GetPing() const { return *FPing; }

    // The pingers' events (main thread); public for the hops' and latency pinger's bindings.
    void OnPingResponseLatency(TObject* Sender, int32_t lMS, const String& lName, const String& lFrom);
    void OnPingErrorLatency(TObject* Sender, const String& lError);
    void OnPingResponseRouting(TObject* Sender, int32_t lMS, const String& lName, const String& lFrom);
    void OnPingErrorRouting(TObject* Sender, const String& lError);
    void Tick(TObject* Sender);

  private:
    void UpdateUpstream();
    void UpdateDowntream();
    void UpdateLatency();
    void TimerRoutingTimer();
    void StopBandwidthTest();
    void StopUpstreamTest();
    void StopDownstreamTest();
    void StopLatencyTest();
    void StopRoutingTest();
    void AddHops();
    void DeleteHops();
    void AddReportForRoute();
    // The "Measuring", "Pinging" or "Tracing" line: the host, then its address when it is another text.
    String HostText() const;
    void StartReport(TStringList& lReport, const String& lStart);
    void SendReport(const TStringList& lReport);
    // The pinger cannot send: the test ends at once with the reason in its report and status.
    bool RefusedForPermission(TStringList& lReport, TNetworkTool lTool);
    bool HasReport() const;
    int64_t ElapsedMs(int64_t lStart) const;
    // While fewer whole seconds than the test's have passed: the countdown status and the progress; after
    // that false, with progress 100.
    static bool PhaseRunning(int64_t lElapsedMs, int32_t lTotalMs, String& lStatus, int32_t& lProgress);

    TvxConference* const FConference;
    IViewNetworkTools* FView = nullptr;
    IViewDialog* FViewDialog = nullptr;
    String FRemoteHost;
    String FRemoteAddress;
    String FUserDN;
    TTestState FTestState = tsNone;
    std::unique_ptr<TLogicTimer> FTimer;
    TStringList FBandwidthReport;
    TStringList FLatencyReport;
    TStringList FRoutingReport;
    int32_t FLastUpstreamKbps = 0;
    int32_t FLastDownstreamKbps = 0;
    int64_t FBandwidthStartTime = 0; // ticks of the logic's clock
    int64_t FLatencyStartTime = 0;
    int64_t FRoutingStartTime = 0;
    std::unique_ptr<TvxPing> FPing;
    int32_t FLastPingTime = 0;
    int32_t FTotalPingTime = 0;
    // Answers of the running latency test, counted as their events arrive.
    int32_t FLatencyReplies = 0;
    int32_t FLatencyErrors = 0;
    double FPingErrorRate = 100;
    TvxLockableObjectList<THop> FHops;
};
