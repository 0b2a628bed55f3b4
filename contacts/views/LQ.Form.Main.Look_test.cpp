// The contact-list program's main window of a signed-in account at 1280 x 800 and at scale 1 and 2: it passes
// the layout check, and its pictures are kept for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>

#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "platform/fmx/FMX.LayoutCheck.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

class LQMainLook : public ::testing::Test, protected lqviewstest::TSignedInAccount {
  protected:
    void SetUp() override {
        SignIn();
        ASSERT_TRUE(GetActiveSettingsDao()->HasActiveSetting());
        Logic.SetConnectedForTests(true);
    }
    void TearDown() override {
        Logic.SetConnectedForTests(false);
        SignOut();
    }
};

TEST_F(LQMainLook, TheSignedInWindowPassesTheLayoutCheckAtBothScales) {
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    form.ShowConnected(true);
    form.SetClientWidth(1280);
    form.SetClientHeight(800);
    form.MakeScreenshot(1); // the first paint, which lets translated texts grow from the designed bounds
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        ASSERT_TRUE(
            RenderFormToPNG(form, float(scale), fmxtest::Artefact("lq-main-" + std::to_string(scale) + "x.png")));
        const std::vector<TLayoutProblem> problems = CheckLayout(form);
        EXPECT_TRUE(problems.empty()) << UTF8Encode(LayoutProblemsText(problems));
    }
    form.ShowConnected(false);
    Application->SetMainForm(nullptr);
}

} // namespace
