// Notices in the main window's message bar; the controller holds one for notices and one for errors.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// The message types the logic shows (0: none shown).
inline constexpr int32_t cMessageNone = 0;
inline constexpr int32_t cMessageStartingAudio = 1;
inline constexpr int32_t cMessageStartingVideo = 2;
inline constexpr int32_t cMessageWaiting = 3;
inline constexpr int32_t cMessageConnecting = 4;
inline constexpr int32_t cMessageUserJoined = 5;
inline constexpr int32_t cMessageUserLeft = 6;
inline constexpr int32_t cMessageFileAccessApproved = 7;
inline constexpr int32_t cMessageFileAccessDenied = 8;
inline constexpr int32_t cMessageRemoteControlApproved = 9;
inline constexpr int32_t cMessageRemoteControlDenied = 10;
inline constexpr int32_t cMessageError = 11;
inline constexpr int32_t cMessageCommunicationError = 12;
// The share logic's notices (0 carries its own text).
inline constexpr int32_t cMessageCustom = 0;
inline constexpr int32_t cMessageControlAllowed = 13;
inline constexpr int32_t cMessageControlDenied = 14;
inline constexpr int32_t cMessageControlStop = 15;
inline constexpr int32_t cMessageMediaOpening = 16;
inline constexpr int32_t cMessageDesktopBeingShared = 18;

class IViewNotification {
  public:
    virtual int32_t GetMessageType() = 0;
    // Milliseconds since the current message was shown.
    virtual int64_t GetElapsedMs() = 0;
    virtual bool GetUnableToConnect() = 0;
    virtual void SetUnableToConnect(bool lValue) = 0;
    // An empty lText shows the type's own text; lAutoHideMs 0 keeps the message.
    virtual void ShowMessage(int32_t lMessageType, const String& lText, bool lShowActivity, bool lAnimate,
                             int32_t lAutoHideMs) = 0;
    virtual void HideMessage() = 0;

  protected:
    virtual ~IViewNotification() = default;
};
