#include "controls/vxCommonFullScreenWindowService.h"

TFMXFullScreenWindowServiceHook::~TFMXFullScreenWindowServiceHook() {
    for (auto& [form, data] : FFormDataDic)
        form->RemoveFreeNotify(this);
}

TFMXFullScreenWindowServiceHook& TFMXFullScreenWindowServiceHook::Current() {
    static TFMXFullScreenWindowServiceHook hook;
    return hook;
}

void TFMXFullScreenWindowServiceHook::SetFullScreen(TCommonCustomForm* lForm, bool lValue) {
    if (!lForm || lValue == lForm->GetFullScreen()) return;
    if (lValue) {
        lForm->AddFreeNotify(this);
        FFormDataDic[lForm] = TFormData{lForm->GetWindowState()};
        // Full screen first: a window the window manager shows full screen already stays so.
        lForm->SetFullScreen(true);
        if (lForm->GetWindowState() == wsMaximized) lForm->SetWindowState(wsNormal);
        return;
    }
    lForm->SetFullScreen(false);
    const auto it = FFormDataDic.find(lForm);
    if (it == FFormDataDic.end()) return;
    const TWindowState saved = it->second.WindowState;
    lForm->RemoveFreeNotify(this);
    FFormDataDic.erase(it);
    lForm->SetWindowState(saved);
}

void TFMXFullScreenWindowServiceHook::FreeNotification(TObject* AObject) {
    // A form freed in full screen: nothing to give back.
    FFormDataDic.erase(static_cast<TCommonCustomForm*>(AObject));
}
