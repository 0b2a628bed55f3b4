// The control builder: the depth it is given lands on the side the alignment leaves free, and a control
// without a name stays unnamed.
#include "platform/fmx/FMX.Build.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/rtl/SysUtils.h"

TEST(ControlBuilder, TheGivenDepthIsTheWidthAtASideAndTheHeightElsewhere) {
    TForm form(nullptr);
    auto* parent = Make<TLayout>(&form, &form, u"Parent", TAlignLayout::None, 400, 300);
    struct TCase {
        TAlignLayout Align;
        bool Width; // the depth sets the width, not the height
    } const cases[] = {
        {TAlignLayout::Left, true},      {TAlignLayout::Right, true},   {TAlignLayout::MostLeft, true},
        {TAlignLayout::MostRight, true}, {TAlignLayout::Top, false},    {TAlignLayout::Bottom, false},
        {TAlignLayout::None, false},     {TAlignLayout::Center, false}, {TAlignLayout::VertCenter, false}};
    for (const TCase& c : cases) {
        const String name = u"Box" + IntToStr(int(c.Align));
        auto* box = Make<TLayout>(&form, parent, name.c_str(), c.Align, 37);
        EXPECT_EQ(box->GetName(), name);
        EXPECT_EQ(box->GetAlign(), c.Align);
        EXPECT_EQ(box->GetParent(), parent);
        EXPECT_EQ(c.Width ? box->GetWidth() : box->GetHeight(), 37) << int(c.Align);
        EXPECT_NE(c.Width ? box->GetHeight() : box->GetWidth(), 37) << int(c.Align);
    }
    // No depth leaves the control's own size.
    const TLayout plain(nullptr);
    auto* kept = Make<TLayout>(&form, parent, u"Kept", TAlignLayout::None);
    EXPECT_EQ(kept->GetWidth(), plain.GetWidth());
    EXPECT_EQ(kept->GetHeight(), plain.GetHeight());
}

TEST(ControlBuilder, AnEmptyOrMissingNameLeavesTheControlUnnamed) {
    TForm form(nullptr);
    EXPECT_EQ(Make<TLayout>(&form, &form, nullptr)->GetName(), u"");
    EXPECT_EQ(Make<TLayout>(&form, &form, u"", TAlignLayout::Top, 10)->GetName(), u"");
}
