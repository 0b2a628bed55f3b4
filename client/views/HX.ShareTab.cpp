/*
 * Builds the content of a share window and holds the steps its life in a tab needs: warning,
 * asking before a stop, and leaving the tab. The form passed in owns the controls, so
 * TShareTabContent only carries pointers that are valid while the form lives. Nothing is
 * remembered here between calls; the user's choice not to be asked again is kept in the settings.
 */
#include "client/views/HX.ShareTab.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr float cWarningHeight = 49;
// A label taller than two lines grows the strip.
constexpr float cWarningLabelLimit = 32;
constexpr int32_t cStopAnswer = 100; // the first custom button

} // namespace

TShareTabContent MakeShareTabContent(TForm& lForm, bool lWrapWarning) {
    TShareTabContent c;
    c.LayoutMain = Make<TvxLayout>(&lForm, &lForm, u"LayoutMain", TAlignLayout::Client);
    c.FrameShareMenus = new TFrameShareMenus(&lForm);
    c.FrameShareMenus->SetAlign(TAlignLayout::Top);
    c.FrameShareMenus->SetParent(c.LayoutMain);

    c.RectangleWarning =
        Make<TvxRectangle>(&lForm, c.LayoutMain, u"RectangleWarning", TAlignLayout::Top, cWarningHeight);
    c.RectangleWarning->SetPosition({0, 40});
    c.RectangleWarning->SetFillColor(0xFFEAF8FF);
    c.RectangleWarning->SetStrokeColor(0xFF60C1FF);
    c.ButtonCloseWarning = Make<TvxButton>(&lForm, c.RectangleWarning, u"ButtonCloseWarning", TAlignLayout::Right);
    c.ButtonCloseWarning->SetText(u"x");
    c.ButtonCloseWarning->SetWidth(30);
    // Captures the strip's pointer by value, because the struct c is gone by the time the button
    // is clicked.
    c.ButtonCloseWarning->OnClick = [strip = c.RectangleWarning](TObject*) { strip->SetVisible(false); };
    c.LabelWarning = Make<TvxLabel>(&lForm, c.RectangleWarning, u"LabelWarning", TAlignLayout::Client);
    c.LabelWarning->GetMargins().SetRect({12, 4, 4, 4});
    if (lWrapWarning) c.LabelWarning->SetWordWrap(true);
    c.RectangleWarning->SetVisible(false);
    return c;
}

bool AnAttendeeIsOnAndroid() {
    if (!HasAttendeeLogic()) return false;
    for (const String& dn : AttendeeLogic()->GetDNs())
        if (AttendeeLogic()->IsOsAndroid(dn)) return true;
    return false;
}

void ShowShareWarning(TvxRectangle& lStrip, TvxLabel& lLabel, const String& lText) {
    lLabel.SetText(lText);
    // The label's height is read after its text is set. Up to 32 the strip keeps 49; above that it
    // is the label plus 17, so a label of 48 gives 65. As 32 + 17 is 49, the height does not jump
    // at the limit.
    lStrip.SetHeight(lLabel.GetHeight() > cWarningLabelLimit ? lLabel.GetHeight() + 17 : cWarningHeight);
    lStrip.SetVisible(!lText.empty());
}

bool ConfirmStopSharing(TForm* lMainForm, const String& lCN, bool lStoreChoice) {
    TXMLHXSettings* settings = GetHXSettings();
    auto* dialog = dynamic_cast<IViewDialog*>(lMainForm);
    // Without settings, or with a main window that cannot show dialogs, the share stops unasked.
    if (!settings || settings->GetStopShareVerification().GetValue() || !dialog) return true;
    bool checked = true;
    const int32_t answer = dialog->TaskMessageDlgWithVerification(
        itConfirmation, Tr(u"Stop Sharing"), Format(Tr(u"Are you sure you want to stop sharing?\r\n%s"), {lCN}),
        Tr(u"Don't ask this again"), checked, {Tr(u"Stop Sharing"), Tr(u"Cancel")}, {},
        int(TFormPosition::MainFormCenter), 0);
    // Cancel or any other answer keeps the share, and the state of the box is then not stored.
    if (answer != cStopAnswer) return false;
    if (lStoreChoice) settings->GetStopShareVerification().SetValue(checked);
    return true;
}

void RemoveShareTab(TForm& lForm, TvxLayout& lContent, TvxClosableTabControl* lControl, TWeak<TvxClosableTabItem>& lTab,
                    const TDelegate<void(TvxClosableTabItem*)>& lOnTabDelete, bool lTellMainWindow) {
    TvxClosableTabItem* tab = lTab.Get();
    // The weak reference is empty once the tab is gone, so a second call does nothing.
    if (!lControl || !tab) return;
    lControl->BeginUpdate();
    if (lOnTabDelete && lTellMainWindow) lOnTabDelete(tab);
    const int index = tab->GetIndex();
    // The content leaves the tab before the tab is deleted; otherwise it would be destroyed along
    // with it.
    lContent.SetParent(&lForm);
    if (index >= 0) lControl->DeleteTabItem(index);
    lTab = nullptr;
    lControl->EndUpdate();
}

void RegisterShareWindowEvents(bool lRegister, std::initializer_list<std::pair<int32_t, TDispatchedEvent>> lEvents) {
    // Unregistering needs the same key and handler pairs that were registered.
    for (const auto& [key, handler] : lEvents)
        if (lRegister)
            EventDispatcher()->RegisterEvent(key, handler, String());
        else
            EventDispatcher()->UnRegisterEvent(key, handler);
}
