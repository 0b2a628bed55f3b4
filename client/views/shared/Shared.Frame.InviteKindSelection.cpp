#include "client/views/shared/Shared.Frame.InviteKindSelection.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxFlowLayout.h"

namespace {

constexpr int cPictureSize = 32;

// A round picture with a light centre: the kinds differ by colour.
TBitmap KindPicture(TAlphaColor lColor) {
    TBitmap b;
    b.SetSize(cPictureSize, cPictureSize);
    b.Clear(0x00000000);
    const float c = (cPictureSize - 1) / 2.0f, r = cPictureSize / 2.0f - 1, inner = r - 6;
    for (int y = 0; y < cPictureSize; ++y)
        for (int x = 0; x < cPictureSize; ++x) {
            const float dx = float(x) - c, dy = float(y) - c, d2 = dx * dx + dy * dy;
            if (d2 <= inner * inner)
                b.SetPixel(x, y, 0xFFFFFFFF);
            else if (d2 <= r * r)
                b.SetPixel(x, y, lColor);
        }
    return b;
}

} // namespace

TFrameInviteKindSelection::TFrameInviteKindSelection(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameInviteKindSelection");
    SetSize(cFrameWidth, cFrameHeight);
    GetPadding().SetRect({5, 7, 5, 5});
    LayoutTitle = new TvxLayout(this);
    LayoutTitle->SetName(u"LayoutTitle");
    LayoutTitle->SetAlign(TAlignLayout::Top);
    LayoutTitle->SetHeight(24);
    LayoutTitle->SetParent(this);
    ButtonInfo = new TvxImageButton(this);
    ButtonInfo->SetName(u"ButtonInfo");
    ButtonInfo->SetAlign(TAlignLayout::Left);
    ButtonInfo->SetSize(24, 24);
    const TBitmap info = KindPicture(0xFF8C8C8C);
    ButtonInfo->SetBitmap(&info);
    ButtonInfo->SetParent(LayoutTitle);
    ButtonInfo->OnClick = [this](TObject* Sender) { ButtonInfoClick(Sender); };
    LabelHeader = new TvxLabel(this);
    LabelHeader->SetName(u"LabelHeader");
    LabelHeader->SetAlign(TAlignLayout::Client);
    LabelHeader->SetTextAlign(TTextAlign::Center);
    TFont bold = LabelHeader->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    LabelHeader->SetFont(bold);
    LabelHeader->SetText(Tr(u"Invite by"));
    // Centred over the whole frame, not over what the info button leaves.
    LabelHeader->GetMargins().SetRight(24);
    LabelHeader->SetParent(LayoutTitle);
    FlowLayoutContent = new TvxFlowLayout(this);
    FlowLayoutContent->SetName(u"FlowLayoutContent");
    FlowLayoutContent->SetAlign(TAlignLayout::Client);
    FlowLayoutContent->SetFixedWidth(true);
    FlowLayoutContent->GetMargins().SetTop(12);
    FlowLayoutContent->SetParent(this);

    ButtonInviteByEmail = AddKindButton(
        u"ButtonInviteByEmail", Tr(u"My Email"),
        Tr(u"Invite attendees by sending them an email using your default email application."), 0xFF1E88E5);
    ButtonInviteByEmail->OnClick = MakeMethod(this, &TFrameInviteKindSelection::ButtonInviteByEmailClick);
    ButtonInviteByQuorvaneMail =
        AddKindButton(u"ButtonInviteByQuorvaneMail", Tr(u"Quorvane Email"),
                      Tr(u"Invite attendees to the meeting by sending a message using Quorvane Email."), 0xFF0EB685);
    ButtonInviteByQuorvaneMail->OnClick = MakeMethod(this, &TFrameInviteKindSelection::ButtonInviteByQuorvaneMailClick);
    ButtonCopyLink = AddKindButton(u"ButtonCopyLink", Tr(u"Copy Link"),
                                   Tr(u"Copy the meeting room link to the clipboard. You can then paste this link "
                                      u"into any messaging or email service."),
                                   0xFFFB8C00);
    ButtonCopyLink->OnClick = MakeMethod(this, &TFrameInviteKindSelection::ButtonCopyLinkClick);
    ButtonInviteByContact =
        AddKindButton(u"ButtonInviteByContact", Tr(u"Online Contacts"),
                      Tr(u"Invite attendees using your Quorvane contact list (Online contacts only)."), 0xFF8E24AA);
    ButtonInviteByContact->OnClick = MakeMethod(this, &TFrameInviteKindSelection::ButtonInviteByContactClick);

    UILanguage().RegisterComponent(this, false);
    SetInviteByContactVisible(true);
}

TFrameInviteKindSelection::~TFrameInviteKindSelection() {
    UILanguage().UnregisterComponent(this);
}

TvxImageButton* TFrameInviteKindSelection::AddKindButton(const char16_t* lName, const String& lText,
                                                         const String& lHint, TAlphaColor lPictureColor) {
    auto* button = new TvxImageButton(this);
    button->SetName(lName);
    button->SetSize(cKindButtonWidth, cKindButtonHeight);
    button->SetBitmapAlign(TAlignLayout::Top);
    const TBitmap picture = KindPicture(lPictureColor);
    button->SetBitmap(&picture);
    button->SetText(lText);
    button->SetWordWrap(true);
    button->SetTextAlign(TTextAlign::Center);
    button->GetHint().SetText(lHint);
    // The first row sits on the flow's top; every later one keeps a gap above it.
    if (FlowLayoutContent->GetChildrenCount() >= 2) button->GetMargins().SetTop(cKindRowGap);
    button->SetParent(FlowLayoutContent);
    return button;
}

void TFrameInviteKindSelection::SetInviteByContactVisible(bool v) {
    FInviteByContactVisible = v;
    ButtonInviteByContact->SetVisible(v);
}

void TFrameInviteKindSelection::ButtonInviteByEmailClick(TObject*) {
    Guarded(this, u"ButtonInviteByEmailClick", [&] { FInviteByEmail.Call(this); });
}

void TFrameInviteKindSelection::ButtonInviteByQuorvaneMailClick(TObject*) {
    Guarded(this, u"ButtonInviteByQuorvaneMailClick", [&] {
        FInviteByQuorvaneMail.Call(this);
        // The window it opens takes the pointer away before the button hears it leave.
        ButtonInviteByQuorvaneMail->DoMouseLeave();
    });
}

void TFrameInviteKindSelection::ButtonCopyLinkClick(TObject*) {
    Guarded(this, u"ButtonCopyLinkClick", [&] { FCopyLink.Call(this); });
}

void TFrameInviteKindSelection::ButtonInviteByContactClick(TObject*) {
    Guarded(this, u"ButtonInviteByContactClick", [&] { FInviteByContact.Call(this); });
}

void TFrameInviteKindSelection::ButtonInfoClick(TObject*) {
    Guarded(this, u"ButtonInfoClick", [&] { FInfo.Call(this); });
}
