/*
 * Shows one download's progress and remembers whether the user cancelled it. The window fetches
 * nothing itself: the caller sets address and percentages and reads the cancel flag back.
 */
#include "contacts/views/LQ.Form.ProgressWindow.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "platform/fmx/FMX.Build.h"

TFormProgressWindow::TFormProgressWindow(TComponent* AOwner) : TForm(AOwner) {
    SetClientWidth(350);
    SetClientHeight(123);
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons({biSystemMenu});
    GetPadding().SetRect({16, 16, 16, 12});
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom, 24);
    ButtonCancel = Make<TvxButton>(this, footer, u"ButtonCancel", TAlignLayout::Right, 100);
    ButtonCancel->OnClick = MakeMethod(this, &TFormProgressWindow::ButtonCancelClick);
    LabelProgress = Make<TvxLabel>(this, this, u"LabelProgress", TAlignLayout::Top, 24);
    ProgressBar = Make<TProgressBar>(this, this, u"ProgressBar", TAlignLayout::Top, 20);
    ProgressBar->SetStyleLookup(u"ProgressBarSimpleStyle");
    ProgressBar->GetMargins().SetTop(6);
    // Closing the window ends it; a cancelled or finished one only hides and is reused.
    OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
}

// The body runs before the members are destroyed, so FDownloadURL can still tell the notification
// view which entry to remove.
TFormProgressWindow::~TFormProgressWindow() {
    Guarded(this, u"Destroy", [&] {
        if (IViewNotification* view = NotificationLogic().FViewNotification) view->RemoveProgressForm(FDownloadURL);
    });
}

// Clears the address as well, so a reused window needs SetDownloadURL again after this call;
// otherwise its destructor would pass an empty address.
void TFormProgressWindow::Initialize() {
    FDone = false;
    FPercentDone = 0;
    FCancel = false;
    FDownloadURL.clear();
    SetPercent(0);
}

void TFormProgressWindow::SetPercent(int32_t v) {
    ProgressBar->SetValue(float(v));
    FLastPercent = v;
    ProgressBar->Repaint();
}

// Hiding instead of closing keeps the object alive, so the flag stays readable through GetCancel.
void TFormProgressWindow::ButtonCancelClick(TObject*) {
    FCancel = true;
    Hide();
}
