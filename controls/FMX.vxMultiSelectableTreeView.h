// The tree view whose selection the program decides, as the multi-select list does, plus selection that
// fills down to the children and up to a parent whose visible children are all selected (SelectFill),
// rows hosting frames created when they first come into view, and item heights taken from those frames.
#pragma once

#include <utility>
#include <vector>

#include "controls/FMX.vxMultiSelectableListBox.h"
#include "platform/fmx/FMX.TreeView.h"

class TvxMSTreeViewItem;

class TvxMSTreeView : public TTreeView {
  public:
    explicit TvxMSTreeView(TComponent* AOwner = nullptr);
    ~TvxMSTreeView() override;

    bool GetShowCheckboxes() const { return FShowCheckboxes; }
    void SetShowCheckboxes(bool v);
    bool GetSelectFill() const { return FSelectFill; }
    void SetSelectFill(bool v) { FSelectFill = v; }
    TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* v) { FPopupMenu = v; }
    TContextPopupEvent OnContextPopup;

    // lItem becomes the only selected item (and the current one).
    void SetItemSingleSelect(TTreeViewItem* lItem);
    // A click on lItem's check box.
    void ChangeChecked(TTreeViewItem* lItem, bool Checked);
    // Recomputes every parent from its children (after items were hidden or shown).
    void RefreshItemSelectedFromChildSide();
    // The listed rows the viewport shows: the first (0 when none) and the last (the last listed row when
    // none).
    int FirstVisibleItemIndex() const;
    int LastVisibleItemIndex() const;

    // The flag (never set on an invisible item) and, when it changed, the SelectFill propagation.
    void SetItemSelected(TTreeViewItem* AItem, bool Value);
    // Every item at every level unselected.
    void UnselectAll();

    void SetSelected(TTreeViewItem* AItem) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    bool ShowContextMenu(const TPointF& AScreenPosition) override;

  protected:
    void DoChange() override;
    // Applies the heights the rows' frames need and lets views create frames for rows coming into view.
    void PrepareForPaint() override;
    // What the control does with an unhandled context-menu request: shows PopupMenu there.
    virtual bool ShowPopupMenu(const TPointF& AScreenPosition);

  private:
    friend class TvxMSTreeViewItem;
    bool ApplyItemSelected(TTreeViewItem* AItem, bool Value);
    void PropagateSelection(TTreeViewItem* AItem);
    void SelectRange(TTreeViewItem* A, TTreeViewItem* B);
    TTreeViewItem* ShiftAnchor() const;
    TTreeViewItem* ListedSelfOrAncestor(TTreeViewItem* AItem) const;
    void RefreshFromChildSide(TTreeViewItem* AItem);
    bool OnExpander(TTreeViewItem* AItem, float X, float Y) const;
    std::vector<std::pair<TTreeViewItem*, bool>> AllFlags() const;

    bool FShowCheckboxes = false;
    bool FSelectFill = true;
    TPopupMenu* FPopupMenu = nullptr;
    // While a click or a key decides the selection OnChange waits, so that it tells only the outcome.
    bool FHoldChanges = false;
};

class TvxMSTreeViewItem : public TTreeViewItem {
  public:
    explicit TvxMSTreeViewItem(TComponent* AOwner = nullptr);
    ~TvxMSTreeViewItem() override;

    TvxMSCell* GetInnerFrame() const { return FFrame; }
    // The frame fills the item and is owned by it from now on.
    void SetFrame(TvxMSCell* AFrame);
    void SetInnerFrame(TvxMSCell* AFrame) { SetFrame(AFrame); }
    TCheckBox* GetCheckBox() const { return FCheck; }
    // Inside a multi-select tree the tree's rule (SelectFill included); elsewhere the flag only.
    void SetIsSelected(bool Value) override;
    // Shows the check box when the tree and the item allow it, pads the frame beside the expander and
    // the check box, mirrors the selection in the check box and fires OnChange once per real change.
    void UpdateStyleElements();

    virtual void ToggleExpanded();
    virtual bool CanShowCheckBox() { return true; }

    TNotifyEvent OnChange;
    // Fires at every pre-paint while the item is in view: a view creates the frame here and clears it.
    TNotifyEvent OnReadySetFrame;

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void DoRemoveObject(TFmxObject* AObject) override;
    virtual void CheckBoxChange(TObject* Sender);
    virtual void DoChange();

  private:
    friend class TvxMSTreeView;
    // The flag only, then the style elements.
    void SetSelectedFlag(bool Value);
    TControl* FButton = nullptr;
    TCheckBox* FCheck = nullptr;
    TvxMSCell* FFrame = nullptr;
    bool FPreviousSelected = false;
};
