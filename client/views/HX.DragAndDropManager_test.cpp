// Dragging registered controls with synthesised input on the animation clock: the start threshold, the
// snapshot and its ring, the drop with and without the slide back, and a control removed mid-drag.
#include "client/views/HX.DragAndDropManager.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

// The form stands at (100, 100) on the screen, so a point given to a handler is the form point
// plus 100: the tile's corner (20, 30) is logged as 120,130. The handlers write to Log in the
// order they are called, and Now replaces real time, so a test moves the animation clock by hand.
struct DragAndDrop : fmxtest::TFormTest {
    double Now = 10;
    TvxDragAndDropManager Manager;
    fmxtest::TBox* Tile = nullptr;
    fmxtest::TBox* Other = nullptr;
    std::vector<std::string> Log;
    bool ReturnAnimation = false;
    void SetUp() override {
        fmxtest::InitGui();
        SetAnimationClock([this] { return Now; });
        Form.SetBounds(100, 100, 400, 300);
        Tile = new fmxtest::TBox(&Form, u"Tile", {20, 30, 120, 90}, TAlphaColors::Blue);
        Other = new fmxtest::TBox(&Form, u"Other", {200, 30, 300, 90});
        // A dragged tile keeps the mouse while it leaves it, as the video tiles do.
        Tile->SetAutoCapture(true);
        Manager.AddControl(Tile);
        Manager.AddControl(Other);
        Manager.OnDragStart = [this](TObject*, TControl*, const TRectF& r, const TPointF& p) {
            Log.push_back("start " + Str(r) + " at " + Str(p));
        };
        Manager.OnDrag = [this](TObject*, TControl*, const TRectF&, const TPointF& p) {
            Log.push_back("drag " + Str(p));
        };
        Manager.OnDragEnd = [this](TObject*, TControl*, const TRectF& r, const TPointF&, bool& lReturn) {
            Log.push_back("end " + Str(r));
            lReturn = ReturnAnimation;
        };
    }
    // Tile is unregistered here even when a test has done so already, so a second RemoveControl
    // must be harmless. The clock function captures the fixture and has to be taken out before the
    // fixture is destroyed.
    void TearDown() override {
        Manager.RemoveControl(Tile);
        Manager.RemoveControl(Other);
        SetAnimationClock(nullptr);
        ProcessMessages();
    }
    static std::string Str(const TPointF& p) { return std::to_string(int(p.X)) + "," + std::to_string(int(p.Y)); }
    static std::string Str(const TRectF& r) { return Str(r.TopLeft()) + " " + Str(r.BottomRight()); }
    void Press(float X, float Y) {
        Form.MouseMove({}, X, Y);
        Form.MouseDown(mbLeft, {ssLeft}, X, Y);
    }
};

TEST_F(DragAndDrop, StartsPastTenPixelsOnlyOnThePressedControl) {
    Press(30, 40); // the tile's (10, 10)
    Form.MouseMove({ssLeft}, 40, 40);
    EXPECT_EQ(Manager.GetDraggedForm(), nullptr) << "exactly 10 pixels";
    // The distance is the straight line from the press: the root of 36 + 64. Adding both axes
    // would give 14 and start the drag here.
    Form.MouseMove({ssLeft}, 36, 48);
    EXPECT_EQ(Manager.GetDraggedForm(), nullptr) << "6, 8: 10 again";
    Form.MouseMove({ssLeft}, 40.01f, 40);
    ASSERT_NE(Manager.GetDraggedForm(), nullptr) << "10.01 pixels";
    EXPECT_EQ(Manager.GetDragedControl(), Tile);
    EXPECT_EQ(Log, (std::vector<std::string>{"start 120,130 220,190 at 140,140", "drag 140,140"}));
    // The press was 10 right of and 10 below the tile's corner, so with the mouse at 140,140 the
    // snapshot's corner is at 130,130.
    EXPECT_EQ(Manager.GetDraggedForm()->GetBounds(), (TRect{130, 130, 230, 190})) << "keeps the press offset";
    Form.MouseUp(mbLeft, {}, 40, 40);
    EXPECT_EQ(Manager.GetDraggedForm(), nullptr);

    Log.clear();
    Press(30, 40);
    Form.MouseUp(mbLeft, {}, 30, 40);
    // The button is up again, so the old press point (30, 40) must no longer count, however far
    // the mouse goes.
    Form.MouseMove({}, 260, 60);
    Form.MouseMove({}, 280, 80);
    EXPECT_EQ(Manager.GetDraggedForm(), nullptr) << "a move over another control never starts a drag";
    EXPECT_TRUE(Log.empty());
}

TEST_F(DragAndDrop, TheSnapshotIsTheControlWithARingAroundOrOverIt) {
    Manager.SetFrameSizeOnDrag(3);
    Manager.SetFrameColorOnDrag(TAlphaColors::Red);
    Manager.SetOpacityOnDrag(0.5f);
    for (bool over : {false, true}) {
        Manager.SetUseOverwrappedFrame(over);
        Press(30, 40);
        Form.MouseMove({ssLeft}, 60, 70);
        TwControlImageForm* shot = Manager.GetDraggedForm();
        ASSERT_NE(shot, nullptr);
        // The tile is 100 by 60. A ring of 3 outside it adds 3 on each side, while a ring drawn
        // over it leaves the size alone.
        EXPECT_EQ(shot->GetWidth(), over ? 100 : 106);
        EXPECT_EQ(shot->GetHeight(), over ? 60 : 66);
        auto picture = shot->MakeScreenshot(1);
        // Column 1 lies within the ring of 3 in both modes. Full red there shows that the opacity
        // of 0.5 does not reach the ring.
        EXPECT_EQ(picture->GetPixel(1, 30), TAlphaColors::Red);
        EXPECT_NEAR(int(picture->GetPixel(50, 30) >> 24), 128, 1) << "the control at half opacity";
        Form.MouseUp(mbLeft, {}, 60, 70);
    }
}

TEST_F(DragAndDrop, ADropSlidesBackInATenthOfASecondOrVanishesAtOnce) {
    for (bool back : {false, true}) {
        ReturnAnimation = back;
        Log.clear();
        Press(30, 40);
        Now = 10;
        Form.MouseMove({ssLeft}, 230, 140);
        Form.MouseUp(mbLeft, {}, 230, 140);
        // The mouse went 200 right and 100 down, and the tile's screen rectangle 120,130 220,190
        // moves with it.
        EXPECT_EQ(Log.back(), "end 320,230 420,290");
        EXPECT_EQ(Manager.GetDraggedForm(), nullptr);
        TwControlImageForm* animated = Manager.GetAnimatedDragedForm();
        if (!back) {
            EXPECT_EQ(animated, nullptr) << "closed and released";
            continue;
        }
        ASSERT_NE(animated, nullptr);
        // Half of the 0.1 seconds: the corner is midway between 320,230 and the tile's 120,130.
        Now = 10.05;
        TAnimation::ProcessAnimations();
        EXPECT_EQ(animated->GetBounds(), (TRect{220, 180, 320, 240})) << "halfway back to the tile";
        Now = 10.11;
        TAnimation::ProcessAnimations();
        EXPECT_EQ(Manager.GetAnimatedDragedForm(), nullptr);
    }
}

TEST_F(DragAndDrop, RemovingTheDraggedControlEndsTheDragWithoutOnDragEnd) {
    Press(30, 40);
    Form.MouseMove({ssLeft}, 60, 70);
    ASSERT_NE(Manager.GetDraggedForm(), nullptr);
    // The button is still down, so the removal itself has to close the snapshot and unhook the
    // control; the later MouseUp finds nothing to end.
    Manager.RemoveControl(Tile);
    EXPECT_EQ(Manager.GetDraggedForm(), nullptr);
    EXPECT_EQ(Manager.GetDragedControl(), nullptr);
    EXPECT_FALSE(Tile->OnMouseDown);
    Form.MouseUp(mbLeft, {}, 60, 70);
    EXPECT_EQ(Log.size(), 2u) << "start and one drag, no end";
}

} // namespace
