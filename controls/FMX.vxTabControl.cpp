/*
 * Shifts a laid-out tab strip sideways, keeps the active page styled when no strip shows, and
 * finds a tab's page to report its size. The inherited layout runs first; the offset is then added
 * to the position of each tab, so a changed offset needs no more than a new layout.
 */
#include "controls/FMX.vxTabControl.h"

#include "common/vxNotificationCenter.h"

TvxTabControl::TvxTabControl(TComponent* AOwner) : TTabControl(AOwner) {
    SetStyleLookup(u"tabcontrolstyle");
}

TvxTabControl::~TvxTabControl() {
    RemoveObjectFreeNotifications(this);
}

void TvxTabControl::SetTabOffset(float v) {
    if (v == FTabOffset) return;
    FTabOffset = v;
    Realign();
}

void TvxTabControl::Loaded() {
    if (OnLoaded) OnLoaded(this);
}

void TvxTabControl::PrepareForPaint() {
    TTabControl::PrepareForPaint();
    // Without a strip the active tab sits outside the control, yet its page shows and needs its style.
    if (GetTabPosition() == TTabPosition::None)
        if (TTabItem* active = GetActiveTab()) active->ApplyStyleLookup();
}

void TvxTabControl::DoRealign() {
    TTabControl::DoRealign();
    // If moving a tab sets off another layout, that nested pass ends here and does not add the
    // offset a second time.
    if (FTabOffset == 0 || GetChildrenCount() == 0 || FOffsetting) return;
    FOffsetting = true;
    for (TFmxObject* o : GetChildren())
        if (auto* tab = dynamic_cast<TTabItem*>(o)) tab->GetPosition().SetX(tab->GetPosition().GetX() + FTabOffset);
    FOffsetting = false;
}

TvxTabItem::TvxTabItem(TComponent* AOwner) : TvxHinted(AOwner) {}

TvxTabItem::~TvxTabItem() {
    RemoveObjectFreeNotifications(this);
}

// The page is looked up by class name and then remembered. Until it exists each call searches
// again and the size getters give 0.
TControl* TvxTabItem::Content() {
    if (!FContent)
        for (TFmxObject* o : GetChildren())
            if (o->ClassName() == u"TTabItemContent") {
                FContent = o->AsControl();
                break;
            }
    return FContent;
}

float TvxTabItem::GetContentWidth() {
    TControl* c = Content();
    return c ? c->GetWidth() : 0;
}

float TvxTabItem::GetContentHeight() {
    TControl* c = Content();
    return c ? c->GetHeight() : 0;
}
