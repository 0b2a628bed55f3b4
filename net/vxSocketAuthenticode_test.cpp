// The signer check over programs signed by osslsigncode and payloads signed by openssl cms: our verdict,
// and osslsigncode's own for the same trust, on every fixture.
#include "net/vxSocketAuthenticode.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "platform/tls/CodeSignature.h"
#include "testing/CodeSigningPki.h"
#include "testing/TestSupport.h"

namespace {

using vxtest::TCodeSigningPki;

// Any verify code of a signature that does not match its file.
constexpr int cAnyVerifyCode = 1;

// Null when one of the tools is missing, so the fixtures are not asked for without the programs
// listed here. The caller must rule that out before using the pointer.
const vxtest::TCodeSigningPki* Fixtures() {
    for (const char* tool : {"openssl", "osslsigncode", "x86_64-w64-mingw32-gcc", "i686-w64-mingw32-gcc"})
        if (vxtest::FindProgram(tool).empty()) return nullptr;
    return &vxtest::CodeSigningPki();
}

// A macro because pki must be declared in the test's own scope and ASSERT_TRUE must return from
// the test itself. It dereferences Fixtures() without a null check, relying on the program checks
// before it, so both tool lists must stay the same.
#define REQUIRE_FIXTURES(pki)                                                                                          \
    for (const char* tool : {"openssl", "osslsigncode", "x86_64-w64-mingw32-gcc", "i686-w64-mingw32-gcc"})             \
        VX_REQUIRE_PROGRAM(tool);                                                                                      \
    const TCodeSigningPki& pki = *Fixtures();                                                                          \
    ASSERT_TRUE(pki.Ok) << pki.Error

std::vector<String> Issuers() {
    return {UTF8Decode(TCodeSigningPki::cIssuer), u"Test Timestamping Class 3"};
}
// One matching spelling is enough. good.exe passes through the comma form: NameRulesAndTrust shows
// it refused when only the full-stop form is listed.
std::vector<String> Subjects() {
    return {UTF8Decode(TCodeSigningPki::cSubjectComma), UTF8Decode(TCodeSigningPki::cSubjectStop)};
}
// The braces fill TvxCodeSigningTrust by member order: bundle, full subject, time. Reordering its
// two String members would swap them here without an error.
TvxCodeSigningTrust Trust(const TCodeSigningPki& pki, int64_t lCheckTime = 0) {
    return {UTF8Decode(pki.File("bundle.pem")), UTF8Decode(TCodeSigningPki::cSignerName), lCheckTime};
}

struct TRow {
    const char* File;
    // cAnyVerifyCode is a marker and not a code to compare with: the test then takes any code from
    // 0x2000 up.
    int Expected; // 0, -1, a verifier code, or cAnyVerifyCode
    bool AfterExpiry;
    bool NameRule; // decided by our name rules, which osslsigncode has not
    const char* What;
};

// expiring.exe stands here twice: the same file passes now and is refused at AfterExpiry, while
// stamped.exe passes at that later time. lookalike.exe gets through the common name lists and
// fails on the full subject.
const TRow cRows[] = {
    {"good.exe", 0, false, false, "the accepted signer through the accepted authority"},
    {"good32.exe", 0, false, false, "the same for a 32-bit program"},
    {"tampered.exe", cAnyVerifyCode, false, false, "one byte of the image changed"},
    {"serverauth.exe", -1, false, false, "a certificate for TLS servers, not for code signing"},
    {"self.exe", -1, false, false, "self-signed"},
    {"rogue.exe", -1, false, false, "an authority of the same name outside the bundle"},
    {"case.exe", 0, false, true, "the subject in other letter case"},
    {"lookalike.exe", -1, false, true, "the maker's common name from another organisation"},
    {"nested.exe", 0, false, false, "a foreign outer signature, the maker's nested inside"},
    {"expiring.exe", 0, false, false, "a certificate still valid, no time stamp"},
    {"stamped.exe", 0, true, false, "an expired certificate with a time stamp from its valid days"},
    {"expiring.exe", -1, true, false, "an expired certificate without a time stamp"},
    {"unsigned.exe", -1, false, false, "an unsigned program"},
    {"text.txt", cCodeSignNotExecutable, false, false, "a text file"},
};

TEST(vxVerifyAuthenticode, FixturesGiveTheirCodesAndOsslsigncodeAgrees) {
    REQUIRE_FIXTURES(pki);
    for (const TRow& row : cRows) {
        SCOPED_TRACE(std::string(row.File) + ": " + row.What);
        // 0 means now to our verifier; osslsigncode gets no -time argument in that case, so both
        // judge at the same moment.
        const int64_t at = row.AfterExpiry ? pki.AfterExpiry : 0;
        const int code = vxVerifyAuthenticode(UTF8Decode(pki.File(row.File)), Issuers(), Subjects(), Trust(pki, at));
        if (row.Expected == cAnyVerifyCode)
            EXPECT_TRUE(code != 0 && code != -1 && code >= 0x2000) << std::hex << code;
        else
            EXPECT_EQ(code, row.Expected) << std::hex << code;
        // osslsigncode knows nothing of the name lists or the full subject, so its verdict cannot
        // be compared on these rows.
        if (row.NameRule) continue;
        // The one bundle serves for signers and for time stamps, as it does in our verifier.
        // -ignore-crl keeps revocation lists out of the verdict.
        std::vector<std::string> args = {vxtest::FindProgram("osslsigncode"),
                                         "verify",
                                         "-CAfile",
                                         pki.File("bundle.pem"),
                                         "-TSA-CAfile",
                                         pki.File("bundle.pem"),
                                         "-ignore-crl",
                                         "-in",
                                         pki.File(row.File)};
        if (at) args.insert(args.end(), {"-time", std::to_string(at)});
        std::string out;
        const int theirs = vxtest::RunCommand(args, &out);
        // Only pass or fail is compared, since the two use different codes: our -1 and our
        // verifier codes both have to meet a nonzero exit status.
        EXPECT_EQ(theirs == 0, code == 0) << out;
    }
}

// All cases check the same good.exe and change one input of the accepted set, so a -1 can be put
// down to that input.
TEST(vxVerifyAuthenticode, NameRulesAndTrust) {
    REQUIRE_FIXTURES(pki);
    const String good = UTF8Decode(pki.File("good.exe"));
    TvxCodeSigningTrust otherSigner = Trust(pki);
    // The doubled backslash is a single one in the string: RFC 2253 escapes a comma inside a
    // value, which would otherwise end the CN.
    otherSigner.SignerName = u"CN=Test Maker\\, Inc.,O=Someone Else,C=US";
    TvxCodeSigningTrust noSigner = Trust(pki);
    noSigner.SignerName.clear();
    TvxCodeSigningTrust noBundle = Trust(pki);
    noBundle.TrustBundle = UTF8Decode(pki.File("missing.pem"));
    TvxCodeSigningTrust tlsRootsOnly = Trust(pki);
    tlsRootsOnly.TrustBundle = UTF8Decode(pki.File("rogueroot.crt"));
    // The members share their names with the helper functions above. The initialisers lie outside
    // the struct's scope, so Issuers(), Subjects() and Trust(pki) there still call the helpers.
    const struct {
        std::vector<String> Issuers, Subjects;
        TvxCodeSigningTrust Trust;
        int Expected;
        const char* What;
    } cases[] = {
        {Issuers(), Subjects(), Trust(pki), 0, "the configured lists"},
        {{u"Class 3"}, Subjects(), Trust(pki), 0, "an issuer that contains the accepted name with more words"},
        {{u"Other Authority Class 3"}, Subjects(), Trust(pki), -1, "no accepted issuer"},
        {Issuers(), {u"Test Maker. Inc."}, Trust(pki), -1, "only the full-stop spelling accepted"},
        {Issuers(), {u"TEST MAKER, INC."}, Trust(pki), 0, "the accepted name in capitals"},
        {Issuers(), {}, Trust(pki), -1, "no accepted subject"},
        {Issuers(), Subjects(), otherSigner, -1, "another full subject configured"},
        {Issuers(), Subjects(), noSigner, -1, "no full subject configured"},
        {Issuers(), Subjects(), noBundle, -1, "an unreadable trust bundle trusts nobody"},
        {Issuers(), Subjects(), tlsRootsOnly, -1, "a bundle without the maker's root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(vxVerifyAuthenticode(good, c.Issuers, c.Subjects, c.Trust), c.Expected);
    }
    // The code from Open comes back unchanged, before any list or trust setting is looked at.
    EXPECT_EQ(vxVerifyAuthenticode(UTF8Decode(pki.File("missing.exe")), Issuers(), Subjects(), Trust(pki)),
              cCodeSignReadError);
}

TEST(vxVerifyAuthenticode, NestedSignaturesByIndexAndTheirTimeStamps) {
    REQUIRE_FIXTURES(pki);
    TCodeSignatureVerifier verifier(UTF8Decode(pki.File("bundle.pem")));
    ASSERT_EQ(verifier.Open(UTF8Decode(pki.File("nested.exe"))), 0);
    ASSERT_EQ(verifier.GetSignatureCount(), 2);
    const std::vector<String> expected[] = {{u"Other Signing Authority"}, {u"Test Code Signing Class 3 CA"}};
    // Both signers validate against the bundle, the foreign one too. In the full check it is
    // therefore the issuer list that passes over index 0 and lets index 1 decide. A signature
    // without a time stamp has time 0.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(verifier.SignatureIssuerCommonNames(i), expected[i]);
        EXPECT_EQ(verifier.VerifySignature(i), 0);
        EXPECT_TRUE(verifier.ValidateSigner(i));
        EXPECT_EQ(verifier.SignatureTime(i), 0);
    }
    TCodeSignCertificate cert;
    ASSERT_TRUE(verifier.SignerCertificate(1, cert));
    EXPECT_EQ(cert.SubjectCommonName, u"Test Maker, Inc.");
    EXPECT_EQ(cert.IssuerCommonName, u"Test Code Signing Class 3 CA");
    EXPECT_EQ(cert.SubjectName, UTF8Decode(TCodeSigningPki::cSignerName));
    // Indexes run from 0 to 1 here, so 2 is the first one past the end and has to give a code.
    EXPECT_EQ(verifier.VerifySignature(2), cCodeSignNoSuchSignature);

    // The time stamp's time lies between the start of the test program and now.
    ASSERT_EQ(verifier.Open(UTF8Decode(pki.File("stamped.exe"))), 0);
    // A count of 1 after the earlier 2 shows that opening another file replaces the signatures of
    // the one before.
    ASSERT_EQ(verifier.GetSignatureCount(), 1);
    const int64_t stamped = verifier.SignatureTime(0);
    const int64_t now = int64_t(std::time(nullptr));
    // The bound lies 3 * 86400 + 600 = 259800 seconds before AfterExpiry, three days and ten
    // minutes. It holds only while the fixtures keep AfterExpiry about three days after the
    // stamping, so change both together.
    EXPECT_GT(stamped, pki.AfterExpiry - 3 * 86400 - 600);
    EXPECT_LE(stamped, now + 1);
    // A time stamp from an authority outside the bundle does not count.
    TCodeSignatureVerifier foreign(UTF8Decode(pki.File("rogueroot.crt")));
    // Opening does not depend on the bundle. The stamp is there, but its time reads as 0, just as
    // if there were none.
    ASSERT_EQ(foreign.Open(UTF8Decode(pki.File("stamped.exe"))), 0);
    EXPECT_EQ(foreign.SignatureTime(0), 0);
}

// Cut or damaged files end in a code, never in a read past the bytes (AddressSanitizer watches).
TEST(vxVerifyAuthenticode, DamagedFilesGiveOpenOrVerifyCodes) {
    REQUIRE_FIXTURES(pki);
    const std::string good = vxtest::ReadFileBytes(pki.File("good.exe"));
    const TBytes all(good.begin(), good.end());
    TCodeSignatureVerifier verifier(UTF8Decode(pki.File("bundle.pem")));
    // 0x3c is where the PE header's offset is stored: a file of 0x3c bytes ends just before that
    // field, one of 0x40 just after it. The last two sizes cut 9 bytes and 1 byte off the
    // signature data at the end.
    for (size_t size : {size_t(0), size_t(1), size_t(0x3c), size_t(0x40), size_t(0x80), size_t(0x100), all.size() / 2,
                        all.size() - 9, all.size() - 1}) {
        SCOPED_TRACE(size);
        const int code = verifier.OpenBytes(TBytes(all.begin(), all.begin() + std::ptrdiff_t(size)));
        EXPECT_NE(code, 0);
    }
    // The certificate table's length beyond the file, and a signature whose bytes were changed.
    const size_t pe = size_t(all[0x3c] | all[0x3d] << 8);
    // Steps to the certificate table's directory entry: 24 bytes of PE signature and file header,
    // 112 of the 64-bit optional header before the directories, then four entries of 8 bytes. With
    // pe at 128 that gives 296. A 32-bit program has 96 in place of 112, so good.exe must stay
    // 64-bit.
    const size_t dir = pe + 24 + 112 + 32;
    TBytes longer = all;
    // The entry holds the table's file offset in its first four bytes and the length in the next
    // four, lowest byte first. This raises the length by 8.
    longer[dir + 4] = uint8_t(longer[dir + 4] + 8);
    EXPECT_EQ(verifier.OpenBytes(longer), cCodeSignBadCertificates);
    // Three of the four offset bytes are enough for a fixture below 16 MB.
    const size_t table = size_t(all[dir] | all[dir + 1] << 8 | all[dir + 2] << 16);
    TBytes broken = all;
    // The table entry opens with an 8-byte header of length, revision and type; the signature data
    // follows it.
    broken[table + 8] = 0x05; // the signature data no longer starts as a SEQUENCE
    EXPECT_EQ(verifier.OpenBytes(broken), cCodeSignBadSignatureData);
    TBytes signature = all;
    signature[all.size() - 40] ^= 0x10; // inside the certificates or the signature value at the end
    const int code = verifier.OpenBytes(signature);
    // The flipped bit may already be noticed on opening, or later by either check. Each of these
    // is fine; only passing all of them fails the test.
    if (code == 0) EXPECT_NE(verifier.VerifySignature(0) == 0 && verifier.ValidateSigner(0), true);
}

TEST(vxVerifyDetachedSignature, PayloadsSignedWithCms) {
    REQUIRE_FIXTURES(pki);
    const String sig = UTF8Decode(pki.File("payload.sig"));
    EXPECT_EQ(vxVerifyDetachedSignature(UTF8Decode(pki.File("payload.bin")), sig, Issuers(), Subjects(), Trust(pki)),
              0);
    // A changed payload gives the verifier's own code and not -1, which is left for a signer that
    // was not accepted.
    EXPECT_EQ(
        vxVerifyDetachedSignature(UTF8Decode(pki.File("payload-tampered.bin")), sig, Issuers(), Subjects(), Trust(pki)),
        cCodeSignSignatureInvalid);
    TvxCodeSigningTrust other = Trust(pki);
    other.TrustBundle = UTF8Decode(pki.File("rogueroot.crt"));
    // Payload and signature still match here. Only the authority is missing from the bundle, hence
    // -1.
    EXPECT_EQ(vxVerifyDetachedSignature(UTF8Decode(pki.File("payload.bin")), sig, Issuers(), Subjects(), other), -1);
    // The text file stands in the place of the signature, so the code speaks of signature data; a
    // missing payload, below, gives the read error instead.
    EXPECT_EQ(vxVerifyDetachedSignature(UTF8Decode(pki.File("payload.bin")), UTF8Decode(pki.File("text.txt")),
                                        Issuers(), Subjects(), Trust(pki)),
              cCodeSignBadSignatureData);
    EXPECT_EQ(vxVerifyDetachedSignature(UTF8Decode(pki.File("missing.bin")), sig, Issuers(), Subjects(), Trust(pki)),
              cCodeSignReadError);
}

} // namespace
