// The main window's side menu captions at the size that fits them, and the task dialogs it ends when the
// program ends under them; in this process on offscreen windows.
#include <gtest/gtest.h>

#include "client/views/shared/Shared.Frame.ContactList.h"
#include "common/vxTestScopes.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Frame.Contacts.h"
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

// The contact list's offline switch is laid out narrower than its caption: the first paint grows it to the
// box and the whole text, at the right edge of its row.
TEST_F(LQMainWindow, TheFirstPaintGrowsTheOfflineSwitchToItsText) {
    TFormMain form(nullptr);
    form.Show();
    form.Realign();
    TFrameSharedContactList& list = *form.GetFrameContacts().GetFrameContactList().FrameSharedContactList;
    TvxCheckBox& offline = *list.CheckBoxHideOfflineContacts;
    form.MakeScreenshot(1);
    TTextLayout text;
    text.Text = offline.GetText();
    text.Font = offline.GetFont();
    EXPECT_GE(offline.GetWidth(), text.TextWidth() + 16) << "the box and the whole text";
    const TRectF row = list.RectangleTabs->GetAbsoluteRect(), box = offline.GetAbsoluteRect();
    EXPECT_EQ(box.Right, row.Right - list.RectangleTabs->GetPadding().GetRight());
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
