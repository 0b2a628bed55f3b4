// The network tools' ratings and report lines, the latency and routing tests driven by their pingers' events
// on a virtual clock, and the routing test against ping and traceroute on loopback and through a two-hop route
// in network namespaces of the test's own.
#include "client/logic/HX.NetworkTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "client/logic/HX.View.NetworkTools.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "testing/TestSupport.h"

namespace {

// Serves both as the host to test and as the address the replies come from, so a routing answer
// from it counts as the destination's.
const String cLoopback = u"127.0.0.1";

// A latency or routing test refused for lack of ICMP permission is back at tsNone right after
// Show, so the tests that expect a running test skip themselves on this answer. The reason text
// matters only to the permission test.
bool PingPermitted() {
    String reason;
    return TvxPing::Permitted(reason);
}

// A copy taken at the moment of the call: lines the report gains later do not appear in it, so
// each check takes a fresh one after the last event.
std::vector<String> Lines(const TStringList& lReport) {
    std::vector<String> lines;
    for (int i = 0; i < lReport.GetCount(); ++i)
        lines.push_back(lReport[i]);
    return lines;
}

// What a command prints, and whether it exited 0.
bool RunCommand(const std::string& lCommand, std::string& lOutput) {
    // Emptied first, so the text belongs to this call alone, also when popen fails. Callers reuse
    // one string for several commands.
    lOutput.clear();
    FILE* p = ::popen((lCommand + " 2>&1").c_str(), "r");
    if (!p) return false;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        lOutput.append(buf, n);
    // pclose waits for the command and returns its wait status, which is 0 only for a normal exit
    // with code 0. Another exit code, death by a signal and a failed pclose all come back as
    // false.
    return ::pclose(p) == 0;
}

// Members are built in this order and destroyed in reverse, so the tools start after the virtual
// clock and the fake views exist and are gone before either goes. The null engine means the
// bandwidth test measures 0 and no report is sent.
class NetworkToolsTest : public ::testing::Test {
  protected:
    TNetworkTools& Tools() { return *FTools; }
    // Made on first use, because the factory needs the finished tools object, then reused so that
    // repeated runs in one test report to the same view.
    IViewNetworkTools* View() {
        if (!FView) FView = Views.Factory.CreateNetworkToolsView(FTools.get());
        return FView;
    }
    // Takes the TTL counted from 1, while the list counts from 0: Hop(9) is item 8. Valid only
    // once a routing test has filled the list.
    THop& Hop(int32_t lTTL) { return *Tools().GetHops().GetItem(lTTL - 1); }

    TVirtualClockScope Clock;
    TFakeViews Views;
    std::unique_ptr<TNetworkTools> FTools = std::make_unique<TNetworkTools>(nullptr);
    IViewNetworkTools* FView = nullptr;
};

} // namespace

TEST(NetworkToolsRatings, BarsFollowTheTablesAndTheErrorRateDecidesFirst) {
    // Each value goes through all four rules, as kbit/s for the first two and as milliseconds for
    // the delays. The rows stand in pairs on both sides of a limit: 30 ms still earns 5 bars and
    // 31 ms only 4, while 2048 kbit/s up earns 4 and 2049 earns 5.
    const struct {
        int32_t Value, Up, Down, Delay;
    } cases[] = {
        {0, 0, 0, 5},    {30, 0, 0, 5},   {31, 0, 0, 4},   {50, 0, 0, 4},   {51, 0, 0, 3},
        {75, 0, 0, 3},   {76, 0, 0, 2},   {100, 0, 0, 2},  {101, 0, 0, 1},  {127, 0, 0, 1},
        {128, 1, 0, 1},  {150, 1, 0, 1},  {151, 1, 0, 0},  {256, 1, 0, 0},  {257, 2, 0, 0},
        {512, 2, 0, 0},  {513, 3, 1, 0},  {1024, 3, 1, 0}, {1025, 4, 2, 0}, {1540, 4, 2, 0},
        {1541, 4, 3, 0}, {2048, 4, 3, 0}, {2049, 5, 4, 0}, {4096, 5, 4, 0}, {4097, 5, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(GetUpstreamBars(c.Value), c.Up);
        EXPECT_EQ(GetDownstreamBars(c.Value), c.Down);
        // An error rate of 0 keeps the error rule out, so latency and routing must agree on the
        // same delay table.
        EXPECT_EQ(GetLatencyBars(c.Value, 0), c.Delay);
        EXPECT_EQ(GetRoutingBars(c.Value), c.Delay);
    }
    // Minus one stands for a trace without hops. Treated as a plain number it would fall below the
    // 30 ms limit and earn 5 bars.
    EXPECT_EQ(GetRoutingBars(-1), 0);
    // Over 3 percent errors: 0 bars, over 2: 1 bar, whatever the average.
    EXPECT_EQ(GetLatencyBars(10, 3.01), 0);
    // Both error limits are exclusive: exactly 3.0 is not above 3 but is above 2, hence 1 bar, and
    // exactly 2.0 leaves the decision to the 10 ms average, hence 5.
    EXPECT_EQ(GetLatencyBars(10, 3.0), 1);
    EXPECT_EQ(GetLatencyBars(10, 2.01), 1);
    EXPECT_EQ(GetLatencyBars(10, 2.0), 5);
    EXPECT_EQ(GetLatencyBars(140, 2.5), 1);
}

TEST(NetworkToolsRatings, TextsOfRatesBarsErrorsAndHops) {
    // The megabit value is kbit/s divided by 1000, with one decimal and padded to four characters:
    // 2048 gives " 2.0" and 12500 gives "12.5". Dividing by 1024 would give 12.2 for the second.
    EXPECT_EQ(GetRateText(2048), u" 2.0Mbps");
    EXPECT_EQ(GetRateText(12500), u"12.5Mbps");
    EXPECT_EQ(GetRateText(2047), u"2047kbps");
    EXPECT_EQ(GetRateText(500), u"500kbps");
    EXPECT_EQ(GetBarText(-1), u"No Response");
    EXPECT_EQ(GetBarText(0), u"Very Low (0 Bars)");
    EXPECT_EQ(GetBarText(4), u"Great (4 Bars)");
    EXPECT_EQ(GetBarText(5), u"Excellent (5 Bars)");
    EXPECT_EQ(GetLatencyErrorsText(0, 0), u"No Errors");
    EXPECT_EQ(GetLatencyErrorsText(1, 0.5), u"<1 Percent Errors");
    EXPECT_EQ(GetLatencyErrorsText(1, 5), u"5 Percent Errors");
    // A half rounds up to 13; rounding to the even number would give 12.
    EXPECT_EQ(GetLatencyErrorsText(2, 12.5), u"13 Percent Errors");
    // The number is padded to 3 columns and the time to 5, so 99999 touches the parenthesis. An
    // empty name, or one equal to the address, prints the address once without brackets. Only
    // counters above 0 appear at the end.
    const struct {
        int32_t Number, MS;
        String Name, Address;
        int32_t Lost, Changes;
        String Line;
    } hops[] = {
        {1, 3, u"gw.example", u"10.0.0.1", 0, 0, u"  1)    3 ms  gw.example [10.0.0.1]"},
        {2, 12, u"10.0.0.2", u"10.0.0.2", 0, 0, u"  2)   12 ms  10.0.0.2"},
        {3, 40, u"", u"10.0.0.3", 2, 0, u"  3)   40 ms  10.0.0.3 (Lost=2)"},
        {4, 41, u"", u"10.0.0.4", 0, 3, u"  4)   41 ms  10.0.0.4 (Route changes=3)"},
        {12, 99999, u"r", u"10.0.0.5", 1, 1, u" 12)99999 ms  r [10.0.0.5] (Lost=1, Route changes=1)"},
    };
    for (const auto& h : hops)
        EXPECT_EQ(GetHopReportLine(h.Number, h.MS, h.Name, h.Address, h.Lost, h.Changes), h.Line);
}

TEST_F(NetworkToolsTest, LatencyOfTwentyRepliesAndOneErrorAnswer) {
    if (!PingPermitted()) GTEST_SKIP() << "this process may not send ICMP echo requests";
    // With one error the total is 20 * 40 + 999 = 1799, and 1799 / 20 = 89.95 rounds to 90. The
    // loss is 1 / 20 = 5.0 percent, taken over 20 and not over the 21 events.
    const struct {
        const char* Name;
        int Errors;
        int32_t Average;
        String Lost, Bars;
    } cases[] = {{"no errors", 0, 40, u"0.0", u"Great (4 Bars)"},
                 // 999 for the error answer joins the total but not the replies; 5 percent gives 0 bars.
                 {"one error", 1, 90, u"5.0", u"Very Low (0 Bars)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The report grows from run to run on the same tools object, so the lines already there
        // are counted now and cut off before this run is checked.
        const size_t before = size_t(Tools().GetLatencyReport().GetCount());
        Tools().Show(View(), cLoopback, String(), true, TNetworkTool::ntLatency);
        ASSERT_EQ(Tools().GetTestState(), tsLatency);
        TvxPing* ping = &Tools().GetPing();
        for (int i = 0; i < c.Errors; ++i)
            Tools().OnPingErrorLatency(ping, u"Destination host unreachable");
        for (int i = 0; i < 20; ++i) {
            // The twentieth reply arrives when the 10 s are already over. It must still be counted
            // before the test closes: the report has to hold all 20 reply lines and end with the
            // summary.
            if (i == 19) Clock->Advance(10000);
            Tools().OnPingResponseLatency(ping, 40, String(), cLoopback);
        }
        EXPECT_EQ(Tools().GetTestState(), tsNone);
        EXPECT_EQ(Tools().GetAverageLatency(), c.Average);
        EXPECT_EQ(Tools().GetTotalPingTime(), 20 * 40 + 999 * c.Errors);
        std::vector<String> lines = Lines(Tools().GetLatencyReport());
        lines.erase(lines.begin(), lines.begin() + std::ptrdiff_t(before));
        EXPECT_EQ(lines.back(), u"Ping complete, Average = " + IntToStr(c.Average) + u"ms, Lost = " + c.Lost +
                                    u"%, Bars = " + c.Bars);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), String(u"Reply from 127.0.0.1: time=40ms")), 20);
        // The report writes this fixed line for an error event, not the error text passed in.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), String(u"Request timed out.")), c.Errors);
        // The same host and address: no bracketed address.
        EXPECT_NE(std::find(lines.begin(), lines.end(), String(u"Pinging 127.0.0.1")), lines.end());
    }
    // The second run is separated from the first by a blank line.
    const std::vector<String> lines = Lines(Tools().GetLatencyReport());
    // Counted over the whole report, so a blank line ahead of the very first run would fail here
    // too.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), String()), 1);
}

TEST_F(NetworkToolsTest, WithoutRepliesTheRateIs100AndTheAverage999) {
    if (!PingPermitted()) GTEST_SKIP() << "this process may not send ICMP echo requests";
    Tools().Show(View(), cLoopback, String(), true, TNetworkTool::ntLatency);
    // An error with no reply at all leaves no count to divide by; the average must then be the 999
    // of an error answer and the rate 100. The clock has not moved, so the test is still running
    // until it is stopped.
    Tools().OnPingErrorLatency(&Tools().GetPing(), u"Destination host unreachable");
    EXPECT_EQ(Tools().GetPingErrorRate(), 100);
    EXPECT_EQ(Tools().GetAverageLatency(), 999);
    EXPECT_EQ(Tools().GetTestState(), tsLatency);
    Tools().StopAllTests();
    EXPECT_EQ(Tools().GetTestState(), tsNone);
}

TEST_F(NetworkToolsTest, ShowWithTestZeroClosesOnlyWhenRun) {
    // Without lRun, test 0 leaves the view alone; with it the view is closed and never shown.
    Tools().Show(View(), cLoopback, String(), false, TNetworkTool::ntNone);
    EXPECT_FALSE(Views.Journal.Has(u"NetworkTools.CloseView()"));
    Tools().Show(View(), cLoopback, String(), true, TNetworkTool::ntNone);
    EXPECT_EQ(Views.Journal.Count(u"NetworkTools.CloseView"), 1);
    EXPECT_EQ(Views.Journal.Count(u"NetworkTools.Show"), 0);
}

TEST_F(NetworkToolsTest, TheDestinationAnsweringNearerClearsTheFartherHop) {
    if (!PingPermitted()) GTEST_SKIP() << "this process may not send ICMP echo requests";
    // The pingers' own events wait for the main loop, which this test does not serve: it plays them itself.
    Tools().Show(View(), cLoopback, String(), true, TNetworkTool::ntRouting);
    ASSERT_EQ(Tools().GetHops().GetCount(), 30);
    // This address differs from the destination's, so hop 2 counts as a router on the way and is
    // not cleared when a farther hop finds the destination.
    Tools().OnPingResponseRouting(&Hop(2).GetPing(), 1, u"gw", u"127.0.0.2");
    Tools().OnPingResponseRouting(&Hop(9).GetPing(), 9, String(), cLoopback);
    EXPECT_TRUE(Hop(9).GetShowing());
    // Seven is nearer than nine, so hop 7 takes over as the end of the route and hop 9 loses its
    // reply address as well as its display.
    Tools().OnPingResponseRouting(&Hop(7).GetPing(), 7, String(), cLoopback);
    EXPECT_FALSE(Hop(9).GetShowing());
    EXPECT_TRUE(Hop(9).GetReplyFrom().empty());
    EXPECT_TRUE(Hop(7).GetShowing());
    // A farther hop answering with the destination again changes nothing.
    Tools().OnPingResponseRouting(&Hop(8).GetPing(), 8, String(), cLoopback);
    EXPECT_FALSE(Hop(8).GetShowing());
    // Another router for hop 2: a route change; its pinger now aims at the router.
    Tools().OnPingResponseRouting(&Hop(2).GetPing(), 2, String(), u"127.0.0.3");
    EXPECT_EQ(Hop(2).GetRouteChanges(), 1);
    EXPECT_EQ(Hop(2).GetPing().GetHost(), u"127.0.0.2");
    Clock->Advance(30000);
    EXPECT_EQ(Tools().GetTestState(), tsNone);
    const std::vector<String> lines = Lines(Tools().GetRoutingReport());
    // Guards the indexing from both ends below: without enough lines, size() - 3 would wrap
    // around.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], u"Tracing route to 127.0.0.1");
    EXPECT_EQ(lines[2], u"over a maximum of 30 hops:");
    // The report numbers the shown hops in sequence and not by TTL: hop 2 is printed as 1 and hop
    // 7 as 2. The values are those of the latest answer, so 2 ms replaces 1 ms and the name gw is
    // gone.
    EXPECT_EQ(lines[lines.size() - 3], u"  1)    2 ms  127.0.0.3 (Route changes=1)");
    EXPECT_EQ(lines[lines.size() - 2], u"  2)    7 ms  127.0.0.1");
    EXPECT_EQ(lines.back(), u"Trace complete, Bars = Excellent (5 Bars)");
}

TEST_F(NetworkToolsTest, SaveToAFolderThatIsNotThereShowsTheErrorAndKeepsTheReports) {
    Tools().SetDialogView(&Views.Dialog);
    // Started and stopped only to get some report lines; a bandwidth test needs no ICMP
    // permission, so nothing is skipped here.
    Tools().Show(View(), cLoopback, String(), true, TNetworkTool::ntBandwidth);
    Tools().StopAllTests();
    const int lines = Tools().GetBandwidthReport().GetCount();
    ASSERT_GT(lines, 0);
    EXPECT_FALSE(Tools().Save(u"/nonexistent-folder-of-the-test/tests.txt"));
    EXPECT_EQ(Views.Journal.Count(u"Dialog.TaskMessageDlg"), 1);
    EXPECT_EQ(Tools().GetBandwidthReport().GetCount(), lines);
    vxtest::TempDir dir;
    const String file = dir.UPath() + u"tests.txt";
    ASSERT_TRUE(Tools().Save(file));
    std::ifstream in(dir.File("tests.txt"));
    std::string first;
    // getline removes the line feed but keeps the carriage return, which makes the CR LF ending
    // visible in the comparison.
    std::getline(in, first);
    // Lines end as the reports sent to Windows peers do.
    EXPECT_EQ(first, " Starting Bandwidth Test ...\r");
}

TEST_F(NetworkToolsTest, BandwidthPhasesEndByTheirClocks) {
    // A name that differs from its address, so the report line must add the address in brackets.
    Tools().Show(View(), u"localhost", String(), true, TNetworkTool::ntBandwidth);
    EXPECT_EQ(Tools().GetTestState(), tsUpStream);
    Clock->Advance(10000);
    EXPECT_EQ(Tools().GetTestState(), tsDownStream);
    // One 100 ms tick more than the 10 s phase, so that a tick falls after the phase's time is up.
    Clock->Advance(10100);
    EXPECT_EQ(Tools().GetTestState(), tsNone);
    const std::vector<String> lines = Lines(Tools().GetBandwidthReport());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], u"Measuring bandwidth to/from localhost [127.0.0.1]");
    EXPECT_EQ(lines[2], u"Up: Bandwidth=0kbps, Bars=Very Low (0 Bars)");
    EXPECT_EQ(lines[3], u"Down: Bandwidth=0kbps, Bars=Very Low (0 Bars)");
}

// The routing test on loopback finds what ping and traceroute find: one hop, the destination itself.
TEST_F(NetworkToolsTest, RoutingOnLoopbackMatchesPingAndTraceroute) {
    if (!PingPermitted()) GTEST_SKIP() << "this process may not send ICMP echo requests";
    std::string out;
    // The second command runs only if the first succeeded and replaces its output, so afterwards
    // the string holds traceroute's text, or that of the command that failed.
    if (!RunCommand("ping -n -c 1 -W 5 127.0.0.1", out) || !RunCommand("traceroute -n -q 1 -m 5 127.0.0.1", out)) {
        // On a CI machine missing tools are a failure, so the comparison cannot silently drop out
        // there; elsewhere the test is skipped.
        if (std::getenv("CI")) FAIL() << "ping or traceroute missing: " << out;
        GTEST_SKIP() << "ping or traceroute missing";
    }
    // traceroute: a title line and one hop line for loopback.
    EXPECT_NE(out.find(" 1  127.0.0.1"), std::string::npos) << out;
    EXPECT_EQ(out.find(" 2  "), std::string::npos) << out;
    Tools().Show(View(), cLoopback, String(), true, TNetworkTool::ntRouting);
    // Every hop's pinger answers at least once (all from the destination).
    ASSERT_TRUE(RunUntil(
        [&] {
            // The list stays locked while the loop walks it. Nothing may return between Lock and
            // Unlock.
            Tools().GetHops().Lock();
            bool all = true;
            for (THop* hop : Tools().GetHops())
                all = all && hop->GetPing().GetReplies() > 0;
            Tools().GetHops().Unlock();
            // The pinger's reply count and the hop's display are separate states, so the wait
            // needs both before the hops are checked.
            return all && Hop(1).GetShowing();
        },
        20000));
    // These hops were answered by the destination too, but hop 1 is nearer, so none of them may
    // show.
    for (int ttl = 2; ttl <= 30; ++ttl)
        EXPECT_FALSE(Hop(ttl).GetShowing()) << ttl;
    Clock->Advance(30000);
    EXPECT_EQ(Tools().GetTestState(), tsNone);
    const std::vector<String> lines = Lines(Tools().GetRoutingReport());
    // The last hop line carries number 1, which proves that only one hop was listed.
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 4), u"  1)");
    EXPECT_EQ(lines.back().substr(0, 24), u"Trace complete, Bars = E");
}

// A route of two hops in network namespaces: the router answers the first hop with a time-exceeded answer
// and the destination the second. The test runs itself again inside the client's namespace.
TEST(NetworkToolsRoute, TwoHopsThroughANamespaceRouter) {
    // The variable marks the inner run and carries the destination address. Without this branch
    // the inner process would build namespaces and start itself again without end.
    if (const char* inner = std::getenv("VX_NETTOOLS_INNER")) {
        TVirtualClockScope clock;
        TNetworkTools tools(nullptr);
        const String destination = UTF8Decode(inner);
        tools.Show(nullptr, destination, String(), true, TNetworkTool::ntRouting);
        auto hop = [&](int t) { return tools.GetHops().GetItem(t - 1); };
        // The router's name is looked up once, from a namespace whose resolver may not answer.
        ASSERT_TRUE(RunUntil([&] { return hop(1)->GetShowing() && hop(2)->GetShowing(); }, 60000));
        // The router may answer with whichever address it has, so only its difference from the
        // destination is checked.
        EXPECT_NE(hop(1)->GetReplyFrom(), destination);
        EXPECT_EQ(hop(2)->GetReplyFrom(), destination);
        for (int t = 3; t <= 30; ++t)
            EXPECT_FALSE(hop(t)->GetShowing()) << t;
        return;
    }
    // The process id keeps the names of parallel runs apart. The prefixes stay short because Linux
    // allows at most 15 characters for an interface name.
    const std::string id = std::to_string(::getpid());
    const std::string a = "vxc" + id, r = "vxr" + id, b = "vxd" + id;
    std::string out;
    const std::string setup =
        "set -e; ip netns add " + a + "; ip netns add " + r + "; ip netns add " + b + ";" + "ip link add va" + id +
        " netns " + a + " type veth peer name vr" + id + " netns " + r + ";" + "ip link add vb" + id + " netns " + b +
        " type veth peer name vs" + id + " netns " + r + ";" + "ip -n " + a + " addr add 10.77.1.2/24 dev va" + id +
        "; ip -n " + a + " link set va" + id + " up;" + "ip -n " + r + " addr add 10.77.1.1/24 dev vr" + id +
        "; ip -n " + r + " link set vr" + id + " up;" + "ip -n " + r + " addr add 10.77.2.1/24 dev vs" + id +
        "; ip -n " + r + " link set vs" + id + " up;" + "ip -n " + b + " addr add 10.77.2.2/24 dev vb" + id +
        "; ip -n " + b + " link set vb" + id + " up;" + "ip -n " + a + " link set lo up; ip -n " + b +
        " link set lo up;" + "ip -n " + a + " route add default via 10.77.1.1; ip -n " + b +
        " route add default via 10.77.2.1;" + "ip netns exec " + r + " sysctl -qw net.ipv4.ip_forward=1";
    // The result is kept and judged only after the cleanup object exists, so that a setup that
    // failed halfway is removed as well.
    const bool ready = RunCommand(setup, out);
    struct TCleanup {
        std::string Names;
        // Runs on every way out of the test, also after a skip or a failed ASSERT, which both
        // return. The loop goes on past a namespace that was never made.
        ~TCleanup() {
            std::string ignored;
            RunCommand("for n in " + Names + "; do ip netns del $n; done", ignored);
        }
    } cleanup{a + " " + r + " " + b};
    if (!ready) {
        if (std::getenv("CI")) FAIL() << "network namespaces are not available: " << out;
        GTEST_SKIP() << "network namespaces are not available here: " << out;
    }
    std::string self(4096, '\0');
    // readlink adds no terminating zero and returns the length, or -1 on failure; the string is
    // therefore cut to that length after the check.
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    self.resize(size_t(n));
    const bool passed = RunCommand("VX_NETTOOLS_INNER=10.77.2.2 ip netns exec " + a + " " + self +
                                       " --gtest_filter=NetworkToolsRoute.TwoHopsThroughANamespaceRouter",
                                   out);
    EXPECT_TRUE(passed) << out;
    // The exit code alone is not enough: gtest also exits 0 when the inner test was skipped, so
    // one passed test must be reported.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// A user the kernel allows no ICMP socket (no CAP_NET_RAW, outside net.ipv4.ping_group_range): the latency test
// ends at once with the reason. The test runs itself again as such a user.
TEST(NetworkToolsPermission, ALatencyTestThatMayNotPingSaysSo) {
    if (std::getenv("VX_NETTOOLS_NOT_PERMITTED")) {
        String reason;
        // The kernel's group range may cover this user, and then there is no refusal to observe;
        // the outer run accepts that skip.
        if (TvxPing::Permitted(reason)) GTEST_SKIP() << "this user may send ICMP echo requests here";
        // rfind with position 0 can match only at the start, so this tests the beginning of the
        // text.
        EXPECT_EQ(reason.rfind(u"Not permitted", 0), 0u) << UTF8Encode(reason);
        TVirtualClockScope clock;
        TFakeViews views;
        TNetworkTools tools(nullptr);
        tools.Show(views.Factory.CreateNetworkToolsView(&tools), cLoopback, String(), true, TNetworkTool::ntLatency);
        // No time has passed and no event was played: the refusal must happen inside Show itself.
        EXPECT_EQ(tools.GetTestState(), tsNone);
        const std::vector<String> lines = Lines(tools.GetLatencyReport());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), reason);
        EXPECT_TRUE(views.Journal.Has(u"NetworkTools.TestStopped(2, true)"))
            << UTF8Encode(JoinStrings(views.Journal.Lines(), u"\n"));
        return;
    }
    // Switching to another user and dropping capabilities needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run itself as another user";
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    self.resize(size_t(n));
    std::string out;
    // nobody, with no capabilities; its HOME and temporary folder are ones it may write.
    vxtest::TempDir home;
    // The folder belongs to root, so the other user can write to it only once it is open to
    // everybody.
    ASSERT_EQ(::chmod(home.Path().c_str(), 0777), 0);
    // The clean bounding and inheritable sets keep the new process from holding CAP_NET_RAW, and
    // clearing the groups removes other memberships the ping range could match. The filter limits
    // the inner process to this one test.
    const bool passed =
        RunCommand("cd " + home.Path() + " && HOME=" + home.Path() + " TMPDIR=" + home.Path() +
                       " XDG_DATA_HOME=" + home.Path() + " XDG_CONFIG_HOME=" + home.Path() +
                       " VX_NETTOOLS_NOT_PERMITTED=1 setpriv --reuid=65534 --regid=65534 --clear-groups " +
                       "--inh-caps=-all --bounding-set=-all " + self +
                       " --gtest_filter=NetworkToolsPermission.ALatencyTestThatMayNotPingSaysSo",
                   out);
    EXPECT_TRUE(passed) << out;
    // Unlike in the route test, a skip is accepted here, because the inner run skips where the
    // kernel lets this user ping.
    EXPECT_TRUE(out.find("[  PASSED  ] 1 test") != std::string::npos || out.find("[  SKIPPED ]") != std::string::npos)
        << out;
}
