/*
 * Builds the settings dialog and two of its pages, general and chat, and carries their values
 * between the controls and the active settings. These pages load their controls when constructed
 * and write them back in Save, which the dialog calls on OK. The dialog stacks six pages in one
 * area and shows the one whose list entry is chosen. OK saves the pages, writes the files and then
 * acts on what changed, so the old history limit and the old language must be captured beforehand.
 * Cancel reloads the settings instead of saving.
 */
#include "contacts/views/LQ.Form.Settings.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Settings.Layout.h"
#include "controls/FMX.vxResizeManager.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.StdCtrls.h"

using namespace lqsettings;

using namespace lqsettingsui;

// ---------------------------------------------------------------- General

TFrameSettingsGeneral::TFrameSettingsGeneral(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameSettingsGeneral");
    // The controls must exist before the guarded block fills them. Registration with the language
    // object comes last and is paired with the unregistration in the destructor.
    BuildControls();
    Guarded(this, u"Create", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // The data object is applied to the whole layout around the check box and the combo box,
        // with value use None; AddLanguages puts in the language value itself.
        ApplyXMLDataObject(*LayoutLanguage, dao->GetLanguageDataObject(), false, TvxXMLValueUse::None);
        AddLanguages();
        SetSettingsData();
    });
    UILanguage().RegisterComponent(this, true);
}

TFrameSettingsGeneral::~TFrameSettingsGeneral() {
    UILanguage().UnregisterComponent(this);
}

// Creates the controls with captions but without stored values, which AddLanguages and
// SetSettingsData supply afterwards. The members are plain pointers because the frame is passed as
// the controls' owner.
void TFrameSettingsGeneral::BuildControls() {
    TVertScrollBox* p = ScrollBoxPanelContent = Content(this, u"ScrollBoxPanelContent");
    Title(this, p, u"LabelTitle", Tr(u"General settings"));
    Section(this, p, u"LabelStartup", Tr(u"Startup"));
    CheckBoxAutoStartup =
        Choice<TvxCheckBox>(this, p, u"CheckBoxAutoStartup", Tr(u"Automatically run on system startup"),
                            Tr(u"Select the checkbox if you want to run Quorvane automatically every time you start "
                               u"your computer."));
    CheckBoxMinimuizeOnStartup = Choice<TvxCheckBox>(
        this, p, u"CheckBoxMinimuizeOnStartup", Tr(u"Minimize to notification area on startup"),
        Tr(u"When you select the checkbox, Quorvane will startup in the notification area (usually in the "
           u"bottom-right corner of your screen.) You can double click or right-click the Quorvane icon in the system "
           u"tray to open Quorvane."));
    CheckBoxXMLLogging = Choice<TvxCheckBox>(this, p, u"CheckBoxXMLLogging", Tr(u"XML Logging"),
                                             Tr(u"This feature is used for troubleshooting purposes by logging all "
                                                u"communications between your computer and Quorvane."));

    Section(this, p, u"LabelProgramUpdates", Tr(u"Program updates"));
    // The shared group name "ProgramUpdate" makes these three exclude one another, while the
    // close-action radios on the same scroll box keep a choice of their own under
    // "AppCloseAction".
    RadioButtonAlwaysNotify =
        Radio(this, p, u"RadioButtonAlwaysNotify", u"ProgramUpdate", Tr(u"Always notify"),
              Tr(u"You will be notified when a new version of Quorvane is available, and you will be given the "
                 u"option to download and install it."));
    RadioButtonDoNotNotify = Radio(this, p, u"RadioButtonDoNotNotify", u"ProgramUpdate", Tr(u"Do not notify"),
                                   Tr(u"You will only be notified about critical updates."));
    RadioButtonAutomaticallyUpdate =
        Radio(this, p, u"RadioButtonAutomaticallyUpdate", u"ProgramUpdate", Tr(u"Automatically update"),
              Tr(u"When a new version of Quorvane is available, it will automatically be downloaded and installed."));
    auto* updates = Make<TvxLayout>(this, p, u"LayoutCheckUpdates", TAlignLayout::Top, 30);
    updates->GetMargins().SetRect({cIndent, 4, 8, 0});
    ButtonCheckUpdates = Make<TvxButton>(this, updates, u"ButtonCheckUpdates", TAlignLayout::Left);
    ButtonCheckUpdates->SetWidth(170);
    ButtonCheckUpdates->SetText(Tr(u"Check for updates now"));
    ButtonCheckUpdates->OnClick = MakeMethod(this, &TFrameSettingsGeneral::ButtonCheckUpdatesClick);

    Section(this, p, u"LabelCloseConfirmation", Tr(u"Close confirmation"));
    Text(this, p, u"LabelCloseConfirmationText", Tr(u"Specify the behavior of clicking the application close button."));
    RadioButtonAsk = Radio(this, p, u"RadioButtonAsk", u"AppCloseAction", Tr(u"Always ask"),
                           Tr(u"When you hit the Close button (the X in the top-right corner), Quorvane will ask you "
                              u"whether you want to exit Quorvane or send Quorvane to the notification area."));
    RadioButtonClose = Radio(this, p, u"RadioButtonClose", u"AppCloseAction", Tr(u"Always close"),
                             Tr(u"When you hit the Close button (the X in the top-right corner), Quorvane will always "
                                u"log out and exit."));
    RadioButtonMinimize = Radio(this, p, u"RadioButtonMinimize", u"AppCloseAction", Tr(u"Always minimize"),
                                Tr(u"When you hit the Close button (the X in the top-right corner), Quorvane will send "
                                   u"itself to the notification area so you can restore it later."));

    Section(this, p, u"LabelHotkey", Tr(u"Hotkey"));
    Text(this, p, u"LabelHotkeyText", Tr(u"Bring Quorvane to the front with this hotkey:"));
    auto* hotKey = Make<TvxLayout>(this, p, u"LayoutHotKey", TAlignLayout::Top, 26);
    hotKey->GetMargins().SetRect({cIndent, 2, 8, 0});
    // The field exchanges its combination as text: SetSettingsData puts the stored text in, and
    // Save reads it back and derives the key code from it.
    EditHotKeyForShowFront = Make<TvxHotKey>(this, hotKey, u"EditHotKeyForShowFront", TAlignLayout::Left);
    EditHotKeyForShowFront->SetWidth(220);
    EditHotKeyForShowFront->SetTextPrompt(Tr(u"None"));
    EditHotKeyForShowFront->GetHint().SetText(
        Tr(u"The hotkey allows you to quickly bring Quorvane to the front or minimize Quorvane to the notification "
           u"area by a single keystroke."));
    EditHotKeyForShowFront->GetHint().SetEnable(true);

    Section(this, p, u"LabelLanguageSection", Tr(u"Language"));
    LayoutLanguage = Make<TvxLayout>(this, p, u"LayoutLanguage", TAlignLayout::Top, 56);
    CheckBoxUseDefaultLanguage = Choice<TvxCheckBox>(
        this, LayoutLanguage, u"CheckBoxUseDefaultLanguage", Tr(u"Use default language"),
        Tr(u"By selecting the checkbox the program will use the language as defined in the settings of OS if it is "
           u"available in the program, otherwise it will use English."));
    // The handler uses ComboBoxLanguage, which is created further down, so nothing may change this
    // box's tick before BuildControls has finished.
    CheckBoxUseDefaultLanguage->OnChange = MakeMethod(this, &TFrameSettingsGeneral::CheckBoxUseDefaultLanguageChange);
    auto* row = Make<TvxLayout>(this, LayoutLanguage, u"LayoutLanguageRow", TAlignLayout::Top, 26);
    row->GetMargins().SetRect({cIndent, 4, 8, 0});
    LabelLanguage = Make<TvxLabel>(this, row, u"LabelLanguage", TAlignLayout::Left);
    LabelLanguage->SetWidth(90);
    LabelLanguage->SetText(Tr(u"Language"));
    ComboBoxLanguage = Make<TvxComboBox>(this, row, u"ComboBoxLanguage", TAlignLayout::Left);
    ComboBoxLanguage->SetWidth(220);
}

// Fills the combo box and selects the language in use. An empty stored language stands for "use
// the default", the same convention that Save writes.
void TFrameSettingsGeneral::AddLanguages() {
    Guarded(this, u"AddLanguages", [&] {
        TLanguage& language = UILanguage();
        ComboBoxLanguage->Clear();
        // An item's position must equal the language's index, because Save passes the chosen
        // position to GetCulture. A language with an empty name therefore still gets its item.
        for (int32_t i = 0; i < language.GetLanguageCount(); ++i) {
            String name = language.GetLanguage(i);
            // Turns "ENGLISH" or "english" into "English". The empty check is needed because
            // substr(1) would start past the end of an empty string.
            if (!name.empty()) name = UpperCase(name.substr(0, 1)) + LowerCase(name.substr(1));
            ComboBoxLanguage->AddItem(name);
        }
        const String stored = GetActiveSettingsDao()->GetLanguage();
        const bool useDefault = stored.empty();
        CheckBoxUseDefaultLanguage->SetIsChecked(useDefault);
        // The system language is the starting point and the fallback. With a system index of 3, a
        // stored culture found at 5 selects 5, while an unknown one gives a negative result and
        // leaves 3 selected.
        int32_t index = language.GetSystemLanguageIndex();
        if (!useDefault) {
            const int32_t found = language.IndexOfCulture(stored);
            if (found >= 0) index = found;
        }
        // Index and enabled state are set after the tick, since changing the tick can run
        // CheckBoxUseDefaultLanguageChange, which sets both as well; the values given here must be
        // the final ones.
        ComboBoxLanguage->SetItemIndex(index);
        ComboBoxLanguage->SetEnabled(!useDefault);
    });
}

void TFrameSettingsGeneral::SetSettingsData() {
    Guarded(this, u"SetSettingsData", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // The autostart choice does not go through the active settings: it is read from the
        // application setting logic here and written back there in Save.
        CheckBoxAutoStartup->SetIsChecked(ApplicationSettingLogic().GetAutoRunAtStartUp());
        CheckBoxMinimuizeOnStartup->SetXMLDataObject(dao->GetMinimizeOnStartupDataObject());
        // The stored value is converted on its way to the tick, and Save converts back with
        // ShowMainWindowAtStartUpOf. The two conversions must stay each other's inverse.
        CheckBoxMinimuizeOnStartup->SetIsChecked(MinimizeBoxTicked(dao->GetMinimizeOnStartup()));
        CheckBoxXMLLogging->SetXMLDataObject(dao->GetXMLLoggingDataObject());
        // The three radios present one setting between them, so they all receive the same data
        // object; the stored number then decides which of them is checked.
        for (TvxRadioButton* r : {RadioButtonAlwaysNotify, RadioButtonDoNotNotify, RadioButtonAutomaticallyUpdate})
            r->SetXMLDataObject(dao->GetProgramUpdateDataObject());
        CheckRadio({RadioButtonAlwaysNotify, RadioButtonDoNotNotify, RadioButtonAutomaticallyUpdate},
                   RadioOfValue(dao->GetProgramUpdate()));
        for (TvxRadioButton* r : {RadioButtonAsk, RadioButtonClose, RadioButtonMinimize})
            r->SetXMLDataObject(dao->GetAppCloseActionDataObject());
        CheckRadio({RadioButtonAsk, RadioButtonClose, RadioButtonMinimize}, RadioOfValue(dao->GetAppCloseAction()));
        EditHotKeyForShowFront->SetHotKeyTextWin(dao->GetHotKeyShowLQ());
        // The text was already set by the line before, so the data object is applied with value
        // use None, as for the language layout.
        ApplyXMLDataObject(*EditHotKeyForShowFront, dao->GetHotKeyShowLQDataObject(), false, TvxXMLValueUse::None);
    });
}

// Copies the controls into the active settings in memory. Writing them to disk is left to
// SaveToXML, which the dialog runs after the pages have saved.
void TFrameSettingsGeneral::Save() {
    Guarded(this, u"Save", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        ApplicationSettingLogic().SetAutoRunAtStartUp(CheckBoxAutoStartup->GetIsChecked());
        dao->SetMinimizeOnStartup(ShowMainWindowAtStartUpOf(CheckBoxMinimuizeOnStartup->GetIsChecked()));
        dao->SetXMLLogging(CheckBoxXMLLogging->GetIsChecked());
        // The update radios are stored in the order "Do not notify" 1, "Always notify" 0, else 2.
        dao->SetProgramUpdate(RadioButtonDoNotNotify->GetIsChecked()    ? 1
                              : RadioButtonAlwaysNotify->GetIsChecked() ? 0
                                                                        : 2);
        // The radios are listed in the same order here as in SetSettingsData. Reordering one list
        // without the other would make a saved choice come back as a different one.
        dao->SetAppCloseAction(ValueOfRadio(CheckedOf({RadioButtonAsk, RadioButtonClose, RadioButtonMinimize})));
        // The hot key works at once: the stored text read back as the controller's key and modifiers.
        dao->SetHotKeyShowLQ(EditHotKeyForShowFront->GetHotKeyTextWin());
        // The low twelve bits hold the key and the higher bits the modifiers. Ctrl+Shift+Q is
        // 0x4000 + 0x2000 + 0x51 = 0x6051, which yields key 0x51, shift true, alt false and ctrl
        // true, in the order the controller's field takes them.
        const THotKeyShortCut shortCut = HotKeyTextWinToShortCut(dao->GetHotKeyShowLQ());
        if (TLQLogic* logic = LQLogic())
            logic->FHotKeyShowLQ = {uint16_t(shortCut & 0x0FFF), (shortCut & scShift) != 0, (shortCut & scAlt) != 0,
                                    (shortCut & scCtrl) != 0};
        // Without a selected item there is no index to look a culture up with, so that case is
        // stored like the default: as an empty language.
        if (CheckBoxUseDefaultLanguage->GetIsChecked() || ComboBoxLanguage->GetItemIndex() < 0) {
            dao->SetLanguage(u"");
        } else {
            const String culture = UILanguage().GetCulture(ComboBoxLanguage->GetItemIndex());
            // An unchanged culture is not written again.
            if (culture != dao->GetLanguage()) dao->SetLanguage(culture);
        }
    });
}

// Called by the dialog on its first paint, before the controls are fitted, and not from the
// constructor.
void TFrameSettingsGeneral::ApplyStyleForLabels() {
    Guarded(this, u"ApplyStyleForLabels", [&] { ApplyLabelStyles(*this); });
}

void TFrameSettingsGeneral::ButtonCheckUpdatesClick(TObject*) {
    Guarded(this, u"ButtonCheckUpdatesClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->DoCheckForUpdates();
    });
}

// Ticking moves the combo box to the system language and locks it. Unticking only unlocks it, so
// the user starts choosing from the system language.
void TFrameSettingsGeneral::CheckBoxUseDefaultLanguageChange(TObject*) {
    Guarded(this, u"CheckBoxUseDefaultLanguageChange", [&] {
        const bool ticked = CheckBoxUseDefaultLanguage->GetIsChecked();
        if (ticked) ComboBoxLanguage->SetItemIndex(UILanguage().GetSystemLanguageIndex());
        ComboBoxLanguage->SetEnabled(!ticked);
    });
}

// ---------------------------------------------------------------- Chat and message

TFrameSettingsMessageChat::TFrameSettingsMessageChat(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameSettingsMessageChat");
    BuildControls();
    Guarded(this, u"Create", [&] {
        // The rich content block is hidden, but its check box still takes part: SetSettingsData
        // binds it and Save stores its state.
        LayoutRichEditor->SetVisible(false);
        SetSettingsData();
        // Changes only which radios can be clicked. The checked one was chosen before, from the
        // effective default type, and is not moved here.
        UpdateControls();
    });
    UILanguage().RegisterComponent(this, true);
}

TFrameSettingsMessageChat::~TFrameSettingsMessageChat() {
    UILanguage().UnregisterComponent(this);
}

void TFrameSettingsMessageChat::BuildControls() {
    TVertScrollBox* p = ScrollBoxContent = Content(this, u"ScrollBoxContent");
    const String typeHint = Tr(u"Specify the default message type you prefer, either Chat or Message. Among other "
                               u"things, this affects the type of message that is created when you double click a "
                               u"contact.");
    Title(this, p, u"LabelTitle", Tr(u"Chat and Message settings"));
    Section(this, p, u"LabelGeneral", Tr(u"General"));
    TvxLabel* action =
        Text(this, p, u"LabelDefaultAction",
             Tr(u"Specify the default  action  when you  double click  on a contact in the contact list."), 36);
    action->GetHint().SetText(typeHint);
    action->GetHint().SetEnable(true);
    // The group "DoubleClickAction" holds three radios. GetDefaultMessageType and
    // SetDefaultMessageType list them in this same order, and a new choice has to be added to both
    // lists.
    RadioButtonMessage = Radio(this, p, u"RadioButtonMessage", u"DoubleClickAction", Tr(u"Send Message"));
    RadioButtonChat = Radio(this, p, u"RadioButtonChat", u"DoubleClickAction", Tr(u"Start Chat"));
    RadioButtonAudioVideoMeeting =
        Radio(this, p, u"RadioButtonAudioVideoMeeting", u"DoubleClickAction", Tr(u"Invite to My Meeting Room"));

    Section(this, p, u"LabelChats", Tr(u"Chats"));
    const String nudgeHint =
        Tr(u"Nudges allow other people in a chat to shake your chat window to grab your attention.");
    CheckBoxAllowNudge =
        Choice<TvxCheckBox>(this, p, u"CheckBoxAllowNudge", Tr(u"Allow me to send and receive nudge"), nudgeHint);

    Section(this, p, u"LabelMessages", Tr(u"Messages"));
    auto* row = Make<TvxLayout>(this, p, u"LayoutHistoryLimit", TAlignLayout::Top, 26);
    row->GetMargins().SetRect({cIndent, 2, 8, 0});
    TvxLabel* limit = Make<TvxLabel>(this, row, u"LabelHistoryLimit", TAlignLayout::Left);
    limit->SetWidth(90);
    limit->SetText(Tr(u"History limit"));
    limit->GetHint().SetText(Tr(u"Messages WILL (when \"Auto Delete\" checked), or WILL NOT (when \"Auto "
                                u"Delete\"unchecked) be deleted when history limit exceeded."));
    limit->GetHint().SetEnable(true);
    ComboBoxHistoryLimit = Make<TvxComboBox>(this, row, u"ComboBoxHistoryLimit", TAlignLayout::Left);
    ComboBoxHistoryLimit->SetWidth(220);
    // Only the position of an item is used to find its limit, never its text, so the captions can
    // be translated freely. Their order must match what HistoryLimitOfItem and HistoryLimitItemOf
    // expect.
    for (const String& item : HistoryLimitItems())
        ComboBoxHistoryLimit->AddItem(Tr(item));

    LayoutRichEditor = Make<TvxLayout>(this, p, u"LayoutRichEditor", TAlignLayout::Top, 52);
    Text(this, LayoutRichEditor, u"LabelRichEditor",
         Tr(u"Specify if pictures and hyperlinks are allowed in messages."));
    CheckBoxUseRichEditor = Choice<TvxCheckBox>(this, LayoutRichEditor, u"CheckBoxUseRichEditor",
                                                Tr(u"Allow rich content in message body."), nudgeHint);
}

void TFrameSettingsMessageChat::SetSettingsData() {
    Guarded(this, u"SetSettingsData", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // Loads the effective default type, whereas Save stores whichever radio is checked at that
        // moment.
        SetDefaultMessageType(int32_t(dao->GetEffectiveDefaultMessageType()));
        CheckBoxAllowNudge->SetXMLDataObject(dao->GetAllowNudgesDataObject());
        ComboBoxHistoryLimit->SetXMLDataObject(dao->GetPopupMessageMaxCountDataObject());
        SetPopupMessageLimit(dao->GetPopupMessageMaxCount());
        CheckBoxUseRichEditor->SetXMLDataObject(dao->GetUseRichEditorDataObject());
    });
}

// Reads the number from the checked radio, reversing SetDefaultMessageType; Save stores the result
// unchanged.
int32_t TFrameSettingsMessageChat::GetDefaultMessageType() const {
    return Guarded(this, u"GetDefaultMessageType", 0, [&] {
        return ValueOfRadio(CheckedOf({RadioButtonMessage, RadioButtonChat, RadioButtonAudioVideoMeeting}));
    });
}

void TFrameSettingsMessageChat::SetDefaultMessageType(int32_t lType) {
    Guarded(this, u"SetDefaultMessageType", [&] {
        CheckRadio({RadioButtonMessage, RadioButtonChat, RadioButtonAudioVideoMeeting}, RadioOfValue(lType));
    });
}

// Converts the selected position back into a message limit, the reverse of SetPopupMessageLimit.
int32_t TFrameSettingsMessageChat::GetPopupMessageLimit() const {
    return Guarded(this, u"GetPopupMessageLimit", 100,
                   [&] { return HistoryLimitOfItem(ComboBoxHistoryLimit->GetItemIndex()); });
}

void TFrameSettingsMessageChat::SetPopupMessageLimit(int32_t lValue) {
    Guarded(this, u"SetPopupMessageLimit", [&] { ComboBoxHistoryLimit->SetItemIndex(HistoryLimitItemOf(lValue)); });
}

// Each way of contacting someone can be disallowed separately, so a radio is enabled by its own
// permission and the others are unaffected.
void TFrameSettingsMessageChat::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        RadioButtonMessage->SetEnabled(dao->GetAllowPopups());
        RadioButtonChat->SetEnabled(dao->GetAllowTextChats());
        RadioButtonAudioVideoMeeting->SetEnabled(dao->GetAllowConferenceMeetings());
    });
}

// Type and limit go through the getters, which translate radio and item positions into the stored
// numbers; the two check boxes are stored as they are.
void TFrameSettingsMessageChat::Save() {
    Guarded(this, u"Save", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        dao->SetDefaultMessageType(GetDefaultMessageType());
        dao->SetAllowNudges(CheckBoxAllowNudge->GetIsChecked());
        dao->SetPopupMessageMaxCount(GetPopupMessageLimit());
        dao->SetUseRichEditor(CheckBoxUseRichEditor->GetIsChecked());
    });
}

// ---------------------------------------------------------------- the dialog

TFormSettings::TFormSettings(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormSettings");
    SetCaption(Tr(u"Settings"));
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetClientWidth(730);
    SetClientHeight(650);
    Guarded(this, u"Create", [&] {
        // Made before the controls because PaintRects needs it on the first paint; if it is
        // missing there, the fitting is skipped.
        FResizeManager = std::make_unique<TvxResizeManager>();
        BuildControls();
        InitializeListBox();
        // Remembered before the user can edit anything, so that OK can tell whether the language
        // was changed.
        FPreviousLanguage = GetActiveSettingsDao()->GetLanguage();
    });
    UILanguage().RegisterComponent(this, true);
    OnPaint = MakeMethod(this, &TFormSettings::PaintRects);
}

TFormSettings::~TFormSettings() {
    UILanguage().UnregisterComponent(this);
}

// Does the one-time layout on the first paint; later paints return at once.
void TFormSettings::PaintRects(TObject*, TCanvas*, const TRectF&) {
    Guarded(this, u"PaintRects", [&] {
        if (FFirstResizeDone || !FResizeManager) return;
        // Set before the work starts, so a repaint caused by the layout below cannot begin it a
        // second time.
        FFirstResizeDone = true;
        // The hidden pages are laid out at the page area's size too, so that their designed bounds (and the
        // width their wrapped texts measure in) are those they show with.
        for (TSettingsTabState s : {stsGeneral, stsAccount, stsMessageChat, stsState, stsPriority, stsConnection})
            if (TControl* page = GetPage(s)) {
                // The Connection page is left out of this loop when it has no list entry, because
                // GetPage then answers null.
                if (auto* area = page->GetParentControl()) page->SetSize(area->GetWidth(), area->GetHeight());
                page->Realign();
            }
        // The order matters: the pages get their real sizes first, then the manager takes in the
        // controls, then the label styles are applied, and Execute comes last so that it works on
        // the finished state.
        FResizeManager->SetFMXObjInitialMemory(this);
        // The pages' rows sit in scroll boxes made at run time: they count for the fitting.
        FResizeManager->ForceToMarkAsResizeTarget(this);
        FrameSettingsGeneral->ApplyStyleForLabels();
        FrameSettingsState->ApplyStyleForLabels();
        FrameSettingsPriority->ApplyStyleForLabels();
        FResizeManager->Execute(this);
    });
}

// Creates footer, list and pages. The pages are owned by the form and parented to the white
// rectangle, so the raw pointers must not be deleted by hand.
void TFormSettings::BuildControls() {
    auto* footer = Make<TvxLayout>(this, this, u"Frame2ButtonsFooter", TAlignLayout::Bottom, 48);
    footer->GetPadding().SetRect({16, 10, 16, 10});
    ButtonCancel = Make<TvxButton>(this, footer, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetWidth(100);
    ButtonCancel->SetText(Tr(u"Cancel"));
    ButtonCancel->OnClick = MakeMethod(this, &TFormSettings::Frame2ButtonsFooterButtonCancelClick);
    ButtonOK = Make<TvxButton>(this, footer, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(100);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->SetText(Tr(u"OK"));
    ButtonOK->OnClick = MakeMethod(this, &TFormSettings::Frame2ButtonsFooterButtonOKClick);
    SetActiveControl(ButtonOK);

    auto* list = Make<TvxRectangle>(this, this, u"RectangleSettingItems", TAlignLayout::Left);
    list->SetWidth(198);
    list->SetFillColor(0xFFF3F3F3);
    // Colours are written as alpha, red, green, blue. A zero alpha leaves the outline invisible,
    // while 0xFFF3F3F3 above is an opaque light grey.
    list->SetStrokeColor(0x00000000);
    ListBoxSettingItems = Make<TvxColoredListBox>(this, list, u"ListBoxSettingItems", TAlignLayout::Client);
    ListBoxSettingItems->SetItemHeight(31);

    // Takes what the other two areas leave: from a client area of 730 by 650, the list's 198 and
    // the footer's 48 leave 532 by 602 for the pages.
    auto* back = Make<TvxRectangle>(this, this, u"RectanglePages", TAlignLayout::Client);
    back->SetFillColor(TAlphaColors::White);
    back->SetStrokeColor(0x00000000);
    // All six pages fill the same rectangle and would cover one another, so SetCurrentTabState has
    // to keep just the chosen one visible.
    FrameSettingsGeneral = new TFrameSettingsGeneral(this);
    FrameSettingsGeneral->SetAlign(TAlignLayout::Client);
    FrameSettingsGeneral->SetParent(back);
    FrameSettingsAccount = new TFrameSettingsAccount(this);
    FrameSettingsAccount->SetAlign(TAlignLayout::Client);
    FrameSettingsAccount->SetParent(back);
    FrameSettingsMessageChat = new TFrameSettingsMessageChat(this);
    FrameSettingsMessageChat->SetAlign(TAlignLayout::Client);
    FrameSettingsMessageChat->SetParent(back);
    FrameSettingsState = new TFrameSettingsState(this);
    FrameSettingsState->SetAlign(TAlignLayout::Client);
    FrameSettingsState->SetParent(back);
    FrameSettingsPriority = new TFrameSettingsPriority(this);
    FrameSettingsPriority->SetAlign(TAlignLayout::Client);
    FrameSettingsPriority->SetParent(back);
    // Created even when the user gets no Connection entry. In that case the page stays hidden and
    // is neither listed nor saved.
    FrameSettingsConnection = new TFrameSettingsConnection(this);
    FrameSettingsConnection->SetAlign(TAlignLayout::Client);
    FrameSettingsConnection->SetParent(back);
}

void TFormSettings::InitializeListBox() {
    Guarded(this, u"InitializeListBox", [&] {
        // Adds one list entry. The tag carries the page's state value, which is how OnChange finds
        // the page without depending on the entry's position.
        const auto add = [&](const char16_t* lName, const char16_t* lCaption, TSettingsTabState lState) {
            auto* item = new TvxColoredListBoxItem(this);
            item->SetName(lName);
            item->SetText(Tr(lCaption));
            item->SetStyleLookup(u"vxColoredListBoxItemStyle");
            item->SetHeight(31);
            item->SetTag(lState);
            item->SetParent(ListBoxSettingItems);
            return item;
        };
        // Only the pages built so far; the others' entries come with them.
        FItemGeneral = add(u"ItemGeneral", u"General", stsGeneral);
        FItemAccount = add(u"ItemAccount", u"Account", stsAccount);
        FItemMessageChat = add(u"ItemMessageChat", u"Chat & Message", stsMessageChat);
        FItemState = add(u"ItemState", u"State", stsState);
        FItemPriority = add(u"ItemPriority", u"Priority", stsPriority);
        // A service that fixes the connection settings leaves the user no Connection page.
        if (!GetActiveSettingsDao()->GetCustomBlockConnectionSettings())
            FItemConnection = add(u"ItemConnection", u"Connection", stsConnection);
        // Hidden explicitly because, without a Connection entry, GetPage answers null for this
        // page and SetCurrentTabState would never hide it.
        FrameSettingsConnection->SetVisible(false);
        // Choosing an entry, by mouse or keys, shows its page.
        ListBoxSettingItems->OnChange = [this](TObject*) {
            // The list may have no selection, in which case the current page stays as it is.
            if (const TListBoxItem* chosen = ListBoxSettingItems->GetSelected())
                ItemClick(TSettingsTabState(chosen->GetTag()));
        };
    });
}

// Can answer null, for an unknown state or for Connection when its entry was not created, so
// callers must check the result.
TvxColoredListBoxItem* TFormSettings::GetItem(TSettingsTabState lState) const {
    switch (lState) {
    case stsGeneral:
        return FItemGeneral;
    case stsAccount:
        return FItemAccount;
    case stsMessageChat:
        return FItemMessageChat;
    case stsState:
        return FItemState;
    case stsPriority:
        return FItemPriority;
    case stsConnection:
        return FItemConnection;
    default:
        return nullptr;
    }
}

TControl* TFormSettings::GetPage(TSettingsTabState lState) const {
    switch (lState) {
    case stsGeneral:
        return FrameSettingsGeneral;
    case stsAccount:
        return FrameSettingsAccount;
    case stsMessageChat:
        return FrameSettingsMessageChat;
    case stsState:
        return FrameSettingsState;
    case stsPriority:
        return FrameSettingsPriority;
    case stsConnection:
        // The presence of the list entry decides whether the page counts, although the frame
        // itself exists either way. Loops over the states thereby skip a Connection page the user
        // may not see.
        return FItemConnection ? FrameSettingsConnection : nullptr;
    default:
        return nullptr;
    }
}

// The switch only chooses the name under which the guarded block runs; every state then takes the
// same path, and General is the name used for states not listed.
void TFormSettings::ItemClick(TSettingsTabState lState) {
    const char16_t* name = u"ItemGeneralClick";
    switch (lState) {
    case stsAccount:
        name = u"ItemAccountClick";
        break;
    case stsMessageChat:
        name = u"ItemMessageChatClick";
        break;
    case stsState:
        name = u"ItemStateClick";
        break;
    case stsPriority:
        name = u"ItemPriorityClick";
        break;
    case stsConnection:
        name = u"ItemConnectionClick";
        break;
    default:
        break;
    }
    Guarded(this, name, [&] {
        SetCurrentTabState(lState);
        // The Connection page is fitted again each time it is chosen. Before the first paint this
        // is skipped, since PaintRects will fit the whole dialog anyway.
        if (lState == stsConnection && FFirstResizeDone) FResizeManager->Execute(FrameSettingsConnection);
    });
}

void TFormSettings::SetCurrentTabState(TSettingsTabState lValue) {
    Guarded(this, u"SetCurrentTabState", [&] {
        // Ends the loop between list and page: selecting the entry below can fire OnChange, which
        // comes back here through ItemClick with the same state. The field must therefore be
        // assigned before the list is touched.
        if (lValue == FCurrentTabState) return;
        FCurrentTabState = lValue;
        for (TSettingsTabState s : {stsGeneral, stsAccount, stsMessageChat, stsState, stsPriority, stsConnection})
            if (TControl* page = GetPage(s)) page->SetVisible(s == lValue);
        // Keeps the list in step when the page was chosen from code, as ShowSettingsModal does.
        if (TvxColoredListBoxItem* item = GetItem(lValue)) ListBoxSettingItems->SetItemIndex(item->GetIndex());
    });
}

// The page is selected first because ShowModal does not return until OK or Cancel sets the modal
// result.
void TFormSettings::ShowSettingsModal(TSettingsTabState lState) {
    Guarded(this, u"ShowSettingsModal", [&] {
        SetCurrentTabState(lState);
        ShowModal();
    });
}

// Gathers the pages' values in memory without writing a file. The account page also reports
// whether its data changed, which the OK handler uses to decide about sending it.
void TFormSettings::SetDataToActiveSettings() {
    Guarded(this, u"SetDataToActiveSettings", [&] {
        FrameSettingsGeneral->Save();
        FChangedAccountData = FrameSettingsAccount->Save();
        FrameSettingsMessageChat->Save();
        FrameSettingsState->Save();
        FrameSettingsPriority->Save();
        // Where the service fixes the connection settings there is no entry, and the page's
        // controls must not overwrite those settings.
        if (FItemConnection) FrameSettingsConnection->Save();
    });
}

// Writes the settings files. The dialog's size and position are put into the active settings first
// so that the save below includes them.
void TFormSettings::SaveToXML() {
    Guarded(this, u"SaveToXML", [&] {
        TXMLLQSettings* active = nullptr;
        if (TXMLLQSettingsData* settings = GetLQSettingsFiles().Settings) active = settings->GetActiveSettings();
        if (active) {
            active->GetSettingsFormHeight().SetValue(int32_t(GetHeight()));
            active->GetSettingsFormWidth().SetValue(int32_t(GetWidth()));
            active->GetSettingsFormLeft().SetValue(GetLeft());
            active->GetSettingsFormTop().SetValue(GetTop());
        }
        TLQLogic* logic = LQLogic();
        // Without the logic object nothing is written to disk, though the bounds have already been
        // put into the active settings.
        if (!logic) return;
        if (logic->FViewMain) logic->FViewMain->UpdateMessageControls();
        if (TXMLLQSettingsData* settings = logic->GetLQSettingsData()) settings->Save();
        if (TXMLCommonSettingsData* common = logic->GetCommonSettingsData()) common->Save();
    });
}

void TFormSettings::Frame2ButtonsFooterButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        // Must be read before the pages save. If the limit goes from 500 to 100, reading it
        // afterwards would compare 100 with 100 and the message list would not be reloaded.
        const int32_t oldLimit = GetActiveSettingsDao()->GetPopupMessageMaxCount();
        SetDataToActiveSettings();
        SaveToXML();
        // A lower limit prunes the stored messages, which the lists then no longer show.
        if (HistoryLimitLowered(oldLimit, GetActiveSettingsDao()->GetPopupMessageMaxCount()))
            if (TLQLogic* logic = LQLogic(); logic && logic->FViewMessages)
                logic->FViewMessages->LoadMessages(MyAccountLogic().GetLoginID());
        // Only a changed account record goes to the service.
        if (FChangedAccountData) {
            // Sending needs both a session object and a session ID that is not empty; the local
            // settings have been saved by this point in either case.
            if (TAPSSession* session = GetAPSSession(); session && !APSSessionID.empty())
                session->SetAccount(GetLQAccountData());
            FChangedAccountData = false;
        }
        const String language = GetActiveSettingsDao()->GetLanguage();
        // Compares the stored texts, so going from the default, stored as empty, to an explicit
        // language counts as a change even if both mean the same language.
        if (language != FPreviousLanguage)
            if (TLQLogic* logic = LQLogic()) logic->UpdateLanguage(language);
        // Set last, because it ends ShowModal and closes the dialog.
        SetModalResult(mrOk);
    });
}

// Calls none of the pages' Save methods. The logic reloads the settings before the dialog closes,
// and without a logic object the dialog simply closes.
void TFormSettings::Frame2ButtonsFooterButtonCancelClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonCancelClick", [&] {
        if (TLQLogic* logic = LQLogic()) logic->ReloadLQSettings();
        SetModalResult(mrCancel);
    });
}
