/*
 * Builds the attendee row and the waiting-room row, fills them from the logic and turns their
 * button clicks into logic calls and events. SetUserDN only stores the key; RefreshUserData or
 * UpdateControls must follow before the row shows that person. The attendee row gathers plain
 * facts under the attendee lock, lets the model's functions choose the name and the picture names,
 * and passes the results to its setters. Clicks on the microphone, video and sync view buttons go
 * to the logic first, then to the row's event, and then select the item that holds the row.
 */
#include "client/views/HX.Frame.AttendeeRow.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Users.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

// The margins in the constructors depend on these sizes: 30 less 3 above and 3 below leaves 24 for
// a button, and 30 less 7 and 7 leaves 16 for an image. Change them together.
constexpr float cRowWidth = 700, cRowHeight = 30, cButtonSide = 24, cImageSide = 16;
// The alpha of the fill is FF, so the rectangle is opaque and nothing of the row shows through it.
constexpr TAlphaColor cDecisionFill = 0xFFE5E5E5, cDecisionFont = 0xFFFF2121;

// Used by both rows. The button has no picture and no handler yet; the caller adds what it needs.
TvxMultiImageButton* RowButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lHint) {
    auto* button = Make<TvxMultiImageButton>(lOwner, lParent, lName, TAlignLayout::Right);
    button->SetSize(cButtonSide, cButtonSide);
    button->SetStyleLookup(u"imagebuttonwithoutbackgroundstyle");
    button->SetBitmapAlign(TAlignLayout::Center);
    button->GetHint().SetText(lHint);
    return button;
}

TImage* RowImage(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, TAlignLayout lAlign) {
    auto* image = Make<TImage>(lOwner, lParent, lName, lAlign);
    image->SetSize(cImageSide, cImageSide);
    // The images take no mouse input, so a click on one goes to whatever lies beneath.
    image->SetHitTest(false);
    return image;
}

// An empty name becomes a null picture, which is handed to the assigning helper as it is.
void ShowPicture(TImage* lImage, const String& lName) {
    AssignImageMultiResBitmap(lImage, AttendeePicture(lName));
}

// The presenter's attendee stays locked while the row reads it; an attendee that has left is skipped. The
// guard below unlocks on every path, which the analysis cannot follow through TUsers::Lock's answer.
template <class F> void WithUser(const String& lUserDN, F&& lBody) VX_NO_THREAD_SAFETY_ANALYSIS {
    TUsers& users = AttendeeLogic()->GetAttendees();
    TUser* user = nullptr;
    // The guard is created only after Lock has succeeded, so a lock that was not obtained is never
    // released.
    if (!users.Lock(lUserDN, user)) return;
    struct TUnlock {
        TUsers& Users;
        ~TUnlock() { Users.Unlock(); }
    } unlock{users};
    lBody(*user);
}

} // namespace

TFixedMultiResBitmap* AttendeePicture(const String& lName) {
    if (lName.empty()) return nullptr;
    // The image list's pictures are only read; the assigning helpers want the list's own object to compare.
    return const_cast<TFixedMultiResBitmap*>(GetFrameImageList()->GetMultiResBitmap(lName));
}

// ---------------------------------------------------------------- attendee row

TFrameAttendeeRow::TFrameAttendeeRow(TComponent* AOwner, TAttendeeRowType lType) : TvxMSCell(AOwner) {
    SetName(u"FrameAttendeeRow");
    SetSize(cRowWidth, cRowHeight);
    SetAlign(TAlignLayout::Top);
    // The row itself takes no mouse input either; only its buttons do. A click on a button
    // therefore stays with the button, which is why the handlers call SelectOwnerItem themselves.
    SetHitTest(false);

    // Right and left first, so that the name takes what is left between them.
    FlowLayoutRightButtons = Make<TvxLayout>(this, this, u"FlowLayoutRightButtons", TAlignLayout::MostRight);
    // Room for four buttons of 24 each.
    FlowLayoutRightButtons->SetWidth(96);
    FlowLayoutRightButtons->GetMargins().SetTop(3);
    FlowLayoutRightButtons->GetMargins().SetRight(2);
    FlowLayoutRightButtons->GetMargins().SetBottom(3);
    FlowLayoutRightButtons->SetHitTest(false);
    // Right-aligned children line up from the right edge in child order.
    ButtonMore = RowButton(this, FlowLayoutRightButtons, u"ButtonMore", u"Change the attendee's actions.");
    ButtonMic = RowButton(this, FlowLayoutRightButtons, u"ButtonMic", u"Mute/UnMute the microphone.");
    ButtonVideo = RowButton(this, FlowLayoutRightButtons, u"ButtonVideo", u"Play/Stop the video.");
    ButtonControlFocus = RowButton(this, FlowLayoutRightButtons, u"ButtonControlFocus", u"ON/OFF Sync view.");
    AssignButtonMultiResBitmap(ButtonMore, AttendeePicture(u"ImageUserMore"));

    FlowLayoutLeftImages = Make<TvxLayout>(this, this, u"FlowLayoutLeftImages", TAlignLayout::MostLeft);
    // Each image takes 16 plus a left margin of 4, so the terminal image alone needs 20, and the
    // raised hand beside it makes 40.
    FlowLayoutLeftImages->SetWidth(lType == artRaiseHand ? 40 : 20);
    FlowLayoutLeftImages->GetMargins().SetTop(7);
    FlowLayoutLeftImages->GetMargins().SetBottom(7);
    FlowLayoutLeftImages->SetHitTest(false);
    ImageRaiseHand = RowImage(this, FlowLayoutLeftImages, u"ImageRaiseHand", TAlignLayout::Left);
    ImageRaiseHand->GetMargins().SetLeft(4);
    ImageRaiseHand->SetVisible(lType == artRaiseHand);
    ShowPicture(ImageRaiseHand, u"ImageNotificationRaiseHand");
    // Holds the terminal image and the congestion image on top of each other in a single place;
    // SetCongested shows one and hides the other.
    LayoutTypeCongested = Make<TvxLayout>(this, FlowLayoutLeftImages, u"LayoutTypeCongested", TAlignLayout::Left);
    LayoutTypeCongested->SetSize(cImageSide, cImageSide);
    LayoutTypeCongested->GetMargins().SetLeft(4);
    LayoutTypeCongested->SetHitTest(false);
    ImageType = RowImage(this, LayoutTypeCongested, u"ImageType", TAlignLayout::Client);
    ImageNetworkCongestion = RowImage(this, LayoutTypeCongested, u"ImageNetworkCongestion", TAlignLayout::Client);
    ImageNetworkCongestion->SetVisible(false);
    ShowPicture(ImageNetworkCongestion, u"ImageStatusbarConnection1");

    // Made after the two side layouts, it takes the width they leave, and the name label fills it.
    LayoutButtons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Client);
    LayoutButtons->SetHitTest(false);
    LabelUserCN = Make<TvxLabel>(this, LayoutButtons, u"LabelUserCN", TAlignLayout::Client);
    LabelUserCN->GetMargins().SetLeft(4);
    LabelUserCN->SetWordWrap(false);
    LabelUserCN->SetStyleLookup(u"labelstyle");
    LabelUserCN->SetHitTest(false);

    ButtonMic->OnClick = MakeMethod(this, &TFrameAttendeeRow::ButtonMicClick);
    ButtonVideo->OnClick = MakeMethod(this, &TFrameAttendeeRow::ButtonVideoClick);
    ButtonControlFocus->OnClick = MakeMethod(this, &TFrameAttendeeRow::ButtonControlFocusClick);
    ButtonMore->OnMouseUp = MakeMethod(this, &TFrameAttendeeRow::ButtonMoreMouseUp);
    // Starting states until the first refresh. They go through the setters so that button
    // visibility and FNowMicState agree from the beginning.
    SetMicState(araEmpty);
    SetVideoState(vsUnknown);

    // Both registrations hold on to this row, so the destructor has to take back each of them, the
    // event with the same method it was registered with.
    UILanguage().RegisterComponent(this, false);
    EventDispatcher()->RegisterEvent(cEventMainVideoUserChanged,
                                     MakeMethod(this, &TFrameAttendeeRow::MainVideoUserChanged));
}

TFrameAttendeeRow::~TFrameAttendeeRow() {
    EventDispatcher()->UnRegisterEvent(cEventMainVideoUserChanged,
                                       MakeMethod(this, &TFrameAttendeeRow::MainVideoUserChanged));
    UILanguage().UnregisterComponent(this);
}

void TFrameAttendeeRow::SetUserDN(const String& lUserDN) {
    FUserDN = lUserDN;
    // The tag carries the DN too, so code that holds the row only as a general control can tell
    // whose it is.
    SetTagString(lUserDN);
}

void TFrameAttendeeRow::OnChangeLanguage(TObject*) {
    // Some texts come ready-made from the logic, such as the translated name of a dial-in user, so
    // a new language means reading the row's data again.
    Guarded(this, u"OnChangeLanguage", [&] { RefreshUserData(); });
}

void TFrameAttendeeRow::RefreshUserData() {
    Guarded(this, u"RefreshUserData", [&] {
        // The changes are made as one update. The local guard calls EndUpdate when the block is
        // left, also by an exception, and because it is declared before WithUser runs, the
        // attendee is already unlocked by then.
        BeginUpdate();
        struct TEnd {
            TFrameAttendeeRow& Row;
            ~TEnd() { Row.EndUpdate(); }
        } end{*this};
        // The user object is not needed, since the reads below go by DN; the call is there to hold
        // the lock meanwhile. If the attendee has left, nothing is read and the row keeps what it
        // showed last.
        WithUser(FUserDN, [&](TUser&) { RefreshFromLogic(); });
    });
    Repaint();
}

// Called only from RefreshUserData, inside WithUser, so that all facts are read while the attendee
// is locked.
void TFrameAttendeeRow::RefreshFromLogic() {
    TAttendeeLogic& a = *AttendeeLogic();
    TAudioLogic& au = *AudioLogic();
    TConferenceLogic& c = *ConferenceLogic();
    const String& dn = FUserDN;

    TAttendeeRowNameFacts name;
    name.CN = a.GetCN(dn);
    name.IsCallUser = au.IsCallUser(dn);
    // Only a call user can count as a dial-in user. For everyone else the second question is not
    // asked and TranslatedCN keeps its default.
    name.IsDialInUser = name.IsCallUser && a.IsDialInUser(dn);
    if (name.IsDialInUser) name.TranslatedCN = a.GetTranslatedCN(dn);
    name.CallProviderAvailable = a.IsUserCallProviderAvailable(dn);
    // The provider's status, mute and disconnect facts are read only if a provider is available;
    // otherwise they stay at their defaults and AttendeeRowName sees just the false flag.
    if (name.CallProviderAvailable) {
        name.CallProviderStatus = a.GetUserCallProviderStatusString(dn);
        name.CallProviderMuted = a.IsUserCallProviderAudioMuted(dn);
        name.CallProviderDisconnected = a.IsUserCallProviderStatusDisconnected(dn);
    }
    SetUserCN(AttendeeRowName(name));

    TAttendeeRowAudioFacts audio;
    audio.IsSelf = a.IsSelf(dn);
    audio.IsRoomSystem = a.IsRoomSystemUser(dn);
    audio.MeetingVoIP = c.IsAudioVoIP();
    audio.MeetingVoIPtoPSTN = c.IsAudioVoIPtoPSTN();
    audio.Muted = a.IsUserAudioStateMuted(dn);
    audio.Unmuted = a.IsUserAudioStateUnmuted(dn);
    audio.IsVoIPUser = au.IsVoIPUser(dn);
    audio.AudioAvailable = au.IsAudioAvailable();
    // The user's own row is judged by the devices of this machine, any other row by what the logic
    // knows of that attendee's devices. The group that does not apply keeps its defaults, so
    // AttendeeRowMicState must look at IsSelf before using either.
    if (audio.IsSelf) {
        audio.MyRecording = au.IsExistingMyRecordingDevice();
        audio.MyPlayback = au.IsExistingMyPlaybackDevice();
        audio.MyAudioAvailable = au.IsMyAudioAvailable();
    } else {
        audio.UserRecording = au.IsExistingUserRecordingDevice(dn);
        audio.UserPlayback = au.IsExistingUserPlaybackDevice(dn);
    }
    audio.IsCallUser = name.IsCallUser;
    audio.CallAudioState = a.GetUserAudioState(dn);
    SetMicState(AttendeeRowMicState(audio));

    const bool callOnly = a.IsCallOnlyUser(dn);
    // An attendee who is only on the phone has neither video nor a view to sync: the video state
    // is forced to vsUnknown and the sync view button is hidden.
    SetVideoState(callOnly ? vsUnknown : a.GetUserVideoState(dn));
    SetControlFocusAvailable(!callOnly);
    SetControlFocusState(a.IsSyncViewingEnabled(dn));
    SetCongested(a.IsCongested(dn));
    SetTerminalType(a.GetAttendeeTerminalType(dn));
}

void TFrameAttendeeRow::SetControlFocusAvailable(bool lState) {
    Guarded(this, u"SetControlFocusAvailable", [&] { ButtonControlFocus->SetVisible(lState); });
}

void TFrameAttendeeRow::SetMicState(TAttendeeRowAudioState lState) {
    Guarded(this, u"SetMicState", [&] {
        // Kept because the click handler passes it on to OnClickMic.
        FNowMicState = lState;
        const String image = AttendeeRowMicImage(lState);
        // An empty picture name means that the state has nothing to show, so the button is hidden
        // and its old picture is left alone. SetVideoState follows the same rule.
        ButtonMic->SetVisible(!image.empty());
        if (!image.empty()) AssignButtonMultiResBitmap(ButtonMic, AttendeePicture(image));
    });
}

void TFrameAttendeeRow::SetVideoState(TVideoState lState) {
    const String image = AttendeeRowVideoImage(lState);
    ButtonVideo->SetVisible(!image.empty());
    if (!image.empty()) AssignButtonMultiResBitmap(ButtonVideo, AttendeePicture(image));
}

void TFrameAttendeeRow::SetControlFocusState(bool lState) {
    AssignButtonMultiResBitmap(ButtonControlFocus, AttendeePicture(AttendeeRowControlFocusImage(lState)));
}

void TFrameAttendeeRow::SetCongested(bool lState) {
    // Exactly one of the two is visible. SetTerminalType changes only the picture, so the right
    // terminal image is already in place when the congestion ends.
    ImageNetworkCongestion->SetVisible(lState);
    ImageType->SetVisible(!lState);
}

void TFrameAttendeeRow::SetTerminalType(TAttendeeTerminalType lType) {
    // Protocol and encryption are asked only for a SIP room system; any other terminal passes
    // ptUnknown and false.
    const bool sip = lType == attSIP;
    TAttendeeLogic& a = *AttendeeLogic();
    ShowPicture(ImageType, AttendeeTerminalImage(lType, sip ? a.GetRoomSystemProtocolType(FUserDN) : ptUnknown,
                                                 sip && a.GetRoomSystemEncrypted(FUserDN)));
}

void TFrameAttendeeRow::ButtonMicClick(TObject*) {
    Guarded(this, u"ButtonMicClick", [&] {
        AudioLogic()->ChangeUserAudio(FUserDN);
        // The event gets the state last set through SetMicState, not one worked out here.
        if (OnClickMic) OnClickMic(this, FUserDN, FNowMicState);
        // The row is still used after the event, so a handler must not delete it. The same holds
        // for the other click handlers that select last.
        SelectOwnerItem();
    });
}

void TFrameAttendeeRow::ButtonVideoClick(TObject*) {
    Guarded(this, u"ButtonVideoClick", [&] {
        VideoLogic()->ChangeUserVideo(FUserDN);
        if (OnClickVideo) OnClickVideo(this, FUserDN);
        SelectOwnerItem();
    });
}

void TFrameAttendeeRow::ButtonControlFocusClick(TObject*) {
    Guarded(this, u"ButtonControlFocusClick", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        // The new state is the opposite of what the logic holds now, not of what the picture
        // shows, which may be older. With sync view on, enable is false, and both the logic and
        // the event receive false.
        const bool enable = !a.IsSyncViewingEnabled(FUserDN);
        a.SetSyncViewing(FUserDN, enable);
        if (OnClickControlFocus) OnClickControlFocus(this, FUserDN, enable);
        SelectOwnerItem();
    });
}

void TFrameAttendeeRow::ButtonMoreMouseUp(TObject*, TMouseButton Button, TShiftState, float, float) {
    Guarded(this, u"ButtonMoreMouseUp", [&] {
        // Any mouse button selects the item, but only the left one raises OnClickMore; by then the
        // row is already selected for a menu opened by the handler.
        SelectOwnerItem();
        if (Button == mbLeft && OnClickMore) OnClickMore(this, FUserDN);
    });
}

// ---------------------------------------------------------------- waiting-room row

TFrameWaitingRoomRow::TFrameWaitingRoomRow(TComponent* AOwner) : TvxMSCell(AOwner) {
    SetName(u"FrameWaitingRoomRow");
    SetSize(cRowWidth, cRowHeight);
    SetAlign(TAlignLayout::Top);
    SetHitTest(false);

    FlowLayoutRightButtons = Make<TvxLayout>(this, this, u"FlowLayoutRightButtons", TAlignLayout::MostRight);
    FlowLayoutRightButtons->SetWidth(147);
    FlowLayoutRightButtons->GetMargins().SetTop(3);
    FlowLayoutRightButtons->GetMargins().SetBottom(3);
    FlowLayoutRightButtons->SetHitTest(false);
    ButtonMore = RowButton(this, FlowLayoutRightButtons, u"ButtonMore", u"You can admit or expel the attendee.");
    AssignButtonMultiResBitmap(ButtonMore, AttendeePicture(u"ImageUserMore"));
    // The microphone and video buttons are hidden here and get neither hint nor click handler;
    // UpdateControls never shows them.
    ButtonMic = RowButton(this, FlowLayoutRightButtons, u"ButtonMic", String());
    ButtonMic->SetVisible(false);
    ButtonVideo = RowButton(this, FlowLayoutRightButtons, u"ButtonVideo", String());
    ButtonVideo->SetVisible(false);
    LabelWaitingTime = Make<TvxLabel>(this, FlowLayoutRightButtons, u"LabelWaitingTime", TAlignLayout::Right);
    LabelWaitingTime->SetWidth(56);
    LabelWaitingTime->SetTextAlign(TTextAlign::Center);
    LabelWaitingTime->SetWordWrap(false);
    LabelWaitingTime->SetText(u"0:00");
    LabelWaitingTime->GetHint().SetText(u"Elapsed time the attendee has been waiting");
    ImageWaitingTime = RowImage(this, FlowLayoutRightButtons, u"ImageWaitingTime", TAlignLayout::Right);
    ImageWaitingTime->SetSize(cButtonSide, cButtonSide);

    FlowLayoutLeftImages = Make<TvxLayout>(this, this, u"FlowLayoutLeftImages", TAlignLayout::MostLeft);
    FlowLayoutLeftImages->SetWidth(20);
    FlowLayoutLeftImages->GetMargins().SetTop(7);
    FlowLayoutLeftImages->GetMargins().SetBottom(7);
    FlowLayoutLeftImages->SetHitTest(false);
    // Aligned right in a layout 20 wide, the 16 wide image leaves the same gap of 4 at the left as
    // in the attendee row.
    ImageType = RowImage(this, FlowLayoutLeftImages, u"ImageType", TAlignLayout::Right);

    LabelUserCN = Make<TvxLabel>(this, this, u"LabelUserCN", TAlignLayout::Client);
    LabelUserCN->GetMargins().SetLeft(4);
    LabelUserCN->SetWordWrap(false);
    LabelUserCN->SetHitTest(false);

    // Over the whole row, so that a decision under way hides the buttons too.
    RectangleWaiting = Make<TvxRectangle>(this, this, u"RectangleWaiting", TAlignLayout::Contents);
    RectangleWaiting->SetFillColor(cDecisionFill);
    RectangleWaiting->SetStroke(TStrokeBrush(TBrushKind::None, TAlphaColors::Null));
    RectangleWaiting->GetPadding().SetRight(4);
    RectangleWaiting->SetVisible(false);
    // Each tuple holds the address of a member pointer, so the loop both creates the label and
    // stores it in its member. UpdateControls later shows at most one of the two.
    for (auto [label, name, text] :
         {std::tuple{&LabelWaitingStateAllow, u"LabelWaitingStateAllow", u"Now Entering..."},
          std::tuple{&LabelWaitingStateExpel, u"LabelWaitingStateExpel", u"Now Expelling..."}}) {
        *label = Make<TvxLabel>(this, RectangleWaiting, name, TAlignLayout::Right);
        (*label)->SetAutoSize(true);
        (*label)->SetWordWrap(false);
        (*label)->SetFontColor(cDecisionFont);
        (*label)->SetText(text);
        (*label)->SetHitTest(false);
    }
    ButtonMore->OnMouseUp = MakeMethod(this, &TFrameWaitingRoomRow::ButtonMoreMouseUp);
    UILanguage().RegisterComponent(this, false);
}

TFrameWaitingRoomRow::~TFrameWaitingRoomRow() {
    UILanguage().UnregisterComponent(this);
}

void TFrameWaitingRoomRow::SetUserDN(const String& lUserDN) {
    FUserDN = lUserDN;
    SetTagString(lUserDN);
}

void TFrameWaitingRoomRow::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] { UpdateControls(); });
}

void TFrameWaitingRoomRow::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        const String device = WaitingRowDeviceImage(a.GetWaitingUserOSType(FUserDN));
        // A device without a picture hides the image, so the picture of an earlier device does not
        // remain on view.
        ImageType->SetVisible(!device.empty());
        if (!device.empty()) ShowPicture(ImageType, device);
        LabelUserCN->SetText(a.GetWaitingUserCN(FUserDN));
        const TWaitingState state = a.GetWaitingUserState(FUserDN);
        // The cover appears only while a decision is under way. For wsAllow the rectangle and the
        // entering label show, for wsExpel the rectangle and the expelling label, and for any
        // other state the plain row is seen.
        RectangleWaiting->SetVisible(state == wsAllow || state == wsExpel);
        LabelWaitingStateAllow->SetVisible(state == wsAllow);
        LabelWaitingStateExpel->SetVisible(state == wsExpel);
        // The time is worked out anew from the entry's creation time on every call, not counted
        // up, so a late or skipped call does not make it drift.
        LabelWaitingTime->SetText(
            FormatWaitingTime(WaitingSeconds(a.GetWaitingUserCreatedAt(FUserDN), LogicClock()->GetUTCNow())));
    });
}

void TFrameWaitingRoomRow::ButtonMoreMouseUp(TObject*, TMouseButton Button, TShiftState, float, float) {
    Guarded(this, u"ButtonMoreMouseUp", [&] {
        // Unlike in the attendee row, the handler runs before the selection, so the row must still
        // exist when it returns.
        if (Button == mbLeft && OnClickMore) OnClickMore(this, FUserDN);
        SelectOwnerItem();
    });
}
