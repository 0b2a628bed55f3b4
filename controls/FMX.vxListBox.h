// The multi-select list box the forms use: its style names, keys that can be switched off and queries
// over the selection.
#pragma once

#include "controls/FMX.vxMultiSelectableListBox.h"

class TvxListBox : public TvxMSListBox {
  public:
    explicit TvxListBox(TComponent* AOwner = nullptr);

    // While false, keys never reach the list.
    bool GetKeyEnabled() const { return FKeyEnabled; }
    void SetKeyEnabled(bool v) { FKeyEnabled = v; }
    int GetSelectionCount() const;
    // The Index-th selected item in item order (from 0), or null when there are fewer.
    TListBoxItem* GetSelections(int Index) const;
    // Frees every selected item, last to first.
    void DeleteSelection();

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    void KeyUp(Word& Key, Char& KeyChar, TShiftState Shift) override;

  private:
    bool FKeyEnabled = true;
};

class TvxListBoxItem : public TvxMSListBoxItem {
  public:
    explicit TvxListBoxItem(TComponent* AOwner = nullptr);
};
