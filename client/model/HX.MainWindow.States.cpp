// What the main window shows for each meeting state: no widget here, the window applies the answers.
#include "client/model/HX.MainWindow.States.h"

#include "common/vxCommonStrUtils.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxLanguage.h"
#include "platform/gettext/Gettext.h"

namespace {

const char16_t* const cTextConnected = u"Connected";
const char16_t* const cTextDisconnected = u"Disconnected";
const char16_t* const cTextMeetingID = u"Meeting ID";
const char16_t* const cTextReconnectTitle = u"Disconnected";
// Two blanks after the first full stop, as the product has always shown it.
const char16_t* const cTextReconnect = u"You have been disconnected.  Do you want to attempt to connect again?";
const char16_t* const cTextUnknownRating = u"?";

// Together with the lower bound 0 this gives six picture names for each prefix, ending in 0 to 5.
constexpr int32_t cMaxRating = 5;

// ---------------------------------------------------------------- ratings

String RatingImageName(const char16_t* lPrefix, int32_t lRating) {
    // The range is checked before a name is built, so no caller can ask for a picture outside the
    // set. The unknown rating -1 ends here as well.
    if (lRating < 0 || lRating > cMaxRating) return {};
    return String(lPrefix) + IntToStr(lRating);
}

} // namespace

std::optional<TStatusSquare> StatusSquareFor(int32_t lState) {
    switch (lState) {
    case cStatusBarConnected:
        return TStatusSquare{cStatusColorConnected, Tr(cTextConnected)};
    case cStatusBarDisconnected:
        return TStatusSquare{cStatusColorDisconnected, Tr(cTextDisconnected)};
    default:
        return std::nullopt;
    }
}

String ConnectionRatingImageName(int32_t lRating) {
    return RatingImageName(u"ImageStatusbarConnection", lRating);
}

String SystemRatingImageName(int32_t lRating) {
    return RatingImageName(u"ImageStatusbarSystem", lRating);
}

TPingShown PingShownFor(int32_t lRating) {
    // Rating 3 gives "3" and "ImageStatusbarConnection3". The unknown rating gives "?" and an
    // empty image name, since -1 lies outside the picture range. A rating of 7 would still be
    // shown as "7", without a new picture.
    return {lRating == cConnectionRatingUnknown ? String(cTextUnknownRating) : IntToStr(lRating),
            ConnectionRatingImageName(lRating)};
}

TStatusBarShown StatusBarShownFor(const TStatusBarFacts& lFacts) {
    // The number and the picture come from the same CPU rating, so they agree as long as it is
    // within 0 to 5.
    return {IntToStr(lFacts.CpuRating), SystemRatingImageName(lFacts.CpuRating), lFacts.Secure,
            IntToStr(lFacts.RemotePort)};
}

String MeetingInfoText(const String& lAddress) {
    return Tr(cTextMeetingID) + u" : " + lAddress;
}

TWelcomeLogo WelcomeLogoFor(bool lWhiteLabel, const TBytes& lProductLogo) {
    // Without white label the logo bytes are not even decoded, and the designed logo stays.
    if (!lWhiteLabel) return {};
    TBytes picture = Base64DecodeBytes(lProductLogo);
    // A white-label meeting without usable logo bytes hides the logo instead of falling back to
    // the designed one.
    if (picture.empty()) return {TWelcomeLogoKind::Hidden, {}};
    return {TWelcomeLogoKind::Custom, std::move(picture)};
}

TJoinMessageShown JoinMessageShownFor(const TMessageTemplate* lMessage) {
    // The null test must come first, because the second condition already reads the message.
    if (!lMessage || lMessage->GetMessage().empty()) return {};
    const String& text = lMessage->GetMessage();
    switch (lMessage->GetContentType()) {
    case ctHTML:
        // HTML goes through ShownTemplateHtml, which takes the whole template; plain text below is
        // handed on unchanged.
        return {TJoinMessageView::Html, ShownTemplateHtml(*lMessage)};
    case ctText:
        return {TJoinMessageView::Memo, text};
    default:
        return {};
    }
}

TAfterDrop AfterConnectionDrop(const String& lStoredAgreement, bool lAgreedThisRun) {
    // The window closes only when both signs of agreement are missing. An empty stored version
    // with lAgreedThisRun set still offers the reconnect, and so does a stored version alone.
    return lStoredAgreement.empty() && !lAgreedThisRun ? TAfterDrop::CloseWindow : TAfterDrop::OfferReconnect;
}

TReconnectQuestion ReconnectQuestion() {
    return {itError, Tr(cTextReconnectTitle), Tr(cTextReconnect), TvxTaskButtons{tbYes, tbNo}};
}

bool ReconnectWanted(int32_t lModalResult) {
    // The standard dialog result for Yes; a closed or cancelled question gives another value and
    // counts as no.
    constexpr int32_t cModalResultYes = 6;
    return lModalResult == cModalResultYes;
}

TJoinAnswer JoinAnswerFor(int32_t lModalResult, const String& lConferenceID, const String& lPassword) {
    constexpr int32_t cModalResultOK = 1;
    // Confirming without an id counts as no answer. The default result also drops the password, so
    // it is not passed on without a meeting.
    if (lModalResult != cModalResultOK || lConferenceID.empty()) return {};
    return {true, lConferenceID, lPassword};
}

bool ScreenNamePromptEndsMeeting(int32_t lModalResult) {
    // Any result other than these two, such as OK (1), lets the meeting go on.
    constexpr int32_t cModalResultNone = 0, cModalResultCancel = 2;
    return lModalResult == cModalResultNone || lModalResult == cModalResultCancel;
}

bool ConnectionInfoVisibleAfterCallout(bool lConnectionInfoVisible, bool lSecureVisible) {
    // Can only hide the area, never bring it up: if it was hidden before, it stays hidden even
    // while the secure area shows.
    return lConnectionInfoVisible && lSecureVisible;
}
