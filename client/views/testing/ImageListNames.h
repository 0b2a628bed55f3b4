// The names of the conference client's image list that its windows take, for the tests that check the
// pictures behind them.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

namespace hxviewstest {

// Every named picture of the list, the status bar's rating levels (0-5, and each "_L") included.
inline std::vector<String> AllNames() {
    // The fixed names are kept by hand, so a picture that windows newly take has to be added here
    // before the tests that walk this list can cover it. The rating levels are left out of this
    // part because the loop below makes them. Nothing filters duplicates: a name entered twice is
    // returned twice. The vector is built anew for each call, so a test may sort or shorten its
    // copy without changing what another test gets.
    std::vector<String> names = {u"ImageDeviceNotfound",
                                 u"ImageDeviceFound",
                                 u"ImageFitInView",
                                 u"ImageFitToWidth",
                                 u"ImageOriginal100",
                                 u"ImageMediaOpening",
                                 u"ImageLockButton",
                                 u"ImageUnlockButton",
                                 u"ImageWaitingRoomOpenedButton",
                                 u"ImageWaitingRoomClosedButton",
                                 u"ImageUserControlFocusOff",
                                 u"ImageUserControlFocusOn",
                                 u"ImageUserMicOff",
                                 u"ImageUserMicOn",
                                 u"ImageUserMore",
                                 u"ImageUserPhoneOff",
                                 u"ImageUserPhoneOn",
                                 u"ImageUserVideoOff",
                                 u"ImageUserVideoOn",
                                 u"ImageUserVideoPause",
                                 u"ImageUserRoomSystemOn",
                                 u"ImageUserRoomSystemOff",
                                 u"ImageUserRoomSystemSend",
                                 u"ImageDeviceMobile",
                                 u"ImageDevicePC",
                                 u"ImageDevicePhone",
                                 u"ImageNotificationRecord",
                                 u"ImageNotificationInviteLink",
                                 u"ImageNotificationRaiseHand",
                                 u"ImageNotificationLock",
                                 u"ImageNotificationPrivilege",
                                 u"ImageNotificationChat",
                                 u"ImageNotificationMicMute",
                                 u"ImageNotificationFile",
                                 u"ImageNotificationJoin",
                                 u"ImageNotificationLeave",
                                 u"ImageNotificationRemoteFileAccess",
                                 u"ImageNotificationRemoteControl",
                                 u"ImageNotificationDesktopShare",
                                 u"ImageNotificationPTT",
                                 u"ImageNotificationUnlock",
                                 u"ImageNotificationRoomSystem",
                                 u"ImageInviteAddress",
                                 u"ImageNotificationWaitingRoomOpened",
                                 u"ImageNotificationWaitingRoomClosed",
                                 u"ImageVideoOffEnable",
                                 u"ImageVideoOnEnable",
                                 u"ImageVideoPauseEnable",
                                 u"ImageMicOffEnable",
                                 u"ImageMicOnEnable",
                                 u"ImagePhoneOffEnable",
                                 u"ImagePhoneOnEnable",
                                 u"ImageSpeakerOffEnable",
                                 u"ImageSpeakerOnEnable",
                                 u"ImageVideoPC",
                                 u"ImageVideoMobile",
                                 u"ImageVideoControlFocusOn",
                                 u"ImageVideoControlFocusOff",
                                 u"ImageVideoVideoOn",
                                 u"ImageVideoVideoOff",
                                 u"ImageVideoMicOn",
                                 u"ImageVideoMicOff",
                                 u"ImageVideoPhoneOn",
                                 u"ImageVideoPhoneOff",
                                 u"ImageVideoVideoPause",
                                 u"ImageVideoRoomSystem",
                                 u"ImageExpand",
                                 u"ImageCollapse",
                                 u"ImageDeviceHandset",
                                 u"ImageDeviceHDMI",
                                 u"ImageDeviceHeadphone",
                                 u"ImageDeviceHeadset",
                                 u"ImageDeviceLineLevel",
                                 u"ImageDeviceMic",
                                 u"ImageDeviceUnknown",
                                 u"ImageDeviceSPDIF",
                                 u"ImageDeviceSpeaker",
                                 u"ImageWelcomeLogoOriginal",
                                 u"ImageWelcomeLogoAECM",
                                 u"ImageRoomSystemExplanation",
                                 u"ImageGeneralDialInNormal",
                                 u"ImageGeneralInviteEMail",
                                 u"ImageGeneralStorage",
                                 u"ImageGeneralDialInActive"};
    // The loop variable is a String on purpose: added to a plain character pointer, level would
    // move the pointer instead of appending a character. The levels are the characters '0' to '5',
    // whose codes follow one another, so counting up the character counts up the digit. Two kinds,
    // six levels and two forms give 24 names. A further level means a new upper bound here, and it
    // then applies to both kinds.
    for (const String kind : {u"ImageStatusbarConnection", u"ImageStatusbarSystem"})
        for (char16_t level = u'0'; level <= u'5'; ++level) {
            // The plain form: for the connection at level 3 this is "ImageStatusbarConnection3".
            names.push_back(kind + level);
            // The second form of the same level, "ImageStatusbarConnection3_L" in that example.
            // The sum runs from left to right, so kind and level are a String before the suffix is
            // added; level and the suffix alone would not join as text.
            names.push_back(kind + level + u"_L");
        }
    // The order is the fixed names, then the connection levels from 0 to 5 with the plain form
    // before its "_L" form, then the system levels in the same way.
    return names;
}

} // namespace hxviewstest
