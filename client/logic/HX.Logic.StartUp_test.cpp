// The /URL= argument, the join URL's keys and the version rules of the self-update.
#include "client/logic/HX.Logic.StartUp.h"

#include <gtest/gtest.h>

#include "net/vxSocketUri.h"

namespace {

// Calls FindUrlArgument without a file reader, so these cases cover "/URL" alone. In the sixth
// case the closing "/URL" has no "=" and is skipped, which leaves "second" in place instead of
// clearing it.
TEST(StartUpCommandLine, LastUrlArgumentInAnyCaseWins) {
    const struct {
        std::vector<String> Arguments;
        String Url;
    } cases[] = {
        {{}, u""},
        {{u"/URL=https://a.example/join?dn=1"}, u"https://a.example/join?dn=1"},
        {{u"/url=https://a.example/join?dn=1"}, u"https://a.example/join?dn=1"},
        {{u" /Url = https://a.example/x?a=b=c "}, u"https://a.example/x?a=b=c"},
        {{u"/URL"}, u""},
        {{u"/URL=first", u"/other=x", u"/URL=second", u"/URL"}, u"second"},
        {{u"/URLX=nope", u"-URL=nope"}, u""},
    };
    // The first argument labels a failure; the empty list has none, so it must not be indexed.
    for (const auto& c : cases)
        EXPECT_EQ(FindUrlArgument(c.Arguments), c.Url) << (c.Arguments.empty() ? "" : UTF8Encode(c.Arguments[0]));
}

// One URL carries nearly all keys at once. The path and the share type are in upper case to show
// that neither depends on case, and several values hold escapes to show which keys are decoded.
TEST(StartUpJoinUrl, KeysOfAJoinQuery) {
    const TJoinUrl j = ParseJoinUrl(
        u"https://conf.example:8443/JOIN?ports=443%2C1270&accountdn=acc%20one&usercn=J%C3%BCrgen&userid=u%41&new"
        u"&ssl=3&dn=m%2F1&password=p%26w&controldn=c1&monitornum=2&sharetype=SHDESKTOP&lqhandle=123456&video");
    EXPECT_TRUE(j.IsJoin);
    // The host comes without its port.
    EXPECT_EQ(j.Address, u"conf.example");
    // The list wins over the 8443 of the URI, and its escaped comma is decoded.
    EXPECT_EQ(j.Ports, u"443,1270");
    EXPECT_EQ(j.AccountDN, u"acc one");
    EXPECT_EQ(j.UserCN, u"J\u00fcrgen");
    EXPECT_EQ(j.UserID, u"u%41"); // taken as it stands
    EXPECT_TRUE(j.NewUser);
    EXPECT_EQ(j.SSLCipher, 3);
    EXPECT_EQ(j.ConferenceDN, u"m/1");
    // The escaped "&" did not split the password into two items.
    EXPECT_EQ(j.ConferencePassword, u"p&w");
    // The initializer follows the field order: monitor number, control DN, share type.
    EXPECT_EQ(j.StartUpControl, (TStartUpControl{2, u"c1", shDesktop}));
    EXPECT_EQ(j.LQHandle, 123456u);
    EXPECT_EQ(j.StartupAction, saVideoConference);
    EXPECT_TRUE(j.SkipInitialLayout);
}

// Each row states all five results, so a rule that touches a neighbouring field shows up as well.
// An empty control means the defaults: monitor 0, no DN, shDocument.
TEST(StartUpJoinUrl, PortsPasswordAndStartUpControlRules) {
    const struct {
        const char16_t* Url;
        String Ports;
        String Password;
        TStartUpControl Control;
        int32_t SSL;
        uint64_t LQHandle;
    } cases[] = {
        // the URI's own port stands in for an empty list; none at all is left to the connect
        {u"https://h.example:8443/join?dn=1", u"8443", u"", {}, -1, 0},
        {u"https://h.example/join?dn=1&ports=", u"", u"", {}, -1, 0},
        // ruid stands in only when no password name is present at all
        {u"https://h.example/join?dn=1&ruid=r%201", u"", u"r 1", {}, -1, 0},
        {u"https://h.example/join?dn=1&password=&ruid=r1", u"", u"", {}, -1, 0},
        {u"https://h.example/join?dn=1&password=pw&ruid=r1", u"", u"pw", {}, -1, 0},
        // a desktop share needs a monitor number; other share types set nothing
        {u"https://h.example/join?sharetype=shDesktop&monitornum=x&controldn=c", u"", u"", {}, -1, 0},
        {u"https://h.example/join?sharetype=shDesktop&monitornum=0&controldn=c", u"", u"", {0, u"c", shDesktop}, -1, 0},
        {u"https://h.example/join?sharetype=shRegion&monitornum=1&controldn=c", u"", u"", {}, -1, 0},
        // numbers that are no numbers
        {u"https://h.example/join?ssl=tls&lqhandle=-5", u"", u"", {}, -1, 0},
        {u"https://h.example/join?ssl=0&lqhandle=4294967296", u"", u"", {}, 0, 4294967296u},
    };
    for (const auto& c : cases) {
        const TJoinUrl j = ParseJoinUrl(c.Url);
        EXPECT_EQ(j.Ports, c.Ports) << UTF8Encode(c.Url);
        EXPECT_EQ(j.ConferencePassword, c.Password) << UTF8Encode(c.Url);
        // Compares all three fields, so the row with "monitornum=x" also proves that "controldn=c"
        // was not taken over.
        EXPECT_EQ(j.StartUpControl, c.Control) << UTF8Encode(c.Url);
        EXPECT_EQ(j.SSLCipher, c.SSL) << UTF8Encode(c.Url);
        // 4294967296 is one more than 32 bits can hold, so a narrower parse would fail the last
        // row.
        EXPECT_EQ(j.LQHandle, c.LQHandle) << UTF8Encode(c.Url);
    }
}

// The rows put the lower priority first in the query, so an implementation that took the first
// match by position would fail. In the last row "video=1" has a value and the other two differ in
// case, so no action is found.
TEST(StartUpJoinUrl, StartupActionByPriorityNotByPosition) {
    const struct {
        const char16_t* Query;
        TStartupAction Action;
        bool SkipLayout;
    } cases[] = {
        {u"dn=1", saNone, false},
        {u"dn=1&audio&video", saVideoConference, true},
        {u"dn=1&audio", saAudioConference, true},
        {u"dn=1&video&sharedocument", saShareDocument, false},
        {u"dn=1&sharewebbrowser&shareregion&sharedesktop", saShareDekstop, false},
        {u"dn=1&shareapplication&sharewhiteboard", saShareWhiteboard, false},
        {u"dn=1&sharepowerpoint", saSharePowerPoint, false},
        {u"dn=1&sharewebbrowser", saShareWebBrowser, false},
        // bare names only, matched exactly
        {u"dn=1&video=1&Audio&AUDIO", saNone, false},
    };
    for (const auto& c : cases) {
        const TJoinUrl j = ParseJoinUrl(String(u"https://h.example/join?") + c.Query);
        EXPECT_EQ(j.StartupAction, c.Action) << UTF8Encode(c.Query);
        // True for the two conference actions only; a share that outranks "video" leaves the
        // layout step in.
        EXPECT_EQ(j.SkipInitialLayout, c.SkipLayout) << UTF8Encode(c.Query);
    }
}

// Covers another path, no query, a lone "?" and a longer path that merely begins with "/join".
TEST(StartUpJoinUrl, OnlyAJoinPathWithAQueryIsRead) {
    for (const char16_t* url : {u"https://h.example/other?dn=1&ports=1", u"https://h.example/join",
                                u"https://h.example/join?", u"https://h.example:99/join/x?dn=1"}) {
        const TJoinUrl j = ParseJoinUrl(url);
        EXPECT_FALSE(j.IsJoin) << UTF8Encode(url);
        EXPECT_EQ(j.Address, u"h.example");
        EXPECT_EQ(j.ConferenceDN, u"");
        // Empty even for the URL with port 99: the fallback to the URI's port belongs to reading a
        // join query.
        EXPECT_EQ(j.Ports, u"");
    }
    // ParseJoinUrl catches nothing, so its caller has to expect this exception.
    EXPECT_THROW(ParseJoinUrl(u"no uri at all"), EUriFormatException);
}

TEST(StartUpJoinUrl, RedirectorMarker) {
    EXPECT_TRUE(IsRedirectorHost(u"JOIN.service.example", u"join."));
    EXPECT_TRUE(IsRedirectorHost(u"eu-join.service.example", u"join."));
    // The dot in the marker decides: "joiner." has an "e" where "join." needs the dot.
    EXPECT_FALSE(IsRedirectorHost(u"joiner.service.example", u"join."));
    EXPECT_FALSE(IsRedirectorHost(u"join.service.example", u""));
}

// The second row changes the first, second and fourth components and still asks for nothing, while
// a server that is behind in the third (14 against 15) does ask. An empty server version asks for
// no update.
TEST(StartUpVersions, OnlyTheThirdComponentAsksForAnUpdate) {
    const struct {
        const char16_t* Own;
        const char16_t* Server;
        bool Update;
    } cases[] = {
        {u"7.2.15.100", u"7.2.15.101", false}, {u"7.2.15.100", u"8.3.15.1", false},
        {u"7.2.15.100", u"7.2.14.100", true},  {u"7.2.15.100", u"7.2.16.0", true},
        {u"7.2.15.100", u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateNeeded(c.Own, c.Server), c.Update) << UTF8Encode(c.Server);
    EXPECT_TRUE(InstallerNewer(101, u"7.2.15.100"));
    // An installer of the same build is not newer.
    EXPECT_FALSE(InstallerNewer(100, u"7.2.15.100"));
}

TEST(StartUpVersions, RestartUrlAddsOnlyMissingKeys) {
    EXPECT_EQ(BuildRestartUrl(u"https://h.example/join?dn=1&version=9", u"My Product", u"7.2.16.0", u"/opt/vx"),
              u"https://h.example/join?dn=1&version=9&product=My%20Product&path=%2Fopt%2Fvx&setup=hxsetup.exe"
              u"&shellexec=HX\\HX.exe");
}

} // namespace
