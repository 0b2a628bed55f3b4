// The multi-select list whose rows show state backgrounds from named objects of their style (base or
// alternative, selected, highlighted, mouse-over, mouse-over-highlighted); the host tells the row under
// the mouse. The rows only show and hide the objects: their look is the style file's.
#pragma once

#include <memory>

#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxListBox.h"

class TvxHint;

enum TBackgroundColorType : uint8_t { bctBase, bctOption1 };
using TListBackgroundColorType = TBackgroundColorType;

// The ten state objects of a coloured row's style (not owned; a missing one is skipped).
class TvxRowBackgrounds {
  public:
    void Find(const TStyledControl& ARow);
    void Forget();
    // "background1" shows for bctOption1 when the style has it; "background" shows otherwise.
    void ApplyBackgroundType(TBackgroundColorType AType) const;
    void ApplySelected(bool ASelected) const;
    void ApplyHighlighted(bool AHighlighted) const;
    void ApplyMouseOver(bool AMouseOver, bool AHighlighted) const;

  private:
    enum TSlot : uint8_t {
        FBackgroundBaseObject,
        FBackgroundOption1Object,
        FMouseOverBackgroundBaseObject,
        FMouseOverBackgroundOption1Object,
        FSelectedBackgroundBaseObject,
        FSelectedBackgroundOption1Object,
        FHighlightedBackgroundBaseObject,
        FHighlightedBackgroundOption1Object,
        FMouseoverHighlightedBackgroundBaseObject,
        FMouseoverHighlightedBackgroundOption1Object,
        cObjectCount
    };
    void Show(TSlot ASlot, bool AVisible) const;
    TControl* FObjects[cObjectCount] = {};
};

// The row under the mouse of a coloured list or tree becomes lRow (null: none): the old hot row hears the
// mouse leave and the new one its entry, or the same row the move. lForget drops the hot row and its free
// notification; lWatch asks to be told when the new one is freed.
template <class TRow, class TForget, class TWatch>
void MoveHotRow(TObject* lOwner, TRow* lRow, TRow*& lHot, TShiftState Shift, float X, float Y, TForget&& lForget,
                TWatch&& lWatch) {
    if (lRow && lRow == lHot) {
        lRow->ItemMouseMove(lOwner, Shift, X, Y);
        return;
    }
    if (lHot) lHot->ItemMouseLeave(lOwner);
    if (lRow) lRow->ItemMouseEnter(lOwner);
    lForget();
    if (!lRow) return;
    lHot = lRow;
    lWatch(lRow);
}

class TvxColoredListBoxItem : public TvxListBoxItem {
  public:
    explicit TvxColoredListBoxItem(TComponent* AOwner = nullptr);
    ~TvxColoredListBoxItem() override;

    TBackgroundColorType GetBackgroundColorType() const { return FBackgroundColorType; }
    void SetBackgroundColorType(TBackgroundColorType v);
    bool GetHighlighted() const { return FHighlighted; }
    void SetHighlighted(bool v);
    bool GetMouseOver() const { return FMouseOver; }
    TvxHint& GetHint() { return *FHint; }
    // Shows the selected backgrounds by the selection.
    void RefreshBackground();
    void ItemMouseEnter(TObject* Sender);
    void ItemMouseLeave(TObject* Sender);
    void ItemMouseMove(TObject* Sender, TShiftState Shift, float X, float Y) {}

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

class TvxColoredListBox : public TvxListBox, private IvxFreeNotification {
  public:
    explicit TvxColoredListBox(TComponent* AOwner = nullptr);
    ~TvxColoredListBox() override;
    // The row under the mouse, or null.
    TvxColoredListBoxItem* GetHotItem() const { return FPreviousSelectedItem; }
    void MouseMove(TShiftState Shift, float X, float Y) override;

  protected:
    void Painting() override;
    void DoMouseLeave() override;

  private:
    void FreeNotification(TObject* Object) override;
    void ForgetHotItem();
    TvxColoredListBoxItem* FPreviousSelectedItem = nullptr;
    int FFirstVisibleItemIndex = -1;
    int FLastVisibleItemIndex = -1;
};
