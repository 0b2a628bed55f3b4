// The combo box of device and option choices: moving through the open list reports no change; only a
// choice confirmed by releasing the mouse counts, and closing the list without one keeps the old choice.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Popup.h"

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
    // A click on a row of the Native drop-down runs the click handler of the combo box's own item there.
    bool GetFireItemEventOnNativeDropDown() const { return FFireItemEventOnNativeDropDown; }
    void SetFireItemEventOnNativeDropDown(bool v) { FFireItemEventOnNativeDropDown = v; }
    // Kept by the inner list; the list still closes after it.
    TCustomListBox::TItemClickEvent GetOnItemClick() const { return FOnItemClick; }
    void SetOnItemClick(TCustomListBox::TItemClickEvent v) { FOnItemClick = std::move(v); }

    // The hooks of the Native drop-down's rows.
    void DoMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void DoMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void DoClick(TObject* Sender);

  protected:
    void PaintContent(TCanvas& ACanvas, const TRectF& AFace) override;

  private:
    void DoPopup(TObject* Sender);
    void DoClosePopup(TObject* Sender);
    void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void HookNativeRows();
    void HookPopupFormClose(TCustomPopupForm& AForm);
    void PopupFormClose(TObject* Sender, TCloseAction& Action);
    int FItemIndexInDropDown = -1;
    TNotifyEvent FOldOnChange;
    TObject* FXMLDataObject = nullptr;
    bool FParked = false;
    bool FFireItemEventOnNativeDropDown = false;
    TCustomListBox::TItemClickEvent FOnItemClick;
    TCloseEvent FOldPopupFormClose;
};
