/*
 * Turns plain facts about the meeting and the user into the values the set-up windows show or act
 * on. Each function works from its arguments alone and keeps nothing between calls, so they can be
 * called in any order. Results are built in a fresh struct from its defaults, and inside a
 * function the order of steps can matter because later fields read earlier ones.
 */
#include "client/model/HX.DeviceSetup.h"

#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- set-up wizard

TConfiguratorLayout ConfiguratorLayout(const TConfiguratorInput& lInput) {
    TConfiguratorLayout l;
    const TConfiguratorParts parts = lInput.Parts;
    l.VideoFrame = parts.Contains(cpCamera);
    l.AudioDevices = parts.Contains(cpVoIP);
    l.ChangeAudioSetting = lInput.VoIPtoPSTN && !lInput.Automatically;
    // Worked out while ChangeAudioSetting still holds its first value, since that group is cleared
    // just below. With Parts {cpVoIP}, VoIPtoPSTN set, Automatically off and the user not on VoIP,
    // the frame shows although the group ends up hidden.
    l.AudioFrame = parts.Contains(cpVoIP) && (lInput.MyAudioIsVoIP || l.ChangeAudioSetting);
    l.PhoneFrame = parts.Contains(cpPhone);
    // A call for the audio part alone refreshes the lists and hides the group again.
    if (parts.Contains(cpVoIP) && !parts.Contains(cpCamera)) l.ChangeAudioSetting = false;
    // Camera and audio captions need the part to be alone, while the phone caption needs it only
    // to be present. So {cpPhone, cpCamera} gives "Conference Call", but {cpVoIP, cpCamera} falls
    // through to "Configurator".
    if (!lInput.SettingPage)
        l.Caption = u"Configurator";
    else if (parts == TConfiguratorParts{cpCamera})
        l.Caption = u"Video Settings";
    else if (parts == TConfiguratorParts{cpVoIP})
        l.Caption = u"Audio Settings";
    else if (parts.Contains(cpPhone))
        l.Caption = u"Conference Call";
    else
        l.Caption = u"Configurator";
    l.Message = !lInput.SettingPage;
    // Tests AudioFrame, not AudioDevices: the button goes when the phone frame is the only frame
    // shown, even if cpVoIP was asked for.
    l.HelpButton = !(l.PhoneFrame && !l.VideoFrame && !l.AudioFrame);
    return l;
}

int32_t ConfiguratorClientWidth(float lFlowWidth, float lMarginsLeftRight, bool lWizard) {
    const float width = lFlowWidth + lMarginsLeftRight;
    // The cast drops the fraction, so 258.9 becomes 258; the minimum is then applied to the whole
    // number, and for the wizard only.
    const int32_t w = int32_t(width);
    return lWizard && w < int32_t(cConfiguratorMinWidth) ? int32_t(cConfiguratorMinWidth) : w;
}

// ---------------------------------------------------------------- phone frame

TPhoneFrameTexts PhoneFrameTexts(bool lIsPhone, const String& lNumber, const String& lCode, const String& lPin) {
    if (!lIsPhone) return {u"None", u"Conference Code", u"None"};
    TPhoneFrameTexts t{lNumber, u"Conference Code", String()};
    if (!lCode.empty())
        t.CodeText = lPin.empty() ? lCode : lCode + u" [Pin = " + lPin + u"]";
    else if (!lPin.empty()) {
        // A PIN without a code takes over the title as well as the text; with a code it is
        // appended in brackets instead.
        t.CodeTitle = u"Attendee PIN";
        t.CodeText = lPin;
    } else
        t.CodeText = u"None";
    return t;
}

// ---------------------------------------------------------------- audio preference

TSelectedStatus InitialAudioChoice(TSelectedStatus lKept, const TAudioPreferenceOffer& lOffer) {
    // An earlier choice wins without being compared with the offer.
    if (lKept != ssNone) return lKept;
    if (lOffer.VoIP) return ssVoIP;
    if (lOffer.DialMe) return ssDialMe;
    if (lOffer.DialIn) return ssDialIn;
    return ssNone;
}

TAudioPreferenceApply AudioPreferenceApply(const TAudioPreferenceApplyInput& lInput) {
    TAudioPreferenceApply a;
    // Starting from the current type means that cancelling, or choosing the type already in use,
    // reports no switch.
    a.NewType = lInput.MyType;
    if (lInput.VoIPtoPSTN) {
        a.Parts = TConfiguratorParts{cpVoIP, cpCamera};
        if (lInput.Apply) {
            if (lInput.Choice == ssDialMe || lInput.Choice == ssDialIn || lInput.Choice == ssAlready) {
                a.Parts = TConfiguratorParts{cpCamera};
                if (lInput.MyType != actCallProvider) {
                    a.NewType = actCallProvider;
                    a.Switched = true;
                }
            } else if (lInput.Choice == ssVoIP && lInput.MyType != actVoIP) {
                a.NewType = actVoIP;
                a.Switched = true;
            }
        }
        a.TypeChanged = a.Switched;
        a.SetsPhoneMode = true;
        // Set on cancel too, where it repeats the mode of the unchanged type.
        a.PhoneConferenceMode = a.NewType == actCallProvider;
    } else {
        a.Parts = TConfiguratorParts{cpCamera};
        if (!lInput.PhoneConferencingOnly) a.Parts.Include(cpVoIP);
    }
    if (lInput.Apply) {
        // Tells a dtNone that is to be set, as for ssVoIP, from the default dtNone left by
        // cancelling.
        a.SetsDialType = true;
        switch (lInput.Choice) {
        case ssDialMe:
            a.DialType = dtDialMe;
            break;
        case ssDialIn:
            a.DialType = dtDialIn;
            break;
        case ssAlready:
            a.DialType = dtAlreadyDialedIn;
            break;
        default:
            a.DialType = dtNone;
            break;
        }
    }
    return a;
}

bool PhoneFieldAccepts(TPhoneField lField, char16_t lChar) {
    constexpr char16_t cBackspace = 8;
    if (lChar == cBackspace) return true;
    if (lChar > 255) return false;
    if (lChar >= u'0' && lChar <= u'9') return true;
    const char16_t* allowed = u"";
    switch (lField) {
    case pfPrefix:
        allowed = u"+";
        break;
    case pfNumber:
        allowed = u" (),-.";
        break;
    case pfExtension:
        allowed = u" #()*,-.";
        break;
    }
    // The scan stops at the terminator, so character 0 is refused, as is anything but digits and
    // backspace for a field without a list.
    for (const char16_t* c = allowed; *c; ++c)
        if (*c == lChar) return true;
    return false;
}

// ---------------------------------------------------------------- device message

TDeviceMessageLook DeviceMessageLook(TvxDeviceMessageType lType, TDeviceType lKind) {
    TDeviceMessageLook l;
    const bool audio = lKind == dtAudio;
    if (lType == dmtOnFail) {
        l.Icon = dmiError;
        l.Title = audio ? u"Audio Device failed" : u"Video Device failed";
    } else {
        l.Icon = dmiWarning;
        l.SelectButton = true;
        l.SelectLabel = true;
        l.Title = audio ? u"Audio Device information" : u"Video Device information";
    }
    return l;
}

float DeviceMessageContentHeight(float lMoreInfo, bool lMoreInfoVisible, float lDownload, bool lDownloadVisible,
                                 float lSelect, bool lSelectVisible) {
    return (lMoreInfoVisible ? lMoreInfo : 0) + (lDownloadVisible ? lDownload : 0) + (lSelectVisible ? lSelect + 8 : 0);
}

bool IsWebAddress(const String& lUrl) {
    const String u = LowerCase(Trim(lUrl));
    return (u.rfind(u"http://", 0) == 0 && u.size() > 7) || (u.rfind(u"https://", 0) == 0 && u.size() > 8);
}
