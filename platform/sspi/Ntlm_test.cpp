// NTLMv2 against the published NTLM protocol test vectors (user "User", domain "Domain", password
// "Password", server challenge 0123456789abcdef, client challenge aa..., time 0, session key 55...).
#include "platform/sspi/Ntlm.h"

#include <gtest/gtest.h>

#include "platform/sspi/Sspi.h"

namespace {

TBytes Hex(const char* s) {
    TBytes b;
    // Reads two digits at a time and steps over one space if there is one, so "01 23" and "0123"
    // both give two bytes. s[1] is tested first, so s[2] is at worst the terminating NUL; an odd
    // last digit is dropped.
    for (; s[0] && s[1]; s += s[2] == ' ' ? 3 : 2)
        b.push_back(uint8_t(std::stoi(std::string(s, 2), nullptr, 16)));
    return b;
}

template <size_t N> TBytes Bytes(const std::array<uint8_t, N>& a) {
    return TBytes(a.begin(), a.end());
}

// The vectors' challenge: target name "Server", AV pairs NetBIOS domain "Domain" and computer "Server".
const char* const cChallenge =
    "4e 54 4c 4d 53 53 50 00 02 00 00 00 0c 00 0c 00 38 00 00 00 33 82 8a e2 01 23 45 67 89 ab cd ef "
    "00 00 00 00 00 00 00 00 24 00 24 00 44 00 00 00 06 00 70 17 00 00 00 0f 53 00 65 00 72 00 76 00 "
    "65 00 72 00 02 00 0c 00 44 00 6f 00 6d 00 61 00 69 00 6e 00 01 00 0c 00 53 00 65 00 72 00 76 00 "
    "65 00 72 00 00 00 00 00";

const TNtlmCredentials cUser{u"User", u"Domain", u"Password"};

// Time stays 0, as the vectors have it. Fixed values make the responses repeatable, which lets a
// test compute them a second time and compare them with those inside a message.
TNtlmClientValues VectorValues() {
    TNtlmClientValues v;
    v.Workstation = u"COMPUTER";
    v.ClientChallenge.fill(0xaa);
    v.RandomSessionKey.fill(0x55);
    return v;
}

uint16_t Get16(const TBytes& b, size_t at) {
    return uint16_t(b.at(at) | b.at(at + 1) << 8);
}

// A field of the authenticate message (descriptor index 0..5: LM, NT, domain, user, workstation, key).
TBytes Field(const TBytes& m, int index) {
    // The descriptors follow the 8-byte signature and the 4-byte type; each holds a length, a
    // maximum length and an offset in 8 bytes. The user, index 3, is at 12 + 24 = 36. Only the low
    // half of the 32-bit offset is read, enough for messages below 64 KB.
    const size_t at = 12 + size_t(index) * 8;
    const size_t length = Get16(m, at), offset = Get16(m, at + 4);
    return TBytes(m.begin() + long(offset), m.begin() + long(offset + length));
}

} // namespace

TEST(Ntlm, PublishedNtlmV2Vectors) {
    if (!NtlmDigestsAvailable()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is not installed";
    EXPECT_EQ(Bytes(NtOwfV2(cUser)), Hex("0c 86 8a 40 3b fd 7a 93 a3 00 1e f2 2e f0 2e 3f"));

    TNtlmChallenge c;
    ASSERT_TRUE(ParseNtlmChallenge(Hex(cChallenge), c));
    EXPECT_EQ(c.Flags, 0xe28a8233u);
    EXPECT_EQ(Bytes(c.ServerChallenge), Hex("01 23 45 67 89 ab cd ef"));
    // Two pairs of 4 header bytes and 12 bytes of UTF-16 text, then the 4-byte terminator: 16 + 16
    // + 4.
    EXPECT_EQ(c.TargetInfo.size(), 36u);
    EXPECT_FALSE(c.HasTimestamp);

    const TNtlmV2Responses r = NtlmV2Responses(cUser, c, VectorValues(), c.Flags);
    EXPECT_EQ(r.LmChallengeResponse, Hex("86 c3 50 97 ac 9c ec 10 25 54 76 4a 57 cc cc 19 aa aa aa aa aa aa aa aa"));
    EXPECT_EQ(Bytes(r.NtProofStr), Hex("68 cd 0a b8 51 e5 1c 96 aa bc 92 7b eb ef 6a 1c"));
    EXPECT_EQ(Bytes(r.SessionBaseKey), Hex("8d e4 0c ca db c1 4a 82 f1 5c b0 ad 0d e9 5c a3"));
    EXPECT_EQ(r.EncryptedRandomSessionKey, Hex("c5 da d2 54 4f c9 79 90 94 ce 1c e9 0b c9 d0 3e"));
    // The NTLMv2 response is the proof followed by the blob: version 1.1, time, client challenge, AV pairs.
    const TBytes blob = Hex("01 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 aa aa aa aa aa aa aa aa 00 00 00 00");
    // 16 bytes of proof, 28 of blob up to the AV pairs, 36 of pairs and 4 closing zeros: 84 in
    // all.
    ASSERT_EQ(r.NtChallengeResponse.size(), 16 + blob.size() + 36 + 4);
    EXPECT_EQ(TBytes(r.NtChallengeResponse.begin() + 16, r.NtChallengeResponse.begin() + 44), blob);
}

TEST(Ntlm, AuthenticateMessageCarriesTheResponsesAndNames) {
    if (!NtlmDigestsAvailable()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is not installed";
    TNtlmChallenge c;
    ASSERT_TRUE(ParseNtlmChallenge(Hex(cChallenge), c));
    const TBytes m = NtlmAuthenticateMessage(cUser, c, VectorValues());
    ASSERT_GE(m.size(), 64u);
    EXPECT_EQ(TBytes(m.begin(), m.begin() + 12), Hex("4e 54 4c 4d 53 53 50 00 03 00 00 00"));
    // The message filters the flags and this call does not, but of the flags only the key exchange
    // bit affects the responses, and the filter keeps it, so both sides agree.
    const TNtlmV2Responses r = NtlmV2Responses(cUser, c, VectorValues(), c.Flags);
    EXPECT_EQ(Field(m, 0), r.LmChallengeResponse);
    EXPECT_EQ(Field(m, 1), r.NtChallengeResponse);
    EXPECT_EQ(Field(m, 2), Hex("44 00 6f 00 6d 00 61 00 69 00 6e 00"));             // "Domain", UTF-16
    EXPECT_EQ(Field(m, 3), Hex("55 00 73 00 65 00 72 00"));                         // "User"
    EXPECT_EQ(Field(m, 4), Hex("43 00 4f 00 4d 00 50 00 55 00 54 00 45 00 52 00")); // "COMPUTER"
    EXPECT_EQ(Field(m, 5), r.EncryptedRandomSessionKey);
    // No signing, sealing or version is claimed; Unicode, NTLM, extended security and key exchange are kept.
    const uint32_t flags = uint32_t(Get16(m, 60)) | uint32_t(Get16(m, 62)) << 16;
    // The server's 0xe28a8233 comes back as 0xe0888201. OEM is dropped although the client
    // supports it, because Unicode wins when both are offered.
    EXPECT_EQ(flags, 0xe28a8233u & ~(NTLMSSP_NEGOTIATE_SIGN | NTLMSSP_NEGOTIATE_SEAL | NTLM_NEGOTIATE_OEM |
                                     NTLMSSP_NEGOTIATE_VERSION | NTLMSSP_TARGET_TYPE_SERVER));
}

TEST(Ntlm, ServerTimestampReplacesTheClientsTimeAndEmptiesLmv2) {
    if (!NtlmDigestsAvailable()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is not installed";
    TBytes m = Hex(cChallenge);
    // Replace the terminator by MsvAvTimestamp and a new terminator; the target info grows by 12 bytes.
    m.resize(m.size() - 4);
    const TBytes ts = Hex("07 00 08 00 01 02 03 04 05 06 07 08 00 00 00 00");
    m.insert(m.end(), ts.begin(), ts.end());
    // The length's low byte is enough, as 48 fits in it. The offset stays right because the target
    // info is the last part of the message.
    m[40] = 36 + 12;
    TNtlmChallenge c;
    ASSERT_TRUE(ParseNtlmChallenge(m, c));
    ASSERT_TRUE(c.HasTimestamp);
    EXPECT_EQ(c.Timestamp, 0x0807060504030201u);
    const TNtlmV2Responses r = NtlmV2Responses(cUser, c, VectorValues(), c.Flags);
    EXPECT_EQ(r.LmChallengeResponse, TBytes(24, 0));
    // The time sits behind 16 bytes of proof and 8 fixed bytes. VectorValues leaves Time at 0, so
    // these bytes can only be the server's.
    EXPECT_EQ(TBytes(r.NtChallengeResponse.begin() + 24, r.NtChallengeResponse.begin() + 32),
              Hex("01 02 03 04 05 06 07 08"));
}

TEST(Ntlm, ChallengeWithoutTargetInfo) {
    // The older form squid's test helper sends: 40 header bytes and the target name, no target info flag.
    const TBytes m =
        Hex("4e544c4d535350000200000009000900aeaaaaaa078208a2465cfa42db6247940000000000003a00574f524b47524f5550");
    TNtlmChallenge c;
    // At 49 bytes the message is longer than the 48-byte header of the newer form, so its size
    // does not tell the two apart. Only the missing flag keeps the parser from taking "WO", the
    // name's first letters at offset 40, for the length of the target info.
    ASSERT_TRUE(ParseNtlmChallenge(m, c));
    EXPECT_EQ(c.Flags, 0xa2088207u);
    EXPECT_EQ(Bytes(c.ServerChallenge), Hex("465cfa42db624794"));
    EXPECT_TRUE(c.TargetInfo.empty());
}

TEST(Ntlm, MalformedChallengesAreRefused) {
    const TBytes good = Hex(cChallenge);
    struct TCase {
        const char* Name;
        TBytes Message;
    };
    std::vector<TCase> cases;
    // 31 is one byte short of the 32-byte minimum; 47 in the next case is one short of the 48
    // needed once the target info flag is set.
    cases.push_back({"shorter than the fixed fields", TBytes(good.begin(), good.begin() + 31)});
    cases.push_back({"target info fields cut off", TBytes(good.begin(), good.begin() + 47)});
    TBytes b = good;
    b[0] = 'X';
    cases.push_back({"wrong signature", b});
    b = good;
    b[8] = 3;
    cases.push_back({"an authenticate message", b});
    b = good;
    b[44] = 0x80; // target info offset beyond the end
    cases.push_back({"target info outside the message", b});
    b = good;
    // The target info starts at 0x44, and a pair's length follows its 2-byte id. 4 + 64 is more
    // than the 36 bytes there are.
    b[0x44 + 2] = 0x40; // the first AV pair claims 64 bytes
    cases.push_back({"AV pair past the end", b});
    for (const TCase& c : cases) {
        TNtlmChallenge parsed;
        EXPECT_FALSE(ParseNtlmChallenge(c.Message, parsed)) << c.Name;
    }
}

TEST(Sspi, ContextRunsNegotiateThenAuthenticateOnce) {
    if (!SspiAvailable()) GTEST_SKIP() << "OpenSSL's legacy provider (MD4, RC4) is not installed";
    SecHandle cred, ctx;
    EXPECT_EQ(AcquireCredentialsHandle(u"NTLM", nullptr, cred), SEC_E_NO_CREDENTIALS);
    EXPECT_EQ(AcquireCredentialsHandle(u"Kerberos", nullptr, cred), SEC_E_SECPKG_NOT_FOUND);
    const TSecAuthIdentity id{u"User", u"Domain", u"Password"};
    ASSERT_EQ(AcquireCredentialsHandle(u"NTLM", &id, cred), SEC_E_OK);
    TBytes out;
    ASSERT_EQ(InitializeSecurityContext(cred, nullptr, nullptr, ISC_REQ_ALLOCATE_MEMORY, ctx, out),
              SEC_I_CONTINUE_NEEDED);
    EXPECT_EQ(TBytes(out.begin(), out.begin() + 12), Hex("4e 54 4c 4d 53 53 50 00 01 00 00 00"));
    const TBytes bad = Hex("4e 54 4c 4d");
    SecHandle other;
    ASSERT_EQ(AcquireCredentialsHandle(u"NTLM", &id, other), SEC_E_OK);
    // The four bytes would be malformed as well, yet the error reported is the one for the handle.
    // The refused call must leave ctx usable, since the next step carries on with it.
    EXPECT_EQ(InitializeSecurityContext(other, &ctx, &bad, 0, ctx, out), SEC_E_INVALID_HANDLE); // not its context
    const TBytes challenge = Hex(cChallenge);
    ASSERT_EQ(InitializeSecurityContext(cred, &ctx, &challenge, 0, ctx, out), SEC_E_OK);
    EXPECT_EQ(Field(out, 3), Hex("55 00 73 00 65 00 72 00"));
    // The exchange ends with the first answer, so even the same challenge is refused on this
    // context.
    EXPECT_EQ(InitializeSecurityContext(cred, &ctx, &challenge, 0, ctx, out), SEC_E_OUT_OF_SEQUENCE);
    EXPECT_EQ(DeleteSecurityContext(ctx), SEC_E_OK);
    EXPECT_EQ(DeleteSecurityContext(ctx), SEC_E_INVALID_HANDLE);
    EXPECT_EQ(FreeCredentialsHandle(cred), SEC_E_OK);
    EXPECT_EQ(FreeCredentialsHandle(other), SEC_E_OK);
}
