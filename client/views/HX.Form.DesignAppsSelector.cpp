/*
 * Lets the user pick an installed application and remembers the choice. The constructor builds the
 * window with a waiting text and starts a short timer; its tick fills the list through the virtual
 * getter. Selecting a row enables the buttons, and OK, Share or a double-click stores the path
 * that Execute hands out after the modal loop. The AutoCAD variant supplies its own getter and
 * slot, and opens the window only when there are several applications to choose from.
 */
#include "client/views/HX.Form.DesignAppsSelector.h"

#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.PreferredApplication.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/Shared.Frame.CommonIconCell.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"

namespace {

// Listing the applications runs on the main thread, so this delay lets the window appear with its
// waiting text first.
constexpr uint32_t cInitMs = 100;

} // namespace

TFormDesignAppsSelector::TFormDesignAppsSelector(TComponent* AOwner, TDesignAppSelectorType lType,
                                                 TvxConference* lConference)
    : TForm(AOwner), FType(lType), FConference(lConference) {
    SetName(u"FormDesignAppsSelector");
    SetCaption(Tr(u"Select the design application you want to share"));
    SetFormStyle(TFormStyle::StayOnTop);
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(642);
    SetClientHeight(665);
    auto* back = Make<TvxRectangle>(this, this, u"RectangleForm", TAlignLayout::Client);
    back->SetFillColor(0xFFF8F8F8);
    back->SetStrokeColor(0x00000000);
    LabelDesignAppTitle = Make<TvxLabel>(this, back, u"LabelDesignAppTitle", TAlignLayout::Top, 44);
    LabelDesignAppTitle->SetText(Tr(u"Share Design Application"));
    TFont title;
    title.Size = 18;
    title.Style = TFontStyles{fsBold};
    LabelDesignAppTitle->SetFont(title);
    LabelDesignAppTitle->GetMargins().SetRect({16, 8, 16, 0});
    auto* bottom = Make<TvxLayout>(this, back, u"LayoutBottom", TAlignLayout::Bottom, 50);
    bottom->GetPadding().SetRect({16, 10, 16, 10});
    const auto button = [&](const char16_t* lName, const String& lText, TModalResult lResult) {
        auto* b = Make<TvxButton>(this, bottom, lName, TAlignLayout::Right);
        b->SetWidth(90);
        b->SetText(lText);
        b->ModalResult = lResult;
        b->GetMargins().SetLeft(8);
        return b;
    };
    ButtonCancel = button(u"ButtonCancel", Tr(u"Cancel"), mrCancel);
    ButtonOK = button(u"ButtonOK", Tr(u"OK"), mrOk);
    ButtonShare = button(u"ButtonShare", Tr(u"Share"), mrOk);
    for (TvxButton* b : {ButtonOK, ButtonShare}) {
        b->SetEnabled(false);
        // The handler only stores the choice. The button's modal result closes the form, and
        // Execute reads the stored path afterwards.
        b->OnClick = [this](TObject*) { Guarded(this, u"ButtonOKClick", [&] { SaveApplication(); }); };
    }
    CheckBoxConfirmation = Make<TvxCheckBox>(this, bottom, u"CheckBoxConfirmation", TAlignLayout::Client);
    CheckBoxConfirmation->SetText(Tr(u"Do not show this again"));
    // Matters even while the box is hidden: SaveApplication reads the check, and ShowConfirmation
    // returns false in both classes here, so each saved choice is also remembered.
    CheckBoxConfirmation->SetIsChecked(true);
    auto* panel = Make<TvxRectangle>(this, back, u"PanelClient", TAlignLayout::Client);
    panel->SetFillColor(0xFFFFFFFF);
    panel->SetStrokeColor(0x00000000);
    panel->GetMargins().SetRect({16, 0, 16, 0});
    LabelExplain = Make<TvxLabel>(this, panel, u"LabelExplain", TAlignLayout::Top, 56);
    LabelExplain->SetWordWrap(true);
    LabelExplain->SetText(Tr(u"Your installed applications are shown. Select the application you want to share, and "
                             u"click 'Share'. The application you select will be memorized and will be selected "
                             u"automatically next time."));
    LabelExplain->GetMargins().SetRect({12, 8, 12, 4});
    LabelContent = Make<TvxLabel>(this, panel, u"LabelContent", TAlignLayout::Client);
    LabelContent->SetText(Tr(u"The application list is being populated. Please wait..."));
    LabelContent->SetTextAlign(TTextAlign::Center);
    // Shares the client area with LabelContent; ShowApplications swaps which of the two is
    // visible.
    ListBoxInstalledApplications =
        Make<TvxColoredListBox>(this, panel, u"ListBoxInstalledApplications", TAlignLayout::Client);
    ListBoxInstalledApplications->GetMargins().SetRect({12, 0, 12, 12});
    ListBoxInstalledApplications->SetVisible(false);
    ListBoxInstalledApplications->OnChange = MakeMethod(this, &TFormDesignAppsSelector::ListBoxChange);
    ListBoxInstalledApplications->OnDblClick = [this](TObject*) {
        Guarded(this, u"ListBoxInstalledApplicationsDblClick", [&] {
            // A double-click with no row selected must not close the form. A list has no modal
            // result of its own, so it is set here after saving.
            if (!ListBoxInstalledApplications->GetSelected()) return;
            SaveApplication();
            SetModalResult(mrOk);
        });
    };
    // Exactly one of the two confirming buttons is visible: Share for dstShare, OK otherwise. Both
    // do the same work.
    ButtonShare->SetVisible(FType == dstShare);
    ButtonOK->SetVisible(!ButtonShare->GetVisible());
    // Also taken when there is no conference logic yet. The AutoCAD variant's constructor runs
    // later and replaces both texts again.
    if (!(HasConferenceLogic() && ConferenceLogic()->IsVerticalAECM())) {
        SetCaption(Tr(u"Select the application you want to set as a customized share button"));
        LabelDesignAppTitle->SetText(Tr(u"Share Custom Application"));
    }
    FTimerInit = std::make_unique<TvxTimer>();
    FTimerInit->SetInterval(cInitMs);
    FTimerInit->OnTimer = [this](TObject*) {
        Guarded(this, u"TimerInitTimer", [&] {
            // Makes the timer fire once; otherwise the list would be rebuilt, and the selection
            // lost, at each interval.
            FTimerInit->SetEnabled(false);
            ShowApplications();
        });
    };
    FTimerInit->SetEnabled(false);
    Setup();
    UILanguage().RegisterComponent(this, false);
}

TFormDesignAppsSelector::~TFormDesignAppsSelector() {
    // The timer goes first, so that no tick can reach a form that is being taken apart.
    FTimerInit.reset();
    UILanguage().UnregisterComponent(this);
}

// Virtual calls made in the base constructor reach only the base versions, so a derived class with
// its own slot must call this again from its constructor. For the AutoCAD variant the first call
// sets slot 1 and the second corrects it to 0. Calling it again is harmless to the timer, which is
// merely enabled once more.
void TFormDesignAppsSelector::Setup() {
    FPreferredIndex = PreferredIndex();
    CheckBoxConfirmation->SetVisible(ShowConfirmation(FType));
    FTimerInit->SetEnabled(true);
}

TInstalledApplicationGetter TFormDesignAppsSelector::ApplicationGetter() const {
    return TInstalledApplicationGetterFactory::CreateAllAppGetter(true, FConference);
}

// lAppPath is overwritten on Cancel too, so use it only when the result is true.
bool TFormDesignAppsSelector::Execute(String& lAppPath) {
    return Guarded(this, u"Execute", false, [&] {
        const bool ok = ShowModal() == mrOk;
        lAppPath = FSelectedAppPath;
        return ok;
    });
}

// A null getter counts as zero applications: the waiting text still gives way to an empty list.
// GetPopulated looks at the list's visibility, so the list is shown only after it has been filled.
void TFormDesignAppsSelector::ShowApplications() {
    TInstalledApplicationGetter getter = ApplicationGetter();
    ListBoxInstalledApplications->BeginUpdate();
    ListBoxInstalledApplications->Clear();
    for (int32_t i = 0, n = getter ? getter->GetApplications() : 0; i < n; ++i) {
        // release() gives up the icon's ownership to the new row. The path travels in the row's
        // tag string, where SaveApplication finds it.
        AddIconCellRow(this, *ListBoxInstalledApplications, getter->GetIcon(i, TIconType::Small).release(),
                       getter->GetCaption(i))
            .SetTagString(getter->GetPath(i));
    }
    ListBoxInstalledApplications->EndUpdate();
    ListBoxInstalledApplications->SetItemIndex(-1);
    ListBoxInstalledApplications->SetVisible(true);
    LabelContent->SetVisible(false);
}

void TFormDesignAppsSelector::ListBoxChange(TObject*) {
    Guarded(this, u"ListBoxInstalledApplicationsChange", [&] {
        const bool chosen = ListBoxInstalledApplications->GetSelected() != nullptr;
        ButtonOK->SetEnabled(chosen);
        ButtonShare->SetEnabled(chosen);
    });
}

// Without a selected row the earlier path stays as it was. The path is stored whether or not the
// choice is to be remembered.
void TFormDesignAppsSelector::SaveApplication() {
    const TListBoxItem* row = ListBoxInstalledApplications->GetSelected();
    if (!row) return;
    FSelectedAppPath = row->GetTagString();
    // The visible caption sits in the icon cell attached to the row; the row's own text is only
    // the fallback.
    const auto* cell = dynamic_cast<const TFrameCommonIconCell*>(row->GetTagObject());
    if (CheckBoxConfirmation->GetIsChecked())
        PreferredApplications().RegisterApp(FPreferredIndex, cell ? cell->GetText() : row->GetText(), FSelectedAppPath);
}

// ---------------------------------------------------------------- the AECM variant

TFormDesignAppsSelectorAEC::TFormDesignAppsSelectorAEC(TComponent* AOwner, TDesignAppSelectorType lType,
                                                       TvxConference* lConference)
    : TFormDesignAppsSelector(AOwner, lType, lConference) {
    SetCaption(Tr(u"Select the AutoCAD\u00ae application you want to share"));
    LabelDesignAppTitle->SetText(Tr(u"Share AutoCAD\u00ae"));
    // Repeats the set-up now that this class's overrides are in force, before the timer has filled
    // the list.
    Setup();
}

TInstalledApplicationGetter TFormDesignAppsSelectorAEC::ApplicationGetter() const {
    return TInstalledApplicationGetterFactory::CreateVirticalSpecificAppGetter(vmAECM, true, FConference);
}

// The getter made here serves for counting and for the single-application case. With three
// applications, say, it goes unused after the count, and the window lists them again through the
// virtual ApplicationGetter.
bool TFormDesignAppsSelectorAEC::Execute(String& lAppPath) {
    return Guarded(this, u"Execute", false, [&] {
        TInstalledApplicationGetter getter = ApplicationGetter();
        const int32_t count = getter ? getter->GetApplications() : 0;
        if (count == 0) {
            // Without a main form no message appears, but the result is still false and lAppPath
            // stays untouched.
            if (TFormMain* main = FormMain())
                main->TaskMessageDlg(itError, Tr(u"Error"), Tr(u"There is no AutoCAD\u00ae application to be shared."),
                                     {Tr(u"OK")}, TvxTaskButtons(), int(TFormPosition::MainFormCenter), nullptr, 0);
            return false;
        }
        if (count == 1) {
            lAppPath = getter->GetPath(0);
            // Slot 0 is the one PreferredIndex returns for this class. The check box is not
            // consulted, since no window is shown.
            PreferredApplications().RegisterApp(0, getter->GetCaption(0), lAppPath);
            return true;
        }
        // The qualified name is needed: a plain Execute would be a virtual call back into this
        // method.
        return TFormDesignAppsSelector::Execute(lAppPath);
    });
}
