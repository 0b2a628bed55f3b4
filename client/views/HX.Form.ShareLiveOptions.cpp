/*
 * Builds the question on which desktop features to switch off during a live share, and writes the
 * answers to the settings. ShowLiveShareOptions drives it all: it creates the dialog, lets
 * Initialize tie the boxes to the settings record, asks HasOptions whether there is anything to
 * offer, and calls StoreChoices after OK. Initialize hides the three option boxes, so with a
 * settings record the modal step is passed over and the share goes ahead.
 */
#include "client/views/HX.Form.ShareLiveOptions.h"

#include <memory>

#include "common/Shared.HXSettings.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxTaskControls.h"
#include "platform/fmx/FMX.Build.h"

namespace {} // namespace

// The first call fixes the answer for the rest of the run, so a wallpaper changed or removed later
// does not alter it.
bool DesktopHadWallpaperAtStart() {
    // The system parameters read the desktop once, when they are first made, and keep what they read.
    static const bool had = !SystemParameters().DesktopWallpaper().empty();
    return had;
}

// Only builds and captions the controls; the settings come later through Initialize, because no
// record is known here yet.
TFormShareLiveOptions::TFormShareLiveOptions(TComponent* AOwner) : TFormTaskDialog(AOwner) {
    SetName(u"FormShareLiveOptions");
    SetCaption(Tr(u"Live Share Options"));
    SetClientWidth(565);
    SetClientHeight(460);
    SetFormStyle(TFormStyle::StayOnTop);
    SetBorderIcons({TBorderIcon::biSystemMenu});
    LabelHeader->SetText(Tr(u"Performance Settings"));
    // Without an icon the image keeps what the base dialog gave it.
    if (const TBitmap* icon = TaskIconImage(itInformation, false)) ImageIcon->GetBitmap().Assign(*icon);
    LabelContent->SetText(Tr(u"You can reduce bandwidth requirements by temporarily disabling one or more of the "
                             u"following features.  These features will automatically enable once you stop "
                             u"sharing."));
    LabelContent->SetWordWrap(true);
    LabelContent->SetHeight(52);
    LabelInstruction->SetText(Tr(u"Customize the share performance"));
    LabelInstruction->GetMargins().SetTop(8);
    // The box and label pointers are taken by reference, so each call fills in two members of the
    // form.
    const auto option = [&](TvxCheckBox*& lBox, const char16_t* lBoxName, const String& lCaption, TvxLabel*& lLabel,
                            const char16_t* lLabelName, const String& lText, float lHeight) {
        lBox = Make<TvxCheckBox>(this, PanelClient, lBoxName, TAlignLayout::Top);
        lBox->SetHeight(22);
        lBox->GetMargins().SetTop(10);
        lBox->SetText(lCaption);
        // The font is edited as a copy and set back whole, so only this box turns bold.
        TFont bold = lBox->GetFont();
        bold.Style = {TFontStyle::fsBold};
        lBox->SetFont(bold);
        lLabel = Make<TvxLabel>(this, PanelClient, lLabelName, TAlignLayout::Top);
        lLabel->SetWordWrap(true);
        lLabel->SetHeight(lHeight);
        lLabel->GetMargins().SetLeft(22);
        lLabel->SetText(lText);
    };
    option(CheckBoxAero, u"CheckBoxAero", Tr(u"Disable Aero"), LabelAero, u"LabelAero",
           Tr(u"Disabling the Aero experience on Windows Vista® and later can improve frame rate, reduce bandwidth "
              u"requirements and increase performance of the share.  The Aero desktop experience is automatically "
              u"disabled when you start screen sharing."),
           64);
    option(CheckBoxWallPaper, u"CheckBoxWallPaper", Tr(u"Disable desktop wallpaper"), LabelWallPaper, u"LabelWallPaper",
           Tr(u"By temporarily disabling the desktop wallpaper of your computer screen, the bandwidth requirements "
              u"for desktop shares can be significantly reduced."),
           48);
    option(CheckBoxEffects, u"CheckBoxEffects", Tr(u"Disable user interface effects"), LabelEffects, u"LabelEffects",
           Tr(u"Disabling user interface effects such as animations, drop shadows and fade effects can reduce "
              u"bandwidth requirement s and increase performance  of the share."),
           48);
    CheckBoxVerification = Make<TvxCheckBox>(this, LayoutButtons, u"CheckBoxVerification", TAlignLayout::Left);
    CheckBoxVerification->SetWidth(220);
    CheckBoxVerification->SetText(Tr(u"Do not show this again"));
    // Initialize does not bind this box to its setting, unlike the other three: it starts ticked,
    // and StoreChoices writes true unless the user clears it.
    CheckBoxVerification->SetIsChecked(true);
}

// The record is kept as a plain pointer and must outlive the dialog. With null the boxes stay
// unbound and StoreChoices writes nothing.
void TFormShareLiveOptions::Initialize(TXMLHXSettings* lSettings) {
    Guarded(this, u"Initialize", [&] {
        FSettings = lSettings;
        if (!FSettings) return;
        // The boxes get the addresses of the settings' own objects, not copies of their values.
        CheckBoxAero->SetXMLDataObject(&FSettings->GetShareDisableAero());
        CheckBoxWallPaper->SetXMLDataObject(&FSettings->GetShareDisableWallPaper());
        CheckBoxEffects->SetXMLDataObject(&FSettings->GetShareDisableUIEffects());
        // A read-only setting could not take the answer, so its box is not shown.
        CheckBoxVerification->SetVisible(!FSettings->GetShareLiveOptionsVerification().GetReadOnly());
        // Aero is a Windows desktop, and the desktops here keep their wallpaper and visual effects in settings
        // of their own that a change would outlive a crash (README): none is offered, nor its description shown.
        CheckBoxAero->SetVisible(false);
        CheckBoxAero->SetEnabled(false);
        LabelAero->SetVisible(false);
        CheckBoxWallPaper->SetVisible(false);
        LabelWallPaper->SetVisible(false);
        // Needs both a wallpaper at the start and a writable setting; the label then follows the
        // box.
        CheckBoxWallPaper->SetEnabled(DesktopHadWallpaperAtStart() &&
                                      !FSettings->GetShareDisableWallPaper().GetReadOnly());
        LabelWallPaper->SetEnabled(CheckBoxWallPaper->GetEnabled());
        CheckBoxEffects->SetVisible(false);
        LabelEffects->SetVisible(false);
        LabelEffects->SetEnabled(CheckBoxEffects->GetEnabled());
    });
}

// CheckBoxVerification does not count: it is no option, and alone it gives no reason to ask.
bool TFormShareLiveOptions::HasOptions() const {
    return CheckBoxAero->GetVisible() || CheckBoxWallPaper->GetVisible() || CheckBoxEffects->GetVisible();
}

// Unticked boxes are written too, as false, so an earlier true does not survive an OK.
void TFormShareLiveOptions::StoreChoices() {
    Guarded(this, u"StoreChoices", [&] {
        if (!FSettings) return;
        FSettings->GetShareDisableAero().SetValue(CheckBoxAero->GetIsChecked());
        FSettings->GetShareDisableWallPaper().SetValue(CheckBoxWallPaper->GetIsChecked());
        FSettings->GetShareDisableUIEffects().SetValue(CheckBoxEffects->GetIsChecked());
        FSettings->GetShareLiveOptionsVerification().SetValue(CheckBoxVerification->GetIsChecked());
    });
}

void TFormShareLiveOptions::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [] {});
}

// The result tells the caller whether to go on: true after OK, and also when no option is offered
// and nothing was shown.
bool ShowLiveShareOptions(TXMLHXSettings& lSettings) {
    return Guarded(nullptr, u"ShowLiveShareOptions", false, [&] {
        // The dialog is freed on each way out, also on the early return before it was shown.
        std::unique_ptr<TFormShareLiveOptions> dialog(new TFormShareLiveOptions(Application));
        dialog->Initialize(&lSettings);
        // A question without a choice is not asked: the share goes ahead with the settings as they are.
        if (!dialog->HasOptions()) return true;
        const bool ok = dialog->ShowModal() == mrOk;
        if (ok) dialog->StoreChoices();
        return ok;
    });
}
