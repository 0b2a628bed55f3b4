// Socket error texts, address ranges, local addresses, QoS marking and the session's block socket.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "net/vxSocketCommon.Local.h"
#include "net/vxSocketCommon.Win.h"
#include "net/vxSocketQos.h"
#include "net/vxTCPBlockSocket.h"
#include "testing/TestSupport.h"

TEST(SocketCommon, ErrorTexts) {
    EXPECT_EQ(GetSocketErrorText(10060), u"Connection timed out");
    EXPECT_EQ(GetSocketErrorText(10061), u"Connection refused");
    EXPECT_EQ(GetSocketErrorText(11004), u"Valid name, no data record (check DNSsetup)");
    // A code without a text gives an empty string, not a general message.
    EXPECT_EQ(GetSocketErrorText(12345), u"");
}

TEST(SocketCommon, ParseIPv4Strict) {
    uint32_t v = 0;
    EXPECT_FALSE(ParseIPv4Strict(u"1.2.3", v));
    // Text after the fourth number is ignored, so "x" and "/8" both pass; a missing part or a part
    // above 255 fails. The first part lands in the top byte.
    EXPECT_TRUE(ParseIPv4Strict(u"1.2.3.4x", v));
    EXPECT_EQ(v, 0x01020304u);
    EXPECT_FALSE(ParseIPv4Strict(u"1.2.3.256", v));
    EXPECT_TRUE(ParseIPv4Strict(u"10.0.0.0/8", v));
    EXPECT_EQ(v, 0x0A000000u);
    EXPECT_FALSE(ParseIPv4Strict(u"", v));
}

TEST(SocketCommon, RangesAndPublicAddresses) {
    // The mask comes from a "/n" suffix or from the separate mask text; with neither, only the
    // same address matches. /12 keeps the upper four bits of the second byte: 31 gives 16 and is
    // inside, 32 stays 32 and is outside. A prefix length of 33 matches nothing.
    struct {
        const char16_t *Address, *Range, *Mask;
        bool In;
    } const ranges[] = {
        {u"172.31.2.3", u"172.16.0.0/12", u"", true},   {u"172.32.0.1", u"172.16.0.0/12", u"", false},
        {u"10.1.2.3", u"10.0.0.0", u"255.0.0.0", true}, {u"10.1.2.3", u"10.0.0.0/33", u"", false},
        {u"8.8.8.8", u"0.0.0.0/0", u"", true},          {u"1.2.3.4", u"1.2.3.4", u"", true},
        {u"1.2.3.5", u"1.2.3.4", u"", false},
    };
    for (const auto& c : ranges)
        EXPECT_EQ(IPAddressInRange(c.Address, c.Range, c.Mask), c.In) << UTF8Encode(c.Address);
    struct {
        const char16_t* Address;
        bool Public;
    } const addresses[] = {
        {u"192.168.1.5", false},     {u"169.254.0.1", false},     {u"203.0.113.5", true},
        {u"255.255.255.255", false}, {u"127.0.0.1", false},       {u"100.64.0.1", false},
        {u"100.127.255.255", false}, {u"100.128.0.1", true},      {u"100.63.255.255", true},
        {u"224.0.0.1", false},       {u"239.255.255.255", false}, {u"240.0.0.1", false},
        {u"255.255.255.254", false}, {u"223.255.255.255", true},
    };
    for (const auto& c : addresses)
        EXPECT_EQ(IsPublicIPv4(c.Address), c.Public) << UTF8Encode(c.Address);
}

TEST(SocketCommon, AddressTextsAndLocalNames) {
    EXPECT_EQ(AddressToText(AF_INET, {127, 0, 0, 1}), u"127.0.0.1");
    TBytes six(16, 0);
    six[15] = 1;
    EXPECT_EQ(AddressToText(AF_INET6, six), u"::1");
    EXPECT_EQ(AddressToText(AF_INET, {}), u"");
    const TStringDynArray v4 = ResolveHostAddresses(u"127.0.0.1", AF_INET);
    ASSERT_EQ(v4.size(), 1u);
    EXPECT_EQ(v4[0], u"127.0.0.1");
    EXPECT_EQ(ResolveHostToIP(u"127.0.0.1"), u"127.0.0.1");
    // The top-level name "invalid" is reserved and never resolves; the failure shows only in the
    // name coming back unchanged.
    EXPECT_EQ(ResolveHostToIP(u"no-such-host.invalid"), u"no-such-host.invalid");
    EXPECT_FALSE(GetLocalHostName().empty());
    const String pub = GetPublicLocalIP();
    // A machine behind address translation may have no public address of its own, so an empty
    // result is accepted.
    if (!pub.empty()) {
        EXPECT_TRUE(IsPublicIPv4(pub));
    }
}

TEST(SocketCommon, DefaultBrowserKind) {
    EXPECT_EQ(vxBrowserFromDesktopEntry(u"firefox.desktop"), wbFirefox);
    EXPECT_EQ(vxBrowserFromDesktopEntry(u"firefox-esr.desktop"), wbFirefox);
    EXPECT_EQ(vxBrowserFromDesktopEntry(u"chromium.desktop"), wbUnknown);
    vxtest::TempDir dir;
    {
        // The two sections name different browsers, so the result shows that the http handler
        // under the defaults decides, not the added text/html association.
        FILE* f = fopen(dir.File("mimeapps.list").c_str(), "w");
        fputs("[Added Associations]\ntext/html=chromium.desktop;\n[Default Applications]\n"
              "x-scheme-handler/http=firefox-esr.desktop;\n",
              f);
        fclose(f);
    }
    // The environment belongs to the whole process, so the old value is put back for later tests.
    // EXPECT does not leave the test, so a mismatch still reaches the restore.
    const String saved = GetEnvironmentVariable(u"XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(vxGetDefaultBrowser(), wbFirefox);
    if (saved.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", UTF8Encode(saved).c_str(), 1);
}

TEST(SocketQos, TypeOfServicePerTrafficType) {
    // Indexed by traffic type, so the entries must keep the order of the QOSTrafficType constants.
    const int expected[] = {0, 8, 40, 40, 56, 56};
    EXPECT_FALSE(LoadQosLibrary());
    for (int type = QOSTrafficTypeBestEffort; type <= QOSTrafficTypeControl; ++type) {
        TvxTCPBlockSocket server, client;
        // Port 0 lets the system pick a free port, which is read back for the client. The
        // connection completes from the listen queue without an accept.
        server.Bind(u"127.0.0.1", u"0");
        server.Listen();
        client.Connect(u"127.0.0.1", IntToStr(server.GetLocalSinPort()));
        ASSERT_EQ(client.GetLastError(), 0);
        EnableQos(client.GetSocket(), type);
        // Starting at -1 keeps an unwritten result from passing as the 0 expected for best effort.
        int tos = -1;
        socklen_t len = sizeof tos;
        ASSERT_EQ(getsockopt(client.GetSocket(), IPPROTO_IP, IP_TOS, &tos, &len), 0);
        EXPECT_EQ(tos, expected[type]) << type;
        EnableQos(client.GetSocket(), 6); // outside the six: nothing changes
        DisableQos(client.GetSocket());
        getsockopt(client.GetSocket(), IPPROTO_IP, IP_TOS, &tos, &len);
        // Neither the unknown type nor DisableQos resets the marking already on the socket.
        EXPECT_EQ(tos, expected[type]);
    }
}

TEST(SocketOptions, NoDelayAndBufferSizes) {
    TvxTCPBlockSocket server, client;
    server.Bind(u"127.0.0.1", u"0");
    server.Listen();
    client.Connect(u"127.0.0.1", IntToStr(server.GetLocalSinPort()));
    ASSERT_EQ(client.GetLastError(), 0);
    SetSocketNoDelay(client.GetSocket());
    int v = 0;
    socklen_t len = sizeof v;
    getsockopt(client.GetSocket(), IPPROTO_TCP, 1 /* TCP_NODELAY */, &v, &len);
    EXPECT_NE(v, 0);
    // Only acceptance is checked: the system may adjust the size, and Linux doubles it.
    EXPECT_TRUE(SetSocketSendBufferSize(client.GetSocket(), 65536));
    EXPECT_TRUE(SetSocketReceiveBufferSize(client.GetSocket(), 65536));
    EXPECT_FALSE(SetSocketSendBufferSize(-1, 65536));
    EXPECT_FALSE(SetSocketReceiveBufferSize(0, 65536));
}
