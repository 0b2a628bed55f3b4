// The multi-select tree whose rows show state backgrounds from named objects of their style, as the
// coloured list's rows do; the tree tells the row under the mouse.
#pragma once

#include <memory>

#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxTreeView.h"

class TvxColoredTreeViewItem : public TvxTreeViewItem {
  public:
    explicit TvxColoredTreeViewItem(TComponent* AOwner = nullptr);
    ~TvxColoredTreeViewItem() override;

    TBackgroundColorType GetBackgroundColorType() const { return FBackgroundColorType; }
    void SetBackgroundColorType(TBackgroundColorType v);
    bool GetHighlighted() const { return FHighlighted; }
    void SetHighlighted(bool v);
    bool GetMouseOver() const { return FMouseOver; }
    TvxHint& GetHint() { return *FHint; }
    void RefreshBackground();
    // The tree tells its rows of the pointer (the rows hold no pointer of their own): each is passed on to
    // the row's own OnMouseEnter, OnMouseLeave and OnMouseMove, with the row as Sender.
    void ItemMouseEnter(TObject* Sender);
    void ItemMouseLeave(TObject* Sender);
    void ItemMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void DoChange() override;

  private:
    TvxRowBackgrounds FBackgrounds;
    bool FMouseOver = false;
    TBackgroundColorType FBackgroundColorType = bctBase;
    std::unique_ptr<TvxHint> FHint;
    bool FHighlighted = false;
};

class TvxColoredTreeView : public TvxTreeView, private IvxFreeNotification {
  public:
    explicit TvxColoredTreeView(TComponent* AOwner = nullptr);
    ~TvxColoredTreeView() override;
    TvxColoredTreeViewItem* GetHotItem() const { return FPreviousSelectedItem; }
    // Forgets the hot row, then frees every row.
    void ClearAll();

  protected:
    void Painting() override;
    void DoMouseLeave() override;
    TvxTreeViewItem* CreateNode() override;

  private:
    void FreeNotification(TObject* Object) override;
    void ForgetHotItem();
    // The tree's own OnMouseMove: it fires only for moves over a row.
    void TreeMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    TvxColoredTreeViewItem* FPreviousSelectedItem = nullptr;
    int FFirstVisibleItemIndex = -1;
    int FLastVisibleItemIndex = -1;
};
