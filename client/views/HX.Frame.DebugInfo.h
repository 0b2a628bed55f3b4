// The debug panel of the network tools window's hidden "Information" page: the meeting's connection data
// and feature switches, version and session lines, the server's proxy debug lines and the program's own
// processor usage.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Memo.h"

class TvxMonitoringProcessor;

class TFrameDebugInfo : public TFrame {
  public:
    static constexpr int32_t cFeatureCount = 22;

    explicit TFrameDebugInfo(TComponent* AOwner);
    ~TFrameDebugInfo() override;

    void EnableDebugInformation();
    void DisableDebugInformation();
    void UpdateDebugInformation();

    // "Never Store" ... "Unknown" for the setting's value.
    static String StoreRuleText(int32_t lShareStoreMode);
    // What the usage label shows: the usage with two decimals and "%", or "Invalid %" while disabled.
    static String UsageText(bool lEnabled, double lUsage);

    TvxMonitoringProcessor& GetMonitor() { return *FMonitor; }
    TvxLabel& GetUsageLabel() { return *LabelCPUUsage; }
    TvxProgressBar& GetUsageBar() { return *ProgressBarCPUUsage; }
    TvxMemo& GetMemo() { return *MemoInformation; }
    TvxLabel& GetAddressLabel() { return *LabelVCSAddress; }
    TvxCheckBox& GetFeature(int32_t lIndex) { return *FFeatures[size_t(lIndex)]; }
    TTimer& GetUsageTimer() { return *TimerCPUUsage; }
    // One round of the usage timer.
    void TimerCPUUsageTimer(TObject* Sender);

  private:
    void BuildControls();
    void ProxyDebugInfo(TObject* Sender, const std::vector<String>& lMessages);

    std::unique_ptr<TvxMonitoringProcessor> FMonitor;
    std::unique_ptr<TTimer> TimerCPUUsage;
    TvxLabel* LabelVCSAddress = nullptr;
    TvxLabel* LabelCSRule = nullptr;
    std::array<TvxCheckBox*, cFeatureCount> FFeatures{};
    TvxCheckBox* CheckBoxDisplayFramerate = nullptr;
    TvxCheckBox* CheckBoxHighSpeedDrawing = nullptr;
    TvxMemo* MemoInformation = nullptr;
    TvxProgressBar* ProgressBarCPUUsage = nullptr;
    TvxLabel* LabelCPUUsage = nullptr;
    TvxButton* ButtonUpdate = nullptr;
    // Cleared at destruction, so that a late proxy answer finds no panel.
    std::shared_ptr<TFrameDebugInfo*> FSelf;
};
