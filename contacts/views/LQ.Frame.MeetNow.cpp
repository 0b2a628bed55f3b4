/*
 * Builds the meetings page, where a user enters their own room, joins another meeting by ID, opens
 * the account's web page or invites people. The room arrives through the logic's FOnMeetingRoom
 * callback and is kept twice: as a copy in FMyConferenceData and as a link with its password in
 * FMyMeetingURL. The information balloon, the copy commands and the mail invitations read these
 * two, so they have little to offer before the room has come. Requests to the server and entry
 * into meetings are left to the logic classes. The logic must exist before the page is made and
 * still exist when it is destroyed.
 */
#include "contacts/views/LQ.Frame.MeetNow.h"

#include <cmath>

#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "client/views/shared/Shared.Form.InviteByQuorvaneMail.h"
#include "client/views/shared/Shared.Frame.InviteKindSelection.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Schedule.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "net/vxSocketUri.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Graphics.h"

namespace {

constexpr Word cVkReturn = 13;
constexpr int cCopiedBalloonMs = 5000;
IViewMeetNow* gViewMeetNow = nullptr;

TvxLabel* Header(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, 30);
    TFont font;
    font.Size = 16;
    font.Style = TFontStyles{fsBold};
    label->SetFont(font);
    label->GetMargins().SetTop(14);
    label->SetText(lText);
    return label;
}

TvxLabel* Description(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                      float lHeight) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    label->SetWordWrap(true);
    label->SetText(lText);
    return label;
}

// The 30 is a height, which is why the button is first made top-aligned and then turned to the
// left with its own width. An empty hint leaves the hint switched off.
TvxButton* Button(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                  const String& lHint, float lWidth) {
    auto* button = Make<TvxButton>(lOwner, lParent, lName, TAlignLayout::Top, 30);
    button->SetAlign(TAlignLayout::Left);
    button->SetWidth(lWidth);
    button->SetText(lText);
    if (!lHint.empty()) {
        button->GetHint().SetText(lHint);
        button->GetHint().SetEnable(true);
    }
    return button;
}

// A row of the given height for controls aligned left in it.
TvxLayout* Row(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, float lHeight, float lTop) {
    auto* row = Make<TvxLayout>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    row->GetMargins().SetTop(lTop);
    return row;
}

// Rounded up so that a control sized from it does not cut the last letter: 87.2 gives 88.
float TextWidth(const String& lText, const TFont& lFont) {
    TTextLayout layout;
    layout.Text = lText;
    layout.Font = lFont;
    return std::ceil(layout.TextWidth());
}

} // namespace

// Null before a page has been made and after it is gone, so callers have to check.
IViewMeetNow* LQViewMeetNow() {
    return gViewMeetNow;
}

// The controls come first because the room callback writes to them as soon as it is called.
TFrameMeetNow::TFrameMeetNow(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameMeetNowPage");
    BuildControls();
    Guarded(this, u"Create", [&] {
        gViewMeetNow = this;
        // The callback keeps a bare pointer to this page; the destructor has to take it off again.
        if (TLQLogic* logic = LQLogic())
            logic->FOnMeetingRoom = [this](const TLQConferenceData& lRoom) { SetMyMeetingRoomData(&lRoom); };
    });
    UILanguage().RegisterComponent(this, true);
}

TFrameMeetNow::~TFrameMeetNow() {
    Guarded(this, u"Destroy", [&] {
        UILanguage().UnregisterComponent(this);
        // Cleared only if it still names this page, so a page made later keeps its place when an
        // older one goes.
        if (gViewMeetNow == this) gViewMeetNow = nullptr;
        if (TLQLogic* logic = LQLogic()) logic->FOnMeetingRoom = {};
        // Both balloons are made without an owner, so the page frees them, and the frames they own
        // go with them. A balloon that was never opened is null, which delete accepts.
        delete FFormInvite;
        delete FFormMeetingInfo;
    });
}

// Creates the controls in the order they read down the page, each section a heading, a description
// and a row of buttons or edit boxes. Runs once, from the constructor; the other methods rely on
// these controls being there.
void TFrameMeetNow::BuildControls() {
    auto* content = Make<TvxLayout>(this, this, u"LayoutMeetNowContent", TAlignLayout::Client);
    content->GetMargins().SetRect({20, 4, 20, 8});

    auto* roomHeader = Row(this, content, u"LayoutMyMeetingRoom", 30, 14);
    LabelMyMeetingRoom = Make<TvxLabel>(this, roomHeader, u"LabelMyMeetingRoom", TAlignLayout::Client);
    TFont headerFont;
    headerFont.Size = 16;
    headerFont.Style = TFontStyles{fsBold};
    LabelMyMeetingRoom->SetFont(headerFont);
    LabelMyMeetingRoom->SetText(u"My Meeting Room");
    // Below the heading rather than beside it: a long meeting ID would cover the heading on a narrow page.
    LayoutMeetingInfo = Row(this, content, u"LayoutMeetingInfo", 26, 4);
    // Stays hidden until there is an ID to show: UpdateMeetingInfoButton shows the row and
    // ClearMeetingData hides it again.
    LayoutMeetingInfo->SetVisible(false);
    ButtonMeetingInfo = Make<TvxButton>(this, LayoutMeetingInfo, u"ButtonMeetingInfo", TAlignLayout::Left);
    ButtonMeetingInfo->SetWidth(40);
    ButtonMeetingInfo->OnClick = MakeMethod(this, &TFrameMeetNow::ButtonMeetingInfoClick);
    LabelMyMeetingRoomDescription =
        Description(this, content, u"LabelMyMeetingRoomDescription",
                    u"Quorvane automatically creates a personal, always available meeting room with default "
                    u"settings, even if you have never scheduled a meeting. ",
                    54);
    auto* roomButtons = Row(this, content, u"LayoutMyMeetingRoomButtons", 30, 6);
    ButtonStartMyMeeting = Button(this, roomButtons, u"ButtonStartMyMeeting", u"Enter My Meeting Room",
                                  u"Click the button to enter My Meeting Room.", 200);
    ButtonStartMyMeeting->OnClick = MakeMethod(this, &TFrameMeetNow::ButtonStartMyMeetingClick);
    ButtonInviteMembers = Button(this, roomButtons, u"ButtonInviteMembers", u"Invite to My Meeting Room",
                                 u"Invite attendees to My Meeting Room.", 200);
    ButtonInviteMembers->GetMargins().SetLeft(8);
    ButtonInviteMembers->OnClick = MakeMethod(this, &TFrameMeetNow::ButtonInviteMembersClick);
    // Side by side, each as wide as its text, so that both fit beside the main window's side menu.
    for (TvxButton* button : {ButtonStartMyMeeting, ButtonInviteMembers})
        button->SetWidth(TextWidth(button->GetText(), button->GetFont()) + 20);

    LabelJoinExistingMeeting = Header(this, content, u"LabelJoinExistingMeeting", u"Join an Existing Meeting");
    LabelJoinDescription = Description(
        this, content, u"LabelJoinDescription",
        u"If you know the Meeting ID and Password (if needed), you can join the meeting directly from here.", 38);
    LabelMeetingID = Description(this, content, u"LabelMeetingID", u"Meeting ID", 22);
    EditMeetingID = Make<TvxEdit>(this, content, u"EditMeetingID", TAlignLayout::Top, 26);
    EditMeetingID->GetMargins().SetRight(120);
    EditMeetingID->OnChangeTracking = MakeMethod(this, &TFrameMeetNow::EditMeetingIDChangeTracking);
    LabelPassword = Description(this, content, u"LabelPassword", u"Password (if needed)", 22);
    LabelPassword->GetMargins().SetTop(6);
    EditPassword = Make<TvxEdit>(this, content, u"EditPassword", TAlignLayout::Top, 26);
    EditPassword->GetMargins().SetRight(120);
    EditPassword->SetPassword(true);
    EditPassword->OnKeyUp = MakeMethod(this, &TFrameMeetNow::EditPasswordKeyUp);
    auto* joinRow = Row(this, content, u"LayoutJoinButton", 30, 8);
    ButtonJoinExistingMeeting = Button(this, joinRow, u"ButtonJoinExistingMeeting", u"Join Now", {}, 120);
    // The ID box starts empty; EditMeetingIDChangeTracking enables the button once something is
    // typed.
    ButtonJoinExistingMeeting->SetEnabled(false);
    ButtonJoinExistingMeeting->OnClick = MakeMethod(this, &TFrameMeetNow::ButtonJoinExistingMeetingClick);

    LabelSchedule = Header(this, content, u"LabelSchedule", u"Schedule/Edit Meetings");
    LabelScheduleDescription = Description(this, content, u"LabelScheduleDescription",
                                           u"You can schedule a new meeting or edit meeting room settings on "
                                           u"Quorvane 'My Account web portal page'.",
                                           38);
    auto* portalRow = Row(this, content, u"LayoutPortalButton", 30, 6);
    ButtonOpenMyAccountPage =
        Button(this, portalRow, u"ButtonOpenMyAccountPage", u"My Account web portal page", {}, 220);
    ButtonOpenMyAccountPage->OnClick = MakeMethod(this, &TFrameMeetNow::ButtonOpenMyAccountPageClick);
}

// ---------------------------------------------------------------- the room

void TFrameMeetNow::SetMyMeetingRoomData(const TLQConferenceData* lConferenceData) {
    // Takes over a new or changed room: builds the link, hands it to the account logic as well,
    // keeps a copy of the data and refreshes the button. The caller's object is copied, so a later
    // change to it needs another call.
    Guarded(this, u"SetMyMeetingRoomData", [&] {
        // Null drops the link here and in the account logic; the stored room and the button are
        // left as they are. ClearMeetingData is the call that resets those too.
        if (!lConferenceData) {
            FMyMeetingURL.clear();
            MyAccountLogic().SetSelfMeetingURL(FMyMeetingURL);
            return;
        }
        String url = lConferenceData->GetURLNoPassword();
        const String& password = lConferenceData->GetParticipantPassword();
        // Escaped so that a character with a meaning in links stays part of the password: "a&b" is
        // added as "&password=a%26b". Joining with & relies on the link already having a query
        // part.
        if (!password.empty()) url += u"&password=" + TUri::EscapeDataString(password, RFC3986);
        FMyMeetingURL = url;
        MyAccountLogic().SetSelfMeetingURL(url);
        // Made when the first room arrives and reused afterwards; a null pointer therefore means
        // that no room has come yet.
        if (!FMyConferenceData) FMyConferenceData = std::make_unique<TLQConferenceData>();
        FMyConferenceData->Assign(lConferenceData);
        UpdateMeetingInfoButton();
    });
}

void TFrameMeetNow::ClearMeetingData() {
    // Resets the page for a change of account: the room, its link in both places, and what was
    // typed into the join boxes.
    Guarded(this, u"ClearMeetingData", [&] {
        ButtonMeetingInfo->SetText(u"");
        LayoutMeetingInfo->SetVisible(false);
        // Emptied rather than freed, so the next room is assigned into the same object.
        if (FMyConferenceData) {
            FMyConferenceData->Clear();
            FMyConferenceData->SetDN(u"");
        }
        // The room's link is the account's: the next one signed in copies none until its own room comes.
        FMyMeetingURL.clear();
        MyAccountLogic().SetSelfMeetingURL(FMyMeetingURL);
        InitializeMeetingInformation();
    });
}

void TFrameMeetNow::InitializeMeetingInformation() {
    Guarded(this, u"InitializeMeetingInformation", [&] {
        EditMeetingID->SetText(u"");
        EditPassword->SetText(u"");
    });
}

void TFrameMeetNow::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // The button's text is composed from a translated word and the room's DN, so it has to be
        // put together again in the new language.
        if (FMyConferenceData) UpdateMeetingInfoButton();
    });
}

// Needs FMyConferenceData to be set; both callers see to that. A room with the DN "room-alice"
// gives "Meeting ID : room-alice" in English, and the button is made 40 wider than that text.
void TFrameMeetNow::UpdateMeetingInfoButton() {
    const String text = Tr(u"Meeting ID") + u" : " + FMyConferenceData->GetDN();
    ButtonMeetingInfo->SetText(text);
    ButtonMeetingInfo->SetWidth(TextWidth(text, ButtonMeetingInfo->GetFont()) + 40);
    LayoutMeetingInfo->SetVisible(true);
}

// Doubles the & before each "password=" for display, since a label may take a single & as a
// shortcut mark: "x&password=1" becomes "x&&password=1". Other ampersands are left alone. The
// result is for the label; the copy commands use FMyMeetingURL unchanged.
String TFrameMeetNow::LabelURL(const String& lURL) {
    String out;
    const String find = u"&password=";
    size_t from = 0;
    // Each round copies the text before the match, one extra & and then the match itself. The next
    // search starts behind it, so the same & is not found twice and the loop ends.
    for (size_t at = lURL.find(find); at != String::npos; at = lURL.find(find, from)) {
        out += lURL.substr(from, at - from) + u"&";
        from = at;
        out += lURL.substr(from, find.size());
        from += find.size();
    }
    return out + lURL.substr(from);
}

void TFrameMeetNow::ButtonMeetingInfoClick(TObject*) {
    Guarded(this, u"ButtonMeetingInfoClick", [&] {
        // Built on the first click and then kept. The balloon owns its controls, so they go when
        // the destructor deletes it.
        if (!FFormMeetingInfo) {
            FFormMeetingInfo = new TFormBalloonFrame(nullptr);
            FFrameMeetingInfo = new TFrame(FFormMeetingInfo);
            FFrameMeetingInfo->SetName(u"FrameMeetingInformation");
            FFrameMeetingInfo->SetWidth(360);
            FFrameMeetingInfo->SetHeight(128);
            auto* body = Make<TvxLayout>(FFormMeetingInfo, FFrameMeetingInfo, u"LayoutInfo", TAlignLayout::Client);
            body->GetMargins().SetRect({12, 8, 12, 8});
            Make<TvxLabel>(FFormMeetingInfo, body, u"LabelMeetingIDTitle", TAlignLayout::Top, 20)
                ->SetText(Tr(u"Meeting ID"));
            FLabelMeetingInfoID = Make<TvxLabel>(FFormMeetingInfo, body, u"LabelMeetingID", TAlignLayout::Top, 20);
            Make<TvxLabel>(FFormMeetingInfo, body, u"LabelMeetingURLTitle", TAlignLayout::Top, 20)
                ->SetText(Tr(u"Meeting URL"));
            FLabelMeetingInfoURL = Make<TvxLabel>(FFormMeetingInfo, body, u"LabelMeetingURL", TAlignLayout::Top, 20);
            auto* buttons = Make<TvxLayout>(FFormMeetingInfo, body, u"LayoutCopy", TAlignLayout::Top, 26);
            buttons->GetMargins().SetTop(6);
            auto* copyID = Button(FFormMeetingInfo, buttons, u"ButtonCopyID", u"Copy Meeting ID", {}, 150);
            copyID->OnClick = MakeMethod(this, &TFrameMeetNow::OnMeetingInfoCopyIDClick);
            auto* copyURL = Button(FFormMeetingInfo, buttons, u"ButtonCopyURL", u"Copy Meeting URL", {}, 150);
            copyURL->GetMargins().SetLeft(10);
            copyURL->OnClick = MakeMethod(this, &TFrameMeetNow::OnMeetingInfoCopyURLClick);
        }
        // Set on each click because the room may have changed since the balloon was built. The ID
        // is empty as long as no room has arrived.
        FLabelMeetingInfoID->SetText(FMyConferenceData ? FMyConferenceData->GetDN() : String());
        FLabelMeetingInfoURL->SetText(LabelURL(FMyMeetingURL));
        FFormMeetingInfo->Show(ButtonMeetingInfo, FFrameMeetingInfo, true);
    });
}

// Callers pass the untranslated texts; the translation happens here. The balloon closes by itself
// after 5000 ms, that is 5 seconds.
void TFrameMeetNow::ShowCopiedBalloon(TControl* lAnchor, const String& lHeader, const String& lText) {
    auto* balloon = new TFormBalloonStandard(nullptr); // frees itself when it closes
    balloon->SetAutoHideMilliSecond(cCopiedBalloonMs);
    balloon->Show(lAnchor, nullptr, Tr(lHeader), Tr(lText), false);
}

void TFrameMeetNow::OnMeetingInfoCopyIDClick(TObject*) {
    Guarded(this, u"OnMeetingInfoCopyIDClick", [&] {
        // Closed first, because the confirmation points at the same button.
        if (FFormMeetingInfo) FFormMeetingInfo->Close();
        // The confirmation appears only when there is a room and the clipboard has taken the text.
        if (FMyConferenceData && SetClipboardText(FMyConferenceData->GetDN()))
            ShowCopiedBalloon(ButtonMeetingInfo, u"Meeting ID Copied",
                              u"Meeting ID of the meeting room has been copied to the clipboard.");
    });
}

void TFrameMeetNow::OnMeetingInfoCopyURLClick(TObject*) {
    Guarded(this, u"OnMeetingInfoCopyURLClick", [&] {
        if (FFormMeetingInfo) FFormMeetingInfo->Close();
        // Copies the real link, password included, and not the label's text with its doubled &.
        if (SetClipboardText(FMyMeetingURL))
            ShowCopiedBalloon(ButtonMeetingInfo, u"Meeting URL Copied",
                              u"Meeting URL of the meeting room has been copied to the clipboard.");
    });
}

// ---------------------------------------------------------------- entering and joining

void TFrameMeetNow::ButtonStartMyMeetingClick(TObject*) {
    Guarded(this, u"ButtonEnterMeetingRoomClick", [&] {
        // Disabled for the length of the call, so that a second click cannot start the room again
        // meanwhile.
        ButtonStartMyMeeting->SetEnabled(false);
        // The start has a guard of its own inside the outer one, so that the button is enabled
        // again below even when it fails.
        Guarded(this, u"ButtonEnterMeetingRoomClick", [&] {
            if (TLQLogic* logic = LQLogic()) logic->StartMyMeeting();
        });
        ButtonStartMyMeeting->SetEnabled(true);
    });
}

void TFrameMeetNow::EditMeetingIDChangeTracking(TObject*) {
    Guarded(this, u"EditMeetingIDChangeTracking",
            [&] { ButtonJoinExistingMeeting->SetEnabled(!EditMeetingID->GetText().empty()); });
}

void TFrameMeetNow::EditPasswordKeyUp(TObject*, Word& Key, Char&, TShiftState) {
    Guarded(this, u"EditPasswordKeyUp", [&] {
        // Goes straight to the join and not through the button, so it also runs while the button
        // is disabled.
        if (Key == cVkReturn) JoinExistingMeeting();
    });
}

void TFrameMeetNow::ButtonJoinExistingMeetingClick(TObject*) {
    Guarded(this, u"ButtonJoinExisitingMeetingClick", [&] { JoinExistingMeeting(); });
}

// Shared by the button and the Enter key. The button is off while the join runs, and its state is
// worked out afresh from the ID box afterwards.
void TFrameMeetNow::JoinExistingMeeting() {
    Guarded(this, u"JoinExistingMeeting", [&] {
        ButtonJoinExistingMeeting->SetEnabled(false);
        const String id = EditMeetingID->GetText(), password = EditPassword->GetText();
        Guarded(this, u"JoinExistingMeeting", [&] {
            // A handler set in FOnJoin takes the place of the normal join completely; the logic is
            // not asked then.
            if (FOnJoin) {
                FOnJoin(id, password);
                // Leaves just the inner block, so the button's state is still restored below.
                return;
            }
            TLQLogic* logic = LQLogic();
            if (!logic) return;
            String url;
            // Fills url from the ID and the password; the next line enters the meeting with it.
            logic->GetJoinString(id, password, true, url, true);
            logic->EnterConference(url);
        });
        // As the meeting-ID box says: a join with an empty ID (Enter in the password box) keeps it disabled.
        ButtonJoinExistingMeeting->SetEnabled(!EditMeetingID->GetText().empty());
    });
}

void TFrameMeetNow::ButtonOpenMyAccountPageClick(TObject*) {
    Guarded(this, u"ButtonOpenMyAccountPageClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->ActionOpenMyConferencesPage();
    });
}

// ---------------------------------------------------------------- inviting

void TFrameMeetNow::ButtonInviteMembersClick(TObject*) {
    Guarded(this, u"ButtonInviteMembersClick", [&] {
        // The balloon and its handlers are made once, on the first click. The frame belongs to the
        // balloon, so deleting the balloon is enough.
        if (!FFormInvite) {
            FFormInvite = new TFormBalloonFrame(nullptr);
            FFormInvite->SetIsNoNeedResize(true);
            FFrameInvite = new TFrameInviteKindSelection(FFormInvite);
            FFrameInvite->SetInviteByEmailEvent(MakeMethod(this, &TFrameMeetNow::OnInviteByEmailClick));
            FFrameInvite->SetCopyLinkEvent(MakeMethod(this, &TFrameMeetNow::OnClickCopyLink));
            FFrameInvite->SetInfoEvent(MakeMethod(this, &TFrameMeetNow::OnInviteInfoClick));
            FFrameInvite->SetInviteByQuorvaneMailEvent(MakeMethod(this, &TFrameMeetNow::OnInviteByQuorvaneMailClick));
            FFrameInvite->SetInviteByContactEvent(MakeMethod(this, &TFrameMeetNow::OnInviteByContactClick));
        }
        // Read at each opening, since the setting can change while the balloon is kept.
        FFrameInvite->SetInviteByContactVisible(GetActiveSettingsDao()->GetAllowContacts());
        FFormInvite->Show(ButtonInviteMembers, FFrameInvite, true);
    });
}

void TFrameMeetNow::OnInviteByEmailClick(TObject*) {
    Guarded(this, u"OnInviteByEmailClick", [&] {
        if (FFormInvite) FFormInvite->Close();
        // Without a room the balloon just closes and no mail is started.
        if (FMyConferenceData) FMyConferenceData->InviteByEmail();
    });
}

void TFrameMeetNow::OnClickCopyLink(TObject*) {
    Guarded(this, u"OnClickCopyLink", [&] {
        if (FFormInvite) FFormInvite->Close();
        ShowCopyLinkBalloon(ButtonInviteMembers);
    });
}

void TFrameMeetNow::ShowCopyLinkBalloon(TControl* lAnchor) {
    Guarded(this, u"ShowCopyLinkBalloon", [&] {
        // The balloon is shown only if the clipboard accepted the link, so it does not announce a
        // copy that failed.
        if (SetClipboardText(FMyMeetingURL))
            ShowCopiedBalloon(lAnchor, u"Link Copied",
                              u"The link to the meeting room has been copied to the clipboard.");
    });
}

void TFrameMeetNow::OnInviteInfoClick(TObject*) {
    Guarded(this, u"OnInviteInfoClick", [&] {
        if (FFormInvite) FFormInvite->Close();
        OpenDocument(GetHelpTopicURL(mtInvite));
    });
}

// The service's mail: the room's plain-text invitation templates, held by the window that shows them.
namespace {
// Ties the life of the template copies to the mail window: as a component inserted into the form
// it is destroyed along with it. The form itself gets plain pointers to the templates.
class TInviteTemplates : public TComponent {
  public:
    using TComponent::TComponent;
    // Held by pointer, so a growing vector moves the pointers and not the templates; the addresses
    // given to the form stay valid.
    std::vector<std::unique_ptr<TMessageTemplate>> FList;
};
} // namespace

void TFrameMeetNow::OnInviteByQuorvaneMailClick(TObject*) {
    // Opens the mail window with the templates that suit the room. The window is not modal: this
    // method returns while it is still open, so whatever the window goes on using must live as
    // long as it does.
    Guarded(this, u"OnInviteByQuorvaneMailClick", [&] {
        if (FFormInvite) FFormInvite->Close();
        if (!FMyConferenceData) return;
        const TLQConferenceData& room = *FMyConferenceData;
        TMessageTemplateList& all = GetMessageTemplateList();
        // Read again from the server at each opening, so that templates changed there are seen.
        all.RefreshList();
        auto templates = std::make_unique<TInviteTemplates>(nullptr);
        std::vector<TMessageTemplate*> kept;
        for (size_t i = 0; i < all.Count(); ++i) {
            const TMessageTemplate* t = all.Item(i);
            // Two conditions: the template must be of the room's own invitation type and be plain
            // text. With two invitations and a reminder on the server, a room without registration
            // keeps the two invitations; if nothing fits, the window opens with an empty list.
            if (t->GetConferenceMessageType() != room.GetConferenceInvitationType() || t->GetContentType() != ctText)
                continue;
            // The window gets copies, because the shared list is refreshed at the next opening and
            // OnGetTemplateData writes the merged text into the template it is given.
            auto copy = std::make_unique<TMessageTemplate>();
            copy->Assign(t);
            kept.push_back(copy.get());
            templates->FList.push_back(std::move(copy));
        }
        // The template to preselect: a room with registration uses its RSVP template, one without
        // uses its invitation template.
        const TGUID templateID =
            room.GetRequireRegistration() != rgNone ? room.GetEmailRsvpID() : room.GetEmailInviteID();
        auto* form = new TFormInviteByQuorvaneMail(
            nullptr, GetActiveSettingsDao()->GetSaveToFolder(), room.GetConferenceID(), templateID, kept,
            room.GetReplyTo(), room.GetEmailToSelf(), MakeMethod(this, &TFrameMeetNow::OnSendQVMail),
            MakeMethod(this, &TFrameMeetNow::OnGetTemplateData), String(), String());
        // Passes the copies to the form. Without the release they would be deleted at the end of
        // this block, under the open window.
        form->InsertComponent(templates.release());
        FFormInviteByMail = form;
        form->SetPosition(TFormPosition::MainFormCenter);
        form->Show();
    });
}

// Null before a mail window has been opened and again after it has closed, so test the result at
// each use.
TFormInviteByQuorvaneMail* TFrameMeetNow::GetFormInviteByMail() const {
    return FFormInviteByMail.Get();
}

// Called by the mail window for the text of a template. The template is filled in place with the
// text merged for this meeting; without a template or a room it stays unchanged.
void TFrameMeetNow::OnGetTemplateData(TMessageTemplate*& lTemplate) {
    Guarded(this, u"OnGetTemplateData", [&] {
        if (!lTemplate || !FMyConferenceData) return;
        ScheduleLogic().GetMeetingInvitationTemplate(FMyConferenceData->GetConferenceID(),
                                                     lTemplate->GetPreviewMessageTemplateID(), *lTemplate,
                                                     lTemplate->GetConferenceMessageType());
    });
}

void TFrameMeetNow::OnSendQVMail(TObject*, const TGUID& lConferenceID, const TGUID&, const String& lMessage,
                                 const String& lSubject, const String& lReplyTo, TContentType lContentType,
                                 const String& lEMails, bool lEMailToSelf, bool& SendResult) {
    // Set before the guarded part, so that the window is told "not sent" if the call fails before
    // it can give a result.
    SendResult = false;
    Guarded(this, u"OnSendQVMail", [&] {
        // The second GUID from the window is not used; an empty one is passed on in its place.
        ScheduleLogic().SendInvitationByQVMail(lConferenceID, TGUID(), lMessage, lSubject, lReplyTo,
                                               int32_t(lContentType), lEMails, lEMailToSelf, SendResult);
    });
}

void TFrameMeetNow::OnInviteByContactClick(TObject*) {
    // Lets the user pick from favourites and groups in a modal window, then asks for confirmation.
    // The picked pointers refer to contacts held by the local lists, so the confirmation runs
    // inside this block, while those lists still exist.
    Guarded(this, u"OnInviteByContactClick", [&] {
        if (FFormInvite) FFormInvite->Close();
        std::vector<std::unique_ptr<TSharedContact>> favorites;
        TLQContact::GetFavoriteContactList(favorites, true, false);
        TvxLockableObjectList<TSharedContact> favoriteList;
        // Ownership moves from the vector to favoriteList here, and the entries left in favorites
        // are null.
        for (auto& f : favorites)
            favoriteList.Add(f.release());
        std::vector<std::unique_ptr<TSharedContactGroup>> groups;
        TLQContactGroup::GetContactGroupList(groups, true, false);
        std::vector<TSharedContactGroup*> groupList;
        for (auto& g : groups)
            groupList.push_back(g.get());
        std::vector<TSharedBaseContact*> chosen;
        TFormAddContacts picker(
            this, &favoriteList, &groupList,
            [&](std::vector<TSharedBaseContact*>& lSelected) {
                // Copied out of the picker's list, because the choice is used after the picker has
                // returned.
                Guarded(this, u"OnSelectUser", [&] { chosen = lSelected; });
            },
            false, GetActiveSettingsDao()->GetHideOfflineContacts(), false);
        picker.SetCaption(Tr(u"Select Contacts"));
        picker.SetPosition(TFormPosition::MainFormCenter);
        // Points to a local object and is therefore valid only while the picker is open; it is
        // reset as soon as ShowModal returns.
        FFormAddContacts = &picker;
        const int result = picker.ShowModal();
        FFormAddContacts = nullptr;
        // Needs both OK and a selection: cancelling, or pressing OK with nothing chosen, ends
        // here.
        if (result == mrOk && !chosen.empty()) ShowConfirmationForMeeting(chosen);
    });
}

void TFrameMeetNow::ShowConfirmationForMeeting(const std::vector<TSharedBaseContact*>& lSelected) {
    // Turns the selection, groups included, into single contacts and has the user confirm them.
    // Nobody is invited before that.
    Guarded(this, u"ShowConfirmationForMeeting", [&] {
        std::vector<TSharedContact*> validated;
        // No window appears if the check fails or nobody is left, as with a group that has no
        // members.
        if (!ScheduleLogic().ValidateAndFillInvite(lSelected, validated) || validated.empty()) return;
        TFormConfirmActionForContacts confirm(
            this, validated, Tr(u"Meet with following contacts"),
            Tr(u"You have selected the following contacts from your contact list and you are about to start a "
               u"meeting."));
        confirm.SetPosition(TFormPosition::MainFormCenter);
        confirm.OnFinishConfirm = [this](TObject*, const std::vector<TSharedContact*>& lList) {
            // Uses the list that the window hands back, not validated, so the invitation follows
            // what was confirmed there.
            OnFinishConfirmMeeting(lList);
        };
        // Modal, so the local validated list outlives the window that shows it.
        confirm.ShowModal();
    });
}

void TFrameMeetNow::OnFinishConfirmMeeting(const std::vector<TSharedContact*>& lContacts) {
    Guarded(this, u"OnFinishConfirmMeeting", [&] {
        std::vector<TGUID> guids;
        TLQContact::FillGuidListFromContact(lContacts, guids);
        // One call both enters the room and sends the invitations: for a single confirmed contact,
        // one message goes out and the room is entered once.
        TMeetingRoom().EnterMeetingRoom(guids);
    });
}
