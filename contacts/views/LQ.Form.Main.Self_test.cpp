// The main window's side menu captions at the size that fits them, and the task dialogs it ends when the
// program ends under them; in this process on offscreen windows.
#include <gtest/gtest.h>

#include "common/vxTestScopes.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

class LQMainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        SetLQLogic(&Logic);
        Logic.InitializeSettingsFiles();
    }
    void TearDown() override {
        Logic.FViewMain = nullptr;
        Logic.FViewLogin = nullptr;
        Logic.FViewDialog = nullptr;
        Logic.FinalizeSettingsFiles();
        SetLQLogic(nullptr);
    }
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TLQLogic Logic;
};

TEST_F(LQMainWindow, ASideMenuCaptionTooWideForItsButtonTakesTheSmallerSizeAndAFittingOneTheUsual) {
    TFormMain form(nullptr);
    TTextControl& page = form.GetPageButton(TFormMain::cpsNotification);
    TTextControl& logout = form.GetButtonLogout();
    const struct {
        TTextControl* Control;
        String Caption;
        float Size;
    } cases[] = {{&page, u"Notifications", 11},
                 {&page, u"Benachrichtigungen", 10},
                 {&page, u"Chats", 11},
                 // Logout wraps its words: two short ones fit, one long one does not.
                 {&logout, u"Sign out now", 11},
                 {&logout, u"Abmeldenundbeenden", 10},
                 {&logout, u"Logout", 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Caption));
        c.Control->SetText(c.Caption);
        form.CheckSideMenuTextWidths();
        EXPECT_EQ(c.Control->GetFont().Size, c.Size);
    }
}

TEST_F(LQMainWindow, EndingTheProgramClosesAnOpenTaskDialogAndNoneOpenIsNoFault) {
    TFormMain form(nullptr);
    IViewDialog& dialog = form;
    form.CloseAllTaskDlg(); // none open
    vxtest::TaskDialogAnswer answer([&](TvxTaskForm&) { dialog.CloseAllTaskDlg(); });
    EXPECT_EQ(TaskMessageDlg(itInformation, u"Your software is up to date!", u"", {}, {tbOK}, 0, &form), 8);
    EXPECT_EQ(vxtest::OpenTaskForm(), nullptr);
}

} // namespace
