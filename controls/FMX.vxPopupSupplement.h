// Keeps the sub-menus of a form's menus on their monitor: a sub-menu that would open past the right edge
// of the work area opens to the left of its item, one that would reach below it is moved up.
#pragma once

#include "platform/fmx/FMX.Menus.h"

class TvxPopupSupplement : public TObject {
  public:
    // Every menu item owned by AOwner (separators aside) gets the supplement's OnApplyStyleLookup, which
    // hooks the item's sub-menu each time the item takes its style.
    void SetApplyStyleLookupHook(TComponent* AOwner);

    void MenuItemApplyStyleLookup(TObject* Sender);
    void PopupOpened(TObject* Sender);
    void PopupClosed(TObject* Sender);
};

TvxPopupSupplement& vxPopupSupplement();
