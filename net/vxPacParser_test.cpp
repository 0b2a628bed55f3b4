/*
 * Drives the process-wide PAC engine through its static interface and compares proxy answers and
 * printed messages with expected text. A fixture collects the printed messages and resets the
 * engine, the engine choice and the printer after a test, because these are shared by the whole
 * process. Tests usually load, clean up, initialise and parse through Prepare, then ask with
 * FindProxy or EvaluateScript. The cases cover both engines, argument passing, script encodings,
 * the time budget, stopping from another thread and the helper functions, and one test compares
 * answers with the pactester program.
 */
#include "net/vxPacParser.h"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "net/vxPacParser.Functions.h"
#include "platform/rtl/DateUtils.h"
#include "testing/TestSupport.h"

namespace {

// Every test starts without an engine and leaves none, with the default engine choice and printer.
class PacParser : public ::testing::Test {
  protected:
    // Frees no engine itself: a clean start rests on the TearDown of the test before, which
    // googletest runs even after a failed ASSERT.
    void SetUp() override {
        // The printer captures this fixture object, yet it is stored in process-wide state that
        // outlives the object. TearDown therefore has to replace it before the fixture is
        // destroyed.
        TvxPacParser::SetErrorPrinter(
            TvxPacParser::TProcErrorPrinter([this](const String& s) { FPrinted.push_back(s); }));
    }
    void TearDown() override {
        // The engine goes first, while the printer still points to a living fixture, so a message
        // printed during the release has somewhere to go.
        TvxPacParser::FreeDLL();
        // Tests that choose the fallback or a library that does not exist would otherwise decide
        // which engine the next test loads.
        TvxPacParser::SetEngineChoice(true, TvxPacParser::cPacParserLibrary);
        TvxPacParser::SetErrorPrinter({});
    }
    // Loads the chosen engine, prepares it and parses the script.
    static bool Prepare(const String& lScript) {
        // The guard holds the lock while each call below takes it again, so the lock must be
        // re-enterable by its own thread. It is released on return, which lets a thread started
        // later by a test ask for a proxy.
        TPacLockGuard lock;
        // The result is ignored because false also means that an engine was loaded already; a real
        // lack of an engine shows in Init.
        TvxPacParser::LoadDLL();
        // Drops what an earlier script defined. Tests call Prepare several times with one engine,
        // and an old FindProxyForURLEx would otherwise go on answering for the new script.
        TvxPacParser::CleanUp();
        // The script is parsed only when Init succeeded. False thus means either no usable engine
        // or a script that failed, and top-level code of the script already runs here.
        return TvxPacParser::Init() && TvxPacParser::ParsePACString(lScript);
    }
    // Matches by prefix, so a caller can pass just "JSERROR: " to count all script errors, or a
    // longer start that includes the line number and the kind of error.
    int PrintedCount(const String& lStart) const {
        int n = 0;
        for (const auto& s : FPrinted)
            n += StartsStr(lStart, s) ? 1 : 0;
        return n;
    }
    // Has no lock of its own. Messages can come from a thread that evaluates a script, so a test
    // joins that thread before it reads the list.
    std::vector<String> FPrinted;
};

// Turns a String into UTF-8 so that it can be streamed into a failure message.
std::string Text(const String& s) {
    return UTF8Encode(s);
}

TEST_F(PacParser, HostedEngineFirstWithEveryOperation) {
    EXPECT_TRUE(TvxPacParser::LoadDLL());
    EXPECT_FALSE(TvxPacParser::LoadDLL()); // already loaded
    EXPECT_EQ(TvxPacParser::DllType(), TvxPacParser::dtMozJS185);
    // Walks the enumeration by value, so it relies on fSetCurrentDateTime being the last
    // enumerator; one appended after it would go unchecked until this bound moves.
    for (int f = TvxPacParser::fInit; f <= TvxPacParser::fSetCurrentDateTime; ++f)
        EXPECT_TRUE(TvxPacParser::Enabled().Contains(TvxPacParser::TEnabledFunction(f))) << f;
    TvxPacParser::FreeDLL();
    EXPECT_EQ(TvxPacParser::Enabled(), TvxPacParser::TEnabledFunctions());
    // The kind survives the release, so Enabled, not DllType, tells whether an engine is loaded at
    // the moment.
    EXPECT_EQ(TvxPacParser::DllType(), TvxPacParser::dtMozJS185);
}

TEST_F(PacParser, WithoutAnyEngineEveryOperationAnswersEmpty) {
    // Hosted engine off and a library name that cannot be bound: LoadDLL tries the name, reports
    // it and leaves no engine.
    TvxPacParser::SetEngineChoice(false, u"libvx-no-such-pac-engine.so");
    EXPECT_FALSE(TvxPacParser::LoadDLL());
    EXPECT_EQ(TvxPacParser::Enabled(), TvxPacParser::TEnabledFunctions());
    EXPECT_FALSE(TvxPacParser::Init());
    EXPECT_FALSE(TvxPacParser::ParsePACString(u"function FindProxyForURL(u, h) { return 'DIRECT'; }"));
    // Asking without an engine gives an empty answer and no further load message: the count below
    // stays at two, one from LoadDLL and one from Init.
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"");
    // Init tried to load an engine once more.
    EXPECT_EQ(PrintedCount(u"TvxPacParser.LoadDLL: Could not load 'libvx-no-such-pac-engine.so'."), 2);
}

TEST_F(PacParser, FallbackLibraryAnswersWhenTheHostedEngineIsMissing) {
    VX_REQUIRE_PROGRAM("pactester"); // the same package brings the library
    TvxPacParser::SetEngineChoice(false, TvxPacParser::cPacParserLibrary);
    ASSERT_TRUE(Prepare(u"function FindProxyForURL(url, host) { return 'PROXY fallback:' + dnsDomainLevels(host); }"));
    EXPECT_EQ(TvxPacParser::DllType(), TvxPacParser::dtPacParser);
    // The fallback offers fewer operations than the hosted engine, so callers have to consult
    // Enabled before they use one such as EvaluateScript.
    EXPECT_FALSE(TvxPacParser::Enabled().Contains(TvxPacParser::fEvaluateScript));
    EXPECT_TRUE(TvxPacParser::Enabled().Contains(TvxPacParser::fParsePACString));
    // The number at the end is the count of dots in the host: a.b.c has two. It shows that the
    // helper functions work in the fallback as well.
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a.b.c/", u"a.b.c"), u"PROXY fallback:2");
    // The library pastes the URL into script text: quotes and backslashes must not end its string.
    ASSERT_TRUE(TvxPacParser::ParsePACString(u"function FindProxyForURL(url, host) { return url; }"));
    // The URL ends in x'y and one backslash; both characters arrive percent-encoded. The hosted
    // engine encodes only the quote, as ArgumentsTravelAsValues shows.
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/x'y\\", u"a"), u"http://a/x%27y%5C");
    // A quote in the host is refused rather than encoded, so the answer is empty although the
    // script would return the URL.
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a'b"), u"");
}

TEST_F(PacParser, ExtendedFunctionIsPreferred) {
    ASSERT_TRUE(Prepare(u"function FindProxyForURL(u, h) { return 'PROXY old:1'; }\n"
                        u"function FindProxyForURLEx(u, h) { return 'PROXY new:2'; }"));
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"PROXY new:2");
    // A script without either function still parses. The lack is noticed only when a proxy is
    // asked for, which is why this is an ASSERT_TRUE.
    ASSERT_TRUE(Prepare(u"var x = 1;"));
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"");
    EXPECT_EQ(PrintedCount(u"TvxPacParser.FindProxy: Javascript function FindProxyForURL not defined."), 1);
}

TEST_F(PacParser, ArgumentsTravelAsValues) {
    // The counter hit reveals whether text from the URL ran as code: the third and fourth cases
    // contain an assignment to it, and their answers must still end in 0.
    ASSERT_TRUE(Prepare(u"var hit = 0;\n"
                        u"function FindProxyForURL(url, host) { return url + '|' + host + '|' + hit; }"));
    const struct {
        String Url, Answer;
    } cases[] = {
        {u"http://a/it's", u"http://a/it%27s|a|0"},
        {u"http://a/\\", u"http://a/\\|a|0"},
        {u"http://a/\\'); hit = 1; ('", u"http://a/\\%27); hit = 1; (%27|a|0"},
        {u"http://a/\"+(hit=1)+\"", u"http://a/\"+(hit=1)+\"|a|0"},
        {u"http://a/line\nbreak", u"http://a/line\nbreak|a|0"},
    };
    // In the expected answers only the single quote changes, to %27; backslash, double quote and
    // line break reach the script as they are.
    for (const auto& c : cases)
        EXPECT_EQ(TvxPacParser::FindProxy(c.Url, u"a"), c.Answer) << Text(c.Url);
    // A quote is refused at the end of the host and at its start, hence two messages below.
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a'"), u"");
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"'a"), u"");
    EXPECT_EQ(PrintedCount(u"TvxPacParser.FindProxy: Invalid hostname: hostname can't have single quotes."), 2);
    // An empty URL and an empty host are each turned away with a message of their own, before the
    // script could give an answer.
    EXPECT_EQ(TvxPacParser::FindProxy(u"", u"a"), u"");
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u""), u"");
    EXPECT_EQ(PrintedCount(u"TvxPacParser.FindProxy: URL not defined"), 1);
    EXPECT_EQ(PrintedCount(u"TvxPacParser.FindProxy: Host not defined"), 1);
}

TEST_F(PacParser, ScriptErrorsAreReportedOnce) {
    // The stray parenthesis stands on the third line of the script, which is the 3 expected in the
    // message below.
    EXPECT_FALSE(Prepare(u"function FindProxyForURL(u, h) {\n  return 'DIRECT'\n  ) }"));
    // An ASSERT, because the next check reads FPrinted.back(), which needs at least one message in
    // the list.
    ASSERT_EQ(PrintedCount(u"JSERROR: "), 1);
    EXPECT_EQ(PrintedCount(u"JSERROR: PAC script:3:\r\n    SyntaxError"), 1) << Text(FPrinted.back());
    FPrinted.clear();
    ASSERT_TRUE(Prepare(u"function FindProxyForURL(u, h) { return undefinedThing.x; }"));
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"");
    // An error while the function runs yields two messages: the engine's with place and kind, and
    // FindProxy's own saying that the call failed.
    EXPECT_EQ(PrintedCount(u"JSERROR: PAC script:1:\r\n    ReferenceError"), 1);
    EXPECT_EQ(PrintedCount(u"TvxPacParser.FindProxy: Problem in executing FindProxyForURL."), 1);
    // Too few arguments make the helper, and so the script, fail.
    EXPECT_EQ(TvxPacParser::EvaluateScript(u"dnsDomainIs('a')"), u"");
    // Counted since the clear above: one error from FindProxy and one from EvaluateScript.
    EXPECT_EQ(PrintedCount(u"JSERROR: "), 2);
}

TEST_F(PacParser, ScriptBytesInTheirEncodings) {
    const std::string script = "function FindProxyForURL(u, h) { return 'PROXY p\xC3\xA9:1'; }"; // pé in UTF-8
    // Encodes the script as UTF-16 in either byte order. The letter U+00E9 becomes E9 00 in
    // little-endian and 00 E9 in big-endian order; the mark is U+FEFF written in the same order.
    auto utf16 = [&](bool bigEndian, bool mark) {
        TBytes b;
        if (mark) b = bigEndian ? TBytes{0xFE, 0xFF} : TBytes{0xFF, 0xFE};
        for (Char c : UTF8Decode(script)) {
            const uint8_t lo = uint8_t(c & 0xFF), hi = uint8_t(c >> 8);
            b.push_back(bigEndian ? hi : lo);
            b.push_back(bigEndian ? lo : hi);
        }
        return b;
    };
    TBytes utf8WithMark = {0xEF, 0xBB, 0xBF};
    utf8WithMark.insert(utf8WithMark.end(), script.begin(), script.end());
    const struct {
        const char* Name;
        TBytes Bytes;
        // The last case has no mark, so its bytes C3 A9 become the two characters U+00C3 and
        // U+00A9. The marked UTF-8 bytes give the single U+00E9.
        String Answer;
    } cases[] = {
        {"UTF-16LE with mark", utf16(false, true), u"PROXY p\u00E9:1"},
        {"UTF-16LE without mark", utf16(false, false), u"PROXY p\u00E9:1"},
        {"UTF-16BE with mark", utf16(true, true), u"PROXY p\u00E9:1"},
        {"UTF-16BE without mark", utf16(true, false), u"PROXY p\u00E9:1"},
        {"UTF-8 with mark", utf8WithMark, u"PROXY p\u00E9:1"},
        {"single bytes", TBytes(script.begin(), script.end()), u"PROXY p\u00C3\u00A9:1"},
    };
    for (const auto& c : cases) {
        // Starts each case from a cleaned engine, so an answer cannot come from the function that
        // the case before defined.
        ASSERT_TRUE(Prepare(u"")) << c.Name;
        ASSERT_TRUE(TvxPacParser::ParsePACString(c.Bytes)) << c.Name;
        EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), c.Answer) << c.Name;
    }
}

TEST_F(PacParser, ScriptFromFile) {
    vxtest::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the engine reads it.
    std::ofstream(dir.File("proxy.pac")) << "function FindProxyForURL(u, h) { return 'PROXY file:8080'; }";
    TvxPacParser::LoadDLL();
    // JustFindProxy takes file, URL and host in one call; the test only loads the engine
    // beforehand and calls neither Init nor a parse function.
    EXPECT_EQ(TvxPacParser::JustFindProxy(dir.UPath() + u"proxy.pac", u"http://a/", u"a"), u"PROXY file:8080");
    ASSERT_TRUE(Prepare(u""));
    EXPECT_FALSE(TvxPacParser::ParsePAC(dir.UPath() + u"missing.pac"));
    // The message carries the name ParsePACFile although ParsePAC was called, and has two blanks
    // before the path.
    EXPECT_EQ(PrintedCount(u"TvxPacParser.ParsePACFile: Could not read the pacfile:  " + dir.UPath() + u"missing.pac"),
              1);
}

TEST_F(PacParser, EndlessScriptsAreStopped) {
    const String scripts[] = {
        u"while (true) {}",
        u"for (;;) { try { while (true) {} } catch (e) {} }", // a script cannot catch its way past the budget
        u"var a = []; while (true) a.push(new Array(10000).join('x') + a.length);",
        // Each call that overflows the stack is caught and calls again: 2^depth calls, and every throw
        // after the budget ran out made the engine collect its whole heap.
        u"function f() { try { f(); } catch (e) { f(); } } f();",
    };
    for (const String& script : scripts) {
        FPrinted.clear();
        const auto start = std::chrono::steady_clock::now();
        // These scripts loop in their top-level code, so they already use up the budget while
        // being parsed and Prepare reports failure.
        EXPECT_FALSE(Prepare(script)) << Text(script);
        // The budget is one second of the thread's time; far more means a path past its checks.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << Text(script);
        // Exactly one message, even for scripts that catch errors themselves: the stop must not be
        // reported again for each level it passes through.
        EXPECT_EQ(PrintedCount(u"JSERROR: "), 1) << Text(script);
    }
    // A loop inside the asked function ends the same way, and the engine stays usable.
    ASSERT_TRUE(Prepare(u"function FindProxyForURL(u, h) { if (h == 'loop') for (;;) {} return 'DIRECT'; }"));
    // Only the host "loop" enters the endless branch. The next call answers DIRECT without a new
    // Prepare, so neither the parsed script nor the budget of later calls is lost.
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://loop/", u"loop"), u"");
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"DIRECT");
}

// The evaluating thread's CPU time: the budget would stop the loop after one second of it.
TEST_F(PacParser, AClosingProgramStopsARunningEvaluation) {
    ASSERT_TRUE(Prepare(u"function FindProxyForURL(u, h) { for (;;) {} }"));
    int64_t cpuNs = 0;
    // Starts with a text that no evaluation returns, so an empty value later proves that the
    // thread stored its answer. The join orders this write before the reads.
    String answer = u"none";
    std::thread evaluation([&] {
        answer = TvxPacParser::FindProxy(u"http://a/", u"a");
        timespec ts{};
        // This clock counts only the calling thread, so it has to be read inside the lambda. The
        // thread is new, so the value covers its whole evaluation.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        cpuNs = int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    });
    // May come before the thread has begun or in the middle of its loop. Either way the answer is
    // empty, because a running evaluation ends and a later one is refused.
    TvxPacParser::StopEvaluations();
    evaluation.join();
    EXPECT_EQ(answer, u"");
    // Half of the one-second budget. A loop ended by the budget would show about 1,000,000,000 ns
    // here, so a smaller value means that the stop ended it.
    EXPECT_LT(cpuNs, 500'000'000);
    // Nothing is evaluated any more, not even a sound script.
    EXPECT_FALSE(Prepare(u"function FindProxyForURL(u, h) { return 'DIRECT'; }"));
    // The stop applies to the whole process and TearDown does not lift it. The checks between stop
    // and resume are EXPECTs, since an ASSERT would leave the test early and keep later tests
    // stopped.
    TvxPacParser::ResumeEvaluations();
    ASSERT_TRUE(Prepare(u"function FindProxyForURL(u, h) { return 'DIRECT'; }"));
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"DIRECT");
}

// The fallback library cannot be interrupted: its scripts run in a helper process that is killed past the
// budget (one second of its processor time) or when the program closes.
TEST_F(PacParser, FallbackScriptsEndWithinTheBudget) {
    VX_REQUIRE_PROGRAM("pactester"); // the same package brings the library
    TvxPacParser::SetEngineChoice(false, TvxPacParser::cPacParserLibrary);
    const String overBudget = u"TvxPacParser: The PAC script did not end within its budget or could not run.";
    for (const String& script :
         {String(u"while (true) {}"), String(u"function f() { try { f(); } catch (e) { f(); } } f();")}) {
        FPrinted.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Prepare(script)) << Text(script);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << Text(script);
        // The fallback reports an overrun under this one text, whether the script looped or
        // recursed, and without a JSERROR line.
        EXPECT_EQ(PrintedCount(overBudget), 1) << Text(script);
    }
    ASSERT_TRUE(Prepare(u"function FindProxyForURL(u, h) { if (h == 'loop') for (;;) {} return 'PROXY p:' + h; }"));
    FPrinted.clear();
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://loop/", u"loop"), u"");
    EXPECT_EQ(PrintedCount(overBudget), 1);
    // Answers without another Prepare: losing the helper process to the loop does not lose the
    // parsed script.
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"PROXY p:a");

    String answer = u"none";
    std::thread evaluation([&] { answer = TvxPacParser::FindProxy(u"http://loop/", u"loop"); });
    TvxPacParser::StopEvaluations();
    const auto start = std::chrono::steady_clock::now();
    evaluation.join();
    // The loop needs a full second of processor time to reach its budget, and that takes at least
    // a second of real time. Ending within 900 ms therefore points to the stop.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(answer, u"");
    TvxPacParser::ResumeEvaluations();
    EXPECT_EQ(TvxPacParser::FindProxy(u"http://a/", u"a"), u"PROXY p:a");
}

// The helper functions as scripts see them, at a fixed moment: Friday 18 December 2026, 17:30:15.
TEST_F(PacParser, HelperFunctions) {
    // TDateTime counts in days, so the rows shift it by whole days at the same time: +3 is Monday
    // 21 December, +4 Tuesday, -1 Thursday, +20 is 7 January 2027 and -30 is 18 November.
    const TDateTime friday = EncodeDateTime(2026, 12, 18, 17, 30, 15, 0);
    // Ranges include both ends and may wrap. At 17:30, timeRange(9, 17) holds because the end hour
    // counts in full, and timeRange(22, 18) holds because it runs past midnight. On the 18th,
    // dateRange(28, 19) holds across the month's end. Unknown names and out-of-range prefixes such
    // as /33 give false instead of an error.
    const struct {
        TDateTime At;
        const char16_t* Expression;
        // The value as text, since EvaluateScript returns a String: booleans appear as true or
        // false, and a helper's null as the word null.
        const char16_t* Value;
    } cases[] = {
        {friday, u"dnsDomainIs('SRV.Corp.LAN', 'corp.lan')", u"true"},
        {friday, u"dnsDomainIs('srv.corp.lan', '.corp.lan')", u"true"},
        {friday, u"dnsDomainIs('mycorp.lan', 'corp.lan')", u"false"},
        {friday, u"dnsDomainIs('srvcorp.lan', 'corp.lan')", u"false"},
        {friday, u"dnsDomainIs('corp.lan', 'corp.lan')", u"true"},
        {friday, u"dnsDomainIs('any.host', '')", u"true"},
        {friday, u"localHostOrDomainIs('www', 'www.corp.lan')", u"true"},
        {friday, u"localHostOrDomainIs('WWW.corp.lan', 'www.corp.lan')", u"true"},
        {friday, u"localHostOrDomainIs('www.other.lan', 'www.corp.lan')", u"false"},
        {friday, u"shExpMatch('srv.Corp.lan/x', '*.corp.lan/*')", u"true"},
        {friday, u"shExpMatch('abc', 'a?c')", u"true"},
        {friday, u"shExpMatch('abc', 'a?')", u"false"},
        {friday, u"shExpMatch('', '*')", u"true"},
        {friday, u"shExpMatch('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', '*a*a*a*a*a*a*a*a*a*a*b')", u"false"},
        {friday, u"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0')", u"true"},
        {friday, u"isInNet('11.1.2.3', '10.0.0.0', '255.0.0.0')", u"false"},
        {friday, u"isInNet('10.1.2.3', '10.0.0.0/8')", u"true"},
        {friday, u"isInNet('10.1.2.3', '10.0.0.0/33')", u"false"},
        {friday, u"isInNet('10.1.2.3', '192.168.0.0/0')", u"true"},
        {friday, u"isInNet('10.1.2.3', '10.0.0.0', 'mask')", u"false"},
        {friday, u"isInNetEx('2001:db8::1', '2001:db8::/32')", u"true"},
        {friday, u"isInNetEx('2001:db9::1', '2001:db8::/32')", u"false"},
        {friday, u"isInNetEx('2001:db8::1', '2001:db8::/129')", u"false"},
        {friday, u"isInNetEx('10.1.2.3', '10.0.0.0/8')", u"true"},
        {friday, u"isInNetEx('2001:db8::1')", u"null"},
        {friday, u"isInNetEx(null, '::/0')", u"null"},
        {friday, u"isPlainHostName('fe80::1')", u"false"},
        {friday, u"isPlainHostName('intranet')", u"true"},
        {friday, u"dnsDomainLevels('a.b.c')", u"2"},
        {friday, u"isResolvable('127.0.0.1')", u"true"},
        {friday, u"dnsResolve('127.0.0.1')", u"127.0.0.1"},
        {friday, u"sortIpAddressList('10.0.0.2;2001:db8::1;10.0.0.1')", u"2001:db8::1;10.0.0.1;10.0.0.2"},
        {friday, u"sortIpAddressList('10.0.0.2;192.168.0.1')", u"192.168.0.1;10.0.0.2"},
        {friday, u"sortIpAddressList(' 10.0.0.1 ;; 10.0.0.1')", u"10.0.0.1;10.0.0.1"},
        {friday, u"sortIpAddressList('10.0.0.1;nohost')", u""},
        {friday, u"sortIpAddressList()", u"null"},
        {friday, u"getClientVersion()", u"1.0"},
        {friday, u"weekdayRange('FRI', 'MON')", u"true"},
        {friday + 3.0, u"weekdayRange('fri', 'mon')", u"true"},
        {friday + 4.0, u"weekdayRange('FRI', 'MON')", u"false"},
        {friday - 1.0, u"weekdayRange('FRI', 'MON')", u"false"},
        {friday, u"weekdayRange('FRI')", u"true"},
        {friday, u"weekdayRange('MON', 'THU', 'GMT')", u"false"},
        {friday, u"weekdayRange('FRI', 'XYZ')", u"false"},
        {friday, u"timeRange(9, 17)", u"true"},
        {friday, u"timeRange(17)", u"true"},
        {friday, u"timeRange(18, 8)", u"false"},
        {friday, u"timeRange(22, 18)", u"true"},
        {friday, u"timeRange(17, 30, 17, 31)", u"true"},
        {friday, u"timeRange(17, 31, 18, 0)", u"false"},
        {friday, u"timeRange(17, 30, 16, 17, 30, 20)", u"false"},
        {friday, u"timeRange(17, 30, 15, 17, 30, 15, 'GMT')", u"true"},
        {friday, u"timeRange('x')", u"false"},
        {friday, u"dateRange('DEC', 'JAN')", u"true"},
        {friday + 20.0, u"dateRange('DEC', 'JAN')", u"true"},
        {friday - 30.0, u"dateRange('DEC', 'JAN')", u"false"},
        {friday, u"dateRange(1, 15)", u"false"},
        {friday, u"dateRange(28, 19)", u"true"},
        {friday, u"dateRange(2026)", u"true"},
        {friday, u"dateRange(2025, 2025)", u"false"},
        {friday, u"dateRange(18, 'DEC', 20, 'DEC')", u"true"},
        {friday, u"dateRange(20, 'DEC', 17, 'DEC')", u"false"},
        {friday, u"dateRange('NOV', 2026, 'JAN', 2027)", u"true"},
        {friday, u"dateRange(1, 'DEC', 2026, 17, 'DEC', 2026)", u"false"},
        {friday, u"dateRange(1, 'DEC', 2026, 18, 'DEC', 2026)", u"true"},
        {friday, u"dateRange(18, 2026)", u"false"},
        {friday, u"dateRange('JUNE')", u"false"},
    };
    for (const auto& c : cases) {
        // A fresh engine and a moment set for each row keep the rows independent, so they can be
        // reordered or removed.
        ASSERT_TRUE(Prepare(u""));
        TvxPacParser::SetCurrentDateTime(c.At);
        EXPECT_EQ(TvxPacParser::EvaluateScript(c.Expression), c.Value) << Text(c.Expression);
    }
    // A failed script also evaluates to an empty text, which is what the list with 'nohost'
    // expects. The absence of errors shows that the empty text was the helper's result. The
    // shExpMatch row with many stars would also end here if its matching outran the budget.
    EXPECT_EQ(PrintedCount(u"JSERROR: "), 0);
}

TEST_F(PacParser, MyIpAddressOverrideLastsUntilCleanUp) {
    ASSERT_TRUE(Prepare(u""));
    TvxPacParser::SetMyIP(u"10.9.8.7");
    // One override serves both the plain and the extended function.
    EXPECT_EQ(TvxPacParser::EvaluateScript(u"myIpAddress() + ' ' + myIpAddressEx()"), u"10.9.8.7 10.9.8.7");
    // Runs CleanUp, which drops the override; the next answer must be an address of the machine
    // itself.
    ASSERT_TRUE(Prepare(u""));
    const String own = TvxPacParser::EvaluateScript(u"myIpAddress()");
    uint8_t octets[4];
    // The machine's address is not known to the test, so it checks only the form, four octets, and
    // that the override is gone.
    EXPECT_TRUE(ParseIPv4Octets(own, octets)) << Text(own);
    EXPECT_NE(own, u"10.9.8.7");
}

// The same scripts in pactester (the pacparser library's own tester) give the same answers.
TEST_F(PacParser, AnswersMatchPactester) {
    VX_REQUIRE_PROGRAM("pactester");
    vxtest::TempDir dir;
    const std::string script = R"(function FindProxyForURL(url, host) {
  if (isPlainHostName(host) || dnsDomainIs(host, ".internal.test")) return "DIRECT";
  if (localHostOrDomainIs(host, "www.corp.test")) return "PROXY www-proxy:81";
  if (shExpMatch(url, "https://*")) return "PROXY 127.0.0.1:3128; SOCKS5 127.0.0.1:1080";
  if (shExpMatch(host, "*.level.test")) return dnsDomainLevels(host) > 2 ? "PROXY deep:1" : "PROXY flat:1";
  // Names would go to the DNS resolver: only address literals reach isInNet.
  if (/^[0-9.]+$/.test(host) && isInNet(host, "127.0.0.0", "255.0.0.0")) return "DIRECT";
  if (/^[0-9.]+$/.test(host) && isInNet(host, "10.0.0.0", "255.255.0.0")) return "SOCKS 10.0.0.1:1080";
  if (myIpAddress() == "127.0.0.1") return "PROXY 127.0.0.1:8080";
  return "PROXY never:1";
})";
    std::ofstream(dir.File("test.pac")) << script;
    ASSERT_TRUE(Prepare(UTF8Decode(script)));
    // Set after Prepare, whose CleanUp would drop it, and equal to the address given to pactester
    // with -c. Without it the script's last branches could differ between the two.
    TvxPacParser::SetMyIP(u"127.0.0.1");
    const struct {
        const char* Url;
        const char* Host;
    } cases[] = {
        {"http://intranet/", "intranet"},
        {"http://a.internal.test/x", "a.internal.test"},
        {"http://www/", "www"},
        {"http://www.corp.test/", "www.corp.test"},
        {"https://example.test/", "example.test"},
        {"http://127.0.0.5/", "127.0.0.5"},
        {"http://10.0.3.4/", "10.0.3.4"},
        {"http://10.1.3.4/", "10.1.3.4"},
        {"http://a.b.level.test/", "a.b.level.test"},
        {"http://b.level.test/", "b.level.test"},
    };
    for (const auto& c : cases) {
        std::string theirs;
        // A non-zero exit ends the test, because the output would then be no answer to compare
        // with.
        ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("pactester"), "-p", dir.File("test.pac"), "-u", c.Url, "-h",
                                      c.Host, "-c", "127.0.0.1"},
                                     &theirs),
                  0)
            << c.Url;
        // Trim removes the white space around the program's output, such as its line end, which
        // FindProxy's answer does not have.
        EXPECT_EQ(Text(TvxPacParser::FindProxy(UTF8Decode(c.Url), UTF8Decode(c.Host))), Text(Trim(UTF8Decode(theirs))))
            << c.Url;
    }
}

} // namespace
