/*
 * Connects the engine's video events to the stored camera settings, the views and the video logic.
 * Bind hangs the handlers on the conference, and Initialize gives them the views, which they test
 * for null before use. The own camera's path runs from ConferenceVideoType through PrepareOwnVideo
 * to OpenOwnVideo, either at once or later from LayoutLoaded; the engine then reports VideoStart
 * and VideoStarted or VideoFailed. The handlers share the device name held in the settings' video
 * device data: it selects the record that StoredDevice returns, so it has to be set before a
 * record is read or written.
 */
#include "client/logic/HX.Logic.VideoEvents.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Users.h"
#include "client/logic/HX.Video.h"
#include "client/logic/HX.View.AllDevices.h"
#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.Layout.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.MyMic.h"
#include "client/logic/HX.View.MyQVPC.h"
#include "client/logic/HX.View.MySpeaker.h"
#include "client/logic/HX.View.MyVideo.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.Settings.h"
#include "client/logic/Shared.LayoutManagerCommon.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "conference/vxVideoDeviceConfiguration.h"
#include "platform/rtl/Threads.h"

namespace {

// The camera was closed on purpose: nothing to tell the user about the device.
constexpr int32_t cVideoFailedClosed = 2007;

// The pointer is dereferenced unchecked: the settings must already hold their video device data
// when a handler here runs.
TXMLVideoDeviceData& VideoDevices() {
    return *Settings().GetVideoDeviceData();
}

// The stored settings of the camera the device data points at; null while it names none.
TXMLVideoDevice* StoredDevice() {
    // The result follows the last SetDeviceName, whichever handler made it. Callers that need the
    // record of a certain camera set its name first.
    return VideoDevices().GetDevice();
}

// The device database's entries for a camera that choose how its formats are listed; the last one counts.
bool EnumerationModeOfOption(int32_t lOption, TvxVideoCaptureEnumerationMode& lMode) {
    switch (lOption) {
    case 1:
        lMode = emEnumerateAndStandard;
        return true;
    case 2:
        lMode = emEnumerateOnly;
        return true;
    case 3:
        lMode = emStandardOnly;
        return true;
    // An unknown option leaves lMode alone, so it cannot undo an earlier entry: the options 1, 9,
    // 3 end in emStandardOnly, and 1, 9 in emEnumerateAndStandard.
    default:
        return false;
    }
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The
// rounded value must fit an int32_t.
int32_t RoundToInt(double lValue) {
    return int32_t(std::nearbyint(lValue));
}

} // namespace

// The flag is read with the account DN swapped out for the moment, just as SetVideoInitializing
// writes it, so that both reach the same settings whichever account is active. Without settings
// the answer is false.
bool GetVideoInitializing() {
    TSettings& settings = Settings();
    const String account = settings.GetAccountDN();
    settings.SetAccountDN(String());
    TXMLHXSettings* hx = GetHXSettings();
    const bool initializing = hx && hx->GetVideoInitializing().GetValue();
    settings.SetAccountDN(account);
    return initializing;
}

// Swaps the account DN as GetVideoInitializing does, and saves at once, so that the true set by
// VideoStart does not wait for some later save while the camera is starting. Without settings the
// value is dropped.
void SetVideoInitializing(bool lInitializing) {
    TSettings& settings = Settings();
    const String account = settings.GetAccountDN();
    settings.SetAccountDN(String());
    try {
        if (TXMLHXSettings* hx = GetHXSettings()) {
            hx->GetVideoInitializing().SetValue(lInitializing);
            settings.GetHXSettingsData()->Save();
        }
    } catch (...) {
        // The account DN is shared by the whole settings object. Left swapped after a failed save,
        // it would make later reads and writes miss the user's own account.
        settings.SetAccountDN(account);
        throw;
    }
    settings.SetAccountDN(account);
}

// The conference is borrowed and used without a null check, so it must be valid from Bind on and
// for as long as handlers can run.
THXVideoEvents::THXVideoEvents(TvxConference* lConference) : FConference(lConference) {}

THXVideoEvents::~THXVideoEvents() {
    // A notification queued by VideoStarted may still be waiting; delivered after this point, it
    // would call into a freed object.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &THXVideoEvents::VideoStartedDeferred));
}

// The views are borrowed, not owned. FLayout serves only the choice of the start resolution.
void THXVideoEvents::Initialize(const TEngineEventViews& lViews, IViewLayout* lLayout) {
    FViews = lViews;
    FLayout = lLayout;
}

// Engine events may still arrive after this. The handlers then skip the views, device messages
// count as accepted, and the start resolution falls back to the default size.
void THXVideoEvents::Finalize() {
    FViews = TEngineEventViews();
    FLayout = nullptr;
}

// Each assignment replaces the handler that the event had before. The bound methods point to this
// object, so the engine must not raise these events once it is gone.
void THXVideoEvents::Bind() {
    TvxConference& e = *FConference;
    e.OnVideoStart = MakeMethod(this, &THXVideoEvents::VideoStart);
    e.OnVideoStarted = MakeMethod(this, &THXVideoEvents::VideoStarted);
    e.OnVideoFailed = MakeMethod(this, &THXVideoEvents::VideoFailed);
    e.OnVideoInput = MakeMethod(this, &THXVideoEvents::VideoInput);
    e.OnVideoDeviceConfiguration = MakeMethod(this, &THXVideoEvents::VideoDeviceConfiguration);
    e.OnVideoDeviceChange = MakeMethod(this, &THXVideoEvents::VideoDeviceChange);
    e.OnConferenceVideoType = MakeMethod(this, &THXVideoEvents::ConferenceVideoType);
    e.OnConferenceVideoResolution = MakeMethod(this, &THXVideoEvents::ConferenceMaxVideoResolution);
    e.OnConferenceVideoGetPreferredStartupResolution =
        MakeMethod(this, &THXVideoEvents::ConferenceVideoGetPreferredStartupResolution);
    e.OnConferenceVideoFrames = MakeMethod(this, &THXVideoEvents::ConferenceVideoFrames);
    e.OnConferenceVideoQuality = MakeMethod(this, &THXVideoEvents::ConferenceVideoQuality);
    e.OnUserVideoState = MakeMethod(this, &THXVideoEvents::ConferenceUserVideoState);
    e.OnUserVideoDevice = MakeMethod(this, &THXVideoEvents::ConferenceUserVideoDevice);
    e.OnUserVideoInput = MakeMethod(this, &THXVideoEvents::ConferenceUserVideoInput);
    e.OnUserVideoChange = MakeMethod(this, &THXVideoEvents::ConferenceUserVideoChange);
    // The meeting's picture shape goes to the layout; a picture of a new size re-lays the tiles.
    e.OnConferenceVideoDisplayAspectRatio = [](TObject* Sender, TVideoAspectRatio lAspectRatio) {
        // VideoLogic() makes a new object when there is none, so HasVideoLogic() has to be asked
        // first; otherwise a late event would bring the logic back after the main window's
        // closing.
        if (HasVideoLogic()) VideoLogic()->ConferenceVideoDisplayAspectRatio(Sender, lAspectRatio);
    };
    e.OnUserVideoDimensionsChanged = [](TObject*, const String&, int32_t, int32_t) {
        if (HasVideoLogic())
            if (TVideos* videos = VideoLogic()->GetVideos()) videos->UpdateLayout();
    };
    // On the video session's dispatch thread, inside the decoding lock that the tile takes to paint: the
    // paint goes to the main thread without waiting, where the presenter coalesces it.
    e.OnUserVideoPaint = [](TObject*, const String& lUserDN) {
        // The DN is captured by copy because the engine's reference need not outlive the event.
        // The logic is looked up when the queued call runs, since it may have been freed in
        // between.
        TThread::Queue(nullptr, [lUserDN] {
            if (HasVideoLogic()) VideoLogic()->UserVideoPaint(lUserDN);
        });
    };
}

bool THXVideoEvents::IsSelf(const String& lUserDN) const {
    return lUserDN == FConference->GetDN();
}

// Looked up at each call, so a level changed during the meeting counts from the next menu update
// on.
TUserLevel THXVideoEvents::OwnLevel() const {
    return FConference->GetUsers().GetLevel(FConference->GetDN());
}

// A hook may be unset, and may also return null while its window does not exist. The views are
// asked for anew each time and not kept.
void THXVideoEvents::UpdateVideoDevices() {
    if (IViewConfigurator* wizard = FHooks.Configurator ? FHooks.Configurator() : nullptr) wizard->UpdateVideoDevices();
    if (IViewSettings* settings = FHooks.SettingsView ? FHooks.SettingsView() : nullptr) settings->UpdateVideoDevices();
}

void THXVideoEvents::UpdateDevicePopups() {
    if (FViews.MyVideo) FViews.MyVideo->UpdateControls();
    if (FViews.MyMic) FViews.MyMic->UpdateControls();
    if (FViews.MyQVPC) FViews.MyQVPC->UpdateControls();
    if (FViews.MySpeaker) FViews.MySpeaker->UpdateControls();
    if (FViews.AllDevices) FViews.AllDevices->UpdateControls();
}

// ---------------------------------------------------------------- the own camera's start

bool THXVideoEvents::ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage,
                                       const std::function<void()>& lOff) {
    // True means go on: with no message for this device, or no main window to show it, the start
    // is not held up.
    if (!lMessage || !FViews.Main) return true;
    bool doNotShowAgain = false;
    const bool accepted = FViews.Main->ShowDeviceMessage(lMessage, doNotShowAgain);
    // The choice not to see the message again is kept even when the user declines the device.
    if (doNotShowAgain) lOff();
    return accepted;
}

// Before the camera starts, lets the user decline a device that carries a warning. lAbort is only
// ever set to true here, otherwise it keeps the engine's value. Off the main thread no question is
// asked and the initializing flag is not set.
void THXVideoEvents::VideoStart(TObject*, bool& lAbort) {
    Guarded(this, u"VideoStart", [&] {
        if (!IsMainThread()) return;
        const String device = FConference->GetVideoDevice();
        VideoDevices().SetDeviceName(device);
        TXMLVideoDevice* stored = StoredDevice();
        // The question comes only for a camera that has a record, has not yet started successfully
        // (VideoStarted sets Used) and has not had its message switched off.
        if (stored && !stored->GetUsed() && stored->GetShowSelectMessage()) {
            if (const std::shared_ptr<TvxDeviceInfo> info = FConference->GetDeviceInfo(dtVideo, device)) {
                const bool accepted = ShowDeviceMessage(info->GetMessageOnSelect(), [] {
                    // The record is fetched again and not captured, because the settings may have
                    // changed while the dialog was open.
                    if (TXMLVideoDevice* again = StoredDevice()) again->SetShowSelectMessage(false);
                });
                if (!accepted) {
                    lAbort = true;
                    return;
                }
            }
        }
        // Set only once the start is accepted, so a declined camera leaves no flag behind.
        // VideoStarted and VideoFailed clear it, and also take down the message shown next.
        SetVideoInitializing(true);
        if (FViews.Notification) FViews.Notification->ShowMessage(cMessageStartingVideo, String(), true, true, 0);
    });
}

void THXVideoEvents::VideoStarted(TObject*) {
    Guarded(this, u"VideoStarted", [&] {
        // Uses the device name that is already selected, normally by VideoStart. From now on the
        // select message is not shown for this camera.
        if (TXMLVideoDevice* stored = StoredDevice()) stored->SetUsed(true);
        SetVideoInitializing(false);
        if (IsMainThread() && FViews.Notification) FViews.Notification->HideMessage();
        // The device lists may open dialogs of their own: not from inside the engine's event.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &THXVideoEvents::VideoStartedDeferred), TValue());
    });
}

void THXVideoEvents::VideoStartedDeferred(const TValue&) {
    Guarded(this, u"VideoStartedDeferred", [&] {
        UpdateVideoDevices();
        if (FViews.Main) FViews.Main->UpdateAudioVideoControls();
    });
}

void THXVideoEvents::VideoFailed(TObject*, int32_t lStep) {
    Guarded(this, u"VideoFailed", [&] {
        // Cleared ahead of the thread check and the early returns, so the flag does not stay set
        // whatever the step or the reporting thread.
        SetVideoInitializing(false);
        if (!IsMainThread()) return;
        if (FViews.Notification) FViews.Notification->HideMessage();
        // Comes after HideMessage: a deliberate close must still take down the starting message.
        if (lStep == cVideoFailedClosed) return;
        const String device = FConference->GetVideoDevice();
        VideoDevices().SetDeviceName(device);
        TXMLVideoDevice* stored = StoredDevice();
        if (!stored || !stored->GetShowFailMessage()) return;
        // The failed step is part of the query, so the message can depend on it. The user's answer
        // is ignored, as there is no start left to abort.
        if (const std::shared_ptr<TvxDeviceInfo> info = FConference->GetDeviceInfo(dtVideo, device, lStep))
            ShowDeviceMessage(info->GetMessageOnFail(), [] {
                if (TXMLVideoDevice* again = StoredDevice()) again->SetShowFailMessage(false);
            });
    });
}

void THXVideoEvents::VideoInput(TObject*, const String& lDevice, String& lInput) {
    Guarded(this, u"VideoInput", [&] {
        // An input already chosen in the engine wins. lInput then stays as the engine passed it,
        // as it does when the camera has no record.
        if (!FConference->GetVideoInput().empty()) return;
        VideoDevices().SetDeviceName(lDevice);
        if (TXMLVideoDevice* stored = StoredDevice()) lInput = stored->GetInput();
    });
}

// Prepares a camera's configuration in three steps: how its formats are listed, remembering it as
// the current camera, and loading the settings file stored for it.
void THXVideoEvents::VideoDeviceConfiguration(TObject*, TvxVideoDeviceConfiguration& lConfiguration) {
    Guarded(this, u"VideoDeviceConfiguration", [&] {
        const String device = lConfiguration.GetDeviceName();
        if (const std::shared_ptr<TvxDeviceInfo> info = FConference->GetDeviceInfo(dtVideo, device)) {
            // Starts from the configuration's own mode, so a camera without a matching option
            // keeps it.
            TvxVideoCaptureEnumerationMode mode = lConfiguration.GetEnumerationMode();
            for (int32_t i = 0; i < info->GetOptionCount(); ++i)
                EnumerationModeOfOption(info->GetOption(i), mode);
            lConfiguration.SetEnumerationMode(mode);
        }
        // OpenOwnVideo reads this name back, so the camera configured last is the one opened next
        // time.
        if (TXMLHXSettings* hx = GetHXSettings()) hx->GetVideoDevice().SetValue(device);
        VideoDevices().SetDeviceName(device);
        TXMLVideoDevice* stored = StoredDevice();
        const String file = stored ? stored->GetConfigurationFile() : String();
        // A stored name is a file of the folder, never a path elsewhere.
        if (file.empty() || ExtractFileName(file) != file) return;
        // The two parts are joined as they are, so GetXvfFolder must end with a path separator.
        const String path = GetXvfFolder() + file;
        // Loaded last, so whatever the file sets stands over the enumeration mode given above. If
        // the file is gone, the configuration stays as it is.
        if (FileExists(path)) lConfiguration.LoadFromFile(path);
    });
}

void THXVideoEvents::VideoDeviceChange(TObject*, TvxDeviceState, const String& lDeviceBefore,
                                       const String& lDeviceAfter) {
    Guarded(this, u"VideoDeviceChange", [&] {
        if (!FConference->GetData().GetFeatures().FVideo) return;
        UpdateVideoDevices();
        if (FViews.Main) FViews.Main->ReloadVideoSettings(String());
        // The hook is called only when the device name is the same before and after; a switch from
        // one camera to another does not reach it.
        if (lDeviceBefore == lDeviceAfter && FHooks.ConfiguratorPageWaiting) FHooks.ConfiguratorPageWaiting(cpCamera);
    });
}

// ---------------------------------------------------------------- the meeting's video settings

void THXVideoEvents::ConferenceVideoType(TObject* Sender, TVideoType lVideoType, bool lSelfControl) {
    Guarded(this, u"ConferenceVideoType", [&] {
        if (!FConference->GetData().GetFeatures().FVideo) {
            if (FViews.Main) FViews.Main->HideVideoControls();
            if (FViews.Attendees) FViews.Attendees->HideVideoControls();
        } else {
            // Runs on each change of the video type, but PrepareOwnVideo acts only until the video
            // logic's VideoOpened flag is set.
            PrepareOwnVideo();
        }
        if (FViews.Main) {
            FViews.Main->UpdateVideoControlMenu(lVideoType, lSelfControl, OwnLevel());
            FViews.Main->UpdateAudioVideoControls();
        }
        UpdateDevicePopups();
        // After the main window's closing freed the attendee logic, a new one would outlive the engine.
        if (HasVideoLogic()) VideoLogic()->ConferenceVideoType(Sender, lVideoType, lSelfControl);
        if (HasAttendeeLogic()) AttendeeLogic()->ConferenceVideoType(Sender);
    });
}

// Opens the own camera once per video logic, with the stored priority, camera and resolution
// adjustment. These are applied before the open so that the start already uses them.
void THXVideoEvents::PrepareOwnVideo() {
    TXMLHXSettings* hx = GetHXSettings();
    if (!hx || !HasVideoLogic()) return;
    TVideoLogic* video = VideoLogic();
    // An unset CanOpenVideo hook counts as a no. VideoOpened stays false on this way out, so a
    // later video type event tries again.
    if (video->GetVideoOpened() || !video->IsMyVideoAvailable() || !FHooks.CanOpenVideo || !FHooks.CanOpenVideo())
        return;
    // The stored number is forced into the enum's range before the cast: -1 becomes 0, and
    // anything above vpHighest becomes vpHighest.
    FConference->SetVideoPriority(TVideoPriority(std::clamp(hx->GetVideoPriority().GetValue(), 0, int(vpHighest))));
    VideoDevices().SetDeviceName(hx->GetVideoDevice().GetValue());
    FConference->SetVideoAutomaticResolutionAdjustment(hx->GetVideoAutomaticResolutionAdjustment().GetValue());
    // The start size comes from the layout's video pane: before the layout is in, the start waits for it.
    if (FHooks.LayoutLoaded && FHooks.LayoutLoaded())
        OpenOwnVideo();
    else
        video->SetNeedToOpenVideo(true);
    // Set for a postponed start too; otherwise the next video type event would open the camera
    // while LayoutLoaded still has its start to make.
    video->SetVideoOpened(true);
}

void THXVideoEvents::OpenOwnVideo() {
    TXMLHXSettings* hx = GetHXSettings();
    const String before = FConference->GetVideoDevice();
    // An empty name takes the default camera; a camera other than the current one opens as it is chosen.
    FConference->SetVideoDevice(hx ? hx->GetVideoDevice().GetValue() : String(), false);
    // An unchanged name means the call above did not switch cameras, so the video is started by a
    // reset. With "A" current and "A" stored, ResetVideo runs; with "B" stored, the name changes
    // and a reset would open the camera a second time.
    if (FConference->GetVideoDevice() == before) FConference->ResetVideo();
}

void THXVideoEvents::LayoutLoaded() {
    Guarded(this, u"LayoutLoaded", [&] {
        if (!HasVideoLogic() || !VideoLogic()->GetNeedToOpenVideo()) return;
        // Cleared before opening, so a further LayoutLoaded, even one raised during the open, does
        // not start the camera again.
        VideoLogic()->SetNeedToOpenVideo(false);
        OpenOwnVideo();
    });
}

void THXVideoEvents::ConferenceMaxVideoResolution(TObject*, int32_t lMaxWidth, int32_t lMaxHeight) {
    Guarded(this, u"ConferenceMaxVideoResolution", [&] {
        if (!FViews.Main) return;
        const TVCSConferenceData& data = FConference->GetData();
        const auto unlimited = [](int32_t lValue) {
            // A default maximum of 0 stands for no limit. As the largest int32_t it passes the
            // view's comparisons without a special case: 0 becomes 2147483647, 1280 stays 1280.
            return lValue == 0 ? std::numeric_limits<int32_t>::max() : lValue;
        };
        FViews.Main->UpdateVideoResolutionControls(OwnLevel(), lMaxWidth, lMaxHeight,
                                                   unlimited(data.GetDefaultMaxVideoWidth()),
                                                   unlimited(data.GetDefaultMaxVideoHeight()));
    });
}

void THXVideoEvents::FitStartupResolution(const TLayoutData& lLayout, int32_t lMaxWidth, int32_t lMaxHeight,
                                          int32_t& lWidth, int32_t& lHeight) {
    const TLayoutAreaData& video = lLayout.Panes[cLayoutPaneVideo];
    const TLayoutAreaData& further = lLayout.Panes[cLayoutPaneFurther];
    // The video pane gives the size if it is not hidden, else the further pane. With both hidden,
    // a third of the layout's width at full height is taken: a layout of 1200 x 700 gives 400 x
    // 700.
    if (video.State != lpsHidden) {
        lWidth = RoundToInt(video.Width);
        lHeight = RoundToInt(video.Height);
    } else if (further.State == lpsHidden) {
        lWidth = lLayout.Width / 3;
        lHeight = lLayout.Height;
    } else {
        lWidth = RoundToInt(further.Width);
        lHeight = RoundToInt(further.Height);
    }
    // Zero in both is the sign for no usable size; the caller then takes its default.
    if (lWidth <= 0 || lHeight <= 0) {
        lWidth = lHeight = 0;
        return;
    }
    // The meeting's maximum gives only the shape here and does not cap the size. If either side is
    // unset, 4:3 is used, which also avoids a division by zero.
    const double aspect = lMaxWidth > 0 && lMaxHeight > 0 ? double(lMaxWidth) / lMaxHeight : 4.0 / 3.0;
    // The smaller side is kept and the other derived from it. With a maximum of 1280 x 720, 400 x
    // 700 becomes 400 x 225; equal sides keep the height, so 600 x 600 becomes 1067 x 600.
    if (lWidth < lHeight)
        lHeight = RoundToInt(lWidth / aspect);
    else
        lWidth = RoundToInt(lHeight * aspect);
}

void THXVideoEvents::ConferenceVideoGetPreferredStartupResolution(TObject*, int32_t& lWidth, int32_t& lHeight) {
    // The outputs are defined before anything can fail, and are written again only at the end as a
    // pair, so the engine does not get a width without its height.
    lWidth = 0;
    lHeight = 0;
    Guarded(this, u"ConferenceVideoGetPreferredStartupResolution", [&] {
        int32_t width = 0, height = 0;
        if (FViews.Main && FLayout) {
            TLayoutData layout;
            FLayout->GetLayoutData(layout);
            const TVCSConferenceData& data = FConference->GetData();
            FitStartupResolution(layout, data.GetMaxVideoWidth(), data.GetMaxVideoHeight(), width, height);
        }
        // Reached without views as well as with a pane of no size. Both sides are replaced
        // together to keep the default's shape.
        if (width <= 0 || height <= 0) {
            width = cDefaultStartupWidth;
            height = cDefaultStartupHeight;
        }
        lWidth = width;
        lHeight = height;
    });
}

void THXVideoEvents::ConferenceVideoFrames(TObject*, int32_t lFrames) {
    Guarded(this, u"ConferenceVideoFrames", [&] {
        if (FViews.Main) FViews.Main->UpdateFrameRateMenu(lFrames, OwnLevel() == ulHost);
    });
}

void THXVideoEvents::ConferenceVideoQuality(TObject*, TVideoQuality lQuality) {
    Guarded(this, u"ConferenceVideoQuality", [&] {
        if (FViews.Main) FViews.Main->UpdateVideoQuality(OwnLevel(), lQuality);
    });
}

// ---------------------------------------------------------------- the attendees' video

void THXVideoEvents::ConferenceUserVideoState(TObject*, const String& lUserDN, TVideoState lVideoState) {
    Guarded(this, u"ConferenceUserVideoState", [&] {
        // The logic goes first because it adds or removes the user's tile; the views updated below
        // then read the new state.
        if (HasVideoLogic()) VideoLogic()->UserVideoStateChanged(lUserDN, lVideoState);
        if (FViews.Attendees) FViews.Attendees->UpdateControls();
        if (HasAttendeeLogic()) AttendeeLogic()->GetAttendees().Paint(lUserDN);
        if (FViews.Main) FViews.Main->UpdateAudioVideoControls();
        UpdateDevicePopups();
    });
}

void THXVideoEvents::ConferenceUserVideoDevice(TObject*, const String& lUserDN, const String& lDevice) {
    Guarded(this, u"ConferenceUserVideoDevice", [&] {
        // Other attendees' cameras must not overwrite the own settings, and an empty name must not
        // erase the remembered camera.
        if (!IsSelf(lUserDN) || lDevice.empty() || !StoredDevice()) return;
        TXMLHXSettings* hx = GetHXSettings();
        if (!hx) return;
        hx->GetVideoDevice().SetValue(lDevice);
        // Selects the new camera's record, so that an input reported next is stored with this
        // camera and not with the previous one.
        VideoDevices().SetDeviceName(lDevice);
    });
}

void THXVideoEvents::ConferenceUserVideoInput(TObject*, const String& lUserDN, const String& lInput) {
    Guarded(this, u"ConferenceUserVideoInput", [&] {
        if (!IsSelf(lUserDN) || lInput.empty()) return;
        // Written to the record of the camera selected last; VideoInput offers it to the engine
        // again when that camera is next opened.
        if (TXMLVideoDevice* stored = StoredDevice()) stored->SetInput(lInput);
    });
}

void THXVideoEvents::ConferenceUserVideoChange(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceUserVideoChange", [&] {
        if (FViews.Main) FViews.Main->ReloadVideoSettings(lUserDN);
        // The device lists show this machine's cameras, so another attendee's change leaves them
        // alone, while the settings view reloads for whichever user changed.
        if (IsSelf(lUserDN)) UpdateVideoDevices();
    });
}
