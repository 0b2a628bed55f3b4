// The Windows-login page's two forms over libcurl.
#include "contacts/logic/LQ.HTTPAuthenticate.h"

#include "common/vxCommonSysInfo.h"
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "net/vxSocketUri.h"
#include "platform/http/HttpTransfer.h"

namespace {

constexpr const char16_t* cAgent = u"Quorvane";
// The page answers a small document; a longer body is no answer of it.
constexpr size_t cMaxAnswerBytes = 64 * 1024;
// Set on each exchange, not on the whole query, so several passes can each use it up.
constexpr int32_t cAnswerTimeoutSeconds = 30;
// The system's "send the request again" error.
constexpr int32_t cResendRequest = 12032;

// Integrated starts with Negotiate and no typed login, and accepts an incomplete 200 answer.
// Credentials first asks without any scheme, picks one from the 401, and needs the answer whole.
enum class TForm : uint8_t { Integrated, Credentials };

// The page on the address's host and port, whatever path the address had; empty for anything but https.
String PageURL(const String& lURL) {
    std::unique_ptr<TUri> uri;
    if (!TUri::TryCreate(lURL, TUriKind::Absolute, uri) || !uri || !SameText(uri->GetScheme(), u"https") ||
        uri->GetHost().empty())
        return {};
    return u"https://" + uri->GetAuthority() + cWindowsLoginPath;
}

void ReadAnswer(const TBytes& lBody, TWindowsLoginAnswer& lAnswer) {
    TvxXmlDocument doc;
    doc.LoadFromXml(lBody);
    const TvxXmlElement* root = doc.GetRoot();
    // Without a root or attributes the answer keeps its defaults, so ValidationResult stays 0, the
    // accepted value, with an empty token.
    if (!root || root->GetAttributeCount() == 0) return;
    lAnswer.ValidationResult = root->AttributeAsIntegerDef(u"ValidationResultCode", 0);
    lAnswer.SAMLToken = root->GetAttributeAsString(u"SAMLToken");
    lAnswer.DeploymentID = root->AttributeAsGuidDef(u"DeploymentID", TGUID());
    lAnswer.DirectoryServer = root->GetAttributeAsString(u"DirectoryServer");
    lAnswer.AuthorizationGroup = root->GetAttributeAsString(u"AuthorizationGroup");
}

// Repeats the GET until a 200, a final refusal or the pass limit. Each pass uses the scheme
// settled by the pass before; lAnswer also carries the status or client error when the result is
// false.
bool Query(TForm lForm, const String& lLoginID, const String& lPassword, const String& lURL,
           TWindowsLoginAnswer& lAnswer) {
    // Cleared first, so that a failed query cannot leave the token of an earlier one in the
    // caller's answer.
    lAnswer = TWindowsLoginAnswer();
    // Checked for both forms, also when a login ID was typed.
    if (GetWindowsUserName().empty()) return false;
    const String page = PageURL(lURL);
    if (page.empty()) return false;
    THttpSessionOptions options;
    options.UserAgent = cAgent;
    THttpSession session(options);
    uint32_t scheme = lForm == TForm::Integrated ? cAuthSchemeNegotiate : 0;
    int32_t last = 0;
    // The limit ends what the check for a repeated status cannot: resend errors do not touch last,
    // and a server alternating 401 and 407 never repeats itself.
    for (int pass = 0; pass < 8; ++pass) {
        TBytes body;
        bool whole = true;
        THttpExchange x;
        x.Url = page;
        x.Verb = u"GET";
        // The answer's token must not go anywhere but the configured host.
        x.FollowRedirects = false;
        x.TimeoutSeconds = cAnswerTimeoutSeconds;
        x.ServerAuthScheme = scheme;
        // Only a challenge-response scheme gets the typed credentials; without one nothing is offered.
        if (scheme != 0) {
            // The integrated form comes here with both texts empty, so that the user's own ticket
            // is used.
            x.ServerUser = lLoginID;
            x.ServerPassword = lPassword;
        }
        x.OnData = [&](const uint8_t* lData, size_t lLength) {
            // Assigns and returns false in one step: the data is refused and the body is marked
            // incomplete. A body of exactly 65536 bytes still fits.
            if (body.size() + lLength > cMaxAnswerBytes) return whole = false;
            body.insert(body.end(), lData, lData + lLength);
            return true;
        };
        const THttpExchangeResult r = session.Perform(x);
        // An error after a status has arrived is not handled here; it goes on below, where a 200
        // with such an error counts as incomplete.
        if (r.ErrorCode != 0 && r.StatusCode == 0) {
            lAnswer.WindowsError = r.ErrorCode;
            if (r.ErrorCode == cResendRequest) continue;
            return false;
        }
        lAnswer.StatusCode = r.StatusCode;
        if (r.StatusCode == 200) {
            // Reading is tried even for a cut-off body, since the integrated form may still use
            // what can be read from it.
            whole = whole && r.ErrorCode == 0;
            try {
                ReadAnswer(body, lAnswer);
            } catch (const std::exception&) {
                // Malformed XML must not leave through the outer guard, which would turn the
                // integrated form's true into false.
                whole = false;
            }
            return lForm == TForm::Integrated || whole;
        }
        // A second refusal of the same kind in a row ends it.
        if (r.StatusCode != 401 && r.StatusCode != 407) return false;
        if (r.StatusCode == last) return false;
        last = r.StatusCode;
        // A 407 changes no scheme and is simply tried once more. When a 401 offers Basic alone the
        // selection is 0, and the query ends before the password is handed to the session.
        if (r.StatusCode == 401 && lForm == TForm::Credentials) {
            scheme = SelectAuthScheme(OfferedAuthSchemes(r.Header));
            if (scheme == 0) return false;
        }
    }
    return false;
}

} // namespace

String GetWindowsUserName() {
    // Cut to 254 characters; an empty name passes through, as a substring from position 0 is valid
    // for it.
    return GuardedRoutine(u"GetWindowsUserName", String(), [] { return GetNetworkUserName().substr(0, 254); });
}

uint32_t SelectAuthScheme(uint32_t lSupported) {
    // The order of this list decides, not the value of the bits. Basic is left out on purpose of
    // the rule that it is never answered, so Basic with Digest gives Digest.
    for (const uint32_t scheme : {cAuthSchemeNegotiate, cAuthSchemeNTLM, cAuthSchemePassport, cAuthSchemeDigest})
        if (lSupported & scheme) return scheme;
    return 0;
}

uint32_t OfferedAuthSchemes(const String& lHeader) {
    static const std::pair<const char16_t*, uint32_t> cSchemes[] = {{u"Negotiate", cAuthSchemeNegotiate},
                                                                    {u"NTLM", cAuthSchemeNTLM},
                                                                    {u"Passport1.4", cAuthSchemePassport},
                                                                    {u"Digest", cAuthSchemeDigest},
                                                                    {u"Basic", cAuthSchemeBasic}};
    uint32_t offered = 0;
    size_t at = 0;
    while (at < lHeader.size()) {
        size_t end = lHeader.find(u'\n', at);
        if (end == String::npos) end = lHeader.size();
        // Trimming also removes the carriage return left by splitting at the line feed; without it
        // a bare "NTLM" would not match.
        const String line = Trim(lHeader.substr(at, end - at));
        at = end + 1;
        const size_t colon = line.find(u':');
        if (colon == String::npos || !SameText(Trim(line.substr(0, colon)), u"WWW-Authenticate")) continue;
        const String value = Trim(line.substr(colon + 1));
        // Parameters after the first space are dropped: "Basic realm=..." gives "Basic". Without a
        // space find returns npos and the whole value is the word.
        const String word = value.substr(0, value.find(u' '));
        for (const auto& [name, bit] : cSchemes)
            if (SameText(word, name)) offered |= bit;
    }
    return offered;
}

bool QueryWindowsLogin(const String& lURL, TWindowsLoginAnswer& lAnswer) {
    return GuardedRoutine(u"QueryWindowsLogin", false, [&] { return Query(TForm::Integrated, {}, {}, lURL, lAnswer); });
}

bool QueryWindowsLoginWithCredentials(const String& lLoginID, const String& lPassword, const String& lURL,
                                      TWindowsLoginAnswer& lAnswer) {
    return GuardedRoutine(u"QueryWindowsLoginWithCredentials", false,
                          [&] { return Query(TForm::Credentials, lLoginID, lPassword, lURL, lAnswer); });
}
