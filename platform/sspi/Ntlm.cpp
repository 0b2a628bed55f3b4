// NTLMv2 on OpenSSL. MD4 and RC4 live in OpenSSL's legacy provider, which is loaded into a library
// context of its own so that the rest of the process keeps the default algorithms only.
#include "platform/sspi/Ntlm.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include <cstring>

namespace {

constexpr char cSignature[8] = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0};
constexpr uint32_t cNegotiateType = 1, cChallengeType = 2, cAuthenticateType = 3;
// Challenge: signature, type, target name fields, flags and server challenge (the minimum), then the
// reserved context and the target info fields.
constexpr size_t cChallengeMinimum = 32;
constexpr size_t cChallengeHeader = 48;
// Authenticate: signature, type, six field descriptors and the flags; the payload follows.
constexpr size_t cAuthenticateHeader = 64;
constexpr uint16_t cMsvAvEOL = 0, cMsvAvTimestamp = 7;
// The flags this client can honour when the server offers them; no signing or sealing is done.
constexpr uint32_t cSupportedFlags = NTLMSSP_NEGOTIATE_UNICODE | NTLM_NEGOTIATE_OEM | NTLMSSP_REQUEST_TARGET |
                                     NTLMSSP_NEGOTIATE_NTLM | NTLMSSP_NEGOTIATE_ALWAYS_SIGN |
                                     NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY | NTLMSSP_NEGOTIATE_TARGET_INFO |
                                     NTLMSSP_NEGOTIATE_128 | NTLMSSP_NEGOTIATE_KEY_EXCH | NTLMSSP_NEGOTIATE_56;

struct TLegacy {
    OSSL_LIB_CTX* Context = nullptr;
    OSSL_PROVIDER* Provider = nullptr;
    EVP_MD* Md4 = nullptr;
    EVP_CIPHER* Rc4 = nullptr;
    TLegacy() {
        Context = OSSL_LIB_CTX_new();
        if (Context) Provider = OSSL_PROVIDER_load(Context, "legacy");
        if (!Provider) return;
        Md4 = EVP_MD_fetch(Context, "MD4", nullptr);
        Rc4 = EVP_CIPHER_fetch(Context, "RC4", nullptr);
    }
    ~TLegacy() {
        EVP_MD_free(Md4);
        EVP_CIPHER_free(Rc4);
        if (Provider) OSSL_PROVIDER_unload(Provider);
        OSSL_LIB_CTX_free(Context);
    }
};

const TLegacy& Legacy() {
    static const TLegacy legacy;
    return legacy;
}

void Put16(TBytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put64(TBytes& b, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
uint16_t Get16(const TBytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}
uint32_t Get32(const TBytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint64_t Get64(const TBytes& b, size_t at) {
    return uint64_t(Get32(b, at)) | uint64_t(Get32(b, at + 4)) << 32;
}

TBytes Utf16Le(const String& s) {
    TBytes b;
    for (char16_t c : s)
        Put16(b, c);
    return b;
}

// Without Unicode the strings go in the OEM code page; the Latin-1 subset stands in for it.
TBytes Oem(const String& s) {
    TBytes b;
    for (char16_t c : s)
        b.push_back(c < 0x100 ? uint8_t(c) : uint8_t('?'));
    return b;
}

String UpperCaseText(const String& s) {
    return AnsiUpperCase(s);
}

TNtlmKey HmacMd5(const uint8_t* key, size_t keyLength, const TBytes& data) {
    TNtlmKey out{};
    unsigned int length = 0;
    HMAC(EVP_md5(), key, int(keyLength), data.data(), data.size(), out.data(), &length);
    return out;
}

TBytes Cat(std::initializer_list<TBytes> parts) {
    TBytes b;
    for (const TBytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

template <size_t N> TBytes Bytes(const std::array<uint8_t, N>& a) {
    return TBytes(a.begin(), a.end());
}

} // namespace

uint32_t NtlmClientFlags() {
    return NTLMSSP_NEGOTIATE_UNICODE | NTLM_NEGOTIATE_OEM | NTLMSSP_REQUEST_TARGET | NTLMSSP_NEGOTIATE_NTLM |
           NTLMSSP_NEGOTIATE_ALWAYS_SIGN | NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY | NTLMSSP_NEGOTIATE_128 |
           NTLMSSP_NEGOTIATE_KEY_EXCH | NTLMSSP_NEGOTIATE_56;
}

TBytes NtlmNegotiateMessage() {
    TBytes m(cSignature, cSignature + 8);
    Put32(m, cNegotiateType);
    Put32(m, NtlmClientFlags());
    // No domain and no workstation are supplied: both fields are empty at the end of the message.
    for (int i = 0; i < 2; ++i) {
        Put16(m, 0);
        Put16(m, 0);
        Put32(m, 32);
    }
    return m;
}

bool ParseNtlmChallenge(const TBytes& m, TNtlmChallenge& c) {
    if (m.size() < cChallengeMinimum || memcmp(m.data(), cSignature, 8) != 0 || Get32(m, 8) != cChallengeType)
        return false;
    c = {};
    c.Flags = Get32(m, 20);
    memcpy(c.ServerChallenge.data(), &m[24], 8);
    // Servers of the older form end the header before the target info fields and do not set the flag.
    const bool targetInfo = c.Flags & NTLMSSP_NEGOTIATE_TARGET_INFO;
    if (targetInfo && m.size() < cChallengeHeader) return false;
    const size_t length = targetInfo ? Get16(m, 40) : 0, offset = targetInfo ? Get32(m, 44) : 0;
    if (length > 0) {
        if (offset > m.size() || length > m.size() - offset) return false;
        c.TargetInfo.assign(m.begin() + long(offset), m.begin() + long(offset + length));
    }
    // Walk the AV pairs for the timestamp; a pair that runs past the end makes the message malformed.
    for (size_t at = 0; at + 4 <= c.TargetInfo.size();) {
        const uint16_t id = Get16(c.TargetInfo, at), len = Get16(c.TargetInfo, at + 2);
        if (at + 4 + len > c.TargetInfo.size()) return false;
        if (id == cMsvAvEOL) break;
        if (id == cMsvAvTimestamp && len == 8) {
            c.HasTimestamp = true;
            c.Timestamp = Get64(c.TargetInfo, at + 4);
        }
        at += 4 + len;
    }
    return true;
}

bool NtlmDigestsAvailable() {
    return Legacy().Md4 && Legacy().Rc4;
}

TNtlmKey NtOwfV2(const TNtlmCredentials& lCredentials) {
    TNtlmKey hash{};
    const TBytes password = Utf16Le(lCredentials.Password);
    unsigned int length = 0;
    if (!EVP_Digest(password.data(), password.size(), hash.data(), &length, Legacy().Md4, nullptr))
        throw Exception(u"MD4 is not available");
    return HmacMd5(hash.data(), hash.size(), Utf16Le(UpperCaseText(lCredentials.User) + lCredentials.Domain));
}

TNtlmV2Responses NtlmV2Responses(const TNtlmCredentials& lCredentials, const TNtlmChallenge& lChallenge,
                                 const TNtlmClientValues& lValues, uint32_t lFlags) {
    TNtlmV2Responses r;
    const TNtlmKey key = NtOwfV2(lCredentials);
    const uint64_t time = lChallenge.HasTimestamp ? lChallenge.Timestamp : lValues.Time;
    TBytes temp = {1, 1, 0, 0, 0, 0, 0, 0};
    Put64(temp, time);
    temp = Cat({temp, Bytes(lValues.ClientChallenge), TBytes(4, 0), lChallenge.TargetInfo, TBytes(4, 0)});
    r.NtProofStr = HmacMd5(key.data(), key.size(), Cat({Bytes(lChallenge.ServerChallenge), temp}));
    r.NtChallengeResponse = Cat({Bytes(r.NtProofStr), temp});
    // With the server's timestamp the LMv2 response is left empty (24 zero bytes).
    if (lChallenge.HasTimestamp) {
        r.LmChallengeResponse = TBytes(24, 0);
    } else {
        const TNtlmKey lm =
            HmacMd5(key.data(), key.size(), Cat({Bytes(lChallenge.ServerChallenge), Bytes(lValues.ClientChallenge)}));
        r.LmChallengeResponse = Cat({Bytes(lm), Bytes(lValues.ClientChallenge)});
    }
    r.SessionBaseKey = HmacMd5(key.data(), key.size(), Bytes(r.NtProofStr));
    if (lFlags & NTLMSSP_NEGOTIATE_KEY_EXCH) {
        // NTLMv2: the key exchange key is the session base key; RC4 carries the random session key under it.
        r.EncryptedRandomSessionKey.resize(16);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        const bool ok =
            ctx && EVP_EncryptInit_ex2(ctx, Legacy().Rc4, r.SessionBaseKey.data(), nullptr, nullptr) &&
            EVP_EncryptUpdate(ctx, r.EncryptedRandomSessionKey.data(), &n, lValues.RandomSessionKey.data(), 16);
        EVP_CIPHER_CTX_free(ctx);
        if (!ok || n != 16) throw Exception(u"RC4 is not available");
    }
    return r;
}

uint32_t NtlmAuthenticateFlags(const TNtlmChallenge& lChallenge) {
    uint32_t flags = lChallenge.Flags & cSupportedFlags;
    // Unicode wins over OEM when the server allows both.
    if (flags & NTLMSSP_NEGOTIATE_UNICODE) flags &= ~NTLM_NEGOTIATE_OEM;
    return flags;
}

TBytes NtlmAuthenticateMessage(const TNtlmCredentials& lCredentials, const TNtlmChallenge& lChallenge,
                               const TNtlmClientValues& lValues) {
    const uint32_t flags = NtlmAuthenticateFlags(lChallenge);
    const TNtlmV2Responses r = NtlmV2Responses(lCredentials, lChallenge, lValues, flags);
    auto text = [&](const String& s) { return flags & NTLMSSP_NEGOTIATE_UNICODE ? Utf16Le(s) : Oem(s); };
    // Field order of the header, payload order as Windows writes it: domain, user, workstation, responses.
    const TBytes lm = r.LmChallengeResponse, nt = r.NtChallengeResponse, domain = text(lCredentials.Domain),
                 user = text(lCredentials.User), workstation = text(lValues.Workstation),
                 key = r.EncryptedRandomSessionKey;
    const TBytes* fields[] = {&lm, &nt, &domain, &user, &workstation, &key};
    const TBytes* payload[] = {&domain, &user, &workstation, &lm, &nt, &key};
    uint32_t offsets[6] = {};
    uint32_t at = cAuthenticateHeader;
    for (const TBytes* p : payload) {
        for (int i = 0; i < 6; ++i)
            if (fields[i] == p) offsets[i] = at;
        at += uint32_t(p->size());
    }
    for (const TBytes* p : payload)
        if (p->size() > 0xFFFF) throw Exception(u"NTLM field too long");
    TBytes m(cSignature, cSignature + 8);
    Put32(m, cAuthenticateType);
    for (int i = 0; i < 6; ++i) {
        Put16(m, uint16_t(fields[i]->size()));
        Put16(m, uint16_t(fields[i]->size()));
        Put32(m, offsets[i]);
    }
    Put32(m, flags);
    for (const TBytes* p : payload)
        m.insert(m.end(), p->begin(), p->end());
    return m;
}
