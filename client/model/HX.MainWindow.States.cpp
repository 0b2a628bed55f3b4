// What the main window shows for each meeting state: no widget here, the window applies the answers.
#include "client/model/HX.MainWindow.States.h"

#include <string_view>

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

constexpr int32_t cMaxRating = 5;

// ---------------------------------------------------------------- join message as plain text

// Tags that end a line of text; every other tag is dropped.
bool BreaksLine(const String& lTag) {
    static const char16_t* const cBreaking[] = {u"br", u"p",  u"div", u"li", u"tr", u"h1", u"h2",
                                                u"h3", u"h4", u"h5",  u"h6", u"ul", u"ol", u"table"};
    for (const char16_t* t : cBreaking)
        if (lTag == t) return true;
    return false;
}

// The tag's name in lower case without the closing slash: "</P class=x>" gives "p".
String TagName(const String& lHtml, size_t lStart, size_t lEnd, bool& lClosing) {
    size_t i = lStart + 1;
    lClosing = i < lEnd && lHtml[i] == u'/';
    if (lClosing) ++i;
    size_t j = i;
    while (j < lEnd && (IsAsciiLetter(lHtml[j]) || (lHtml[j] >= u'0' && lHtml[j] <= u'9')))
        ++j;
    return LowerCase(lHtml.substr(i, j - i));
}

// Where "</" and the (lower-case) name start at or after lFrom, letters in either case; npos when nowhere.
size_t FindClosingTag(const String& lHtml, size_t lFrom, const String& lName) {
    for (size_t i = lHtml.find(u"</", lFrom); i != String::npos; i = lHtml.find(u"</", i + 2))
        if (SameText(lHtml.substr(i + 2, lName.size()), lName)) return i;
    return String::npos;
}

// One character reference at lHtml[lPos] == '&'; answers its length, 0 when it is none we know.
size_t DecodeEntity(const String& lHtml, size_t lPos, String& lOut) {
    // Only the next few characters can end a reference; looking further would read the rest of the text
    // again for every '&' of it.
    const size_t semi = std::u16string_view(lHtml).substr(lPos, 11).find(u';');
    if (semi == String::npos) return 0;
    const String name = lHtml.substr(lPos + 1, semi - 1);
    static const std::pair<const char16_t*, char16_t> cNamed[] = {{u"amp", u'&'},  {u"lt", u'<'},    {u"gt", u'>'},
                                                                  {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u' '}};
    for (const auto& [n, c] : cNamed)
        if (name == n) {
            lOut += c;
            return semi + 1;
        }
    if (name.size() < 2 || name[0] != u'#') return 0;
    const bool hex = name[1] == u'x' || name[1] == u'X';
    const String digits = name.substr(hex ? 2 : 1);
    const int32_t code = StrToIntDef(hex ? u"$" + digits : digits, -1);
    // Only characters that are text: no controls, no surrogate halves, nothing beyond Unicode.
    if (digits.empty() || code < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0x10000) {
        lOut += char16_t(code);
    } else {
        lOut += char16_t(0xD800 + ((code - 0x10000) >> 10));
        lOut += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    return semi + 1;
}

// HTML as the memo shows it: blanks collapse as a browser collapses them, block tags end lines, the
// content of scripts and style sheets is not text.
String JoinMessagePlainText(const String& lHtml) {
    String out;
    bool blank = false;
    // A line break always ends a line; block tags end the current one, so a run of them leaves no gaps.
    const auto breakLine = [&](bool lAlways) {
        while (!out.empty() && out.back() == u' ')
            out.pop_back();
        if (!out.empty() && (lAlways || out.back() != u'\n')) out += u"\r\n";
        blank = false;
    };
    for (size_t i = 0; i < lHtml.size();) {
        const char16_t c = lHtml[i];
        if (c == u'<') {
            const size_t end = lHtml.find(u'>', i);
            if (end == String::npos) break;
            bool closing = false;
            const String tag = TagName(lHtml, i, end, closing);
            i = end + 1;
            if (!closing && (tag == u"script" || tag == u"style" || tag == u"head")) {
                const size_t close = FindClosingTag(lHtml, i, tag);
                i = close == String::npos ? lHtml.size() : lHtml.find(u'>', close) + 1;
                if (i == 0) i = lHtml.size();
            } else if (BreaksLine(tag)) {
                breakLine(tag == u"br");
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
            blank = true;
            ++i;
            continue;
        }
        if (blank && !out.empty() && out.back() != u'\n') out += u' ';
        blank = false;
        if (c == u'&') {
            if (const size_t n = DecodeEntity(lHtml, i, out)) {
                i += n;
                continue;
            }
        }
        out += c;
        ++i;
    }
    while (!out.empty() && (out.back() == u'\n' || out.back() == u'\r' || out.back() == u' '))
        out.pop_back();
    return out;
}

// ---------------------------------------------------------------- ratings

String RatingImageName(const char16_t* lPrefix, int32_t lRating) {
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
    return {lRating == cConnectionRatingUnknown ? String(cTextUnknownRating) : IntToStr(lRating),
            ConnectionRatingImageName(lRating)};
}

TStatusBarShown StatusBarShownFor(const TStatusBarFacts& lFacts) {
    return {IntToStr(lFacts.CpuRating), SystemRatingImageName(lFacts.CpuRating), lFacts.Secure,
            IntToStr(lFacts.RemotePort)};
}

String MeetingInfoText(const String& lAddress) {
    return Tr(cTextMeetingID) + u" : " + lAddress;
}

TWelcomeLogo WelcomeLogoFor(bool lWhiteLabel, const TBytes& lProductLogo) {
    if (!lWhiteLabel) return {};
    TBytes picture = Base64DecodeBytes(lProductLogo);
    if (picture.empty()) return {TWelcomeLogoKind::Hidden, {}};
    return {TWelcomeLogoKind::Custom, std::move(picture)};
}

TJoinMessageShown JoinMessageShownFor(const TMessageTemplate* lMessage) {
    if (!lMessage || lMessage->GetMessage().empty()) return {};
    const String& text = lMessage->GetMessage();
    switch (lMessage->GetContentType()) {
    case ctHTML:
        return {TJoinMessageView::Html, ShownTemplateHtml(*lMessage),
                JoinMessagePlainText(ShownTemplateHtml(*lMessage))};
    case ctText:
        return {TJoinMessageView::Memo, text, text};
    default:
        return {};
    }
}

TAfterDrop AfterConnectionDrop(const String& lStoredAgreement, bool lAgreedThisRun) {
    return lStoredAgreement.empty() && !lAgreedThisRun ? TAfterDrop::CloseWindow : TAfterDrop::OfferReconnect;
}

TReconnectQuestion ReconnectQuestion() {
    return {itError, Tr(cTextReconnectTitle), Tr(cTextReconnect), TvxTaskButtons{tbYes, tbNo}};
}

bool ReconnectWanted(int32_t lModalResult) {
    constexpr int32_t cModalResultYes = 6;
    return lModalResult == cModalResultYes;
}

TJoinAnswer JoinAnswerFor(int32_t lModalResult, const String& lConferenceID, const String& lPassword) {
    constexpr int32_t cModalResultOK = 1;
    if (lModalResult != cModalResultOK || lConferenceID.empty()) return {};
    return {true, lConferenceID, lPassword};
}

bool ScreenNamePromptEndsMeeting(int32_t lModalResult) {
    constexpr int32_t cModalResultNone = 0, cModalResultCancel = 2;
    return lModalResult == cModalResultNone || lModalResult == cModalResultCancel;
}

bool ConnectionInfoVisibleAfterCallout(bool lConnectionInfoVisible, bool lSecureVisible) {
    return lConnectionInfoVisible && lSecureVisible;
}
