#include "controls/FMX.vxLimitSize.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.SizeLimits.h"

namespace {

// The limits go to the form the object sits on, follow it to another form and leave with it.
TEST(VxLimitSize, TheLimitsGoToTheFormItSitsOnAndLeaveWithIt) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TForm first, second;
    auto* limit = new TvxLimitSize(&first);
    EXPECT_FALSE(limit->SetLimit(1000, 145, 0, 0)) << "on no form yet";
    limit->SetParent(&first);
    EXPECT_EQ(GetFormSizeLimits(first), (TFormSizeLimits{1000, 145, 0, 0}));
    EXPECT_TRUE(limit->SetLimit(700, 200, 0, 0));
    limit->SetMaxWidth(1600);
    EXPECT_EQ(GetFormSizeLimits(first), (TFormSizeLimits{700, 200, 1600, 0}));

    limit->SetParent(&second);
    EXPECT_EQ(GetFormSizeLimits(first), TFormSizeLimits{});
    EXPECT_EQ(GetFormSizeLimits(second), (TFormSizeLimits{700, 200, 1600, 0}));
    delete limit;
    EXPECT_EQ(GetFormSizeLimits(second), TFormSizeLimits{});
}

} // namespace
