// The network tools window (bandwidth, latency, routing) and its routing hops.
#pragma once

#include <cstdint>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

class THop;

// A routing hop's view; no window implements it.
class IViewHop {
  public:
    virtual void UpdateHop() = 0;

  protected:
    virtual ~IViewHop() = default;
};

class IViewNetworkTools {
  public:
    // Tools are numbered 1 bandwidth, 2 latency, 3 routing.
    virtual void Show(TNetworkTool lTool) = 0;
    virtual void CloseView() = 0;
    virtual void TestStarted(TNetworkTool lTool) = 0;
    // lHasReport: some report holds lines, which enables saving.
    virtual void TestStopped(TNetworkTool lTool, bool lHasReport) = 0;
    // Rates in kbit/s, progress in percent.
    virtual void UpdateUpstream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) = 0;
    virtual void UpdateDownStream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) = 0;
    virtual void UpdateLatency(int32_t lLastMs, int32_t lAverageMs, const String& lStatus, const String& lErrors,
                               double lErrorRate, int32_t lProgress, int32_t lBars) = 0;
    virtual void UpdateRouting(int32_t lBars, int32_t lProgress, const String& lStatus) = 0;
    // What a test that another participant asked for sends to them once it ends; empty: no such test runs.
    virtual void ShowRequestNotice(const String& lNotice) = 0;
    // The hop's view, or none (the window answers none).
    virtual void GetHopView(THop* lHop, IViewHop*& lHopView) = 0;

  protected:
    virtual ~IViewNetworkTools() = default;
};
