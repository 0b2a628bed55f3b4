// The list box and its items, and the combo box that drops one down. Rows are stacked at the heights
// they measure; only rows inside the viewport paint, pre-paint and take hits, so a row's style (and any
// frame a row builds when it first paints) exists only for rows that have been in view.
#pragma once

#include <vector>

#include "platform/fmx/FMX.StdCtrls.h"

class TCustomListBox;
class TPopup;

enum class TMultiSelectStyle : uint8_t {
    None,     // one selected item, the current one
    Default,  // a click toggles the item
    Extended, // a click selects one; Ctrl toggles, Shift selects a range, also with the arrow keys
};

class TListBoxItem : public TTextControl {
  public:
    explicit TListBoxItem(TComponent* AOwner = nullptr);
    ~TListBoxItem() override;
    // The list box whose content holds the item, or null.
    TCustomListBox* GetListBox() const;
    // The item's position in its list (−1 outside a list).
    int GetIndex() const;
    bool GetIsSelected() const { return FIsSelected; }
    // Sets the flag only (the list's current item and the other items stay); the list repaints.
    virtual void SetIsSelected(bool v);
    bool GetIsChecked() const { return FIsChecked; }
    // A change reaches the list's OnChangeCheck.
    virtual void SetIsChecked(bool v);
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;

  protected:
    void Resize() override;
    void VisibleChanged() override;

  private:
    friend class TCustomListBox;
    bool FIsSelected = false;
    bool FIsChecked = false;
    // Kept by the list: position among its items, or −1.
    int FListIndex = -1;
};

class TCustomListBox : public TScrollBox {
  public:
    using TItemClickEvent = TDelegate<void(TCustomListBox* Sender, TListBoxItem* Item)>;

    explicit TCustomListBox(TComponent* AOwner = nullptr);
    ~TCustomListBox() override;

    int GetCount() const;
    TListBoxItem* GetListItem(int Index) const;
    TListBoxItem* ItemByIndex(int Index) const { return GetListItem(Index); }
    // The visible item under a point in the list box's local coordinates, or null.
    TListBoxItem* ItemByPoint(float X, float Y) const;
    // A new item with the text at the end of the list.
    TListBoxItem* AddItem(const String& AText);
    // Frees every item.
    void Clear();

    // The current item (−1: none). Setting it selects that item alone; OnChange fires when it changed.
    int GetItemIndex() const;
    void SetItemIndex(int Value);
    TListBoxItem* GetSelected() const { return FCurrent; }
    TMultiSelectStyle MultiSelectStyle = TMultiSelectStyle::None;
    // Exactly the items from one to the other (inclusive, either order) become selected.
    void SelectRange(TListBoxItem* AItem1, TListBoxItem* AItem2);
    // Unselects every item; the current item stays.
    void ClearSelection();
    void SelectAll();
    // Rows take this height when it is above 0, else their own.
    float GetItemHeight() const { return FItemHeight; }
    void SetItemHeight(float v);
    // Scrolls so that the item is wholly in view.
    void ScrollToItem(TListBoxItem* AItem);
    // The height that shows up to ACount visible rows (fewer when the list is shorter), and a default row
    // at least: what a drop-down list sizes its pop-up to.
    float DropDownHeight(int ACount) const;
    // The items whose rows lie in the viewport now, first to last (−1, −1 when none).
    int FirstVisibleIndex() const;
    int LastVisibleIndex() const;

    // The current item or the selection changed (once per change).
    TNotifyEvent OnChange;
    // An item's check state changed; Sender is the item.
    TNotifyEvent OnChangeCheck;
    // A click released over the item it pressed.
    TItemClickEvent OnItemClick;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  protected:
    // Fires OnChange.
    virtual void DoChange();
    // Makes the item current (and the fixed end of Shift selections) without touching any selection
    // or firing OnChange: for lists that decide the selection themselves.
    void SetCurrentItem(TListBoxItem* AItem);
    void DoRealign() override;
    bool FitsWidth() const override { return true; }
    void ContentBeforeRemoveObject(TFmxObject* AObject) override;
    void ContentChanged() override;
    bool ContentChildInView(const TControl& AChild) const override;
    void ViewportChanged() override;

  private:
    friend class TListBoxItem;
    const std::vector<TListBoxItem*>& Items() const;
    void ItemGeometryChanged();
    void ItemCheckChanged(TListBoxItem* AItem);
    // Makes the item current and, unless AKeepSelection, the only selected one; DoChange when anything
    // changed.
    void MoveTo(TListBoxItem* AItem, bool AKeepSelection, bool AChanged);
    bool SetSelectedOnly(const TListBoxItem* AItem);
    bool SelectRangeFlags(int A, int B);
    void UpdateViewRange();

    // Items in content order, rebuilt after the content's children change.
    mutable std::vector<TListBoxItem*> FItems;
    mutable bool FItemsValid = false;
    // Visible items in row order (their tops ascend), from the last layout.
    std::vector<TListBoxItem*> FRows;
    // Rows [FViewFirst, FViewLast] of FRows intersect the viewport.
    int FViewFirst = 0;
    int FViewLast = -1;
    TListBoxItem* FCurrent = nullptr;
    // The fixed end of a Shift selection.
    TListBoxItem* FAnchor = nullptr;
    TListBoxItem* FPressedItem = nullptr;
    float FItemHeight = 0;
    bool FLayingOut = false;
};

class TListBox : public TCustomListBox {
  public:
    using TCustomListBox::TCustomListBox;
};

// Custom: the list itself drops down. Native: as the platform's own drop-down, a list of copies of the
// items' texts opens in its own pop-up; picking one there (a press or a key) sets the combo box's item.
enum class TDropDownKind : uint8_t { Custom, Native };

// A face showing the current item and a list that drops down below it in a pop-up. Items are list box
// items: those placed on the combo box go into its inner list box. While the list is open the focus stays
// on the face: its keys move through the list, Return or a click on an item closes it.
class TComboBox : public TStyledControl {
  public:
    explicit TComboBox(TComponent* AOwner = nullptr);
    ~TComboBox() override;

    TListBox* GetListBox() const { return FListBox; }
    int GetCount() const { return FListBox->GetCount(); }
    TListBoxItem* GetListItem(int Index) const { return FListBox->GetListItem(Index); }
    TListBoxItem* AddItem(const String& AText) { return FListBox->AddItem(AText); }
    void Clear() { FListBox->Clear(); }
    int GetItemIndex() const { return FListBox->GetItemIndex(); }
    void SetItemIndex(int Value) { FListBox->SetItemIndex(Value); }
    TListBoxItem* GetSelected() const { return FListBox->GetSelected(); }
    TDropDownKind DropDownKind = TDropDownKind::Custom;
    // Rows the open list shows before it scrolls.
    int DropDownCount = 8;
    bool GetDroppedDown() const;
    // Opens the list below the face, or closes it when open.
    virtual void DropDown();
    void CloseDropDown();
    // The pop-up that holds the list; its window exists while the list is open.
    TPopup* GetPopup() const { return FPopup; }
    // The pop-up and list of the Native drop-down (null before it first opens).
    TPopup* GetNativePopup() const { return FNativePopup; }
    TListBox* GetNativeList() const { return FNativeList; }

    // The item index changed.
    TNotifyEvent OnChange;
    TNotifyEvent OnPopup;
    TNotifyEvent OnClosePopup;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    // Over the closed box the wheel steps to the next item (towards the user) or the previous one.
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;

  protected:
    void DoInsertObject(int Index, TFmxObject* AObject) override;
    void ApplyStyle() override;
    void FreeStyle() override;
    void AfterPaint() override;
    void SetNewScene(IScene* AScene) override;
    // Draws the item in the face rectangle (the current item by default), in the canvas's coordinates of
    // the face part.
    virtual void PaintContent(TCanvas& ACanvas, const TRectF& AFace);

  private:
    void PopupClosed();
    void DropDownNative();
    TListBox* OpenList() const;
    TPopup* FPopup = nullptr;
    TListBox* FListBox = nullptr;
    TPopup* FNativePopup = nullptr;
    TListBox* FNativeList = nullptr;
    TControl* FContentObject = nullptr;
    // The press that closed the list (a click outside it) must not open it again on the face.
    bool FClosedByThisPress = false;
};
