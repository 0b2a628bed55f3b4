// The meeting's state as the main window shows it: entering, entered, connected, disconnected, locked.
#pragma once

#include "platform/rtl/SysUtils.h"

struct TConferenceFeatures;

class IViewConference {
  public:
    // Shows the meeting's address (the view reads it from the controller) after entering.
    virtual void UpdateConferenceAddress(const String& lConferenceDN) = 0;
    virtual void ConferenceOpening() = 0;
    virtual void ConferenceHasOpened() = 0;
    // The connection is up and the versions match.
    virtual void ConferenceHasConnected() = 0;
    virtual void ConferenceHasDisconnected() = 0;
    virtual void ConferenceSettingsChanged() = 0;
    // Updates the call, room-system and design-application commands and the video frame.
    virtual void ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) = 0;
    // The meeting is locked, or its waiting room closed.
    virtual void UpdateLockControls(bool lLocked) = 0;

  protected:
    virtual ~IViewConference() = default;
};
