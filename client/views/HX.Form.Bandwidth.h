// The bandwidth monitor: the program's own sending rate in total and per kind of traffic, as LED meters,
// numbers, a history scope and peaks. Lives as long as the main window; closing hides it.
#pragma once

#include <array>
#include <memory>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TMSControls.h"

class TvxConference;

class TFormBandwidth : public TForm, public IvxGetText {
  public:
    // The channels of the scope, in the order they are added.
    enum TChannel : uint8_t { chTotal, chVideo, chAudio, chDocument, chDesktop, chMedia, cChannelCount };
    // Samples after which the LED meters' peak marks start again.
    static constexpr int32_t cPeakResetSamples = 100;

    explicit TFormBandwidth(TComponent* AOwner);
    ~TFormBandwidth() override;
    void OnChangeLanguage(TObject*) override {}

    // The LEDs lit for a rate: 40 for the total (a LED per 38 kbps), 27 for each kind (per 57 kbps).
    static int32_t TotalLeds(int32_t lKbps);
    static int32_t KindLeds(int32_t lKbps);

    // Where the rates come from; null: the meeting's engine. Tests give their own.
    std::function<int32_t(TChannel lChannel)> RateSource;

    TTMSFMXScope& GetScope() { return *ScopeUsage; }
    TTMSFMXLEDBar& GetLeds(TChannel lChannel, int32_t lIndex) { return *FLeds[lChannel][size_t(lIndex)]; }
    TvxLabel& GetNumber(TChannel lChannel) { return *FNumbers[lChannel]; }
    TvxLabel& GetPeak(TChannel lChannel) { return *FPeaks[lChannel]; }
    TvxCheckBox& GetStayOnTop() { return *CheckboxStay; }
    TvxButton& GetCloseButton() { return *ButtonClose; }
    TvxRadioButton& GetScaleButton(int32_t lIndex) { return *FScales[size_t(lIndex)]; }

  private:
    void BuildControls();
    void ShowScale(TObject* Sender);
    void ScopeUsageNeedData(TObject* Sender, int lChannel, double& lValue);
    int32_t Rate(TChannel lChannel) const;
    void CheckboxStayChange(TObject* Sender);

    TTMSFMXScope* ScopeUsage = nullptr;
    std::array<std::array<TTMSFMXLEDBar*, 2>, cChannelCount> FLeds{};
    std::array<TvxLabel*, cChannelCount> FNumbers{};
    std::array<TvxLabel*, cChannelCount> FPeaks{};
    std::array<int32_t, cChannelCount> FPeakValues{};
    std::array<TvxRadioButton*, 4> FScales{};
    TvxCheckBox* CheckboxStay = nullptr;
    TvxButton* ButtonClose = nullptr;
    std::unique_ptr<TTimer> FStayTopTimer;
    int32_t FPeakCounter = 0;
};
