// The list box whose selection the program decides (plain click, Shift, Ctrl, Ctrl+Shift), with check
// boxes that mirror the selection and items that host one row frame each.
#pragma once

#include "platform/fmx/FMX.ListBox.h"

class TCheckBox;
class TPopupMenu;
class TvxMSCell;

using TContextPopupEvent = TDelegate<void(TObject* Sender, float X, float Y, bool& Handled)>;

class TvxMSListBox : public TListBox {
  public:
    explicit TvxMSListBox(TComponent* AOwner = nullptr);
    ~TvxMSListBox() override;

    bool GetShowCheckboxes() const { return FShowCheckboxes; }
    void SetShowCheckboxes(bool v);
    // Stored as the base's multi-select style: Extended when on, None when off.
    bool GetMultiSelect() const { return MultiSelectStyle != TMultiSelectStyle::None; }
    void SetMultiSelect(bool v);
    // While false the list ignores every mouse press.
    bool GetSelectable() const { return FSelectable; }
    void SetSelectable(bool v) { FSelectable = v; }
    // Shown by a right click when OnContextPopup leaves the request unhandled.
    TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* v) { FPopupMenu = v; }
    TContextPopupEvent OnContextPopup;

    // Selects lItem only and makes it the current item.
    void SetItemSingleSelect(TListBoxItem* lItem);
    // A click on lItem's check box: with MultiSelect the item alone follows the box, without it the item
    // becomes the only selected one (or none).
    void ChangeChecked(TListBoxItem* lItem, bool Checked);

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    bool ShowContextMenu(const TPointF& AScreenPosition) override;

  protected:
    // Refreshes the rows' check boxes and frames, then fires OnChange.
    void DoChange() override;
    // What the control does with an unhandled context-menu request: shows PopupMenu there.
    virtual bool ShowPopupMenu(const TPointF& AScreenPosition);

  private:
    void SetItemSelected(TListBoxItem* AItem, bool Value);
    void RefreshItems();
    bool FShowCheckboxes = false;
    bool FSelectable = true;
    // While a click decides the selection OnChange waits, so that it tells only the outcome.
    bool FHoldChanges = false;
    TPopupMenu* FPopupMenu = nullptr;
};

class TvxMSListBoxItem : public TListBoxItem {
  public:
    explicit TvxMSListBoxItem(TComponent* AOwner = nullptr);
    ~TvxMSListBoxItem() override;

    TvxMSCell* GetInnerFrame() const { return FFrame; }
    // The frame fills the item, which takes the frame's height; the item owns it from now on.
    void SetFrame(TvxMSCell* AFrame);
    void SetInnerFrame(TvxMSCell* AFrame) { SetFrame(AFrame); }
    // The item's height follows its frame (only inside a list box).
    void ApplyCellHeight(float lHeight);
    // The style's check box while one is in use.
    TCheckBox* GetCheckBox() const { return FCheck; }
    // The flag, then the style elements (so the check box and OnChange follow every path).
    void SetIsSelected(bool v) override;
    // Shows the check box by the list's setting, pads the frame beside it, mirrors the selection in the
    // check box and the checked flag, and fires OnChange once per real change of the selection.
    void UpdateStyleElements();

    // The item's selected state changed.
    TNotifyEvent OnChange;

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void DoRemoveObject(TFmxObject* AObject) override;
    // Fires OnChange.
    virtual void DoChange();

  private:
    void CheckBoxChange(TObject* Sender);
    // From the item's style, not owned.
    TCheckBox* FCheck = nullptr;
    TvxMSCell* FFrame = nullptr;
    bool FPreviousSelected = false;
};
