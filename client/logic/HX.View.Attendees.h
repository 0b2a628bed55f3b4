// The attendee panel as the attendee logic drives it: rows, selection, raised hands and the waiting room.
#pragma once

#include <vector>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

class IViewAttendees {
  public:
    virtual void UpdateControls() = 0;
    // Marks every row's microphone unavailable and hides the audio settings command.
    virtual void HideMicControls() = 0;
    virtual void HideVoIPControls() = 0;
    virtual void HidePhoneControls() = 0;
    // The user's phone line joined the audio bridge.
    virtual void IntercallConnected(const String& lUserDN) = 0;
    // Marks every row's video unavailable and hides the video settings command.
    virtual void HideVideoControls() = 0;
    virtual void UpdateUserGroups() = 0;
    // Removes the row and its raised hand.
    virtual void DeleteUser(const String& lUserDN) = 0;
    virtual void GetSelectedUserDN(String& lUserDN) = 0;
    virtual void GetSelectedUserDNs(std::vector<String>& lUserDNs) = 0;
    // An empty DN: all rows.
    virtual void PaintUser(const String& lUserDN) = 0;
    virtual void UpdateUserCN(const String& lUserDN, const String& lName) = 0;
    // Refreshes the row; answers the level it showed before.
    virtual TUserLevel UpdateUserLevel(const String& lUserDN) = 0;
    virtual void UpdateSelectedUserControls(const String& lUserDN, TAudioConferenceType lAudioConferenceType) = 0;
    // Also raises the dispatcher's hand-raised event (401).
    virtual void AddRaiseHand(const String& lUserDN, const String& lName) = 0;
    virtual void DeleteRaiseHand(const String& lUserDN) = 0;
    virtual void DeleteRaiseHandAll() = 0;
    // Shows the raised-hand tab (for hosts).
    virtual void UpdateRaiseHandTab() = 0;
    virtual void HideRaiseHandTab() = 0;
    // Adds or updates an entry; also raises the dispatcher's waiting-user event (411).
    virtual void AddWaitingUser(const String& lUserDN) = 0;
    virtual void DeleteWaitingUser(const String& lUserDN) = 0;

  protected:
    virtual ~IViewAttendees() = default;
};
