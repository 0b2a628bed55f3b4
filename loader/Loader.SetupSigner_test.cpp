// The loader's signer settings reach the verifier: the fixtures' maker configured as the loader's own.
#include "loader/Loader.SetupSigner.h"

#include <gtest/gtest.h>

#include "platform/tls/CodeSignature.h"
#include "testing/CodeSigningPki.h"

namespace {

TEST(LoaderSetupSigner, ConfiguredMakerPassesAndOthersFail) {
    for (const char* tool : {"openssl", "osslsigncode", "x86_64-w64-mingw32-gcc", "i686-w64-mingw32-gcc"})
        VX_REQUIRE_PROGRAM(tool);
    const vxtest::TCodeSigningPki& pki = vxtest::CodeSigningPki();
    ASSERT_TRUE(pki.Ok) << pki.Error;
    const auto file = [&](const char* name) { return UTF8Decode(pki.File(name)); };
    // The shipped values know another maker and a bundle beside the program: the test maker fails.
    const TLoaderSignerSettings shipped = DefaultSignerSettings();
    EXPECT_EQ(shipped.Issuers.size(), 2u);
    EXPECT_EQ(shipped.Subjects.size(), 2u);
    EXPECT_EQ(CheckSetupSigner(shipped, file("good.exe")), -1);
    TLoaderSignerSettings s;
    s.Issuers = {UTF8Decode(vxtest::TCodeSigningPki::cIssuer)};
    s.Subjects = {UTF8Decode(vxtest::TCodeSigningPki::cSubjectComma),
                  UTF8Decode(vxtest::TCodeSigningPki::cSubjectStop)};
    s.Trust = {file("bundle.pem"), UTF8Decode(vxtest::TCodeSigningPki::cSignerName), 0};
    EXPECT_EQ(CheckSetupSigner(s, file("good.exe")), 0);
    EXPECT_EQ(CheckSetupSigner(s, file("tampered.exe")), cCodeSignDigestMismatch);
    EXPECT_EQ(CheckSetupSigner(s, file("text.txt")), cCodeSignNotExecutable);
    EXPECT_EQ(CheckSetupPayload(s, file("payload.bin"), file("payload.sig")), 0);
    EXPECT_EQ(CheckSetupPayload(s, file("payload-tampered.bin"), file("payload.sig")), cCodeSignSignatureInvalid);
}

} // namespace
