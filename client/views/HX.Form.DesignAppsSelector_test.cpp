// The design-application choosers over menu entries of the test's own: the list comes after the window shows, OK
// waits for a row, a double click takes the row and remembers it in the custom slot; the AutoCAD variant with no
// AutoCAD installation answers nothing, with exactly one takes and remembers it without a window.
#include "client/views/HX.Form.DesignAppsSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/logic/HX.PreferredApplication.h"
#include "client/views/Shared.Frame.CommonIconCell.h"
#include "common/Shared.Settings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

// Each test runs the real choosers against a data folder built from scratch, so the rows to expect
// are known. The remembered applications are reached through a global accessor rather than the
// fixture, so they are emptied before and after every test. Otherwise a slot filled by one test
// could satisfy or break a check in the other.
class DesignAppsChooser : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override { FreePreferredApplications(); }
    void TearDown() override {
        Form.reset();
        FreePreferredApplications();
    }
    // Menu entries in the data folder's "applications" (the data folder scope points XDG_DATA_HOME there), each
    // for a program of the test's own.
    void Install(const std::vector<std::pair<std::string, std::string>>& lApps) {
        // The system's icon themes without its menu entries.
        std::filesystem::create_directories(Dir.File("none"));
        // The second test calls Install twice, and creating a link that already exists would
        // throw, so the link is made on the first call and skipped on later ones.
        if (std::filesystem::exists("/usr/share/icons") && !std::filesystem::exists(Dir.File("none/icons")))
            std::filesystem::create_directory_symlink("/usr/share/icons", Dir.File("none/icons"));
        const std::string folder = Dir.File("data/applications");
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(Dir.File("bin"));
        for (const auto& [name, program] : lApps) {
            const std::string exec = Dir.File("bin/" + program);
            std::ofstream(exec) << "#!/bin/sh\n";
            // A file written through ofstream has no execute bit; this adds it, so that Exec names
            // a program that can be started.
            std::filesystem::permissions(exec, std::filesystem::perms::owner_all);
            // The entry's name serves both as file name and as caption. Installing another name
            // therefore adds an entry beside the earlier ones, while the same name overwrites its
            // entry.
            std::ofstream(folder + "/" + name + ".desktop")
                << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << "\n";
        }
    }
    // The events go to the form at the centre of the control, so its own hit testing has to find
    // the target. Passing ssDouble in lShift turns the press into a double click.
    void Click(TControl& lControl, TShiftState lShift = {ssLeft}) {
        const TRectF r = lControl.GetAbsoluteRect();
        const float x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
        Form->MouseMove({}, x, y);
        Form->MouseDown(mbLeft, lShift, x, y);
        Form->MouseUp(mbLeft, {}, x, y);
    }

    // Dir must stay the first member: the initialisers of Data and DataDirs call Dir.File, and
    // members are destroyed in reverse, so both scopes end while Dir still exists.
    vxtest::TempDir Dir;
    vxtest::DataFolderScope Data{Dir.File("data")};
    // This folder holds no "applications", so menu entries installed on the machine running the
    // test stay out of the list.
    vxtest::ScopedEnv DataDirs{"XDG_DATA_DIRS", Dir.File("none")};
    TvxConference Engine;
    std::unique_ptr<TFormDesignAppsSelector> Form;
};

} // namespace

TEST_F(DesignAppsChooser, TheListComesAfterTheWindowAndADoubleClickRemembersTheCustomApplication) {
    Install({{"Drafter", "drafter"}, {"Sketcher", "sketcher"}});
    Form = std::make_unique<TFormDesignAppsSelector>(nullptr, dstSetting, &Engine);
    Form->Show();
    EXPECT_TRUE(Form->ButtonOK->GetVisible());
    EXPECT_FALSE(Form->ButtonShare->GetVisible());
    EXPECT_FALSE(Form->CheckBoxConfirmation->GetVisible());
    // Checked before any waiting: a list already filled here would mean that Show itself had done
    // the work.
    EXPECT_FALSE(Form->GetPopulated());
    ASSERT_TRUE(RunUntil([&] { return Form->GetPopulated(); }, 20000));
    EXPECT_FALSE(Form->LabelContent->GetVisible());
    TvxColoredListBox& list = *Form->ListBoxInstalledApplications;
    // Each row is a cell of the program's icon and its menu name.
    std::vector<String> rows;
    for (int i = 0; i < list.GetCount(); ++i) {
        const auto* cell = dynamic_cast<const TFrameCommonIconCell*>(list.GetListItem(i)->GetTagObject());
        ASSERT_NE(cell, nullptr);
        rows.push_back(cell->GetText());
        EXPECT_EQ(cell->ImageIcon->GetBitmap().GetWidth(), 16) << "the program's icon";
        EXPECT_GT(cell->ImageIcon->GetAbsoluteRect().Width(), 0);
        EXPECT_LT(cell->ImageIcon->GetAbsoluteRect().Right, cell->LabelText->GetAbsoluteRect().Left + 1);
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<String>{u"Drafter", u"Sketcher"}));
    EXPECT_FALSE(Form->ButtonOK->GetEnabled());
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Form->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("design-apps-chooser.png")));
    // The order of the rows is not fixed, so row 1 may be either program. The checks below
    // therefore compare with this row's own cell and tag instead of a literal name.
    TListBoxItem& row = *list.GetListItem(1);
    Click(row);
    EXPECT_TRUE(Form->ButtonOK->GetEnabled());
    Click(row, {ssLeft, ssDouble});
    EXPECT_EQ(Form->GetModalResult(), mrOk);
    TPreferredApplication remembered;
    // Slot 1 must hold the choice and slot 0, the one the AutoCAD variant fills in the next test,
    // must stay empty.
    ASSERT_TRUE(PreferredApplications().TryGetRegistered(1, remembered, TIconTypes()));
    EXPECT_EQ(remembered.FCaption, dynamic_cast<const TFrameCommonIconCell*>(row.GetTagObject())->GetText());
    EXPECT_EQ(remembered.FPath, row.GetTagString());
    EXPECT_FALSE(PreferredApplications().TryGetRegistered(0, remembered, TIconTypes()));
}

TEST_F(DesignAppsChooser, TheAutoCadVariantAnswersNothingWithoutOneAndTakesTheOnlyOneAtOnce) {
    Install({{"Drafter", "drafter"}});
    String path = u"unchanged";
    Form = std::make_unique<TFormDesignAppsSelectorAEC>(nullptr, dstShare, &Engine);
    EXPECT_FALSE(Form->Execute(path));
    TPreferredApplication remembered;
    EXPECT_FALSE(PreferredApplications().TryGetRegistered(0, remembered, TIconTypes()));
    Form.reset();

    // Drafter's entry from the first Install is still in the folder, so the chooser has to pick
    // the AutoCAD entry out of two.
    Install({{"AutoCAD 2024", "acad.exe"}});
    Form = std::make_unique<TFormDesignAppsSelectorAEC>(nullptr, dstShare, &Engine);
    EXPECT_TRUE(Form->Execute(path));
    EXPECT_FALSE(Form->GetVisible()) << "no window for the only installation";
    EXPECT_EQ(path, UTF8Decode(Dir.File("bin/acad.exe")));
    ASSERT_TRUE(PreferredApplications().TryGetRegistered(0, remembered, TIconTypes()));
    EXPECT_EQ(remembered.FCaption, u"AutoCAD 2024");
}
