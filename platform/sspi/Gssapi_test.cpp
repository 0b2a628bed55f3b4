// Kerberos under Negotiate against a stand-in GSSAPI layer: what the security-package layer asks of it, the
// tokens it passes on, and every name, credential, context and buffer handed back.
#include "platform/sspi/Gssapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sspi/Sspi.h"
#include "platform/sspi/testsupport/FakeGssapi.h"
#include "testing/TestSupport.h"

namespace {

struct TGssFixture : ::testing::Test {
    vxtest::TFakeGssapi Fake;
};

std::string Text(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

} // namespace

TEST_F(TGssFixture, TwoLegsWithTheProxysTicket) {
    ASSERT_TRUE(SspiHasLogonCredentials(u"Negotiate"));
    EXPECT_FALSE(SspiHasLogonCredentials(u"NTLM")); // no password of the logged-on user
    SecHandle cred, ctx, ctx2;
    ASSERT_EQ(SEC_E_OK, AcquireCredentialsHandle(u"Negotiate", nullptr, cred));
    TBytes token;
    EXPECT_EQ(SEC_I_CONTINUE_NEEDED, InitializeSecurityContext(cred, nullptr, nullptr, ISC_REQ_ALLOCATE_MEMORY, ctx,
                                                               token, u"HTTP/proxy.example.test"));
    EXPECT_EQ("spnego-initial", Text(token));
    EXPECT_EQ("HTTP@proxy.example.test", Fake.State().LastTarget);
    EXPECT_TRUE(Fake.State().HostBasedName);
    EXPECT_TRUE(Fake.State().SpnegoMechanism);

    const TBytes answer = Bytes("spnego-answer");
    EXPECT_EQ(SEC_E_OK, InitializeSecurityContext(cred, &ctx, &answer, ISC_REQ_ALLOCATE_MEMORY, ctx2, token,
                                                  u"HTTP/proxy.example.test"));
    EXPECT_EQ("spnego-final", Text(token));
    EXPECT_EQ("spnego-answer", Fake.State().LastInput);
    EXPECT_EQ(ctx.dwLower, ctx2.dwLower);
    EXPECT_EQ(SEC_E_OK, DeleteSecurityContext(ctx));
    EXPECT_EQ(SEC_E_OK, FreeCredentialsHandle(cred));
    EXPECT_EQ(0, Fake.State().Outstanding()); // names, credentials, contexts and buffers all returned
}

TEST_F(TGssFixture, FailuresOfTheLayer) {
    SecHandle cred, ctx;
    TBytes token;
    ASSERT_EQ(SEC_E_OK, AcquireCredentialsHandle(u"Negotiate", nullptr, cred));
    // Kerberos cannot ask a ticket without the server's name.
    EXPECT_NE(SEC_I_CONTINUE_NEEDED, InitializeSecurityContext(cred, nullptr, nullptr, 0, ctx, token));
    EXPECT_TRUE(token.empty());
    // A context of another exchange (or none) is refused instead of followed.
    SecHandle stranger{987654, 0};
    const TBytes answer = Bytes("spnego-answer");
    EXPECT_EQ(SEC_E_INVALID_HANDLE,
              InitializeSecurityContext(cred, &stranger, &answer, 0, ctx, token, u"HTTP/proxy.example.test"));
    // The KDC refuses: no token, an error.
    Fake.State().Refuse = true;
    EXPECT_EQ(SEC_E_INTERNAL_ERROR,
              InitializeSecurityContext(cred, nullptr, nullptr, 0, ctx, token, u"HTTP/proxy.example.test"));
    EXPECT_TRUE(token.empty());
    EXPECT_EQ(SEC_E_OK, FreeCredentialsHandle(cred));
    EXPECT_EQ(0, Fake.State().Outstanding());
}

TEST_F(TGssFixture, WithoutTicketsThereAreNoLogonCredentials) {
    Fake.State().NoTickets = true;
    EXPECT_FALSE(SspiHasLogonCredentials(u"Negotiate"));
    SecHandle cred;
    EXPECT_EQ(SEC_E_NO_CREDENTIALS, AcquireCredentialsHandle(u"Negotiate", nullptr, cred));
    EXPECT_EQ(SEC_E_NO_CREDENTIALS, AcquireCredentialsHandle(u"NTLM", nullptr, cred));
}

TEST(Gssapi, TheSystemsLayerWithAnEmptyCredentialCache) {
    if (!GssApi()) GTEST_SKIP() << "libgssapi_krb5 is not installed";
    vxtest::TempDir dir;
    const char* before = std::getenv("KRB5CCNAME");
    const std::string saved = before ? before : "";
    setenv("KRB5CCNAME", ("FILE:" + dir.File("none")).c_str(), 1);
    EXPECT_FALSE(SspiHasLogonCredentials(u"Negotiate"));
    SecHandle cred;
    EXPECT_EQ(SEC_E_NO_CREDENTIALS, AcquireCredentialsHandle(u"Negotiate", nullptr, cred));
    if (before)
        setenv("KRB5CCNAME", saved.c_str(), 1);
    else
        unsetenv("KRB5CCNAME");
}
