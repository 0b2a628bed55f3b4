// The multi-select tree view the forms use: its style names, node insertion and enumeration, and queries
// over the selected and checked nodes (pre-order: each node before its children).
#pragma once

#include "controls/FMX.vxMultiSelectableTreeView.h"

class TvxTreeViewItem;

enum TTreeListNodeAttachMode : uint8_t { tlamAdd, tlamAddChild };

using TTreeViewChangedEvent = TDelegate<void(TObject* Sender, TTreeViewItem* ANode)>;
using TTreeViewItemExpandEvent = TDelegate<void(TObject* Sender, bool IsExpanded)>;
using TEnumerateNodeEvent =
    TDelegate<void(TObject* Sender, TTreeViewItem* const lNode, void* const lData, bool& lBreak)>;

class TvxTreeView : public TvxMSTreeView {
  public:
    explicit TvxTreeView(TComponent* AOwner = nullptr);
    ~TvxTreeView() override;

    // Selected / checked nodes at all levels.
    virtual int GetSelectionCount() const;
    virtual int GetCheckedCount() const;
    // The first node in pre-order that has the focus, or null.
    TTreeViewItem* GetFocusedNode() const;
    // The nodes below the top level.
    int GetTotalNodeCount() const;

    // A nil ANode is a new CreateNode with aTagObject as its tag object. tlamAdd: the last child of
    // ARelative's parent (the tree for a top-level or nil ARelative); tlamAddChild: the last child of
    // ARelative (of the tree when nil).
    TvxTreeViewItem* AddNode(TvxTreeViewItem* ANode, TvxTreeViewItem* ARelative, TObject* aTagObject,
                             TTreeListNodeAttachMode AttachMode);
    // Every node (only the selected ones when OnlySelected) in pre-order, until the handler sets lBreak.
    void EnumerateTree(TEnumerateNodeEvent OnEnumerateNode, void* lData, bool OnlySelected);
    void ClearSelection() { UnselectAll(); }
    // The Index-th selected / checked node in pre-order, or null.
    TTreeViewItem* GetSelection(int Index) const;
    TvxTreeViewItem* GetChecked(int Index) const;
    // The next node at the same level, or null.
    TTreeViewItem* GetNextSibling(TTreeViewItem* TreeItem) const;

    // A node leaves the tree (at any level); fires before it goes.
    TTreeViewChangedEvent OnDeleteion;

    void MouseMove(TShiftState Shift, float X, float Y) override;

  protected:
    // A new node without owner.
    virtual TvxTreeViewItem* CreateNode();
    void ContentBeforeRemoveObject(TFmxObject* AObject) override;

  private:
    friend class TvxTreeViewItem;
    void NodeRemoving(TFmxObject* AObject);
};

class TvxTreeViewItem : public TvxMSTreeViewItem {
  public:
    explicit TvxTreeViewItem(TComponent* AOwner = nullptr);
    ~TvxTreeViewItem() override;

    bool GetShowCheckBox() const { return FShowCheckBox; }
    void SetShowCheckBox(bool v);
    TvxTreeViewItem* GetNextSibling() const;
    // Removes the node from the tree and frees it.
    void Delete();
    // All of them place aNewNode as the node's last sibling (the last top-level node for a top-level
    // node) ...
    void SetFirst(TTreeViewItem* aNewNode) { InternalInsert(aNewNode); }
    void SetLast(TTreeViewItem* aNewNode) { InternalInsert(aNewNode); }
    void InternalInsert(TTreeViewItem* aNewNode);
    // ... or as its last child.
    void SetFirstChild(TTreeViewItem* aNewNode) { SetLastChild(aNewNode); }
    void SetLastChild(TTreeViewItem* aNewNode);
    void Expand(bool Recurse) { SetExpanded(true, Recurse); }
    void Collapse(bool Recurse) { SetExpanded(false, Recurse); }

    void ToggleExpanded() override;
    bool CanShowCheckBox() override { return FShowCheckBox; }
    TTreeViewItemExpandEvent OnExpand;

  protected:
    void DoRemoveObject(TFmxObject* AObject) override;

  private:
    void SetExpanded(bool Value, bool Recurse);
    bool FShowCheckBox = true;
};
