/*
 * Builds a pad of twelve keys with a choice of RTP or PCM, and turns a press into a tone request
 * to the meeting for the user in FUserDN, then a local sound. A key's caption is its identity: the
 * constructor takes it from cKeys, KeyButton searches by it and ButtonClick sends it. Initialize
 * has to set the user before the first press, or the request goes out with an empty name.
 */
#include "client/views/HX.Frame.PopupDTMF.h"

#include "client/logic/HX.Logic.Conference.h"
#include "client/model/HX.AttendeeMenu.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxCommonSystem.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr const char16_t* cKeys[] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"*", u"0", u"#"};
constexpr float cKeySize = 32, cPitch = 40, cLeft = 9, cTop = 34;

String SoundFolder() {
    return ExtractFilePath(GetModuleFileName()) + u"wav/";
}

} // namespace

TFramePopupDTMF::TFramePopupDTMF(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"AfterConstruction", [&] {
        SetWidth(130);
        SetHeight(239);
        LabelHeader = Make<TvxLabel>(this, this, u"LabelHeader", TAlignLayout::None);
        LabelHeader->SetBounds(cLeft, 4, 112, 26);
        LabelHeader->SetStyleLookup(u"LargeLabelStyle");
        LabelHeader->SetText(u"DTMF");
        for (size_t i = 0; i < std::size(cKeys); ++i) {
            auto* key = Make<TvxButton>(this, this, nullptr, TAlignLayout::None);
            key->SetName(u"Button" + IntToStr(int32_t(i + 1)));
            key->SetStyleLookup(u"ButtonWithFrameStyle");
            key->SetText(cKeys[i]);
            // Three keys to a row: "8" has index 7, so column 1 and row 2, which puts it at 9 + 40
            // = 49 across and 34 + 80 = 114 down.
            key->SetBounds(cLeft + float(i % 3) * cPitch, cTop + float(i / 3) * cPitch, cKeySize, cKeySize);
            key->OnClick = MakeMethod(this, &TFramePopupDTMF::ButtonClick);
            FKeys.push_back(key);
        }
        auto* separator = Make<TvxLayout>(this, this, u"LineSeparator", TAlignLayout::None);
        separator->SetBounds(cLeft, cTop + 4 * cPitch, 112, 4);
        LabelDtmfMode = Make<TvxLabel>(this, this, u"LabelDtmfMode", TAlignLayout::None);
        LabelDtmfMode->SetBounds(cLeft, cTop + 4 * cPitch + 6, 112, 20);
        LabelDtmfMode->SetText(u"DTMF Mode");
        RadioButtonDtmfModeRTP = Make<TvxRadioButton>(this, this, u"RadioButtonDtmfModeRTP", TAlignLayout::None);
        RadioButtonDtmfModeRTP->SetBounds(cLeft, cTop + 4 * cPitch + 28, 56, 20);
        RadioButtonDtmfModeRTP->SetText(u"RTP");
        RadioButtonDtmfModeRTP->SetIsChecked(true);
        RadioButtonDtmfModePCM = Make<TvxRadioButton>(this, this, u"RadioButtonDtmfModePCM", TAlignLayout::None);
        RadioButtonDtmfModePCM->SetBounds(cLeft + 58, cTop + 4 * cPitch + 28, 56, 20);
        RadioButtonDtmfModePCM->SetText(u"PCM");
        // Registered only now because OnChangeLanguage writes to LabelDtmfMode, which must exist
        // by then.
        UILanguage().RegisterComponent(this, true);
    });
}

TFramePopupDTMF::~TFramePopupDTMF() {
    // Without this the language object would keep a pointer to a destroyed frame.
    Guarded(this, u"BeforeDestruction", [&] { UILanguage().UnregisterComponent(this); });
}

void TFramePopupDTMF::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] { LabelDtmfMode->SetText(UILanguage().Translate(u"DTMF Mode")); });
}

TvxButton* TFramePopupDTMF::KeyButton(const String& lKey) const {
    for (TvxButton* key : FKeys)
        if (key->GetText() == lKey) return key;
    return nullptr;
}

void TFramePopupDTMF::ButtonClick(TObject* Sender) {
    Guarded(this, u"ButtonClick", [&] {
        auto* key = dynamic_cast<TvxButton*>(Sender);
        if (!key) return;
        // The mode is read at the press, so switching it affects the next key and not earlier
        // ones.
        ConferenceLogic()->SendDtmf(FUserDN, key->GetText(), RadioButtonDtmfModePCM->GetIsChecked() ? dmPCM : dmRTP);
        const String file = DtmfSoundFileName(key->GetText());
        // The tone has already been sent here, so a missing sound file costs only the local
        // confirmation.
        if (!file.empty() && FileExists(SoundFolder() + file)) PlaySoundFile(SoundFolder() + file);
    });
}
