// The program's pop-up menus: a menu that reports when it has closed, menu items that show a whole frame
// (named "vxMenuItem") of its own size, and the cleaner that takes the keyboard focus from the windows
// of the pop-ups a menu opens, so that a closed menu keeps no focused control. Main thread only.
#pragma once

#include "platform/fmx/FMX.Menus.h"

// Sits between a menu and its parent while the menu is open: every pop-up added below it reports its
// opening here, and the cleaner then follows the pop-up's window until it closes.
class TvxPopupCleaner : public TFmxObject {
  public:
    explicit TvxPopupCleaner(TComponent* AOwner = nullptr) : TFmxObject(AOwner) {}
    // A cleaner freed while the window it watches is still open (a sub-menu closes after its items
    // have moved back) clears the window's focus itself and gives the window its handlers back.
    ~TvxPopupCleaner() override;
    // The OnPopup handler of a pop-up: watches the pop-up's window from its showing to its closing.
    void PopupOpened(TObject* Sender);
    // What the pop-up's OnPopup did before the cleaner took it (it still runs first).
    TNotifyEvent ChainedPopup;

  protected:
    void DoAddObject(TFmxObject* AObject) override;

  private:
    void FormShown(TObject* Sender);
    void FormClosed(TObject* Sender, TCloseAction& Action);
    void Release();
    TWeak<TCustomPopupForm> FForm;
    TNotifyEvent FOldShowEvent;
    TCloseEvent FOldCloseEvent;
    bool FShowHooked = false;
    bool FCloseHooked = false;
};

class TvxPopupMenu : public TPopupMenu {
  public:
    explicit TvxPopupMenu(TComponent* AOwner = nullptr) : TPopupMenu(AOwner) {}
    ~TvxPopupMenu() override;
    // Shows the menu at the screen point and returns after it has closed; then OnCloseUp fires.
    void Popup(float X, float Y) override;
    TNotifyEvent OnCloseUp;

  private:
    TWeak<TvxPopupCleaner> FDummyParent;
};

class TvxMenuItem : public TMenuItem {
  public:
    explicit TvxMenuItem(TComponent* AOwner = nullptr) : TMenuItem(AOwner) {}
    ~TvxMenuItem() override;
    void SetParent(TFmxObject* Value) override;
    // The size of the frame the item shows (0 × 0: none).
    float GetDispWidth() const { return FDispWidth; }
    float GetDispHeight() const { return FDispHeight; }

  protected:
    void DoAddObject(TFmxObject* AObject) override;
    void Resize() override;

  private:
    bool HasCustomControl() const { return FDispWidth > 0 && FDispHeight > 0; }
    float FDispWidth = 0;
    float FDispHeight = 0;
    TvxPopupCleaner* FCleaner = nullptr;
    bool FResizing = false;
};

// Menus whose entries change while the program runs (the video layouts' attendee entries): the item's children
// change, and the item and the menu bar above it are laid out again, so that the sub-menu mark and the widths
// follow what the item now holds.
void AddMenuSubItem(TMenuItem* lParentItem, TMenuItem* lNewItem);
// Frees every child of the item.
void ClearMenuItem(TMenuItem* lItem);
