/*
 * Records the meeting to a local file through the conference engine or to the cloud through the
 * server, and shows the running time. FUseCloud picks the path and FRecordingState is the centre:
 * SetRecordingState changes it, tells the listeners and lets UpdateControls derive the buttons
 * from it. Local steps take effect at once, while cloud steps enter a waiting state that ends with
 * a report to SetRecordingCloudState or with a timeout. The option lists depend on one another, so
 * they are refilled in a set order, with FFilling silencing their change handlers meanwhile.
 */
#include "client/views/HX.Form.Recording.h"

#include <cmath>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Settings.h"
#include "client/model/HX.RecordingFiles.h"
#include "client/views/HX.Form.SelectMonitor.h"
#include "common/Shared.HXSettings.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSystemEventDispatcher.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxConferenceRecorder.h"
#include "controls/FMX.vxDialogKeys.h"
#include "controls/FMX.vxPictures.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/rtl/DateUtils.h"

namespace {

constexpr TAlphaColor cRed = 0xFFFF2121, cGrey = 0xFFBFBFBF;

// A caption takes 18 plus a top margin of 3, and a list from Combo takes 24, so a pair needs 45.
// The hint is switched on only when there is a text for it.
TvxLabel* Caption(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                  const String& lHint = u"") {
    auto* l = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, 18);
    l->GetMargins().SetTop(3);
    l->SetText(lText);
    if (!lHint.empty()) {
        l->GetHint().SetText(lHint);
        l->GetHint().SetEnable(true);
    }
    return l;
}

TvxComboBox* Combo(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* c = Make<TvxComboBox>(lOwner, lParent, lName, TAlignLayout::Top, 24);
    return c;
}

// Whole seconds between two times counted in days. The small addition makes up for rounding in the
// day fractions: a span of 3 seconds that comes out as 2.9999999 would otherwise be floored to 2.
double SecondsBetween(double lFrom, double lTo) {
    return std::floor((lTo - lFrom) * 86400.0 + 1e-6);
}

// Null while the conference module does not exist, so callers have to test it before use.
TvxConference* Engine() {
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

} // namespace

String TFormRecord::ConvertRecordedTimeToString(int32_t lSeconds) {
    // The leading colons select the free function; without them the method would call itself.
    return ::ConvertRecordedTimeToString(lSeconds);
}

TFormRecord::TFormRecord(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormRecord");
    CloseOnEscape(*this);
    SetCaption(u"Record");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu, biMinimize});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(360);
    SetClientHeight(367);
    // -1 stands for no cloud row in the target list, so no selected row can match it.
    FServerRecordingIndex = -1;
    FRecordingState = TRecordingState::Stopped;
    BuildControls();
    FRecordingFilename = Tr(u"Recording");
    UILanguage().RegisterComponent(this, true);
    UpdateMessages();
    RegisterGdiPlusEditTextControls({EditLocalOutputFile, EditCloudOutputFile});
    // Each timer is created switched off. The first drives the time display; the others limit the
    // wait for a server answer and are switched on where the request is sent.
    auto timer = [&](uint32_t lMs, void (TFormRecord::*lHandler)(TObject*)) {
        auto t = std::make_unique<TLogicTimer>();
        t->SetEnabled(false);
        t->SetInterval(lMs);
        t->OnTimer = MakeMethod(this, lHandler);
        return t;
    };
    // Two ticks a second, so that a display in whole seconds does not visibly skip one when a tick
    // comes late.
    TimerRecordingTime = timer(500, &TFormRecord::TimerRecordingTimeTimer);
    TimerSSRecordingTimeOut = timer(15000, &TFormRecord::TimerStartTimeOut);
    // Also watches over a resume request, see ResumeRecording.
    TimerSSRecordingStopTimeOut = timer(5000, &TFormRecord::TimerStopTimeOut);
    TimerSSRecordingPauseTimeOut = timer(5000, &TFormRecord::TimerPauseTimeOut);
    // An automatic recording can be running without having been started from this window, so its
    // state is asked for whenever the window is shown.
    OnShow = [this](TObject*) {
        Guarded(this, u"FormShow", [&] {
            if (HasAttendeeLogic() && AttendeeLogic()->IsAutomaticRecordEnabled())
                ConferenceLogic()->SSRecordingInquireState();
        });
    };
}

TFormRecord::~TFormRecord() {
    Guarded(this, u"FormDestroy", [&] {
        // Switched off first, so that no tick reaches the form while it is being taken down.
        for (auto* t : {TimerRecordingTime.get(), TimerSSRecordingTimeOut.get(), TimerSSRecordingStopTimeOut.get(),
                        TimerSSRecordingPauseTimeOut.get()})
            t->SetEnabled(false);
        // The visible Stop button serves as the sign that a recording is under way, as
        // UpdateControls shows it for the states from Started to Resuming. An automatic recording
        // is not stopped here, since it belongs to the meeting rather than to this window.
        if (ButtonStop->GetVisible()) {
            if (HasConferenceLogic() && ConferenceLogic()->IsConnected() &&
                !ConferenceLogic()->IsAutomaticRecordAvailable())
                StopRecording();
            // The listener is told even when the recording was left alone, because this window
            // will send no further updates.
            if (OnRecordingStopped) OnRecordingStopped(this);
        }
    });
    UILanguage().UnregisterComponent(this);
}

// The button strip and the target list stack from the top and the common options sit at the
// bottom. The local and cloud panels both claim the space between, so ShowTarget must keep just
// one of them visible.
void TFormRecord::BuildControls() {
    RctBackend = Make<TvxRectangle>(this, this, u"RctBackend", TAlignLayout::Top, 50);
    RctBackend->SetFillColor(0xFFF3F3F3);
    RctBackend->GetPadding().SetRect({10, 10, 10, 10});
    ButtonRecord = Make<TvxButton>(this, RctBackend, u"ButtonRecord", TAlignLayout::Left);
    ButtonRecord->SetWidth(110);
    ButtonRecord->SetText(u"Record");
    ButtonRecord->OnClick = MakeMethod(this, &TFormRecord::ButtonRecordClick);
    ButtonStop = Make<TvxButton>(this, RctBackend, u"ButtonStop", TAlignLayout::Left);
    ButtonStop->SetWidth(70);
    ButtonStop->SetText(u"Stop");
    ButtonStop->SetVisible(false);
    ButtonStop->OnClick = MakeMethod(this, &TFormRecord::ButtonStopClick);
    ButtonPause = Make<TvxButton>(this, RctBackend, u"ButtonPause", TAlignLayout::Left);
    ButtonPause->SetWidth(70);
    ButtonPause->SetText(u"Pause");
    ButtonPause->GetHint().SetText(u"Pause");
    ButtonPause->OnClick = MakeMethod(this, &TFormRecord::ButtonPauseClick);
    ButtonResume = Make<TvxButton>(this, RctBackend, u"ButtonResume", TAlignLayout::Left);
    ButtonResume->SetWidth(70);
    ButtonResume->SetText(u"Resume");
    ButtonResume->GetHint().SetText(u"Resume");
    ButtonResume->OnClick = MakeMethod(this, &TFormRecord::ButtonResumeClick);
    LabelRecordingTime = Make<TvxLabel>(this, RctBackend, u"LabelRecordingTime", TAlignLayout::Right);
    LabelRecordingTime->SetWidth(90);
    LabelRecordingTime->SetText(u"00:00:00");
    TFont timeFont;
    timeFont.Size = 18;
    timeFont.Style = TFontStyles{TFontStyle::fsBold};
    LabelRecordingTime->SetFont(timeFont);
    LabelRecordingTime->SetFontColor(cRed);
    LabelRecordingActive = Make<TvxLabel>(this, RctBackend, u"LabelRecordingActive", TAlignLayout::Right);
    LabelRecordingActive->SetWidth(70);
    LabelRecordingActive->SetText(u"Recording ");
    LabelRecordingActive->SetFontColor(cRed);
    LabelPausing = Make<TvxLabel>(this, RctBackend, u"LabelPausing", TAlignLayout::Right);
    LabelPausing->SetWidth(60);
    LabelPausing->SetText(u"Pausing ");
    LabelPausing->SetFontColor(cGrey);
    LabelPausing->SetVisible(false);

    LayoutTarget = Make<TvxLayout>(this, this, u"LayoutTarget", TAlignLayout::Top, 48);
    LayoutTarget->GetPadding().SetRect({12, 0, 12, 0});
    LabelTarget = Caption(this, LayoutTarget, u"LabelTarget", u"Where do you want to record to");
    ComboBoxTarget = Combo(this, LayoutTarget, u"ComboBoxTarget");
    ComboBoxTarget->OnChange = MakeMethod(this, &TFormRecord::ComboBoxTargetChange);
    ImageTargetInfo = Make<TvxImage>(this, LabelTarget, u"ImageTargetInfo", TAlignLayout::Right);
    ImageTargetInfo->SetWidth(16);
    SetListPictures(*ImageTargetInfo, {u"ImageTargetInfo", u"dialog-information-symbolic", nullptr, 0xFF2F6FEB}, 16,
                    16);

    // Three caption and list pairs take 135, the check box with its margin 26 and the bottom
    // padding 4: 165 of the 180. A further pair would not fit without raising the height.
    LayoutCommon = Make<TvxLayout>(this, this, u"LayoutCommon", TAlignLayout::Bottom, 180);
    LayoutCommon->GetPadding().SetRect({12, 0, 12, 4});
    Caption(this, LayoutCommon, u"LabelResolution", u"Output size",
            u"Select an output resolution for the recording. Higher resolution provide more detail, but result in "
            u"larger files.");
    // Has no change handler, as no other control depends on the chosen size.
    ComboBoxResolution = Combo(this, LayoutCommon, u"ComboBoxResolution");
    Caption(this, LayoutCommon, u"LabelFrameRate", u"Frames per Second",
            u"Select the framerate for the recording. Higher framerates provide smoother playback but may lead to "
            u"larger files.");
    ComboBoxFrameRate = Combo(this, LayoutCommon, u"ComboBoxFrameRate");
    // Rate, quality and monitor decide which sizes can be recorded, so a change to one of them
    // rebuilds the size list.
    ComboBoxFrameRate->OnChange = MakeMethod(this, &TFormRecord::ResolutionInputsChange);
    Caption(this, LayoutCommon, u"LabelQuality", u"Quality",
            u"Select the recording quality. Higher quality leads to sharper video but can dramatically increase the "
            u"file size.");
    ComboBoxQuality = Combo(this, LayoutCommon, u"ComboBoxQuality");
    ComboBoxQuality->OnChange = MakeMethod(this, &TFormRecord::ResolutionInputsChange);
    CheckBoxIncludeAudio = Make<TvxCheckBox>(this, LayoutCommon, u"CheckBoxIncludeAudio", TAlignLayout::Top, 22);
    CheckBoxIncludeAudio->GetMargins().SetTop(4);
    CheckBoxIncludeAudio->SetText(u"Include audio");

    LayoutLocal = Make<TvxLayout>(this, this, u"LayoutLocal", TAlignLayout::Client);
    LayoutLocal->GetPadding().SetRect({12, 0, 12, 0});
    Caption(this, LayoutLocal, u"LabelLocalOutputFile", u"Output file", u"Select the file to record to.");
    auto* fileRow = Make<TvxLayout>(this, LayoutLocal, u"LayoutLocalFile", TAlignLayout::Top, 24);
    ButtonBrowseLocal = Make<TvxButton>(this, fileRow, u"ButtonBrowseLocal", TAlignLayout::Right);
    ButtonBrowseLocal->SetWidth(30);
    ButtonBrowseLocal->SetText(u"...");
    ButtonBrowseLocal->OnClick = MakeMethod(this, &TFormRecord::ButtonBrowseLocalClick);
    EditLocalOutputFile = Make<TvxEdit>(this, fileRow, u"EditLocalOutputFile", TAlignLayout::Client);
    EditLocalOutputFile->GetMargins().SetRight(4);
    // The Record button needs a file name, so its state is worked out again on each edit.
    EditLocalOutputFile->OnChangeTracking = MakeMethod(this, &TFormRecord::EditChangeTracking);
    Caption(this, LayoutLocal, u"LabelMonitor", u"Monitor to record",
            u"If your system has multiple monitors, then you need to select the monitor you want to record.");
    auto* monitorRow = Make<TvxLayout>(this, LayoutLocal, u"LayoutLocalMonitor", TAlignLayout::Top, 24);
    ButtonSelectMonitor = Make<TvxButton>(this, monitorRow, u"ButtonSelectMonitor", TAlignLayout::Right);
    ButtonSelectMonitor->SetWidth(30);
    ButtonSelectMonitor->SetText(u"...");
    ButtonSelectMonitor->GetHint().SetText(u"Select the monitor you want to record (multiple monitor setups only).");
    ButtonSelectMonitor->GetHint().SetEnable(true);
    ButtonSelectMonitor->OnClick = MakeMethod(this, &TFormRecord::ButtonSelectMonitorClick);
    ComboBoxMonitor = Make<TvxComboBox>(this, monitorRow, u"ComboBoxMonitor", TAlignLayout::Client);
    ComboBoxMonitor->GetMargins().SetRight(4);
    ComboBoxMonitor->OnChange = MakeMethod(this, &TFormRecord::ResolutionInputsChange);

    LayoutCloud = Make<TvxLayout>(this, this, u"LayoutCloud", TAlignLayout::Client);
    LayoutCloud->GetPadding().SetRect({12, 0, 12, 0});
    LayoutCloud->SetVisible(false);
    Caption(this, LayoutCloud, u"LabelCloudOutputFile", u"Output file",
            u"Enter filename you want to use to store the recording in the cloud. The maximum length of the file name "
            u"is 128 characters including extension.");
    EditCloudOutputFile = Make<TvxEdit>(this, LayoutCloud, u"EditCloudOutputFile", TAlignLayout::Top, 24);
    EditCloudOutputFile->OnChangeTracking = MakeMethod(this, &TFormRecord::EditChangeTracking);
    Caption(this, LayoutCloud, u"LabelLayout", u"What do you want to record",
            u"You can choose to record only the videos, only the shares or both.");
    ComboBoxLayout = Combo(this, LayoutCloud, u"ComboBoxLayout");
}

// List rows are translated when they are added, so the lists have to be refilled; the selections
// are carried over by position.
void TFormRecord::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        UpdateComboboxes();
        UpdateMessages();
    });
}

void TFormRecord::UpdateMessages() {
    Guarded(this, u"UpdateMessages", [&] {
        const String product = HasHXLogic() ? HXLogic().GetProductName() : String();
        ImageTargetInfo->GetHint().SetText(
            Format(Tr(u"You can record the meeting to your computer or %s "
                      u"cloud. If you record to %s cloud, you can also provide optional public "
                      u"web access."),
                   {product, product}));
        ImageTargetInfo->GetHint().SetEnable(true);
    });
}

// With lDoShow false the controls and lists are brought up to date, but the saved settings are not
// loaded and the window is not opened.
void TFormRecord::Execute(bool lDoShow) {
    Guarded(this, u"Execute", [&] {
        UpdateControls();
        ShowSettings(lDoShow);
    });
}

void TFormRecord::ShowSettings(bool lDoShow) {
    UpdateComboboxes();
    // The first monitor stands in if none is marked as primary.
    int primary = 0;
    for (int i = 0; i < Screen->GetDisplayCount(); ++i)
        if (Screen->GetDisplay(i).Primary) {
            primary = i;
            break;
        }
    if (!lDoShow) return;
    // The order matters: loading picks the target and the monitor, the sizes follow from those,
    // and UpdateControls comes after the file name because an empty name disables Record.
    LoadSettings(primary);
    UpdateResolutions();
    GenerateRecordingFilename();
    UpdateControls();
    Show();
}

// Stricter than asking IsAutomaticRecordAvailable alone, as it also needs a live connection.
bool TFormRecord::IsAutomaticRecordInForce() {
    return HasConferenceLogic() && ConferenceLogic()->IsConnected() && ConferenceLogic()->IsAutomaticRecordAvailable();
}

// False for telephone audio and also when there is no conference logic.
bool TFormRecord::HasComputerAudio() {
    return HasConferenceLogic() && !ConferenceLogic()->IsAudioPhone();
}

void TFormRecord::UpdateComboboxes() {
    FFilling = true;
    // Refills a list and keeps the selected position. With two monitors and the second chosen,
    // unplugging it leaves one row, so position 1 falls back to 0. A list with no selection stays
    // at -1.
    auto refill = [](TvxComboBox* lBox, const std::vector<String>& lItems, bool lLastWhenBeyond) {
        const int old = lBox->GetItemIndex();
        lBox->Clear();
        for (const String& s : lItems)
            lBox->AddItem(s);
        const int count = lBox->GetCount();
        lBox->SetItemIndex(old < count ? old : (lLastWhenBeyond ? count - 1 : old));
    };
    std::vector<String> monitors;
    for (int i = 0; i < Screen->GetDisplayCount(); ++i)
        monitors.push_back(Tr(Screen->GetDisplay(i).Primary ? u"Primary Monitor" : u"Secondary Monitor") + u" (#" +
                           IntToStr(i + 1) + u")");
    refill(ComboBoxMonitor, monitors, true);
    UpdateFrameRates();
    std::vector<String> targets;
    // Reset before the rows are built, since the cloud row's position varies: 1 when the local row
    // precedes it, 0 when it stands alone.
    FServerRecordingIndex = -1;
    TConferenceLogic* logic = HasConferenceLogic() ? ConferenceLogic() : nullptr;
    const bool automatic = logic && logic->IsAutomaticRecordAvailable();
    // An automatic recording runs in the cloud, so the local target is not offered beside it.
    if (logic && logic->IsFeatureLocalRecordingAvailable() && !automatic)
        targets.push_back(Tr(u"Record to local computer"));
    if (logic && (logic->IsFeatureServerRecordingAvailable() ||
                  (HasAttendeeLogic() && AttendeeLogic()->IsAutomaticRecordEnabled()))) {
        FServerRecordingIndex = int(targets.size());
        targets.push_back(Format(Tr(u"Record to %s cloud"), {HasHXLogic() ? HXLogic().GetProductName() : String()}));
    }
    refill(ComboBoxTarget, targets, true);
    refill(ComboBoxQuality,
           {Tr(u"Low quality (small file size)"), Tr(u"Medium quality (medium file size)"),
            Tr(u"High quality (large file size)")},
           false);
    refill(ComboBoxLayout, {Tr(u"Video Only"), Tr(u"Share Only"), Tr(u"Full layout (videos and share)")}, false);
    // Cleared before the sizes are rebuilt, which then happens once here instead of once for each
    // list filled above.
    FFilling = false;
    UpdateResolutions();
}

// Row 0 means 5 frames, so a row's rate is its position plus 5. The list ends at 15 for the cloud
// or under desktop composition: with 25 frames chosen (row 20), the shorter list of 11 rows falls
// back to row 10, which is 15 frames.
void TFormRecord::UpdateFrameRates() {
    const int old = ComboBoxFrameRate->GetItemIndex();
    const int highest = (FUseCloud || IsDesktopCompositionEnabled()) ? 15 : 30;
    ComboBoxFrameRate->Clear();
    for (int r = 5; r <= highest; ++r)
        ComboBoxFrameRate->AddItem(IntToStr(r));
    ComboBoxFrameRate->SetItemIndex(old < ComboBoxFrameRate->GetCount() ? old : ComboBoxFrameRate->GetCount() - 1);
}

int TFormRecord::GetSelectedFrameRate() const {
    // With nothing selected the sum is 4, which the lower bound lifts to 5.
    return std::max(ComboBoxFrameRate->GetItemIndex() + 5, 5);
}

// Rebuilds the size list from the monitor, the rate and the quality. It also refreshes
// FMonitorWidth and FMonitorHeight, which GetSelectedSize later uses for the display row.
void TFormRecord::UpdateResolutions() {
    Guarded(this, u"UpdateResolutions", [&] {
        const int old = ComboBoxResolution->GetItemIndex();
        const int monitor = std::max(ComboBoxMonitor->GetItemIndex(), 0);
        // The size stays 0 by 0 when the chosen monitor is no longer there.
        FMonitorWidth = FMonitorHeight = 0;
        if (monitor < Screen->GetDisplayCount()) {
            const TRect r = Screen->GetDisplay(monitor).BoundsRect;
            FMonitorWidth = r.Width();
            FMonitorHeight = r.Height();
        }
        // Noted separately because GetSelectedFrameRate hides a missing choice behind its minimum
        // of 5.
        const bool missing = ComboBoxQuality->GetItemIndex() < 0 || ComboBoxFrameRate->GetItemIndex() < 0;
        const int rate = GetSelectedFrameRate(), quality = ComboBoxQuality->GetItemIndex();
        const auto sizes = RecordingSizes(FUseCloud, FMonitorWidth, FMonitorHeight, missing, [&](int32_t w, int32_t h) {
            TvxConference* engine = Engine();
            // Without an engine this test refuses whatever size it is asked about.
            return engine && engine->CanRecordWith(w, h, rate, TRecordingQuality(quality));
        });
        // The former value is put back at the end instead of false, so a caller that is itself
        // filling lists keeps its protection.
        const bool filling = FFilling;
        FFilling = true;
        ComboBoxResolution->Clear();
        for (const auto& s : sizes) {
            const String name = s.Row == cMonitorResolutionRow ? Tr(u"display") : FixedRecordingResolution(s.Row).Name;
            // The tag carries the row in the table of sizes. Which sizes are listed varies, so the
            // position in the list does not tell which one was picked.
            ComboBoxResolution->AddItem(Format(u"%s (%dx%d)", {name, s.Width, s.Height}))->SetTag(s.Row);
        }
        const int count = ComboBoxResolution->GetCount();
        // Keeps the old position if it still exists, otherwise takes the last row; an empty list
        // ends at -1.
        ComboBoxResolution->SetItemIndex(old >= 0 && old < count ? old : count - 1);
        FFilling = filling;
    });
}

// Falls back to 640 by 480 when nothing is selected. The display row has no fixed size and takes
// the one measured by UpdateResolutions.
void TFormRecord::GetSelectedSize(int32_t& lWidth, int32_t& lHeight) const {
    lWidth = 640;
    lHeight = 480;
    const TListBoxItem* item = ComboBoxResolution->GetSelected();
    if (!item) return;
    if (item->GetTag() == cMonitorResolutionRow) {
        lWidth = FMonitorWidth;
        lHeight = FMonitorHeight;
    } else {
        lWidth = FixedRecordingResolution(int(item->GetTag())).Width;
        lHeight = FixedRecordingResolution(int(item->GetTag())).Height;
    }
}

// Each stored choice is checked against the list as it is now, because monitors, features and
// sizes may differ from when it was saved. Without settings the lists keep what they show.
void TFormRecord::LoadSettings(int lDefaultMonitor) {
    TXMLHXSettings* settings = ActiveHXSettings();
    if (!settings) return;
    TConferenceLogic* logic = ConferenceLogic();
    const int quality = settings->GetRecordQuality().GetValue();
    // A stored value outside the three rows becomes 1, medium quality.
    ComboBoxQuality->SetItemIndex(quality >= 0 && quality <= 2 ? quality : 1);
    // The stored target counts only where there is a choice between both; otherwise the first row
    // is taken.
    const int target = logic->IsFeatureServerRecordingAvailable() && logic->IsFeatureLocalRecordingAvailable()
                           ? settings->GetRecordTarget().GetValue()
                           : 0;
    ComboBoxTarget->SetItemIndex(target);
    // Settles FUseCloud, which the sizes and the sound option further down depend on.
    ShowTarget();
    ComboBoxLayout->SetItemIndex(settings->GetRecordLayout().GetValue());
    if (ComboBoxMonitor->GetCount() > 0) {
        const int m = settings->GetRecordMonitor().GetValue();
        // A monitor that has since been disconnected is replaced by the default, which
        // ShowSettings sets to the primary one.
        ComboBoxMonitor->SetItemIndex(m >= 0 && m < ComboBoxMonitor->GetCount() ? m : lDefaultMonitor);
    }
    // Has to run before the stored size is applied, as that is a position in the list built from
    // the choices just made.
    UpdateResolutions();
    const int size = settings->GetRecordOutputResolution().GetValue();
    // A stored position of 6 in a list of four sizes becomes 3, the last row.
    ComboBoxResolution->SetItemIndex(size < 0 ? 0 : std::min(size, ComboBoxResolution->GetCount() - 1));
    // The rate is stored as frames, not as a position: 15 gives row 10. A rate that the list does
    // not offer gives row 0, which is 5 frames.
    const int rate = settings->GetRecordOutputFPS().GetValue() - 5;
    ComboBoxFrameRate->SetItemIndex(rate >= 0 && rate < ComboBoxFrameRate->GetCount() ? rate : 0);
    CheckBoxIncludeAudio->SetIsChecked(settings->GetRecordIncludeAudio().GetValue() && HasComputerAudio() &&
                                       (FUseCloud || AudioLogic()->IsMyAudioVoIPAvailable()));
}

// Skipped while automatic recording is in force, when the options are locked and do not reflect
// the user's own choice.
void TFormRecord::SaveSettings() {
    if (IsAutomaticRecordInForce()) return;
    TXMLHXSettings* settings = ActiveHXSettings();
    if (!settings) return;
    settings->GetRecordTarget().SetValue(ComboBoxTarget->GetItemIndex());
    settings->GetRecordLayout().SetValue(ComboBoxLayout->GetItemIndex());
    settings->GetRecordMonitor().SetValue(ComboBoxMonitor->GetItemIndex());
    settings->GetRecordQuality().SetValue(ComboBoxQuality->GetItemIndex());
    settings->GetRecordOutputResolution().SetValue(ComboBoxResolution->GetItemIndex());
    // Adds back the 5 that LoadSettings takes off.
    settings->GetRecordOutputFPS().SetValue(ComboBoxFrameRate->GetItemIndex() + 5);
    // Just the folder is kept; the file name is generated anew.
    settings->GetRecordOutputFolder().SetValue(ExtractFilePath(EditLocalOutputFile->GetText()));
    // With telephone audio the box is off whatever the user prefers, so true is stored rather than
    // carrying that forced value into the next meeting.
    settings->GetRecordIncludeAudio().SetValue(HasComputerAudio() ? CheckBoxIncludeAudio->GetIsChecked() : true);
}

void TFormRecord::ShowTarget() {
    // With no row selected the earlier target stays in force.
    if (ComboBoxTarget->GetItemIndex() >= 0) FUseCloud = ComboBoxTarget->GetItemIndex() == FServerRecordingIndex;
    LayoutCloud->SetVisible(FUseCloud);
    LayoutCloud->SetEnabled(FUseCloud);
    LayoutLocal->SetVisible(!FUseCloud);
    LayoutLocal->SetEnabled(!FUseCloud);
    LayoutCommon->SetEnabled(true);
    // An automatic recording takes neither a name nor options from the user, so this overrides the
    // visibility and enabling set above.
    if (HasAttendeeLogic() && AttendeeLogic()->IsAutomaticRecordEnabled()) {
        EditCloudOutputFile->SetText(u"");
        LayoutCloud->SetEnabled(false);
        LayoutLocal->SetVisible(false);
        LayoutLocal->SetEnabled(false);
        LayoutCommon->SetEnabled(false);
    }
}

void TFormRecord::UpdateIncludeAudio() {
    // Clears the tick but does not restore it: after a switch to the cloud the user has to tick it
    // again.
    if (!FUseCloud && !AudioLogic()->IsMyAudioVoIPAvailable()) CheckBoxIncludeAudio->SetIsChecked(false);
}

void TFormRecord::GenerateRecordingFilename() {
    TXMLHXSettings* settings = ActiveHXSettings();
    const String folder = RecordingFolder(settings ? settings->GetRecordOutputFolder().GetValue() : String());
    EditLocalOutputFile->SetText(
        ::GenerateRecordingFilename(folder, FRecordingFilename, EditLocalOutputFile->GetText()));
}

// Works out buttons, labels and locks afresh from the state, the rights and the file name, without
// keeping anything from the previous call. That makes it usable after any change, in any order.
void TFormRecord::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        using S = TRecordingState;
        const S s = FRecordingState;
        const bool stopped = s == S::Stopped;
        const bool connected = HasConferenceLogic() && ConferenceLogic()->IsConnected();
        const bool automaticEnabled = HasAttendeeLogic() && AttendeeLogic()->IsAutomaticRecordEnabled();
        const bool myRight = HasAttendeeLogic() && AttendeeLogic()->IsRecordEnabled(AttendeeLogic()->GetMyDN());
        LabelRecordingActive->SetVisible(s == S::Started);
        LabelPausing->SetVisible(s == S::Paused);
        // Reset at the start and not at the stop, so the length of the last recording stays
        // readable, in grey, after it ends.
        if (s == S::Starting) LabelRecordingTime->SetText(u"00:00:00");
        LabelRecordingTime->SetFontColor(s == S::Started ? cRed : cGrey);
        LabelRecordingTime->Repaint();
        const String file = FUseCloud ? EditCloudOutputFile->GetText() : EditLocalOutputFile->GetText();
        ButtonRecord->SetVisible(stopped || s == S::Starting);
        // Needs the stopped state, a connection and the right to record. The file name is required
        // except when automatic recording is enabled, where ShowTarget empties it.
        ButtonRecord->SetEnabled(stopped && (!file.empty() || automaticEnabled) && connected && myRight);
        // Pause and Resume take turns. While a request is pending its button stays visible but
        // disabled, so it cannot be sent twice.
        ButtonPause->SetVisible(s == S::Started || s == S::Pausing);
        ButtonPause->SetEnabled(s == S::Started);
        ButtonResume->SetVisible(s == S::Paused || s == S::Resuming);
        ButtonResume->SetEnabled(s == S::Paused);
        // The range depends on the order of the enum values; a new state put between Started and
        // Resuming would show Stop as well.
        ButtonStop->SetVisible(s >= S::Started && s <= S::Resuming);
        ButtonStop->SetEnabled(ButtonStop->GetVisible() && s != S::Stopping);
        RctBackend->SetEnabled(!(HasConferenceLogic() && ConferenceLogic()->IsAutomaticRecordAvailable() && !myRight));
        for (TControl* c : std::initializer_list<TControl*>{LayoutTarget, EditLocalOutputFile, ButtonBrowseLocal,
                                                            ComboBoxMonitor, ButtonSelectMonitor, EditCloudOutputFile})
            c->SetEnabled(stopped);
        TXMLHXSettings* settings = ActiveHXSettings();
        // A read-only setting keeps its control locked even when nothing is being recorded.
        auto free = [&](const TvxXMLSetting& lSetting) { return stopped && !lSetting.GetReadOnly(); };
        if (settings) {
            ComboBoxLayout->SetEnabled(free(settings->GetRecordLayout()));
            ComboBoxResolution->SetEnabled(free(settings->GetRecordOutputResolution()));
            ComboBoxFrameRate->SetEnabled(free(settings->GetRecordOutputFPS()));
            ComboBoxQuality->SetEnabled(free(settings->GetRecordQuality()));
            CheckBoxIncludeAudio->SetEnabled(free(settings->GetRecordIncludeAudio()) && HasComputerAudio() &&
                                             (FUseCloud || (AudioLogic()->IsMyAudioVoIPAvailable())));
        }
    });
}

// ---------------------------------------------------------------- starting, pausing and stopping

void TFormRecord::ButtonRecordClick(TObject*) {
    Guarded(this, u"StartRecording", [&] { StartRecording(); });
}

// Checks the output name for the chosen target and goes on to BeginRecording only when it holds. A
// refusal leaves the state at Stopped, so the user can correct the name and try again.
void TFormRecord::StartRecording() {
    if (FUseCloud) {
        if (IsAutomaticRecordInForce())
            EditCloudOutputFile->SetText(u"");
        else
            EditCloudOutputFile->SetText(CloudRecordingFileName(EditCloudOutputFile->GetText()));
        // Measured after CloudRecordingFileName has put its result into the edit, so the limit
        // applies to the name that will be used.
        if (int(EditCloudOutputFile->GetText().size()) > cMaxCloudFileNameLength) {
            ::TaskMessageDlg(itWarning, Tr(u"Cannot create a file"),
                             Tr(u"The file name is too long. Please reduce the length of the file name to less than "
                                u"128 characters."),
                             {}, TvxTaskButtons{tbOK}, int(TFormPosition::OwnerFormCenter), this);
            return;
        }
        BeginRecording();
        return;
    }
    // The extension is forced before the checks, so they look at the file that will be written:
    // talk.avi becomes talk.mp4, and an existing talk.mp4 is noticed.
    EditLocalOutputFile->SetText(ChangeFileExt(EditLocalOutputFile->GetText(), u".mp4"));
    const String file = EditLocalOutputFile->GetText();
    if (!DirectoryExists(ExtractFilePath(file))) {
        ::TaskMessageDlg(itError, Tr(u"Unable to start recording"), Tr(u"Directory does not exist."), {},
                         TvxTaskButtons{tbOK}, int(TFormPosition::OwnerFormCenter), this);
        return;
    }
    if (FileExists(file)) {
        const int answer = ::TaskMessageDlg(
            itWarning, Tr(u"Overwrite files?"),
            Tr(u"One or more files already exist on the local computer.\r\nDo you want to overwrite these files?"),
            {Tr(u"Overwrite"), Tr(u"Cancel")}, TvxTaskButtons{}, int(TFormPosition::OwnerFormCenter), this);
        // Every other answer returns with the state still Stopped and the existing file untouched.
        if (answer != 100) return;
    }
    BeginRecording();
}

void TFormRecord::BeginRecording() {
    // Saved at the start, so the choices are remembered even if the recording then fails. Entering
    // Starting next disables Record before the slower work begins.
    SaveSettings();
    SetRecordingState(TRecordingState::Starting);
    if (FUseCloud)
        StartRecordingCloud();
    else
        StartRecordingLocal();
}

void TFormRecord::ShowInternalError() {
    ::TaskMessageDlg(itError, Tr(u"Unable to start recording"), Tr(u"An internal error occurred"), {},
                     TvxTaskButtons{tbOK}, int(TFormPosition::OwnerFormCenter), this);
}

void TFormRecord::StartRecordingLocal() {
    // The recorder's sound encoder is built in: nothing to fetch or wait for.
    TvxConference* engine = Engine();
    if (!engine) return;
    // A recorder that is already open is switched on as it stands. That can follow an attempt
    // which opened the recorder but could not start it.
    if (engine->IsRecorderOpened()) {
        engine->SetRecording(true);
        // SetRecording gives no result here, so success is read back from the engine.
        if (engine->GetRecording()) {
            SetRecordingState(TRecordingState::Started);
        } else {
            SetRecordingState(TRecordingState::Stopped);
            ShowInternalError();
        }
        return;
    }
    // The whole desktop is recorded when no monitor is selected; a position beyond the present
    // monitors means the first one.
    TRect rect = Screen->GetDesktopRect();
    const int count = Screen->GetDisplayCount(), chosen = ComboBoxMonitor->GetItemIndex();
    if (chosen >= 0 && count > 0) rect = Screen->GetDisplay(chosen < count ? chosen : 0).BoundsRect;
    int32_t width = 0, height = 0;
    GetSelectedSize(width, height);
    const bool audio = CheckBoxIncludeAudio->GetIsChecked() && !ConferenceLogic()->IsAudioPhone();
    if (engine->OpenRecorder(rect, width, height, GetSelectedFrameRate(),
                             TRecordingQuality(std::max(ComboBoxQuality->GetItemIndex(), 0)), audio,
                             EditLocalOutputFile->GetText())) {
        engine->SetRecording(true);
        if (engine->GetRecording()) {
            SetRecordingState(TRecordingState::Started);
            return;
        }
        SetRecordingState(TRecordingState::Stopped);
    } else {
        // Closed after a failed opening, so that the next attempt opens it anew instead of taking
        // the branch for an open recorder.
        engine->CloseRecorder();
        SetRecordingState(TRecordingState::Stopped);
    }
    ShowInternalError();
}

// Sends the request and returns with the state still at Starting. A report to
// SetRecordingCloudState moves it on, or TimerStartTimeOut gives up after 15 seconds.
void TFormRecord::StartRecordingCloud() {
    TRecordingParams p;
    p.SetDefaults();
    p.ContentCN = ChangeFileExt(SanitizeFileNameChars(EditCloudOutputFile->GetText()), u".mp4");
    // The list position is used as the enum value, so the rows of ComboBoxLayout have to keep the
    // order of TProxyVideoContentType.
    p.Layout = TProxyVideoContentType(std::max(ComboBoxLayout->GetItemIndex(), 0));
    GetSelectedSize(p.VideoWidth, p.VideoHeight);
    p.VideoFrameRate = GetSelectedFrameRate();
    const auto quality = TRecordingQuality(std::max(ComboBoxQuality->GetItemIndex(), 0));
    // The calculated rate is divided by 1000 to get kilobits: 1500000 becomes 1500. For the sound,
    // 0 stands for a recording without audio.
    p.VideoBitrateKbps = TConferenceRecorder::CalculateVideoBitrate(p.VideoWidth, p.VideoHeight, quality) / 1000;
    p.AudioBitrateKbps =
        CheckBoxIncludeAudio->GetIsChecked() ? TConferenceRecorder::CalculateAudioBitrate(quality) / 1000 : 0;
    if (TvxConference* engine = Engine()) engine->SSRecordingStart(p);
    TimerSSRecordingTimeOut->SetEnabled(true);
    // Zeroed so that the change to Started takes a fresh start time and pauses of an earlier
    // recording are not subtracted.
    FStartTime = FSkippedStartTime = 0;
    FSkippedTime = 0;
}

void TFormRecord::ButtonPauseClick(TObject*) {
    Guarded(this, u"PauseRecording", [&] {
        // The state is tested again because a click may still arrive after a report has changed
        // it.
        if (FRecordingState == TRecordingState::Started) PauseRecording();
    });
}

void TFormRecord::ButtonResumeClick(TObject*) {
    Guarded(this, u"ResumeRecording", [&] {
        if (FRecordingState == TRecordingState::Paused) ResumeRecording();
    });
}

// In the cloud the state waits at Pausing for the server's report, and a missing answer takes it
// back to Started after 5 seconds. A local pause needs no answer and goes straight on to Paused.
void TFormRecord::PauseRecording() {
    SetRecordingState(TRecordingState::Pausing);
    if (FUseCloud) {
        if (ConferenceLogic()->IsConnected()) {
            ConferenceLogic()->SSRecordingPause();
            TimerSSRecordingPauseTimeOut->SetEnabled(true);
        }
        return;
    }
    SetRecordingState(TRecordingState::Paused);
    if (TvxConference* engine = Engine(); engine && engine->IsRecorderOpened()) engine->PauseRecorder();
}

void TFormRecord::ResumeRecording() {
    SetRecordingState(TRecordingState::Resuming);
    if (FUseCloud) {
        if (ConferenceLogic()->IsConnected()) {
            ConferenceLogic()->SSRecordingResume();
            // Resuming borrows the stop timer. A Started report switches it off; without one the
            // state becomes Stopped after 5 seconds.
            TimerSSRecordingStopTimeOut->SetEnabled(true);
        }
        return;
    }
    SetRecordingState(TRecordingState::Started);
    if (TvxConference* engine = Engine(); engine && engine->IsRecorderOpened()) engine->ResumeRecorder();
}

void TFormRecord::ButtonStopClick(TObject*) {
    StopRecording();
}

void TFormRecord::StopRecording() {
    Guarded(this, u"StopRecording", [&] {
        const bool connected = HasConferenceLogic() && ConferenceLogic()->IsConnected();
        // Without a connection no answer can come, so the waiting state is passed over.
        SetRecordingState(connected ? TRecordingState::Stopping : TRecordingState::Stopped);
        if (FUseCloud)
            StopRecordingCloud();
        else
            StopRecordingLocal();
    });
}

void TFormRecord::StopRecordingCloud() {
    Guarded(this, u"StopRecordingCloud", [&] {
        if (!HasConferenceLogic() || !ConferenceLogic()->IsConnected()) return;
        // An automatic recording is ended with a request of its own, separate from the one for a
        // recording started here.
        if (AttendeeLogic()->IsAutomaticRecordEnabled())
            ConferenceLogic()->SSRecordingSharedStop();
        else
            ConferenceLogic()->SSRecordingStop();
        TimerSSRecordingStopTimeOut->SetEnabled(true);
    });
}

void TFormRecord::StopRecordingLocal() {
    TvxConference* engine = Engine();
    if (engine) engine->SetRecording(false);
    // Does nothing if StopRecording has already set Stopped for lack of a connection, so listeners
    // are not told twice.
    SetRecordingState(TRecordingState::Stopped);
    if (engine && engine->IsRecorderOpened()) engine->CloseRecorder();
    // The name just used gives the base for the next one, so a following recording is offered a
    // new file name.
    FRecordingFilename = NextRecordingBaseName(EditLocalOutputFile->GetText());
    GenerateRecordingFilename();
}

// State changes go through here so that timers, listeners and controls stay in step. Repeating the
// current state does nothing, which makes duplicate reports from the server harmless. The field is
// set before the listeners run, so they already see the new state.
void TFormRecord::SetRecordingState(TRecordingState lState) {
    using S = TRecordingState;
    if (lState == FRecordingState) return;
    FRecordingState = lState;
    switch (lState) {
    case S::Stopped:
        TimerRecordingTime->SetEnabled(false);
        if (OnRecordingStopped) OnRecordingStopped(this);
        if (HasConferenceLogic()) ConferenceLogic()->NotifyStopRecording();
        FSkippedStartTime = FStartTime = 0;
        break;
    case S::Started:
        // Kept when coming back from a pause; the paused time is subtracted in the timer handler
        // instead.
        if (FStartTime == 0) FStartTime = LogicClock()->GetUTCNow().Value();
        TimerRecordingTime->SetEnabled(true);
        if (OnRecordingStarted) OnRecordingStarted(this);
        if (HasConferenceLogic()) ConferenceLogic()->NotifyStartRecording();
        break;
    case S::Paused:
        // Marks the start of the pause, which the first tick after resuming turns into skipped
        // time.
        FSkippedStartTime = LogicClock()->GetUTCNow().Value();
        TimerRecordingTime->SetEnabled(false);
        // Called by hand because the timer has just been switched off: the label gets its final
        // value and OnRecordingPaused is raised once.
        TimerRecordingTimeTimer(TimerRecordingTime.get());
        break;
    // The waiting states have no effects of their own beyond the refresh of the controls below.
    default:
        break;
    }
    UpdateControls();
}

// Takes the server's reports. It first adopts the clock of an automatic recording, then ends the
// waits this report answers, and last changes the state.
void TFormRecord::SetRecordingCloudState(TRecordingState lState, int32_t lRecordedTime) {
    Guarded(this, u"SetRecordingCloudState", [&] {
        using S = TRecordingState;
        const bool runningHere = FRecordingState == S::Started || FRecordingState == S::Paused;
        const bool reportedRunning = lState == S::Started || lState == S::Paused;
        // Adopts a recording begun elsewhere. On joining 90 seconds into one, a Started report
        // with 90 sets the base to 90 and the start to now, so 10 seconds later the label shows
        // 100. A report of 0 counts only if it says running while nothing runs here, so it cannot
        // restart a running clock.
        if (ConferenceLogic()->IsAutomaticRecordAvailable() && lState != S::Stopped &&
            (lRecordedTime > 0 || (lRecordedTime == 0 && !runningHere && reportedRunning))) {
            FUseCloud = true;
            FCloudRecordedTime = lRecordedTime;
            if (reportedRunning) FStartTime = LogicClock()->GetUTCNow().Value();
            if (lState == S::Paused) FSkippedStartTime = LogicClock()->GetUTCNow().Value();
        }
        if (lState == S::Stopped) TimerSSRecordingStopTimeOut->SetEnabled(false);
        // Started answers both a start and a resume, so both timers that may be waiting are
        // switched off.
        if (lState == S::Started) {
            TimerSSRecordingTimeOut->SetEnabled(false);
            TimerSSRecordingStopTimeOut->SetEnabled(false);
        }
        if (lState == S::Paused) TimerSSRecordingPauseTimeOut->SetEnabled(false);
        // Comes last, as SetRecordingState keeps a start time that is already set and would
        // otherwise take its own.
        SetRecordingState(lState);
    });
}

// ---------------------------------------------------------------- timers

void TFormRecord::TimerRecordingTimeTimer(TObject*) {
    // Serves the half-second timer and the direct call on pausing. Cloud time is computed from the
    // clock here, local time comes from the engine.
    Guarded(this, u"TimerRecordingTimeTimer", [&] {
        using S = TRecordingState;
        int64_t seconds = 0;
        if (FUseCloud) {
            const double now = LogicClock()->GetUTCNow().Value();
            const auto elapsed = int64_t(SecondsBetween(FStartTime, now));
            // The first tick after a pause books its length once and clears the mark. Started at
            // 0, paused at 60 and resumed at 90: that tick books 30, so at 100 the label shows 100
            // - 30 = 70. In an automatic recording the reported time replaces this sum.
            if (FSkippedStartTime != 0 && FRecordingState != S::Paused && FRecordingState != S::Resuming &&
                !IsAutomaticRecordInForce()) {
                FSkippedTime += int64_t(SecondsBetween(FSkippedStartTime, now));
                FSkippedStartTime = 0;
            }
            seconds = elapsed + FCloudRecordedTime - FSkippedTime;
        } else if (TvxConference* engine = Engine()) {
            seconds = engine->GetRecordingTime();
        }
        // A clock that was set back during the recording could give a negative time.
        seconds = std::max<int64_t>(seconds, 0);
        const String text = ::ConvertRecordedTimeToString(seconds);
        LabelRecordingTime->SetText(text);
        // Changes once a second, so a listener can alternate its display in step with the time.
        const bool odd = seconds % 2 == 1;
        if (FRecordingState == S::Paused || FRecordingState == S::Resuming) {
            if (OnRecordingPaused) OnRecordingPaused(this, text, odd);
        } else if (OnRecordTimerUpdated) {
            OnRecordTimerUpdated(this, text, odd);
        }
    });
}

void TFormRecord::TimerStartTimeOut(TObject*) {
    Guarded(this, u"TimerSSRecordingTimeOutTimer", [&] {
        // Switched off first: the timer would otherwise tick again while the error message is
        // open.
        TimerSSRecordingTimeOut->SetEnabled(false);
        // Sent in case the server did start and just its answer is missing; otherwise a recording
        // might run on that this window shows as stopped.
        ConferenceLogic()->SSRecordingStop();
        ShowInternalError();
        SetRecordingState(TRecordingState::Stopped);
    });
}

void TFormRecord::TimerStopTimeOut(TObject*) {
    Guarded(this, u"TimerSSRecordingStopTimeOutTimer", [&] {
        TimerSSRecordingStopTimeOut->SetEnabled(false);
        // With no answer the recording is taken as ended. A report that still arrives goes through
        // SetRecordingCloudState and can correct the state.
        SetRecordingState(TRecordingState::Stopped);
    });
}

void TFormRecord::TimerPauseTimeOut(TObject*) {
    Guarded(this, u"TimerSSRecordingPauseTimeOutTimer", [&] {
        TimerSSRecordingPauseTimeOut->SetEnabled(false);
        // An unanswered pause counts as not having happened. The start of a pause is marked only
        // on Paused, so no time is subtracted.
        SetRecordingState(TRecordingState::Started);
    });
}

// ---------------------------------------------------------------- user's choices

void TFormRecord::ButtonBrowseLocalClick(TObject*) {
    Guarded(this, u"ButtonBrowseLocalClick", [&] {
        TSaveDialog dialog;
        dialog.DefaultExt = u"mp4";
        dialog.Filter = u"MP4 Movie Files (*.mp4)|*.mp4";
        dialog.Options = TOpenOptions{ofHideReadOnly, ofPathMustExist, ofEnableSizing};
        dialog.InitialDir = ExtractFilePath(EditLocalOutputFile->GetText());
        dialog.FileName = ExtractFileName(EditLocalOutputFile->GetText());
        dialog.Title = Tr(u"Save Recording File");
        // Annotation is suspended while the file dialog is open and must be resumed on both ways
        // out, so an exception is caught, the mode restored and the exception passed on.
        if (HasShareLogic()) ShareLogic()->InvalidateAnnotationMode();
        bool ok = false;
        try {
            ok = dialog.Execute();
        } catch (...) {
            if (HasShareLogic()) ShareLogic()->ValidateAnnotationMode();
            throw;
        }
        if (HasShareLogic()) ShareLogic()->ValidateAnnotationMode();
        // Changing the text updates the Record button through EditChangeTracking; a cancelled
        // dialog leaves the name as it was.
        if (ok) EditLocalOutputFile->SetText(dialog.FileName);
        BringToFront();
    });
}

// The monitor picture dialog, opened at the monitor chosen in the list; its choice goes into the list.
void TFormRecord::ButtonSelectMonitorClick(TObject*) {
    Guarded(this, u"ButtonSelectMonitorClick", [&] {
        int32_t index = ComboBoxMonitor->GetItemIndex();
        if (index < 0) return;
        // The picked monitor is checked against the list as well, since the two are filled
        // separately and may differ in number.
        if (SelectMonitorToRecord(index) && index >= 0 && index < ComboBoxMonitor->GetCount())
            ComboBoxMonitor->SetItemIndex(index);
        BringToFront();
    });
}

void TFormRecord::ComboBoxTargetChange(TObject*) {
    Guarded(this, u"ComboBoxTargetChange", [&] {
        if (FFilling) return;
        // Comes first because it sets FUseCloud, which the sizes, the highest frame rate and the
        // sound option all depend on.
        ShowTarget();
        UpdateResolutions();
        UpdateFrameRates();
        UpdateControls();
        UpdateIncludeAudio();
    });
}

void TFormRecord::ResolutionInputsChange(TObject*) {
    // The guard keeps a refill from rebuilding the sizes halfway, when some of the lists are still
    // empty.
    if (!FFilling) UpdateResolutions();
}

void TFormRecord::EditChangeTracking(TObject*) {
    UpdateControls();
}
