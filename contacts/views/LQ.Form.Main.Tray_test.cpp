// The own-state items of the tray menu and the main menu: what they offer signed in and signed out, and which
// one is ticked; as rules and on the main window in this process.
#include <gtest/gtest.h>

#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.MainMenuRules.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// Runs StateMenuStateFor over pairs of connection and own state. Connected with csBusy must enable
// every item and tick index 1. A Ticked of -1 equals no loop index, so that row requires every
// item to be unticked.
TEST(StateMenuRules, TheStateItemsWorkOnlyWhileConnectedAndTheOwnStateIsTicked) {
    const struct {
        bool Connected;
        TPresenceState State;
        int Ticked;
    } cases[] = {{true, csOnline, 0},    {true, csBusy, 1},     {true, csAway, 2},
                 {true, csInvisible, 3}, {true, csOffline, 3},  {true, csDefault, -1},
                 {true, csPending, -1},  {false, csOffline, 3}, {false, csNA, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Connected << " state " << int(c.State));
        const TStateMenuState s = StateMenuStateFor(c.Connected, c.State);
        EXPECT_EQ(s.Ticked, c.Ticked);
        // The whole row is compared, not just the ticked entry, so a second tick left on another
        // item fails as well.
        for (int i = 0; i < cStateItemCount; ++i) {
            EXPECT_EQ(s.States[i].Enabled, c.Connected) << i;
            EXPECT_EQ(s.States[i].Checked, i == c.Ticked) << i;
        }
        EXPECT_EQ(s.Setting.Enabled, c.Connected);
    }
}

// Gives each test a logic of its own, installed as the global one, with its settings files under a
// temporary data folder.
class LQTrayMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        SetLQLogic(&Logic);
        Logic.InitializeSettingsFiles();
    }
    // MyAccountLogic outlives a single test, so its state goes back to csOnline for the next one.
    // The callback is emptied first so that this reset reaches no window, and the logic stays
    // installed until its settings files are finalized.
    void TearDown() override {
        MyAccountLogic().FOnShowSelfState = {};
        MyAccountLogic().SetSelfState(csOnline);
        Logic.FViewMain = nullptr;
        Logic.FViewLogin = nullptr;
        Logic.FViewDialog = nullptr;
        Logic.FinalizeSettingsFiles();
        SetLQLogic(nullptr);
    }
    static TMenuItem* TrayItem(TFormMain& lForm, const String& lName) {
        TvxTrayIconPopupMenu* menu = lForm.GetTrayIcon().GetPopupMenu();
        for (int i = 0; menu && i < menu->GetItemsCount(); ++i)
            if (menu->GetItem(i)->GetName() == lName) return menu->GetItem(i);
        ADD_FAILURE() << UTF8Encode(lName);
        return nullptr;
    }
    // The tray's items that follow the connection, then whether each is enabled and ticked, as "e+" / "e-" /
    // "d-" ..., and the main menu's ticked state item.
    static std::vector<std::string> Shown(TFormMain& lForm) {
        // One ticked item gives six entries: four states, the setting and one name. A second tick
        // in the main menu would add a seventh, so comparing whole vectors also proves that the
        // tick is exclusive.
        std::vector<std::string> out;
        for (const char16_t* name : {u"Online", u"Busy", u"Away", u"Appear offline"}) {
            TMenuItem* tray = TrayItem(lForm, String(u"MenuItemTray") + name);
            out.push_back(std::string(tray->GetEnabled() ? "e" : "d") + (tray->GetIsChecked() ? "+" : "-"));
        }
        out.push_back(TrayItem(lForm, u"MenuItemTraySetting")->GetEnabled() ? "setting" : "no setting");
        for (const char16_t* name : {u"Online", u"Busy", u"Away", u"Appear offline"})
            if (lForm.FindMenuItem(String(u"MenuItemState") + name)->GetIsChecked()) out.push_back(UTF8Encode(name));
        return out;
    }
    // The order of these members matters: the scope needs the folder's path, and the logic is
    // built last and destroyed first, while its data folder still stands.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TLQLogic Logic;
};

TEST_F(LQTrayMenu, TheStateItemsFollowTheConnectionAndTheOwnStateAsItChanges) {
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    MyAccountLogic().SetSelfState(csOffline);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"d-", "d-", "d-", "d+", "no setting", "Appear offline"}))
        << "signed out";

    // The connection is set before the state: the state's callback ends in OnChangeTrayIcon, which
    // reads both, so one change of state carries both into the menus.
    Logic.SetConnectedForTests(true);
    MyAccountLogic().SetSelfState(csBusy);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"e-", "e+", "e-", "e-", "setting", "Busy"}));
    MyAccountLogic().SetSelfState(csAway);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"e-", "e-", "e+", "e-", "setting", "Away"}));
    // A state no item stands for keeps the last tick.
    MyAccountLogic().SetSelfState(csPending);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"e-", "e-", "e+", "e-", "setting", "Away"}));
    MyAccountLogic().SetSelfState(csInvisible);
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"e-", "e-", "e-", "e+", "setting", "Appear offline"}));

    // The own state is still csInvisible here, so only the enabling changes and the tick stays on
    // "Appear offline". The refresh is called by hand because no state change triggers it.
    Logic.SetConnectedForTests(false);
    form.OnChangeTrayIcon();
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"d-", "d-", "d-", "d+", "no setting", "Appear offline"}));
}

} // namespace
