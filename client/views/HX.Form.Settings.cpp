/*
 * Builds the client's settings window in code, fills its controls from the stored settings and
 * writes them back when the user confirms. The constructor builds the pages, drops those the
 * meeting does not offer and loads the values; ShowSettings then reloads, runs the window modally
 * and saves on OK. Audio, video and share controls also act on devices or the engine while the
 * window is open. Two marks keep program changes apart from user input: ByCode with SetByCode on
 * single controls, and FIsChangedBySelf around the form's own audio notification.
 */
#include "client/views/HX.Form.Settings.h"

#include <filesystem>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Devices.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.PreferredApplication.h"
#include "client/views/HX.DeviceChoice.h"
#include "client/views/HX.Form.DesignAppsSelector.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.VideoDeviceConfiguration.h"
#include "client/views/HX.Frame.Build.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/vxCommonSystem.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxDialogKeys.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/vxCommonDPI.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/fmx/FMX.Dialogs.h"

namespace {

// Delay between picking an audio device and switching to it. A further pick restarts the wait:
// picks at 0, 60 and 120 ms lead to one switch, at about 220 ms.
constexpr uint32_t cDeviceChangeMs = 100;
// Wait after the last slider movement before the new volume is reported, so a long drag gives one
// report. The mixer device itself is set at once in TrackBarVolumeChange.
constexpr uint32_t cVolumeReportMs = 500;
// Bits of FVolumeBits, one per slider, so that one timer can serve both. Moving both sliders
// within the wait gives 1 | 2 = 3.
constexpr int32_t cVolumeBitSpeaker = 1, cVolumeBitMicrophone = 2;
// These values enter the fixed group heights further down: a check box takes 24 plus its top
// margin of 2, so 26, and a row takes 24 plus 4, so 28. After a change here those heights have to
// be added up again.
constexpr float cRowHeight = 24, cPageLeft = 20, cLabelWidth = 130;
constexpr const char16_t* cOther = u"Other...";

// Null while there is no conference data module, so callers test the pointer before they pass a
// share setting on.
TvxConference* Engine() {
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

// Gives an empty string when there is no attendee logic. The user-specific device calls below take
// this value as their first argument.
String MyDN() {
    return HasAttendeeLogic() ? AttendeeLogic()->GetMyDN() : String();
}

// Turns missing client settings into an exception, so callers can use the reference without a
// test. They run inside Guarded; code that must also work without settings, such as
// UpdateVideoDeviceList, asks GetHXSettings directly.
TXMLHXSettings& HX() {
    TXMLHXSettings* s = GetHXSettings();
    if (!s) throw Exception(u"No client settings");
    return *s;
}

// The same contract as HX, for the settings object that holds the language and the proxy values.
TXMLCommonSettings& Common() {
    TXMLCommonSettings* s = GetCommonSettings();
    if (!s) throw Exception(u"No common settings");
    return *s;
}

TXMLAudioDeviceData& AudioData() {
    return *Settings().GetAudioDeviceData();
}

// Explicit binding: the value shown, the control enabled unless the setting is read-only.
void Explicit(TvxCheckBox* lBox, const TvxXMLBoolean& lSetting, bool lShown) {
    // Marked as a change by code, so the box's handler can tell loading from a click. The shown
    // value is passed apart from the setting because some boxes show its negation.
    ByCode(lBox, [&] { lBox->SetIsChecked(lShown); });
    lBox->SetEnabled(!lSetting.GetReadOnly());
}

// Value-object binding: the read-only rule of the setting, then its value.
void Bound(TvxCheckBox* lBox, TvxXMLBoolean& lSetting) {
    const TBoundControlState state = BoundControlState(lSetting.GetReadOnly(), lSetting.GetShowVisible() ? 1 : 0);
    // Visibility is touched only when the rule asks for it. Bound runs after RemoveUnofferedPages
    // has hidden some boxes, and otherwise leaves their state alone.
    if (state.SetVisible) lBox->SetVisible(state.Visible);
    lBox->SetEnabled(state.Enabled);
    ByCode(lBox, [&] { lBox->SetIsChecked(lSetting.GetValue()); });
}

void BoundHotKey(TvxHotKey* lEdit, TvxXMLString& lSetting) {
    // No by-code mark is needed: the hotkey edits get no change handler in this form, and their
    // text is read back in UpdateSettingsValue.
    lEdit->SetHotKeyTextWin(lSetting.GetValue());
    lEdit->SetEnabled(!lSetting.GetReadOnly());
}

void SetHint(TControl* lControl, const String& lHint) {
    // Finds the hint through the control's real type. Check boxes and labels are served; a control
    // of another type is passed over without an error, so its hint would not appear.
    if (auto* box = dynamic_cast<TvxCheckBox*>(lControl)) {
        box->GetHint().SetText(lHint);
        box->GetHint().SetEnable(true);
    } else if (auto* label = dynamic_cast<TvxLabel*>(lControl)) {
        label->GetHint().SetText(lHint);
        label->GetHint().SetEnable(true);
    }
}

// A bold line that takes 36 units of its parent: 26 high plus a top margin of 10. The name may be
// null, as in the speaker and microphone groups.
TvxLabel* Heading(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText) {
    auto* l = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, 26);
    l->SetText(lText);
    TFont f;
    f.Style = TFontStyles{fsBold};
    l->SetFont(f);
    l->GetMargins().SetRect({0, 10, 0, 0});
    return l;
}

TvxCheckBox* Check(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                   const String& lHint = {}) {
    auto* c = Make<TvxCheckBox>(lOwner, lParent, lName, TAlignLayout::Top, cRowHeight);
    c->SetText(lText);
    c->GetMargins().SetRect({cPageLeft, 2, 8, 0});
    // With an empty hint SetHint is not called, so no blank hint gets enabled.
    if (!lHint.empty()) SetHint(c, lHint);
    return c;
}

TvxLabel* Text(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText, float lHeight) {
    auto* l = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    l->SetText(lText);
    // The label wraps within the height given by the caller and is not resized here, so longer
    // texts need a larger number: 34 for the push-to-talk explanation, 20 for one-line texts.
    l->SetWordWrap(true);
    l->GetMargins().SetRect({cPageLeft, 2, 8, 0});
    return l;
}

// A row: a caption on the left and the control filling the rest.
TvxLayout* Row(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, float lHeight = cRowHeight) {
    auto* r = Make<TvxLayout>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    r->GetMargins().SetRect({cPageLeft, 4, 8, 0});
    return r;
}

TvxLabel* RowCaption(TComponent* lOwner, TvxLayout* lRow, const char16_t* lName, const String& lText,
                     const String& lHint = {}) {
    auto* l = Make<TvxLabel>(lOwner, lRow, lName, TAlignLayout::Left);
    // Fixed width, so that the client-aligned control of the row gets what remains. Some callers
    // set another width afterwards, such as 190 on the hotkey page or 90 for the proxy fields.
    l->SetWidth(cLabelWidth);
    l->SetText(lText);
    if (!lHint.empty()) SetHint(l, lHint);
    return l;
}

// Client alignment takes the space left by the row's other children, so captions and buttons can
// share the row without positions being computed.
template <class T> T* RowControl(TComponent* lOwner, TvxLayout* lRow, const char16_t* lName) {
    return Make<T>(lOwner, lRow, lName, TAlignLayout::Client);
}

} // namespace

// One notification sound: its box, layout and list, and the list's entries.
struct TFormSettings::TSoundControls {
    // Goes into the method names given to Guarded for this sound, for example
    // ButtonNotifySoundJoinPlayClick and NotifySelectJoinOther.
    const char16_t* Name;
    // Position in FSounds. The notification to SelectOtherSound carries this number instead of a
    // pointer, so the receiver can check it against the array.
    int32_t Index = 0;
    TvxCheckBox* Box = nullptr;
    TvxLayout* Layout = nullptr;
    TvxComboBox* List = nullptr;
    // Enabled and File point into the client settings and are not owned here, while Sounds belongs
    // to this struct. They are null until LoadNotifyPage runs, and UpdateSettingsValue uses them
    // without a test.
    TvxXMLBoolean* Enabled = nullptr;
    TvxXMLString* File = nullptr;
    std::unique_ptr<TNotifySoundList> Sounds;
    // Rebuilds the visible list from Sounds. Clearing drops the selection together with the items,
    // so callers follow this with Select.
    void Refill() {
        ByCode(List, [&] {
            List->Clear();
            for (const String& s : Sounds->GetItems())
                List->AddItem(s);
        });
    }
    // Marked as by code, so that SoundListChange does not take a restored selection for a new
    // choice and ask for a file or move the previous index.
    void Select(int32_t lIndex) {
        ByCode(List, [&] { List->SetItemIndex(lIndex); });
    }
};

// ---------------------------------------------------------------- construction

TFormSettings::TFormSettings(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormSettings");
    CloseOnEscape(*this);
    SetCaption(Tr(u"Settings"));
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(686);
    SetClientHeight(631);
    // Has to come first: the language list, the page removal and the loading steps below use
    // control fields that BuildWindow fills.
    BuildWindow();
    // Makes a one-shot timer, created stopped. It stops itself before calling lFire, so one start
    // gives one call even if that call takes longer than the interval.
    const auto timer = [&](uint32_t lMs, std::function<void()> lFire) {
        auto t = std::make_unique<TvxTimer>();
        t->SetEnabled(false);
        t->SetInterval(lMs);
        // The handler refers to its own timer through a plain pointer. That holds after the
        // unique_ptr is returned, because the timer object keeps its address, and the handler dies
        // with the timer.
        TvxTimer* raw = t.get();
        t->OnTimer = [raw, lFire = std::move(lFire)](TObject*) {
            raw->SetEnabled(false);
            lFire();
        };
        return t;
    };
    FTimerPlayDevice = timer(cDeviceChangeMs, [this] { ChangePlayDevice(); });
    FTimerRecordDevice = timer(cDeviceChangeMs, [this] { ChangeRecordDevice(); });
    // Its handler, TimerVolumeUpdateTimer, does the stopping itself, so this timer is set up
    // without the helper.
    FTimerVolumeUpdate = std::make_unique<TvxTimer>();
    FTimerVolumeUpdate->SetEnabled(false);
    FTimerVolumeUpdate->SetInterval(cVolumeReportMs);
    FTimerVolumeUpdate->OnTimer = MakeMethod(this, &TFormSettings::TimerVolumeUpdateTimer);
    Guarded(this, u"FormCreate", [&] {
        // FAllowLanguageChange must still be false at this point, or the list would stay empty.
        // Setting it afterwards also lets CheckBoxLanguageDefaultChange start to react.
        FillLanguageComboBox();
        FAllowLanguageChange = true;
        // A read-only language locks the whole group. Later refills work out the caption and the
        // list from the same rule; the layout and the default box are locked here and nowhere
        // else.
        if (Common().GetLanguage().GetReadOnly())
            for (TControl* c : std::initializer_list<TControl*>{LayoutGeneralLanguage, CheckBoxLanguageDefault,
                                                                LabelLanguages, ComboBoxLanguage})
                c->SetEnabled(false);
        RemoveUnofferedPages();
        UpdateSettings();
        UpdateMessages();
    });
    RegisterGdiPlusEditTextControls(
        {EditProxyAddress, EditProxyPort, EditProxyUser, EditProxyPassword, EditAutoConfigUrl});
    // Paired with UnregisterComponent in the destructor; the registration must not outlast the
    // form it points to.
    UILanguage().RegisterComponent(this, false);
}

// True between the user's pick and the start of the delayed switch. The timer stops before the
// switch itself, so false does not mean that the device call has returned.
bool TFormSettings::IsDeviceChangePending() const {
    return FTimerPlayDevice->GetEnabled() || FTimerRecordDevice->GetEnabled();
}

TFormSettings::~TFormSettings() {
    Guarded(this, u"FormDestroy", [&] {
        // A timer firing during destruction would call into controls that are going away. The
        // queued file choice is removed below for the same reason: its callback is bound to this
        // form.
        for (TvxTimer* t : {FTimerPlayDevice.get(), FTimerRecordDevice.get(), FTimerVolumeUpdate.get()})
            t->SetEnabled(false);
        TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormSettings::SelectOtherSound));
    });
    UILanguage().UnregisterComponent(this);
}

// Adds the tab for one kind and returns its scroll box, the parent for that page's controls.
// Caption and name come from cSettingsPages. The page builders use the result as a parent straight
// away, so a kind they pass has to have an entry there.
TScrollBox* TFormSettings::BuildPage(TSettingsTabKind lKind) {
    for (const TSettingsPage& page : cSettingsPages) {
        if (page.Kind != lKind) continue;
        TTabItem* tab = TabControlOptions->AddTab(Tr(page.Caption));
        tab->SetName(String(u"TabItem") + page.Name);
        // SelectPage finds the tab by kind through this array, so the order in which the pages are
        // built does not matter to it.
        FTabs[lKind] = tab;
        auto* box = Make<TVertScrollBox>(this, tab, (String(u"ScrollBox") + page.Name).c_str(), TAlignLayout::Client);
        return box;
    }
    return nullptr;
}

void TFormSettings::BuildWindow() {
    auto* back = Make<TvxRectangle>(this, this, u"RectangleBack", TAlignLayout::Client);
    back->SetFillColor(0xFFFFFFFF);
    back->SetStrokeColor(0x00000000);
    auto* buttons = Make<TvxLayout>(this, back, u"LayoutButton", TAlignLayout::Bottom, 48);
    buttons->GetPadding().SetRect({10, 10, 10, 10});
    const auto button = [&](const char16_t* lName, const String& lText, TModalResult lResult, float lWidth) {
        auto* b = Make<TvxButton>(this, buttons, lName, TAlignLayout::Right);
        b->SetWidth(lWidth);
        b->SetText(lText);
        b->ModalResult = lResult;
        b->GetMargins().SetLeft(8);
        return b;
    };
    ButtonCancel = button(u"ButtonCancel", Tr(u"Cancel"), mrCancel, 90);
    ButtonOK = button(u"ButtonOK", Tr(u"OK"), mrOk, 90);
    // Has the same modal result and handler as OK, so ShowSettings treats both as a confirmation.
    // Initialize decides which of them is visible for the page that was asked for.
    ButtonSaveConnect = button(u"ButtonSaveConnect", Tr(u"Save and Connect"), mrOk, 130);
    ButtonSaveConnect->SetVisible(false);
    ButtonOK->OnClick = MakeMethod(this, &TFormSettings::ButtonOKClick);
    ButtonSaveConnect->OnClick = MakeMethod(this, &TFormSettings::ButtonOKClick);
    ButtonCancel->OnClick = MakeMethod(this, &TFormSettings::ButtonCancelClick);

    auto* panel = Make<TvxRectangle>(this, back, u"PanelListBox", TAlignLayout::Left);
    panel->SetWidth(170);
    panel->SetFillColor(0xFFF3F3F3);
    panel->SetStrokeColor(0x00000000);
    ListBoxTabs = Make<TvxColoredListBox>(this, panel, u"ListBoxTabs", TAlignLayout::Client);
    ListBoxTabs->GetMargins().SetRect({6, 6, 6, 6});

    auto* right = Make<TvxLayout>(this, back, u"LayoutRight", TAlignLayout::Client);
    right->GetPadding().SetRect({12, 8, 8, 0});
    auto* header = Make<TvxLayout>(this, right, u"LayoutHeader", TAlignLayout::Top, 40);
    LabelHeader = Make<TvxLabel>(this, header, u"LabelHeader", TAlignLayout::Client);
    TFont headerFont;
    headerFont.Size = 18;
    headerFont.Style = TFontStyles{fsBold};
    LabelHeader->SetFont(headerFont);
    TabControlOptions = Make<TTabControl>(this, right, u"TabControlOptions", TAlignLayout::Client);
    // Hides the tab headers; the list on the left takes over choosing a page.
    TabControlOptions->SetTabPosition(TTabPosition::None);

    for (const TSettingsPage& page : cSettingsPages) {
        auto* item = new TvxColoredListBoxItem(this);
        item->SetName(String(u"ListBoxItem") + page.Name);
        item->SetStyleLookup(u"vxColoredListBoxItemHXSettingStyle");
        item->SetText(Tr(page.Caption));
        item->SetHeight(30);
        item->SetParent(ListBoxTabs);
        // Indexed by kind, not by list position. The change handler below turns the array index
        // back into a TSettingsTabKind, so the kind values have to remain usable as indexes.
        FPageItems[page.Kind] = item;
    }
    // Choosing an entry, by mouse or keys, shows its page.
    ListBoxTabs->OnChange = [this](TObject*) {
        Guarded(this, u"ListBoxTabsChange", [&] {
            // Compares pointers instead of list positions, because FreePageItem can remove entries
            // and shift those after them. Emptied slots are null and cannot equal a chosen item.
            const TListBoxItem* chosen = ListBoxTabs->GetSelected();
            for (size_t k = 0; chosen && k < FPageItems.size(); ++k)
                if (FPageItems[k] == chosen) SelectPage(TSettingsTabKind(k));
        });
    };
    // The pages are built whether or not the meeting offers them. RemoveUnofferedPages later takes
    // away list entries but leaves the controls in place, so loading and saving can use the fields
    // without tests.
    BuildGeneralPage();
    BuildAudioPages();
    BuildVideoPages();
    BuildSharingPage();
    BuildHotKeyPage();
    BuildNotifyPage();
    BuildConnectionPage();
}

void TFormSettings::BuildGeneralPage() {
    TScrollBox* p = BuildPage(stkGeneral);
    Heading(this, p, u"LabelGeneralStartup", Tr(u"General"));
    CheckBoxShowConfigurator = Check(this, p, u"CheckBoxShowConfigurator", Tr(u"Show Device Configurator on startup"));
    CheckBoxShowFinishShare =
        Check(this, p, u"CheckBoxShowFinishShare", Tr(u"Show confirmation dialog box when you stop sharing"));
    CheckBoxShowLeaveDialog = Check(this, p, u"CheckBoxShowLeaveDialog",
                                    Tr(u"Show confirmation dialog box when you click the Leave/Close button"));
    CheckBoxShowQuickHelp = Check(this, p, u"CheckBoxShowQuickHelp", Tr(u"Show Tips on startup"));
    CheckBoxShowLiveShareOption = Check(this, p, u"CheckBoxShowLiveShareOption",
                                        Tr(u"Show confirmation dialog box when you start screen sharing"));
    CheckBoxUseLocalLayout =
        Check(this, p, u"CheckBoxUseLocalLayout", Tr(u"Apply the last used layout to the next meeting"));
    Heading(this, p, u"LabelGeneralLanguage", Tr(u"Language"));
    // Holds the box, 26, and the language row, 28, which makes 54 of the 60 units.
    LayoutGeneralLanguage = Make<TvxLayout>(this, p, u"LayoutGeneralLanguage", TAlignLayout::Top, 60);
    CheckBoxLanguageDefault =
        Check(this, LayoutGeneralLanguage, u"CheckBoxLanguageDefault", Tr(u"Use default language"));
    CheckBoxLanguageDefault->OnChange = MakeMethod(this, &TFormSettings::CheckBoxLanguageDefaultChange);
    TvxLayout* row = Row(this, LayoutGeneralLanguage, u"LayoutLanguages");
    LabelLanguages = RowCaption(this, row, u"LabelLanguages", Tr(u"Language"));
    // Gets no change handler: ShowSettings reads the index once, after the window was closed with
    // OK.
    ComboBoxLanguage = RowControl<TvxComboBox>(this, row, u"ComboBoxLanguage");
}

void TFormSettings::BuildAudioPages() {
    TScrollBox* p = BuildPage(stkAudio);
    Heading(this, p, u"LabelAudioGeneral", Tr(u"General"));
    CheckBoxAudioEnable =
        Check(this, p, u"CheckBoxAudioEnable", Tr(u"Enable Audio"),
              Tr(u"By clearing the checkbox you are disabling all the audio features of the program regardless of "
                 u"whether audio is enabled for the meeting or not."));
    // Builds the speaker or the microphone group. The last five parameters are references to the
    // form's fields, which the group fills before it returns the surrounding layout. Its parts
    // need 92 of the 96 units: a heading of 36 and two rows of 28.
    const auto group = [&](const char16_t* lName, const char16_t* lHeading, const char16_t* lLabel,
                           const char16_t* lCombo, const char16_t* lNotConnected, const char16_t* lVolumeLabel,
                           const char16_t* lSlider, const String& lDeviceHint, const String& lVolumeHint,
                           TvxLabel*& lDeviceCaption, TvxComboBox*& lList, TvxLabel*& lMissing, TvxLabel*& lVolCaption,
                           TvxTrackBar*& lTrack) {
        auto* layout = Make<TvxLayout>(this, p, lName, TAlignLayout::Top, 96);
        Heading(this, layout, nullptr, Tr(lHeading));
        TvxLayout* deviceRow = Row(this, layout, nullptr);
        lDeviceCaption = RowCaption(this, deviceRow, lLabel, Tr(u"Selected Device"), lDeviceHint);
        // Takes 100 units at the right end of the row while visible. UpdatePlayDevices and
        // UpdateRecordDevices show it when their list got no device.
        lMissing = Make<TvxLabel>(this, deviceRow, lNotConnected, TAlignLayout::Right);
        lMissing->SetWidth(100);
        lMissing->SetText(Tr(u"Not Connected"));
        lMissing->SetFontColor(0xFFD00000);
        lList = RowControl<TvxComboBox>(this, deviceRow, lCombo);
        TvxLayout* volumeRow = Row(this, layout, nullptr);
        lVolCaption = RowCaption(this, volumeRow, lVolumeLabel, Tr(u"Volume"), lVolumeHint);
        lTrack = RowControl<TvxTrackBar>(this, volumeRow, lSlider);
        lTrack->SetMin(0);
        lTrack->SetMax(float(cMaxDeviceVolume));
        return layout;
    };
    LayoutAudioSpeaker = group(
        u"LayoutAudioSpeaker", u"Speaker", u"LabelAudioPlayDevice", u"ComboBoxAudioPlayDevice",
        u"LabelSpeakerNotConnected", u"LabelAudioOutVolume", u"TrackBarAudioPlayVolume",
        Tr(u"Select the playback device you want to use on your computer."),
        Tr(u"This slider sets the base volume for audio playback. You can also access this slider from the Audio tab "
           u"or Attendee list."),
        LabelAudioPlayDevice, ComboBoxAudioPlayDevice, LabelSpeakerNotConnected, LabelAudioOutVolume,
        TrackBarAudioPlayVolume);
    LayoutAudioMicrophone = group(
        u"LayoutAudioMicrophone", u"Microphone", u"LabelAudioRecordDevice", u"ComboBoxAudioRecordDevice",
        u"LabelMicNotConnected", u"LabelAudioInVolume", u"TrackBarAudioRecordVolume",
        Tr(u"Select the audio input or recording device you want to use on your computer."),
        Tr(u"This slider sets the recording input level for your voice from the sound card or audio device. If the "
           u"level is too low, you may need to enable  dB Boost."),
        LabelAudioRecordDevice, ComboBoxAudioRecordDevice, LabelMicNotConnected, LabelAudioInVolume,
        TrackBarAudioRecordVolume);
    // One check box more than the speaker group: 96 plus 24 for the box and 2 for its margin is
    // 122.
    LayoutAudioMicrophone->SetHeight(122);
    CheckBoxAudioBoost =
        Check(this, LayoutAudioMicrophone, u"CheckBoxAudioBoost", Tr(u"dB Boost"),
              Tr(u"Some audio devices are equipped with a feature called dB Boost which amplifies the audio input "
                 u"level. On some audio devices it may be necessary to select this checkbox in order for your voice "
                 u"to be picked up."));
    ComboBoxAudioPlayDevice->OnChange = [this](TObject*) {
        // Filling or restoring the list can raise this event too; without the test a mere refresh
        // would start a device switch.
        if (SetByCode(ComboBoxAudioPlayDevice)) return;
        // The switch waits for the timer, so running through the list with the arrow keys does not
        // switch to the devices on the way. Turning the timer off and on again restarts the full
        // interval.
        FTimerPlayDevice->SetEnabled(false);
        FTimerPlayDevice->SetEnabled(true);
    };
    ComboBoxAudioRecordDevice->OnChange = [this](TObject*) {
        if (SetByCode(ComboBoxAudioRecordDevice)) return;
        FTimerRecordDevice->SetEnabled(false);
        FTimerRecordDevice->SetEnabled(true);
    };
    TrackBarAudioPlayVolume->OnChange = [this](TObject*) { TrackBarVolumeChange(true); };
    TrackBarAudioRecordVolume->OnChange = [this](TObject*) { TrackBarVolumeChange(false); };
    CheckBoxAudioBoost->OnChange = MakeMethod(this, &TFormSettings::CheckBoxAudioBoostChange);

    TScrollBox* a = BuildPage(stkAudioAdvanced);
    // Sized for the heading, the two texts, the box and the hotkey row: 36 + 36 + 22 + 26 + 28 =
    // 148 of 150. RemoveUnofferedPages shrinks it when the box is hidden.
    LayoutPushToTalk = Make<TvxLayout>(this, a, u"LayoutPushToTalk", TAlignLayout::Top, 150);
    Heading(this, LayoutPushToTalk, u"LabelPushToTalk", Tr(u"Push-to-Talk"));
    Text(this, LayoutPushToTalk, u"LabelPushToTalkExplanation",
         Tr(u"If you specify Push-to-Talk, you need to press and hold the Push-to-Talk button whenever you want to be "
            u"heard by meeting attendees."),
         34);
    CheckBoxAudioPTT = Check(this, LayoutPushToTalk, u"CheckBoxAudioPTT", Tr(u"Enable Push-to-Talk"));
    Text(this, LayoutPushToTalk, u"LabelPTTExplanation",
         Tr(u"Specify an alternative Push-to-Talk hotkey that can be pressed to talk."), 20);
    TvxLayout* hotRow = Row(this, LayoutPushToTalk, u"LayoutAudioHotKey");
    RowCaption(this, hotRow, u"LabelAdvancedAudioHotkey", Tr(u"Hotkey (Push-to-Talk)"));
    HotKeyAudio = RowControl<TvxHotKey>(this, hotRow, u"HotKeyAudio");
    Heading(this, a, u"LabelVoiceEnhancement", Tr(u"Voice Enhancement"));
    CheckBoxAudioUnderstand =
        Check(this, a, u"CheckBoxAudioUnderstand",
              Tr(u"I understand that changing these advanced audio options may decrease audio quality and adversely "
                 u"impact the meeting experience."));
    CheckBoxAudioUnderstand->SetHeight(40);
    CheckBoxAudioUnderstand->SetWordWrap(true);
    CheckBoxAudioAEC =
        Check(this, a, u"CheckBoxAudioAEC", Tr(u"Acoustic Echo Cancellation"),
              Tr(u"Acoustic Echo Cancellation attempts to remove the echo that is created when your microphone picks "
                 u"up sound coming from your speakers and produces a sound loop. To avoid this problem use headphones "
                 u"instead of speakers while meeting."));
    CheckBoxAudioANC =
        Check(this, a, u"CheckBoxAudioANC", Tr(u"Adaptive Noise Cancellation"),
              Tr(u"Adaptive Noise Cancellation attempts to remove background noise that is produced by low quality "
                 u"microphones and omni-directional meeting room microphones."));
    // Ticked while no handlers are attached, so nothing is written to a device record. The boxes
    // stay locked until UpdateRecordDeviceSettings finds a record device and the acknowledgement
    // is ticked.
    for (TvxCheckBox* b : {CheckBoxAudioAEC, CheckBoxAudioANC}) {
        b->SetIsChecked(true);
        b->SetEnabled(false);
    }
    CheckBoxAudioUnderstand->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxAudioUnderstandClick", [&] {
            // The acknowledgement unlocks the two processing boxes. The refresh works out their
            // state from the record device; the acknowledgement itself is stored on OK.
            if (!SetByCode(CheckBoxAudioUnderstand)) UpdateRecordDeviceSettings();
        });
    };
    CheckBoxAudioAEC->OnChange = MakeMethod(this, &TFormSettings::CheckBoxAudioAECChange);
    CheckBoxAudioANC->OnChange = MakeMethod(this, &TFormSettings::CheckBoxAudioANCChange);
    CheckBoxAudioPTT->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxAudioPTTChange", [&] {
            // Push-to-talk and voice activation are opposites, so a ticked box passes false. The
            // change acts at once, and UpdateSettingsValue stores it with the same negation.
            if (!SetByCode(CheckBoxAudioPTT) && HasHXLogic())
                HXLogic().Commands().ApplyAudioVAD(!CheckBoxAudioPTT->GetIsChecked());
        });
    };
}

void TFormSettings::BuildVideoPages() {
    TScrollBox* p = BuildPage(stkVideo);
    Heading(this, p, u"LabelVideoGeneral", Tr(u"General"));
    CheckBoxVideoEnable =
        Check(this, p, u"CheckBoxVideoEnable", Tr(u"Enable Video"),
              Tr(u"By clearing the checkbox  you are disabling  the video capabilities regardless of whether video is "
                 u"enabled the meeting or not."));
    LabelVideoCamera = Heading(this, p, u"LabelVideoCamera", Tr(u"Camera"));
    // The parts add up to 140 of 160: two rows of 28, the export row of 32 and two boxes of 26.
    LayoutVideoCamera = Make<TvxLayout>(this, p, u"LayoutVideoCamera", TAlignLayout::Top, 160);
    TvxLayout* deviceRow = Row(this, LayoutVideoCamera, u"LayoutVideoDevice");
    LabelVideoDevice = RowCaption(
        this, deviceRow, u"LabelVideoDevice", Tr(u"Selected Device"),
        Tr(u"To select another video device on your computer, choose an item from the list of video devices."));
    ButtonVideoDeviceConfiguration =
        Make<TvxButton>(this, deviceRow, u"ButtonVideoDeviceConfiguration", TAlignLayout::Right);
    ButtonVideoDeviceConfiguration->SetWidth(60);
    ButtonVideoDeviceConfiguration->SetText(Tr(u"Formats"));
    ButtonVideoDeviceConfiguration->GetHint().SetText(Tr(u"Check for updated video formats"));
    ButtonVideoDeviceConfiguration->GetHint().SetEnable(true);
    ButtonVideoDeviceConfiguration->GetMargins().SetLeft(4);
    LabelVideoNotConnected = Make<TvxLabel>(this, deviceRow, u"LabelVideoNotConnected", TAlignLayout::Right);
    LabelVideoNotConnected->SetWidth(100);
    LabelVideoNotConnected->SetText(Tr(u"Not Connected"));
    LabelVideoNotConnected->SetFontColor(0xFFD00000);
    ComboBoxVideoDevice = RowControl<TvxComboBox>(this, deviceRow, u"ComboBoxVideoDevice");
    TvxLayout* inputRow = Row(this, LayoutVideoCamera, u"LayoutVideoInput");
    RowCaption(this, inputRow, u"LabelCaptureInput", Tr(u"Selected Input"),
               Tr(u"If the video device supports multiple inputs, you can choose the desired input here."));
    ComboBoxVideoInput = RowControl<TvxComboBox>(this, inputRow, u"ComboBoxVideoInput");
    TvxLayout* exportRow = Row(this, LayoutVideoCamera, u"LayoutVideoExport", 28);
    ButtonVideoFormatExport = Make<TvxButton>(this, exportRow, u"ButtonVideoFormatExport", TAlignLayout::Left);
    ButtonVideoFormatExport->SetWidth(160);
    ButtonVideoFormatExport->SetText(Tr(u"Video Format Export"));
    CheckBoxVideoAutomaticResolutionAdjustment =
        Check(this, LayoutVideoCamera, u"CheckBoxVideoAutomaticResolutionAdjustment",
              Tr(u"Allow automatic resolution adjustment"));
    CheckBoxVideoAJAAPI = Check(
        this, LayoutVideoCamera, u"CheckBoxVideoAJAAPI", Tr(u"Detect AJA cards and use AJA APIs"),
        Tr(u"Select to automatically detect and use AJA Capture Sources. You need to rejoin the meeting to enable "
           u"this feature."));
    ComboBoxVideoDevice->OnChange = MakeMethod(this, &TFormSettings::ComboBoxVideoDeviceChange);
    ComboBoxVideoInput->OnChange = MakeMethod(this, &TFormSettings::ComboBoxVideoInputChange);
    ButtonVideoFormatExport->OnClick = MakeMethod(this, &TFormSettings::ButtonVideoFormatExportClick);
    ButtonVideoDeviceConfiguration->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonVideoDeviceConfigurationClick", [&] {
            // The tag string, not the visible text, is passed as the device. Without a selected
            // item there is no tag, and the click does nothing.
            if (const TListBoxItem* item = ComboBoxVideoDevice->GetSelected())
                VideoDeviceConfiguration(item->GetTagString());
        });
    };

    TScrollBox* a = BuildPage(stkVideoAdvanced);
    Heading(this, a, u"LabelVideoAdvanced", Tr(u"Video Out"));
    CheckBoxVideoUnderstand =
        Check(this, a, u"CheckBoxVideoUnderstand",
              Tr(u"I understand that changing the overall system priority of processor and bandwidth for video may "
                 u"adversely impact my meeting experience."),
              Tr(u"This slider controls how much processor utilization should be allocated to video encoding and "
                 u"transmission.  By increasing the slider you are reducing the processor time available to other "
                 u"critical tasks such as sharing and audio. "));
    CheckBoxVideoUnderstand->SetHeight(40);
    CheckBoxVideoUnderstand->SetWordWrap(true);
    Heading(this, a, u"LabelVideoPriority", Tr(u"Priority"));
    TvxLayout* sliderRow = Row(this, a, u"LayoutVideoPriority", 30);
    TrackBarVideoPriority = RowControl<TvxTrackBar>(this, sliderRow, u"TrackBarVideoPriority");
    TrackBarVideoPriority->SetMin(0);
    // Five positions, 0 to 4. The handler casts the position straight to TVideoPriority, so this
    // range and the values of that type have to agree.
    TrackBarVideoPriority->SetMax(4);
    TvxLayout* labels = Row(this, a, u"LayoutVideoPriorityLabels", 20);
    LabelVideoLowest = Make<TvxLabel>(this, labels, u"LabelVideoLowest", TAlignLayout::Left);
    LabelVideoLowest->SetText(Tr(u"Lowest"));
    LabelVideoHighest = Make<TvxLabel>(this, labels, u"LabelVideoHighest", TAlignLayout::Right);
    LabelVideoHighest->SetText(Tr(u"Highest"));
    LabelVideoHighest->SetTextAlign(TTextAlign::Trailing);
    LabelVideoNormal = Make<TvxLabel>(this, labels, u"LabelVideoNormal", TAlignLayout::Client);
    LabelVideoNormal->SetText(Tr(u"Normal"));
    LabelVideoNormal->SetTextAlign(TTextAlign::Center);
    CheckBoxVideoUnderstand->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxVideoUnderstandClick", [&] {
            if (!SetByCode(CheckBoxVideoUnderstand)) UpdateVideoPriorityControls();
        });
    };
    TrackBarVideoPriority->OnChange = [this](TObject*) {
        Guarded(this, u"TrackBarVideoPriorityChange", [&] {
            // Takes effect while the window is open; the same number is stored on OK.
            if (!SetByCode(TrackBarVideoPriority) && VideoLogic())
                VideoLogic()->SetVideoPriority(TVideoPriority(int32_t(TrackBarVideoPriority->GetValue())));
        });
    };
}

void TFormSettings::BuildSharingPage() {
    TScrollBox* p = BuildPage(stkSharing);
    CheckBoxShareDisableAero =
        Check(this, p, u"CheckBoxShareDisableAero", Tr(u"Disable Aero interface for live shares"));
    // Hidden, yet still loaded and saved, so the stored value passes through an OK unchanged.
    CheckBoxShareDisableAero->SetVisible(false);
    LayoutShareLayered = Make<TvxLayout>(this, p, u"LayoutShareLayered", TAlignLayout::Top, 62);
    Heading(this, LayoutShareLayered, u"LabelShareSettings", Tr(u"Settings"));
    CheckBoxShareLayeredWindows =
        Check(this, LayoutShareLayered, u"CheckBoxShareLayeredWindows", Tr(u"Share layered windows"));
    LayoutShareScreen = Make<TvxLayout>(this, p, u"LayoutShareScreen", TAlignLayout::Top, 100);
    Heading(this, LayoutShareScreen, u"LabelShareScreen", Tr(u"Share screen"));
    TvxLayout* qualityRow = Row(this, LayoutShareScreen, u"LayoutSharingDesktopQuality");
    RowCaption(this, qualityRow, u"LabelSharingDesktopQuality", Tr(u"Quality"),
               Tr(u"You can select the visual quality of the desktop or application share you are sending to the "
                  u"attendees. Increasing the quality will increase the bandwidth requirements and lowering the "
                  u"quality will reduce the bandwidth requirements."));
    ComboBoxSharingDesktopQuality = RowControl<TvxComboBox>(this, qualityRow, u"ComboBoxSharingDesktopQuality");
    // Paired by position with cShareQualityTags. The loop runs over the tags and reads the text at
    // the same index, so there must be a text for each tag, in the same order.
    const char16_t* qualities[] = {u"Low quality/Low bandwidth", u"Balanced", u"High quality/High bandwidth"};
    // The tag is the value that is stored and sent to the engine; the text is for display and can
    // be translated without affecting either.
    for (size_t i = 0; i < cShareQualityTags.size(); ++i)
        ComboBoxSharingDesktopQuality->AddItem(Tr(qualities[i]))->SetTagFloat(float(cShareQualityTags[i]));
    TvxLayout* framesRow = Row(this, LayoutShareScreen, u"LayoutShareLiveFrames", 30);
    RowCaption(this, framesRow, u"LabelShareLiveFramesPerSecond", Tr(u"Sharing Frames Per Second"),
               Tr(u"This slider controls the maximum number of frames per second for live shares. This is the visual "
                  u"update rate that attendees see the desktop or application you are sharing. It may be slower than "
                  u"this rate if bandwidth or computer performance is limited."))
        ->SetWidth(180);
    LabelShareLiveFrames = Make<TvxLabel>(this, framesRow, u"LabelShareLiveFrames", TAlignLayout::Right);
    LabelShareLiveFrames->SetWidth(50);
    TrackBarShareLiveFrames = RowControl<TvxTrackBar>(this, framesRow, u"TrackBarShareLiveFrames");
    TrackBarShareLiveFrames->SetMin(1);
    // A first limit. UpdateSettings sets the maximum again from ShareFramesSlider, which also gets
    // the limit known to the client logic.
    TrackBarShareLiveFrames->SetMax(float(cShareFramesMaximum));
    ComboBoxSharingDesktopQuality->OnChange = MakeMethod(this, &TFormSettings::ComboBoxSharingDesktopQualityChange);
    TrackBarShareLiveFrames->OnChange = MakeMethod(this, &TFormSettings::TrackBarShareLiveFramesChange);
    CheckBoxShareLayeredWindows->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxShareLayeredWindowsChange", [&] {
            // With no conference the click has no immediate effect, and the new state waits in the
            // box until OK stores it.
            if (TvxConference* e = Engine(); e && !SetByCode(CheckBoxShareLayeredWindows))
                e->SetShareLiveCaptureLayeredWindows(CheckBoxShareLayeredWindows->GetIsChecked(), true);
        });
    };
    CheckBoxShareDisableAero->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxShareDisableAeroChange", [&] {
            if (TvxConference* e = Engine(); e && !SetByCode(CheckBoxShareDisableAero))
                e->SetShareLiveCaptureDisableAero(CheckBoxShareDisableAero->GetIsChecked());
        });
    };

    LayoutVertical = Make<TvxLayout>(this, p, u"LayoutVertical", TAlignLayout::Top, 150);
    LabelDesignApps = Heading(this, LayoutVertical, u"LabelDesignApps", Tr(u"Design Apps"));
    // Filled exactly by the text, 22, and the box, 26. Being a group of its own lets
    // InitializeVerticalSetting hide both together.
    LayoutAutoCAD = Make<TvxLayout>(this, LayoutVertical, u"LayoutAutoCAD", TAlignLayout::Top, 48);
    Text(this, LayoutAutoCAD, u"LabelAutoCAD", Tr(u"AutoCAD\u00ae"), 20);
    CheckBoxAutoCAD = Check(this, LayoutAutoCAD, u"CheckBoxAutoCAD",
                            Tr(u"Show AutoCAD\u00ae application dialog box next time you share."),
                            Tr(u"Choose whether to display application dialog box of AutoCAD\u00ae."));
    Text(this, LayoutVertical, u"LabelOtherDesignApps", Tr(u"Other Design Apps"), 20);
    TvxLayout* otherRow = Row(this, LayoutVertical, u"LayoutOtherDesignApp", 28);
    ButtonOtherDesignAppReset = Make<TvxButton>(this, otherRow, u"ButtonOtherDesignAppReset", TAlignLayout::Right);
    ButtonOtherDesignAppReset->SetWidth(80);
    ButtonOtherDesignAppReset->SetText(Tr(u"Reset"));
    ButtonOtherDesignAppReset->GetMargins().SetLeft(6);
    ButtonOtherDesignAppRegister =
        Make<TvxButton>(this, otherRow, u"ButtonOtherDesignAppRegister", TAlignLayout::Right);
    ButtonOtherDesignAppRegister->SetWidth(90);
    ButtonOtherDesignAppRegister->SetText(Tr(u"Memorize"));
    // The application's small icon before its name.
    ImageOtherDesignAppIcon = Make<TImage>(this, otherRow, u"ImageOtherDesignAppIcon", TAlignLayout::Left);
    ImageOtherDesignAppIcon->SetWidth(16);
    ImageOtherDesignAppIcon->GetMargins().SetRect({0, 6, 6, 6});
    // Lets mouse input pass through the picture, which has no handler of its own.
    ImageOtherDesignAppIcon->SetHitTest(false);
    LabelOtherDesignAppName = RowControl<TvxLabel>(this, otherRow, u"LabelOtherDesignAppName");
    ButtonOtherDesignAppRegister->OnClick = MakeMethod(this, &TFormSettings::ShareDesignAppsOther);
    ButtonOtherDesignAppReset->OnClick = MakeMethod(this, &TFormSettings::ButtonOtherDesignAppResetClick);
}

void TFormSettings::BuildHotKeyPage() {
    TScrollBox* p = BuildPage(stkHotkeys);
    Heading(this, p, u"LabelHotKeys", Tr(u"Hotkeys"));
    // Makes one row and returns its hotkey edit. The caption is widened from 130 to 190 for the
    // longer texts. What is typed takes effect after OK, when PostProcessing hands the stored
    // hotkeys to the main form.
    const auto key = [&](const char16_t* lName, const char16_t* lLabel, const String& lText, const String& lHint) {
        TvxLayout* row = Row(this, p, nullptr);
        RowCaption(this, row, lLabel, lText, lHint)->SetWidth(190);
        return RowControl<TvxHotKey>(this, row, lName);
    };
    HotKeyFollowMyLayout = key(u"HotKeyFollowMyLayout", u"LabelHotKeyFollowMyLayout", Tr(u"Follow My Layout Hotkey"),
                               Tr(u"The Follow My Layout Hotkey allows you to define a hotkey on your keyboard that "
                                  u"intiates the Follow My Layout feature."));
    HotKeyApplyMyLayout = key(u"HotKeyApplyMyLayout", u"LabelHotKeyApplyMyLayout", Tr(u"Apply My Layout Hotkey"),
                              Tr(u"The Apply My Layout Hotkey allows you to define a hotkey on your keyboard that "
                                 u"mirrors the current layout to everyone else."));
    HotKeyStopSharing = key(u"HotKeyStopSharing", u"LabelHotKeyStopSharing", Tr(u"Stop Sharing Hotkey"),
                            Tr(u"The stop sharing hotkey will immediately stop sharing the active share."));
    HotKeyStopControl =
        key(u"HotKeyStopControl", u"LabelHotKeyStopControl", Tr(u"Stop Control Hotkey"),
            Tr(u"The stop control hotkey immediately stops someone from controlling your live desktop or application "
               u"share or in the case of remote control stops them from controlling your computer."));
}

void TFormSettings::BuildNotifyPage() {
    TScrollBox* p = BuildPage(stkNotify);
    Heading(this, p, u"LabelNotifyPopups", Tr(u"Popups"));
    CheckBoxNotifyPopupJoin =
        Check(this, p, u"CheckBoxNotifyPopupJoin", Tr(u"When users join"),
              Tr(u"Show a popup when users join the meeting if you are a host or presenter. This is helpful if the "
                 u"program is in the background and you are working on something else while waiting for attendees to "
                 u"arrive."));
    CheckBoxNotifyPopupLeave = Check(this, p, u"CheckBoxNotifyPopupLeave", Tr(u"When users leave"),
                                     Tr(u"Show a popup when users leave the meeting if you are a host or presenter."));
    Heading(this, p, u"LabelNotifySounds", Tr(u"Sounds"));
    // Builds one sound entry and stores it in FSounds. The order join 0, leave 1, chat 2 must
    // match the arrays in LoadNotifyPage, which are paired with FSounds by position.
    const auto sound = [&](size_t lIndex, const char16_t* lName, const char16_t* lBox, const char16_t* lLayout,
                           const char16_t* lList, const char16_t* lPlay, const String& lText, const String& lHint,
                           TvxCheckBox*& lBoxField, TvxLayout*& lLayoutField, TvxComboBox*& lListField) {
        auto s = std::make_unique<TSoundControls>();
        s->Name = lName;
        s->Index = int32_t(lIndex);
        lBoxField = s->Box = Check(this, p, lBox, lText, lHint);
        lLayoutField = s->Layout = Row(this, p, lLayout, 26);
        // Indents the row to 40, which is 20 further than the box above, since the row depends on
        // that box.
        s->Layout->GetMargins().SetLeft(cPageLeft + 20);
        auto* play = Make<TvxButton>(this, s->Layout, lPlay, TAlignLayout::Right);
        play->SetWidth(60);
        play->SetText(Tr(u"Play"));
        play->GetMargins().SetLeft(6);
        lListField = s->List = RowControl<TvxComboBox>(this, s->Layout, lList);
        // The handlers keep this plain pointer. It stays valid after the move into FSounds below,
        // because moving a unique_ptr does not move the object it owns.
        TSoundControls* raw = s.get();
        s->Box->OnChange = [this, raw](TObject*) {
            // No by-code test here: the row has to follow the box when a value is loaded as well
            // as when it is clicked.
            Guarded(this, raw->Box->GetName().c_str(), [&] { raw->Layout->SetEnabled(raw->Box->GetIsChecked()); });
        };
        s->List->OnChange = [this, raw](TObject*) { SoundListChange(*raw); };
        play->OnClick = [this, raw](TObject*) {
            const String method = String(u"ButtonNotifySound") + raw->Name + u"PlayClick";
            Guarded(this, method.c_str(), [&] {
                // Sounds is null until the page has been loaded. The sound played is the one shown
                // in the list, whether or not it has been saved.
                if (raw->Sounds) PlaySoundFile(raw->Sounds->FileOf(raw->List->GetItemIndex()));
            });
        };
        FSounds[lIndex] = std::move(s);
    };
    sound(0, u"Join", u"CheckBoxNotifySoundJoin", u"LayoutNotifySoundJoin", u"ComboBoxNotifyUserJoin",
          u"ButtonNotifySoundJoinPlay", Tr(u"When users join"),
          Tr(u"You can choose a sound when users join the meeting. Click the Play button to preview the sound."),
          CheckBoxNotifySoundJoin, LayoutNotifySoundJoin, ComboBoxNotifyUserJoin);
    sound(1, u"Leave", u"CheckBoxNotifySoundLeave", u"LayoutNotifySoundLeave", u"ComboBoxNotifyUserLeave",
          u"ButtonNotifySoundLeavePlay", Tr(u"When users leave"),
          Tr(u"You can choose a sound when users leave the meeting. Click the Play button to preview the sound."),
          CheckBoxNotifySoundLeave, LayoutNotifySoundLeave, ComboBoxNotifyUserLeave);
    sound(2, u"Chat", u"CheckBoxNotifySoundChat", u"LayoutNotifySoundChat", u"ComboBoxNotifyReceiveChat",
          u"ButtonNotifySoundChatPlay", Tr(u"When you receive a chat"),
          Tr(u"You can choose a sound when you receive a chat. Click the Play button to preview the sound."),
          CheckBoxNotifySoundChat, LayoutNotifySoundChat, ComboBoxNotifyReceiveChat);
}

void TFormSettings::BuildConnectionPage() {
    TScrollBox* p = BuildPage(stkConnection);
    Heading(this, p, u"LabelConnectionSetting", Tr(u"Setting"));
    // Serves two groups: ProxyType chooses none, automatic or manual, and ManualProxyType the kind
    // of manual proxy. The group name keeps a choice in one from clearing the choice in the other.
    const auto radio = [&](TFmxObject* lParent, const char16_t* lName, const String& lText, const char16_t* lGroup,
                           float lLeft) {
        auto* r = Make<TvxRadioButton>(this, lParent, lName, TAlignLayout::Top, cRowHeight);
        r->SetText(lText);
        r->GroupName = lGroup;
        r->GetMargins().SetRect({lLeft, 2, 8, 0});
        // No by-code test: UpdateConnectionControls derives what is enabled from the present state
        // and stores nothing, so it may run during loading too.
        r->OnChange = [this](TObject* s) { UpdateConnectionControls(s); };
        return r;
    };
    RadioButtonNoProxy = radio(p, u"RadioButtonNoProxy", Tr(u"No Proxy"), u"ProxyType", cPageLeft);
    RadioButtonAutoProxy =
        radio(p, u"RadioButtonAutoProxy", Tr(u"Automatically detect proxy settings"), u"ProxyType", cPageLeft);
    RadioButtonManualProxy = radio(p, u"RadioButtonManualProxy", Tr(u"Manual proxy settings"), u"ProxyType", cPageLeft);
    // Three radio buttons of 26 and four rows of 28 take 190 of the 220. Disabling this one layout
    // locks the whole manual section.
    LayoutConnectionManualProxy = Make<TvxLayout>(this, p, u"LayoutConnectionManualProxy", TAlignLayout::Top, 220);
    LayoutConnectionManualProxy->GetMargins().SetLeft(cPageLeft);
    RadioButtonTunnelProxy =
        radio(LayoutConnectionManualProxy, u"RadioButtonTunnelProxy", Tr(u"HTTP Proxy"), u"ManualProxyType", 20);
    RadioButtonSocks4Proxy =
        radio(LayoutConnectionManualProxy, u"RadioButtonSocks4Proxy", Tr(u"SOCKS4 Proxy"), u"ManualProxyType", 20);
    RadioButtonSocks5Proxy =
        radio(LayoutConnectionManualProxy, u"RadioButtonSocks5Proxy", Tr(u"SOCKS5 Proxy"), u"ManualProxyType", 20);
    // Gives the group a choice before anything is loaded. This can raise UpdateConnectionControls
    // while later controls of the page do not exist yet, a case that method tests for.
    RadioButtonTunnelProxy->SetIsChecked(true);
    const auto edit = [&](const char16_t* lRow, const char16_t* lLabel, const char16_t* lName, const String& lText) {
        TvxLayout* row = Row(this, LayoutConnectionManualProxy, lRow);
        row->GetMargins().SetLeft(20);
        RowCaption(this, row, lLabel, lText)->SetWidth(90);
        return RowControl<TvxEdit>(this, row, lName);
    };
    EditProxyAddress = edit(u"LayoutProxyAddress", u"LabelProxyAddress", u"EditProxyAddress", Tr(u"Address"));
    EditProxyPort = edit(u"LayoutProxyPort", u"LabelProxyPort", u"EditProxyPort", Tr(u"Port"));
    EditProxyUser = edit(u"LayoutProxyUser", u"LabelProxyUser", u"EditProxyUser", Tr(u"User"));
    EditProxyPassword = edit(u"LayoutProxyPassword", u"LabelProxyPassword", u"EditProxyPassword", Tr(u"Password"));
    // Shows mask characters while typing; the text itself is still what loading sets and saving
    // reads.
    EditProxyPassword->SetPassword(true);
    CheckBoxAutoConfigUrl = Check(this, p, u"CheckBoxAutoConfigUrl", Tr(u"Automatic proxy configuration URL"));
    CheckBoxAutoConfigUrl->OnChange = [this](TObject* s) { UpdateConnectionControls(s); };
    TvxLayout* urlRow = Row(this, p, u"LayoutAutoConfigUrl");
    urlRow->GetMargins().SetLeft(cPageLeft + 20);
    EditAutoConfigUrl = RowControl<TvxEdit>(this, urlRow, u"EditAutoConfigUrl");
    Heading(this, p, u"LabelQos", Tr(u"DSCP"));
    CheckBoxQos = Check(this, p, u"CheckBoxQos", Tr(u"Enable DSCP"));
    CheckBoxQos->OnChange = [this](TObject* s) { UpdateConnectionControls(s); };
    TvxLayout* qosRow = Row(this, p, u"LayoutQosTrafficType");
    qosRow->GetMargins().SetLeft(cPageLeft + 20);
    ComboBoxQosTrafficType = RowControl<TvxComboBox>(this, qosRow, u"ComboBoxQosTrafficType");
    // The traffic types in their stored order (the index is the setting), named for the user.
    for (const char16_t* t :
         {u"Best effort", u"Background", u"Excellent effort", u"Audio and video", u"Voice", u"Network control"})
        ComboBoxQosTrafficType->AddItem(Tr(t));
    ComboBoxQosTrafficType->OnClick = [this](TObject* s) { UpdateConnectionControls(s); };
}

// ---------------------------------------------------------------- pages the meeting removes

void TFormSettings::FreePageItem(TSettingsTabKind lKind) {
    // A second call for the same kind finds null and does nothing.
    if (!FPageItems[lKind]) return;
    delete FPageItems[lKind];
    // SelectPage and the list handler treat null as a page without an entry, so the slot must not
    // keep the old pointer.
    FPageItems[lKind] = nullptr;
}

void TFormSettings::RemoveUnofferedPages() {
    // Without conference logic the default-constructed features decide what is offered.
    const TConferenceFeatures features =
        HasConferenceLogic() ? ConferenceLogic()->GetConferenceFeatures() : TConferenceFeatures();
    // Audio needs the feature and one of two transports. A meeting that has the feature but
    // neither transport loses both audio pages.
    const bool audio = HasConferenceLogic() && features.FAudio &&
                       (ConferenceLogic()->IsAudioVoIP() || ConferenceLogic()->IsAudioVoIPtoPSTN());
    if (!audio) {
        FreePageItem(stkAudio);
        FreePageItem(stkAudioAdvanced);
    } else if (!AudioLogic() || !AudioLogic()->IsMyAudioAvailable()) {
        // The meeting has audio but this user's audio is not available: the page stays with its
        // general switch, while the device groups and the advanced page go.
        LayoutAudioSpeaker->SetVisible(false);
        LayoutAudioMicrophone->SetVisible(false);
        FreePageItem(stkAudioAdvanced);
    }
    if (!features.FVideo) {
        FreePageItem(stkVideo);
        FreePageItem(stkVideoAdvanced);
    } else if (!VideoLogic() || !VideoLogic()->IsMyVideoAvailable()) {
        // The same middle case for video: the page remains with its general section alone.
        LabelVideoCamera->SetVisible(false);
        LayoutVideoCamera->SetVisible(false);
        FreePageItem(stkVideoAdvanced);
    }
    // Box and row are hidden separately because the row is a sibling of the box, not its child.
    for (TControl* c : std::initializer_list<TControl*>{CheckBoxNotifySoundJoin, LayoutNotifySoundJoin,
                                                        CheckBoxNotifySoundLeave, LayoutNotifySoundLeave})
        c->SetVisible(features.FJoinLeaveSound);
    CheckBoxVideoAJAAPI->SetVisible(features.FVideoXvf);
    // The desktop here has no layered windows to leave out of a share.
    LayoutShareLayered->SetVisible(false);
    LayoutShareScreen->GetMargins().SetTop(0);
    const bool voiceActivation = HasConferenceLogic() && ConferenceLogic()->IsFeatureVoiceActivationAvailable();
    if (!voiceActivation) {
        CheckBoxAudioPTT->SetVisible(false);
        // Gives back the room of the hidden box: 150 - 24 - 2 = 124, so no gap remains above the
        // voice section.
        LayoutPushToTalk->SetHeight(LayoutPushToTalk->GetHeight() - CheckBoxAudioPTT->GetHeight() -
                                    CheckBoxAudioPTT->GetMargins().GetTop());
    }
}

// ---------------------------------------------------------------- the view

bool TFormSettings::ShowSettings(int32_t lPage) {
    // Returns true after a confirmed session and false after Cancel; false is also the default
    // result handed to Guarded. The values are loaded again for this showing, since they may have
    // changed after construction.
    return Guarded(this, u"ShowSettings", false, [&] {
        Initialize(lPage);
        UpdateSettings();
        // The OK handler runs inside this call, so the settings objects already hold the new
        // values when it returns. What remains is the language, the push-to-talk update and the
        // saving.
        if (ShowModal() != mrOk) return false;
        // Empty means the default language. It stays empty when the default box is ticked or
        // nothing is selected (index -1), and FillLanguageComboBox reads an empty stored value the
        // same way.
        String culture;
        const int32_t index = ComboBoxLanguage->GetItemIndex();
        if (!CheckBoxLanguageDefault->GetIsChecked() && index >= 0) culture = UILanguage().GetCulture(index);
        Common().GetLanguage().SetValue(culture);
        // Compared first, so confirming with an unchanged language does not cause a language
        // switch.
        if (UILanguage().GetCulture() != culture) UILanguage().SetCulture(culture);
        if (HasHXLogic()) HXLogic().Commands().UpdatePTT();
        Settings().Save();
        return true;
    });
}

void TFormSettings::CloseSettings() {
    Guarded(this, u"CloseSettings", [&] { Close(); });
}

void TFormSettings::UpdateAudioDevices() {
    Guarded(this, u"UpdateAudioDevices", [&] {
        // The refresh may be a result of this form's own volume report; running it then would
        // refill lists and sliders the user is working with. The play devices come first below,
        // because the record list depends on the play list.
        if (FIsChangedBySelf) return;
        UpdatePlayDevices();
        UpdatePlayDeviceSettings();
        UpdateRecordDevices();
        UpdateRecordDeviceSettings();
    });
}

void TFormSettings::UpdateVideoDevices() {
    Guarded(this, u"UpdateVideoDevicesAndInputs", [&] {
        // The device list has to be filled first, since the inputs are looked up for the device
        // selected in it.
        UpdateVideoDeviceList();
        UpdateVideoInputs();
    });
}

void TFormSettings::Release() {
    TForm::Release();
}

void TFormSettings::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] { UpdateMessages(); });
}

void TFormSettings::UpdateMessages() {
    // The product name is put in after translation, so the catalogue texts keep their %s. These
    // hints therefore have to be set again when the language changes. Without client logic the
    // name is empty.
    const String product = HasHXLogic() ? HXLogic().GetProductName() : String();
    SetHint(CheckBoxShowConfigurator,
            Format(Tr(u"Choose whether to display the device configurator when starting %s. The device configurator "
                      u"provides a short description of frequently used tools and features."),
                   {product}));
    SetHint(CheckBoxShowQuickHelp, Format(Tr(u"Choose whether to display tips when starting %s. Tips provide a short "
                                             u"description of frequently used tools and features."),
                                          {product}));
    SetHint(CheckBoxVideoAutomaticResolutionAdjustment,
            Format(Tr(u"Select to let %s automatically adjust the capture resolution of the selected video device. "
                      u"This can be useful if your system has problems with capturing high definition video."),
                   {product}));
}

void TFormSettings::SelectPage(TSettingsTabKind lKind) {
    // Also ends a circle: SetItemIndex below can raise the list's change event, which calls this
    // method again for the same kind. FCurrentPage is therefore set before the list is touched.
    if (lKind == FCurrentPage || lKind == stkNone) return;
    FCurrentPage = lKind;
    TabControlOptions->SetActiveTab(FTabs[lKind]);
    for (const TSettingsPage& page : cSettingsPages)
        if (page.Kind == lKind) LabelHeader->SetText(Tr(page.Header));
    // Moves the mark in the list when the page was chosen by code. A page whose entry was removed
    // has null here and is shown without a mark.
    for (int i = 0; FPageItems[lKind] && i < ListBoxTabs->GetCount(); ++i)
        if (ListBoxTabs->GetListItem(i) == FPageItems[lKind] && ListBoxTabs->GetItemIndex() != i)
            ListBoxTabs->SetItemIndex(i);
}

void TFormSettings::Initialize(int32_t lKind) {
    // Forgets the page of the last showing; otherwise SelectPage would return early when the same
    // page is asked for again.
    FCurrentPage = stkNone;
    // The number can ask for more than a page: the result also says whether each of the two
    // confirming buttons is visible.
    const TSettingsOpening opening = SettingsOpening(lKind);
    SelectPage(opening.Page);
    ButtonSaveConnect->SetVisible(opening.SaveAndConnect);
    ButtonOK->SetVisible(opening.OK);
    LoadHotKeys();
}

// ---------------------------------------------------------------- loading

void TFormSettings::UpdateSettings() {
    // The order matters in a few places: the audio acknowledgement before the record device
    // settings that read it, the play list before the record list, and the video devices before
    // their inputs.
    Guarded(this, u"UpdateSettings", [&] {
        TXMLHXSettings& hx = HX();
        Explicit(CheckBoxShareLayeredWindows, hx.GetShareLayeredWindows(), hx.GetShareLayeredWindows().GetValue());
        Explicit(CheckBoxShareDisableAero, hx.GetShareDisableAero(), hx.GetShareDisableAero().GetValue());
        // General: the verification boxes show the negation of what is stored.
        Explicit(CheckBoxShowConfigurator, hx.GetConfiguratorVerification(),
                 !hx.GetConfiguratorVerification().GetValue());
        Explicit(CheckBoxShowFinishShare, hx.GetStopShareVerification(), !hx.GetStopShareVerification().GetValue());
        Explicit(CheckBoxShowLeaveDialog, hx.GetEndMeetingVerification(), !hx.GetEndMeetingVerification().GetValue());
        Explicit(CheckBoxShowLiveShareOption, hx.GetShareLiveOptionsVerification(),
                 !hx.GetShareLiveOptionsVerification().GetValue());
        THXSettingsDao dao;
        // The tips flag is reached through its own access object and not through hx, but it is
        // stored negated like the boxes above.
        ByCode(CheckBoxShowQuickHelp, [&] { CheckBoxShowQuickHelp->SetIsChecked(!dao.GetGuidanceVerification()); });
        ByCode(CheckBoxUseLocalLayout,
               [&] { CheckBoxUseLocalLayout->SetIsChecked(hx.GetUseLocalLayout().GetValue()); });
        // Sharing: quality, design applications, frame rate.
        ByCode(ComboBoxSharingDesktopQuality, [&] {
            ComboBoxSharingDesktopQuality->SetItemIndex(ShareQualityIndex(hx.GetShareLiveQuality().GetValue()));
        });
        // Acts on the whole group, so a read-only quality also locks the frame slider inside it.
        LayoutShareScreen->SetEnabled(!hx.GetShareLiveQuality().GetReadOnly());
        InitializeVerticalSetting();
        // Takes the stored rate and the limit of the client logic, or 0 when there is no client
        // logic, and returns a matching maximum and position.
        const TShareFramesSlider frames =
            ShareFramesSlider(hx.GetShareLiveFrames().GetValue(), HasHXLogic() ? HXLogic().GetMaxLiveFrames() : 0);
        ByCode(TrackBarShareLiveFrames, [&] {
            // The maximum goes first, because a slider keeps its value within its range: position
            // 20 under an old maximum of 15 would be cut to 15.
            TrackBarShareLiveFrames->SetMax(float(frames.Maximum));
            TrackBarShareLiveFrames->SetValue(float(frames.Position));
        });
        // Set directly, because a slider that already stands at this position raises no change
        // event to update the label.
        LabelShareLiveFrames->SetText(ShareFramesLabel(frames.Position, Tr(u"Off")));
        TrackBarShareLiveFrames->SetEnabled(!hx.GetShareLiveFrames().GetReadOnly());
        LabelShareLiveFrames->SetEnabled(!hx.GetShareLiveFrames().GetReadOnly());
        // Audio.
        Explicit(CheckBoxAudioEnable, hx.GetAudioEnable(), hx.GetAudioEnable().GetValue());
        ByCode(CheckBoxAudioPTT, [&] { CheckBoxAudioPTT->SetIsChecked(!hx.GetAudioVAD().GetValue()); });
        Explicit(CheckBoxAudioUnderstand, hx.GetAudioUnderstand(), hx.GetAudioUnderstand().GetValue());
        BoundHotKey(HotKeyAudio, hx.GetAudioHotKey());
        UpdatePlayDevices();
        UpdatePlayDeviceSettings();
        UpdateRecordDevices();
        UpdateRecordDeviceSettings();
        // Video.
        Bound(CheckBoxVideoEnable, hx.GetVideoEnable());
        UpdateVideoDeviceList();
        // Brings the device data in line with the device shown. ComboBoxVideoDeviceChange compares
        // with this name, so picking the device already shown does nothing.
        if (ComboBoxVideoDevice->GetEnabled())
            Settings().GetVideoDeviceData()->SetDeviceName(SelectedTag(ComboBoxVideoDevice));
        ButtonVideoDeviceConfiguration->SetEnabled(ComboBoxVideoDevice->GetCount() > 0);
        ButtonVideoFormatExport->SetEnabled(ComboBoxVideoDevice->GetCount() > 0);
        UpdateVideoInputs();
        Bound(CheckBoxVideoAutomaticResolutionAdjustment, hx.GetVideoAutomaticResolutionAdjustment());
        Bound(CheckBoxVideoAJAAPI, hx.GetVideoAJAAPI());
        // Video Out.
        ByCode(CheckBoxVideoUnderstand,
               [&] { CheckBoxVideoUnderstand->SetIsChecked(hx.GetVideoUnderstand().GetValue()); });
        // A read-only priority locks the acknowledgement as well, since there is then nothing for
        // it to unlock.
        CheckBoxVideoUnderstand->SetEnabled(!hx.GetVideoUnderstand().GetReadOnly() &&
                                            !hx.GetVideoPriority().GetReadOnly());
        ByCode(TrackBarVideoPriority,
               [&] { TrackBarVideoPriority->SetValue(float(hx.GetVideoPriority().GetValue())); });
        // Uses the stored acknowledgement, which was just copied into the box; later clicks go
        // through UpdateVideoPriorityControls.
        TrackBarVideoPriority->SetEnabled(hx.GetVideoUnderstand().GetValue() && !hx.GetVideoPriority().GetReadOnly());
        for (TvxLabel* l : {LabelVideoLowest, LabelVideoNormal, LabelVideoHighest})
            l->SetEnabled(TrackBarVideoPriority->GetEnabled());
        LoadHotKeys();
        // Cleared to permit the refill. While it is false, CheckBoxLanguageDefaultChange also
        // ignores changes to the default box.
        FAllowLanguageChange = false;
        FillLanguageComboBox();
        FAllowLanguageChange = true;
        LoadNotifyPage();
        LoadConnectionPage();
    });
}

void TFormSettings::LoadHotKeys() {
    Guarded(this, u"LoadHotKeys", [&] {
        TXMLHXSettings& hx = HX();
        // Kept apart from UpdateSettings so that Initialize can call it too. Stored keys replace
        // whatever was typed but not confirmed in an earlier showing.
        BoundHotKey(HotKeyAudio, hx.GetAudioHotKey());
        BoundHotKey(HotKeyFollowMyLayout, hx.GetHotKeyFollowMyLayout());
        BoundHotKey(HotKeyApplyMyLayout, hx.GetHotKeyApplyMyLayout());
        BoundHotKey(HotKeyStopSharing, hx.GetHotKeyStopSharing());
        BoundHotKey(HotKeyStopControl, hx.GetHotKeyStopControl());
    });
}

void TFormSettings::FillLanguageComboBox() {
    // True means that the list is filled and in the user's hands. A caller that wants a refill has
    // to clear the flag around the call.
    if (FAllowLanguageChange) return;
    TLanguage& language = UILanguage();
    ComboBoxLanguage->Clear();
    for (int32_t i = 0; i < language.GetLanguageCount(); ++i) {
        String name = language.GetLanguage(i);
        // First letter in upper case, the rest in lower case: "DEUTSCH" and "deutsch" both become
        // "Deutsch". The test for an empty name keeps substr(1) within the string.
        if (!name.empty()) name = UpperCase(name.substr(0, 1)) + LowerCase(name.substr(1));
        ComboBoxLanguage->AddItem(name);
    }
    // Without an installed catalogue the texts are the program's own English: the one language to show.
    if (language.GetLanguageCount() == 0) ComboBoxLanguage->AddItem(TLanguage::CultureToLanguage(u"en"));
    TvxXMLString& stored = Common().GetLanguage();
    const bool useDefault = stored.GetValue().empty();
    ByCode(CheckBoxLanguageDefault, [&] { CheckBoxLanguageDefault->SetIsChecked(useDefault); });
    // Starts from the system language and replaces it when the stored culture is installed. A
    // stored culture that is not found shows the system language, while the default box stays
    // unticked.
    int32_t index = language.GetSystemLanguageIndex();
    if (!useDefault) {
        const int32_t found = language.IndexOfCulture(stored.GetValue());
        if (found >= 0) index = found;
    }
    ComboBoxLanguage->SetItemIndex(index);
    const bool enabled = !useDefault && !stored.GetReadOnly();
    LabelLanguages->SetEnabled(enabled);
    ComboBoxLanguage->SetEnabled(enabled);
}

void TFormSettings::CheckBoxLanguageDefaultChange(TObject*) {
    Guarded(this, u"CheckBoxLanguageDefaultChange", [&] {
        if (!FAllowLanguageChange || SetByCode(CheckBoxLanguageDefault)) return;
        const bool ticked = CheckBoxLanguageDefault->GetIsChecked();
        // The same rule as in FillLanguageComboBox, applied to the box as it stands now instead of
        // the stored value.
        const bool enabled = !ticked && !Common().GetLanguage().GetReadOnly();
        LabelLanguages->SetEnabled(enabled);
        ComboBoxLanguage->SetEnabled(enabled);
        // Shows which language the default amounts to. Unticking leaves this index in place, so
        // the user starts from it.
        if (ticked) ComboBoxLanguage->SetItemIndex(UILanguage().GetSystemLanguageIndex());
    });
}

// ---------------------------------------------------------------- saving

bool TFormSettings::UpdateSettingsValue() {
    // Becomes true when one of three boxes, audio, video or the capture API, differs from its
    // stored value. ButtonOKClick passes it on to PostProcessing.
    bool restart = false;
    Guarded(this, u"UpdateSettingsValue", [&] {
        TXMLHXSettings& hx = HX();
        // From here the controls are copied into the settings objects without saving them;
        // ShowSettings does that after the window closes. The verification settings are negated
        // again, mirroring UpdateSettings.
        hx.GetShareLayeredWindows().SetValue(CheckBoxShareLayeredWindows->GetIsChecked());
        hx.GetShareDisableAero().SetValue(CheckBoxShareDisableAero->GetIsChecked());
        hx.GetConfiguratorVerification().SetValue(!CheckBoxShowConfigurator->GetIsChecked());
        hx.GetStopShareVerification().SetValue(!CheckBoxShowFinishShare->GetIsChecked());
        hx.GetEndMeetingVerification().SetValue(!CheckBoxShowLeaveDialog->GetIsChecked());
        hx.GetShareLiveOptionsVerification().SetValue(!CheckBoxShowLiveShareOption->GetIsChecked());
        THXSettingsDao().SetGuidanceVerification(!CheckBoxShowQuickHelp->GetIsChecked());
        hx.GetUseLocalLayout().SetValue(CheckBoxUseLocalLayout->GetIsChecked());
        // With nothing selected the stored quality is kept.
        if (const TListBoxItem* q = ComboBoxSharingDesktopQuality->GetSelected())
            hx.GetShareLiveQuality().SetValue(int32_t(q->GetTagFloat()));
        // The slider position is stored as it is, while the engine is given ShareFramesRate of it
        // during the move.
        hx.GetShareLiveFrames().SetValue(int32_t(TrackBarShareLiveFrames->GetValue()));
        // A tick asks for the dialog again, so the remembered program in slot 0 is dropped.
        // InitializeVerticalSetting ticks the box itself when that slot holds no existing program,
        // and then at most a stale entry is removed here.
        if (CheckBoxAutoCAD->GetIsChecked()) PreferredApplications().UnregisterApp(0);
        // Compares before writing; the other way round both values would be equal and no restart
        // would be asked for. Stored true with a cleared box gives restart = true and stores
        // false.
        const auto restartIfChanged = [&](TvxXMLBoolean& lSetting, const TvxCheckBox* lBox) {
            if (lSetting.GetValue() != lBox->GetIsChecked()) restart = true;
            lSetting.SetValue(lBox->GetIsChecked());
        };
        restartIfChanged(hx.GetAudioEnable(), CheckBoxAudioEnable);
        hx.GetAudioVAD().SetValue(!CheckBoxAudioPTT->GetIsChecked());
        hx.GetAudioUnderstand().SetValue(CheckBoxAudioUnderstand->GetIsChecked());
        restartIfChanged(hx.GetVideoEnable(), CheckBoxVideoEnable);
        restartIfChanged(hx.GetVideoAJAAPI(), CheckBoxVideoAJAAPI);
        hx.GetVideoAutomaticResolutionAdjustment().SetValue(CheckBoxVideoAutomaticResolutionAdjustment->GetIsChecked());
        // Passed on at once, in contrast to the boxes that ask for a restart.
        if (HasVideoLogic())
            VideoLogic()->SetAutomaticResolutionAdjustment(CheckBoxVideoAutomaticResolutionAdjustment->GetIsChecked());
        hx.GetVideoPriority().SetValue(int32_t(TrackBarVideoPriority->GetValue()));
        hx.GetVideoUnderstand().SetValue(CheckBoxVideoUnderstand->GetIsChecked());
        hx.GetAudioHotKey().SetValue(HotKeyAudio->GetHotKeyTextWin());
        hx.GetHotKeyFollowMyLayout().SetValue(HotKeyFollowMyLayout->GetHotKeyTextWin());
        hx.GetHotKeyApplyMyLayout().SetValue(HotKeyApplyMyLayout->GetHotKeyTextWin());
        hx.GetHotKeyStopSharing().SetValue(HotKeyStopSharing->GetHotKeyTextWin());
        hx.GetHotKeyStopControl().SetValue(HotKeyStopControl->GetHotKeyTextWin());
        hx.GetNotifyBalloonJoin().SetValue(CheckBoxNotifyPopupJoin->GetIsChecked());
        hx.GetNotifyBalloonLeave().SetValue(CheckBoxNotifyPopupLeave->GetIsChecked());
        // Relies on LoadNotifyPage having set the pointers, which UpdateSettings does in the
        // constructor and in ShowSettings. The file is stored even when the sound is off, so the
        // choice is still there when it is switched on again.
        for (const auto& s : FSounds) {
            s->Enabled->SetValue(s->Box->GetIsChecked());
            s->File->SetValue(s->Sounds->FileOf(s->List->GetItemIndex()));
        }
        // Called within this guarded block because the method has no guard of its own, and Common
        // or HX may throw in it.
        SaveConnectionPage();
    });
    return restart;
}

void TFormSettings::PostProcessing(bool lRestartNeeded) {
    Guarded(this, u"PostProcessing", [&] {
        // Runs after OK and after Cancel, and reads the settings instead of the edits. After
        // Cancel the main form therefore gets the stored keys, not the typed ones.
        if (TFormMain* main = FormMain()) main->ApplyHotKeys(HX());
        if (!lRestartNeeded) return;
        // Counted before the dialog, which waits for the user.
        ++FRestartNotices;
        TaskMessageDlg(itInformation, Tr(u"Must restart"),
                       Tr(u"You need to restart the meeting client for this change to take effect."), {Tr(u"OK")},
                       TvxTaskButtons(), int(TFormPosition::ScreenCenter), this);
    });
}

void TFormSettings::ButtonOKClick(TObject*) {
    // The argument is evaluated first, so the hotkeys that PostProcessing applies are the newly
    // stored ones.
    Guarded(this, u"ButtonOKClick", [&] { PostProcessing(UpdateSettingsValue()); });
}

void TFormSettings::ButtonCancelClick(TObject*) {
    // Nothing is copied from the controls, and with false no restart notice can appear.
    Guarded(this, u"ButtonCancelClick", [&] { PostProcessing(false); });
}

// ---------------------------------------------------------------- audio

void TFormSettings::UpdatePlayDevices() {
    Guarded(this, u"UpdatePlayDevices", [&] {
        if (FIsChangedBySelf) return;
        // The result says whether the list got a device. Caption, list and volume are enabled by
        // it together, and the notice takes the opposite state.
        const bool any = FillAudioDeviceBox(*ComboBoxAudioPlayDevice, true);
        for (TControl* c : std::initializer_list<TControl*>{LabelAudioPlayDevice, ComboBoxAudioPlayDevice,
                                                            LabelAudioOutVolume, TrackBarAudioPlayVolume})
            c->SetEnabled(any);
        LabelSpeakerNotConnected->SetVisible(!any);
    });
}

void TFormSettings::UpdatePlayDeviceSettings() {
    Guarded(this, u"UpdatePlayDeviceSettings", [&] {
        // Skipped during the form's own report, because the slider is then the source of the
        // value.
        if (!FIsChangedBySelf) ShowPlayVolume(*TrackBarAudioPlayVolume);
    });
}

void TFormSettings::UpdateRecordDevices() {
    Guarded(this, u"UpdateRecordDevices", [&] {
        if (FIsChangedBySelf) return;
        // Without a speaker the microphone list stays empty.
        const bool any = FillAudioDeviceBox(*ComboBoxAudioRecordDevice, false, ComboBoxAudioPlayDevice->GetCount() > 0);
        // This includes the slider, but UpdateRecordDeviceSettings then narrows its state by the
        // user's rights. The two methods are therefore called in this order.
        for (TControl* c : std::initializer_list<TControl*>{LabelAudioRecordDevice, ComboBoxAudioRecordDevice,
                                                            LabelAudioInVolume, TrackBarAudioRecordVolume})
            c->SetEnabled(any);
        LabelMicNotConnected->SetVisible(!any);
    });
}

void TFormSettings::UpdateRecordDeviceSettings() {
    Guarded(this, u"UpdateRecordDeviceSettings", [&] {
        if (FIsChangedBySelf) return;
        const bool speakers = ComboBoxAudioPlayDevice->GetCount() > 0;
        const bool understand = CheckBoxAudioUnderstand->GetIsChecked();
        // False asks for the recording side. Null is allowed here: the volume then comes from the
        // stored record.
        TvxAudioMixerDevice* device = StoredMixerDevice(false);
        if (TXMLAudioDevice* record = AudioData().GetRecordDevice()) {
            // The tag marks both boxes as changed by code. It has to go back to 0 below, or later
            // clicks would be taken for changes by code too.
            CheckBoxAudioAEC->SetTagFloat(1);
            CheckBoxAudioANC->SetTagFloat(1);
            const bool aec = record->GetAEC();
            CheckBoxAudioAEC->SetIsChecked(aec);
            CheckBoxAudioAEC->SetEnabled(understand);
            // Echo cancellation brings noise cancellation with it: while the first is on, the
            // second is shown ticked and locked. A record with AEC true and ANC false gives a
            // ticked, disabled ANC box.
            CheckBoxAudioANC->SetEnabled(!aec && understand);
            CheckBoxAudioANC->SetIsChecked(record->GetANC() || aec);
            CheckBoxAudioAEC->SetTagFloat(0);
            CheckBoxAudioANC->SetTagFloat(0);
            // The level held by the mixer device wins over the stored one, since it can be changed
            // outside this window.
            const int32_t volume = device ? int32_t(device->GetVolume()) : record->GetRecordVolume();
            ByCode(TrackBarAudioRecordVolume,
                   [&] { TrackBarAudioRecordVolume->SetValue(float(VolumeSliderValue(volume))); });
            // A host may change the level, and so may a user whose audio control is enabled. The
            // slider also needs at least one speaker in the play list.
            const bool mayControl = (HasAttendeeLogic() && AttendeeLogic()->IsMyUserLevelHost()) ||
                                    (AudioLogic() && AudioLogic()->IsMyAudioControlEnabled());
            TrackBarAudioRecordVolume->SetEnabled(speakers && mayControl);
        } else {
            // Without a record device the two boxes are locked and keep the ticks they had.
            CheckBoxAudioAEC->SetEnabled(false);
            CheckBoxAudioANC->SetEnabled(false);
        }
        ShowAudioBoost(*CheckBoxAudioBoost, device, speakers);
    });
}

void TFormSettings::ChangePlayDevice() {
    // Called by the timer after the last pick. ChooseAudioDevice gets the refresh as a callback,
    // so that the volume shown can follow the chosen device.
    Guarded(this, u"ChangePlayDevice",
            [&] { ChooseAudioDevice(*ComboBoxAudioPlayDevice, true, [&] { UpdatePlayDeviceSettings(); }); });
}

void TFormSettings::ChangeRecordDevice() {
    // The refresh passed here covers more than the volume, because the processing boxes and the
    // boost belong to the record device as well.
    Guarded(this, u"ChangeRecordDevice",
            [&] { ChooseAudioDevice(*ComboBoxAudioRecordDevice, false, [&] { UpdateRecordDeviceSettings(); }); });
}

// The device's own volume back into the slider and the device record.
void TFormSettings::ReadVolumeBack(bool lPlayback) {
    // Used right after a level was set and again before it is reported. A mixer may round: if 57
    // was set and the device answers 56, the slider and the record both become 56.
    TvxAudioMixerDevice* device = StoredMixerDevice(lPlayback);
    if (!device) return;
    TvxTrackBar* track = lPlayback ? TrackBarAudioPlayVolume : TrackBarAudioRecordVolume;
    const int32_t volume = device->GetVolume();
    // Compared as whole numbers, so a slider standing at 56.4 is left where it is when the device
    // says 56.
    if (int32_t(track->GetValue()) != volume) ByCode(track, [&] { track->SetValue(float(volume)); });
    if (TXMLAudioDevice* record = lPlayback ? AudioData().GetPlayDevice() : AudioData().GetRecordDevice()) {
        // A record keeps separate play and record levels. The side decides which one is used, and
        // an equal value is not written again.
        if (lPlayback && record->GetPlayVolume() != volume) record->SetPlayVolume(volume);
        if (!lPlayback && record->GetRecordVolume() != volume) record->SetRecordVolume(volume);
    }
}

void TFormSettings::TrackBarVolumeChange(bool lPlayback) {
    Guarded(this, lPlayback ? u"TrackBarAudioPlayVolumePropertiesChange" : u"TrackBarAudioRecordVolumePropertiesChange",
            [&] {
                TvxTrackBar* track = lPlayback ? TrackBarAudioPlayVolume : TrackBarAudioRecordVolume;
                // ReadVolumeBack can move the slider by code, which raises this event again; the
                // test ends that circle.
                if (SetByCode(track)) return;
                // Without a mixer device the move is still noted below and reported later with the
                // slider's own value.
                if (TvxAudioMixerDevice* device = StoredMixerDevice(lPlayback)) {
                    device->SetVolume(int32_t(track->GetValue()));
                    ReadVolumeBack(lPlayback);
                }
                FVolumeBits |= lPlayback ? cVolumeBitSpeaker : cVolumeBitMicrophone;
                FTimerVolumeUpdate->SetEnabled(false);
                FTimerVolumeUpdate->SetEnabled(true);
            });
}

void TFormSettings::TimerVolumeUpdateTimer(TObject*) {
    Guarded(this, u"TimerVolumeUpdateTimer", [&] {
        FTimerVolumeUpdate->SetEnabled(false);
        // Speaker first, then microphone. With FVolumeBits at 3 the first pass leaves 2 and the
        // second leaves 0; a slider that was not moved is skipped.
        for (const bool playback : {true, false}) {
            const int32_t bit = playback ? cVolumeBitSpeaker : cVolumeBitMicrophone;
            if (!(FVolumeBits & bit)) continue;
            // Cleared before the work, so a move made while the report runs sets the bit again and
            // is not lost.
            FVolumeBits &= ~bit;
            // The level may have changed during the wait, so the device is asked once more before
            // anything is reported.
            ReadVolumeBack(playback);
            // The event can lead back to UpdateAudioDevices. While the flag is true, that method
            // and the play and record refreshes return at once. It must be cleared afterwards, or
            // the window would stop following device changes.
            FIsChangedBySelf = true;
            Guarded(this, u"ConferenceUserAudioChange", [&] {
                if (TDataModuleConference* module = DataModuleConference())
                    module->GetEngineEvents().ConferenceUserAudioChange(nullptr, MyDN());
            });
            FIsChangedBySelf = false;
            // Read after ReadVolumeBack, so where there is a mixer device the number sent is the
            // level it accepted.
            const int32_t volume =
                int32_t((playback ? TrackBarAudioPlayVolume : TrackBarAudioRecordVolume)->GetValue());
            if (playback)
                HXDevices().SetUserAudioPlaybackVolume(MyDN(), volume);
            else
                HXDevices().SetUserAudioRecordingVolume(MyDN(), volume);
        }
    });
}

void TFormSettings::CheckBoxAudioBoostChange(TObject*) {
    Guarded(this, u"CheckBoxAudioBoostChange", [&] {
        if (SetByCode(CheckBoxAudioBoost)) return;
        const bool boost = CheckBoxAudioBoost->GetIsChecked();
        // The record and the mixer device may each be missing and are then skipped; HXDevices is
        // told in either case.
        if (TXMLAudioDevice* record = AudioData().GetRecordDevice()) record->SetRecordBoost(boost);
        if (TvxAudioMixerDevice* device = StoredMixerDevice(false)) device->SetBoost(boost);
        HXDevices().SetUserAudioRecordingBoost(MyDN(), boost);
    });
}

void TFormSettings::CheckBoxAudioAECChange(TObject*) {
    Guarded(this, u"CheckBoxAudioAECClick", [&] {
        if (SetByCode(CheckBoxAudioAEC)) return;
        const bool aec = CheckBoxAudioAEC->GetIsChecked();
        CheckBoxAudioANC->SetEnabled(!aec && CheckBoxAudioUnderstand->GetIsChecked());
        if (TXMLAudioDevice* record = AudioData().GetRecordDevice()) {
            // The stored ANC value survives echo cancellation. With ANC stored as false, turning
            // AEC on shows a ticked box but leaves the record at false, and turning AEC off shows
            // the box unticked again.
            ByCode(CheckBoxAudioANC, [&] { CheckBoxAudioANC->SetIsChecked(aec || record->GetANC()); });
            record->SetAEC(aec);
            record->SetANC(CheckBoxAudioANC->GetIsChecked() && !aec ? true : record->GetANC());
            // Comes after both writes, because it is given the record and not the single values.
            if (HasHXLogic()) HXLogic().Commands().ApplyAudioProcessingOptions(record);
        }
        HXDevices().SetUserAudioAEC(MyDN(), aec);
        // Sends what the box shows, so true while AEC is on, even if the record holds false.
        HXDevices().SetUserAudioANC(MyDN(), CheckBoxAudioANC->GetIsChecked());
    });
}

void TFormSettings::CheckBoxAudioANCChange(TObject*) {
    Guarded(this, u"CheckBoxAudioANCClick", [&] {
        if (SetByCode(CheckBoxAudioANC)) return;
        if (TXMLAudioDevice* record = AudioData().GetRecordDevice()) {
            // A click gets here with AEC off, as the box is locked otherwise, so the user's choice
            // goes straight into the record.
            record->SetANC(CheckBoxAudioANC->GetIsChecked());
            if (HasHXLogic()) HXLogic().Commands().ApplyAudioProcessingOptions(record);
        }
        HXDevices().SetUserAudioANC(MyDN(), CheckBoxAudioANC->GetIsChecked());
    });
}

// ---------------------------------------------------------------- video

void TFormSettings::UpdateVideoDeviceList() {
    Guarded(this, u"UpdateVideoDevices", [&] {
        // The names are owned here and lent to FillNameBox as a plain pointer for the call.
        // Without client settings null is passed instead, and the stored name is empty.
        const std::unique_ptr<TStringList> names = HXDevices().GetUserVideoDevices(MyDN());
        TXMLHXSettings* hx = GetHXSettings();
        const String stored = hx ? hx->GetVideoDevice().GetValue() : String();
        FillNameBox(*ComboBoxVideoDevice, hx ? names.get() : nullptr, &stored);
        const bool any = ComboBoxVideoDevice->GetCount() > 0;
        ComboBoxVideoDevice->SetEnabled(any);
        LabelVideoNotConnected->SetVisible(!any);
    });
}

void TFormSettings::UpdateVideoInputs() {
    Guarded(this, u"UpdateVideoInputs", [&] { FillVideoInputBox(*ComboBoxVideoInput, *ComboBoxVideoDevice); });
}

void TFormSettings::ComboBoxVideoDeviceChange(TObject*) {
    Guarded(this, u"ComboBoxVideoDeviceChange", [&] {
        // A cleared selection is ignored, so emptying the list does not store an empty device
        // name.
        if (SetByCode(ComboBoxVideoDevice) || !ComboBoxVideoDevice->GetSelected()) return;
        const String name = SelectedTag(ComboBoxVideoDevice);
        TXMLVideoDeviceData& data = *Settings().GetVideoDeviceData();
        // Picking the present device again ends here, so it is not set a second time.
        if (name == data.GetDeviceName()) return;
        // The name goes to three places: the device data compared above, the device layer and the
        // stored setting. The inputs are refreshed last, for the new device.
        data.SetDeviceName(name);
        HXDevices().SetVideoDevice(name, true);
        HX().GetVideoDevice().SetValue(name);
        UpdateVideoInputs();
    });
}

void TFormSettings::ComboBoxVideoInputChange(TObject*) {
    Guarded(this, u"ComboBoxVideoInputChange", [&] {
        if (SetByCode(ComboBoxVideoInput) || !ComboBoxVideoInput->GetSelected()) return;
        TXMLVideoDevice* record = Settings().GetVideoDeviceData()->GetDevice();
        const String input = SelectedTag(ComboBoxVideoInput);
        // An input is sent when there is a record to hold it and it differs from the one recorded;
        // otherwise the pick has no effect.
        if (!record || record->GetInput() == input) return;
        record->SetInput(input);
        HXDevices().SetUserVideoInput(MyDN(), input);
    });
}

void TFormSettings::ButtonVideoFormatExportClick(TObject*) {
    Guarded(this, u"ButtonVideoFormatExportClick", [&] {
        const String folder = GetXvfFolder();
        // Creates missing parent folders as well and accepts an existing one, so the dialog can
        // open there. A failure throws before the dialog appears.
        std::filesystem::create_directories(std::filesystem::path(UTF8Encode(folder)));
        TSaveDialog dialog(this);
        dialog.Title = Tr(u"Save video format file");
        dialog.Filter = u"(*.xvf)|*.xvf";
        dialog.DefaultExt = u"xvf";
        dialog.InitialDir = folder;
        dialog.Options.Include(ofOverwritePrompt);
        dialog.FileName = VideoFormatExportName(SelectedTag(ComboBoxVideoDevice));
        // Nothing is written after Cancel, or when there is no video logic by the time the dialog
        // closes.
        if (dialog.Execute() && VideoLogic()) VideoLogic()->SaveToFileDeviceConfiguration(dialog.FileName);
    });
}

void TFormSettings::UpdateVideoPriorityControls() {
    // Goes by the box and not by the stored acknowledgement, because a new tick is not stored
    // before OK. HX can throw here, which the caller's guard covers.
    const bool enabled = CheckBoxVideoUnderstand->GetIsChecked() && !HX().GetVideoPriority().GetReadOnly();
    TrackBarVideoPriority->SetEnabled(enabled);
    for (TvxLabel* l : {LabelVideoLowest, LabelVideoNormal, LabelVideoHighest})
        l->SetEnabled(enabled);
}

// ---------------------------------------------------------------- sharing

void TFormSettings::InitializeVerticalSetting() {
    Guarded(this, u"InitializeVerticalSetting", [&] {
        TPreferredApplications& apps = PreferredApplications();
        TPreferredApplication primary;
        // Slot 0 counts as known when it is registered and its program file still exists. No icon
        // types are asked for, since no icon of this entry is shown.
        const bool primaryKnown = apps.TryGetRegistered(0, primary, TIconTypes()) && FileExists(primary.FPath);
        CheckBoxAutoCAD->SetIsChecked(!primaryKnown);
        const bool aecm = HasConferenceLogic() && ConferenceLogic()->IsVerticalAECM();
        if (!aecm) LabelDesignApps->SetText(Tr(u"Custom App"));
        TPreferredApplication secondary;
        // Slot 1 is the memorized other application. An entry whose file has gone is treated like
        // none, with Reset disabled.
        if (apps.TryGetRegistered(1, secondary, TIconTypes{TPAIconType::Small}) && FileExists(secondary.FPath)) {
            // Where the entry has no small icon, an empty bitmap replaces the one left from an
            // application shown before.
            if (const TBitmap* icon = secondary.GetSmallIcon())
                ImageOtherDesignAppIcon->GetBitmap().Assign(*icon);
            else
                ImageOtherDesignAppIcon->GetBitmap() = TBitmap();
            LabelOtherDesignAppName->SetText(secondary.FCaption);
            ButtonOtherDesignAppReset->SetEnabled(true);
        } else {
            ImageOtherDesignAppIcon->GetBitmap() = TBitmap();
            LabelOtherDesignAppName->SetText(Tr(u"No application was memorized."));
            ButtonOtherDesignAppReset->SetEnabled(false);
        }
        // No empty box stands before the name where there is no icon to show.
        ImageOtherDesignAppIcon->SetVisible(!ImageOtherDesignAppIcon->GetBitmap().IsEmpty());
        ImageOtherDesignAppIcon->Repaint();
        // The whole section depends on application sharing being available; within it, the upper
        // group also needs the AECM flag.
        LayoutVertical->SetVisible(HasShareLogic() && ShareLogic()->IsShareApplicationAvailable());
        LayoutAutoCAD->SetVisible(aecm);
    });
}

void TFormSettings::ComboBoxSharingDesktopQualityChange(TObject*) {
    Guarded(this, u"ComboBoxSharingDesktopQualityChange", [&] {
        if (SetByCode(ComboBoxSharingDesktopQuality)) return;
        const TListBoxItem* item = ComboBoxSharingDesktopQuality->GetSelected();
        if (TvxConference* e = Engine(); e && item) e->SetShareLiveQuality(int32_t(item->GetTagFloat()));
    });
}

void TFormSettings::TrackBarShareLiveFramesChange(TObject*) {
    Guarded(this, u"TrackBarShareLiveFramesPropertiesChange", [&] {
        const int32_t position = int32_t(TrackBarShareLiveFrames->GetValue());
        // Updated before the by-code test, so the label follows positions set by loading as well
        // as those set by the user.
        LabelShareLiveFrames->SetText(ShareFramesLabel(position, Tr(u"Off")));
        if (SetByCode(TrackBarShareLiveFrames)) return;
        if (TvxConference* e = Engine()) {
            e->SetShareLiveOutFrames(ShareFramesRate(position));
            e->SetShareLiveInFrames(ShareFramesRate(position));
        }
    });
}

void TFormSettings::ShareDesignAppsOther(TObject*) {
    Guarded(this, u"ShareDesignAppsOther", [&] {
        TFormDesignAppsSelector selector(this, dstSetting);
        String path;
        // The path is not used afterwards. The section is read anew from the registered
        // applications, so it shows the present entry even if the selector was cancelled.
        selector.Execute(path);
        InitializeVerticalSetting();
    });
}

void TFormSettings::ButtonOtherDesignAppResetClick(TObject*) {
    Guarded(this, u"ButtonOtherDesignAppResetClick", [&] {
        // An answer other than Yes leaves the memorized application registered, including closing
        // the question without choosing.
        if (TaskMessageDlg(itWarning, String(), Tr(u"Are you sure you want to reset?"), {}, TvxTaskButtons{tbYes, tbNo},
                           int(TFormPosition::ScreenCenter), this) != mrYes)
            return;
        PreferredApplications().UnregisterApp(1);
        InitializeVerticalSetting();
    });
}

// ---------------------------------------------------------------- notification

void TFormSettings::LoadNotifyPage() {
    Guarded(this, u"LoadNotifyPage", [&] {
        TXMLHXSettings& hx = HX();
        Bound(CheckBoxNotifyPopupJoin, hx.GetNotifyBalloonJoin());
        Bound(CheckBoxNotifyPopupLeave, hx.GetNotifyBalloonLeave());
        // One folder serves the three lists, taken from the default path of the join sound. A
        // default of "/a/b/join1.wav" gives "/a/b/".
        const String folder = ExtractFilePath(hx.GetNotifySoundJoinFile().GetDefaultValue());
        const auto exists = [](const String& f) { return FileExists(f); };
        const std::vector<String> builtIn[] = {{u"join1.wav", u"join2.wav", u"join3.wav", u"join4.wav"},
                                               {u"leave1.wav"},
                                               {u"chat1.wav", u"chat2.wav", u"chat3.wav", u"chat4.wav"}};
        TvxXMLBoolean* enabled[] = {&hx.GetNotifySoundJoin(), &hx.GetNotifySoundLeave(), &hx.GetNotifySoundChat()};
        TvxXMLString* files[] = {&hx.GetNotifySoundJoinFile(), &hx.GetNotifySoundLeaveFile(),
                                 &hx.GetNotifySoundChatFile()};
        for (size_t i = 0; i < FSounds.size(); ++i) {
            // The object stays in place across repeated loads and its contents are replaced, so
            // the pointers held by the handlers remain valid.
            TSoundControls& s = *FSounds[i];
            s.Enabled = enabled[i];
            s.File = files[i];
            Bound(s.Box, *s.Enabled);
            // Set directly as well, for the case that the box already had this value and raised no
            // change event.
            s.Layout->SetEnabled(s.Box->GetIsChecked());
            s.Sounds = std::make_unique<TNotifySoundList>(builtIn[i], folder, Tr(cOther), exists);
            const int32_t index = s.Sounds->IndexOfStoredFile(s.File->GetValue());
            s.Refill();
            // Selected after Refill, since clearing the list would drop a selection made earlier.
            s.Select(index);
        }
    });
}

void TFormSettings::SoundListChange(TSoundControls& lSound) {
    Guarded(this, lSound.List->GetName().c_str(), [&] {
        if (SetByCode(lSound.List) || !lSound.Sounds) return;
        const int32_t index = lSound.List->GetItemIndex();
        // This entry is a command, not a sound. Its index must not become the previous index,
        // which SelectOtherSound needs to get away from it after Cancel. The dialog is opened
        // through the notification, not by this event handler.
        if (index == lSound.Sounds->GetOtherIndex())
            TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormSettings::SelectOtherSound),
                                                   TValue(lSound.Index), true);
        else if (index >= 0)
            lSound.Sounds->SetPrevIndex(index);
    });
}

void TFormSettings::SelectOtherSound(const TValue& lParam) {
    // A value that is not a number becomes -1 and is dropped by the range check below, so a wrong
    // parameter cannot index outside FSounds.
    const int32_t at = lParam.IsOrdinal() ? lParam.AsInteger() : -1;
    if (at < 0 || size_t(at) >= FSounds.size()) return;
    TSoundControls* lSound = FSounds[size_t(at)].get();
    const String method = String(u"NotifySelect") + lSound->Name + u"Other";
    Guarded(this, method.c_str(), [&] {
        TOpenDialog dialog(this);
        dialog.DefaultExt = u"wav";
        dialog.Filter = Tr(u"Wave sound files (*.wav)|*.wav");
        dialog.Options.Include(ofFileMustExist);
        dialog.Options.Include(ofPathMustExist);
        if (dialog.Execute()) {
            lSound->Sounds->SetChosenFile(dialog.FileName);
            // The chosen file can change the entries, so the visible list is rebuilt before an
            // index is selected.
            lSound->Refill();
        }
        // Runs after both outcomes. After Cancel it takes the list from the command entry back to
        // the earlier sound.
        lSound->Select(lSound->Sounds->GetPrevIndex());
    });
}

// ---------------------------------------------------------------- connection

void TFormSettings::LoadConnectionPage() {
    Guarded(this, u"LoadConnectionPage", [&] {
        TXMLCommonSettings& common = Common();
        // Two stored values, the automatic flag and the proxy type, become two choices: whether a
        // proxy is used, and which kind a manual one is. ProxyTypeOf goes the other way in
        // SaveConnectionPage.
        const TProxyControls proxy = ProxyControls(common.GetAutoProxy().GetValue(), common.GetProxyType().GetValue());
        const auto tick = [](TvxRadioButton* lButton) { ByCode(lButton, [&] { lButton->SetIsChecked(true); }); };
        tick(proxy.Choice == TProxyChoice::Automatic ? RadioButtonAutoProxy
             : proxy.Choice == TProxyChoice::None    ? RadioButtonNoProxy
                                                     : RadioButtonManualProxy);
        // Ticked even when no manual proxy is in use, so that the locked group still shows one
        // choice.
        tick(proxy.Kind == TManualProxyKind::Socks4   ? RadioButtonSocks4Proxy
             : proxy.Kind == TManualProxyKind::Socks5 ? RadioButtonSocks5Proxy
                                                      : RadioButtonTunnelProxy);
        EditProxyAddress->SetText(common.GetProxyAddress().GetValue());
        EditProxyPort->SetText(IntToStr(common.GetProxyPort().GetValue()));
        EditProxyUser->SetText(common.GetProxyUser().GetValue());
        EditProxyPassword->SetText(common.GetProxyPassword().GetValue());
        const String url = common.GetProxyAutoConfigUrl().GetValue();
        // This box has no stored flag of its own: a non-empty URL means ticked.
        ByCode(CheckBoxAutoConfigUrl, [&] { CheckBoxAutoConfigUrl->SetIsChecked(!url.empty()); });
        EditAutoConfigUrl->SetText(url);
        TXMLHXSettings& hx = HX();
        Bound(CheckBoxQos, hx.GetQos());
        ComboBoxQosTrafficType->SetXMLDataObject(&hx.GetQosTrafficType());
        // Called once more at the end, because the ticks above raise no event when the controls
        // already had these values.
        UpdateConnectionControls();
    });
}

void TFormSettings::UpdateConnectionControls(TObject*) {
    Guarded(this, u"UpdateConnectionControls", [&] {
        // Radio buttons can raise this while the page is still being built. The traffic list is
        // the last control made there, so once it exists the other controls used below exist too.
        if (!LayoutConnectionManualProxy || !ComboBoxQosTrafficType || !GetHXSettings()) return;
        // Locks the kind and the fields unless Manual is chosen. Their contents stay, and
        // SaveConnectionPage stores them all the same.
        LayoutConnectionManualProxy->SetEnabled(RadioButtonManualProxy->GetIsChecked());
        EditAutoConfigUrl->SetEnabled(CheckBoxAutoConfigUrl->GetIsChecked());
        TvxXMLInteger& traffic = HX().GetQosTrafficType();
        // Two conditions have to hold: the box is ticked and the traffic type is not read-only.
        ComboBoxQosTrafficType->SetEnabled(CheckBoxQos->GetIsChecked() && !traffic.GetReadOnly());
        ComboBoxQosTrafficType->SetItemIndex(traffic.GetValue());
    });
}

void TFormSettings::SaveConnectionPage() {
    TXMLCommonSettings& common = Common();
    common.GetAutoProxy().SetValue(RadioButtonAutoProxy->GetIsChecked());
    TProxyControls proxy{};
    // Manual is what remains when neither of the other two is ticked. The kind below falls back to
    // HTTP in the same way.
    proxy.Choice = RadioButtonNoProxy->GetIsChecked()     ? TProxyChoice::None
                   : RadioButtonAutoProxy->GetIsChecked() ? TProxyChoice::Automatic
                                                          : TProxyChoice::Manual;
    proxy.Kind = RadioButtonSocks4Proxy->GetIsChecked()   ? TManualProxyKind::Socks4
                 : RadioButtonSocks5Proxy->GetIsChecked() ? TManualProxyKind::Socks5
                                                          : TManualProxyKind::Http;
    // Manual with the SOCKS5 button ticked, for example, gives Choice Manual and Kind Socks5, and
    // ProxyTypeOf folds that pair into the one value stored.
    common.GetProxyType().SetValue(ProxyTypeOf(proxy));
    common.GetProxyAddress().SetValue(EditProxyAddress->GetText());
    common.GetProxyUser().SetValue(EditProxyUser->GetText());
    common.GetProxyPassword().SetValue(EditProxyPassword->GetText());
    common.GetProxyPort().SetValue(ProxyPortOf(EditProxyPort->GetText()));
    // A cleared box stores an empty URL, which LoadConnectionPage shows as unticked. The text
    // typed in the edit is then dropped on OK.
    common.GetProxyAutoConfigUrl().SetValue(CheckBoxAutoConfigUrl->GetIsChecked() ? EditAutoConfigUrl->GetText()
                                                                                  : String());
    TXMLHXSettings& hx = HX();
    hx.GetQos().SetValue(CheckBoxQos->GetIsChecked());
    hx.GetQosTrafficType().SetValue(ComboBoxQosTrafficType->GetItemIndex());
}
