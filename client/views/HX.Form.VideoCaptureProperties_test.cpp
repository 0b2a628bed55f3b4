// The camera controls dialog on a stand-in camera (this machine has no video4linux device): a row for each
// control, changes reach the camera from the mouse and the keys, a control that another one switches follows
// it, and a refusal is shown.
#include "client/views/HX.Form.VideoCaptureProperties.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The ids start at 1 and follow the order in which the camera adds its controls, so row 0 is
// cBrightness and row 5 is cFocusAuto.
enum : uint32_t { cBrightness = 1, cWhiteBalanceAuto, cWhiteBalance, cPowerLine, cDoWhiteBalance, cFocusAuto };

// The camera: the manual white balance can change only while the automatic one is off; 60 Hz is refused.
struct TCamera : ICaptureControls {
    std::vector<TCaptureControlInfo> Controls;
    // Every request is recorded here, the refused ones too, so the tests can see what the dialog
    // sent and not only what the camera took.
    std::vector<std::pair<uint32_t, int32_t>> Sets;
    TCamera() {
        using K = TCaptureControlInfo;
        // The returned pointer goes into the vector and may dangle after the next add, so the
        // callers below use it at once.
        auto add = [&](uint32_t id, const char16_t* name, K::TKind kind, int32_t min, int32_t max, int32_t step,
                       int32_t value) {
            TCaptureControlInfo c;
            c.Id = id;
            c.Name = name;
            c.Kind = kind;
            c.Minimum = min;
            c.Maximum = max;
            c.Step = step;
            c.Value = value;
            Controls.push_back(c);
            return &Controls.back();
        };
        add(cBrightness, u"Brightness", K::ckInteger, -64, 64, 4, 8);
        add(cWhiteBalanceAuto, u"White Balance, Auto", K::ckBoolean, 0, 1, 1, 1);
        add(cWhiteBalance, u"White Balance", K::ckInteger, 2800, 6500, 10, 4600);
        add(cPowerLine, u"Power Line Frequency", K::ckMenu, 0, 2, 1, 1)->MenuItems = {
            {0, u"Disabled"}, {1, u"50 Hz"}, {2, u"60 Hz"}};
        add(cDoWhiteBalance, u"Do White Balance", K::ckButton, 0, 0, 0, 0);
        add(cFocusAuto, u"Focus, Auto", K::ckBoolean, 0, 1, 1, 1)->ReadOnly = true;
        // Automatic white balance starts at 1, so this call makes the manual one inactive before
        // the dialog first reads the list.
        Follow();
    }
    void Follow() { Find(cWhiteBalance).Inactive = Find(cWhiteBalanceAuto).Value != 0; }
    // Throws for an unknown id, so a wrong id in a test fails loudly instead of changing another
    // control.
    TCaptureControlInfo& Find(uint32_t lId) {
        for (auto& c : Controls)
            if (c.Id == lId) return c;
        throw std::out_of_range("control");
    }
    std::vector<TCaptureControlInfo> GetControls() override { return Controls; }
    // The request is noted before the refusal, and a refused one leaves the value alone. That is
    // what lets the test tell a rejected choice from one that was never sent.
    bool SetControl(uint32_t lId, int32_t lValue, String& lError) override {
        Sets.emplace_back(lId, lValue);
        if (lId == cPowerLine && lValue == 2) {
            lError = u"The value is out of the control's range.";
            return false;
        }
        Find(lId).Value = lValue;
        Follow();
        return true;
    }
};

// Goes through the form's mouse events, so hit testing and focus take part as for a user. A
// negative lX means the middle of the control; the point is turned from the control's coordinates
// into the form's by way of the screen.
void Click(TControl& lControl, float lX = -1) {
    TCommonCustomForm* form = FormOfObject(&lControl);
    ASSERT_NE(form, nullptr);
    const TPointF p =
        form->ScreenToClient(lControl.LocalToScreen({lX < 0 ? lControl.GetWidth() / 2 : lX, lControl.GetHeight() / 2}));
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

void Key(TCommonCustomForm& lForm, Word lKey) {
    Char ch = 0;
    // The key is copied first because KeyDown may clear the variable it is given once the key is
    // handled.
    Word up = lKey;
    lForm.KeyDown(lKey, ch, {});
    lForm.KeyUp(up, ch, {});
}

// The steps build on each other: each one starts from the focus and the camera state that the one
// before left.
TEST(VideoCaptureProperties, EachControlChangesTheCameraAndTheRowsFollowIt) {
    fmxtest::InitGui();
    TCamera camera;
    TFormVideoCaptureProperties dialog(nullptr, camera, u"USB Camera");
    dialog.Show();
    // The layout has to be done before positions are compared and clicks are aimed at controls.
    dialog.Realign();
    EXPECT_EQ(dialog.GetCaption(), u"USB Camera Properties");
    const auto& rows = dialog.GetRows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_FALSE(dialog.LabelNoControls->GetVisible());
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        EXPECT_LT(rows[i].Caption->GetAbsoluteRect().Top, rows[i + 1].Caption->GetAbsoluteRect().Top) << i;
    auto* brightness = dynamic_cast<TTrackBar*>(rows[0].Editor);
    auto* automatic = dynamic_cast<TCheckBox*>(rows[1].Editor);
    auto* balance = dynamic_cast<TTrackBar*>(rows[2].Editor);
    auto* power = dynamic_cast<TComboBox*>(rows[3].Editor);
    auto* button = dynamic_cast<TButton*>(rows[4].Editor);
    ASSERT_TRUE(brightness && automatic && balance && power && button);
    EXPECT_EQ(brightness->GetValue(), 8);
    EXPECT_EQ(rows[0].Value->GetText(), u"8");
    EXPECT_TRUE(automatic->GetIsChecked());
    EXPECT_FALSE(balance->GetEnabled()) << "the automatic white balance is on";
    EXPECT_LT(rows[2].Line->GetOpacity(), 1) << "and it looks so";
    EXPECT_EQ(power->GetItemIndex(), 1);
    EXPECT_FALSE(rows[5].Editor->GetEnabled()) << "read-only";
    // Filling the editors fires their change handlers, so an empty record shows that FShowing held
    // them back.
    EXPECT_TRUE(camera.Sets.empty()) << "showing the camera's values sets nothing";
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(RenderFormToPNG(dialog, 1, std::string(VX_FMX_ARTEFACTS) + "/video-capture-properties.png"));

    // A key step on the slider: one step of the control.
    const TRectF thumb = brightness->GetThumbRect();
    // A click on the middle of the thumb gives the slider the focus. Whatever it may have sent is
    // cleared, so the record then holds only the key's change: 8 plus the step of 4 is 12.
    Click(*brightness, (thumb.Left + thumb.Right) / 2);
    camera.Sets.clear();
    Key(dialog, vkRight);
    ASSERT_FALSE(camera.Sets.empty());
    EXPECT_EQ(camera.Sets.back(), std::make_pair(uint32_t(cBrightness), 12));
    EXPECT_EQ(rows[0].Value->GetText(), u"12");

    // The automatic white balance off: the manual one can change now.
    Click(*automatic, 8);
    EXPECT_EQ(camera.Sets.back(), std::make_pair(uint32_t(cWhiteBalanceAuto), 0));
    // The row was not touched itself: the camera cleared its inactive flag, and ReadBack carried
    // that over to the editor and the opacity.
    EXPECT_TRUE(balance->GetEnabled());
    EXPECT_EQ(rows[2].Line->GetOpacity(), 1);

    Click(*button);
    EXPECT_EQ(camera.Sets.back(), std::make_pair(uint32_t(cDoWhiteBalance), 0));

    // A choice the camera refuses: the reason shows and the list keeps the camera's value. The list is chosen
    // from by the keys, as a user who clicked into it and closed it again.
    Click(*power);
    // Escape closes the opened list but leaves the focus on it, so the next keys change the choice
    // directly.
    Key(dialog, vkEscape);
    ASSERT_TRUE(power->GetIsFocused());
    // Down moves from 50 Hz to 60 Hz, value 2, which the camera refuses; the read-back puts the
    // list at index 1 again.
    Key(dialog, vkDown);
    EXPECT_EQ(camera.Sets.back(), std::make_pair(uint32_t(cPowerLine), 2));
    EXPECT_EQ(dialog.LabelError->GetText(), u"Power Line Frequency: The value is out of the control's range.");
    EXPECT_EQ(power->GetItemIndex(), 1);
    // Home picks the first item, value 0. The camera takes it, and the accepted change also clears
    // the earlier error.
    Key(dialog, vkHome);
    EXPECT_EQ(dialog.LabelError->GetText(), u"");
    EXPECT_EQ(camera.Find(cPowerLine).Value, 0);

    Click(*dialog.ButtonClose);
    EXPECT_EQ(dialog.GetModalResult(), mrOk);
}

TEST(VideoCaptureProperties, ACameraWithoutControlsSaysSo) {
    fmxtest::InitGui();
    // SetControl has to be defined for the type to be complete, but without rows no editor can
    // call it.
    struct TNone : ICaptureControls {
        std::vector<TCaptureControlInfo> GetControls() override { return {}; }
        bool SetControl(uint32_t, int32_t, String&) override { return false; }
    } none;
    TFormVideoCaptureProperties dialog(nullptr, none, u"Video file (clip.mkv)");
    EXPECT_TRUE(dialog.GetRows().empty());
    EXPECT_TRUE(dialog.LabelNoControls->GetVisible());
}

} // namespace
