/*
 * Builds and drives the window that runs bandwidth, latency and routing tests and shows their
 * results. A Run Test click goes to TNetworkTools; results come back through TestStarted, the
 * Update methods and TestStopped, which only paint what they are given, while the latency plot and
 * the routing grid pull their values from TNetworkTools. Each panel's rating bar doubles as state:
 * 0 means nothing to show and 100 means finished, and Show, the Save button and the grid all
 * depend on it. A key sequence typed with Ctrl held reveals the Information tab until the next
 * Show.
 */
#include "client/views/HX.Form.NetworkTools.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.NetworkTools.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.DebugInfo.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxDialogKeys.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// Caps the digits only; the LED bars and the gauge receive the uncapped rate.
constexpr int32_t cMaxShownRate = 999999;
// With 24 LEDs, the upstream bar is full at 64 * 24 = 1536 kbps and the downstream bar at 170 * 24
// = 4080 kbps, close to the gauge limits of 1540 and 4096 set in BuildControls.
constexpr int32_t cUpstreamKbpsPerLed = 64, cDownstreamKbpsPerLed = 170, cRateLeds = 24;
// The grid has a fixed number of rows, so a hop after the thirtieth is not displayed.
constexpr int32_t cRoutingRows = 30;

// Used both as the normal height of the window and as the top of the notice label, which therefore
// lies just outside the visible area until the window grows.
constexpr int cClientHeight = 463;
// Two lines of the requested test's notice below the buttons.
constexpr int cNoticeHeight = 44;

String Translated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// Only the word is looked up, with the number joined on afterwards, so a single translation entry
// serves every bar count.
String BarsText(int32_t lBars) {
    return IntToStr(lBars) + u" " + Translated(u"Bars");
}

} // namespace

// Oldest key first. vkF1 + 8 is F9 and vkF1 + 9 is F10, since the function key codes are
// consecutive. KeyDown compares its history with this list, and the length of the list also limits
// that history.
const std::array<uint16_t, 10> TFormNetworkTools::cDebugSequence = {
    uint16_t(vkF1 + 8), uint16_t(vkF1 + 9), uint16_t(vkF1 + 8), uint16_t(vkF1 + 9), vkHome, vkEnd, vkHome, vkEnd,
    uint16_t('K'),      uint16_t('L')};

// Formats without decimals and with the locale's thousands separator, so 12345 becomes "12,345" in
// an English locale. Anything above the cap shows as 999,999.
String TFormNetworkTools::RateText(int32_t lKbps) {
    return Format(u"%.0n", {double(std::min(lKbps, cMaxShownRate))});
}

// Integer division lights an LED only once its full 64 kbps is reached: 500 kbps gives 7, 63 gives
// 0, and 1536 or more gives 24.
int32_t TFormNetworkTools::UpstreamLeds(int32_t lKbps) {
    return std::clamp(lKbps / cUpstreamKbpsPerLed, 0, cRateLeds);
}

int32_t TFormNetworkTools::DownstreamLeds(int32_t lKbps) {
    return std::clamp(lKbps / cDownstreamKbpsPerLed, 0, cRateLeds);
}

// Turns a percentage into degrees, 3.6 for each percent: 25 gives 90 and 100 gives 360. The result
// never drops below 1, so a rate of 0 still draws a one-degree slice.
int32_t TFormNetworkTools::ErrorPieAngle(double lErrorRate) {
    return std::clamp(int32_t(std::lround(lErrorRate * 3.6)), 1, 360);
}

// lNetworkTools may be null: the window still opens, and the methods that use it check first. The
// pointer is only stored, and the destructor does not free it.
TFormNetworkTools::TFormNetworkTools(TComponent* AOwner, TNetworkTools* lNetworkTools)
    : TForm(AOwner), FNetworkTools(lNetworkTools) {
    SetName(u"FormNetworkTools");
    CloseOnEscape(*this);
    SetCaption(u"Network Tools");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(620);
    SetClientHeight(cClientHeight);
    BuildControls();
    // Comes after BuildControls so that the controls already exist when the form is handed to the
    // language object.
    UILanguage().RegisterComponent(this, true);
}

TFormNetworkTools::~TFormNetworkTools() {
    // Pairs with the registration in the constructor, so the language object is not left holding a
    // destroyed form.
    UILanguage().UnregisterComponent(this);
}

// Fills a complete panel and is used for the two bandwidth directions only. The latency and
// routing panels are put together by hand in BuildControls without gauge, LED bars or number,
// which is why ResetPanel tests those pointers.
void TFormNetworkTools::BuildRatePanel(TRatePanel& p, TFmxObject* lParent, float x, const String& lTitle,
                                       const String& lRatingCaption, double lGaugeMax) {
    auto* box = Make<TvxRectangle>(this, lParent, x, 6, 296, 360);
    box->SetFillColor(0xFFF7F7F7);
    AddPlacedLabel(this, box, lTitle, 8, 4, 280, true);
    AddPlacedLabel(this, box, u"Kbps (kilobits per second)", 8, 24, 280);
    AddPlacedLabel(this, box, lRatingCaption, 8, 50, 130);
    p.RatingBar = Make<TvxProgressBar>(this, box, 140, 50, 148, 20);
    p.Rating = AddPlacedLabel(this, p.RatingBar, u"Not Tested", 0, 0, 148);
    p.Rating->SetTextAlign(TTextAlign::Center);
    p.BarsImage = Make<TvxImage>(this, box, 8, 80, 32, 24);
    p.BarsLabel = AddPlacedLabel(this, box, BarsText(0), 46, 82, 100);
    // Both LED bars always receive the same value; the second sits 14 units below the first.
    for (size_t i = 0; i < 2; ++i) {
        auto* bar = Make<TTMSFMXLEDBar>(this, box, 8, 116 + float(i) * 14, 280, 10);
        bar->LEDCount = cRateLeds;
        bar->SetMax(cRateLeds);
        bar->Color = 0xFF20C020;
        p.Leds[i] = bar;
    }
    p.Number = AddPlacedLabel(this, box, u"0", 8, 150, 100);
    AddPlacedLabel(this, box, u"kbps", 112, 150, 40);
    p.Gauge = Make<TTMSFMXCircularGauge>(this, box, 98, 176, 120, 120);
    p.Gauge->SetMax(lGaugeMax);
    // Has to follow the creation of BarsImage and BarsLabel, because SetBars writes to both.
    SetBars(p, 0);
}

void TFormNetworkTools::BuildControls() {
    FTabs = Make<TTabControl>(this, this, 6, 6, 608, 410);
    FTabs->SetName(u"TabControlTools");
    // The order of the AddTab calls fixes the tab indexes 0, 1 and 2 that Show selects by number.
    TTabItem* bandwidth = FTabs->AddTab(u"Bandwidth");
    TTabItem* latency = FTabs->AddTab(u"Latency");
    TTabItem* routing = FTabs->AddTab(u"Routing");
    FInformation = FTabs->AddTab(u"Information");
    // Hidden from the start; ShowDebugMode reveals it and ClearDebugMode hides it again.
    FInformation->SetVisible(false);

    BuildRatePanel(FUp, bandwidth, 4, u"Upstream Bandwidth", u"Upstream Rating:", 1540);
    BuildRatePanel(FDown, bandwidth, 304, u"Downstream Bandwidth", u"Downstream Rating:", 4096);
    // One button serves both directions, because a bandwidth test covers upstream and downstream
    // together. Loops over the run buttons therefore list FUp.RunTest and leave out FDown.RunTest.
    FUp.RunTest = FDown.RunTest = Make<TvxButton>(this, bandwidth, 500, 344, 96, 26);
    FUp.RunTest->SetName(u"ButtonBandwidthRunTest");

    // Latency.
    auto* lbox = Make<TvxRectangle>(this, latency, 4, 6, 596, 330);
    lbox->SetFillColor(0xFFF7F7F7);
    AddPlacedLabel(this, lbox, u"Network Latency", 8, 4, 280, true);
    AddPlacedLabel(this, lbox, u"ms (millisecond response time)", 8, 24, 280);
    AddPlacedLabel(this, lbox, u"Latency Rating:", 8, 50, 130);
    FLatency.RatingBar = Make<TvxProgressBar>(this, lbox, 140, 50, 148, 20);
    FLatency.Rating = AddPlacedLabel(this, FLatency.RatingBar, u"Not Tested", 0, 0, 148);
    FLatency.Rating->SetTextAlign(TTextAlign::Center);
    FLatency.BarsImage = Make<TvxImage>(this, lbox, 8, 80, 32, 24);
    FLatency.BarsLabel = AddPlacedLabel(this, lbox, BarsText(0), 46, 82, 100);
    ScopeLatency = Make<TTMSFMXScope>(this, lbox, 8, 112, 380, 200);
    ScopeLatency->SetName(u"ScopeLatency");
    ScopeLatency->SetInterval(100);
    ScopeLatency->SetMax(300);
    ScopeLatency->SetMin(0);
    ScopeLatency->AddChannel(TAlphaColors::Green);
    // The scope asks for its samples instead of being fed by UpdateLatency, so the same ping time
    // can be plotted several times until a newer one arrives. Without TNetworkTools the line stays
    // at 0.
    ScopeLatency->OnNeedData = [this](TObject*, int, double& v) {
        v = FNetworkTools ? FNetworkTools->GetLastPingTime() : 0;
    };
    AddPlacedLabel(this, lbox, u"Packet Loss", 400, 50, 180, true);
    // A full green disc lies underneath, and PieShapeErrors is created after it at the same place,
    // so the red slice covers the share of errors.
    auto* base = Make<TTMSFMXPieShape>(this, lbox, 420, 74, 100, 100);
    base->SetMax(360);
    base->SetValue(360);
    base->Color = 0xFF20C020;
    PieShapeErrors = Make<TTMSFMXPieShape>(this, lbox, 420, 74, 100, 100);
    PieShapeErrors->SetName(u"PieShapeErrors");
    PieShapeErrors->SetMax(360);
    PieShapeErrors->Color = 0xFFE02020;
    PieShapeErrors->SetValue(1);
    LabelErrors = AddPlacedLabel(this, lbox, u"Errors", 400, 180, 190);
    LabelErrors->SetName(u"LabelErrors");
    AddPlacedLabel(this, lbox, u"Response Time", 400, 210, 100);
    AddPlacedLabel(this, lbox, u"Average Time", 500, 210, 96);
    FLatencyLast = AddPlacedLabel(this, lbox, u"0", 400, 232, 90);
    FLatencyAverage = AddPlacedLabel(this, lbox, u"0", 500, 232, 90);
    FLatency.RunTest = Make<TvxButton>(this, latency, 500, 344, 96, 26);
    FLatency.RunTest->SetName(u"ButtonLatencyRunTest");

    // Routing.
    auto* rbox = Make<TvxRectangle>(this, routing, 4, 6, 596, 330);
    rbox->SetFillColor(0xFFF7F7F7);
    AddPlacedLabel(this, rbox, u"Network Routing", 8, 4, 280, true);
    AddPlacedLabel(this, rbox, u"ms (millisecond response time)", 8, 24, 280);
    AddPlacedLabel(this, rbox, u"Routing Rating:", 300, 4, 120);
    FRouting.RatingBar = Make<TvxProgressBar>(this, rbox, 420, 4, 168, 20);
    FRouting.Rating = AddPlacedLabel(this, FRouting.RatingBar, u"Not Tested", 0, 0, 168);
    FRouting.Rating->SetTextAlign(TTextAlign::Center);
    FRouting.BarsImage = Make<TvxImage>(this, rbox, 300, 26, 32, 24);
    FRouting.BarsLabel = AddPlacedLabel(this, rbox, BarsText(0), 338, 28, 100);
    GridRouting = Make<TTMSFMXGrid>(this, rbox, 8, 56, 580, 266);
    GridRouting->SetName(u"GridRouting");
    GridRouting->SetColumnCount(6);
    GridRouting->SetRowCount(cRoutingRows);
    GridRouting->DefaultRowHeight = 18;
    const std::pair<const char16_t*, float> columns[] = {
        {u"TTL", 40}, {u"Name", 170}, {u"Address", 120}, {u"Response Time", 110}, {u"", 60}, {u"Errors", 60}};
    for (int c = 0; c < 6; ++c)
        GridRouting->SetColumnHeader(c, columns[c].first);
    GridRouting->DefaultColumnWidth = 96;
    FRouting.RunTest = Make<TvxButton>(this, routing, 500, 344, 96, 26);
    FRouting.RunTest->SetName(u"ButtonRoutingRunTest");
    for (TvxButton* b : {FUp.RunTest, FLatency.RunTest, FRouting.RunTest}) {
        b->SetText(u"Run Test");
        b->OnClick = MakeMethod(this, &TFormNetworkTools::RunTestClick);
    }
    // Created disabled; it redraws the grid once a second, and only between TestStarted and
    // TestStopped of a routing test.
    TimerRoutingUpdate = std::make_unique<TTimer>();
    TimerRoutingUpdate->SetInterval(1000);
    TimerRoutingUpdate->SetEnabled(false);
    TimerRoutingUpdate->OnTimer = [this](TObject*) { RefreshRoutingGrid(); };

    // Created with this form as owner, so the form frees it and no delete is needed here.
    FrameDebugInfo = new TFrameDebugInfo(this);
    FrameDebugInfo->SetParent(FInformation);
    FrameDebugInfo->SetAlign(TAlignLayout::Client);

    ButtonSaveTests = Make<TvxButton>(this, this, 6, 428, 120, 28);
    ButtonSaveTests->SetName(u"ButtonSaveTests");
    ButtonSaveTests->SetText(u"Save All Tests");
    ButtonSaveTests->SetEnabled(false);
    ButtonSaveTests->OnClick = MakeMethod(this, &TFormNetworkTools::ButtonSaveTestsClick);
    CheckBoxStay = Make<TvxCheckBox>(this, this, 140, 430, 160, 24);
    CheckBoxStay->SetName(u"CheckBoxStay");
    CheckBoxStay->SetText(u"Stay On Top");
    CheckBoxStay->OnChange = MakeMethod(this, &TFormNetworkTools::CheckBoxStayChange);
    // Placed at the bottom edge of the normal client area and kept invisible; ShowRequestNotice
    // makes the room for it.
    LabelRequestNotice = AddPlacedLabel(this, this, u"", 8, cClientHeight, 604);
    LabelRequestNotice->SetName(u"LabelRequestNotice");
    LabelRequestNotice->SetHeight(cNoticeHeight);
    LabelRequestNotice->SetWordWrap(true);
    LabelRequestNotice->SetVisible(false);
    SaveDialogSave = std::make_unique<TSaveDialog>(this);
    SaveDialogSave->DefaultExt = u"txt";
    SaveDialogSave->Filter = u"text (*.txt)|*.txt";
    SaveDialogSave->Options.Include(ofOverwritePrompt);
}

// The image list is addressed by name, for example "ImageStatusbarConnection3" for 3 bars. A value
// outside 0 to 5 is ignored, and the previous picture and text remain.
void TFormNetworkTools::SetBars(TRatePanel& p, int32_t lBars) {
    if (lBars < 0 || lBars > 5) return;
    GetFrameImageList()->AssignTo(u"ImageStatusbarConnection" + IntToStr(lBars), *p.BarsImage);
    p.BarsLabel->SetText(BarsText(lBars));
}

void TFormNetworkTools::ResetPanel(TRatePanel& p) {
    p.RatingBar->SetValue(0);
    p.Rating->SetText(u"Not Tested");
    SetBars(p, 0);
    // Null for the latency and routing panels, as are the LED bars and the number below.
    if (p.Gauge) p.Gauge->SetValue(0);
    for (TTMSFMXLEDBar* b : p.Leds)
        if (b) b->SetValue(0);
    if (p.Number) p.Number->SetText(u"0");
}

// Finished results survive closing and reopening, while a test that was cut short starts again
// from "Not Tested". The cleanup comes before TForm::Show, so the window does not appear with
// stale values.
void TFormNetworkTools::Show(TNetworkTool lTool) {
    Guarded(this, u"Show", [&] {
        ClearDebugMode();
        for (TRatePanel* p : {&FUp, &FDown, &FLatency, &FRouting}) {
            // Progress of 100 marks a completed test, so its panel is left as it is.
            if (p->RatingBar->GetValue() >= 100) continue;
            ResetPanel(*p);
            if (p == &FLatency) {
                PieShapeErrors->SetValue(1);
                FLatencyLast->SetText(u"0");
                FLatencyAverage->SetText(u"0");
                // ClearChannels removes the channel along with its trace, so the green one must be
                // added again or there would be nothing to plot into.
                ScopeLatency->ClearChannels();
                ScopeLatency->AddChannel(TAlphaColors::Green);
                ScopeLatency->SetMin(0);
            }
        }
        PieShapeErrors->SetValue(1);
        ScopeLatency->SetMin(0);
        TimerRoutingUpdate->SetEnabled(false);
        // GetRoutingValue returns empty text while the routing bar is at 0, so this call blanks
        // the grid after a reset and fills it again when a finished result was kept.
        RefreshRoutingGrid();
        // Saving is switched off only when no panel has kept a result. Show never switches it on;
        // that is left to TestStopped.
        if (FUp.RatingBar->GetValue() == 0 && FDown.RatingBar->GetValue() == 0 && FLatency.RatingBar->GetValue() == 0 &&
            FRouting.RatingBar->GetValue() == 0)
            ButtonSaveTests->SetEnabled(false);
        switch (lTool) {
        case TNetworkTool::ntBandwidth:
            FTabs->SetTabIndex(0);
            break;
        case TNetworkTool::ntLatency:
            FTabs->SetTabIndex(1);
            break;
        case TNetworkTool::ntRouting:
            FTabs->SetTabIndex(2);
            break;
        // Any other tool value leaves the current tab selected.
        default:
            break;
        }
        TForm::Show();
    });
}

// Every run button is disabled, not just the one for lTool, so a second test cannot be started
// from this window while one runs. TestStopped enables them again.
void TFormNetworkTools::TestStarted(TNetworkTool lTool) {
    Guarded(this, u"TestStarted", [&] {
        for (TvxButton* b : {FUp.RunTest, FLatency.RunTest, FRouting.RunTest})
            b->SetEnabled(false);
        if (lTool == TNetworkTool::ntBandwidth)
            for (TRatePanel* p : {&FUp, &FDown}) {
                p->RatingBar->SetValue(0);
                p->Rating->SetText(u"Testing");
            }
        if (lTool == TNetworkTool::ntLatency) {
            // Clears the old trace before sampling begins, so that two runs do not mix in one
            // plot.
            ScopeLatency->Clear();
            ScopeLatency->SetActive(true);
        }
        if (lTool == TNetworkTool::ntRouting) TimerRoutingUpdate->SetEnabled(true);
    });
}

void TFormNetworkTools::TestStopped(TNetworkTool lTool, bool lHasReport) {
    Guarded(this, u"TestStopped", [&] {
        for (TvxButton* b : {FUp.RunTest, FLatency.RunTest, FRouting.RunTest})
            b->SetEnabled(true);
        if (lTool == TNetworkTool::ntLatency) ScopeLatency->SetActive(false);
        if (lTool == TNetworkTool::ntRouting) {
            TimerRoutingUpdate->SetEnabled(false);
            // One last refresh after the timer stops, to pick up hops that changed since its last
            // tick.
            RefreshRoutingGrid();
        }
        // lHasReport alone decides whether saving is possible, whichever test has ended.
        ButtonSaveTests->SetEnabled(lHasReport);
    });
}

// One rate feeds three displays with different limits. At 2000 kbps the number reads 2,000, all 24
// LEDs light, and the gauge is given 2000 although its maximum is 1540.
void TFormNetworkTools::UpdateUpstream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) {
    Guarded(this, u"UpdateUpstream", [&] {
        FUp.Number->SetText(RateText(lRate));
        for (TTMSFMXLEDBar* b : FUp.Leds)
            b->SetValue(UpstreamLeds(lRate));
        FUp.Gauge->SetValue(lRate);
        SetBars(FUp, lBars);
        FUp.Rating->SetText(lStatus);
        // Once this reaches 100, Show treats the direction as finished and keeps its panel.
        FUp.RatingBar->SetValue(float(lProgress));
    });
}

void TFormNetworkTools::UpdateDownStream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) {
    Guarded(this, u"UpdateDownStream", [&] {
        FDown.Number->SetText(RateText(lRate));
        for (TTMSFMXLEDBar* b : FDown.Leds)
            b->SetValue(DownstreamLeds(lRate));
        FDown.Gauge->SetValue(lRate);
        SetBars(FDown, lBars);
        FDown.Rating->SetText(lStatus);
        FDown.RatingBar->SetValue(float(lProgress));
    });
}

void TFormNetworkTools::UpdateLatency(int32_t lLastMs, int32_t lAverageMs, const String& lStatus, const String& lErrors,
                                      double lErrorRate, int32_t lProgress, int32_t lBars) {
    Guarded(this, u"UpdateLatency", [&] {
        FLatencyLast->SetText(IntToStr(lLastMs));
        FLatencyAverage->SetText(IntToStr(lAverageMs));
        // lErrorRate is a percentage from 0 to 100, not a fraction; 12.5 gives a slice of 45
        // degrees.
        PieShapeErrors->SetValue(ErrorPieAngle(lErrorRate));
        LabelErrors->SetText(lErrors);
        SetBars(FLatency, lBars);
        FLatency.Rating->SetText(lStatus);
        FLatency.RatingBar->SetValue(float(lProgress));
    });
}

void TFormNetworkTools::UpdateRouting(int32_t lBars, int32_t lProgress, const String& lStatus) {
    Guarded(this, u"UpdateRouting", [&] {
        FRouting.Rating->SetText(lStatus);
        FRouting.RatingBar->SetValue(float(lProgress));
        SetBars(FRouting, lBars);
        // Must come after the rating bar is set: GetRoutingValue reads that bar and would return
        // blanks if it still stood at 0.
        RefreshRoutingGrid();
    });
}

// Returns the text of one cell, empty when there is no tool object, no progress yet, or no hop for
// that row. RefreshRoutingGrid relies on the empty text to wipe rows left by a longer earlier
// route.
String TFormNetworkTools::GetRoutingValue(int32_t lCol, int32_t lRow) const {
    if (!FNetworkTools || FRouting.RatingBar->GetValue() == 0) return {};
    const auto& hops = FNetworkTools->GetHops();
    // The count check and the fetch happen under one lock, so the list cannot shrink between them
    // through code that takes the same lock.
    hops.Lock();
    const THop* h = lRow >= 0 && lRow < hops.GetCount() ? hops.GetItem(lRow) : nullptr;
    hops.Unlock();
    if (!h) return {};
    switch (lCol) {
    case 0:
        return IntToStr(h->GetPing().GetTTL()) + u".";
    case 1:
        // A hop whose name equals its address has no separate name, so the column stays blank
        // rather than showing the address twice.
        return h->GetReplyFromName() != h->GetReplyFrom() ? h->GetReplyFromName() : String();
    case 2:
        return h->GetReplyFrom();
    case 3:
        // Halves the time and limits it to 0 to 100: 84 ms gives 42, and 200 ms or more gives 100.
        // The unscaled time is in the next column.
        return IntToStr(std::clamp(h->GetMS() / 2, 0, 100));
    case 4:
        // A time of 0 is ambiguous. With a reply address it is a very fast answer and shows "0";
        // without one nothing has answered, and the cell stays blank.
        return h->GetMS() != 0 || !h->GetReplyFrom().empty() ? IntToStr(h->GetMS()) : String();
    case 5:
        return h->GetErrors() != 0 ? IntToStr(h->GetErrors()) : String();
    default:
        return {};
    }
}

// Rewrites all 30 rows on every call, including those past the last hop, so no text from an
// earlier run stays behind.
void TFormNetworkTools::RefreshRoutingGrid() {
    for (int32_t r = 0; r < cRoutingRows; ++r)
        for (int32_t c = 0; c < 6; ++c)
            GridRouting->SetCells(c, r, GetRoutingValue(c, r));
}

// A notice grows the window from 463 to 507 units and uncovers the label; empty text hides the
// label and restores the normal height.
void TFormNetworkTools::ShowRequestNotice(const String& lNotice) {
    Guarded(this, u"ShowRequestNotice", [&] {
        LabelRequestNotice->SetText(lNotice);
        LabelRequestNotice->SetVisible(!lNotice.empty());
        SetClientHeight(lNotice.empty() ? cClientHeight : cClientHeight + cNoticeHeight);
    });
}

// The shared handler tells the tests apart by the button that sent the click. The bandwidth button
// matches neither comparison and so falls through to ntBandwidth.
void TFormNetworkTools::RunTestClick(TObject* Sender) {
    Guarded(this, u"RunTestClick", [&] {
        const TNetworkTool tool = Sender == FLatency.RunTest   ? TNetworkTool::ntLatency
                                  : Sender == FRouting.RunTest ? TNetworkTool::ntRouting
                                                               : TNetworkTool::ntBandwidth;
        if (HasHXLogic()) HXLogic().Commands().ShowNetworkTools(tool, HXLogic().GetJoinUrl().Address);
        // Without a tool object the command above may still run, but no test is started.
        if (!FNetworkTools) return;
        if (tool == TNetworkTool::ntBandwidth) FNetworkTools->StartBandwidthTest();
        if (tool == TNetworkTool::ntLatency) FNetworkTools->StartLatencyTest();
        if (tool == TNetworkTool::ntRouting) FNetworkTools->StartRoutingTest();
    });
}

void TFormNetworkTools::ButtonSaveTestsClick(TObject*) {
    Guarded(this, u"ButtonSaveTestsClick", [&] {
        // After an earlier save FileName may hold a whole path; cutting it down to the bare name
        // lets the dialog offer just that.
        SaveDialogSave->FileName = ExtractFileName(SaveDialogSave->FileName);
        if (SaveDialogSave->Execute() && FNetworkTools) FNetworkTools->Save(SaveDialogSave->FileName);
    });
}

// The timer is created on the first change and kept. Later changes return at once, because the
// timer reads the check box itself every 20 ms, and the form style is changed from its tick
// instead of inside the check box's own event.
void TFormNetworkTools::CheckBoxStayChange(TObject*) {
    Guarded(this, u"CheckBoxStayChange", [&] {
        if (FStayTopTimer) return;
        FStayTopTimer = std::make_unique<TTimer>();
        FStayTopTimer->SetInterval(20);
        FStayTopTimer->OnTimer = [this](TObject*) {
            const TFormStyle style = CheckBoxStay->GetIsChecked() ? TFormStyle::StayOnTop : TFormStyle::Normal;
            // Sets the style only when it differs, as otherwise it would be set again on every
            // tick.
            if (GetFormStyle() != style) SetFormStyle(style);
        };
    });
}

// Watches for the debug sequence while the Information tab is hidden, then passes the key on
// unchanged. FDebugKeys keeps the latest ten Ctrl keys, so wrong Ctrl keys typed earlier simply
// drop out of the far end. A key pressed without Ctrl, or with Alt or Shift added, empties the
// history.
void TFormNetworkTools::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (!FInformation->GetVisible() && Key != 0) {
        const bool ctrlOnly = Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssShift);
        // The modifier keys themselves come before the key they go with.
        const bool modifier = Key == vkControl || Key == vkMenu || Key == vkShift;
        if (!modifier) {
            if (ctrlOnly) {
                FDebugKeys.push_front(Key);
                if (FDebugKeys.size() > cDebugSequence.size()) FDebugKeys.pop_back();
                // New keys go in at the front, so reading from rbegin yields the oldest first, the
                // order of cDebugSequence. The size test must come first, since std::equal would
                // otherwise read past a shorter history.
                if (FDebugKeys.size() == cDebugSequence.size() &&
                    std::equal(cDebugSequence.begin(), cDebugSequence.end(), FDebugKeys.rbegin()))
                    ShowDebugMode();
            } else {
                FDebugKeys.clear();
            }
        }
    }
    TForm::KeyDown(Key, KeyChar, Shift);
}

void TFormNetworkTools::ShowDebugMode() {
    Guarded(this, u"ShowDebugMode", [&] {
        // The tab is made visible before it is activated; ClearDebugMode goes the other way and
        // leaves the tab before hiding it.
        FInformation->SetVisible(true);
        FTabs->SetActiveTab(FInformation);
        FrameDebugInfo->EnableDebugInformation();
    });
}

void TFormNetworkTools::ClearDebugMode() {
    Guarded(this, u"ClearDebugMode", [&] {
        // Drops a partly typed sequence too, so it cannot be completed after the window is shown
        // again.
        FDebugKeys.clear();
        // Moves to the first tab when Information is active, so that a hidden page does not remain
        // the selected one.
        if (FInformation->GetVisible() && FTabs->GetActiveTab() == FInformation) FTabs->SetTabIndex(0);
        FInformation->SetVisible(false);
        FrameDebugInfo->DisableDebugInformation();
    });
}

// Tests are told to stop before the base class carries out the close. The panels are not reset
// here; the next Show decides which results to keep.
void TFormNetworkTools::DoClose(TCloseAction& Action) {
    Guarded(this, u"DoClose", [&] {
        if (FNetworkTools) FNetworkTools->StopAllTests();
    });
    TForm::DoClose(Action);
}
