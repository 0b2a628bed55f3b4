// A list row of an icon and a text, used by the mode selection's custom modes and by other dialogs' lists.
#pragma once

#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameCommonIconCell : public TvxMSCell {
  public:
    explicit TFrameCommonIconCell(TComponent* AOwner = nullptr);
    ~TFrameCommonIconCell() override;
    TFrameCommonIconCell(const TFrameCommonIconCell&) = delete;
    TFrameCommonIconCell& operator=(const TFrameCommonIconCell&) = delete;

    // The cell frees a picture it was given as freeable when it gets another one or goes.
    void SetIcon(TBitmap* lBitmap, bool lIsFreeAble);
    void SetMultiResBitmapIcon(TFixedMultiResBitmap* lBitmap, bool lIsFreeAble);
    String GetText() const { return LabelText->GetText(); }
    void SetText(const String& v) { LabelText->SetText(v); }
    int GetIconWidth() const { return int(ImageIcon->GetWidth()); }
    void SetIconWidth(int v) { ImageIcon->SetWidth(float(v)); }
    TBounds& GetIconMargin() { return ImageIcon->GetMargins(); }

    TImage* ImageIcon = nullptr;
    TvxLabel* LabelText = nullptr;
    TLine* LineBorder = nullptr;

  private:
    TBitmap* FBitmap = nullptr;
    TFixedMultiResBitmap* FMultiResBitmap = nullptr;
    bool FIsFreeAbleBitmap = false;
    bool FIsFreeAbleMultiResBitmap = false;
};

// A 28-high row of the list showing a 16-pixel icon (taken over; null for none) and the text in a cell of this
// kind, which is the row's tag object; both owned by lOwner.
TvxColoredListBoxItem& AddIconCellRow(TComponent* lOwner, TFmxObject& lList, TBitmap* lIcon, const String& lText);
