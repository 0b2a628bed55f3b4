// The combo box of device and option choices: moving through the open list reports no change; only a
// choice confirmed by releasing the mouse counts, and closing the list without one keeps the old choice.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.ListBox.h"

class TvxComboBox : public TvxFocusExit<TComboBox> {
  public:
    explicit TvxComboBox(TComponent* AOwner = nullptr);
    void DropDown() override;
    TNotifyEvent OnDropDown;
    // Only the read-only rule applies: hidden or shown disabled; the value is not read.
    TObject* GetXMLDataObject() const { return FXMLDataObject; }
    void SetXMLDataObject(TObject* v) {
        FXMLDataObject = v;
        ApplyXMLDataObject(*this, v, false, TvxXMLValueUse::None);
    }
    // The item that counts while the list is open (−1 while closed).
    int GetItemIndexInDropDown() const { return FItemIndexInDropDown; }

  protected:
    void PaintContent(TCanvas& ACanvas, const TRectF& AFace) override;

  private:
    void DoPopup(TObject* Sender);
    void DoClosePopup(TObject* Sender);
    void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    int FItemIndexInDropDown = -1;
    TNotifyEvent FOldOnChange;
    TObject* FXMLDataObject = nullptr;
    bool FParked = false;
};
