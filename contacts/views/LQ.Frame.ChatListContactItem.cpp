#include "contacts/views/LQ.Frame.ChatListContactItem.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.OIDs.h"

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
    SetPicture({}, false);
}

void TChatRoundPicture::SetPicture(const TBytes& lPicture, bool lOffline, bool lDefault) {
    Guarded(this, u"DrawImage", [&] {
        TBitmap bitmap;
        bool pictured = false;
        if (lPicture.size() >= 2 && !lOffline) {
            TBytesStream stream(lPicture);
            pictured = bitmap.LoadFromStream(stream) && !bitmap.IsEmpty();
        }
        if (!pictured) {
            const TBytes& builtIn = BuiltInPicture(lOffline   ? bpOfflinePicture
                                                   : lDefault ? bpDefaultPicture
                                                              : bpNoPicture);
            TBytesStream stream(builtIn);
            bitmap.LoadFromStream(stream);
        }
        FBuiltIn = !pictured;
        FEffect->SetTarget(bitmap);
        Repaint();
    });
}

void TChatRoundPicture::ResetScale() {
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
    FCircleCenter = {FImage->GetWidth() / 2 * scale, FImage->GetHeight() / 2 * scale};
    FCircleScale = scale;
    FEffect->SetCenter(FCircleCenter);
}

void TChatRoundPicture::PrepareForPaint() {
    TvxLayout::PrepareForPaint();
    const float scale = GetScene() ? GetScene()->GetSceneScale() : 1;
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

void TFrameChatListContactItem::DrawImage() {
    Guarded(this, u"DrawImage", [&] {
        TOIDs* oids = GetOIDs();
        TMemberOID* record = oids ? oids->GetMemberTOid(FDN) : nullptr;
        FPicture->SetPicture(record ? record->GetPicture() : TBytes(), record && record->GetState() == csOffline);
    });
}
