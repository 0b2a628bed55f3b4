/*
 * Lends a font frame to a pop-up form for as long as that is shown. ShowAsPopup claims the one
 * slot in gShown, and only the form that gets it parents the frame and shows. Losing activation
 * closes the form, and closing runs Done, which gives the frame back, raises OnDone and empties
 * the slot.
 */
#include "controls/Shared.Form.FontSettings.h"

#include <atomic>

#include "common/vxLog.h"

namespace {

std::atomic<TFontSettingForm*> gShown{nullptr};

} // namespace

TFontSettingForm* TFontSettingForm::Shown() {
    return gShown.load();
}

TFontSettingForm::TFontSettingForm(TComponent* AOwner, TControl* APlacementTarget)
    : TCustomPopupForm(AOwner, APlacementTarget), FFrameFontSettings(new TFrameFontSettings(nullptr)) {
    SetName(u"FontSettingForm");
    SetShowActivated(true);
    FFrameFontSettings->SetShowSample(false);
    FFrameFontSettings->SetShowStrikeOut(false);
    FFrameFontSettings->SetShowFontFamily(false);
    OnDeactivate = MakeMethod(this, &TFontSettingForm::FormDeactivate);
}

TFontSettingForm::~TFontSettingForm() {
    // Covers a form destroyed without being closed. After a normal close the slot is already empty
    // and Done returns at once.
    Done();
    delete FFrameFontSettings;
}

void TFontSettingForm::ShowAsPopup(TControl* lPlacementTarget, TPlacement lPlacement) {
    TFontSettingForm* expected = nullptr;
    if (!gShown.compare_exchange_strong(expected, this)) {
        Release();
        return;
    }
    try {
        SetPlacement(lPlacement);
        SetPlacementTarget(lPlacementTarget);
        SetSize({FFrameFontSettings->GetWidth(), FFrameFontSettings->GetHeight()});
        FOriginalParent = FFrameFontSettings->GetParent();
        FFrameFontSettings->SetParent(this);
        FFrameFontSettings->SetAlign(TAlignLayout::Client);
        ApplyPlacement();
        Show();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"ShowAsPopup");
        Close();
    }
}

void TFontSettingForm::FormDeactivate(TObject* /*Sender*/) {
    Guarded(this, u"FormDeactivate", [&] {
        if (gShown.load() == this) Close();
    });
}

void TFontSettingForm::DoClose(TCloseAction& Action) {
    TCustomPopupForm::DoClose(Action);
    Action = TCloseAction::caFree;
    Done();
}

void TFontSettingForm::Done() {
    Guarded(this, u"Done", [&] {
        if (gShown.load() != this) return;
        if (GetFocused()) SetFocused(nullptr);
        FFrameFontSettings->Close();
        FFrameFontSettings->SetAlign(TAlignLayout::None);
        FFrameFontSettings->SetParent(FOriginalParent);
        if (OnDone) OnDone(this);
        // Emptied last, so Shown still returns this form while OnDone runs, and another chooser
        // shown from that handler would release itself.
        gShown.store(nullptr);
    });
}
