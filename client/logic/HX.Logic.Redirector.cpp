// The join redirector's request.
#include "client/logic/HX.Logic.Redirector.h"

#include <mutex>

#include "common/vxLog.h"
#include "net/vxHTTP.h"
#include "net/vxSocketCommon.h"
#include "net/vxSocketUri.h"

namespace {

constexpr int32_t cStatusFound = 302;

// The WinHTTP numbers of failed certificate checks and TLS handshakes.
constexpr int32_t cSecureChannelErrors[] = {
    12037, // certificate date invalid
    12038, // certificate name does not match the host
    12044, // client certificate needed
    12045, // unknown certificate authority
    12057, // revocation check failed
    12157, // secure channel error
    12169, // invalid certificate
    12170, // certificate revoked
    12175, // secure failure
    12179, // wrong certificate usage
};

std::mutex gDefaultHostLock;
String gDefaultHost; // guarded by gDefaultHostLock

} // namespace

TJoinRedirector::TJoinRedirector(TvxHTTP& lHTTP) : FHTTP(lHTTP), FHost(GetDefaultHost()) {}

String TJoinRedirector::GetDefaultHost() {
    std::lock_guard<std::mutex> g(gDefaultHostLock);
    return gDefaultHost;
}

void TJoinRedirector::SetDefaultHost(const String& lHost) {
    std::lock_guard<std::mutex> g(gDefaultHostLock);
    gDefaultHost = lHost;
}

bool IsSecureChannelError(int32_t lErrorCode) {
    for (const int32_t code : cSecureChannelErrors)
        if (code == lErrorCode) return true;
    return false;
}

String TJoinRedirector::GetMarker() const {
    String host = FHost;
    if (const size_t colon = host.find(u':'); colon != String::npos) host.resize(colon);
    const size_t dot = host.find(u'.');
    return dot == String::npos ? String() : LowerCase(host.substr(0, dot + 1));
}

String TJoinRedirector::Join(const String& lMeetingId) {
    return Guarded(this, u"Join", String(), [&]() -> String {
        if (FHost.empty()) return {};
        const String target = FHost + u"/join?dn=" + TUri::EscapeDataString(lMeetingId);
        THTTPResponse response;
        response.SetFollowRedirects(false);
        FHTTP.Get(u"https://" + target, cTimeoutSeconds, response);
        // A certificate that fails its check may be an attacker's: asking the same host in the clear
        // would hand the meeting id to whoever sits in between.
        const bool secureFailure = response.GetStatusCode() == 0 && IsSecureChannelError(response.GetErrorCode());
        if (response.GetStatusCode() != cStatusFound && !response.GetAbort() && !secureFailure) {
            THTTPResponse plain;
            plain.SetFollowRedirects(false);
            FHTTP.Get(u"http://" + target, cTimeoutSeconds, plain);
            plain.AssignTo(response);
        }
        FLastStatusCode = response.GetStatusCode();
        FLastErrorCode = response.GetErrorCode();
        FLastErrorMsg = response.GetErrorMsg();
        return vxHTTPHeaderValue(response.GetHeader(), u"Location");
    });
}
