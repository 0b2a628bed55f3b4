// Handles are keys into registries, so that a stale or foreign handle is refused instead of followed.
#include "platform/sspi/Sspi.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/sspi/Ntlm.h"

namespace {

struct TCredential {
    TSecAuthIdentity Identity;
};

enum TContextState : uint8_t { csNegotiateSent, csAuthenticated };
struct TContext {
    uintptr_t Credential;
    TContextState State;
};

// Several sessions authenticate at once; the registries are shared.
std::mutex gLock;
std::map<uintptr_t, std::unique_ptr<TCredential>> gCredentials;
std::map<uintptr_t, std::unique_ptr<TContext>> gContexts;
uintptr_t gNextHandle = 1;

bool KnownPackage(const String& p) {
    return SameText(p, u"NTLM") || SameText(p, u"Negotiate");
}

// Windows since Vista counts in 100 ns steps from 1601.
uint64_t FileTimeNow() {
    constexpr uint64_t cUnixEpochInFileTime = 116444736000000000ULL;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return cUnixEpochInFileTime + uint64_t(ts.tv_sec) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
}

String Workstation() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    std::string host = name;
    host = host.substr(0, host.find('.'));
    return AnsiUpperCase(UTF8Decode(host));
}

} // namespace

bool SspiAvailable() {
    return NtlmDigestsAvailable();
}

bool SspiHasLogonCredentials(const String&) {
    return false;
}

SECURITY_STATUS AcquireCredentialsHandle(const String& lPackage, const TSecAuthIdentity* lIdentity,
                                         SecHandle& lCredential) {
    if (!KnownPackage(lPackage) || !SspiAvailable()) return SEC_E_SECPKG_NOT_FOUND;
    if (!lIdentity) return SEC_E_NO_CREDENTIALS;
    std::lock_guard<std::mutex> g(gLock);
    const uintptr_t h = gNextHandle++;
    gCredentials[h] = std::make_unique<TCredential>(TCredential{*lIdentity});
    lCredential = {h, 0};
    return SEC_E_OK;
}

SECURITY_STATUS InitializeSecurityContext(const SecHandle& lCredential, const SecHandle* lContext, const TBytes* lInput,
                                          uint32_t, SecHandle& lNewContext, TBytes& lOutput) {
    lOutput.clear();
    TSecAuthIdentity identity;
    {
        std::lock_guard<std::mutex> g(gLock);
        const auto cred = gCredentials.find(lCredential.dwLower);
        if (cred == gCredentials.end()) return SEC_E_INVALID_HANDLE;
        if (!lContext) {
            const uintptr_t h = gNextHandle++;
            gContexts[h] = std::make_unique<TContext>(TContext{lCredential.dwLower, csNegotiateSent});
            lNewContext = {h, 0};
            lOutput = NtlmNegotiateMessage();
            return SEC_I_CONTINUE_NEEDED;
        }
        const auto ctx = gContexts.find(lContext->dwLower);
        if (ctx == gContexts.end() || ctx->second->Credential != lCredential.dwLower) return SEC_E_INVALID_HANDLE;
        if (ctx->second->State != csNegotiateSent) return SEC_E_OUT_OF_SEQUENCE;
        ctx->second->State = csAuthenticated;
        lNewContext = *lContext;
        identity = cred->second->Identity;
    }
    TNtlmChallenge challenge;
    if (!lInput || !ParseNtlmChallenge(*lInput, challenge)) return SEC_E_INVALID_TOKEN;
    TNtlmClientValues values;
    values.Workstation = Workstation();
    SystemRandomBytes(values.ClientChallenge.data(), values.ClientChallenge.size());
    SystemRandomBytes(values.RandomSessionKey.data(), values.RandomSessionKey.size());
    values.Time = FileTimeNow();
    try {
        lOutput = NtlmAuthenticateMessage({identity.User, identity.Domain, identity.Password}, challenge, values);
    } catch (const Exception&) {
        return SEC_E_INTERNAL_ERROR;
    }
    return SEC_E_OK;
}

SECURITY_STATUS FreeCredentialsHandle(SecHandle& lCredential) {
    std::lock_guard<std::mutex> g(gLock);
    const bool known = gCredentials.erase(lCredential.dwLower) > 0;
    lCredential = {};
    return known ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}

SECURITY_STATUS DeleteSecurityContext(SecHandle& lContext) {
    std::lock_guard<std::mutex> g(gLock);
    const bool known = gContexts.erase(lContext.dwLower) > 0;
    lContext = {};
    return known ? SEC_E_OK : SEC_E_INVALID_HANDLE;
}
