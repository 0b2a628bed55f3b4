#include "controls/FMX.vxMenus.h"

// ---------------------------------------------------------------- TvxPopupCleaner

void TvxPopupCleaner::DoAddObject(TFmxObject* AObject) {
    if (auto* popup = dynamic_cast<TPopup*>(AObject)) {
        ChainedPopup = popup->OnPopup;
        popup->OnPopup = [this](TObject* Sender) { PopupOpened(Sender); };
    }
    TFmxObject::DoAddObject(AObject);
}

TvxPopupCleaner::~TvxPopupCleaner() {
    Release();
}

void TvxPopupCleaner::Release() {
    TCustomPopupForm* form = FForm.Get();
    if (form) {
        if (FShowHooked) form->OnShow = std::move(FOldShowEvent);
        if (FCloseHooked) {
            form->SetFocused(nullptr);
            form->OnClose = std::move(FOldCloseEvent);
        }
    }
    FForm = nullptr;
    FOldShowEvent = nullptr;
    FOldCloseEvent = nullptr;
    FShowHooked = FCloseHooked = false;
}

void TvxPopupCleaner::PopupOpened(TObject* Sender) {
    if (ChainedPopup) ChainedPopup(Sender);
    auto* popup = dynamic_cast<TPopup*>(Sender);
    if (!popup) return;
    TCustomPopupForm* form = popup->GetPopupForm();
    if (!form || popup->GetParent() != form) return;
    Release(); // a window of an earlier opening
    FForm = form;
    FOldShowEvent = form->OnShow;
    FShowHooked = true;
    form->OnShow = [this](TObject* S) { FormShown(S); };
}

void TvxPopupCleaner::FormShown(TObject* Sender) {
    if (FOldShowEvent) FOldShowEvent(Sender);
    auto* form = dynamic_cast<TCustomPopupForm*>(Sender);
    if (!form || form != FForm.Get() || FCloseHooked) return;
    FOldCloseEvent = form->OnClose;
    FCloseHooked = true;
    form->OnClose = [this](TObject* S, TCloseAction& Action) { FormClosed(S, Action); };
}

void TvxPopupCleaner::FormClosed(TObject* Sender, TCloseAction& Action) {
    // A pop-up window keeps its focused control after it closes; the next opening would find it focused.
    if (auto* form = dynamic_cast<TCustomPopupForm*>(Sender)) form->SetFocused(nullptr);
    // A copy: the chained handler may replace the window's handlers, and with them this one.
    TCloseEvent old = FOldCloseEvent;
    FCloseHooked = false;
    FForm = nullptr;
    if (old) old(Sender, Action);
}

// ---------------------------------------------------------------- TvxPopupMenu

TvxPopupMenu::~TvxPopupMenu() {
    // Freed from inside its own Popup: leave the cleaner, which Popup frees once the base has returned.
    if (GetParent() && GetParent() == FDummyParent.Get()) SetParent(nullptr);
}

void TvxPopupMenu::Popup(float X, float Y) {
    if (GetIsOpen() || FDummyParent) return;
    TWeak<TFmxObject> oldParent(GetParent());
    auto* cleaner = new TvxPopupCleaner(nullptr);
    TWeak<TvxPopupCleaner> cleanerRef(cleaner);
    FDummyParent = cleaner;
    cleaner->SetParent(oldParent.Get());
    SetParent(cleaner);
    TFmxWeakRef self(this);
    TPopupMenu::Popup(X, Y);
    if (self.Get()) SetParent(oldParent.Get());
    delete cleanerRef.Get(); // gone already when the old parent was freed meanwhile
    if (!self.Get()) return;
    FDummyParent = nullptr;
    if (OnCloseUp) OnCloseUp(this);
}

// ---------------------------------------------------------------- TvxMenuItem

TvxMenuItem::~TvxMenuItem() {
    delete FCleaner;
    FCleaner = nullptr;
}

void TvxMenuItem::DoAddObject(TFmxObject* AObject) {
    TMenuItem::DoAddObject(AObject);
    if (AObject && AObject->GetName() == u"vxMenuItem")
        if (TControl* c = AObject->AsControl()) {
            FDispWidth = c->GetWidth();
            FDispHeight = c->GetHeight();
        }
}

void TvxMenuItem::SetParent(TFmxObject* Value) {
    TFmxObject* current = GetParent();
    if (HasCustomControl() && current && Value) {
        if (dynamic_cast<TMenuItemContent*>(current) && dynamic_cast<TMenuView*>(Value)) {
            // The menu is opening: follow the window of the sub-menu the item shows in.
            if (auto* popup = dynamic_cast<TPopup*>(Value->GetParent())) {
                delete FCleaner;
                FCleaner = new TvxPopupCleaner(nullptr);
                FCleaner->ChainedPopup = popup->OnPopup;
                TvxPopupCleaner* cleaner = FCleaner;
                popup->OnPopup = [cleaner](TObject* Sender) { cleaner->PopupOpened(Sender); };
            }
        } else if (dynamic_cast<TMenuViewContent*>(current) && dynamic_cast<TMenuItemContent*>(Value)) {
            // The menu is closing.
            SetIsSelected(false);
            if (auto* popup = dynamic_cast<TPopup*>(current->GetParent() ? current->GetParent()->GetParent() : nullptr))
                if (FCleaner) popup->OnPopup = FCleaner->ChainedPopup;
            delete FCleaner;
            FCleaner = nullptr;
        }
    }
    TMenuItem::SetParent(Value);
}

void TvxMenuItem::Resize() {
    if (HasCustomControl() && !FResizing && (GetWidth() != FDispWidth || GetHeight() != FDispHeight)) {
        FResizing = true;
        SetSize(FDispWidth, FDispHeight);
        FResizing = false;
    }
    TMenuItem::Resize();
}

namespace {
// Walks up from the item to the first menu bar; an item that stands in no bar is left as it is.
void RebuildMenuBar(TMenuItem* lItem) {
    lItem->NeedStyleLookup();
    TMenuItem* top = lItem;
    while (TMenuItem* up = top->GetParentMenuItem())
        top = up;
    if (auto* bar = dynamic_cast<TMenuBar*>(top->GetParent())) {
        bar->Realign();
        bar->Repaint();
    }
}
} // namespace

void AddMenuSubItem(TMenuItem* lParentItem, TMenuItem* lNewItem) {
    if (!lParentItem || !lNewItem) return;
    lNewItem->SetParent(lParentItem);
    RebuildMenuBar(lParentItem);
}

void ClearMenuItem(TMenuItem* lItem) {
    if (!lItem) return;
    while (lItem->GetItemsCount() > 0)
        delete lItem->GetItem(0);
    RebuildMenuBar(lItem);
}
