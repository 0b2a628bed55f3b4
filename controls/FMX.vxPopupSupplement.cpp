/*
 * Keeps the pop-up windows of menu items inside the work area of their monitor.
 * SetApplyStyleLookupHook hooks the items of an owner; when an item's style is applied, its pop-up
 * gets open and close handlers. PopupOpened then corrects the placement of a window that runs over
 * the right or bottom edge, and PopupClosed asks for the style again, which starts the cycle anew
 * for the next opening.
 */
#include "controls/FMX.vxPopupSupplement.h"

#include <cmath>

#include "common/vxLog.h"
#include "controls/FMX.vxPlatform.h"

void TvxPopupSupplement::SetApplyStyleLookupHook(TComponent* AOwner) {
    if (!AOwner) return;
    for (int i = 0; i < AOwner->GetComponentCount(); ++i)
        if (auto* item = dynamic_cast<TMenuItem*>(AOwner->GetComponent(i)))
            if (item->GetText() != cMenuSeparatorText)
                item->OnApplyStyleLookup = [this](TObject* Sender) { MenuItemApplyStyleLookup(Sender); };
}

void TvxPopupSupplement::MenuItemApplyStyleLookup(TObject* Sender) {
    Guarded(this, u"OnApplyStyleLookup", [&] {
        auto* item = dynamic_cast<TMenuItem*>(Sender);
        TPopup* popup = item ? item->GetView() : nullptr;
        if (!popup) return;
        popup->OnPopup = [this](TObject* S) { PopupOpened(S); };
        popup->OnClosePopup = [this](TObject* S) { PopupClosed(S); };
        // Lets PopupClosed find its way from the pop-up back to the menu item.
        popup->SetTagObject(item);
    });
}

void TvxPopupSupplement::PopupOpened(TObject* Sender) {
    Guarded(this, u"OnPopup", [&] {
        auto* popup = dynamic_cast<TPopup*>(Sender);
        TCustomPopupForm* form = popup ? popup->GetPopupForm() : nullptr;
        if (!form) return;
        TvxMonitor* monitor = vxPlatform().GetMonitor(form->GetLeft(), form->GetTop());
        if (!monitor) return;
        const TRect w = monitor->GetWorkAreaRect();
        // A window that starts beyond the right or bottom edge is left where it is; only partial
        // overflow is corrected.
        if (form->GetLeft() >= w.Right || form->GetTop() >= w.Bottom) return;
        const bool subMenu = dynamic_cast<TMenuItem*>(form->GetPopupParent()) != nullptr;
        const int right = form->GetLeft() + int(std::trunc(float(form->GetWidth())));
        const int bottom = form->GetTop() + int(std::trunc(float(form->GetHeight())));
        // With a work area ending at 1920, a window at 1800 that is 200 wide ends at 2000, so its
        // rectangle moves to 1720 with its width kept. A submenu flips to the left side instead.
        if (right > w.Right) {
            if (subMenu) {
                popup->SetPlacement(TPlacement::Left);
            } else {
                const TRectF r = popup->GetPlacementRectangle().GetRect();
                const float left = float(form->GetLeft() - (right - w.Right));
                popup->SetPlacementRectangle({left, r.Top, left + r.Width(), r.Bottom});
            }
        }
        if (bottom > w.Bottom) {
            const TRectF r = popup->GetPlacementRectangle().GetRect();
            const float top = float(form->GetTop() - (bottom - w.Bottom));
            if (subMenu) {
                const float left = float(form->GetLeft()) + form->GetPadding().GetRight();
                // Absolute placement needs only a corner, so the rectangle has no size.
                popup->SetPlacementRectangle({left, top, left, top});
                popup->SetPlacement(TPlacement::Absolute);
            } else {
                popup->SetPlacementRectangle({r.Left, top, r.Right, top + r.Height()});
            }
        }
    });
}

void TvxPopupSupplement::PopupClosed(TObject* Sender) {
    Guarded(this, u"OnClosePopup", [&] {
        auto* popup = dynamic_cast<TPopup*>(Sender);
        if (!popup) return;
        // The next opening applies the style again, and with it the hook above.
        if (auto* item = dynamic_cast<TMenuItem*>(popup->GetTagObject())) item->NeedStyleLookup();
    });
}

TvxPopupSupplement& vxPopupSupplement() {
    // Built on first use and kept until exit, so the handlers that captured its address stay valid
    // while the program runs.
    static TvxPopupSupplement supplement;
    return supplement;
}
