/*
 * Asks for a telephone number in a modal dialog and has the conference logic dial it. The
 * constructor builds the controls, fills the country list and derives a prefix from the chosen
 * country. ShowCallDial then loads the stored number, runs the dialog and, on OK only, stores the
 * entries and dials. Choosing another country rewrites the prefix while the dialog is open.
 */
#include "client/views/HX.Form.AudioCallDial.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/model/HX.DeviceSetup.h"
#include "client/views/HX.Frame.Build.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/vxCommonDPI.h"

namespace {

// Reads the tag, where the constructor stored the country as the conference logic spelled it. With
// nothing selected the answer is an empty string.
String Selected(const TvxComboBox* lBox) {
    const TListBoxItem* item = lBox->GetSelected();
    return item ? item->GetTagString() : String();
}

} // namespace

TFormAudioCallDial::TFormAudioCallDial(TComponent* AOwner) : TFormTaskDialog(AOwner) {
    SetName(u"FormAudioCallDial");
    SetCaption(Tr(u"Invite by Call"));
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(500);
    SetClientHeight(242);
    LabelHeader->SetText(Tr(u"Phone"));
    ButtonOK->SetText(Tr(u"Call"));
    auto* country = Make<TvxLabel>(this, PanelClient, u"LabelCountry", TAlignLayout::Top, 20);
    country->SetText(Tr(u"Country/Region"));
    country->GetMargins().SetRect({20, 4, 20, 0});
    ComboBoxCountry = Make<TvxComboBox>(this, PanelClient, u"ComboBoxCountry", TAlignLayout::Top, 24);
    ComboBoxCountry->GetMargins().SetRect({20, 2, 200, 0});
    auto* captions = Make<TvxLayout>(this, PanelClient, nullptr, TAlignLayout::Top, 20);
    captions->GetMargins().SetRect({20, 8, 20, 0});
    auto* edits = Make<TvxLayout>(this, PanelClient, nullptr, TAlignLayout::Top, 24);
    edits->GetMargins().SetRect({20, 2, 20, 0});
    // Builds one caption with its edit below. The edit is 10 narrower and has a right margin of
    // 10, so both take the same width and the columns line up: for 80, an edit of 70 plus 10.
    const auto column = [&](const char16_t* lName, const String& lCaption, float lWidth, TPhoneField lField) {
        auto* c = Make<TvxLabel>(this, captions, nullptr, TAlignLayout::Left);
        c->SetWidth(lWidth);
        c->SetText(lCaption);
        auto* e = Make<TvxEdit>(this, edits, lName, TAlignLayout::Left);
        e->SetWidth(lWidth - 10);
        e->GetMargins().SetRight(10);
        e->OnKeyDown = [lField](TObject*, Word&, Char& KeyChar, TShiftState) {
            // Setting KeyChar to 0 swallows the character. Keys that carry no character arrive
            // with 0 already and pass untouched.
            if (KeyChar != 0 && !PhoneFieldAccepts(lField, KeyChar)) KeyChar = 0;
        };
        return e;
    };
    EditPhonePrefix = column(u"EditPhonePrefix", Tr(u"Prefix"), 80, pfPrefix);
    EditPhone = column(u"EditPhone", Tr(u"Telephone number"), 220, pfNumber);
    EditExt = column(u"EditExt", Tr(u"Ext (optional)"), 120, pfExtension);
    Guarded(this, u"FormCreate", [&] {
        if (!HasConferenceLogic()) return;
        TConferenceLogic& conference = *ConferenceLogic();
        // A TagFloat of 1 marks the list as being filled. The OnChange handler below leaves the
        // prefix alone while it is set.
        ComboBoxCountry->SetTagFloat(1);
        int selected = -1, fallback = -1;
        TStringList countries;
        countries.SetText(conference.GetCountries(false));
        TXMLHXSettings* hx = GetHXSettings();
        const String stored = hx ? hx->GetCallProviderCountry().GetValue() : String();
        const String preferred = conference.GetDefaultCountry();
        for (int i = 0; i < countries.GetCount(); ++i) {
            const String c = countries.Get(i);
            if (c.empty()) continue;
            ComboBoxCountry->AddItem(c)->SetTagString(c);
            // Blank lines are skipped, so the position in the box can lag behind i: for "A", "",
            // "B", the entry B has i = 2 but position 1. Both matches therefore keep the box
            // position, and the first match wins.
            const int at = ComboBoxCountry->GetCount() - 1;
            if (selected < 0 && !stored.empty() && c == stored) selected = at;
            if (fallback < 0 && c == preferred) fallback = at;
        }
        // The order of choice is the stored country, then the conference's default, then the first
        // entry, and -1 for an empty list.
        if (selected < 0) selected = fallback >= 0 ? fallback : (ComboBoxCountry->GetCount() > 0 ? 0 : -1);
        ComboBoxCountry->SetItemIndex(selected);
        ComboBoxCountry->SetTagFloat(0);
        // A starting value only: when the settings exist, ShowCallDial replaces it with the stored
        // prefix.
        EditPhonePrefix->SetText(conference.GetCountryPrefix(Selected(ComboBoxCountry)));
    });
    ComboBoxCountry->OnChange = [this](TObject*) {
        Guarded(this, u"ComboBoxCountryChange", [&] {
            if (ComboBoxCountry->GetTagFloat() != 1 && HasConferenceLogic())
                EditPhonePrefix->SetText(ConferenceLogic()->GetCountryPrefix(Selected(ComboBoxCountry)));
        });
    };
    RegisterGdiPlusEditTextControls({EditPhonePrefix, EditPhone, EditExt});
}

TFormAudioCallDial::~TFormAudioCallDial() = default;

void TFormAudioCallDial::ShowCallDial() {
    Guarded(this, u"ShowCallDial", [&] {
        TXMLHXSettings* hx = GetHXSettings();
        if (hx) {
            EditPhonePrefix->SetText(hx->GetCallProviderPrefix().GetValue());
            EditPhone->SetText(hx->GetCallProviderPhone().GetValue());
            EditExt->SetText(hx->GetCallProviderExt().GetValue());
        }
        // Leaving by any other way than OK stores nothing and dials nothing.
        if (ShowModal() != mrOk) return;
        if (hx) {
            hx->GetCallProviderPrefix().SetValue(EditPhonePrefix->GetText());
            hx->GetCallProviderPhone().SetValue(EditPhone->GetText());
            hx->GetCallProviderExt().SetValue(EditExt->GetText());
        }
        // Prefix and number are joined without a separator, so "+1" and "5550100" are dialled as
        // "+15550100". The extension travels as its own argument. The entries above are stored
        // even when this condition fails.
        if (HasConferenceLogic() && HasAttendeeLogic())
            ConferenceLogic()->CallDialOut(AttendeeLogic()->GetMyDN(), AttendeeLogic()->GetMyCN(),
                                           EditPhonePrefix->GetText() + EditPhone->GetText(), EditExt->GetText());
    });
}

void TFormAudioCallDial::CloseCallDial() {
    // Ends a running ShowModal with a result other than mrOk, so ShowCallDial returns without
    // storing or dialling.
    Guarded(this, u"CloseCallDial", [&] { SetModalResult(mrCancel); });
}
