// The dialog of a camera's own controls: a row for each control the camera lists (a slider for a number, a
// box for a switch, a list for a choice, a button for an action), every change applied to the camera at once
// and the rows read back after it, so that a control another one switches (the manual exposure under the
// automatic one) follows. What the camera does not let change now is shown disabled; a refusal is shown under
// the rows. Main thread only.
#pragma once

#include <vector>

#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "media/vxVideoCapture.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TFormVideoCaptureProperties : public TForm {
  public:
    TFormVideoCaptureProperties(TComponent* AOwner, ICaptureControls& lControls, const String& lDevice);

    struct TRow {
        TCaptureControlInfo Info;
        TvxLayout* Line = nullptr; // dimmed while the control cannot change
        TvxLabel* Caption = nullptr;
        // A TvxTrackBar, TvxCheckBox, TvxComboBox or TvxButton, by the control's kind.
        TControl* Editor = nullptr;
        TvxLabel* Value = nullptr; // the number beside a slider
    };
    const std::vector<TRow>& GetRows() const { return FRows; }

    TVertScrollBox* ScrollBoxControls = nullptr;
    TvxLabel* LabelNoControls = nullptr;
    TvxLabel* LabelError = nullptr;
    TvxButton* ButtonClose = nullptr;

  private:
    void AddRow(const TCaptureControlInfo& lInfo);
    void Apply(size_t lRow, int32_t lValue);
    // The camera's values and states as they are now.
    void ReadBack();
    void ShowRow(TRow& lRow);

    ICaptureControls& FControls;
    std::vector<TRow> FRows;
    bool FShowing = false; // the rows are being set from the camera: no change goes back to it
};

// The capture's controls dialog: modal over the form that asked (lParent), if it is one.
void ShowVideoCaptureProperties(ICaptureControls& lControls, const String& lDevice, TObject* lParent);
