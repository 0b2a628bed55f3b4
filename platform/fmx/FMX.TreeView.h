// The tree view: items hold their sub-items as children; the expanded, visible ones are listed in
// pre-order and stacked at their measured heights, each level indented. Only the listed rows inside
// the viewport (and their ancestors) paint, pre-paint and take hits.
#pragma once

#include <vector>

#include "platform/fmx/FMX.StdCtrls.h"

class TCustomTreeView;

class TTreeViewItem : public TTextControl {
  public:
    explicit TTreeViewItem(TComponent* AOwner = nullptr);
    ~TTreeViewItem() override;
    TCustomTreeView* GetTreeView() const;
    // The item holding this one (null at the top level).
    TTreeViewItem* GetParentItem() const;
    // The sub-items, in order.
    int GetCount() const;
    TTreeViewItem* GetItem(int Index) const;
    // The same as a list, kept between changes of the children (an item being freed may still be in it).
    const std::vector<TTreeViewItem*>& Items() const;
    // Position among the parent's (or the tree's) items.
    int GetIndex() const;
    // Position among the listed rows of the tree (−1 when not listed: hidden or in a collapsed branch).
    int GetGlobalIndex() const;
    // 1 for a top-level item.
    int GetLevel() const;
    bool GetIsExpanded() const { return FIsExpanded; }
    virtual void SetIsExpanded(bool v);
    bool GetIsSelected() const { return FIsSelected; }
    // The flag only; the tree's Selected item stays.
    virtual void SetIsSelected(bool v);
    bool GetIsChecked() const { return FIsChecked; }
    // A change reaches the tree's OnChangeCheck.
    virtual void SetIsChecked(bool v);
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;
    // Walks over the items skip one that is being freed.
    using TTextControl::IsDestroying;

  protected:
    void Resize() override;
    void VisibleChanged() override;
    void ChangeChildren() override;
    void ChangeOrder() override;
    void DoInsertObject(int Index, TFmxObject* AObject) override;
    void DoRemoveObject(TFmxObject* AObject) override;
    bool ChildInView(const TControl& AChild) const override;
    void ApplyStyle() override;

  private:
    friend class TCustomTreeView;
    // The style's expander ("button") shows its arrow only while there are sub-items; its room stays,
    // so that texts of one level line up.
    void UpdateExpander();
    bool FIsExpanded = false;
    bool FIsSelected = false;
    bool FIsChecked = false;
    // The sub-items among the children: with hundreds of rows a walk that casts every child for each
    // count, lookup and layout costs more than the rows themselves.
    mutable std::vector<TTreeViewItem*> FItems;
    mutable bool FItemsValid = false;
    // Kept by the tree's layout: the listed position of the item and of its last listed descendant.
    int FGlobalIndex = -1;
    int FSubtreeLast = -1;
};

class TCustomTreeView : public TScrollBox {
  public:
    explicit TCustomTreeView(TComponent* AOwner = nullptr);
    ~TCustomTreeView() override;

    // The top-level items.
    int GetCount() const;
    TTreeViewItem* GetItem(int Index) const;
    // The listed rows (visible items whose ancestors are all expanded and visible), in pre-order.
    int GetGlobalCount() const;
    TTreeViewItem* ItemByGlobalIndex(int Index) const;
    // The listed row under a point in the tree's local coordinates, or null.
    TTreeViewItem* ItemByPoint(float X, float Y) const;
    // The listed rows in the viewport now (−1, −1 when none).
    int FirstVisibleGlobalIndex() const;
    int LastVisibleGlobalIndex() const;
    void ScrollToItem(TTreeViewItem* AItem);
    void ExpandAll();
    void CollapseAll();
    // Frees every item.
    void Clear();

    TTreeViewItem* GetSelected() const { return FSelected; }
    // Makes the item the current one and selects it; without MultiSelect no other item stays selected.
    // OnChange fires when it changed.
    virtual void SetSelected(TTreeViewItem* AItem);
    bool MultiSelect = false;
    // Unselects every item at all levels; Selected stays.
    void ClearSelection();
    // Rows take this height when it is above 0, else their own.
    float GetItemHeight() const { return FItemHeight; }
    void SetItemHeight(float v);
    // How far each level is moved right.
    float GetIndent() const { return FIndent; }
    void SetIndent(float v);

    TNotifyEvent OnChange;
    // An item's check state changed; Sender is the item.
    TNotifyEvent OnChangeCheck;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  protected:
    // Fires OnChange.
    virtual void DoChange();
    // Makes the item the current one (and the fixed end of Shift selections) without touching any
    // selection or firing OnChange: for trees that decide the selection themselves.
    void SetCurrentItem(TTreeViewItem* AItem);
    void DoRealign() override;
    bool FitsWidth() const override { return true; }
    void ContentBeforeRemoveObject(TFmxObject* AObject) override;
    void ContentChanged() override;
    bool ContentChildInView(const TControl& AChild) const override;
    void ViewportChanged() override;

  private:
    friend class TTreeViewItem;
    void StructureChanged();
    void ItemRemoving(TTreeViewItem* AItem);
    void ItemCheckChanged(TTreeViewItem* AItem);
    bool InView(const TTreeViewItem& AItem) const;
    void LayoutLevel(TFmxObject* AParent, int ALevel, float& Y, float AParentTop, bool AListed);
    void UpdateViewRange();
    // Selects exactly the listed rows between the two global indexes (inclusive).
    bool SelectListedRange(int A, int B);
    bool UnselectAllBut(const TTreeViewItem* AItem);
    // The listed row standing for the item: itself or its nearest listed ancestor.
    TTreeViewItem* ListedSelfOrAncestor(TTreeViewItem* AItem) const;
    void MoveSelection(TTreeViewItem* AItem, TShiftState Shift);

    std::vector<TTreeViewItem*> FListed;
    std::vector<float> FTops; // content y of each listed row
    int FViewFirst = 0;
    int FViewLast = -1;
    TTreeViewItem* FSelected = nullptr;
    TTreeViewItem* FAnchor = nullptr;
    // Below the last row, so that the scroll box sees the whole height of nested rows.
    TControl* FExtent = nullptr;
    float FItemHeight = 0;
    float FIndent = 18;
    bool FLayingOut = false;
};

class TTreeView : public TCustomTreeView {
  public:
    using TCustomTreeView::TCustomTreeView;
};
