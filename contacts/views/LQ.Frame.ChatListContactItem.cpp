/*
 * Turns picture bytes or a name into a bitmap and shows it through a circular effect, then uses
 * that control in two member cells. Both cells look the member up in the shared directory when
 * SetMember is called and hand the result to SetPicture. The circle's centre is worked out
 * separately, just before painting, because it depends on the laid-out size and the scene's scale.
 */
#include "contacts/views/LQ.Frame.ChatListContactItem.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.OIDs.h"
#include "controls/FMX.vxPictures.h"

TChatRoundPicture::TChatRoundPicture(TComponent* AOwner) : TvxLayout(AOwner) {
    FImage = new TvxImage(this);
    FImage->SetAlign(TAlignLayout::Client);
    FImage->SetHitTest(false);
    FImage->SetParent(this);
    FEffect = new TCircleTransitionEffect(this);
    FEffect->SetProgress(50);
    FEffect->SetCircleSize(1);
    FEffect->SetFuzzyAmount(0.01f);
    FEffect->SetParent(FImage);
    // Gives the effect a bitmap from the start, before an owner has set a member or account.
    SetPicture({}, {}, false);
}

bool ContactPicture(const TBytes& lPicture, const String& lName, TBitmap& lBitmap) {
    if (lPicture.size() >= 2) {
        TBytesStream stream(lPicture);
        // A load that succeeds but yields an empty bitmap also falls through to the initials, so
        // true means there is something to draw.
        if (lBitmap.LoadFromStream(stream) && !lBitmap.IsEmpty()) return true;
    }
    DrawNamePicture(lName, 100, 2, lBitmap);
    return false;
}

void TChatRoundPicture::SetPicture(const TBytes& lPicture, const String& lName, bool lOffline) {
    Guarded(this, u"DrawImage", [&] {
        TBitmap bitmap;
        FBuiltIn = !ContactPicture(lPicture, lName, bitmap);
        // The opacity sits on the image, so an offline member's own picture and drawn initials are
        // dimmed alike.
        FImage->SetOpacity(lOffline ? 0.45f : 1);
        FEffect->SetTarget(bitmap);
        Repaint();
    });
}

void TChatRoundPicture::ResetScale() {
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
    // The centre is in scaled pixels: an image 58 wide at scale 1.5 gives 58 / 2 * 1.5 = 43.5.
    // Without a scene the scale counts as 1.
    FCircleCenter = {FImage->GetWidth() / 2 * scale, FImage->GetHeight() / 2 * scale};
    FCircleScale = scale;
    FEffect->SetCenter(FCircleCenter);
}

void TChatRoundPicture::PrepareForPaint() {
    TvxLayout::PrepareForPaint();
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
    // A centre of 0,0 means the image had no size when it was last worked out, so it is tried
    // again at the next paint. FCircleScale starts at 0, which makes the first paint at a normal
    // scale do the work too.
    if ((FCircleCenter.X == 0 && FCircleCenter.Y == 0) || scale != FCircleScale) ResetScale();
}

TFrameChatListContactItem::TFrameChatListContactItem(TComponent* AOwner) : TFrame(AOwner) {
    SetWidth(40);
    SetHeight(40);
    SetHitTest(false); // the chat list takes the clicks
    FPicture = new TChatRoundPicture(this);
    FPicture->SetAlign(TAlignLayout::Client);
    FPicture->SetParent(this);
}

void TFrameChatListContactItem::SetMember(const TGUID& lMember) {
    FDN = lMember;
    DrawImage();
}

// Without a directory or a record the cell gets empty bytes and an empty name, and is not dimmed.
// The record is read at the time of the call and not kept.
void TFrameChatListContactItem::DrawImage() {
    Guarded(this, u"DrawImage", [&] {
        TOIDs* oids = GetOIDs();
        TMemberOID* record = oids ? oids->GetMemberTOid(FDN) : nullptr;
        FPicture->SetPicture(record ? record->GetPicture() : TBytes(), record ? record->GetCN() : String(),
                             record && record->GetState() == csOffline);
    });
}

TFrameChatMemberListItem::TFrameChatMemberListItem(TComponent* AOwner) : TvxMSCell(AOwner) {
    SetName(u"FrameChatMemberListItem");
    SetSize(200, cHeight);
    SetHitTest(false); // the member list takes the clicks and the selection
    FPicture = new TChatRoundPicture(this);
    FPicture->SetName(u"ImageMember");
    FPicture->SetAlign(TAlignLayout::Left);
    // 40 - 8 = 32 matches the height left by the margins of 4 above and below, which keeps the
    // picture square.
    FPicture->SetWidth(cHeight - 8);
    FPicture->GetMargins().SetRect({6, 4, 6, 4});
    FPicture->SetHitTest(false);
    FPicture->SetParent(this);
    FLabelName = new TvxLabel(this);
    FLabelName->SetName(u"LabelName");
    FLabelName->SetAlign(TAlignLayout::Client);
    FLabelName->SetHitTest(false);
    FLabelName->SetParent(this);
}

void TFrameChatMemberListItem::SetMember(const TGUID& lMember) {
    Guarded(this, u"SetMember", [&] {
        FDN = lMember;
        TOIDs* oids = GetOIDs();
        TMemberOID* record = oids ? oids->GetMemberTOid(lMember) : nullptr;
        // Read once, so that the label and the initials come from the same name.
        const String cn = record ? record->GetCN() : String();
        FLabelName->SetText(cn);
        FPicture->SetPicture(record ? record->GetPicture() : TBytes(), cn, record && record->GetState() == csOffline);
    });
}
