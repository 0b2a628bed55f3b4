/*
 * Tests the HTML conversion directly and the mail hand-off through a changed PATH, since SendEMail
 * looks up xdg-email there. One test offers an empty directory, the other a shell script that
 * records its arguments in a file, so no real mail program is started.
 */
#include "common/vxCommonEMail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// PATH for one test, restored at the end of the scope.
class TPathScope {
  public:
    // getenv may return null, from which no std::string can be built. The old value is copied
    // before setenv replaces it.
    explicit TPathScope(const std::string& lPath) : FOld(getenv("PATH") ? getenv("PATH") : "") {
        setenv("PATH", lPath.c_str(), 1);
    }
    ~TPathScope() { setenv("PATH", FOld.c_str(), 1); }

  private:
    std::string FOld;
};

TEST(EMail, HtmlBecomesPlainText) {
    struct {
        const char16_t* Html;
        const char* Text;
    } cases[] = {
        {u"<p>Tom &amp; Jerry</p>\r\n<b>join</b>", "Tom & Jerryjoin"}, // line breaks vanish with the tags
        {u"a  \t<br>b", "ab"},
        {u"&lt;tag&gt; &quot;q&quot; &apos;s&apos;&nbsp;end", "<tag> \"q\" 's' end"},
        {u"&amp;lt;&amp;nbsp;", "&lt;&nbsp;"}, // each reference decoded once
        {u"caf&eacute; &#233;&#x20AC;", "caf\u00E9 \u00E9\u20AC"},
        {u"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8Encode(HtmlToPlainText(c.Html)), c.Text) << UTF8Encode(c.Html);
}

TEST(EMail, WithoutMailProgramTheCallFails) {
    vxtest::TempDir empty;
    TPathScope path(empty.Path());
    String error;
    EXPECT_FALSE(SendEMail(u"Invitation", u"Join us", 0, error));
    EXPECT_EQ(UTF8Encode(error), "Cannot launch email client");
}

TEST(EMail, SubjectAndBodyReachTheMailProgramAsArguments) {
    vxtest::TempDir dir;
    const std::string script = dir.File("xdg-email");
    const std::string log = dir.File("args.txt");
    // Written under a temporary name and then renamed, so the polling test never sees a
    // half-written log.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << log << ".tmp && mv " << log << ".tmp " << log
                          << "\n";
    chmod(script.c_str(), 0700);
    // The script's directory comes first to win over an installed xdg-email; the others supply mv.
    TPathScope path(dir.Path() + ":/usr/bin:/bin");
    String error;
    ASSERT_TRUE(SendEMail(u"Meeting $(touch pwned); `id`", u"<p>Tom &amp; Jerry</p>", 1, error)) << UTF8Encode(error);
    // The launch does not wait for the program, so the log may appear after SendEMail returns.
    ASSERT_TRUE(RunUntil([&] { return !vxtest::ReadFileBytes(log).empty(); }, 20000));
    EXPECT_EQ(vxtest::ReadFileBytes(log), "--utf8\n--subject\nMeeting $(touch pwned); `id`\n--body\nTom & Jerry\n");
    EXPECT_FALSE(FileExists(UTF8Decode(dir.File("pwned"))));
}

} // namespace
