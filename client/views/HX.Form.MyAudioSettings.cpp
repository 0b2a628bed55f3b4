/*
 * Lets the user choose how to take part in the meeting's audio: computer audio, being called,
 * dialling in, or being connected already. Show refills the form from the conference logic and the
 * stored settings, and SelectStatus switches between the four pages. OK and Cancel both go through
 * ApplyChoice, which changes the audio type, may open the configurator and may start a call;
 * closing the window in another way counts as Cancel. UpdateControls follows the state of the
 * call. The form hides on close, so its choice and flags last until the next Show.
 */
#include "client/views/HX.Form.MyAudioSettings.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.Frame.Build.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/HX.View.Layout.h"

namespace {

constexpr float cDesignHeight = cAudioPreferenceHeight;
constexpr float cNumbersHeight = 24;
constexpr int cHelpTopicAudioPreference = 15;

TvxLabel* Text(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
               float lHeight = 22) {
    auto* l = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    l->SetText(lText);
    l->SetWordWrap(true);
    l->GetMargins().SetRect({20, 6, 20, 0});
    return l;
}

TvxLabel* Title(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText) {
    TvxLabel* l = Text(lOwner, lParent, lName, lText, 30);
    TFont f;
    f.Style = TFontStyles{fsBold};
    f.Size = 16;
    l->SetFont(f);
    return l;
}

// Large blue label for what the user has to dial. It starts empty and is filled by
// UpdatePanelDialInDetail.
TvxLabel* Big(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    TvxLabel* l = Text(lOwner, lParent, lName, String(), cNumbersHeight);
    TFont f;
    f.Style = TFontStyles{fsBold};
    f.Size = 18;
    l->SetFont(f);
    l->SetFontColor(0xFF1E6FD9);
    return l;
}

// Splits at CR or LF and drops empty pieces, so both line-ending styles work. For "A\r\nB" it
// takes "A" from 0 to 1, finds an empty piece between CR and LF, then takes "B" from 3 to 4.
std::vector<String> Lines(const String& lText) {
    std::vector<String> lines;
    size_t start = 0;
    // Each pass moves start past the separator it found. After the last piece start becomes size +
    // 1, which ends the loop; an empty text makes one pass and gives no lines.
    while (start <= lText.size()) {
        size_t end = lText.find_first_of(u"\r\n", start);
        if (end == String::npos) end = lText.size();
        if (end > start) lines.push_back(lText.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Fills a list with one entry per line and selects the first of the wanted entries that is there.
void FillCountries(TvxComboBox* lBox, const String& lCountries, std::initializer_list<String> lWanted) {
    // A tag of 1 tells the box's OnChange handler that code, not the user, is changing the list.
    // The dependent fields are therefore not updated by the handler, and callers have to do that
    // after this function returns.
    lBox->SetTagFloat(1);
    lBox->Clear();
    for (const String& c : Lines(lCountries))
        lBox->AddItem(c)->SetTagString(c);
    // Without a match the first entry is selected, and an empty list gets -1.
    int selected = lBox->GetCount() > 0 ? 0 : -1;
    bool found = false;
    // The order of the wanted names is their priority, and empty names are passed over. With the
    // list France, Germany and the wanted names "" and "germany", the result is index 1, as
    // SameText ignores case.
    for (const String& want : lWanted) {
        for (int i = 0; !found && !want.empty() && i < lBox->GetCount(); ++i)
            if (SameText(lBox->GetListItem(i)->GetTagString(), want)) {
                selected = i;
                found = true;
            }
        if (found) break;
    }
    lBox->SetItemIndex(selected);
    lBox->SetTagFloat(0);
}

// Empty when nothing is selected, which callers pass on as the country name.
String SelectedCountry(const TvxComboBox* lBox) {
    const TListBoxItem* item = lBox->GetSelected();
    return item ? item->GetTagString() : String();
}

// Null when there is no conference data module, so callers test the result before using it.
TvxConference* Engine() {
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

} // namespace

TFormMyAudioSettings::TFormMyAudioSettings(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormMyAudioSettings");
    SetCaption(Tr(u"My Audio Settings"));
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(cWidth);
    SetClientHeight(int(cDesignHeight));
    auto* background = Make<TvxRectangle>(this, this, u"RectangleBackground", TAlignLayout::Client);
    background->SetFillColor(0xFFFFFFFF);
    background->SetStrokeColor(0x00000000);
    auto* footer = Make<TvxLayout>(this, background, u"LayoutFooter", TAlignLayout::Bottom, 44);
    const auto button = [&](const char16_t* lName, const String& lText, TAlignLayout lAlign, float lWidth) {
        auto* b = Make<TvxButton>(this, footer, lName, lAlign);
        b->SetWidth(lWidth);
        b->SetText(lText);
        b->GetMargins().SetRect({8, 8, 8, 8});
        return b;
    };
    ButtonCancel = button(u"ButtonCancel", Tr(u"Cancel"), TAlignLayout::Right, 90);
    ButtonOK = button(u"ButtonOK", Tr(u"OK"), TAlignLayout::Right, 90);
    ButtonInfo = button(u"ButtonInfo", u"?", TAlignLayout::Left, 28);
    LayoutContent = Make<TvxLayout>(this, background, u"LayoutContent", TAlignLayout::Client);
    BuildChoices();
    BuildPages();
    ButtonOK->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonOKClick", [&] {
            // Applying comes before Close, and FApplied is set in between, because Close leads to
            // FormClose, which would otherwise apply the choice a second time as a cancel.
            ApplyChoice(true);
            FApplied = true;
            Close();
        });
    };
    ButtonCancel->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonCancelClick", [&] {
            // Cancel is not a plain close: ApplyChoice still runs, with false, and can set the
            // audio type or offer the configurator.
            ApplyChoice(false);
            FApplied = true;
            Close();
        });
    };
    ButtonInfo->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonInfoClick", [&] {
            const String branded = HasConferenceLogic() ? ConferenceLogic()->WLOnlineManualURL() : String();
            OpenDocument(HelpAddress(branded, GetHelpTopicURL(TManualTopicType(cHelpTopicAudioPreference))));
        });
    };
    OnClose = MakeMethod(this, &TFormMyAudioSettings::FormClose);
    // Stays off until UpdateControls sees a call connect, then fires once.
    FDialedMeTimer.SetEnabled(false);
    FDialedMeTimer.SetInterval(cDialedMeMs);
    FDialedMeTimer.OnTimer = MakeMethod(this, &TFormMyAudioSettings::DialedMeTimerTimer);
    // Needs LabelPhoneConferencing, so it comes after BuildChoices.
    UpdateMessages();
    UILanguage().RegisterComponent(this, false);
}

TFormMyAudioSettings::~TFormMyAudioSettings() {
    // Both the timer and the notification queued by FormClose call methods of this object, so they
    // are withdrawn before it goes.
    FDialedMeTimer.SetEnabled(false);
    TvxNotificationCenter::RemoveNotifications(false,
                                               MakeMethod(this, &TFormMyAudioSettings::AfterCloseOnNotification));
    UILanguage().UnregisterComponent(this);
}

void TFormMyAudioSettings::BuildChoices() {
    Text(this, LayoutContent, u"LabelSelect", Tr(u"Select the audio channel type you want to use."));
    auto* top = Make<TvxLayout>(this, LayoutContent, u"FlowLayoutTop", TAlignLayout::Top, 110);
    top->GetMargins().SetRect({20, 6, 20, 0});
    RectangleComputerAudio = Make<TvxRectangle>(this, top, u"RectangleComputerAudio", TAlignLayout::Left);
    RectangleComputerAudio->SetWidth(170);
    RectangleComputerAudio->SetFillColor(0xFFF4F4F4);
    RectangleComputerAudio->SetStrokeColor(0xFFD0D0D0);
    RectangleComputerAudio->GetMargins().SetRight(10);
    Text(this, RectangleComputerAudio, u"LabelComputerAudio", Tr(u"Computer Audio"));
    // Makes one check box of the group. The box and its status are captured by value, since the
    // handler runs long after this function has returned.
    const auto choice = [&](TFmxObject* lParent, const char16_t* lName, const String& lText, TSelectedStatus lStatus) {
        auto* c = Make<TvxCheckBox>(this, lParent, lName, TAlignLayout::Top, 24);
        c->SetText(lText);
        c->GetMargins().SetRect({12, 4, 8, 0});
        c->OnChange = [this, c, lStatus](TObject*) {
            // SelectStatus sets the tag to 1 while it ticks and unticks the boxes; without this
            // test each of those changes would call back into SelectStatus.
            if (c->GetTagFloat() == 1) return;
            if (c->GetIsChecked()) ChoiceClick(lStatus);
        };
        return c;
    };
    ImageCheckboxVoIP = choice(RectangleComputerAudio, u"ImageCheckboxVoIP", Tr(u"VoIP"), ssVoIP);
    LayoutPhoneConferencing = Make<TvxLayout>(this, top, u"LayoutPhoneConferencing", TAlignLayout::Client);
    LabelPhoneConferencing = Text(this, LayoutPhoneConferencing, u"LabelPhoneConferencing", String());
    ImageCheckboxDialMe = choice(LayoutPhoneConferencing, u"ImageCheckboxDialMe", Tr(u"Dial me now"), ssDialMe);
    ImageCheckboxDialIn = choice(LayoutPhoneConferencing, u"ImageCheckboxDialIn", Tr(u"Dial in now"), ssDialIn);
    ImageCheckboxAlreadyDialed =
        choice(LayoutPhoneConferencing, u"ImageCheckboxAlreadyDialed", Tr(u"Already Dialed in"), ssAlready);
}

void TFormMyAudioSettings::BuildPages() {
    auto* pages = Make<TvxLayout>(this, LayoutContent, u"LayoutPages", TAlignLayout::Client);
    // The pages all fill the same area and start hidden. SelectStatus makes the chosen one
    // visible, so just one is shown at a time.
    const auto page = [&](const char16_t* lName) {
        auto* p = Make<TvxLayout>(this, pages, lName, TAlignLayout::Client);
        p->SetVisible(false);
        return p;
    };
    PageVoIP = page(u"TabItemVoIP");
    Title(this, PageVoIP, u"LabelVoIPTitle", Tr(u"Computer Audio ( VoIP )"));
    ButtonCheckDevice = Make<TvxButton>(this, PageVoIP, u"ButtonCheckDevice", TAlignLayout::Top, 28);
    ButtonCheckDevice->SetText(Tr(u"Check device setting"));
    ButtonCheckDevice->GetMargins().SetRect({20, 10, 380, 0});
    ButtonCheckDevice->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonCheckDeviceClick", [&] {
            if (HasHXLogic()) HXLogic().Commands().ShowAudioSetting();
        });
    };

    PageDialMe = page(u"TabItemDialMe");
    Title(this, PageDialMe, u"LabelDialMeTitle", Tr(u"Dial me now"));
    Text(this, PageDialMe, u"LabelBeReady", Tr(u"Be ready to answer your phone"));
    Text(this, PageDialMe, u"LabelDialMeCountry", Tr(u"Country/Region"));
    ComboBoxDialMeCountry = Make<TvxComboBox>(this, PageDialMe, u"ComboBoxDialMeCountry", TAlignLayout::Top, 24);
    ComboBoxDialMeCountry->GetMargins().SetRect({20, 2, 240, 0});
    auto* captions = Make<TvxLayout>(this, PageDialMe, u"LayoutDialMeCaptions", TAlignLayout::Top, 22);
    captions->GetMargins().SetRect({20, 8, 20, 0});
    auto* edits = Make<TvxLayout>(this, PageDialMe, u"LayoutDialMeEdit", TAlignLayout::Top, 24);
    edits->GetMargins().SetRect({20, 2, 20, 0});
    // Adds a caption to one row and an edit to the row below. The edit is 10 narrower than the
    // caption and has a right margin of 10, so a column of 90 takes 90 in both rows and the fields
    // stay aligned.
    const auto column = [&](const char16_t* lCaption, const char16_t* lEdit, const String& lText, float lWidth) {
        auto* c = Make<TvxLabel>(this, captions, nullptr, TAlignLayout::Left);
        c->SetWidth(lWidth);
        c->SetText(lText);
        (void)lCaption;
        auto* e = Make<TvxEdit>(this, edits, lEdit, TAlignLayout::Left);
        e->SetWidth(lWidth - 10);
        e->GetMargins().SetRight(10);
        return e;
    };
    EditPhonePrefix = column(u"LabelPrefix", u"EditPhonePrefix", Tr(u"Prefix"), 90);
    EditPhone = column(u"LabelPhone", u"EditPhone", Tr(u"Telephone number"), 230);
    EditExt = column(u"LabelExt", u"EditExt", Tr(u"Ext ( optional )"), 130);
    // The handlers get the typed character by reference, so FilterKey can cancel it before the
    // edit takes it.
    EditPhonePrefix->OnKeyDown = [this](TObject*, Word&, Char& KeyChar, TShiftState) { FilterKey(pfPrefix, KeyChar); };
    EditPhone->OnKeyDown = [this](TObject*, Word&, Char& KeyChar, TShiftState) { FilterKey(pfNumber, KeyChar); };
    EditExt->OnKeyDown = [this](TObject*, Word&, Char& KeyChar, TShiftState) { FilterKey(pfExtension, KeyChar); };
    auto* status = Make<TvxLayout>(this, PageDialMe, u"LayoutCallStatus", TAlignLayout::Top, 30);
    status->GetMargins().SetRect({20, 12, 20, 0});
    ButtonHangUp = Make<TvxButton>(this, status, u"ButtonHangUp", TAlignLayout::Right);
    ButtonHangUp->SetWidth(90);
    ButtonHangUp->SetText(Tr(u"Hang Up"));
    ButtonCallNow = Make<TvxButton>(this, status, u"ButtonCallNow", TAlignLayout::Right);
    ButtonCallNow->SetWidth(90);
    ButtonCallNow->SetText(Tr(u"Call Now"));
    ButtonCallNow->GetMargins().SetRight(8);
    ImageCheck = Make<TvxLabel>(this, status, u"ImageCheck", TAlignLayout::Left);
    ImageCheck->SetWidth(20);
    ImageCheck->SetText(u"\u2713");
    ImageCheck->SetFontColor(0xFF0EB685);
    LabelCallConnected = Make<TvxLabel>(this, status, u"LabelCallConnected", TAlignLayout::Left);
    LabelCallConnected->SetWidth(80);
    LabelCallConnected->SetText(Tr(u"On Call"));
    LabelCallConnected->SetFontColor(0xFF0EB685);
    LabelCallStatus = Make<TvxLabel>(this, status, u"LabelCallStatus", TAlignLayout::Client);
    // Hidden until UpdateControls finds a call being dialled or connected.
    for (TControl* c : std::initializer_list<TControl*>{ImageCheck, LabelCallConnected, LabelCallStatus})
        c->SetVisible(false);
    ComboBoxDialMeCountry->OnChange = [this](TObject*) {
        Guarded(this, u"ComboBoxDialMeCountryChange", [&] {
            // A country picked by the user replaces the prefix. While FillCountries is at work the
            // tag is 1 and the prefix is left to InitializeDialMeInfo.
            if (ComboBoxDialMeCountry->GetTagFloat() == 1 || !HasConferenceLogic()) return;
            EditPhonePrefix->SetText(ConferenceLogic()->GetCountryPrefix(SelectedCountry(ComboBoxDialMeCountry)));
        });
    };
    ButtonCallNow->OnClick = MakeMethod(this, &TFormMyAudioSettings::ButtonCallNowClick);
    ButtonHangUp->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonHangUpClick", [&] {
            // The call to end is identified by the user's own DN, the same one CallDialOut passes
            // when it starts the call.
            if (HasConferenceLogic() && HasAttendeeLogic()) ConferenceLogic()->CallHangup(AttendeeLogic()->GetMyDN());
        });
    };

    PageDialIn = page(u"TabItemDialIn");
    Title(this, PageDialIn, u"LabelDialInTitle", Tr(u"Dial in now"));
    Text(this, PageDialIn, u"LabelStep1", Tr(u"Step 1 - Dial telephone number"));
    Text(this, PageDialIn, u"LabelStep1Country", Tr(u"Select your country or the country closest to your location"));
    ComboBoxDialInCountry = Make<TvxComboBox>(this, PageDialIn, u"ComboBoxDialInCountry", TAlignLayout::Top, 24);
    ComboBoxDialInCountry->GetMargins().SetRect({20, 2, 240, 0});
    Text(this, PageDialIn, u"LabelStep1Number",
         Tr(u"Dial the toll free number or the number closest to your location"));
    LabelPhoneNumbers = Big(this, PageDialIn, u"LabelPhoneNumbers");
    Text(this, PageDialIn, u"LabelStep2", Tr(u"Step 2 - Dial conference code"));
    Text(this, PageDialIn, u"LabelStep2Prompt", Tr(u"When prompted for the conference code, dial:"));
    LabelConferenceCode = Big(this, PageDialIn, u"LabelConferenceCode");
    // Title and PIN share a layout so that the whole step can be shown or hidden at once.
    LayoutStep3 = Make<TvxLayout>(this, PageDialIn, u"LayoutStep3", TAlignLayout::Top, 56);
    Text(this, LayoutStep3, u"LabelStep3", Tr(u"Step 3 - Enter PIN code"));
    LabelPINCode = Big(this, LayoutStep3, u"LabelPINCode");
    ComboBoxDialInCountry->OnChange = [this](TObject*) {
        Guarded(this, u"ComboBoxDialInCountryChange", [&] {
            if (ComboBoxDialInCountry->GetTagFloat() != 1) UpdatePanelDialInDetail();
        });
    };

    PageAlready = page(u"TabItemAlready");
    Title(this, PageAlready, u"LabelAlreadyTitle", Tr(u"Already dialed in"));
    Text(this, PageAlready, u"LabelAlready", Tr(u"I am already dialed in or getting audio via other means"));
}

void TFormMyAudioSettings::UpdateMessages() {
    // Without the logic the product name is empty and the heading keeps just the rest of its text.
    const String product = HasHXLogic() ? HXLogic().GetProductName() : String();
    LabelPhoneConferencing->SetText(Format(Tr(u"%s Phone Conferencing"), {product}));
}

// Renews the heading that contains the product name and the dial-in details, which the code
// composes at run time.
void TFormMyAudioSettings::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        UpdateMessages();
        UpdatePanelDialInDetail();
    });
}

// A character of 0 means a key without one, such as an arrow, and is let through. A character the
// field does not accept is set to 0, so it is not typed.
void TFormMyAudioSettings::FilterKey(TPhoneField lField, Char& KeyChar) {
    if (KeyChar != 0 && !PhoneFieldAccepts(lField, KeyChar)) KeyChar = 0;
}

// ---------------------------------------------------------------- IViewAudioPreference

void TFormMyAudioSettings::Show(bool lAutomatically) {
    Guarded(this, u"Show", [&] {
        // The contents are refreshed before the window appears, since the form is reused and the
        // meeting's audio options may have changed.
        Initialize();
        FAutomatically = lAutomatically;
        // Arms FormClose again: until OK or Cancel is pressed, closing the window counts as a
        // cancel.
        FApplied = false;
        TForm::Show();
    });
}

void TFormMyAudioSettings::Initialize() {
    Guarded(this, u"Initialize", [&] {
        if (!HasConferenceLogic()) return;
        TConferenceLogic& conference = *ConferenceLogic();
        // With phone-only or VoIP-only audio there is nothing to choose, so the content is
        // disabled and the lists and pages stay as they were.
        const bool onlyOne = conference.IsAudioPhone() || conference.IsAudioVoIP();
        LayoutContent->SetEnabled(!onlyOne);
        if (onlyOne) return;
        InitializeDialMeInfo();
        InitializeDialInInfo();
        TAudioPreferenceOffer offer;
        // Computer audio is offered only if the user's own audio is available and the meeting
        // allows VoIP.
        offer.VoIP = AudioLogic()->IsMyAudioAvailable() && conference.IsVoipAvailable();
        offer.DialMe = conference.IsDialOutAvailable();
        offer.DialIn = conference.IsDialInAvailable();
        RectangleComputerAudio->SetVisible(offer.VoIP);
        ImageCheckboxDialMe->SetVisible(offer.DialMe);
        ImageCheckboxDialIn->SetVisible(offer.DialIn);
        // Being dialled in already makes sense only where dialling in is possible, so both boxes
        // depend on the same condition.
        ImageCheckboxAlreadyDialed->SetVisible(offer.DialIn);
        // The choice from an earlier showing is passed in along with what is on offer now. If the
        // result is ssNone, the pages and boxes are left unchanged.
        const TSelectedStatus choice = InitialAudioChoice(FSelectedStatus, offer);
        if (choice != ssNone) SelectStatus(choice);
    });
}

// Keeps the stored choice, the visible page and the four boxes in agreement. Change the choice
// through this method, not by setting the field or ticking a box alone.
void TFormMyAudioSettings::SelectStatus(TSelectedStatus lStatus) {
    FSelectedStatus = lStatus;
    PageVoIP->SetVisible(lStatus == ssVoIP);
    PageDialMe->SetVisible(lStatus == ssDialMe);
    PageDialIn->SetVisible(lStatus == ssDialIn);
    PageAlready->SetVisible(lStatus == ssAlready);
    const std::pair<TvxCheckBox*, TSelectedStatus> boxes[] = {{ImageCheckboxVoIP, ssVoIP},
                                                              {ImageCheckboxDialMe, ssDialMe},
                                                              {ImageCheckboxDialIn, ssDialIn},
                                                              {ImageCheckboxAlreadyDialed, ssAlready}};
    for (const auto& [box, status] : boxes) {
        // The tag silences the box's OnChange during the change made here and is reset right after
        // it.
        box->SetTagFloat(1);
        box->SetIsChecked(status == lStatus);
        box->SetTagFloat(0);
        // The ticked box takes no clicks, so the user can move to another choice but not untick
        // the current one. This makes the check boxes act like radio buttons.
        box->SetHitTest(status != lStatus);
    }
}

void TFormMyAudioSettings::ChoiceClick(TSelectedStatus lStatus) {
    Guarded(this, u"ImageCheckboxClick", [&] { SelectStatus(lStatus); });
}

// Needs the conference logic to exist, which Initialize checks before calling. The settings may be
// missing; the fields then stay empty, apart from the prefix, which can come from the country.
void TFormMyAudioSettings::InitializeDialMeInfo() {
    TConferenceLogic& conference = *ConferenceLogic();
    TXMLHXSettings* hx = GetHXSettings();
    // The country stored with the last call comes first, then the meeting's default.
    FillCountries(ComboBoxDialMeCountry, conference.GetCountries(false),
                  {hx ? hx->GetCallProviderCountry().GetValue() : String(), conference.GetDefaultCountry()});
    // FillCountries mutes the change handler, so the prefix is set here. The stored prefix is used
    // only when the selected country has none.
    String prefix = conference.GetCountryPrefix(SelectedCountry(ComboBoxDialMeCountry));
    if (prefix.empty() && hx) prefix = hx->GetCallProviderPrefix().GetValue();
    EditPhonePrefix->SetText(prefix);
    EditPhone->SetText(hx ? hx->GetCallProviderPhone().GetValue() : String());
    EditExt->SetText(hx ? hx->GetCallProviderExt().GetValue() : String());
}

void TFormMyAudioSettings::InitializeDialInInfo() {
    TConferenceLogic& conference = *ConferenceLogic();
    FillCountries(ComboBoxDialInCountry, conference.GetCountries(true), {conference.GetDefaultCountry()});
    // Called directly because the list's change handler is muted while FillCountries selects the
    // country.
    UpdatePanelDialInDetail();
}

void TFormMyAudioSettings::UpdatePanelDialInDetail() {
    if (!HasConferenceLogic()) return;
    TConferenceLogic& conference = *ConferenceLogic();
    LabelPhoneNumbers->SetText(conference.GetPhoneNumbers(SelectedCountry(ComboBoxDialInCountry)));
    LabelConferenceCode->SetText(conference.GetConferenceCodeOnly());
    const String pin = conference.GetPINCode();
    const bool host = HasAttendeeLogic() && AttendeeLogic()->IsMyUserLevelHost();
    // The PIN step is for a host whose meeting has a PIN, and not for the VoIP-to-PSTN kind of
    // audio. When one condition fails the whole step is hidden.
    const bool step3 = !conference.IsAudioVoIPtoPSTN() && host && !pin.empty();
    LayoutStep3->SetVisible(step3);
    if (step3) LabelPINCode->SetText(pin + u"#");
    const bool both = conference.HasBothTollNumbers();
    // The label needs more height when there are both kinds of toll number to show.
    LabelPhoneNumbers->SetHeight(both ? cDialInNumbersTallHeight : cNumbersHeight);
    // The window grows only when the taller number label and the PIN step appear together; in the
    // other cases the design height is set again, which also undoes an earlier growth.
    SetClientHeight(int(cDesignHeight + (both && step3 ? cAudioPreferenceTallExtra : 0)));
}

// ---------------------------------------------------------------- calls

void TFormMyAudioSettings::ButtonCallNowClick(TObject*) {
    Guarded(this, u"ButtonCallNowClick", [&] {
        TConferenceLogic& conference = *ConferenceLogic();
        TAttendeeLogic& attendees = *AttendeeLogic();
        // In VoIP-to-PSTN audio the user first has to be moved to the phone side: own type, engine
        // mode and dial type are set, then the integrated audio is told of the switch. A user
        // already on the phone type skips this.
        if (conference.IsAudioVoIPtoPSTN() && attendees.GetMyAudioConferenceType() != actCallProvider) {
            attendees.SetMyAudioConferenceType(actCallProvider);
            if (TvxConference* e = Engine()) e->SetAudioPhoneConferenceMode(true);
            conference.SetAudioDialType(dtDialMe);
            conference.UpdateIntegratedAudio(true);
        }
        // Without a country nothing is stored nor dialled.
        if (!ComboBoxDialMeCountry->GetSelected()) throw Exception(u"No country chosen");
        // Stored before dialling, so InitializeDialMeInfo can offer the same number at the next
        // showing even if the call fails.
        if (TXMLHXSettings* hx = GetHXSettings()) {
            hx->GetCallProviderCountry().SetValue(SelectedCountry(ComboBoxDialMeCountry));
            hx->GetCallProviderPrefix().SetValue(EditPhonePrefix->GetText());
            hx->GetCallProviderPhone().SetValue(EditPhone->GetText());
            hx->GetCallProviderExt().SetValue(EditExt->GetText());
        }
        CallDialOut();
    });
}

void TFormMyAudioSettings::CallDialOut() {
    // Prefix and number are joined without a separator, so "+1" and "5550100" are dialled as
    // "+15550100". The extension is passed separately.
    ConferenceLogic()->CallDialOut(AttendeeLogic()->GetMyDN(), AttendeeLogic()->GetMyCN(),
                                   EditPhonePrefix->GetText() + EditPhone->GetText(), EditExt->GetText());
}

// Brings the form in line with the current call state and can be called repeatedly, as the connect
// step below runs once per connection.
void TFormMyAudioSettings::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TAudioLogic& audio = *AudioLogic();
        const bool dialing = audio.DuringDialing();
        LabelCallStatus->SetVisible(dialing);
        // The first state that matches gives the text; if none does, the label is shown empty.
        if (dialing)
            LabelCallStatus->SetText(Tr(audio.IsDialStateDialing()   ? u"Dialing"
                                        : audio.IsDialStateRinging() ? u"Ringing"
                                        : audio.IsDialStateAnswerd() ? u"Answered"
                                                                     : u""));
        const bool dialMe = audio.DuringDialMe();
        // A running dial-me call forces its page to the front, whatever was selected before.
        if (dialMe) SelectStatus(ssDialMe);
        // Locks the choices and the number fields during the call, so that they keep matching what
        // was dialled. They are enabled again by the next update after it ends.
        for (TControl* c :
             std::initializer_list<TControl*>{RectangleComputerAudio, LayoutPhoneConferencing, ButtonCallNow,
                                              ComboBoxDialMeCountry, EditPhonePrefix, EditPhone, EditExt})
            c->SetEnabled(!dialMe);
        const bool connected = audio.IsDialStateConnected();
        ButtonHangUp->SetEnabled(connected);
        LabelCallConnected->SetVisible(connected);
        // Catches the moment of connecting: the check mark still shows the state of the last
        // update, so this must stand before it is updated below. Two updates in a row with a
        // connected call start the timer once.
        if (connected && !ImageCheck->GetVisible() && !FInitializedDialMeAudio) {
            FInitializedDialMeAudio = true;
            FDialedMeTimer.SetEnabled(true);
        }
        ImageCheck->SetVisible(connected);
        // Losing the connection resets the flag, so the next call gets its initial audio state
        // again.
        if (!connected) FInitializedDialMeAudio = false;
    });
}

void TFormMyAudioSettings::DialedMeTimerTimer(TObject*) {
    Guarded(this, u"FDialedMeTimerTimer", [&] {
        // Switched off first, which makes the repeating timer fire once per connection.
        FDialedMeTimer.SetEnabled(false);
        // Muting waits for the timer rather than happening at the moment the call connects. It is
        // done only if the initial state for a dial-me call is muted.
        if (AudioLogic()->GetInitialAudioStateForDialMe() == asMuted) AudioLogic()->MuteMyAudio();
    });
}

// ---------------------------------------------------------------- applying and closing

void TFormMyAudioSettings::ApplyChoice(bool lApply) {
    TConferenceLogic& conference = *ConferenceLogic();
    TAttendeeLogic& attendees = *AttendeeLogic();
    TXMLHXSettings* hx = GetHXSettings();
    // Read before the flag is set below. The configurator is offered only at the first apply of
    // this form, and only if the settings do not mark it as verified.
    const bool offer = !FShownConfiurator && hx && !hx->GetConfiguratorVerification().GetValue();
    TAudioPreferenceApplyInput in;
    in.VoIPtoPSTN = conference.IsAudioVoIPtoPSTN();
    in.PhoneConferencingOnly = conference.IsAudioQVPC();
    in.Choice = FSelectedStatus;
    in.MyType = attendees.GetMyAudioConferenceType();
    in.Apply = lApply;
    const TAudioPreferenceApply a = AudioPreferenceApply(in);
    // The own type is changed only when the decision differs from it, so an unchanged choice sets
    // nothing here.
    if (a.NewType != in.MyType) attendees.SetMyAudioConferenceType(a.NewType);
    // The integrated audio is updated before the engine changes mode, and the engine step is
    // skipped when there is no engine.
    if (a.SetsPhoneMode) {
        conference.UpdateIntegratedAudio(a.Switched);
        if (TvxConference* e = Engine()) e->SetAudioPhoneConferenceMode(a.PhoneConferenceMode);
    }
    if (offer && HasHXLogic()) HXLogic().Commands().ShowConfigurator(true, a.Parts, true);
    // Set even when nothing was offered or the user cancelled, so later applies do not open the
    // configurator.
    FShownConfiurator = true;
    if (!a.SetsDialType) return;
    // Dials only if no dial-me call is under way, because Call Now may have started one already.
    // The dial type is recorded in either case.
    if (a.DialType == dtDialMe && !AudioLogic()->DuringDialMe()) CallDialOut();
    conference.SetAudioDialType(a.DialType);
}

void TFormMyAudioSettings::FormClose(TObject*, TCloseAction& Action) {
    // Hiding instead of freeing keeps the object and its last choice for the next Show.
    Action = TCloseAction::caHide;
    Guarded(this, u"FormClose", [&] {
        // Reached without OK or Cancel, for example through the window's close button, so the
        // choice is handled as cancelled.
        if (!FApplied) ApplyChoice(false);
        // The follow-up is queued instead of being run inside the close handler. The destructor
        // withdraws it if the form goes first.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMyAudioSettings::AfterCloseOnNotification),
                                               TValue(), false);
    });
}

void TFormMyAudioSettings::AfterCloseOnNotification(const TValue&) {
    Guarded(this, u"AfterCloseOnNotification", [&] {
        // The guidance follows only when the form was opened automatically; if the user opened it,
        // closing it has no further effect.
        if (!FAutomatically || !HasHXLogic()) return;
        IViewConfigurator* configurator = HXLogic().Commands().GetConfiguratorView();
        // ApplyChoice may have opened the configurator just before. While its audio, video or
        // phone page is showing, the guidance is held back; with no configurator view at all it is
        // shown.
        const bool showing =
            configurator && (configurator->IsAudioSettingsShowing() || configurator->IsVideoSettingsShowing() ||
                             configurator->IsPhoneSettingsShowing());
        if (!showing && HasConferenceLogic()) ConferenceLogic()->ShowGuidance(true);
    });
}
