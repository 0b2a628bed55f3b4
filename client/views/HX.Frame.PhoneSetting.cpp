/*
 * Shows the telephone number and conference code of a meeting whose audio runs over the phone. The
 * constructor only builds the labels and leaves both values empty; Initialize fills them from the
 * conference and audio logic. It can be called again at any later point, and a language change
 * does just that.
 */
#include "client/views/HX.Frame.PhoneSetting.h"

#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/model/HX.DeviceSetup.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

TvxLabel* Line(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText, bool lBold) {
    auto* l = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, lBold ? 22 : 24);
    l->SetText(lText);
    l->GetMargins().SetRect({12, 6, 12, 0});
    if (lBold) {
        TFont f;
        f.Style = TFontStyles{fsBold};
        l->SetFont(f);
    }
    return l;
}

} // namespace

TFramePhoneSetting::TFramePhoneSetting(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FramePhoneSetting");
    SetSize(258, 180);
    auto* title = Line(this, this, u"LabelConferenceCall", Tr(u"Conference Call"), true);
    // SetFont is given a whole new font, so bold is set again along with the larger size.
    TFont f;
    f.Style = TFontStyles{fsBold};
    f.Size = 14;
    title->SetFont(f);
    title->SetHeight(28);
    LabelTelephoneNumberTitle = Line(this, this, u"LabelTelephoneNumberTitle", Tr(u"Telephone number"), true);
    TextTelephoneNumber = Line(this, this, u"TextTelephoneNumber", String(), false);
    LabelConferenceCodeTitle = Line(this, this, u"LabelConferenceCodeTitle", Tr(u"Conference Code"), true);
    TextConferenceCode = Line(this, this, u"TextConferenceCode", String(), false);
    UILanguage().RegisterComponent(this, false);
}

TFramePhoneSetting::~TFramePhoneSetting() {
    UILanguage().UnregisterComponent(this);
}

void TFramePhoneSetting::Initialize() {
    Guarded(this, u"Initialize", [&] {
        // Without a conference, or with audio that is not by phone, PhoneFrameTexts gets empty
        // strings and picks the texts for that case.
        const bool phone = HasConferenceLogic() && ConferenceLogic()->IsAudioPhone();
        TAudioLogic& audio = *AudioLogic();
        const TPhoneFrameTexts t =
            phone ? PhoneFrameTexts(true, audio.GetAudioPhoneNumber(), audio.GetAudioPhoneConferenceCode(),
                                    audio.GetAudioPhoneAttendeePin())
                  : PhoneFrameTexts(false, String(), String(), String());
        // The untranslated word None marks a missing value and is the only value translated; a
        // real number or code is shown as it came.
        TextTelephoneNumber->SetText(t.Number == u"None" ? Tr(t.Number) : t.Number);
        LabelConferenceCodeTitle->SetText(Tr(t.CodeTitle));
        TextConferenceCode->SetText(t.CodeText == u"None" ? Tr(t.CodeText) : t.CodeText);
    });
}
