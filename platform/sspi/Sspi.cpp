// Handles are keys into registries, so that a stale or foreign handle is refused instead of followed. NTLM is
// written here; Negotiate as the logged-on user is Kerberos through the system's GSSAPI.
#include "platform/sspi/Sspi.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/sspi/Gssapi.h"
#include "platform/sspi/Ntlm.h"

namespace {

// Kerberos credentials and contexts belong to the layer that made them.
struct TCredential {
    // Filled only from an explicit identity; a credential of the logged-on user leaves it empty.
    TSecAuthIdentity Identity;
    // Non-null marks a Kerberos credential and null an NTLM one; IsKerberosCredential decides by
    // this pointer, not by the package name.
    const TGssApi* Gss = nullptr;
    gss_cred_id_t GssCredential = GSS_C_NO_CREDENTIAL;
};

// An NTLM context goes from csNegotiateSent to csAuthenticated once and no further. A Kerberos
// context stays csKerberos through all its legs, since GSSAPI keeps the progress in its own
// context.
enum TContextState : uint8_t { csNegotiateSent, csAuthenticated, csKerberos };
struct TContext {
    // The key of the owning credential, not a pointer, so that each use can check that the caller
    // passes the same credential the context was made with.
    uintptr_t Credential;
    TContextState State;
    gss_ctx_id_t GssContext = GSS_C_NO_CONTEXT;
};

// Several sessions authenticate at once; the registries are shared.
std::mutex gLock;
std::map<uintptr_t, std::unique_ptr<TCredential>> gCredentials;
std::map<uintptr_t, std::unique_ptr<TContext>> gContexts;
// One counter serves both registries, so a context handle is not found among the credentials or
// the reverse. It starts at 1, which leaves a zeroed SecHandle matching nothing. Read and raise it
// only under gLock.
uintptr_t gNextHandle = 1;

bool KnownPackage(const String& p) {
    return SameText(p, u"NTLM") || SameText(p, u"Negotiate");
}

// Windows since Vista counts in 100 ns steps from 1601.
uint64_t FileTimeNow() {
    constexpr uint64_t cUnixEpochInFileTime = 116444736000000000ULL;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Seconds become 10,000,000 steps each and nanoseconds are divided by 100: 1 s and 250 ns
    // after the Unix epoch give the constant plus 10,000,002.
    return cUnixEpochInFileTime + uint64_t(ts.tv_sec) * 10000000ULL + uint64_t(ts.tv_nsec) / 100;
}

String Workstation() {
    char name[256] = {};
    // One byte less than the buffer is offered, so the last byte stays zero and the name is
    // terminated even when it is cut short.
    gethostname(name, sizeof name - 1);
    std::string host = name;
    // Keeps the first label only: "pc7.example.com" becomes "pc7" and then "PC7". Without a dot,
    // find returns npos and substr keeps the whole name.
    host = host.substr(0, host.find('.'));
    return AnsiUpperCase(UTF8Decode(host));
}

} // namespace

bool SspiAvailable() {
    return NtlmDigestsAvailable();
}

namespace {

// The logged-on user's Kerberos credential from the credential cache; GSS_C_NO_CREDENTIAL when there is none.
gss_cred_id_t LogonCredential(const TGssApi& lGss) {
    OM_uint32 minor = 0;
    gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
    // Asks for SPNEGO alone, the same mechanism that KerberosStep passes to init_sec_context; a
    // credential for another mechanism would not fit there.
    gss_OID_set_desc mechs = {1, &cGssSpnegoMechanism};
    if (lGss.acquire_cred(&minor, GSS_C_NO_NAME, GSS_C_INDEFINITE, &mechs, GSS_C_INITIATE, &cred, nullptr, nullptr) !=
        GSS_S_COMPLETE)
        return GSS_C_NO_CREDENTIAL;
    return cred;
}

// SSPI names the proxy "HTTP/host", GSSAPI's host-based service "HTTP@host".
SECURITY_STATUS KerberosStep(const TGssApi& lGss, gss_cred_id_t lCredential, gss_ctx_id_t& lContext,
                             const String& lTargetName, const TBytes* lInput, TBytes& lOutput) {
    String target = lTargetName;
    // Only the first slash is replaced. A name that already has the form "HTTP@host" passes
    // unchanged, while an empty name or a bare host is refused below before GSSAPI is asked.
    if (const size_t slash = target.find(u'/'); slash != String::npos) target[slash] = u'@';
    if (target.empty() || target.find(u'@') == String::npos) return SEC_E_INVALID_HANDLE;
    std::string targetBytes = UTF8Encode(target);
    gss_buffer_desc nameBuffer = {targetBytes.size(), targetBytes.data()};
    OM_uint32 minor = 0;
    gss_name_t name = GSS_C_NO_NAME;
    if (lGss.import_name(&minor, &nameBuffer, &cGssHostBasedService, &name) != GSS_S_COMPLETE)
        return SEC_E_INTERNAL_ERROR;
    // A copy, because gss_buffer_desc takes a non-const pointer and the caller's token is const.
    TBytes input = lInput ? *lInput : TBytes();
    gss_buffer_desc in = {input.size(), input.data()};
    gss_buffer_desc out = {0, nullptr};
    // lContext is passed by address: the first leg starts from GSS_C_NO_CONTEXT and the layer
    // stores the new context there, later legs continue it. Mutual authentication is requested, so
    // the server has to prove itself too. Without a server token GSS_C_NO_BUFFER is passed rather
    // than an empty buffer.
    const OM_uint32 major = lGss.init_sec_context(&minor, lCredential, &lContext, name, &cGssSpnegoMechanism,
                                                  GSS_C_MUTUAL_FLAG, 0, GSS_C_NO_CHANNEL_BINDINGS,
                                                  lInput ? &in : GSS_C_NO_BUFFER, nullptr, &out, nullptr, nullptr);
    lGss.release_name(&minor, &name);
    // The token is copied out before release_buffer, because its memory belongs to the GSSAPI
    // layer. A token can accompany both the finished and the unfinished state, so it is taken
    // before the status is looked at.
    if (out.length) lOutput.assign(static_cast<uint8_t*>(out.value), static_cast<uint8_t*>(out.value) + out.length);
    if (out.value) lGss.release_buffer(&minor, &out);
    if (major == GSS_S_COMPLETE) return SEC_E_OK;
    if (major == GSS_S_CONTINUE_NEEDED) return SEC_I_CONTINUE_NEEDED;
    // A failed step may still have produced a token; the caller gets none along with an error.
    lOutput.clear();
    return GSS_ERROR(major) && GSS_ROUTINE_ERROR(major) == GSS_S_DEFECTIVE_TOKEN ? SEC_E_INVALID_TOKEN
                                                                                 : SEC_E_INTERNAL_ERROR;
}

} // namespace

bool SspiHasLogonCredentials(const String& lPackage) {
    const TGssApi* gss = GssApi();
    if (!SameText(lPackage, u"Negotiate") || !gss) return false;
    // Possession is found out by acquiring the credential and giving it back at once, so the
    // answer holds for this moment only and AcquireCredentialsHandle can still fail later.
    gss_cred_id_t cred = LogonCredential(*gss);
    if (cred == GSS_C_NO_CREDENTIAL) return false;
    OM_uint32 minor = 0;
    gss->release_cred(&minor, &cred);
    return true;
}

// An explicit identity yields an NTLM credential under either package name, a null identity a
// Kerberos one under "Negotiate" only. lCredential is written only on success; the caller then
// returns it through FreeCredentialsHandle.
SECURITY_STATUS AcquireCredentialsHandle(const String& lPackage, const TSecAuthIdentity* lIdentity,
                                         SecHandle& lCredential) {
    if (!KnownPackage(lPackage)) return SEC_E_SECPKG_NOT_FOUND;
    auto credential = std::make_unique<TCredential>();
    if (lIdentity) {
        if (!SspiAvailable()) return SEC_E_SECPKG_NOT_FOUND;
        credential->Identity = *lIdentity;
    } else {
        // Only Kerberos knows the logged-on user: there is no password of his that NTLM could use.
        credential->Gss = SameText(lPackage, u"Negotiate") ? GssApi() : nullptr;
        if (!credential->Gss) return SEC_E_NO_CREDENTIALS;
        credential->GssCredential = LogonCredential(*credential->Gss);
        if (credential->GssCredential == GSS_C_NO_CREDENTIAL) return SEC_E_NO_CREDENTIALS;
    }
    // Taken only now, so that asking GSSAPI for the credential does not hold up other sessions.
    std::lock_guard<std::mutex> g(gLock);
    const uintptr_t h = gNextHandle++;
    gCredentials[h] = std::move(credential);
    lCredential = {h, 0};
    return SEC_E_OK;
}

namespace {

// The registry's lock is not held while the KDC is asked: other sessions authenticate meanwhile. A context is
// used by one exchange, on one thread.
SECURITY_STATUS KerberosContext(const SecHandle& lCredential, const SecHandle* lContext, const TBytes* lInput,
                                const String& lTargetName, SecHandle& lNewContext, TBytes& lOutput) {
    const TGssApi* gss = nullptr;
    gss_cred_id_t cred = GSS_C_NO_CREDENTIAL;
    gss_ctx_id_t ctx = GSS_C_NO_CONTEXT;
    {
        std::lock_guard<std::mutex> g(gLock);
        const auto c = gCredentials.find(lCredential.dwLower);
        if (c == gCredentials.end()) return SEC_E_INVALID_HANDLE;
        // The pointers are copied out for use after the lock is released. The credential must
        // therefore not be freed while a step with it is running.
        gss = c->second->Gss;
        cred = c->second->GssCredential;
        if (lContext) {
            const auto x = gContexts.find(lContext->dwLower);
            if (x == gContexts.end() || x->second->Credential != lCredential.dwLower) return SEC_E_INVALID_HANDLE;
            // The layer may have dropped its context in a failed step and left GSS_C_NO_CONTEXT.
            // Going on with that would quietly begin a new exchange, so it is refused.
            if (x->second->State != csKerberos || x->second->GssContext == GSS_C_NO_CONTEXT)
                return SEC_E_OUT_OF_SEQUENCE;
            ctx = x->second->GssContext;
        }
    }
    const SECURITY_STATUS status = KerberosStep(*gss, cred, ctx, lTargetName, lInput, lOutput);
    std::lock_guard<std::mutex> g(gLock);
    if (lContext) {
        // The step may have changed or cleared the context, so the value is stored back whatever
        // the status. The entry found above must still exist, which the rule of one thread for
        // each exchange ensures.
        gContexts[lContext->dwLower]->GssContext = ctx;
        lNewContext = *lContext;
    } else if (ctx != GSS_C_NO_CONTEXT) {
        // Registered even when the step failed, provided that the layer made a context: the caller
        // then has a handle with which DeleteSecurityContext can release it.
        const uintptr_t h = gNextHandle++;
        gContexts[h] = std::make_unique<TContext>(TContext{lCredential.dwLower, csKerberos, ctx});
        lNewContext = {h, 0};
    }
    return status;
}

// An unknown handle answers false as well; InitializeSecurityContext then takes the NTLM path,
// whose own lookup returns SEC_E_INVALID_HANDLE.
bool IsKerberosCredential(const SecHandle& lCredential) {
    std::lock_guard<std::mutex> g(gLock);
    const auto c = gCredentials.find(lCredential.dwLower);
    return c != gCredentials.end() && c->second->Gss;
}

} // namespace

SECURITY_STATUS InitializeSecurityContext(const SecHandle& lCredential, const SecHandle* lContext, const TBytes* lInput,
                                          uint32_t, SecHandle& lNewContext, TBytes& lOutput,
                                          const String& lTargetName) {
    lOutput.clear();
    if (IsKerberosCredential(lCredential))
        return KerberosContext(lCredential, lContext, lInput, lTargetName, lNewContext, lOutput);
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
        // The state advances before the challenge is parsed, so each context gets one attempt:
        // after a malformed challenge a repeated call answers SEC_E_OUT_OF_SEQUENCE and the
        // exchange has to start anew.
        ctx->second->State = csAuthenticated;
        lNewContext = *lContext;
        // Copied so that the digests and the message are made without the lock and without
        // depending on the registry entry.
        identity = cred->second->Identity;
    }
    TNtlmChallenge challenge;
    if (!lInput || !ParseNtlmChallenge(*lInput, challenge)) return SEC_E_INVALID_TOKEN;
    TNtlmClientValues values;
    values.Workstation = Workstation();
    // Both values are drawn anew for each authenticate message.
    SystemRandomBytes(values.ClientChallenge.data(), values.ClientChallenge.size());
    SystemRandomBytes(values.RandomSessionKey.data(), values.RandomSessionKey.size());
    values.Time = FileTimeNow();
    // A failure while the message is built becomes a status code, as callers of this interface
    // expect codes rather than exceptions.
    try {
        lOutput = NtlmAuthenticateMessage({identity.User, identity.Domain, identity.Password}, challenge, values);
    } catch (const Exception&) {
        return SEC_E_INTERNAL_ERROR;
    }
    return SEC_E_OK;
}

SECURITY_STATUS FreeCredentialsHandle(SecHandle& lCredential) {
    std::unique_ptr<TCredential> gone;
    {
        std::lock_guard<std::mutex> g(gLock);
        const auto c = gCredentials.find(lCredential.dwLower);
        if (c != gCredentials.end()) {
            // The entry leaves the registry under the lock, so of two concurrent calls only one
            // gets it; the GSSAPI release follows outside the lock.
            gone = std::move(c->second);
            gCredentials.erase(c);
        }
    }
    // Cleared even when the handle was unknown. A second call with the same variable finds nothing
    // under 0 and answers SEC_E_INVALID_HANDLE.
    lCredential = {};
    if (!gone) return SEC_E_INVALID_HANDLE;
    OM_uint32 minor = 0;
    if (gone->Gss && gone->GssCredential != GSS_C_NO_CREDENTIAL) gone->Gss->release_cred(&minor, &gone->GssCredential);
    return SEC_E_OK;
}

SECURITY_STATUS DeleteSecurityContext(SecHandle& lContext) {
    std::unique_ptr<TContext> gone;
    const TGssApi* gss = nullptr;
    {
        std::lock_guard<std::mutex> g(gLock);
        const auto x = gContexts.find(lContext.dwLower);
        if (x != gContexts.end()) {
            gone = std::move(x->second);
            gContexts.erase(x);
            // A context does not hold the layer itself but borrows it from its credential. Delete
            // contexts before freeing the credential, or gss stays null and the GSSAPI context is
            // not released.
            const auto c = gCredentials.find(gone->Credential);
            if (c != gCredentials.end()) gss = c->second->Gss;
        }
    }
    lContext = {};
    if (!gone) return SEC_E_INVALID_HANDLE;
    OM_uint32 minor = 0;
    if (gss && gone->GssContext != GSS_C_NO_CONTEXT)
        gss->delete_sec_context(&minor, &gone->GssContext, GSS_C_NO_BUFFER);
    return SEC_E_OK;
}
