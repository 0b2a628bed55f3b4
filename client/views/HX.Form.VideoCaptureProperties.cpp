/*
 * Builds one row per camera control at run time and keeps the rows in step with the camera. A
 * user's change runs from the editor's handler to Apply, which sends it to the camera, and then to
 * ReadBack, which fetches the whole list again and passes each matching row to ShowRow. ShowRow
 * sets the same editors whose handlers call Apply, so FShowing breaks that circle. Handlers know
 * their row by its index in FRows, so rows must not be removed or reordered once they are built.
 */
#include "client/views/HX.Form.VideoCaptureProperties.h"

#include <cmath>

#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

constexpr float cRowHeight = 30;
constexpr float cCaptionWidth = 200;
constexpr float cValueWidth = 48;
constexpr float cDisabledOpacity = 0.45f;

} // namespace

// The dialog keeps only a reference to lControls, so the caller's object must outlive it. The rows
// are built from one reading of the list, which also decides whether the "no controls" label
// shows.
TFormVideoCaptureProperties::TFormVideoCaptureProperties(TComponent* AOwner, ICaptureControls& lControls,
                                                         const String& lDevice)
    : TForm(AOwner), FControls(lControls) {
    SetName(u"FormVideoCaptureProperties");
    SetCaption(lDevice + u" " + Tr(u"Properties"));
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(AOwner ? TFormPosition::OwnerFormCenter : TFormPosition::MainFormCenter);
    SetClientWidth(520);
    SetClientHeight(440);

    auto* bottom = Make<TvxLayout>(this, this, u"LayoutBottom", TAlignLayout::Bottom, 48);
    bottom->GetPadding().SetRect({12, 10, 12, 10});
    ButtonClose = Make<TvxButton>(this, bottom, u"ButtonClose", TAlignLayout::Right);
    ButtonClose->SetWidth(100);
    ButtonClose->SetText(Tr(u"Close"));
    ButtonClose->ModalResult = mrOk;
    LabelError = Make<TvxLabel>(this, bottom, u"LabelError", TAlignLayout::Client);
    LabelError->SetFontColor(0xFFD00000);
    LabelError->SetWordWrap(true);

    ScrollBoxControls = Make<TVertScrollBox>(this, this, u"ScrollBoxControls", TAlignLayout::Client);
    const std::vector<TCaptureControlInfo> controls = FControls.GetControls();
    for (const TCaptureControlInfo& c : controls)
        AddRow(c);
    LabelNoControls = Make<TvxLabel>(this, ScrollBoxControls, u"LabelNoControls", TAlignLayout::Top, cRowHeight);
    LabelNoControls->GetMargins().SetRect({12, 8, 12, 0});
    LabelNoControls->SetText(Tr(u"The device has no controls."));
    LabelNoControls->SetVisible(controls.empty());
    // Values go in only after every row is in FRows, because the editors' handlers look their row
    // up there by index.
    for (TRow& r : FRows)
        ShowRow(r);
}

// The row's index is taken before it is added and captured by the handlers. A pointer to the row
// would not do, since FRows may move its elements as it grows.
void TFormVideoCaptureProperties::AddRow(const TCaptureControlInfo& lInfo) {
    const size_t index = FRows.size();
    TRow row;
    row.Info = lInfo;
    auto* line = Make<TvxLayout>(this, ScrollBoxControls, nullptr, TAlignLayout::Top, cRowHeight);
    line->GetMargins().SetRect({12, 4, 16, 0});
    row.Line = line;
    // Rows go below each other in the order the camera lists its controls.
    line->SetPosition({0, float(index) * (cRowHeight + 4)});
    row.Caption = Make<TvxLabel>(this, line, nullptr, TAlignLayout::Left);
    row.Caption->SetWidth(cCaptionWidth);
    row.Caption->SetText(lInfo.Name);
    switch (lInfo.Kind) {
    case TCaptureControlInfo::ckInteger: {
        row.Value = Make<TvxLabel>(this, line, nullptr, TAlignLayout::Right);
        row.Value->SetWidth(cValueWidth);
        row.Value->SetTextAlign(TTextAlign::Trailing);
        auto* bar = Make<TvxTrackBar>(this, line, nullptr, TAlignLayout::Client);
        // The range is set before the handlers are attached, so an adjustment of the position made
        // by it cannot reach the camera.
        bar->SetMin(float(lInfo.Minimum));
        bar->SetMax(float(lInfo.Maximum));
        bar->Frequency = float(lInfo.Step);
        // The camera gets the value where the thumb is let go (and each key step), not every pixel of a drag.
        bar->Tracking = false;
        // During a drag only the number beside the slider follows the thumb; OnChange is what
        // sends the rounded value.
        bar->OnTracking = [this, index](TObject* s) {
            FRows[index].Value->SetText(IntToStr(std::lround(static_cast<TTrackBar*>(s)->GetValue())));
        };
        bar->OnChange = [this, index](TObject* s) {
            Apply(index, int32_t(std::lround(static_cast<TTrackBar*>(s)->GetValue())));
        };
        row.Editor = bar;
        break;
    }
    case TCaptureControlInfo::ckBoolean: {
        auto* box = Make<TvxCheckBox>(this, line, nullptr, TAlignLayout::Client);
        box->OnChange = [this, index](TObject* s) { Apply(index, static_cast<TCheckBox*>(s)->GetIsChecked() ? 1 : 0); };
        row.Editor = box;
        break;
    }
    case TCaptureControlInfo::ckMenu: {
        auto* list = Make<TvxComboBox>(this, line, nullptr, TAlignLayout::Client);
        // Each item carries the camera's own value, because a menu's values need not match the
        // positions in the list.
        for (const auto& [value, text] : lInfo.MenuItems)
            list->AddItem(text)->SetTagFloat(float(value));
        list->OnChange = [this, index](TObject* s) {
            const TListBoxItem* item = static_cast<TComboBox*>(s)->GetSelected();
            // With nothing selected, as when ShowRow sets the index to -1, there is no value to
            // send.
            if (item) Apply(index, int32_t(item->GetTagFloat()));
        };
        row.Editor = list;
        break;
    }
    case TCaptureControlInfo::ckButton: {
        auto* button = Make<TvxButton>(this, line, nullptr, TAlignLayout::Left);
        button->SetWidth(120);
        button->SetText(Tr(u"Run"));
        // A button has no value of its own, so 0 goes along and the call itself is the action.
        button->OnClick = [this, index](TObject*) { Apply(index, 0); };
        row.Editor = button;
        break;
    }
    }
    FRows.push_back(row);
}

// Puts the row's stored Info into its controls without asking the camera. The casts pick the
// editor's type; a button matches none of them and gets only its enabled state.
void TFormVideoCaptureProperties::ShowRow(TRow& lRow) {
    FShowing = true;
    const TCaptureControlInfo& c = lRow.Info;
    if (auto* bar = dynamic_cast<TTrackBar*>(lRow.Editor)) bar->SetValue(float(c.Value));
    if (lRow.Value) lRow.Value->SetText(IntToStr(c.Value));
    if (auto* box = dynamic_cast<TCheckBox*>(lRow.Editor)) box->SetIsChecked(c.Value != 0);
    if (auto* list = dynamic_cast<TComboBox*>(lRow.Editor)) {
        // A value that no item carries leaves -1, which shows no choice instead of a wrong one.
        // With the values 0, 1 and 2 and a current value of 1, the second item is chosen.
        int selected = -1;
        for (size_t i = 0; i < c.MenuItems.size(); ++i)
            if (c.MenuItems[i].first == c.Value) selected = int(i);
        list->SetItemIndex(selected);
    }
    const bool changeable = !c.ReadOnly && !c.Inactive;
    lRow.Editor->SetEnabled(changeable);
    lRow.Caption->SetEnabled(changeable);
    lRow.Line->SetOpacity(changeable ? 1.0f : cDisabledOpacity);
    FShowing = false;
}

// Changes made by ShowRow itself end at the first check. ReadBack follows a refusal too: the
// editor already shows what the user picked and has to return to the value the camera kept.
void TFormVideoCaptureProperties::Apply(size_t lRow, int32_t lValue) {
    Guarded(this, u"ApplyControl", [&] {
        if (FShowing || lRow >= FRows.size()) return;
        String error;
        if (FControls.SetControl(FRows[lRow].Info.Id, lValue, error))
            LabelError->SetText(u"");
        else
            LabelError->SetText(FRows[lRow].Info.Name + u": " + error);
        ReadBack();
    });
}

// Rows are matched by control id, not by position. Only the value and the two state flags are
// taken over; name, range and menu stay as first read, and a row whose id is no longer listed
// keeps its last state.
void TFormVideoCaptureProperties::ReadBack() {
    const std::vector<TCaptureControlInfo> now = FControls.GetControls();
    for (TRow& r : FRows)
        for (const TCaptureControlInfo& c : now)
            if (c.Id == r.Info.Id) {
                r.Info.Value = c.Value;
                r.Info.ReadOnly = c.ReadOnly;
                r.Info.Inactive = c.Inactive;
                ShowRow(r);
            }
}

void ShowVideoCaptureProperties(ICaptureControls& lControls, const String& lDevice, TObject* lParent) {
    GuardedRoutine(u"ShowVideoCaptureProperties", [&] {
        // If lParent is not a form the cast gives null, and the constructor then centres the
        // dialog on the main form.
        TFormVideoCaptureProperties dialog(dynamic_cast<TCommonCustomForm*>(lParent), lControls, lDevice);
        dialog.ShowModal();
    });
}
