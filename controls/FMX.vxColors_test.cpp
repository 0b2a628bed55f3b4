// The colour combo box: palette picks, "No Color", the swatch face, and the hue and alpha panel.
#include "controls/FMX.vxColors.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The fixture puts one combo box at (10, 10) on a 400 by 300 form and counts its three events. The
// form is the owner of the combo box, so no test deletes it.
struct VxComboColorBox : ::testing::Test {
    TForm Form;
    TvxComboColorBox* Combo = nullptr;
    int Changes = 0, DropDowns = 0, CloseUps = 0;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 400, 300);
        Form.Show();
        Combo = new TvxComboColorBox(&Form);
        Combo->SetPosition({10, 10});
        Combo->SetParent(&Form);
        Combo->OnChange = [this](TObject*) { ++Changes; };
        Combo->OnDropDown = [this](TObject*) { ++DropDowns; };
        Combo->OnCloseUp = [this](TObject*) { ++CloseUps; };
        Form.MakeScreenshot(1);
    }
    // Opens the palette with a real click rather than a call to DropDown. Form point (30, 20) is
    // (20, 10) inside the combo box, which sits at (10, 10). The returned window is the one that
    // takes the clicks on palette and panel, since the pop-up has its own coordinates.
    TCustomPopupForm& Open() {
        Form.MouseMove({}, 30, 20);
        Form.MouseDown(mbLeft, {ssLeft}, 30, 20);
        Form.MouseUp(mbLeft, {}, 30, 20);
        EXPECT_TRUE(Combo->GetDroppedDown());
        TCustomPopupForm* popup = Combo->GetPopup().GetPopupForm();
        EXPECT_NE(popup, nullptr);
        popup->MakeScreenshot(1);
        return *popup;
    }
    // A click at the centre of a child of the pop-up, in its window's coordinates.
    static void ClickOn(TCustomPopupForm& APopup, TControl& AControl, TShiftState AExtra = {}) {
        // LocalToAbsolute turns the control's own centre into window coordinates. A swatch of 12
        // by 11 is hit 6 across and 5.5 down from its corner.
        const TPointF p = AControl.LocalToAbsolute({AControl.GetWidth() / 2, AControl.GetHeight() / 2});
        APopup.MouseMove({}, p.X, p.Y);
        // Only the press carries AExtra, so passing ssDouble makes this the second press of a
        // double click; the move and the release stay plain.
        APopup.MouseDown(mbLeft, AExtra + TShiftState{ssLeft}, p.X, p.Y);
        APopup.MouseUp(mbLeft, {}, p.X, p.Y);
    }
};

TEST_F(VxComboColorBox, EveryPaletteClickReportsItsColourAndADoubleClickCloses) {
    TCustomPopupForm& popup = Open();
    EXPECT_EQ(DropDowns, 1);
    // Both sides are screen coordinates: the window's top must not lie above the bottom edge of
    // the combo box, with one unit of slack for rounding.
    EXPECT_GE(float(popup.GetTop()), Combo->LocalToScreen({0, Combo->GetHeight()}).Y - 1) << "opens below";

    struct Case {
        int Row, Column;
        TAlphaColor Color;
        float X, Y;
    };
    // The positions follow a grid that starts at (5, 28) with a step of 18 across and 17 down: row
    // 2, column 5 gives 5 + 5 * 18 = 95 and 28 + 2 * 17 = 62. The last case stands twice on
    // purpose, to show that picking the current colour again still reports.
    const Case cases[] = {
        {0, 0, 0xFF000000, 5, 28},  {1, 1, 0xFFFF6600, 23, 45},  {2, 5, 0xFF3366FF, 95, 62},
        {3, 2, 0xFFFFFF00, 41, 79}, {4, 7, 0xFFFFFFFF, 131, 96}, {4, 7, 0xFFFFFFFF, 131, 96},
    };
    int expected = 0;
    for (const Case& c : cases) {
        // Swatches are numbered row by row, so the index is the row times the column count plus
        // the column.
        TRectangle& swatch = Combo->GetSwatch(c.Row * cColorPaletteColumns + c.Column);
        EXPECT_EQ(swatch.GetBoundsRect(), TRectF(c.X, c.Y, c.X + 12, c.Y + 11)) << c.Row << "," << c.Column;
        ClickOn(popup, swatch);
        EXPECT_EQ(Combo->GetColor(), c.Color) << c.Row << "," << c.Column;
        EXPECT_EQ(Combo->GetColorBox().GetColor(), c.Color);
        // The counter goes up inside the check, once per click, so a click that reports twice or
        // not at all fails here at its own case.
        EXPECT_EQ(Changes, ++expected) << "the same colour twice reports twice";
        // A single click picks but leaves the palette open, which lets the loop reuse the same
        // window.
        EXPECT_TRUE(Combo->GetDroppedDown());
    }
    EXPECT_EQ(CloseUps, 0);
    EXPECT_TRUE(RenderFormToPNG(popup, 2, fmxtest::Artefact("vx-combocolorbox-palette.png")));

    // A double click: the first click picks, the second press closes.
    ClickOn(popup, Combo->GetSwatch(9));
    // The closing press must not pick a second time: the two clicks together add one change and
    // one close.
    ClickOn(popup, Combo->GetSwatch(9), {ssDouble});
    EXPECT_EQ(Changes, expected + 1);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(CloseUps, 1);
    EXPECT_EQ(Combo->GetColor(), 0xFFFF6600u);
    EXPECT_EQ(Combo->GetPopup().GetParent(), Combo) << "back under the combo box";
}

// Covers the pick of no colour from the click to the painted face. The box is enlarged first so
// that there are enough pixels to count.
TEST_F(VxComboColorBox, NoColorGivesZeroAndTheFaceShowsARedCrossOnTheCheckerboard) {
    Combo->SetSize(60, 40);
    Combo->SetColor(0xFF0000FF);
    // At 60 by 40 from (10, 10) the box spans 10 to 70 and 10 to 50, so pixel (40, 30) is its
    // centre.
    const auto blue = Form.MakeScreenshot(1);
    // The face: the content rectangle inset by 2.5 and moved by half a pixel, framed in black.
    EXPECT_EQ(blue->GetPixel(40, 30), 0xFF0000FFu);

    TCustomPopupForm& popup = Open();
    ClickOn(popup, Combo->GetButtonNoColor());
    EXPECT_EQ(Combo->GetColor(), TAlphaColors::Null);
    EXPECT_FALSE(Combo->GetDroppedDown());
    EXPECT_EQ(CloseUps, 1);
    // The one change comes from the button. The earlier SetColor was made by program and is not
    // counted.
    EXPECT_EQ(Changes, 1);

    const auto none = Form.MakeScreenshot(1);
    int red = 0, grey = 0, white = 0;
    // The scan stays inside the box, 46 by 32 pixels, to keep the form around it out of the
    // counts.
    for (int x = 20; x < 66; ++x)
        for (int y = 14; y < 46; ++y) {
            const TAlphaColor p = none->GetPixel(x, y);
            // Red is matched by thresholds because the slanted lines blend with the cells beneath
            // them. The grey and white cells are flat and are compared exactly.
            red += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 120 && (p & 0xFF) < 120 ? 1 : 0;
            grey += p == 0xFFD3D3D3 ? 1 : 0;
            white += p == 0xFFFFFFFF ? 1 : 0;
        }
    EXPECT_GT(red, 20) << "the cross";
    EXPECT_GT(grey, 100) << "the dark cells";
    EXPECT_GT(white, 100) << "the light cells";
    EXPECT_TRUE(RenderFormToPNG(Form, 2, fmxtest::Artefact("vx-combocolorbox-nocolor.png")));
}

TEST_F(VxComboColorBox, WithoutNoColorTheButtonIsOffButThePaletteWorks) {
    Combo->SetUseNoColor(false);
    EXPECT_FALSE(Combo->GetUseNoColor());
    TCustomPopupForm& popup = Open();
    // A colour set while the palette is open gives the click on the disabled button something to
    // leave untouched; a null colour afterwards would show that the button still worked.
    Combo->SetColor(0xFF123456);
    ClickOn(popup, Combo->GetButtonNoColor());
    EXPECT_EQ(Combo->GetColor(), 0xFF123456u);
    EXPECT_TRUE(Combo->GetDroppedDown());
    ClickOn(popup, Combo->GetSwatch(0));
    EXPECT_EQ(Combo->GetColor(), 0xFF000000u);
    // Only the swatch click counts, neither the SetColor above nor the click on the disabled
    // button.
    EXPECT_EQ(Changes, 1);
    // DropDown acts as a toggle, so this call closes the palette and the count of openings below
    // stays at 1.
    Combo->DropDown();
    EXPECT_FALSE(Combo->GetDroppedDown()) << "DropDown closes an open palette";
    EXPECT_EQ(DropDowns, 1);
}

// Follows one colour through both bars. The steps build on each other: the alpha of 0 set by the
// first is still there when the hue changes.
TEST_F(VxComboColorBox, ThePanelsBarsMakeTheColourAndReportIt) {
    // Pure red is a handy start, with hue 0, full saturation, full brightness and alpha 1, so
    // moving a single bar changes one known part of the result.
    Combo->SetColor(0xFFFF0000);
    TCustomPopupForm& popup = Open();
    TvxColorPanel& panel = Combo->GetColorPanel();
    TBitmapTrackBar& alpha = panel.GetAlphaTrack();
    TBitmapTrackBar& hue = panel.GetHueTrack();
    EXPECT_EQ(alpha.GetStyleLookup(), u"bitmaptrackbarstyle");
    EXPECT_FLOAT_EQ(alpha.GetValue(), 1);

    // The alpha bar's left end: transparent red.
    TPointF p = alpha.LocalToAbsolute({1, alpha.GetHeight() / 2});
    popup.MouseMove({}, p.X, p.Y);
    popup.MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    popup.MouseUp(mbLeft, {}, p.X, p.Y);
    // Only the alpha byte drops to 0; red survives in the colour bytes even though nothing of it
    // can be seen.
    EXPECT_EQ(Combo->GetColor(), 0x00FF0000u);
    // At least one report is asked for, as the number of steps a press on the bar takes is not
    // fixed here.
    EXPECT_GE(Changes, 1);

    // A third along the hue bar is green; the colour keeps its saturation, brightness and alpha.
    Changes = 0;
    // The hue bar maps 0 to 1 onto the full colour circle, so 1/3 is 120 degrees, which is green.
    // Moving a bar by code still counts as a change, unlike Combo->SetColor.
    hue.SetValue(1.f / 3);
    EXPECT_EQ(Combo->GetColor(), 0x0000FF00u);
    EXPECT_EQ(Changes, 1);

    Combo->SetUseAlpha(false);
    EXPECT_FALSE(alpha.GetVisible());
    // 2/3 is 240 degrees, blue. The alpha byte becomes FF although the alpha was 0 just before,
    // because alpha use is now off.
    hue.SetValue(2.f / 3);
    EXPECT_EQ(Combo->GetColor(), 0xFF0000FFu) << "without alpha the user's colours are opaque";

    // Set by program: kept exactly and not reported.
    Changes = 0;
    // The half-transparent value has to survive even with alpha use still off: the opaque rule
    // applies to colours made with the bars, not to those set by program.
    Combo->SetColor(0x80123456);
    EXPECT_EQ(Combo->GetColor(), 0x80123456u);
    EXPECT_EQ(Changes, 0);
}

// The comparison is exact, so the conversion has to round back to the same bytes, alpha included.
// Black and white test the case where a colour has no hue of its own.
TEST(VxColorConversion, HSVRoundTripsThePalette) {
    for (TAlphaColor c : cColorPalette)
        EXPECT_EQ(HSVtoRGB(RGBtoHSV(c)), c) << std::hex << c;
}

struct VxPopupWindow : fmxtest::TFormTest {};

TEST_F(VxPopupWindow, ItsWindowClosingClearsTheFocusInsideAndStillClosesThePopup) {
    fmxtest::InitGui();
    Form.SetBounds(0, 0, 300, 300);
    Form.Show();
    auto* popup = new TvxPopup(&Form);
    popup->SetParent(&Form);
    popup->SetSize(100, 60);
    auto* edit = new TvxEdit(&Form);
    edit->SetParent(popup);
    edit->SetBounds(5, 5, 80, 22);
    int exits = 0, closes = 0;
    edit->OnExit = [&](TObject*) { ++exits; };
    popup->OnClosePopup = [&](TObject*) { ++closes; };
    // The second round matters as much as the first: it opens the pop-up again after its window
    // was closed directly, so leftovers of the first close would show up in the counts.
    for (int round = 0; round < 2; ++round) {
        popup->Popup();
        TCustomPopupForm* window = popup->GetPopupForm();
        ASSERT_NE(window, nullptr);
        edit->SetFocus();
        // Focus must really be inside the pop-up's window, otherwise the exit count below would
        // prove nothing.
        ASSERT_EQ(window->GetFocused(), edit);
        // Once by the window itself, once by the pop-up: both run the window's handlers.
        if (round == 0)
            window->Close();
        else
            popup->ClosePopup();
        EXPECT_FALSE(popup->GetIsOpen()) << round;
        EXPECT_EQ(exits, round + 1) << "the edit lost its focus as the window closed";
        EXPECT_EQ(closes, round + 1);
        // After the close the edit must be a child of the pop-up again, or the next round would
        // open without it.
        EXPECT_EQ(edit->GetParent(), popup);
    }
}

} // namespace
