/*
 * Builds a two-line frame, a fixed title above a status label, and registers it for translation
 * until it is destroyed. The status label has no text until Initialize is called with a user.
 */
#include "client/views/HX.Frame.PopupEncryptionStatus.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/model/HX.AttendeeMenu.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

TFramePopupEncryptionStatus::TFramePopupEncryptionStatus(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetWidth(300);
        SetHeight(64);
        GetPadding().SetRect({10, 6, 10, 6});
        LabelHeader = Make<TvxLabel>(this, this, u"LabelHeader", TAlignLayout::Top, 26);
        LabelHeader->SetStyleLookup(u"LargeLabelStyle");
        LabelHeader->SetText(u"Connection Status");
        LabelStatus = Make<TvxLabel>(this, this, u"LabelStatus", TAlignLayout::Client);
        UILanguage().RegisterComponent(this, true);
    });
}

TFramePopupEncryptionStatus::~TFramePopupEncryptionStatus() {
    UILanguage().UnregisterComponent(this);
}

// Asks the attendee logic once for the user's protocol type and encryption flag and turns the pair
// into one text. The user is not stored, so a later change of either value shows after another
// call.
void TFramePopupEncryptionStatus::Initialize(const String& lUserDN) {
    Guarded(this, u"Initialize", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        LabelStatus->SetText(
            EncryptionStatusText(a.GetRoomSystemProtocolType(lUserDN), a.GetRoomSystemEncrypted(lUserDN)));
    });
}
