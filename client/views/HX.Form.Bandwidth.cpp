/*
 * Shows the conference engine's bit rates live, in total and for each kind of traffic. The scope
 * drives everything: for each channel it asks ScopeUsageNeedData for a value, which takes it from
 * Rate and updates that channel's LED bars, number and highest value on the way. BuildControls
 * creates the controls and fills the arrays indexed by TChannel that the handler reads, and
 * activates the scope only at its end. The scale buttons change just the scope's upper limit.
 */
#include "client/views/HX.Form.Bandwidth.h"

#include <cmath>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxDialogKeys.h"

namespace {

constexpr int32_t cTotalLeds = 40, cKindLeds = 27;
// With these steps the meters fill at 40 * 38 = 1520 kbps for the total and at 27 * 57 = 1539 kbps
// for a single kind.
constexpr int32_t cKbpsPerTotalLed = 38, cKbpsPerKindLed = 57;
// The engine's rate over the last seconds.
constexpr int32_t cRateSeconds = 3;

struct TKind {
    const char16_t* Caption;
    TAlphaColor PanelColor;
    TFormBandwidth::TChannel Channel;
    const char16_t* PeakCaption;
};
// The bottom panels from left to right.
const TKind cKinds[] = {
    {u"Video", TAlphaColors::Yellow, TFormBandwidth::chVideo, u"Peak Video"},
    {u"Desktop", 0xFFFF00FF, TFormBandwidth::chDesktop, u"Peak Desktop"},
    {u"Document", TAlphaColors::Blue, TFormBandwidth::chDocument, u"Peak Document"},
    {u"Audio", TAlphaColors::Red, TFormBandwidth::chAudio, u"Peak Audio"},
    {u"Media", 0xFF00FFFF, TFormBandwidth::chMedia, u"Peak Media"},
};
// Indexed by TChannel, and the scope's channels are added in this order. The colours of the five
// kinds equal their panel colours in cKinds, so a curve can be matched to its panel.
const TAlphaColor cChannelColors[TFormBandwidth::cChannelCount] = {0xFF00FF00, 0xFFFFFF00, 0xFFFF0000,
                                                                   0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF};

struct TScale {
    const char16_t* Caption;
    double Max;
};
// One entry per radio button. FScales in the header holds four, so a new entry needs a larger
// array there too.
const TScale cScales[] = {{u"256K DSL", 256}, {u"100Mb LAN", 102400}, {u"T1", 1540}, {u"1Mb Cable", 1000}};

} // namespace

int32_t TFormBandwidth::TotalLeds(int32_t lKbps) {
    // Whole LEDs only: 100 kbps gives 100 / 38 = 2, and anything below 38 lights none. The clamp
    // keeps higher rates at 40.
    return std::clamp(lKbps / cKbpsPerTotalLed, 0, cTotalLeds);
}

int32_t TFormBandwidth::KindLeds(int32_t lKbps) {
    // The same 100 kbps gives 100 / 57 = 1 here, since a single kind uses the coarser step.
    return std::clamp(lKbps / cKbpsPerKindLed, 0, cKindLeds);
}

TFormBandwidth::TFormBandwidth(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormBandwidth");
    CloseOnEscape(*this);
    SetCaption(u"Bandwidth Monitor");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(900);
    SetClientHeight(503);
    BuildControls();
    UILanguage().RegisterComponent(this, true);
}

TFormBandwidth::~TFormBandwidth() {
    // The language service was given this form's address in the constructor and must not keep it
    // once the form is gone.
    UILanguage().UnregisterComponent(this);
}

void TFormBandwidth::BuildControls() {
    // Makes a channel's two bars, 14 apart, and files them in FLeds. Their maximum equals the LED
    // count, so the value set later is simply the number of lit LEDs.
    const auto leds = [&](TChannel lChannel, TFmxObject* lParent, float x, float y, float w, int32_t lCount) {
        for (int32_t i = 0; i < 2; ++i) {
            auto* bar = Make<TTMSFMXLEDBar>(this, lParent, x, y + float(i) * 14, w, 10);
            bar->LEDCount = lCount;
            bar->SetMax(lCount);
            bar->Color = 0xFF20C020;
            FLeds[lChannel][size_t(i)] = bar;
        }
    };
    // Top: the total, its history and the scale.
    auto* top = Make<TvxRectangle>(this, this, 8, 8, 884, 250);
    top->SetFillColor(0xFFF4F4F4);
    AddPlacedLabel(this, top, u"Total Usage", 10, 6, 200, true);
    leds(chTotal, top, 10, 32, 200, cTotalLeds);
    FNumbers[chTotal] = AddPlacedLabel(this, top, u"0", 10, 66, 150);
    AddPlacedLabel(this, top, u"kbps", 165, 66, 45);
    AddPlacedLabel(this, top, u"Total Bandwidth Usage History (kbps)", 230, 6, 420, true);
    ScopeUsage = Make<TTMSFMXScope>(this, top, 230, 30, 520, 210);
    ScopeUsage->SetName(u"ScopeUsage");
    ScopeUsage->BackgroundColor = TAlphaColors::Black;
    ScopeUsage->SetInterval(100);
    ScopeUsage->SetMin(0);
    ScopeUsage->SetMax(1536);
    for (TAlphaColor c : cChannelColors)
        ScopeUsage->AddChannel(c);
    ScopeUsage->OnNeedData = MakeMethod(this, &TFormBandwidth::ScopeUsageNeedData);
    AddPlacedLabel(this, top, u"Show scale as:", 762, 30, 116);
    for (size_t i = 0; i < std::size(cScales); ++i) {
        auto* r = Make<TvxRadioButton>(this, top, 762, 54 + float(i) * 24, 116, 20);
        r->SetText(cScales[i].Caption);
        r->SetName(String(u"RadioButtonScale") + char16_t(u'0' + i));
        r->GroupName = u"Scale";
        // Checked before OnChange is attached, so this does not run ShowScale while the buttons
        // are still being made.
        r->SetIsChecked(i == 2); // T1
        r->OnChange = MakeMethod(this, &TFormBandwidth::ShowScale);
        FScales[i] = r;
    }
    // Called by hand for the button checked above. It replaces the limit of 1536 set earlier with
    // the 1540 of that entry.
    ShowScale(nullptr);

    // Bottom: one panel per kind, then the peaks.
    float x = 8;
    for (const TKind& k : cKinds) {
        auto* panel = Make<TvxRectangle>(this, this, x, 266, 134, 184);
        panel->SetFillColor(k.PanelColor);
        panel->SetOpacity(1);
        // Dark panels take light text.
        const TAlphaColor text = k.PanelColor == TAlphaColors::Blue ? TAlphaColors::White : TAlphaColors::Black;
        AddPlacedLabel(this, panel, k.Caption, 8, 6, 118, true)->SetFontColor(text);
        leds(k.Channel, panel, 8, 34, 118, cKindLeds);
        FNumbers[k.Channel] = AddPlacedLabel(this, panel, u"0", 8, 70, 70);
        FNumbers[k.Channel]->SetFontColor(text);
        AddPlacedLabel(this, panel, u"kbps", 80, 70, 46)->SetFontColor(text);
        // Panel width 134 plus a gap of 8. After five panels x is 8 + 5 * 142 = 718, which leaves
        // 892 - 718 = 174 for the peaks panel.
        x += 142;
    }
    auto* peaks = Make<TvxRectangle>(this, this, x, 266, 892 - x, 184);
    peaks->SetFillColor(0xFFF4F4F4);
    AddPlacedLabel(this, peaks, u"Peak Usage (kbps)", 8, 6, 170, true);
    const std::pair<const char16_t*, TChannel> peakRows[] = {
        {u"Peak Total", chTotal},       {u"Peak Media", chMedia}, {u"Peak Desktop", chDesktop},
        {u"Peak Document", chDocument}, {u"Peak Audio", chAudio}, {u"Peak Video", chVideo}};
    float y = 30;
    for (const auto& [caption, channel] : peakRows) {
        AddPlacedLabel(this, peaks, caption, 8, y, 110);
        FPeaks[channel] = AddPlacedLabel(this, peaks, u"0", 120, y, 60);
        y += 24;
    }

    // Footer: stay on top and Close.
    CheckboxStay = Make<TvxCheckBox>(this, this, 8, 466, 200, 24);
    CheckboxStay->SetName(u"CheckboxStay");
    CheckboxStay->SetText(u"Stay On Top");
    CheckboxStay->OnChange = MakeMethod(this, &TFormBandwidth::CheckboxStayChange);
    ButtonClose = Make<TvxButton>(this, this, 800, 464, 92, 28);
    ButtonClose->SetName(u"ButtonOK");
    ButtonClose->SetText(u"Close");
    ButtonClose->OnClick = [this](TObject*) { Close(); };
    // Must stay last: ScopeUsageNeedData uses the bars, numbers and peak labels without null
    // checks.
    ScopeUsage->SetActive(true);
}

void TFormBandwidth::ShowScale(TObject*) {
    Guarded(this, u"ShowScale", [&] {
        for (size_t i = 0; i < FScales.size(); ++i)
            if (FScales[i] && FScales[i]->GetIsChecked()) ScopeUsage->SetMax(cScales[i].Max);
    });
}

int32_t TFormBandwidth::Rate(TChannel lChannel) const {
    // A given source replaces the engine completely, so the window can work without a conference
    // module.
    if (RateSource) return RateSource(lChannel);
    TDataModuleConference* dm = DataModuleConference();
    if (!dm) return 0;
    TvxConference& e = dm->GetConference();
    // Rounded to the nearest kbps: 1499 bps shows as 1 and 1500 as 2.
    const auto kbps = [](int64_t bps) { return int32_t(std::llround(double(bps) / 1000.0)); };
    switch (lChannel) {
    case chTotal:
        return kbps(e.GetBitsPerSecond(cRateSeconds));
    case chVideo:
        // Video is the sum of two engine figures, widened to 64 bits before adding so that the sum
        // cannot overflow an int.
        return kbps(int64_t(e.GetBitsPerSecond(cRateSeconds, 1200)) + e.GetBitsPerSecond(cRateSeconds, 1223));
    case chAudio:
        return kbps(e.GetBitsPerSecond(cRateSeconds, 1100));
    case chDocument:
        return kbps(e.GetBitsPerSecond(cRateSeconds, 1390));
    case chDesktop:
        return kbps(e.GetBitsPerSecond(cRateSeconds, 1360));
    case chMedia:
        return kbps(e.GetBitsPerSecond(cRateSeconds, 1384));
    default:
        return 0;
    }
}

void TFormBandwidth::ScopeUsageNeedData(TObject*, int lChannel, double& lValue) {
    Guarded(this, u"ScopeUsageNeedData", [&] {
        // A channel number outside the enum would index past the arrays. In that case lValue keeps
        // whatever the scope passed in.
        if (lChannel < 0 || lChannel >= cChannelCount) return;
        const auto channel = TChannel(lChannel);
        const int32_t rate = Rate(channel);
        // The total has its own scale of 40 LEDs, the kinds share the one of 27.
        const int32_t lit = channel == chTotal ? TotalLeds(rate) : KindLeds(rate);
        for (TTMSFMXLEDBar* bar : FLeds[channel])
            bar->SetValue(lit);
        FNumbers[channel]->SetText(IntToStr(rate));
        lValue = rate;
        // The highest rate seen since the form was made. It starts at 0, and the periodic reset
        // below does not touch it.
        if (rate > FPeakValues[channel]) {
            FPeakValues[channel] = rate;
            FPeaks[channel]->SetText(IntToStr(rate));
        }
        // Only the total channel advances the counter, so it counts rounds of the scope and not
        // single requests. After 100 rounds the peak marks of all channels' bars start again
        // together.
        if (channel == chTotal && ++FPeakCounter >= cPeakResetSamples) {
            FPeakCounter = 0;
            for (auto& pair : FLeds)
                for (TTMSFMXLEDBar* bar : pair)
                    bar->ResetPeak();
        }
    });
}

void TFormBandwidth::CheckboxStayChange(TObject*) {
    Guarded(this, u"CheckboxStayChange", [&] {
        // The first change starts the timer that applies the box from then on.
        if (FStayTopTimer) return;
        FStayTopTimer = std::make_unique<TTimer>();
        FStayTopTimer->SetInterval(20);
        FStayTopTimer->OnTimer = [this](TObject*) {
            const TFormStyle style = CheckboxStay->GetIsChecked() ? TFormStyle::StayOnTop : TFormStyle::Normal;
            // The timer ticks every 20 ms, so the style is set only when it really differs from
            // the box.
            if (GetFormStyle() != style) SetFormStyle(style);
        };
    });
}
