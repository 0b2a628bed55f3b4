/*
 * Builds a small progress window in code and turns the user's wish to stop into a flag that the
 * running transfer polls. The Abort button and a close by the user both raise the flag, and
 * GetAbort hands it out once; CloseProgress closes the window without raising it. Initialize sets
 * the texts, fits the height to the message and ends in SetPhase, which serves pending messages
 * and may therefore return after the form is gone. The constructor registers the form for language
 * changes and the destructor takes that back.
 */
#include "client/views/Shared.Form.FileProgress.h"

#include <algorithm>
#include <cmath>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxResizeManager.h"

namespace {

// A message up to this height is one line and keeps the designed layout.
constexpr float cOneLineHeight = 16;

} // namespace

TFormFileProgress::TFormFileProgress(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormFileProgress");
    SetCaption(u"Copy");
    SetBorderStyle(TFormBorderStyle::Single);
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(350);
    SetClientHeight(121);

    RectangleMain = new TvxRectangle(this);
    RectangleMain->SetName(u"RectangleMain");
    RectangleMain->SetAlign(TAlignLayout::Client);
    RectangleMain->SetFillColor(0xFFF8F8F8);
    // noStroke is a local copy, so the change of Kind reaches the rectangle only through
    // SetStroke.
    TStrokeBrush noStroke = RectangleMain->GetStroke();
    noStroke.Kind = TBrushKind::None;
    RectangleMain->SetStroke(noStroke);
    RectangleMain->GetPadding().SetRect({16, 14, 16, 14});
    RectangleMain->SetParent(this);
    LabelProgress = new TvxLabel(this);
    LabelProgress->SetName(u"LabelProgress");
    LabelProgress->SetAlign(TAlignLayout::Top);
    LabelProgress->SetHeight(cOneLineHeight);
    LabelProgress->SetWordWrap(true);
    LabelProgress->SetStyleLookup(u"labelstyle");
    LabelProgress->SetText(u"Caption");
    LabelProgress->SetParent(RectangleMain);
    ProgressBarProgress = new TvxProgressBar(this);
    ProgressBarProgress->SetName(u"ProgressBarProgress");
    ProgressBarProgress->SetAlign(TAlignLayout::Top);
    ProgressBarProgress->SetHeight(18);
    ProgressBarProgress->GetMargins().SetTop(10);
    ProgressBarProgress->SetStyleLookup(u"ProgressBarSimpleStyle");
    ProgressBarProgress->SetParent(RectangleMain);
    ButtonAbort = new TvxButton(this);
    ButtonAbort->SetName(u"ButtonAbort");
    ButtonAbort->SetAlign(TAlignLayout::Bottom);
    ButtonAbort->SetHeight(24);
    // The left margin sets the button's width: 350 less the two paddings of 16 leaves 318, and 318
    // less 254 gives a button 64 wide.
    ButtonAbort->GetMargins().SetRect({254, 0, 0, 0});
    ButtonAbort->SetText(u"Abort");
    ButtonAbort->SetStyleLookup(u"buttonstyle");
    ButtonAbort->OnClick = MakeMethod(this, &TFormFileProgress::ButtonAbortClick);
    ButtonAbort->SetParent(RectangleMain);

    OnCloseQuery = MakeMethod(this, &TFormFileProgress::FormCloseQuery);
    OnShow = MakeMethod(this, &TFormFileProgress::FormShow);
    FResizeManager = std::make_unique<TvxResizeManager>();
    UILanguage().RegisterComponent(this, true);
}

TFormFileProgress::~TFormFileProgress() {
    *FAlive = false;
    UILanguage().UnregisterComponent(this);
}

// Reading clears the request: after one true the next call gives false until the user asks again.
// The caller must remember the answer, and a second poller would miss it.
bool TFormFileProgress::GetAbort() {
    const bool abort = FAbort;
    FAbort = false;
    return abort;
}

// A phase outside the enum is brought to its nearest end: -1 becomes ipStarting and 7 becomes
// ipSending.
void TFormFileProgress::Initialize(int32_t lPhase, const String& lCaption, const String& lMessage, bool lAbortEnabled) {
    SetCaption(lCaption);
    LabelProgress->SetText(lMessage);
    // Measures the label's own text, so it has to follow SetText.
    FitMessage();
    ButtonAbort->SetEnabled(lAbortEnabled);
    // Last: serving messages may free the form.
    SetPhase(TFileProgressPhase(std::clamp<int32_t>(lPhase, ipStarting, ipSending)));
}

void TFormFileProgress::FitMessage() {
    TTextLayout layout;
    layout.BeginUpdate();
    layout.Text = LabelProgress->GetText();
    layout.Font = LabelProgress->GetFont();
    layout.WordWrap = true;
    // The label's width forces the wrapping, while the height of 1000 leaves room for the lines to
    // be counted.
    layout.MaxSize = {LabelProgress->GetWidth(), 1000};
    layout.EndUpdate();
    const float measured = layout.TextRect().Height();
    if (measured <= cOneLineHeight) return;
    const float previous = LabelProgress->GetHeight();
    LabelProgress->SetHeight(std::trunc(measured));
    // The form grows by as much as the label, so the bar and the button keep their room. With a
    // measured height of 47.9 and a label of 16, the label becomes 47 and the form goes from 121
    // to 152. Fitting the same text again adds 0, because the label's present height is
    // subtracted.
    SetClientHeight(GetClientHeight() + int(std::trunc(measured - previous)));
}

void TFormFileProgress::ShowProgress() {
    Show();
    // Drops a request left from before this showing, which would otherwise stop the new transfer
    // at its first poll.
    FAbort = false;
}

void TFormFileProgress::CloseProgress() {
    // The transfer ended: closing is no abort request.
    FClosingByLogic = true;
    // Close asks FormCloseQuery before it returns, so the flag has to be up during this call and
    // down again after it, or a later close by the user would not count as an abort.
    Close();
    FClosingByLogic = false;
}

void TFormFileProgress::SetProgress(int32_t lValue) {
    ProgressBarProgress->SetValue(float(lValue));
}

void TFormFileProgress::SetPhase(TFileProgressPhase lPhase) {
    FPhase = lPhase;
    // Without an Application there are no messages to serve, and the phase is only stored.
    if (FInSetPhase || !Application) return;
    // The local copy keeps the shared flag in existence after the destructor has run, so it can be
    // read when the form's own members no longer can.
    const std::shared_ptr<bool> alive = FAlive;
    FInSetPhase = true;
    Application->ProcessMessages();
    if (*alive) FInSetPhase = false;
}

void TFormFileProgress::ButtonAbortClick(TObject*) {
    Guarded(this, u"ButtonAbortClick", [&] {
        FAbort = true;
        Close();
    });
}

void TFormFileProgress::FormCloseQuery(TObject*, bool& CanClose) {
    if (!FClosingByLogic) FAbort = true;
    CanClose = true;
}

void TFormFileProgress::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] {
        // The scaling is done at the first showing only. The flag is set before the work, and the
        // sizes are recorded before Execute uses them.
        if (FFirstResizeDone) return;
        FFirstResizeDone = true;
        FResizeManager->SetFMXObjInitialMemory(this);
        FResizeManager->Execute(ButtonAbort);
    });
}
