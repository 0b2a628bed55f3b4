// The logic's short notices as windows: a waiting window while the client waits for a device, the meeting,
// the connection or a media file, and a corner pop-up (or an error dialog) for the rest. A notice given
// while the anchor window is hidden waits for it to be shown; only the last such notice is kept.
#pragma once

#include <memory>

#include "client/logic/HX.View.Notification.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/SysUtils.h"

class TFormWaitingDialog;

// The type the logic gives for a desktop already shared, and for a live share that cannot capture.
inline constexpr int32_t cMessageDesktopAlreadyBeingShared = 17;
inline constexpr int32_t cMessageLiveShareCaptureError = 19;

class TNotificationMessage : public TFmxObject, public IViewNotification {
  public:
    // The anchor is the owner when it is a form.
    explicit TNotificationMessage(TComponent* AOwner);
    ~TNotificationMessage() override;
    TNotificationMessage(const TNotificationMessage&) = delete;
    TNotificationMessage& operator=(const TNotificationMessage&) = delete;

    // IViewNotification
    int32_t GetMessageType() override { return FMessageType; }
    int64_t GetElapsedMs() override;
    bool GetUnableToConnect() override { return false; }
    void SetUnableToConnect(bool) override {}
    void ShowMessage(int32_t lMessageType, const String& lText, bool lShowActivity, bool lAnimate,
                     int32_t lAutoHideMs) override;
    void HideMessage() override;

    // The text of the last notice shown (its own text or the type's), and the waiting window, if any.
    const String& GetText() const { return FText; }
    TFormWaitingDialog* GetWaitingDialog() const { return FWaitingDialog.get(); }

  private:
    struct TNextMessage {
        int32_t FMessageType = cMessageNone;
        String FCustomMessage;
        bool FShowAniIndicator = false;
        bool FAnimate = false;
        int32_t FAutoHideTimeMs = 0;
        bool FAssigned = false;
    };
    void ShowWaitingDialog(bool lAnimated, const String& lText, const char16_t* lPicture = nullptr);
    void ShowPopup(const char16_t* lPicture, const String& lHeader, const String& lText);
    void AnchorShow(TObject* Sender);

    int32_t FMessageType = cMessageNone;
    TCommonCustomForm* FAnchor = nullptr;
    TNotifyEvent FParentOnShow;
    bool FHooked = false;
    TNextMessage FNextMessage;
    std::unique_ptr<TFormWaitingDialog> FWaitingDialog;
    int64_t FShowStartTick = 0;
    String FText;
};
