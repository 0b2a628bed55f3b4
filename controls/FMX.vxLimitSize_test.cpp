#include "controls/FMX.vxLimitSize.h"

#include <gtest/gtest.h>

#include "controls/FMX.vxLimitSize.Linux.h"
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

// One limiter holds a window at a time; hooking the same one again unhooks and hooks it; unhooked, the
// window has no limits until it is hooked again.
TEST(VxLimitSize, AWindowIsHookedByOneLimiterAtATime) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TForm form;
    TvxLimitSizeLinux a, b;
    EXPECT_FALSE(a.SetHandleEvent(nullptr));
    EXPECT_TRUE(a.SetLimit(&form, 1000, 145, -1, 0));
    EXPECT_EQ(GetFormSizeLimits(form), (TFormSizeLimits{1000, 145, 0, 0})) << "0 or less is no limit";
    EXPECT_TRUE(a.SetHandleEvent(&form));
    EXPECT_FALSE(b.SetLimit(&form, 10, 10, 0, 0)) << "held by the other";
    EXPECT_EQ(GetFormSizeLimits(form), (TFormSizeLimits{1000, 145, 0, 0}));
    b.RemoveHandleEvent();
    EXPECT_EQ(GetFormSizeLimits(form), (TFormSizeLimits{1000, 145, 0, 0})) << "b never held it";
    a.RemoveHandleEvent();
    EXPECT_EQ(GetFormSizeLimits(form), TFormSizeLimits{});
    EXPECT_TRUE(b.SetHandleEvent(&form));
    EXPECT_EQ(GetFormSizeLimits(form), (TFormSizeLimits{10, 10, 0, 0}));
}

// The main form unhooks before its window is recreated and hooks the new one; without a platform
// limiter the object only keeps its values.
TEST(VxLimitSize, UnhookAndHookAgainAndNoPlatformService) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TForm form;
    auto* limit = new TvxLimitSize(&form);
    limit->SetParent(&form);
    limit->SetLimit(700, 200, 0, 0);
    limit->RemoveHandleEvent();
    EXPECT_EQ(GetFormSizeLimits(form), TFormSizeLimits{});
    EXPECT_FALSE(limit->SetHandleEvent(nullptr));
    EXPECT_TRUE(limit->SetHandleEvent(&form));
    EXPECT_EQ(GetFormSizeLimits(form), (TFormSizeLimits{700, 200, 0, 0}));
    delete limit;

    const auto platform = LimitSizeFactoryService();
    SetLimitSizeFactoryService(nullptr);
    {
        TvxLimitSize bare;
        bare.SetParent(&form);
        EXPECT_FALSE(bare.SetLimit(700, 200, 0, 0));
        EXPECT_EQ(bare.GetMinWidth(), 700);
        EXPECT_EQ(GetFormSizeLimits(form), TFormSizeLimits{});
        bare.SetParent(nullptr);
    }
    SetLimitSizeFactoryService(platform);
}

} // namespace
