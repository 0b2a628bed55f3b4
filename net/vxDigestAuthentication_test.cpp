// Digest answers: RFC 2617's worked example, the answer text for the tunnel, the challenge parser and the
// nonce registry.
#include "net/vxDigestAuthentication.h"

#include <gtest/gtest.h>

TEST(Digest, Rfc2617Example) {
    TDigestInput d;
    d.UserName = u"Mufasa";
    d.Realm = u"testrealm@host.com";
    d.Password = u"Circle Of Life";
    d.Nonce = u"dcd98b7102dd2f0e8b11d0f600bfb0c093";
    d.CNonce = u"0a4f113b";
    d.NC = u"00000001";
    d.Qop = u"auth";
    d.Method = u"GET";
    d.Uri = u"/dir/index.html";
    EXPECT_EQ(DigestResponse(d), u"6629fae49393a05397450978507c4ef1");
    // The same chain for a tunnel: MD5-sess folds the nonce and cnonce into HA1; without qop the short form.
    d.Method = u"CONNECT";
    d.Uri = u"media.test:443";
    d.Algorithm = daMD5Sess;
    EXPECT_EQ(DigestResponse(d), u"c88acd12d9204e4a17f868758ed54dda");
    d.Algorithm = daMD5;
    d.Qop.clear();
    EXPECT_EQ(DigestResponse(d), u"b75577523e42bb6031e116c76545378e");
}

TEST(Digest, AnswerTextForTheTunnel) {
    const String challenge = u"realm=\"testproxy\", nonce=\"Nx\\\"1\", qop=\"auth,auth-int\", algorithm=MD5-sess, "
                             u"stale=false, opaque=\"5ccc069c\"";
    const String answer = DigestAuthorization(challenge, u"CONNECT", u"127.0.0.1:443", u"D\\u", u"pw");
    const TAuthParamList a(answer);
    ASSERT_EQ(a.Count(), 10) << UTF8Encode(answer);
    const char16_t* const order[] = {u"username", u"realm", u"nonce",  u"uri",      u"algorithm",
                                     u"qop",      u"nc",    u"cnonce", u"response", u"opaque"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(a.GetNames(i), order[i]);
    EXPECT_EQ(a.GetRawValueByName(u"username"), u"\"D\\\\u\""); // backslash escaped
    EXPECT_EQ(a.GetValueByName(u"nonce"), u"Nx\"1");
    EXPECT_EQ(a.GetRawValueByName(u"algorithm"), u"MD5-sess");
    EXPECT_EQ(a.GetRawValueByName(u"qop"), u"auth");
    EXPECT_EQ(a.GetRawValueByName(u"opaque"), u"\"5ccc069c\"");
    const String cnonce = a.GetValueByName(u"cnonce");
    EXPECT_EQ(cnonce.size(), 16u);
    EXPECT_EQ(cnonce.find_first_not_of(u"0123456789abcdef"), String::npos);
    TDigestInput d{daMD5Sess, u"D\\u",    u"testproxy",    u"pw", u"Nx\"1", cnonce, a.GetRawValueByName(u"nc"),
                   u"auth",   u"CONNECT", u"127.0.0.1:443"};
    EXPECT_EQ(a.GetValueByName(u"response"), DigestResponse(d));

    // Without qop: no nc, no cnonce, no algorithm named; the response is H(HA1:nonce:HA2).
    const TAuthParamList plain(DigestAuthorization(u"realm=\"r\", nonce=\"n\"", u"CONNECT", u"h:1", u"u", u"p"));
    EXPECT_EQ(plain.Count(), 5);
    EXPECT_LT(plain.IndexOfName(u"nc"), 0);
    EXPECT_LT(plain.IndexOfName(u"cnonce"), 0);
    EXPECT_LT(plain.IndexOfName(u"algorithm"), 0);
    EXPECT_EQ(plain.GetValueByName(u"response"),
              DigestHash(DigestHash(u"u:r:p") + u":n:" + DigestHash(u"CONNECT:h:1")));
}

TEST(Digest, ConsecutiveAnswersCountUp) {
    auto nc = [] {
        return TAuthParamList(DigestAuthorization(u"nonce=\"n\", qop=auth", u"CONNECT", u"h:1", u"u", u"p"))
            .GetValueByName(u"nc");
    };
    const String first = nc(), second = nc();
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(std::stoul(UTF8Encode(second), nullptr, 16), std::stoul(UTF8Encode(first), nullptr, 16) + 1);
}

TEST(Digest, ParameterParsing) {
    const TAuthParamList p(u"  Realm = \"a, \\\"b\\\"\" ,qop=\"auth, auth-int\",ALGORITHM=MD5 , realm=\"second\", "
                           u"stale , ,x=");
    EXPECT_EQ(p.Count(), 5);
    EXPECT_EQ(p.GetValueByName(u"realm"), u"a, \"b\""); // the first occurrence wins
    EXPECT_EQ(p.GetRawValueByName(u"REALM"), u"\"a, \\\"b\\\"\"");
    EXPECT_EQ(p.GetValueByName(u"algorithm"), u"md5");
    EXPECT_EQ(p.GetRawValueByName(u"algorithm"), u"MD5");
    EXPECT_GE(p.IndexOfName(u"stale"), 0); // a bare name
    EXPECT_EQ(p.GetValueByName(u"stale"), u"");
    EXPECT_EQ(p.GetValueByName(u"missing"), u"");
    const TAuthParamList qop(p.GetValueByName(u"qop"));
    ASSERT_EQ(qop.Count(), 2);
    EXPECT_EQ(qop.GetNames(0), u"auth");
    EXPECT_EQ(qop.GetNames(1), u"auth-int");
    // An unclosed quote runs to the end without reading past it.
    EXPECT_EQ(TAuthParamList(u"nonce=\"abc\\").GetRawValueByName(u"nonce"), u"\"abc\\");
}

TEST(NonceGenerator, RegistersUntilExpiry) {
    TNonceGenerator& g = NonceGenerator();
    const String kept = g.NewNonce(60), unregistered = g.NewNonce(0);
    EXPECT_EQ(kept.size(), 32u);
    EXPECT_NE(kept, unregistered);
    EXPECT_TRUE(g.Check(kept));
    EXPECT_FALSE(g.Check(unregistered));
    g.SetNonce(u"expired", -1);
    EXPECT_FALSE(g.Check(u"expired"));
    g.SetNonce(u"set", 60);
    EXPECT_TRUE(g.Check(u"set"));
}
