/*
 * Builds a diagnostic panel by hand and fills it from the conference engine, the logic objects and
 * the settings, each of which may be absent. EnableDebugInformation takes one snapshot and starts
 * a one-second processor reading; DisableDebugInformation stops that reading. The snapshot
 * rewrites the memo at once, while the server's proxy lines arrive later through a callback and
 * are appended at the end. That callback reaches the panel through a shared cell, which the
 * destructor clears.
 */
#include "client/views/HX.Frame.DebugInfo.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/views/Shared.MonitoringProcessor.h"
#include "common/Shared.Settings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "net/vxSocketCommon.Win.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// Pairs a check box caption with the TConferenceLogic member function that answers whether the
// feature is available.
struct TFeature {
    const char16_t* Caption;
    bool (TConferenceLogic::*Available)();
};
// The index here is also the index of the check box in FFeatures. The array size is fixed by
// cFeatureCount: an entry too many does not compile, but a missing one would leave a null caption
// and a null member pointer that UpdateDebugInformation would call.
const TFeature cFeatures[TFrameDebugInfo::cFeatureCount] = {
    {u"Remote Control", &TConferenceLogic::IsFeatureRemoteControlAvailable},
    {u"Remote File Access", &TConferenceLogic::IsFeatureRemoteFileAccessAvailable},
    {u"Files & Handouts", &TConferenceLogic::IsFeatureShareFilesHandoutsAvailable},
    {u"Save Share", &TConferenceLogic::IsFeatureSaveShareAvailable},
    {u"Give Control", &TConferenceLogic::IsFeatureRemoteGiveControlAvailable},
    {u"Local Recording", &TConferenceLogic::IsFeatureLocalRecordingAvailable},
    {u"Server Recording", &TConferenceLogic::IsFeatureServerRecordingAvailable},
    {u"Video", &TConferenceLogic::IsFeatureVideoAvailable},
    {u"Audio", &TConferenceLogic::IsFeatureAudioAvailable},
    {u"Chat", &TConferenceLogic::IsFeatureChatAvailable},
    {u"Play Sound Join/Leave", &TConferenceLogic::IsFeatureJoinLeaveSoundAvailable},
    {u"Voice Activation", &TConferenceLogic::IsFeatureVoiceActivationAvailable},
    {u"Share Document", &TConferenceLogic::IsFeatureShareDocumentAvailable},
    {u"Share PPT", &TConferenceLogic::IsFeatureSharePPTAvailable},
    {u"Share Desktop", &TConferenceLogic::IsFeatureShareDesktopAvailable},
    {u"Share Application", &TConferenceLogic::IsFeatureShareApplicationAvailable},
    {u"Share Region", &TConferenceLogic::IsFeatureShareRegionAvailable},
    {u"Annotation", &TConferenceLogic::IsFeatureAnnotationAvailable},
    {u"Share Media", &TConferenceLogic::IsFeatureShareMediaAvailable},
    {u"Share Whiteboard", &TConferenceLogic::IsFeatureShareWhiteboardAvailable},
    {u"Share Web Browser", &TConferenceLogic::IsFeatureShareBrowserAvailable},
    {u"Print Share", &TConferenceLogic::IsFeaturePrintShareAvailable},
};

// Pads the name on the left to 22 characters so that the colons line up in the memo's fixed-width
// font; "Canvas" gets 16 spaces in front.
String Line(const String& lName, const String& lValue) {
    return Format(u"%22s: %s", {lName, lValue});
}

// Null while there is no conference data module, so callers test the result before each use. It is
// fetched anew each time and not kept, because the module may come and go while the panel lives.
TvxConference* Engine() {
    TDataModuleConference* dm = DataModuleConference();
    return dm ? &dm->GetConference() : nullptr;
}

} // namespace

// UpdateDebugInformation passes -1 when there are no settings, which ends in the default branch as
// "Unknown".
String TFrameDebugInfo::StoreRuleText(int32_t lShareStoreMode) {
    switch (lShareStoreMode) {
    case 0:
        return u"Never Store";
    case 1:
        return u"Only Conference Owner";
    case 2:
        return u"Everyone";
    default:
        return u"Unknown";
    }
}

// While disabled the number is ignored, so a stale or zero usage is not shown as a measurement.
String TFrameDebugInfo::UsageText(bool lEnabled, double lUsage) {
    return lEnabled ? Format(u"%f %%", {lUsage}) : String(u"Invalid %");
}

TFrameDebugInfo::TFrameDebugInfo(TComponent* AOwner)
    : TFrame(AOwner), FMonitor(std::make_unique<TvxMonitoringProcessor>()),
      FSelf(std::make_shared<TFrameDebugInfo*>(this)) {
    SetName(u"FrameDebugInfo");
    BuildControls();
    TimerCPUUsage = std::make_unique<TTimer>();
    TimerCPUUsage->SetInterval(1000);
    // No tick may come before EnableDebugInformation has switched the monitor on.
    TimerCPUUsage->SetEnabled(false);
    TimerCPUUsage->OnTimer = MakeMethod(this, &TFrameDebugInfo::TimerCPUUsageTimer);
}

// A proxy answer may still be queued when the panel goes. Clearing the cell makes such an answer
// find a null pointer, and once the cell itself is released the weak pointer no longer locks.
TFrameDebugInfo::~TFrameDebugInfo() {
    *FSelf = nullptr;
}

void TFrameDebugInfo::BuildControls() {
    auto* header = Make<TvxLabel>(this, this, 8, 4, 260, 20);
    header->SetText(u"Connected VCS address / MeetingID : ");
    LabelVCSAddress = Make<TvxLabel>(this, this, 268, 4, 330, 20);
    LabelVCSAddress->SetName(u"LabelVCSAddress");
    auto* features = Make<TvxLabel>(this, this, 8, 26, 200, 20);
    features->SetText(u"Conference Features :");
    for (int32_t i = 0; i < cFeatureCount; ++i) {
        // The third column holds the longest caption ("Play Sound Join/Leave").
        static const float left[] = {8, 156, 304, 474}, width[] = {146, 146, 168, 126};
        // Four columns, filled row by row with 20 units per row. Index 10 gives column 2 and row
        // 2, so left 304 and top 86; the last index, 21, is in row 5 at top 146 and ends at 166,
        // just above the rule line at 168. Another row would need everything below moved down.
        auto* c = Make<TvxCheckBox>(this, this, left[i % 4], 46 + float(i / 4) * 20, width[i % 4], 20);
        c->SetText(cFeatures[i].Caption);
        // The boxes only display a state; the user cannot switch a feature here.
        c->SetEnabled(false);
        FFeatures[size_t(i)] = c;
    }
    auto* rule = Make<TvxLabel>(this, this, 8, 168, 70, 20);
    rule->SetText(u"CS rule :");
    LabelCSRule = Make<TvxLabel>(this, this, 80, 168, 200, 20);
    LabelCSRule->SetName(u"LabelCSRule");
    CheckBoxDisplayFramerate = Make<TvxCheckBox>(this, this, 300, 168, 150, 20);
    CheckBoxDisplayFramerate->SetText(u"Display Framerate.");
    // Set before OnChange is assigned, so building the panel does not reach the video logic;
    // UpdateDebugInformation passes the state on later.
    CheckBoxDisplayFramerate->SetIsChecked(true);
    CheckBoxDisplayFramerate->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxDisplayFramerateChange", [&] {
            if (HasVideoLogic()) VideoLogic()->SetIsDebugMode(CheckBoxDisplayFramerate->GetIsChecked());
        });
    };
    CheckBoxHighSpeedDrawing = Make<TvxCheckBox>(this, this, 456, 168, 150, 20);
    CheckBoxHighSpeedDrawing->SetText(u"High Speed Drawing");
    CheckBoxHighSpeedDrawing->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxHighSpeedDrawingChange", [&] {
            if (HasVideoLogic()) VideoLogic()->SetIsHighSpeedDrawing(CheckBoxHighSpeedDrawing->GetIsChecked());
        });
    };
    MemoInformation = Make<TvxMemo>(this, this, 8, 192, 590, 170);
    MemoInformation->SetName(u"MemoInformation");
    // The font is a copy, so it has to be set back after the change. A fixed-width family is
    // needed for the padded names to form columns.
    TFont mono = MemoInformation->GetFont();
    mono.Family = u"Courier New";
    MemoInformation->SetFont(mono);
    auto* usageTitle = Make<TvxLabel>(this, this, 8, 368, 140, 20);
    usageTitle->SetText(u"CPU usage for HX: ");
    ProgressBarCPUUsage = Make<TvxProgressBar>(this, this, 150, 370, 300, 16);
    ProgressBarCPUUsage->SetName(u"ProgressBarCPUUsage");
    LabelCPUUsage = Make<TvxLabel>(this, this, 456, 368, 110, 20);
    LabelCPUUsage->SetName(u"LabelCPUUsage");
    LabelCPUUsage->SetText(UsageText(false, 0));
    ButtonUpdate = Make<TvxButton>(this, this, 510, 396, 88, 26);
    ButtonUpdate->SetText(u"Update");
    ButtonUpdate->OnClick = [this](TObject*) { UpdateDebugInformation(); };
}

// The monitor has to be on before the last call, or that round would show "Invalid %". Calling the
// round directly fills the bar and label now instead of after the timer's first second.
void TFrameDebugInfo::EnableDebugInformation() {
    Guarded(this, u"EnableDebugInformation", [&] {
        UpdateDebugInformation();
        FMonitor->SetEnabled(true);
        TimerCPUUsage->SetEnabled(true);
        TimerCPUUsageTimer(nullptr);
    });
}

// The final round runs after the monitor is off, so it resets the bar to 0 and the label to
// "Invalid %" instead of leaving the last reading on show.
void TFrameDebugInfo::DisableDebugInformation() {
    Guarded(this, u"DisableDebugInformation", [&] {
        FMonitor->SetEnabled(false);
        TimerCPUUsage->SetEnabled(false);
        TimerCPUUsageTimer(nullptr);
    });
}

void TFrameDebugInfo::TimerCPUUsageTimer(TObject*) {
    Guarded(this, u"TimerCPUUsageTimer", [&] {
        // The usage is read only while the monitor is enabled; otherwise 0 goes to the bar.
        const bool enabled = FMonitor->GetEnabled();
        const double usage = enabled ? FMonitor->GetOwnProcessUsage() : 0;
        ProgressBarCPUUsage->SetValue(float(usage));
        LabelCPUUsage->SetText(UsageText(enabled, usage));
    });
}

// Takes a fresh snapshot on each call. A missing source yields an empty text, an unchecked box or
// a default, so the panel can also be opened outside a meeting.
void TFrameDebugInfo::UpdateDebugInformation() {
    Guarded(this, u"UpdateDebugInformation", [&] {
        TvxConference* engine = Engine();
        const bool logic = HasHXLogic();
        const String address = logic ? HXLogic().GetConferenceAddress() : String();
        const String dn = engine ? engine->GetData().GetDN() : String();
        LabelVCSAddress->SetText(address + u" / " + dn);
        TConferenceLogic* features = HasConferenceLogic() ? ConferenceLogic() : nullptr;
        for (int32_t i = 0; i < cFeatureCount; ++i)
            FFeatures[size_t(i)]->SetIsChecked(features && (features->*cFeatures[i].Available)());
        TXMLHXSettings* hx = GetHXSettings();
        LabelCSRule->SetText(StoreRuleText(hx ? hx->GetShareStoreMode().GetValue() : -1));
        // The video logic may have been created after the check box last changed, so the current
        // state is sent again here.
        if (HasVideoLogic()) VideoLogic()->SetIsDebugMode(CheckBoxDisplayFramerate->GetIsChecked());

        std::vector<String> lines{u"[General]"};
        // The address itself stands in the name column, with the IP it resolves to as the value.
        lines.push_back(Format(u"%22s: %s", {address, ResolveHostToIP(address)}));
        lines.push_back(Line(u"Conference URL", logic ? HXLogic().GetConferenceUrl() : String()));
        lines.push_back(Line(u"Server Version", engine ? engine->GetServerVersion() : String()));
        lines.push_back(Format(u"%22s: %.2f", {String(u"RTL Version"), 36.0}));
        lines.push_back(Format(u"%22s: %.2f", {String(u"Compiler Version"), 36.0}));
        lines.push_back(Format(u"%22s: %.2f", {String(u"FireMonkey Version"), 36.0}));
        lines.push_back(Line(u"Video Codec", HasVideoLogic() ? VideoLogic()->GetVideoCodecString() : String()));
        // Zero stands for no limit, and missing settings give zero too, so both read "Unlimited".
        const int32_t bitrate = hx ? hx->GetMaxVideoBitrate().GetValue() : 0;
        lines.push_back(bitrate == 0 ? Line(u"Maximum Video Bitrate", u"Unlimited")
                                     : Format(u"%22s: %d [Kbps]", {String(u"Maximum Video Bitrate"), bitrate}));
        lines.push_back(Line(u"Canvas", u"TCanvasQt"));
        lines.push_back(u"");
        lines.push_back(u"[Sessions]");
        const std::pair<const char16_t*, TSessionType> sessions[] = {
            {u"Data", tcpData}, {u"Audio", tcpAudio}, {u"Video", tcpVideo}};
        for (const auto& [name, type] : sessions) {
            // Without an engine or a session of this type the line stays, with an empty address
            // and port 0, as in "  Data: :0".
            TvxTCPSession* s = engine ? engine->GetTCPSession(type) : nullptr;
            lines.push_back(
                Format(u"%6s: %s:%d", {String(name), s ? s->GetRemoteIP() : String(), s ? s->GetRemotePort() : 0}));
        }
        lines.push_back(u"");
        // The memo is cleared only after all lines have been gathered, so the old text stays until
        // the new one is ready.
        MemoInformation->GetLines().Clear();
        for (const String& l : lines)
            MemoInformation->GetLines().Add(l);

        // One answer per request: the panel stops listening at the first.
        if (engine) {
            // The engine keeps the callback, possibly longer than the panel lives; a weak pointer
            // neither extends the cell's life nor dangles.
            std::weak_ptr<TFrameDebugInfo*> self = FSelf;
            engine->GetProxyDebugInfo([self](TObject* Sender, const std::vector<String>& lMessages) {
                // Controls may be touched only on the main thread, so the answer is queued there.
                // The messages are captured by value because the reference is not ours to use
                // after the callback returns.
                TThread::Queue(nullptr, [self, lMessages] {
                    // Two tests are needed: the lock fails when the cell is gone, and the inner
                    // pointer is null once the destructor has run.
                    if (auto p = self.lock(); p && *p) (*p)->ProxyDebugInfo(nullptr, lMessages);
                });
            });
        }
    });
}

// Runs later than the snapshot that asked, so it appends below the lines already written. The
// engine is looked up again because the meeting may have ended in between.
void TFrameDebugInfo::ProxyDebugInfo(TObject*, const std::vector<String>& lMessages) {
    Guarded(this, u"ProxyDebugInfo", [&] {
        if (TvxConference* engine = Engine()) engine->GetProxyDebugInfo({});
        MemoInformation->GetLines().Add(u"[VCP]");
        for (const String& m : lMessages)
            MemoInformation->GetLines().Add(u"  " + m);
        MemoInformation->GetLines().Add(u"");
    });
}
