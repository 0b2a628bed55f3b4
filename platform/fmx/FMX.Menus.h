// Style-drawn menus: menu items (check and radio items, shortcuts, sub-menus, items that hold a control
// of their own), the list of an open menu (TMenuView), the menu bar of a form (TMenuBar, TMainMenu) and
// the pop-up menu (TPopupMenu), with the menu loop that runs while one is open. Main thread only.
//
// While closed, the sub-items of an item wait in its TMenuItemContent; opening the sub-menu moves them
// (through SetParent) into a TMenuView inside the item's TPopup, where they sit in the view's
// TMenuViewContent, and closing moves them back.
#pragma once

#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TMenuItem;
class TMenuView;

// A list of items that a menu loop runs on: an open menu or a menu bar.
class IMenuView {
  public:
    virtual bool GetLoop() const = 0;
    virtual void SetLoop(bool v) = 0;
    virtual TMenuItem* GetSelected() const = 0;
    virtual void SetSelected(TMenuItem* v) = 0;
    // The view this one opened from (null for a pop-up menu's own list or a menu bar).
    virtual IMenuView* GetParentView() const = 0;
    virtual bool GetIsMenuBar() const = 0;
    virtual int GetItemsCount() const = 0;
    virtual TFmxObject* GetItem(int Index) const = 0;
    // The control under a screen point inside the view, or null.
    virtual TControl* ObjectAtPoint(const TPointF& AScreenPoint) = 0;
    virtual TControl* GetViewControl() = 0;

    // Used by the loop: an item whose sub-menu the view's loop opens next, and the item that the outermost
    // view's opener clicks once every menu is closed.
    TMenuItem* GetPendingOpen() const;
    void SetPendingOpen(TMenuItem* v);
    TMenuItem* TakeClickItem();
    void SetClickItem(TMenuItem* v);

  protected:
    ~IMenuView() = default;

  private:
    TWeak<TMenuItem> FPendingOpen;
    TWeak<TMenuItem> FClickItem;
};

// Where the sub-items of a closed item wait.
class TMenuItemContent : public TFmxObject {
  public:
    explicit TMenuItemContent(TMenuItem* AItem) : FItem(AItem) {}
    // The item whose sub-items these are.
    TMenuItem* GetItem() const { return FItem; }

  private:
    TMenuItem* FItem;
};

class TMenuViewContent : public TControl {
  public:
    explicit TMenuViewContent(TComponent* AOwner = nullptr);
};

inline const String cMenuSeparatorText = u"-";

class TMenuItem : public TTextControl {
  public:
    explicit TMenuItem(TComponent* AOwner = nullptr);
    ~TMenuItem() override;

    // ---- sub-items
    int GetItemsCount() const;
    TMenuItem* GetItem(int Index) const;
    // The menu item this one is a sub-item of (null at the top of a menu).
    TMenuItem* GetParentMenuItem() const;
    TMenuItemContent* GetContent() const { return FContent; }
    bool HasSubItems() const { return GetItemsCount() > 0; }
    // The sub-menu's window control; made with the item's style, so OnApplyStyleLookup finds it.
    TPopup* GetPopup();
    TPopup* GetView() const { return FPopup; }
    // The list of the open sub-menu (null while closed).
    TMenuView* GetSubView() const { return FSubView; }
    bool GetIsOpen() const { return FSubView != nullptr; }

    // ---- state
    bool GetIsSelected() const { return FIsSelected; }
    void SetIsSelected(bool v);
    bool GetIsChecked() const { return FIsChecked; }
    // Checking a radio item unchecks the other radio items of its GroupIndex among its siblings.
    void SetIsChecked(bool v);
    bool GetAutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool v) { FAutoCheck = v; }
    bool GetRadioItem() const { return FRadioItem; }
    void SetRadioItem(bool v);
    int GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int v);
    TShortCut GetShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut v);
    // The shortcut as the menu service writes it ("Ctrl+S").
    String GetShortCutText() const;
    bool IsSeparator() const { return GetText() == cMenuSeparatorText; }
    // Visible, enabled and not a separator.
    bool IsSelectable() const;
    // The control the item holds in place of its text, if any (the last visible one).
    TControl* GetCustomControl() const;
    // The size the item asks for in a menu.
    TSizeF GetDesiredSize();

    // AutoCheck toggles the check (a radio item is only checked), then OnClick.
    void Click() override;
    // Opens the sub-menu and runs its loop until it closes (called by the loop of the view the item sits
    // in).
    void OpenSubMenu(IMenuView* AParentView);
    void CloseSubMenu();

    String GetDefaultStyleLookupName() const override;
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;
    void SetText(const String& v) override;

  protected:
    void DoInsertObject(int Index, TFmxObject* AObject) override;
    void ApplyStyle() override;
    void FreeStyle() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void VisibleChanged() override;

  private:
    void UpdateStyleParts();
    void RealignBar();
    TMenuItemContent* FContent = nullptr;
    TPopup* FPopup = nullptr;
    TMenuView* FSubView = nullptr;
    bool FIsSelected = false;
    bool FIsChecked = false;
    bool FAutoCheck = false;
    bool FRadioItem = false;
    int FGroupIndex = 0;
    TShortCut FShortCut = scNone;
};

// The list of an open menu, inside its TPopup. Items added to it go to its TMenuViewContent.
class TMenuView : public TStyledControl, public IMenuView {
  public:
    explicit TMenuView(TComponent* AOwner = nullptr, IMenuView* AParentView = nullptr);
    ~TMenuView() override;
    TMenuViewContent* GetContent() const { return FContent; }
    // Stacks the items and sizes the view to them, at most AMaxHeight high (0: no limit; a longer menu
    // scrolls to the row the keys select). Answers the size, which the view's window takes.
    TSizeF LayoutItems(float AMaxHeight = 0);
    // Scrolls a menu taller than its window so that the item shows.
    void ScrollTo(TMenuItem* AItem);

    bool GetLoop() const override { return FLoop; }
    void SetLoop(bool v) override { FLoop = v; }
    TMenuItem* GetSelected() const override { return FSelected.Get(); }
    void SetSelected(TMenuItem* v) override;
    IMenuView* GetParentView() const override { return FParentView; }
    bool GetIsMenuBar() const override { return false; }
    int GetItemsCount() const override;
    TFmxObject* GetItem(int Index) const override;
    TControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
    TControl* GetViewControl() override { return this; }

  protected:
    void DoAddObject(TFmxObject* AObject) override;
    void DoInsertObject(int Index, TFmxObject* AObject) override;

  private:
    TMenuViewContent* FContent = nullptr;
    IMenuView* FParentView = nullptr;
    TWeak<TMenuItem> FSelected;
    bool FLoop = false;
    float FItemsHeight = 0;
    float FScroll = 0;
};

// A row of items whose sub-menus drop down below them.
class TMenuBar : public TStyledControl, public IMenuView {
  public:
    explicit TMenuBar(TComponent* AOwner = nullptr);
    ~TMenuBar() override;

    bool GetLoop() const override { return FLoop; }
    void SetLoop(bool v) override { FLoop = v; }
    TMenuItem* GetSelected() const override { return FSelected.Get(); }
    void SetSelected(TMenuItem* v) override;
    IMenuView* GetParentView() const override { return nullptr; }
    bool GetIsMenuBar() const override { return true; }
    int GetItemsCount() const override;
    TFmxObject* GetItem(int Index) const override;
    TControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
    TControl* GetViewControl() override { return this; }

    // Opens the item's menu and runs the loop until every menu of the bar is closed; then clicks what
    // was chosen.
    void StartMenuLoop(TMenuItem* AItem);
    // F10 or Alt alone: the bar's loop runs with its first item selected and no menu open; Down or Return
    // opens the selected item's menu.
    void StartKeyboardLoop();
    // The enabled, visible item (at any depth) whose shortcut this is, or null.
    TMenuItem* FindShortCut(TShortCut AShortCut) const;

  protected:
    void DoRealign() override;
    void ParentChanged() override;

  private:
    // After the loop: the selection cleared, and what was chosen clicked.
    void EndBarLoop();
    class TShortCutHook;
    std::unique_ptr<TShortCutHook> FShortCuts;
    TWeak<TMenuItem> FSelected;
    bool FLoop = false;
};

// A form's main menu: a menu bar at the top of the form whose items' shortcuts work from anywhere in the
// form.
class TMainMenu : public TMenuBar {
  public:
    explicit TMainMenu(TComponent* AOwner = nullptr);
    String GetDefaultStyleLookupName() const override { return u"menubarstyle"; }
};

// The menu that opens at a point of the screen. Its items are its children.
class TPopupMenu : public TFmxObject {
  public:
    explicit TPopupMenu(TComponent* AOwner = nullptr);
    ~TPopupMenu() override;
    int GetItemsCount() const;
    TMenuItem* GetItem(int Index) const;
    // Shows the menu with its top-left at the screen point (moved into the work area) and returns after
    // it has closed and the chosen item (if any) was clicked.
    virtual void Popup(float X, float Y);
    // Closes an open menu (the loop ends without a click).
    void CloseMenu();
    bool GetIsOpen() const { return FView != nullptr; }
    TMenuView* GetView() const { return FView; }
    // The control the menu was opened for (kept for the handlers).
    TComponent* PopupComponent = nullptr;
    TNotifyEvent OnPopup;

  private:
    TMenuView* FView = nullptr;
};

// The loop that runs while a view is open: it takes the keys of every form, opens, selects and clicks
// items by mouse and keys, and ends on a click outside the menus (the click goes on to what lies under
// the mouse). Loops of sub-menus nest inside their parent's. The menu service's StartMenuLoop runs it.
void RunMenuLoop(IMenuView* AView);
// Ends the loops of the view and of every view up its parent chain, clearing their selections.
void EndMenuLoops(IMenuView* AView);
// The innermost view whose loop runs (null when no menu is open).
IMenuView* ActiveMenuView();
// Selection by keys: the first selectable item after (before) the selected one, wrapping round.
TMenuItem* NextMenuItem(IMenuView* AView, bool AForward);
