// The application chooser on a private X screen with a window manager, two running programs (xlogo, xclock) and
// menu entries of its own: tiles for the running windows, the installed list when the check box is unticked,
// and OK only once something is chosen. Driven by mouse events given to the dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <tuple>

#include "client/views/HX.Form.ShareApplication.h"
#include "client/views/Shared.Frame.CommonIconCell.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "conference/vxConference.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

class ShareApplicationChooser : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        for (const char* p : {"Xvfb", "openbox", "xlogo", "xclock"})
            if (vxtest::FindProgram(p).empty()) {
                if (vxtest::UnderCI()) FAIL() << "missing test peer: " << p;
                GTEST_SKIP() << "missing test peer: " << p;
            }
        ASSERT_TRUE(X.Start("1024x768x24", 170)) << X.Log();
        ASSERT_TRUE(X.StartWindowManager()) << X.Log() << vxtest::ReadFileBytes(Dir.File("openbox.log"));
        DataHome.emplace("XDG_DATA_HOME", Dir.File("apps"));
        DataDirs.emplace("XDG_DATA_DIRS", Dir.File("none"));
        std::filesystem::create_directories(Dir.File("apps/applications"));
        // One entry names an icon of the theme, the other none.
        for (const auto& [file, name, icon] : {std::tuple{"logo.desktop", "Logo Viewer", "utilities-terminal"},
                                               std::tuple{"clock.desktop", "Wall Clock", ""}})
            std::ofstream(Dir.File(std::string("apps/applications/") + file))
                << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << vxtest::FindProgram("xlogo")
                << "\nIcon=" << icon << "\n";
        ASSERT_TRUE(Logo.Start({vxtest::FindProgram("xlogo")}, Dir.File("xlogo.log")));
        ASSERT_TRUE(Clock.Start({vxtest::FindProgram("xclock")}, Dir.File("xclock.log")));
    }
    void TearDown() override { Form.reset(); }
    std::vector<String> Captions() {
        std::vector<String> out;
        for (int32_t i = 0, n = Engine.GetRunningApplications(); i < n; ++i)
            out.push_back(Engine.GetRunningApplicationCaption(i));
        return out;
    }
    void Click(TControl& lControl, TShiftState lShift = {ssLeft}) {
        const TRectF r = lControl.GetAbsoluteRect();
        const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
        Form->MouseMove({}, x, y);
        Form->MouseDown(mbLeft, lShift, x, y);
        Form->MouseUp(mbLeft, {}, x, y);
    }
    bool Has(const std::vector<String>& lList, const String& lText) {
        return std::find(lList.begin(), lList.end(), lText) != lList.end();
    }

    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    // Set once the window manager runs (it finds its theme through them).
    std::optional<vxtest::ScopedEnv> DataHome, DataDirs;
    vxtest::ChildProcess Logo, Clock;
    TvxConference Engine;
    std::unique_ptr<TFormShareApplication> Form;
};

} // namespace

TEST_F(ShareApplicationChooser, RunningWindowsAreTilesAndInstalledApplicationsAListAndOKWaitsForAChoice) {
    ASSERT_TRUE(RunUntil([&] { return Has(Captions(), u"xlogo") && Has(Captions(), u"xclock"); }, 20000))
        << testing::PrintToString(Captions());
    Form = std::make_unique<TFormShareApplication>(nullptr, &Engine);
    Form->Show();
    TvxButton& ok = Form->FrameFooter->GetButtonOK();
    EXPECT_EQ(ok.GetText(), u"Share");
    // The list comes after the dialog shows.
    EXPECT_FALSE(Form->GetInitialized());
    ASSERT_TRUE(RunUntil([&] { return Form->GetInitialized(); }, 20000));
    std::vector<String> tiles;
    for (const auto& a : Form->GetApplications())
        tiles.push_back(a->GetCaption());
    EXPECT_TRUE(Has(tiles, u"xlogo") && Has(tiles, u"xclock")) << testing::PrintToString(tiles);
    EXPECT_FALSE(ok.GetEnabled());
    EXPECT_TRUE(Form->ScrollBoxRunningApplications->GetVisible());
    // Tiles side by side, 190 high.
    TApplicationInfo& first = *Form->GetApplications()[0];
    ASSERT_NE(first.GetPaintBox(), nullptr);
    EXPECT_EQ(first.GetPaintBox()->GetHeight(), 190);
    EXPECT_GE(first.GetPaintBox()->GetWidth(), 160);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    const std::unique_ptr<TBitmap> shot = Form->MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("share-application-running.png")));
    // Each tile shows its window's picture: the dark strokes of the logo and of the clock's face, in the
    // window's proportions.
    for (const auto& a : Form->GetApplications()) {
        if (a->GetCaption() != u"xlogo" && a->GetCaption() != u"xclock") continue;
        SCOPED_TRACE(UTF8Encode(a->GetCaption()));
        const TXWindowPicture* picture = a->GetThumbnail();
        ASSERT_NE(picture, nullptr);
        TRect window;
        ASSERT_TRUE(XVisibleWindowRect(uint32_t(Engine.GetRunningApplicationHandle(a->GetIndex())), window));
        EXPECT_EQ(picture->Width, window.Width());
        EXPECT_EQ(picture->Height, window.Height());
        const TRect at = a->GetThumbBounds();
        EXPECT_EQ(std::max(at.Width(), at.Height()), 120);
        int dark = 0;
        for (int y = at.Top; y < at.Bottom; ++y)
            for (int x = at.Left; x < at.Right; ++x)
                dark += RedOf(shot->GetPixel(x, y)) < 80;
        EXPECT_GT(dark, 40);
    }
    Click(*first.GetPaintBox());
    EXPECT_EQ(Form->GetSelectedApplication(), &first);
    EXPECT_TRUE(first.GetSelected());
    EXPECT_TRUE(ok.GetEnabled());

    // Unticked: Refresh off, the installed applications listed, nothing chosen.
    Click(*Form->CheckBoxRunningOnly);
    EXPECT_FALSE(Form->CheckBoxRunningOnly->GetIsChecked());
    EXPECT_FALSE(Form->ButtonRefresh->GetEnabled());
    EXPECT_TRUE(Form->ListBoxInstalledApplications->GetVisible());
    EXPECT_FALSE(Form->ScrollBoxRunningApplications->GetVisible());
    EXPECT_FALSE(ok.GetEnabled());
    TListBox& list = *Form->ListBoxInstalledApplications;
    std::vector<String> rows;
    const TBitmap *namedIcon = nullptr, *plainIcon = nullptr;
    for (int i = 0; i < list.GetCount(); ++i) {
        const auto* cell = dynamic_cast<const TFrameCommonIconCell*>(list.GetListItem(i)->GetTagObject());
        ASSERT_NE(cell, nullptr);
        rows.push_back(cell->GetText());
        // Every row shows an icon; the entry's own where it names one, else the theme's program icon.
        EXPECT_FALSE(cell->ImageIcon->GetBitmap().IsEmpty()) << UTF8Encode(cell->GetText());
        if (cell->GetText() == u"Logo Viewer") namedIcon = &cell->ImageIcon->GetBitmap();
        if (cell->GetText() == u"Wall Clock") plainIcon = &cell->ImageIcon->GetBitmap();
    }
    EXPECT_TRUE(Has(rows, u"Logo Viewer") && Has(rows, u"Wall Clock")) << testing::PrintToString(rows);
    ASSERT_TRUE(namedIcon && plainIcon);
    bool same = namedIcon->GetWidth() == plainIcon->GetWidth() && namedIcon->GetHeight() == plainIcon->GetHeight();
    for (int y = 0; same && y < namedIcon->GetHeight(); ++y)
        for (int x = 0; same && x < namedIcon->GetWidth(); ++x)
            same = namedIcon->GetPixel(x, y) == plainIcon->GetPixel(x, y);
    EXPECT_FALSE(same) << "the entry's own icon is not the generic one";
    Form->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("share-application-installed.png")));
    // A double click on a row chooses it and ends the dialog with OK.
    TListBoxItem& row = *list.GetListItem(0);
    Click(row);
    EXPECT_TRUE(ok.GetEnabled());
    Click(row, {ssLeft, ssDouble});
    ASSERT_NE(Form->GetSelectedApplication(), nullptr);
    EXPECT_EQ(Form->GetSelectedApplication()->GetCaption(),
              dynamic_cast<const TFrameCommonIconCell*>(row.GetTagObject())->GetText());
    EXPECT_EQ(Form->GetModalResult(), mrOk);
}
