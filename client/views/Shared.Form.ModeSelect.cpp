/*
 * Wraps the frame that lists the meeting modes in a dialog and keeps the current choice as a pair,
 * a preset type and a custom mode's id. The frame's two selection events update the pair, and OK
 * passes it to the closure before the dialog closes. Initialize sets the pair and the frame to a
 * starting choice, which OK hands back if the user picks nothing else. The modes arrive through
 * SetModeList, which refreshes the frame, or through Add, which needs a call of Update afterwards.
 */
#include "client/views/Shared.Form.ModeSelect.h"

#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/Shared.Frame.ModeSelect.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "common/vxLog.h"
#include "controls/FMX.vxDialogKeys.h"

TFormShareModeSelect::TFormShareModeSelect(TComponent* AOwner, TOnModeSelected lOnModeSelectedClosure,
                                           TVerticalMarket lVertical)
    : TForm(AOwner), FOnModeSelectedClosure(std::move(lOnModeSelectedClosure)) {
    SetName(u"FormShareModeSelect");
    CloseOnEscape(*this);
    SetCaption(u"Select a Meeting Mode");
    SetBorderStyle(TFormBorderStyle::Single);
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(828);
    SetClientHeight(544);
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top, 56);
    LayoutHeader->GetPadding().SetRect({14, 10, 14, 10});
    auto* icon = Make<TImage>(this, LayoutHeader, u"ImageIcon", TAlignLayout::Left);
    // Makes the icon square: the header's height of 56 less the paddings of 10 above and below
    // leaves 36.
    icon->SetWidth(36);
    // A picture missing from the image list leaves the icon empty and the dialog still opens.
    if (const TFixedMultiResBitmap* picture = GetFrameImageList()->GetMultiResBitmap(u"ImageGeneralStorage"))
        icon->GetMultiResBitmap() = *picture;
    LabelTitle = Make<TvxLabel>(this, LayoutHeader, u"LabelTitle", TAlignLayout::Client);
    LabelTitle->SetStyleLookup(u"LargeLabelStyle");
    LabelTitle->GetMargins().SetLeft(10);
    LabelTitle->SetText(u"Select the Meeting Mode you want to apply to the meeting room, and click OK.");
    Frame2ButtonsWithCheckBoxFooter = new TFrame2ButtonsWithCheckBoxFooter(this);
    Frame2ButtonsWithCheckBoxFooter->SetAlign(TAlignLayout::Bottom);
    Frame2ButtonsWithCheckBoxFooter->SetParent(this);
    // The box is hidden but still read on OK, so the closure gets whatever state code has given it
    // unless a caller shows it through GetFooter.
    Frame2ButtonsWithCheckBoxFooter->CheckBoxDoNotShow->SetVisible(false);
    Frame2ButtonsWithCheckBoxFooter->ButtonOK->OnClick =
        MakeMethod(this, &TFormShareModeSelect::Frame2ButtonsWithCheckBoxFooterButtonOKClick);
    // Cancel has a modal result and no handler here, so it ends the dialog without reaching the
    // closure.
    Frame2ButtonsWithCheckBoxFooter->ButtonCancel->ModalResult = mrCancel;
    FrameShareModeSelect = new TFrameShareModeSelect(this);
    FrameShareModeSelect->SetAlign(TAlignLayout::Client);
    FrameShareModeSelect->GetMargins().SetRect({14, 0, 14, 8});
    FrameShareModeSelect->SetParent(this);
    FrameShareModeSelect->OnPresetModeSelect = MakeMethod(this, &TFormShareModeSelect::PresetModeSelected);
    FrameShareModeSelect->OnCustomModeSelect = MakeMethod(this, &TFormShareModeSelect::CustomModeSelected);
    // Matches the initial FSelectedPresetMode, so the frame and the stored choice agree before
    // Initialize is called.
    FrameShareModeSelect->UpdateCheckBox(pmtUnknown);
    FrameShareModeSelect->SetVerticalType(lVertical);
}

// Only the list changes here. Adding several modes and then calling Update once avoids a refresh
// for each of them.
void TFormShareModeSelect::Add(const std::shared_ptr<ISharedMode>& lMode) {
    FrameShareModeSelect->GetModeList().push_back(lMode);
}

void TFormShareModeSelect::SetModeList(const std::vector<std::shared_ptr<ISharedMode>>& lModes) {
    // Replaces the whole list, including modes that Add put there earlier.
    FrameShareModeSelect->GetModeList() = lModes;
    Update();
}

void TFormShareModeSelect::Update() {
    FrameShareModeSelect->UpdateControls();
}

void TFormShareModeSelect::Initialize(TPresetModeType lInitialType, const TGUID& lModeID, bool lShowTab) {
    // The two values are stored as given, without a check that they fit together: an id passed
    // with a preset type stays until the user picks something.
    FSelectedPresetMode = lInitialType;
    FSelectedCustomMode = lModeID;
    FrameShareModeSelect->LayoutTab->SetVisible(lShowTab);
    FrameShareModeSelect->SetPageState(lInitialType);
    FrameShareModeSelect->UpdateCheckBox(lInitialType);
}

void TFormShareModeSelect::PresetModeSelected(TObject*, TPresetModeType lModeType) {
    FSelectedPresetMode = lModeType;
    // Clears the id so that a preset is not handed over together with the id of a custom mode
    // picked before it.
    FSelectedCustomMode = TGUID{};
    FrameShareModeSelect->UpdateCheckBox(lModeType);
}

void TFormShareModeSelect::CustomModeSelected(TObject*, const TGUID& lModeID) {
    // The type has to change along with the id, because a receiver tells a custom choice from a
    // preset by pmtCustom.
    FSelectedPresetMode = pmtCustom;
    FSelectedCustomMode = lModeID;
}

void TFormShareModeSelect::Frame2ButtonsWithCheckBoxFooterButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsWithCheckBoxFooterButtonOKClick", [&] {
        // The closure may be empty; OK then only closes the dialog, and the caller can read the
        // choice from the getters.
        if (FOnModeSelectedClosure)
            FOnModeSelectedClosure(this, FSelectedPresetMode,
                                   Frame2ButtonsWithCheckBoxFooter->CheckBoxDoNotShow->GetIsChecked(),
                                   FSelectedCustomMode);
    });
    // Comes after the closure, which therefore runs while the dialog is still open. The closure
    // gets the form's pointer but must not free the form, since this line still uses it.
    SetModalResult(mrOk);
}
