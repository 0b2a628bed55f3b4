/*
 * Builds the frame in code and turns its two buttons into calls of the chat logic. The
 * all-attendees button starts the chat directly and closes the surrounding form; the other one
 * first runs a modal selection dialog and passes on the users chosen there. Both logic objects are
 * reached through Chat() and Attendees(), which choose between the object given at construction
 * and the process-wide one.
 */
#include "client/views/HX.Frame.PopupNewChat.h"

#include <memory>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/views/HX.Form.CommonSelectMember.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxPictures.h"
#include "controls/HX.View.Layout.h"

TFramePopupNewChat::TFramePopupNewChat(TComponent* AOwner, TChatLogic* lChatLogic, TAttendeeLogic* lAttendeeLogic)
    : TFrame(AOwner), FChatLogic(lChatLogic), FAttendeeLogic(lAttendeeLogic) {
    SetName(u"FramePopupNewChat");
    SetSize(300, 122);
    LayoutHeader = new TvxLayout(this);
    LayoutHeader->SetName(u"LayoutHeader");
    LayoutHeader->SetParent(this);
    LayoutHeader->SetAlign(TAlignLayout::MostTop);
    LayoutHeader->SetHeight(24);
    ButtonInfo = new TvxImageButton(this);
    ButtonInfo->SetName(u"ButtonInfo");
    ButtonInfo->SetParent(LayoutHeader);
    ButtonInfo->SetAlign(TAlignLayout::Right);
    ButtonInfo->SetSize(24, 24);
    ButtonInfo->SetStyleLookup(u"ImageButtonWithoutTextStyle");
    ButtonInfo->SetText(u"?");
    ButtonInfo->OnClick = MakeMethod(this, &TFramePopupNewChat::ButtonInfoClick);
    LabelHeader = new TvxLabel(this);
    LabelHeader->SetName(u"LabelHeader");
    LabelHeader->SetParent(LayoutHeader);
    LabelHeader->SetAlign(TAlignLayout::Client);
    LabelHeader->SetText(u"Chat with");
    LabelHeader->SetTextAlign(TTextAlign::Center);
    // bold is a separate TFont object, so the changed style reaches the label through SetFont.
    TFont bold = LabelHeader->GetFont();
    bold.Style = TFontStyles{fsBold};
    LabelHeader->SetFont(bold);

    Layout1 = new TvxLayout(this);
    Layout1->SetName(u"Layout1");
    Layout1->SetParent(this);
    Layout1->SetAlign(TAlignLayout::Client);
    // Shared set-up of the two buttons. The height fits exactly: 122 for the frame less 24 for the
    // header leaves 98, which is 78 for the button plus margins of 10 above and below.
    const auto button = [&](const char16_t* lName, const char16_t* lText, TAlignLayout lAlign) {
        auto* b = new TvxButton(this);
        b->SetName(lName);
        b->SetParent(Layout1);
        b->SetAlign(lAlign);
        b->SetSize(145, 78);
        b->GetMargins().SetRect({3, 10, 3, 10});
        b->SetStyleLookup(u"ImageButtonVerticalTextStyle");
        b->SetWordWrap(true);
        b->SetText(lText);
        return b;
    };
    ButtonAllUsers = button(u"ButtonAllUsers", u"All Attendees", TAlignLayout::Left);
    SetStyleImagePicture(*ButtonAllUsers, {u"all", u"system-users-symbolic", nullptr, 0}, 24);
    ButtonAllUsers->OnClick = MakeMethod(this, &TFramePopupNewChat::ButtonAllUsersClick);
    ButtonSpecificUsers = button(u"ButtonSpecificUsers", u"Specific Attendees", TAlignLayout::Right);
    SetStyleImagePicture(*ButtonSpecificUsers, {u"specific", u"avatar-default-symbolic", nullptr, 0}, 24);
    // A mouse-up event comes for other mouse buttons too, so the handler has to filter for the
    // left one itself.
    ButtonSpecificUsers->OnMouseUp = MakeMethod(this, &TFramePopupNewChat::ButtonSpecificUsersMouseUp);
    // Must follow the creation of ButtonSpecificUsers, which UpdateControls dereferences.
    UpdateControls();
    UILanguage().RegisterComponent(this, true);
}

TFramePopupNewChat::~TFramePopupNewChat() {
    UILanguage().UnregisterComponent(this);
}

// The process-wide object is looked up at each call, not at construction, so the frame holds no
// pointer to it.
TChatLogic& TFramePopupNewChat::Chat() const {
    return FChatLogic ? *FChatLogic : *ChatLogic();
}

TAttendeeLogic& TFramePopupNewChat::Attendees() const {
    return FAttendeeLogic ? *FAttendeeLogic : *AttendeeLogic();
}

void TFramePopupNewChat::OnChangeLanguage(TObject* /*Sender*/) {}

// Choosing specific attendees makes sense only with somebody else in the meeting, so the button
// follows that question. The state is as old as the last call.
void TFramePopupNewChat::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] { ButtonSpecificUsers->SetEnabled(Attendees().IsExistingOtherAttendees()); });
}

// Climbs from the direct parent upwards and stops at the first form, so a form further out stays
// open. Without a form among the parents nothing happens.
void TFramePopupNewChat::ClosePopup() {
    for (TFmxObject* p = GetParent(); p; p = p->GetParent())
        if (auto* form = dynamic_cast<TCommonCustomForm*>(p)) {
            form->Close();
            return;
        }
}

void TFramePopupNewChat::ButtonAllUsersClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonAllUsersClick", [&] {
        Chat().StartChatToAllUsers();
        ClosePopup();
    });
}

void TFramePopupNewChat::ButtonSpecificUsersMouseUp(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/,
                                                    float /*X*/, float /*Y*/) {
    Guarded(this, u"ButtonSpecificUsersMouseUp", [&] {
        if (Button == mbLeft) DoChatSpecificUsers();
    });
}

void TFramePopupNewChat::DoChatSpecificUsers() {
    Guarded(this, u"DoChatSpecificUsers", [&] {
        // The unique_ptr deletes the dialog on every way out, a cancel included.
        std::unique_ptr<TFormCommonSelectMember> form(TFormCommonSelectMember::Create(this, false));
        form->SetCaption(TLanguage::TranslateText(u"Chat with specific attendees"));
        form->SetExplanation(
            TLanguage::TranslateText(u"Select attendees you want to start a chat with, and click OK."));
        form->SetIconChat();
        // A result other than mrOk ends here, before the chat logic is touched.
        if (form->ShowModal() != mrOk) return;
        Chat().StartChatToSpecificUsers(form->GetSelectedUsers());
        if (Application && Application->GetMainForm()) Application->GetMainForm()->Activate();
    });
}

void TFramePopupNewChat::ButtonInfoClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonInfoClick", [&] {
        // An address supplied by the conference logic wins; the chat help topic serves when that
        // one is empty.
        String url = ConferenceLogic()->WLOnlineManualURL();
        if (url.empty()) url = GetHelpTopicURL(mtChat);
        OpenDocument(url);
    });
}
