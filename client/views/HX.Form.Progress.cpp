/*
 * Shows how far a longer operation has come, with a bar or with text alone. The owner calls
 * ShowProgress to set the mode and range, then SetProgress as the work advances. The window is
 * modeless, so the work goes on in the caller, and Abort merely records the wish and passes it on.
 * One window can serve several operations in turn, because ShowProgress resets what the last one
 * left.
 */
#include "client/views/HX.Form.Progress.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"

TFormProgress::TFormProgress(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormProgress");
    // This caption and the label text below are replaced by ShowProgress before the window
    // appears.
    SetCaption(u"Form1");
    SetBorderStyle(TFormBorderStyle::Single);
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(316);
    SetClientHeight(183);
    GetPadding().SetRect({14, 14, 14, 14});

    ImageIcon = new TvxImage(this);
    ImageIcon->SetName(u"ImageIcon");
    ImageIcon->SetVisible(false);
    ImageIcon->SetParent(this);
    LabelHeader = new TvxLabel(this);
    LabelHeader->SetName(u"LabelHeader");
    LabelHeader->SetAlign(TAlignLayout::Top);
    LabelHeader->SetHeight(28);
    LabelHeader->SetStyleLookup(u"LargeLabelStyle");
    LabelHeader->SetParent(this);

    LayoutButtons = new TvxLayout(this);
    LayoutButtons->SetName(u"LayoutButtons");
    LayoutButtons->SetAlign(TAlignLayout::Bottom);
    LayoutButtons->SetHeight(22);
    LayoutButtons->GetMargins().SetTop(12);
    LayoutButtons->SetParent(this);
    ButtonAbort = new TvxButton(this);
    ButtonAbort->SetName(u"ButtonAbort");
    ButtonAbort->SetAlign(TAlignLayout::Center);
    ButtonAbort->SetWidth(80);
    ButtonAbort->SetHeight(22);
    ButtonAbort->SetText(u"Abort");
    ButtonAbort->OnClick = MakeMethod(this, &TFormProgress::ButtonAbortClick);
    ButtonAbort->SetParent(LayoutButtons);

    // Takes the space left between the header and the button row, and holds the text above the
    // bar.
    PanelClient = new TvxPanel(this);
    PanelClient->SetName(u"PanelClient");
    PanelClient->SetAlign(TAlignLayout::Client);
    PanelClient->SetStyleLookup(u"dialogpanelstyle");
    PanelClient->GetPadding().SetRect({12, 12, 12, 12});
    PanelClient->SetParent(this);
    LabelProgress = new TvxLabel(this);
    LabelProgress->SetName(u"LabelProgress");
    LabelProgress->SetAlign(TAlignLayout::Top);
    LabelProgress->SetHeight(24);
    LabelProgress->SetText(u"Caption");
    LabelProgress->SetParent(PanelClient);
    ProgressBarProgress = new TvxProgressBar(this);
    ProgressBarProgress->SetName(u"ProgressBarProgress");
    ProgressBarProgress->SetAlign(TAlignLayout::Top);
    ProgressBarProgress->SetHeight(20);
    ProgressBarProgress->GetMargins().SetTop(8);
    ProgressBarProgress->SetStyleLookup(u"progressbarstyle");
    ProgressBarProgress->SetParent(PanelClient);

    UILanguage().RegisterComponent(this, true);
}

TFormProgress::~TFormProgress() {
    UILanguage().UnregisterComponent(this);
}

// lOptions is a set of bits tested one by one, so the Abort button and the text-only mode can be
// combined freely. In text-only mode the bounds are ignored.
void TFormProgress::ShowProgress(const String& lCaption, int32_t lOptions, int32_t lMinimum, int32_t lMaximum) {
    Guarded(this, u"ShowProgress", [&] {
        FAborted = false;
        SetCaption(lCaption);
        LabelHeader->SetText(lCaption);
        ButtonAbort->SetVisible((lOptions & cProgressAbortButton) != 0);
        LabelProgress->SetText(u"");
        const bool textOnly = (lOptions & cProgressTextOnly) != 0;
        ProgressBarProgress->SetVisible(!textOnly);
        // Without the bar the text may fill the panel; with it the text goes back to the top row,
        // which a former text-only run may have changed.
        LabelProgress->SetAlign(textOnly ? TAlignLayout::Client : TAlignLayout::Top);
        if (!textOnly) {
            // Either bound may lie beyond the other's old value.
            ProgressBarProgress->SetMax(float(lMaximum));
            ProgressBarProgress->SetMin(float(lMinimum));
            // Going from 200..300 to 0..100, the first call asks for a maximum below the old
            // minimum. Repeating it once the minimum is 0 settles it at 100.
            ProgressBarProgress->SetMax(float(lMaximum));
            ProgressBarProgress->SetValue(float(lMinimum));
        }
        Show();
    });
}

// Works in both modes, as a hidden bar simply takes the value unseen. lValue is in the units of
// the bounds given to ShowProgress, not a percentage.
void TFormProgress::SetProgress(int32_t lValue, const String& lText) {
    ProgressBarProgress->SetValue(float(lValue));
    LabelProgress->SetText(lText);
}

void TFormProgress::ButtonAbortClick(TObject*) {
    Guarded(this, u"ButtonAbortClick", [&] {
        // Set before the window closes and before OnAbort runs, so a handler that reads GetAborted
        // already sees true. The operation itself has to stop on its own; nothing here interrupts
        // it.
        FAborted = true;
        Close();
        if (OnAbort) OnAbort(this);
    });
}
