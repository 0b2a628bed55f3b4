#include "client/views/shared/Shared.Frame.InviteDestinationListItem.h"

#include <cmath>

#include "client/logic/pipes/Shared.MailAddress.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"

namespace {

std::unique_ptr<TContact> CopyContact(const TContact& c) {
    auto copy = std::make_unique<TContact>(c.FEmailOrID, c.FDisplayName, c.FContactMethod, c.FContactsSource);
    copy->FIsGroup = c.FIsGroup;
    copy->FData = c.FData;
    copy->FDepartment = c.FDepartment;
    copy->FDescription = c.FDescription;
    copy->FState = c.FState;
    copy->FPriority = c.FPriority;
    return copy;
}

TBitmap CrossPicture(TAlphaColor lColor) {
    TBitmap b;
    b.SetSize(12, 12);
    b.Clear(0x00000000);
    for (int i = 1; i < 11; ++i) {
        b.SetPixel(i, i, lColor);
        b.SetPixel(11 - i, i, lColor);
    }
    return b;
}

} // namespace

TFrameInviteDestinationListItem::TFrameInviteDestinationListItem(TComponent* AOwner, const TContact& lBaseContact)
    : TFrame(AOwner), FBaseContact(CopyContact(lBaseContact)), FUniqueID(GUIDToString(TGUID::NewGuid())) {
    SetHeight(cChipHeight);
    GetMargins().SetRect({0, 0, 2, 2});
    RectangleBackground = new TvxRectangle(this);
    RectangleBackground->SetName(u"RectangleBackground");
    RectangleBackground->SetAlign(TAlignLayout::Client);
    RectangleBackground->XRadius = RectangleBackground->YRadius = 4;
    RectangleBackground->GetPadding().SetRect({2, 2, 2, 2});
    RectangleBackground->SetFillColor(cValidColor);
    RectangleBackground->SetStrokeThickness(0);
    RectangleBackground->SetParent(this);
    RectangleBackground->OnClick = MakeMethod(this, &TFrameInviteDestinationListItem::RectangleBackgroundClick);
    ButtonDelete = new TvxImageButton(this);
    ButtonDelete->SetName(u"ButtonDelete");
    ButtonDelete->SetAlign(TAlignLayout::Right);
    ButtonDelete->SetSize(20, 20);
    ButtonDelete->GetMargins().SetLeft(2);
    const TBitmap cross = CrossPicture(0xFFFFFFFF);
    ButtonDelete->SetBitmap(&cross);
    ButtonDelete->SetParent(RectangleBackground);
    ButtonDelete->OnClick = MakeMethod(this, &TFrameInviteDestinationListItem::ButtonDeleteClick);
    LabelName = new TvxLabel(this);
    LabelName->SetName(u"LabelName");
    LabelName->SetAlign(TAlignLayout::Left);
    LabelName->SetFontColor(0xFFFFFFFF);
    LabelName->SetWordWrap(false);
    LabelName->SetHitTest(false);
    LabelName->SetParent(RectangleBackground);
    LabelName->OnResize = MakeMethod(this, &TFrameInviteDestinationListItem::LabelNameResize);
    EditName = new TvxEdit(this);
    EditName->SetName(u"EditName");
    EditName->SetAlign(TAlignLayout::Left);
    EditName->SetVisible(false);
    EditName->SetParent(RectangleBackground);
    EditName->OnChangeTracking = MakeMethod(this, &TFrameInviteDestinationListItem::EditNameChangeTracking);
    EditName->OnExit = MakeMethod(this, &TFrameInviteDestinationListItem::EditNameExit);
    EditName->OnKeyUp = MakeMethod(this, &TFrameInviteDestinationListItem::EditNameKeyUp);
    LabelName->SetText(FBaseContact->FEmailOrID);
    ChangeEditWidth();
    UILanguage().RegisterComponent(this, false);
}

TFrameInviteDestinationListItem::~TFrameInviteDestinationListItem() {
    // A release still queued must not reach a chip its window freed with its other components.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFrameInviteDestinationListItem::ReleaseSelf));
    UILanguage().UnregisterComponent(this);
}

void TFrameInviteDestinationListItem::SetEditMode(bool lAvailable) {
    Guarded(this, u"SetEditMode", [&] {
        if (lAvailable) {
            EditName->SetVisible(true);
            LabelName->SetVisible(false);
            EditName->SetText(LabelName->GetText());
            ChangeEditWidth();
            EditName->SetFocus();
        } else {
            LabelName->SetVisible(true);
            EditName->SetVisible(false);
            ChangeEditWidth();
        }
    });
}

void TFrameInviteDestinationListItem::RectangleBackgroundClick(TObject*) {
    Guarded(this, u"RectangleBackgroundClick", [&] {
        if (!GetEditMode() && !FDeleting) SetEditMode(true);
    });
}

void TFrameInviteDestinationListItem::EditNameChangeTracking(TObject*) {
    Guarded(this, u"EditNameChangeTracking", [&] {
        const String& text = EditName->GetText();
        FValidEmail = TMailAddressOps::IsValidEmail(text);
        RectangleBackground->SetFillColor(text.empty() || FValidEmail ? cValidColor : cInvalidColor);
        if (OnValidEMail) OnValidEMail(this, FValidEmail);
        ChangeEditWidth();
    });
}

void TFrameInviteDestinationListItem::ChangeEditWidth() {
    const String text = EditName->GetVisible() ? EditName->GetText() : LabelName->GetText();
    if (EditName->GetVisible()) LabelName->SetText(text);
    float width = cEmptyTextWidth;
    if (!text.empty()) {
        TTextLayout layout;
        layout.Text = text;
        layout.Font = LabelName->GetFont();
        width = std::ceil(layout.TextWidth());
    }
    LabelName->SetWidth(width);
    // The editor's own text margins come on top, so that typed text never scrolls out of sight.
    EditName->SetWidth((text.empty() ? cEmptyTextWidth : width + 5) + cEditorTextMargins);
    SetSelfWidth(EditName->GetVisible() ? EditName->GetWidth() : width);
}

void TFrameInviteDestinationListItem::SetSelfWidth(float lWidth) {
    SetWidth(ButtonDelete->GetWidth() + lWidth + ButtonDelete->GetMargins().GetLeft() +
             RectangleBackground->GetPadding().GetLeft() + RectangleBackground->GetPadding().GetRight());
}

void TFrameInviteDestinationListItem::LabelNameResize(TObject*) {
    Guarded(this, u"LabelNameResize",
            [&] { SetSelfWidth(EditName->GetVisible() ? EditName->GetWidth() : LabelName->GetWidth()); });
}

void TFrameInviteDestinationListItem::EditNameExit(TObject*) {
    Guarded(this, u"EditNameExit", [&] { EndEditMode(); });
}

void TFrameInviteDestinationListItem::EditNameKeyUp(TObject*, Word& Key, Char&, TShiftState) {
    Guarded(this, u"EditNameKeyUp", [&] {
        if (Key == vkReturn) EndEditMode();
    });
}

void TFrameInviteDestinationListItem::EndEditMode() {
    // Hiding the editor takes its focus, which ends the edit a second time.
    if (FEnding || FDeleting || !GetEditMode()) return;
    const String& text = EditName->GetText();
    if (!text.empty() && !TMailAddressOps::IsValidEmail(text)) return;
    FEnding = true;
    UpdateEmail();
    FEnding = false;
}

void TFrameInviteDestinationListItem::UpdateEmail() {
    const String text = EditName->GetText();
    if (text.empty()) {
        DeleteSelf();
        return;
    }
    LabelName->SetText(text);
    FBaseContact->FEmailOrID = text;
    FBaseContact->FContactsSource = cssManual;
    SetEditMode(false);
    if (OnFinishEdit) OnFinishEdit(this, false);
}

void TFrameInviteDestinationListItem::ButtonDeleteClick(TObject*) {
    Guarded(this, u"ButtonDeleteClick", [&] { DeleteSelf(); });
}

void TFrameInviteDestinationListItem::DeleteSelf() {
    if (FDeleting) return;
    FDeleting = true;
    if (OnFinishEdit) OnFinishEdit(this, true);
    const TvxNotificationProc release = MakeMethod(this, &TFrameInviteDestinationListItem::ReleaseSelf);
    if (!TvxNotificationCenter::Exists(TValue(FUniqueID), false, release))
        TvxNotificationCenter::AddNotification(release, TValue(FUniqueID));
}

void TFrameInviteDestinationListItem::ReleaseSelf(const TValue&) {
    delete this;
}
