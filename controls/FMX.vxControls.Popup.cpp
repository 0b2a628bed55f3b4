#include "controls/FMX.vxControls.Popup.h"

TvxPopup::TvxPopup(TComponent* AOwner) : TvxFocusExit(AOwner) {}

void TvxPopup::DoPopup() {
    TvxFocusExit::DoPopup();
    TCustomPopupForm* form = GetPopupForm();
    if (!form) return;
    FOriginalFormCloseEvent = form->OnClose;
    form->OnClose = MakeMethod(this, &TvxPopup::PopupFormClose);
}

void TvxPopup::PopupFormClose(TObject* Sender, TCloseAction& Action) {
    auto* form = dynamic_cast<TCustomPopupForm*>(Sender);
    if (!form) return;
    form->SetFocused(nullptr);
    // The saved handler may close the pop-up and free the window; it is put back only on a live window.
    const TCloseEvent saved = FOriginalFormCloseEvent;
    TWeak<TCustomPopupForm> alive(form);
    if (saved) saved(Sender, Action);
    if (alive) alive->OnClose = saved;
}
