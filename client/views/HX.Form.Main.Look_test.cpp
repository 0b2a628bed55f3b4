// The main window as a user first sees it, at 1280 x 800 and at scale 1 and 2: its pictures, its texts and
// the places of its controls pass the layout check, and the pictures are kept for a person to look at.
#include "client/views/HX.Form.Main.h"

#include "client/views/HX.Form.Recording.h"
#include "client/views/HX.Form.Settings.h"
#include "client/views/HX.Form.ShareLiveOptions.h"
#include "common/Shared.Settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/vxTestScopes.h"
#include "platform/fmx/FMX.LayoutCheck.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

struct MainWindowLook : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    vxtest::ProgramArgumentsScope Arguments{{"hx", "/URL"}};
};

TEST_F(MainWindowLook, TheWindowPassesTheLayoutCheckAtBothScales) {
    auto form = std::make_unique<TFormMain>(nullptr);
    form->SetWindowState(wsNormal);
    form->SetClientWidth(1280);
    form->SetClientHeight(800);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(
            RenderFormToPNG(*form, float(scale), fmxtest::Artefact("hx-main-" + std::to_string(scale) + "x.png")));
        const std::vector<TLayoutProblem> problems = CheckLayout(*form);
        EXPECT_TRUE(problems.empty()) << UTF8Encode(LayoutProblemsText(problems));
    }
    form->CloseMainForm(false);
}

// Shows a dialog at its own size at both scales, keeps its pictures and answers the layout check's problems.
std::string Checked(TCommonCustomForm& lDialog, const std::string& lName) {
    lDialog.Realign();
    std::string problems;
    for (const int scale : {1, 2}) {
        EXPECT_TRUE(
            RenderFormToPNG(lDialog, float(scale), fmxtest::Artefact(lName + "-" + std::to_string(scale) + "x.png")));
        problems += UTF8Encode(LayoutProblemsText(CheckLayout(lDialog)));
    }
    return problems;
}

TEST_F(MainWindowLook, TheDialogsOfTheWindowPassTheLayoutCheck) {
    auto form = std::make_unique<TFormMain>(nullptr);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    {
        TFormSettings settings(nullptr);
        for (int kind = 0; kind <= int(stkConnection); ++kind) {
            if (!settings.PageItem(TSettingsTabKind(kind))) continue;
            settings.SelectPage(TSettingsTabKind(kind));
            EXPECT_EQ(Checked(settings, "hx-settings-" + std::to_string(kind)), "") << kind;
        }
    }
    {
        TFormRecord record(nullptr);
        record.UpdateControls();
        EXPECT_EQ(Checked(record, "hx-record"), "");
    }
    {
        TFormShareLiveOptions options(nullptr);
        options.Initialize(GetHXSettings());
        EXPECT_FALSE(options.HasOptions()) << "none of its options applies to this desktop";
        EXPECT_EQ(Checked(options, "hx-live-share-options"), "");
    }
    form->CloseMainForm(false);
}

} // namespace
