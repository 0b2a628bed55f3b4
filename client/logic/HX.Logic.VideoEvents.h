// The controller's handlers of the engine's camera and meeting-video events: the own camera's start and
// failure with the device database's messages about it, the stored camera, its input and saved format
// configuration, the meeting's video settings in the main window's menus, and the attendees' video state
// in the attendee list and the device pop-ups.
#pragma once

#include <functional>
#include <memory>

#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.View.Configurator.h"
#include "common/vxConferenceTypes.h"
#include "conference/vxConferenceEvents.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Values.h"

class TvxConference;
class TvxVideoDeviceConfiguration;
class IvxDeviceMessage;
class IViewLayout;
class IViewSettings;
struct TLayoutData;

// What these handlers ask of the rest of the controller; an unset hook answers null or does nothing.
struct TVideoEventHooks {
    // The set-up wizard and the settings dialog while each exists.
    std::function<IViewConfigurator*()> Configurator;
    std::function<IViewSettings*()> SettingsView;
    // Adds the page to the wizard's waiting pages and, once the meeting has opened, starts the wizard timer.
    std::function<void(TConfiguratorPart lPart)> ConfiguratorPageWaiting;
    // Whether a camera start that crashed a previous run may be tried again (unset: no camera is opened).
    std::function<bool()> CanOpenVideo;
    // Whether the window's layout of this meeting has been applied.
    std::function<bool()> LayoutLoaded;
};

class THXVideoEvents : public TObject {
  public:
    // The coding size the camera starts with when the main window tells nothing.
    static constexpr int32_t cDefaultStartupWidth = 320;
    static constexpr int32_t cDefaultStartupHeight = 240;

    explicit THXVideoEvents(TvxConference* lConference);
    // Drops the view refresh still queued after a camera start.
    ~THXVideoEvents() override;
    THXVideoEvents(const THXVideoEvents&) = delete;
    THXVideoEvents& operator=(const THXVideoEvents&) = delete;

    // The views the other meeting handlers get, and the main window's layout.
    void Initialize(const TEngineEventViews& lViews, IViewLayout* lLayout);
    void Finalize();
    TVideoEventHooks& Hooks() { return FHooks; }
    void Bind();

    // The own camera's start, with the device database's messages about the camera it opens.
    void VideoStart(TObject* Sender, bool& lAbort);
    void VideoStarted(TObject* Sender);
    void VideoFailed(TObject* Sender, int32_t lStep);
    void VideoInput(TObject* Sender, const String& lDevice, String& lInput);
    void VideoDeviceConfiguration(TObject* Sender, TvxVideoDeviceConfiguration& lConfiguration);
    void VideoDeviceChange(TObject* Sender, TvxDeviceState lDeviceState, const String& lDeviceBefore,
                           const String& lDeviceAfter);
    // The meeting's video settings.
    void ConferenceVideoType(TObject* Sender, TVideoType lVideoType, bool lSelfControl);
    void ConferenceMaxVideoResolution(TObject* Sender, int32_t lMaxWidth, int32_t lMaxHeight);
    void ConferenceVideoGetPreferredStartupResolution(TObject* Sender, int32_t& lWidth, int32_t& lHeight);
    void ConferenceVideoFrames(TObject* Sender, int32_t lFrames);
    void ConferenceVideoQuality(TObject* Sender, TVideoQuality lQuality);
    // The window's layout applied: opens the own camera when the video type event left that for now.
    void LayoutLoaded();
    // The attendees' video.
    void ConferenceUserVideoState(TObject* Sender, const String& lUserDN, TVideoState lVideoState);
    void ConferenceUserVideoDevice(TObject* Sender, const String& lUserDN, const String& lDevice);
    void ConferenceUserVideoInput(TObject* Sender, const String& lUserDN, const String& lInput);
    void ConferenceUserVideoChange(TObject* Sender, const String& lUserDN);

    // The start-up coding size for the main window's arrangement, fitted to the meeting's maximum aspect
    // (4:3 without a maximum); 0 x 0 when the arrangement gives no positive size.
    static void FitStartupResolution(const TLayoutData& lLayout, int32_t lMaxWidth, int32_t lMaxHeight, int32_t& lWidth,
                                     int32_t& lHeight);

  private:
    bool IsSelf(const String& lUserDN) const;
    TUserLevel OwnLevel() const;
    // Shows the message; false when the user declines the device. lOff is the message's switch.
    bool ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage, const std::function<void()>& lOff);
    void UpdateVideoDevices();
    void UpdateDevicePopups();
    // The stored camera set up and opened, once per meeting window; at once or when the layout is in.
    void PrepareOwnVideo();
    void OpenOwnVideo();
    // After a camera start, outside the engine's event.
    void VideoStartedDeferred(const TValue& lParam);

    TvxConference* const FConference;
    // Main thread only.
    TEngineEventViews FViews;
    IViewLayout* FLayout = nullptr;
    TVideoEventHooks FHooks;
};

// The installation-wide mark of a camera start in progress, kept in the settings of no account and saved at
// once: a mark still set at the next start tells that the previous run died while starting the camera.
bool GetVideoInitializing();
void SetVideoInitializing(bool lInitializing);
