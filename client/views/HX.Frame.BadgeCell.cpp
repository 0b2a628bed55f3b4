#include "client/views/HX.Frame.BadgeCell.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"

TFrameBadgeCell::TFrameBadgeCell(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameBadgeCell");
    SetHeight(20);
    SetHitTest(false);
    LayoutBadge = new TvxLayout(this);
    LayoutBadge->SetName(u"LayoutBadge");
    LayoutBadge->SetParent(this);
    LayoutBadge->SetAlign(TAlignLayout::Left);
    LayoutBadge->SetWidth(20);
    LayoutBadge->GetMargins().SetRect({5, 0, 10, 0});
    LayoutBadge->SetHitTest(false);
    LabelName = new TvxLabel(this);
    LabelName->SetName(u"LabelName");
    LabelName->SetParent(this);
    LabelName->SetAlign(TAlignLayout::Client);
    LabelName->SetWordWrap(false);
    LabelName->SetHitTest(false);
    UILanguage().RegisterComponent(this, true);
}

TFrameBadgeCell::~TFrameBadgeCell() {
    UILanguage().UnregisterComponent(this);
}

void TFrameBadgeCell::SetText(const String& lName) {
    Guarded(this, u"SetText", [&] { LabelName->SetText(lName); });
}

const String& TFrameBadgeCell::GetText() const {
    return LabelName->GetText();
}

void TFrameBadgeCell::SetBadge(int32_t lNum) {
    Guarded(this, u"SetBadge", [&] {
        if (!FBadge) {
            FBadge = new TvxTMSBadge(this);
            FBadge->SetName(u"Badge");
            FBadge->SetParent(LayoutBadge);
            FBadge->SetAlign(TAlignLayout::Center);
            FBadge->SetHitTest(false);
        }
        FBadge->SetText(IntToStr(lNum));
        FBadge->SetVisible(lNum > 0);
    });
}

void TFrameBadgeCell::OnChangeLanguage(TObject* /*Sender*/) {}
