// The remote pointer's glow over a shared picture: a translucent disc about the hot spot, not a square that
// hides the picture behind it.
#include "client/views/HX.Form.Share.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "common/vxTestScopes.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

TEST(SharePointer, TheGlowIsARoundTranslucentDiscAndLeavesThePictureBehindItsCorners) {
    fmxtest::InitGui();
    vxtest::TempDir home;
    vxtest::DataFolderScope data{home.Path()};
    auto form = std::make_unique<TFormShare>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    form->SetBounds(0, 0, 300, 200);
    // The share's page with a picture of 250 x 150, and the pointer over it.
    form->PageShare->SetVisible(true);
    form->LayoutRotated->SetSize(250, 150);
    form->LayoutLiveSharePointer->SetVisible(true);
    form->LayoutLiveSharePointer->SetSize(32, 32);
    form->LayoutLiveSharePointer->SetPosition({100, 60});
    for (const bool down : {false, true}) {
        SCOPED_TRACE(down ? "pressed" : "up");
        form->ImageLiveSharePointerHaloDown->SetVisible(down);
        form->ImageLiveSharePointerHaloUp->SetVisible(!down);
        const std::unique_ptr<TBitmap> shot = form->MakeScreenshot(1);
        ASSERT_TRUE(shot);
        shot->SaveToFile(UTF8Decode(fmxtest::Artefact(down ? "share-pointer-down.png" : "share-pointer-up.png")));
        const TRectF glow = form->LayoutLiveSharePointerHalo->GetAbsoluteRect();
        const auto at = [&](float x, float y) { return shot->GetPixel(int(x), int(y)); };
        // What lies under the glow: the picture just beside it, the same on every row here.
        const TAlphaColor picture = at(glow.Left - 4, (glow.Top + glow.Bottom) / 2);
        // Its corners show the picture unchanged; its middle is tinted, the picture still showing through.
        for (const auto& [x, y] :
             {std::pair{glow.Left + 1, glow.Top + 1}, std::pair{glow.Right - 2, glow.Top + 1},
              std::pair{glow.Left + 1, glow.Bottom - 2}, std::pair{glow.Right - 2, glow.Bottom - 2}})
            EXPECT_EQ(at(x, y), picture) << x << "," << y;
        const TAlphaColor middle = at((glow.Left + glow.Right) / 2, (glow.Top + glow.Bottom) / 2);
        EXPECT_NE(middle, picture);
        EXPECT_GT(BlueOf(middle), 0x30) << "translucent: the picture shows through";
    }
}

} // namespace
