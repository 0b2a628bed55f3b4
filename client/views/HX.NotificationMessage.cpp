/*
 * Shows a notice for a message type as a waiting dialog, a popup or an error dialog. While the
 * anchor form is hidden, the notice is kept and the form's OnShow handler is borrowed; when the
 * form shows, AnchorShow gives the handler back and runs ShowMessage again with the kept values.
 * The waiting dialog is the one window held here, so a new notice or HideMessage can take it down.
 */
#include "client/views/HX.NotificationMessage.h"

#include "client/logic/HX.Logic.Conference.h"
#include "client/views/HX.Form.WaitingConnection.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "controls/FMX.vxDisplayMessage.h"

// An owner that is not a form leaves the anchor null, and notices are then shown at once.
TNotificationMessage::TNotificationMessage(TComponent* AOwner)
    : TFmxObject(AOwner), FAnchor(dynamic_cast<TCommonCustomForm*>(AOwner)) {}

TNotificationMessage::~TNotificationMessage() {
    // A notice still waiting for the anchor gives its show handler back.
    if (FHooked && FAnchor) FAnchor->OnShow = FParentOnShow;
}

// The unsigned subtraction stays right when the 32-bit tick count wraps: from 0xFFFFFFF0 to 0x10
// is 32 ms. It holds for spans below 2^32 ms, about 49.7 days.
int64_t TNotificationMessage::GetElapsedMs() {
    return int64_t(GetTickCount32() - uint32_t(FShowStartTick));
}

void TNotificationMessage::ShowMessage(int32_t lMessageType, const String& lText, bool lShowActivity, bool lAnimate,
                                       int32_t lAutoHideMs) {
    Guarded(this, u"ShowMessage", [&] {
        if (FAnchor && !FAnchor->GetVisible()) {
            // Hooked once only: a second notice would otherwise save AnchorShow as the handler to
            // go back to, and AnchorShow would then call itself without end.
            if (!FHooked) {
                FParentOnShow = FAnchor->OnShow;
                FAnchor->OnShow = MakeMethod(this, &TNotificationMessage::AnchorShow);
                FHooked = true;
            }
            // There is one slot, so a later notice replaces the one kept before it, and only the
            // last is shown.
            FNextMessage = {lMessageType, lText, lShowActivity, lAnimate, lAutoHideMs, true};
            return;
        }
        // Done before the type is looked at, so a type that shows nothing still closes the waiting
        // dialog.
        FWaitingDialog.reset();
        FMessageType = lMessageType;
        FShowStartTick = GetTickCount32();
        // The caller's text at first; ShowWaitingDialog and ShowPopup overwrite it with the text
        // they show, which for most types is a fixed one.
        FText = lText;
        switch (lMessageType) {
        case cMessageStartingAudio:
            ShowWaitingDialog(true, u"Waiting for audio device...");
            break;
        case cMessageStartingVideo:
            ShowWaitingDialog(true, u"Waiting for video device...");
            break;
        case cMessageWaiting:
            // In a locked conference no dialog comes up, though the one before is already gone.
            if (!ConferenceLogic()->IsConferenceLocked()) ShowWaitingDialog(true, u"Waiting for meeting...");
            break;
        case cMessageConnecting:
            ShowWaitingDialog(true, u"Waiting for connection...");
            break;
        case cMessageMediaOpening:
            ShowWaitingDialog(false, u"Opening media file...", u"ImageMediaOpening");
            break;
        case cMessageUserJoined:
            ShowPopup(u"ImageNotificationJoin", u"New participant", lText);
            break;
        case cMessageUserLeft:
            ShowPopup(u"ImageNotificationLeave", u"Participant left", lText);
            break;
        case cMessageFileAccessApproved:
            ShowPopup(u"ImageNotificationRemoteFileAccess", u"Remote File Access",
                      u"Your Remote File Access request was approved.");
            break;
        case cMessageFileAccessDenied:
            ShowPopup(u"ImageNotificationRemoteFileAccess", u"Remote File Access",
                      u"Your Remote File Access request was denied.");
            break;
        case cMessageRemoteControlApproved:
            ShowPopup(u"ImageNotificationRemoteControl", u"Remote Control",
                      u"Your Remote Control request was approved.");
            break;
        case cMessageRemoteControlDenied:
            ShowPopup(u"ImageNotificationRemoteControl", u"Remote Control", u"Your Remote Control request was denied.");
            break;
        case cMessageControlAllowed:
            ShowPopup(u"ImageNotificationRemoteControl", u"Control", u"You are now in control of this share.");
            break;
        case cMessageControlDenied:
            ShowPopup(u"ImageNotificationRemoteControl", u"Control", u"You have been denied control of this share.");
            break;
        case cMessageControlStop:
            ShowPopup(u"ImageNotificationRemoteControl", u"Control", u"You are no longer in control of this share.");
            break;
        case cMessageDesktopAlreadyBeingShared:
            ShowPopup(u"ImageNotificationDesktopShare", u"Share Desktop", u"Your desktop is already being shared.");
            break;
        case cMessageDesktopBeingShared:
            ShowPopup(u"ImageNotificationDesktopShare", u"Share Desktop", u"Your desktop is now being shared.");
            break;
        case cMessageError:
            FText = lText;
            ShowDisplayMessage(dmtTaskDialog, ditError, u"Error", lText);
            break;
        default: // custom notices, socket errors and live-share capture errors show nothing
            break;
        }
    });
}

void TNotificationMessage::ShowWaitingDialog(bool lAnimated, const String& lText, const char16_t* lPicture) {
    FText = lText;
    // Owned here alone: the notice frees it, whichever of the application and the anchor goes first.
    FWaitingDialog.reset(lAnimated ? new TFormWaitingConnection(nullptr) : new TFormWaitingDialog(nullptr));
    // Only the media notice names a picture; the other waiting dialogs keep what their form has.
    if (lPicture) GetFrameImageList()->AssignTo(lPicture, FWaitingDialog->GetImageWaitType());
    FWaitingDialog->GetLabelWaitingMessage().SetText(lText);
    FWaitingDialog->Show();
}

void TNotificationMessage::ShowPopup(const char16_t* lPicture, const String& lHeader, const String& lText) {
    FText = lText;
    // The lookup can give null; the popup is then asked for with a null bitmap and still carries
    // its header and text.
    const TFixedMultiResBitmap* pictures = GetFrameImageList()->GetMultiResBitmap(lPicture);
    const TBitmap* bitmap = pictures ? pictures->ItemByScale(2) : nullptr;
    ShowDisplayMessageWithBitmap(dmtPopup, bitmap, lHeader, lText, 0.5f);
}

// Takes down the waiting dialog only: popups and error dialogs are not held here, and a notice
// kept for the anchor stays kept.
void TNotificationMessage::HideMessage() {
    FWaitingDialog.reset();
}

void TNotificationMessage::AnchorShow(TObject* Sender) {
    Guarded(this, u"AnchorShow", [&] {
        // The hook comes off before the form's own handler is called, so that a notice asked for
        // inside that handler can hook anew if the form is hidden again.
        FAnchor->OnShow = FParentOnShow;
        FHooked = false;
        if (FParentOnShow) FParentOnShow(Sender);
        // Tested after the form's own handler, which may have hidden the form again.
        if (Sender == FAnchor && FAnchor->GetVisible() && FNextMessage.FAssigned) {
            // Copied out and the flag cleared before the call: ShowMessage takes the text by
            // reference and may write FNextMessage itself, and clearing the flag afterwards would
            // drop a notice it had just kept.
            const TNextMessage next = FNextMessage;
            FNextMessage.FAssigned = false;
            ShowMessage(next.FMessageType, next.FCustomMessage, next.FShowAniIndicator, next.FAnimate,
                        next.FAutoHideTimeMs);
        }
    });
}
