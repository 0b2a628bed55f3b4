#include "platform/win/DesktopEntries.h"

#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"

TEST(DesktopEntries, ExecLosesItsFieldCodes) {
    const struct {
        const char16_t* Exec;
        std::vector<String> Args;
    } cases[] = {
        {u"gimp %U", {u"gimp"}},
        {u"\"/opt/My App/run\" \"a b\" %f %i %c", {u"/opt/My App/run", u"a b"}},
        {u"prog \"\" x", {u"prog", u"", u"x"}},
        {u"sh -c \"echo 100%%\" 50%%", {u"sh", u"-c", u"echo 100%", u"50%"}},
        {u"prog --file=%f --name %c", {u"prog", u"--file=", u"--name"}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArguments(c.Exec), c.Args) << UTF8Encode(c.Exec);
}
