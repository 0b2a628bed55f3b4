/*
 * Builds the conference client's invitation buttons, decides which of them show, and fits the
 * frame and a balloon around it to the result. Each kind the client controls has a flag, and for
 * some the state of the meeting must agree as well. UpdateControls applies both and ends with
 * UpdateFrameSize, which counts visible buttons and so has to run after the visibility changes.
 * Clicks on the added buttons are passed on to handlers the host sets. The room-system variant is
 * the same frame with other flags.
 */
#include "client/views/HX.Frame.InviteKindSelection.h"

#include <cmath>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"

TFrameInviteKindSelectionHX::TFrameInviteKindSelectionHX(TComponent* AOwner) : TFrameInviteKindSelection(AOwner) {
    SetName(u"FrameInviteKindSelectionHX");
    SetHeight(cFrameHeightHX);
    ButtonInviteByCall = AddKindButton(u"ButtonInviteByCall", Tr(u"Call"), String(), 0xFF43A047);
    ButtonInviteByCall->OnClick = MakeMethod(this, &TFrameInviteKindSelectionHX::ButtonInviteByCallClick);
    ButtonCopyRoomSystemAddresses =
        AddKindButton(u"ButtonCopyRoomSystemAddresses", Tr(u"Copy Addresses"),
                      Tr(u"Copy meeting room's addresses to the clipboard. You can then paste these addresses into "
                         u"any messaging or email application."),
                      0xFFFB8C00);
    ButtonCopyRoomSystemAddresses->OnClick =
        MakeMethod(this, &TFrameInviteKindSelectionHX::ButtonCopyRoomSystemAddressesClick);
    ButtonInviteByRoomSystem = AddKindButton(u"ButtonInviteByRoomSystem", Tr(u"Room System"),
                                             Tr(u"Invite Room System users to a meeting."), 0xFF546E7A);
    ButtonInviteByRoomSystem->OnClick = MakeMethod(this, &TFrameInviteKindSelectionHX::ButtonInviteByRoomSystemClick);

    UpdateMessages();
    HideInviteByCall();
    UpdateButtonInviteByRoomSystem();
    ButtonCopyRoomSystemAddresses->SetVisible(FIsButtonCopyRoomSystemAddressesVisible);
    // Taken before UpdateFrameSize first shrinks the frame. Later resizes subtract from this full
    // height, not from the current one, so repeated updates do not add up and rows can come back.
    FDefaultFrameHeight = GetHeight();
    UpdateFrameSize();
    UILanguage().RegisterComponent(this, false);
}

TFrameInviteKindSelectionHX::~TFrameInviteKindSelectionHX() {
    // Pairs with the registration that ends the constructor, so the language object is not left
    // with a frame that is gone.
    UILanguage().UnregisterComponent(this);
}

void TFrameInviteKindSelectionHX::OnChangeLanguage(TObject*) {
    UpdateMessages();
}

// The pattern is translated first and the product name put in afterwards, so one translation entry
// serves whatever the name is. Without the client logic the name is empty. A language change runs
// this again.
void TFrameInviteKindSelectionHX::UpdateMessages() {
    Guarded(this, u"UpdateMessages", [&] {
        const String product = HasHXLogic() ? HXLogic().GetProductName() : String();
        ButtonInviteByQuorvaneMail->SetText(Format(Tr(u"%s Email"), {product}));
        ButtonInviteByQuorvaneMail->GetHint().SetText(
            Format(Tr(u"Invite attendees to the meeting by sending a message using %s Email."), {product}));
        ButtonInviteByContact->GetHint().SetText(
            Format(Tr(u"Invite attendees using your %s contact list (Online contacts only)."), {product}));
    });
}

// Shows the button as well as hiding it: the flag, a running conference logic and available
// dial-out must all hold.
void TFrameInviteKindSelectionHX::HideInviteByCall() {
    Guarded(this, u"HideInviteByCall", [&] {
        ButtonInviteByCall->SetVisible(FIsButtonInviteByCallVisible && HasConferenceLogic() &&
                                       ConferenceLogic()->IsInviteDialOutAvailable());
    });
}

void TFrameInviteKindSelectionHX::UpdateButtonInviteByContact() {
    Guarded(this, u"UpdateButtonInviteByContact", [&] {
        SetInviteByContactVisible(FIsButtonInviteByContactVisible && HasHXLogic() && HXLogic().GetConnectedWithLQ());
    });
}

void TFrameInviteKindSelectionHX::UpdateButtonInviteByRoomSystem() {
    Guarded(this, u"UpdateButtonInviteByRoomSystem", [&] {
        // HasConferenceLogic has to stay ahead of the calls that use the logic; the short circuit
        // keeps them from running without a conference. The button is for hosts only.
        ButtonInviteByRoomSystem->SetVisible(FIsButtonInviteByRoomSystemVisible && HasConferenceLogic() &&
                                             ConferenceLogic()->IsRoomSystemAvailable() &&
                                             AttendeeLogic()->IsMyUserLevelHost());
    });
}

void TFrameInviteKindSelectionHX::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        ButtonCopyLink->SetVisible(FIsButtonCopyLinkVisible);
        UpdateButtonInviteByContact();
        HideInviteByCall();
        ButtonCopyRoomSystemAddresses->SetVisible(FIsButtonCopyRoomSystemAddressesVisible);
        UpdateButtonInviteByRoomSystem();
        UpdateFrameSize();
    });
}

// Buttons sit two to a row, so the row count is half the visible buttons, rounded up: 7 give 4
// rows and the full height, 3 give (3 + 1) / 2 = 2 and take two row heights off. The row height
// comes from the Call button with its margins, even while that button is hidden.
void TFrameInviteKindSelectionHX::UpdateFrameSize() {
    Guarded(this, u"UpdateFrameSize", [&] {
        SetAlign(TAlignLayout::None);
        int shown = 0;
        for (TControl* b : {ButtonInviteByEmail, ButtonInviteByQuorvaneMail, ButtonCopyLink, ButtonInviteByContact,
                            ButtonInviteByCall, ButtonCopyRoomSystemAddresses, ButtonInviteByRoomSystem})
            if (b->GetVisible()) ++shown;
        const int rows = std::min((shown + 1) / 2, cMaxKindRows);
        const float rowHeight = ButtonInviteByCall->GetHeight() + ButtonInviteByCall->GetMargins().GetTop() +
                                ButtonInviteByCall->GetMargins().GetBottom();
        SetHeight(FDefaultFrameHeight - rowHeight * float(cMaxKindRows - rows));
        TCommonCustomForm* form = dynamic_cast<TCommonCustomForm*>(GetOwner());
        // The owner need not be a form; then the parents are climbed until one is. With no form at
        // all, only the frame itself is resized.
        for (TFmxObject* p = GetParent(); !form && p; p = p->GetParent())
            form = dynamic_cast<TCommonCustomForm*>(p);
        if (auto* balloon = dynamic_cast<TFormBalloonBase*>(form)) {
            // The balloon has to hold the callout's pointer and its own padding besides the frame.
            // Its height is a whole number, hence the rounding.
            const float height = GetHeight() + balloon->GetCalloutRectanglePopup().GetCalloutLength() +
                                 balloon->GetPadding().GetTop() + balloon->GetPadding().GetBottom();
            balloon->SetHeight(int(std::lround(height)));
        }
    });
}

void TFrameInviteKindSelectionHX::ButtonInviteByCallClick(TObject*) {
    Guarded(this, u"ButtonInviteByCallClick", [&] { FInviteByCall.Call(this); });
}

void TFrameInviteKindSelectionHX::ButtonCopyRoomSystemAddressesClick(TObject*) {
    Guarded(this, u"ButtonCopyRoomSystemAddressesClick", [&] { FCopyRoomSystemAddresses.Call(this); });
}

void TFrameInviteKindSelectionHX::ButtonInviteByRoomSystemClick(TObject*) {
    Guarded(this, u"ButtonInviteByRoomSystemClick", [&] { FInviteByRoomSystem.Call(this); });
}

void TFrameInviteKindSelectionHX::ButtonInfoClick(TObject*) {
    Guarded(this, u"ButtonInfoClick", [&] {
        // Without a conference there is no branded manual address, and an empty one is passed on.
        const String branded = HasConferenceLogic() ? ConferenceLogic()->WLOnlineManualURL() : String();
        OpenDocument(HelpAddress(branded, GetHelpTopicURL(mtInvite)));
    });
}

TFrameInviteKindSelectionRS::TFrameInviteKindSelectionRS(TComponent* AOwner) : TFrameInviteKindSelectionHX(AOwner) {
    SetName(u"FrameInviteKindSelectionRS");
    FIsButtonCopyLinkVisible = false;
    FIsButtonInviteByCallVisible = false;
    FIsButtonInviteByContactVisible = false;
    FIsButtonInviteByRoomSystemVisible = false;
    FIsButtonCopyRoomSystemAddressesVisible = true;
    // The base constructor has already laid out the frame with the default flags, so visibility
    // and height are worked out again from the new ones.
    UpdateControls();
    ButtonCopyRoomSystemAddresses->SetText(Tr(u"Copy Addresses"));
}
