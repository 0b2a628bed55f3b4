// The main window's small windows: the terms of service before a meeting, the guidance overlay, the
// About window and the proxy credentials prompt, and the button rectangles the guidance points at.
#include <memory>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Guidance.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.TermsOfService.h"
#include "client/views/HX.Form.UserNamePassword.h"
#include "client/views/shared/Shared.Form.About.h"
#include "common/Shared.Settings.h"
#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

// Takes the control's top left corner in the window's coordinates and adds its size: a 40 by 30
// button with its corner at (100, 8) gives {100, 8, 140, 38}. A control that is null, has no
// parent, or is hidden itself or through a parent gives an empty rectangle, so the getters below
// need no checks of their own.
TRectF GuidanceRect(const TControl* lControl) {
    if (!lControl || !lControl->GetParentControl() || !lControl->ParentedVisible()) return {};
    const TPointF at = lControl->LocalToAbsolute({0, 0});
    return {at.X, at.Y, at.X + lControl->GetWidth(), at.Y + lControl->GetHeight()};
}

// Logo bytes from the meeting, as the Base64 text the About window takes.
String LogoText(const TBytes& lData) {
    // Each byte becomes one character with no decoding, which is enough because Base64 uses only
    // ASCII characters.
    return String(lData.begin(), lData.end());
}

} // namespace

void TFormMain::ConnectWindowHandlers() {
    Guarded(this, u"Create", [&] {
        MenuItemHelpTips->OnClick = MakeMethod(this, &TFormMain::MenuItemHelpTipsClick);
        // The Windows and the Mac item share one handler, so a change to the About window reaches
        // both menus.
        MenuItemAboutQuorvaneWin->OnClick = MakeMethod(this, &TFormMain::MenuItemAboutClick);
        MenuItemAboutQuorvaneMac->OnClick = MakeMethod(this, &TFormMain::MenuItemAboutClick);
    });
}

bool TFormMain::ShowTermsOfService() {
    return Guarded(this, u"ShowTermsOfService", false, [&] {
        auto form = std::make_unique<TFormTermsOfService>(this);
        TConferenceLogic& conference = *ConferenceLogic();
        // Without white labelling both addresses stay empty, whatever the conference logic holds
        // for them.
        const bool links = conference.IsWhiteLabelEnabled();
        // The data module can be absent; the dialog then opens with empty terms instead of failing
        // on a null pointer.
        const TvxConference* engine = DataModuleConference() ? &DataModuleConference()->GetConference() : nullptr;
        form->SetTerms(engine ? engine->GetTermsOfService().Content : String(),
                       links ? conference.WLTOSURL() : String(), links ? conference.WLPrivacyPolicyURL() : String());
        // Only mrOk counts as consent. Closing the dialog in another way gives false, the same
        // value Guarded is given as its fallback.
        return form->ShowModal() == mrOk;
    });
}

void TFormMain::ShowGuidance(bool lAutomatically) {
    Guarded(this, u"ShowGuidance", [&] { TFormGuidance::ShowGuidance(this, lAutomatically); });
}

void TFormMain::CloseGuidance() {
    Guarded(this, u"CloseGuidance", [&] { TFormGuidance::CloseGuidance(); });
}

bool TFormMain::GetUserNamePassword(String& lUser, String& lPassword, bool& lSave) {
    // The leading :: is required: inside the class the plain name finds this member, which hides
    // the free function and takes three arguments instead of five.
    return ::GetUserNamePassword(this, GetCommonSettings(), lUser, lPassword, lSave);
}

void TFormMain::MenuItemHelpTipsClick(TObject*) {
    Guarded(this, u"MenuItemHelpTipsClick", [&] { ShowGuidance(false); });
}

void TFormMain::MenuItemAboutClick(TObject*) {
    Guarded(this, u"MenuItemAboutClick", [&] {
        TConferenceLogic& conference = *ConferenceLogic();
        const String copyright = conference.IsWhiteLabelEnabled() ? String() : ProgramCopyrightText();
        // The unique_ptr frees the window if placing or showing it throws. On the normal path
        // release() passes it to the queued deletion, which holds a weak reference because the
        // main window, its owner, may be gone first.
        auto about =
            std::make_unique<TFormAbout>(this, HXLogic().GetProductName(), copyright, conference.WLHomeURL(),
                                         LogoText(conference.WLProductLogoData()),
                                         LogoText(conference.WLCompanyLogoData()), conference.IsVerticalAECM());
        about->SetPosition(TFormPosition::OwnerFormCenter);
        about->ShowModal();
        // Freed after the messages its closing left, not inside the menu click that opened it.
        TThread::ForceQueue(nullptr, [gone = TFmxWeakRef(about.release())] { delete gone.Get(); });
    });
}

// Each getter computes its rectangle at the call, so after a resize or a layout change it must be
// asked again.
TRectF TFormMain::GetGuidanceSideMenuButtonRect() {
    return GuidanceRect(ButtonSideMenu);
}
TRectF TFormMain::GetGuidanceChatButtonRect() {
    return GuidanceRect(ButtonNewChat);
}
TRectF TFormMain::GetGuidanceInviteButtonRect() {
    return GuidanceRect(ButtonInvite);
}
TRectF TFormMain::GetGuidanceShareButtonRect() {
    return GuidanceRect(ButtonShare);
}
TRectF TFormMain::GetGuidanceRaiseHandButtonRect() {
    return GuidanceRect(ButtonRaiseHand);
}
TRectF TFormMain::GetGuidanceMyDevicesButtonRect() {
    // This one covers the whole group of device buttons, not a single button.
    return GuidanceRect(FlowLayoutMyDevices);
}
TRectF TFormMain::GetGuidanceMyAudioSettingButtonRect() {
    return GuidanceRect(ButtonMyAudioSettings);
}
