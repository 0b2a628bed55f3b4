// The network tools window: the bandwidth, latency and routing tests the network-tools logic runs against
// the meeting's server, shown live, with a hidden "Information" page (the debug panel) that a key
// sequence opens. Lives from first use to the program's end; closing hides it and stops the tests.
#pragma once

#include <array>
#include <deque>
#include <memory>

#include "client/logic/HX.View.NetworkTools.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TMSControls.h"
#include "platform/fmx/FMX.TabControl.h"

class TNetworkTools;
class TFrameDebugInfo;

class TFormNetworkTools : public TForm, public IViewNetworkTools, public IvxGetText {
  public:
    // The ten keys typed with Ctrl that open the "Information" page, in typing order.
    static const std::array<uint16_t, 10> cDebugSequence;

    TFormNetworkTools(TComponent* AOwner, TNetworkTools* lNetworkTools);
    ~TFormNetworkTools() override;
    void OnChangeLanguage(TObject*) override {}

    // IViewNetworkTools
    void Show(TNetworkTool lTool) override;
    void CloseView() override { Close(); }
    void TestStarted(TNetworkTool lTool) override;
    void TestStopped(TNetworkTool lTool, bool lHasReport) override;
    void UpdateUpstream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) override;
    void UpdateDownStream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) override;
    void UpdateLatency(int32_t lLastMs, int32_t lAverageMs, const String& lStatus, const String& lErrors,
                       double lErrorRate, int32_t lProgress, int32_t lBars) override;
    void UpdateRouting(int32_t lBars, int32_t lProgress, const String& lStatus) override;
    // Shown below the buttons, the window growing to hold it; empty hides it.
    void ShowRequestNotice(const String& lNotice) override;
    void GetHopView(THop*, IViewHop*& lHopView) override { lHopView = nullptr; }

    // The pure rules of the window's numbers.
    static String RateText(int32_t lKbps); // capped at 999,999, with the user's thousands separator
    static int32_t UpstreamLeds(int32_t lKbps);
    static int32_t DownstreamLeds(int32_t lKbps);
    static int32_t ErrorPieAngle(double lErrorRate);
    // A cell of the routing grid (column 0 TTL ... 5 errors); empty while no routing result exists.
    String GetRoutingValue(int32_t lCol, int32_t lRow) const;

    struct TRatePanel {
        TvxProgressBar* RatingBar = nullptr;
        TvxLabel* Rating = nullptr;
        TvxLabel* BarsLabel = nullptr;
        TvxImage* BarsImage = nullptr;
        std::array<TTMSFMXLEDBar*, 2> Leds{};
        TvxLabel* Number = nullptr;
        TTMSFMXCircularGauge* Gauge = nullptr;
        TvxButton* RunTest = nullptr;
    };
    TRatePanel& Upstream() { return FUp; }
    TRatePanel& Downstream() { return FDown; }
    TRatePanel& Latency() { return FLatency; }
    TRatePanel& Routing() { return FRouting; }
    TTMSFMXPieShape& GetErrorPie() { return *PieShapeErrors; }
    TvxLabel& GetLatencyLast() { return *FLatencyLast; }
    TvxLabel& GetLatencyAverage() { return *FLatencyAverage; }
    TTMSFMXScope& GetLatencyScope() { return *ScopeLatency; }
    TTMSFMXGrid& GetRoutingGrid() { return *GridRouting; }
    TTabControl& GetTabs() { return *FTabs; }
    TTabItem& GetInformationTab() { return *FInformation; }
    TFrameDebugInfo& GetDebugInfo() { return *FrameDebugInfo; }
    TvxButton& GetSaveButton() { return *ButtonSaveTests; }
    TvxCheckBox& GetStayOnTop() { return *CheckBoxStay; }
    TvxLabel& GetRequestNotice() { return *LabelRequestNotice; }

  protected:
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    void DoClose(TCloseAction& Action) override;

  private:
    void BuildControls();
    void BuildRatePanel(TRatePanel& lPanel, TFmxObject* lParent, float x, const String& lTitle,
                        const String& lRatingCaption, double lGaugeMax);
    void ResetPanel(TRatePanel& lPanel);
    void SetBars(TRatePanel& lPanel, int32_t lBars);
    void ShowDebugMode();
    void ClearDebugMode();
    void RunTestClick(TObject* Sender);
    void ButtonSaveTestsClick(TObject* Sender);
    void CheckBoxStayChange(TObject* Sender);
    void RefreshRoutingGrid();

    TNetworkTools* FNetworkTools;
    TTabControl* FTabs = nullptr;
    TTabItem* FInformation = nullptr;
    TRatePanel FUp, FDown, FLatency, FRouting;
    TTMSFMXScope* ScopeLatency = nullptr;
    TTMSFMXPieShape* PieShapeErrors = nullptr;
    TvxLabel* LabelErrors = nullptr;
    TvxLabel* FLatencyLast = nullptr;
    TvxLabel* FLatencyAverage = nullptr;
    TTMSFMXGrid* GridRouting = nullptr;
    TFrameDebugInfo* FrameDebugInfo = nullptr;
    TvxButton* ButtonSaveTests = nullptr;
    TvxCheckBox* CheckBoxStay = nullptr;
    TvxLabel* LabelRequestNotice = nullptr;
    std::unique_ptr<TSaveDialog> SaveDialogSave;
    std::unique_ptr<TTimer> TimerRoutingUpdate;
    std::unique_ptr<TTimer> FStayTopTimer;
    std::deque<uint16_t> FDebugKeys; // newest first
};
