// Deferred calls and the forms' modal loops: plain calls wait until every modal window has closed, calls
// made for modal loops reach nested ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/vxNotificationCenter.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Offscreen.h"

namespace {

TEST(ModalNotifications, PlainCallsWaitForTheModalFormsAndModalCallsRunInsideThem) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TForm outer, inner;
    std::vector<std::string> log;
    auto note = [&](const std::string& what) { log.push_back(what + " at depth " + std::to_string(ModalLoopDepth())); };
    // Queued before the forms open; runs only after both closed.
    TvxNotificationCenter::AddNotification([&](const TValue&) { note("plain"); }, TValue(0), false);
    // Opened from a deferred call, as the program's menu commands do; closed by another one.
    TvxNotificationCenter::AddNotification(
        [&](const TValue&) {
            note("open inner");
            TvxNotificationCenter::AddNotification(
                [&](const TValue&) {
                    note("close inner");
                    inner.SetModalResult(mrOk);
                },
                TValue(0), true);
            note("inner " + std::to_string(inner.ShowModal()));
            outer.SetModalResult(mrYes);
        },
        TValue(0), true);
    note("outer " + std::to_string(outer.ShowModal()));
    ASSERT_TRUE(RunUntil([&] { return log.size() == 5; }, 5000)) << log.size();
    EXPECT_EQ(log, (std::vector<std::string>{"open inner at depth 1", "close inner at depth 2", "inner 1 at depth 1",
                                             "outer 6 at depth 0", "plain at depth 0"}));
}

} // namespace
