// The main window's application and meetings menus and the contact list's filter box around sign-in and a
// language change, in this process on offscreen windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.InviteByQuorvaneMail.h"
#include "client/views/shared/Shared.Frame.ContactList.h"
#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Frame.Chats.h"
#include "contacts/views/LQ.Frame.Contacts.h"
#include "contacts/views/LQ.Frame.MeetNow.h"
#include "contacts/views/LQ.Frame.Messages.h"
#include "contacts/views/LQ.MainMenuRules.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

using lqviewstest::WhenShown;

TEST(MainMenuRules, OnlineContactsGoOnlyForAnAccountThatChatsOrSendsMessagesWithoutAContactList) {
    const struct {
        bool Contacts, Chats, Popups, Shown;
    } cases[] = {{true, true, true, true},    {true, false, false, true},  {false, false, false, true},
                 {false, true, false, false}, {false, false, true, false}, {false, true, true, false}};
    for (const bool connected : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << connected << c.Contacts << c.Chats << c.Popups);
            TMainMenuInput in;
            in.Connected = connected;
            in.AllowContacts = c.Contacts;
            in.AllowTextChats = c.Chats;
            in.AllowPopups = c.Popups;
            const TMainMenuState s = MainMenuStateFor(in);
            EXPECT_EQ(s.Meetings.Visible, connected);
            EXPECT_EQ(s.OnlineContacts.Visible, c.Shown);
        }
}

class LQMainMenus : public ::testing::Test, protected lqviewstest::TSignedInAccount {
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
    // The items of a menu or of the menu bar (a parent of menu items).
    template <class T> static std::vector<String> Captions(const T& lParent, bool lVisibleOnly) {
        std::vector<String> out;
        for (int i = 0; i < lParent.GetItemsCount(); ++i)
            if (auto* item = dynamic_cast<TMenuItem*>(lParent.GetItem(i));
                item && (item->GetVisible() || !lVisibleOnly))
                out.push_back(item->GetText());
        return out;
    }
    static const TMenuBar& Bar(TMenuItem& lTopLevel) { return dynamic_cast<TMenuBar&>(*lTopLevel.GetParent()); }
    // The copied-link balloon on the screen, or null.
    static TFormBalloonStandard* Balloon() {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* b = dynamic_cast<TFormBalloonStandard*>(Screen->GetForm(i)); b && b->GetVisible()) return b;
        return nullptr;
    }
};

TEST_F(LQMainMenus, TheApplicationMenuIsHiddenAndItsCommandsSitUnderHelpAndMyAccount) {
    TFormMain form(nullptr);
    form.UpdateMenus();
    TMenuItem& application = *form.FindMenuItem(u"MenuItemQuorvane");
    EXPECT_EQ(Captions(Bar(application), true),
              (std::vector<String>{u"My Account", u"Contacts", u"Meetings", u"Chat", u"Message", u"Help"}));
    EXPECT_EQ(Captions(application, false),
              (std::vector<String>{u"About Quorvane", u"-", u"Settings...", u"-", u"Quit Quorvane"}));
    for (const char16_t* name : {u"MenuItemAboutQuorvane", u"MenuItemSettings", u"MenuItemQuitQuorvane"})
        EXPECT_FALSE(form.FindMenuItem(name)->GetVisible()) << UTF8Encode(name);
    for (const char16_t* name : {u"MenuItemAboutQuorvaneWin", u"MenuItemSettingsWin", u"MenuItemExitWin"})
        EXPECT_TRUE(form.FindMenuItem(name)->GetVisible()) << UTF8Encode(name);
}

TEST_F(LQMainMenus, TheMeetingsMenuCopiesTheRoomsLinkAndAsksForOnlineContactsAfterItsClick) {
    TFormMain form(nullptr);
    form.Show();
    form.UpdateMenus();
    TFrameMeetNow& page = form.GetFrameMeetNowPage();
    TLQConferenceData room;
    room.SetDN(u"room-alice");
    page.SetMyMeetingRoomData(&room);
    ASSERT_FALSE(page.GetMyMeetingURL().empty());
    TMenuItem& inviteBy = *form.FindMenuItem(u"MenuItemInviteBy");
    EXPECT_EQ(Captions(*form.FindMenuItem(u"MenuItemMeetNow"), true),
              (std::vector<String>{u"Enter My Meeting Room", u"Invite to My Meeting Room by"}));
    EXPECT_EQ(Captions(inviteBy, true),
              (std::vector<String>{u"My Email", u"Quorvane Email...", u"Copy Link", u"Online Contacts..."}));

    // The balloon points at what the user sees: the page's invite button, else the page's side-menu button.
    const std::pair<TFormMain::TCurrentPageState, TControl*> pages[] = {
        {TFormMain::cpsContacts, &form.GetPageButton(TFormMain::cpsMeetNow)},
        {TFormMain::cpsMeetNow, page.ButtonInviteMembers}};
    for (const auto& [shown, anchor] : pages) {
        SCOPED_TRACE(int(shown));
        form.SetCurrentPageState(shown);
        SetClipboardText(u"before");
        form.FindMenuItem(u"MenuItemInviteCopyLink")->Click();
        EXPECT_EQ(GetClipboardText(), page.GetMyMeetingURL());
        TFormBalloonStandard* balloon = Balloon();
        ASSERT_NE(balloon, nullptr);
        EXPECT_EQ(balloon->GetAnchor(), anchor);
        EXPECT_EQ(balloon->GetFrame()->GetLabelHeader().GetText(), u"Link Copied");
        balloon->Close();
        ProcessMessages();
    }

    // The service's mail opens beside the window, for the room.
    form.FindMenuItem(u"MenuItemInviteByQuorvaneEmail")->Click();
    ASSERT_NE(page.GetFormInviteByMail(), nullptr);
    delete page.GetFormInviteByMail();

    // The contact chooser opens once the menu's click has returned.
    bool chooserOpen = false;
    WhenShown<TFormAddContacts>([&](TFormAddContacts& lChooser) {
        chooserOpen = page.GetFormAddContacts() == &lChooser;
        lChooser.SetModalResult(mrCancel);
    });
    form.FindMenuItem(u"MenuItemInviteByOnlineContacts")->Click();
    EXPECT_FALSE(chooserOpen);
    EXPECT_TRUE(RunUntil([&] { return chooserOpen; }, 5000));
    EXPECT_TRUE(RunUntil([&] { return !page.GetFormAddContacts(); }, 5000));

    // An account that may chat but keeps no contact list is not offered its contacts.
    TXMLLQSettings* settings = GetLQSettingsFiles().Settings->GetActiveSettings();
    settings->GetAllowContacts().SetProductValue(false);
    form.UpdateMenus();
    EXPECT_EQ(Captions(inviteBy, true), (std::vector<String>{u"My Email", u"Quorvane Email...", u"Copy Link"}));
    settings->GetAllowContacts().SetProductValue(true);
    form.UpdateMenus();
    EXPECT_TRUE(form.FindMenuItem(u"MenuItemInviteByOnlineContacts")->GetVisible());
    form.Hide();
}

// The filter box shows its hint after sign-in and after a language change, but never drops what the user
// typed into it in between.
TEST_F(LQMainMenus, TheFilterBoxGetsItsHintAtSignInAndKeepsATypedFilterThroughALanguageChange) {
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    EXPECT_TRUE(Logic.FEditSearchEmpty);
    TFrameContactList& contactList = form.GetFrameContacts().GetFrameContactList();
    TFrameSharedContactList& list = *contactList.FrameSharedContactList;
    const auto hinted = [&] {
        return list.GetEditSearchEmpty() && list.EditSearchList->GetText().empty() &&
               list.LabelFilterList->GetVisible() && list.LabelFilterList->GetText() == u"Filter list" &&
               list.EditSearchList->GetFont().Style.Contains(TFontStyle::fsItalic) &&
               list.EditSearchList->GetStyleLookup() == u"editstyletexthint";
    };

    contactList.SetTextToEditSearch(u"bo");
    EXPECT_FALSE(Logic.FEditSearchEmpty);
    EXPECT_EQ(list.GetSearchText(), u"bo");
    EXPECT_FALSE(list.LabelFilterList->GetVisible());
    EXPECT_FALSE(list.EditSearchList->GetFont().Style.Contains(TFontStyle::fsItalic));
    EXPECT_EQ(list.EditSearchList->GetStyleLookup(), u"editstyletexthint");

    form.ShowConnected(true);
    EXPECT_TRUE(Logic.FEditSearchEmpty);
    EXPECT_TRUE(hinted()) << "signing in empties the filter";

    // The user types a filter and leaves the box; the language changes.
    list.EditSearchList->SetFocus();
    EXPECT_FALSE(list.LabelFilterList->GetVisible()) << "entering the box takes the hint away";
    for (Char ch : String(u"ca")) {
        Word key = 0;
        Char c = ch;
        form.KeyDown(key, c, {});
    }
    list.EditSearchListExit(nullptr);
    ASSERT_EQ(list.GetSearchText(), u"ca");
    form.OnChangeLanguage(nullptr);
    EXPECT_EQ(list.GetSearchText(), u"ca");
    EXPECT_FALSE(list.LabelFilterList->GetVisible());

    // Emptied, the box shows the hint again, which a language change gives back.
    contactList.SetTextToEditSearch(u"");
    list.LabelFilterList->SetText(u"stale");
    form.OnChangeLanguage(nullptr);
    EXPECT_TRUE(hinted());
    form.ShowConnected(false);
    Application->SetMainForm(nullptr);
}

// The account's permissions reach the pages: without history neither the chat list nor the message lists show,
// without contacts no "New Chat"; the next account allowed both gets them back.
TEST_F(LQMainMenus, AnAccountWithoutHistoryAndContactsSeesNoChatListNewChatOrMessageLists) {
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    const auto click = [&](TControl& lControl) {
        const TPointF p = lControl.LocalToAbsolute({lControl.GetWidth() / 2, lControl.GetHeight() / 2});
        form.MouseMove({}, p.X, p.Y);
        form.MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        form.MouseUp(mbLeft, {}, p.X, p.Y);
    };
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    TFrameChats& chats = form.GetFrameChatsPage();
    TFrameMessages& messages = form.GetFrameMessages();
    const struct {
        bool Allowed;
        const char* Picture;
    } cAccounts[] = {{false, "lq-restricted"}, {true, "lq-allowed"}};
    for (const auto& a : cAccounts) {
        SCOPED_TRACE(a.Picture);
        // As the server's product layer gives them.
        TXMLLQSettings& settings = *GetLQSettingsFiles().Settings->GetActiveSettings();
        settings.GetAllowHistory().SetProductValue(a.Allowed);
        settings.GetAllowContacts().SetProductValue(a.Allowed);
        form.ShowConnected(true);
        click(form.GetPageButton(TFormMain::cpsChats));
        ASSERT_EQ(form.GetCurrentPageState(), TFormMain::cpsChats);
        form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact(std::string(a.Picture) + "-chats.png")));
        EXPECT_EQ(chats.ListChats->GetVisible(), a.Allowed);
        EXPECT_EQ(chats.PanelTitle->GetVisible(), a.Allowed);
        EXPECT_EQ(chats.ButtonCreateChat->GetVisible(), a.Allowed);
        EXPECT_EQ(chats.LayoutHeader->GetVisible(), a.Allowed);
        click(form.GetPageButton(TFormMain::cpsMessages));
        ASSERT_EQ(form.GetCurrentPageState(), TFormMain::cpsMessages);
        form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact(std::string(a.Picture) + "-messages.png")));
        EXPECT_EQ(messages.GetGridReceiveMessageList().GetVisible(), a.Allowed);
        form.ShowConnected(false);
    }
    Application->SetMainForm(nullptr);
}

// The two view switches above the contacts are pictures (blue for the view shown); a click on the other one
// changes the view, ticks it in the Contacts menu and stores it for the account, which gets it at sign-in.
TEST_F(LQMainMenus, TheViewSwitchesShowTheirViewTickTheMenuAndAreStoredForTheAccount) {
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    form.ShowConnected(true);
    TFrameSharedContactList& list = *form.GetFrameContacts().GetFrameContactList().FrameSharedContactList;
    TActiveSettingsDao& dao = *GetActiveSettingsDao();
    TMenuItem& pictureItem = *form.FindMenuItem(u"MenuItemPictureView");
    TMenuItem& regularItem = *form.FindMenuItem(u"MenuItemRegularView");
    const auto shows = [&](bool lRegular) {
        SCOPED_TRACE(lRegular ? "regular view" : "picture view");
        EXPECT_EQ(list.GetDisplayType(), lRegular ? ctSimple : ctImage);
        EXPECT_EQ(list.CheckboxSimpleList->GetIsChecked(), lRegular);
        EXPECT_EQ(list.CheckboxImageList->GetIsChecked(), !lRegular);
        EXPECT_EQ(regularItem.GetIsChecked(), lRegular);
        EXPECT_EQ(pictureItem.GetIsChecked(), !lRegular);
        EXPECT_EQ(dao.GetOidListMode(), lRegular ? 0 : 1);
        // Each switch as the window paints it: blue pixels only while its view is shown, grey ones else.
        const std::unique_ptr<TBitmap> shot = form.MakeScreenshot();
        for (TvxImageCheckbox* box : {list.CheckboxImageList, list.CheckboxSimpleList}) {
            const TRectF r = box->GetAbsoluteRect();
            bool blue = false, grey = false;
            for (int y = int(r.Top); y < int(r.Bottom); ++y)
                for (int x = int(r.Left); x < int(r.Right); ++x) {
                    blue = blue || shot->GetPixel(x, y) == 0xFF1E88E5;
                    grey = grey || shot->GetPixel(x, y) == 0xFF8C8C8C;
                }
            EXPECT_EQ(blue, box->GetIsChecked()) << fmxtest::Name(box);
            EXPECT_EQ(grey, !box->GetIsChecked()) << fmxtest::Name(box);
        }
    };
    EXPECT_EQ(list.CheckboxImageList->GetHint().GetText(), u"Picture View");
    EXPECT_EQ(list.CheckboxSimpleList->GetHint().GetText(), u"Regular View");
    dao.SetOidListMode(1);
    shows(false);

    const auto click = [&](TControl& lControl) {
        const TRectF r = lControl.GetAbsoluteRect();
        form.MouseDown(mbLeft, {ssLeft}, r.CenterPoint().X, r.CenterPoint().Y);
        form.MouseUp(mbLeft, {}, r.CenterPoint().X, r.CenterPoint().Y);
    };
    click(*list.CheckboxSimpleList);
    shows(true);
    pictureItem.Click();
    shows(false);
    click(*list.CheckboxSimpleList);
    shows(true);

    // Signed out and in again, the account's stored view comes back, the menu with it.
    form.ShowConnected(false);
    list.SetDisplaytype(ctImage);
    dao.SetOidListMode(0);
    form.ShowConnected(true);
    shows(true);
    form.ShowConnected(false);
    Application->SetMainForm(nullptr);
}

// A place and height stored on a larger screen bring the window back into the work area at sign-in: moved
// first, made smaller only as far as it must and never below its smallest size (649 high).
TEST_F(LQMainMenus, AStoredPlacePastTheScreenIsBroughtBackIntoTheWorkAreaAtSignIn) {
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    const TRect area = Screen->DisplayFromForm(&form).WorkareaRect;
    ASSERT_FALSE(area.IsEmpty());
    TActiveSettingsDao& dao = *GetActiveSettingsDao();
    ASSERT_GE(area.Height(), 720) << "the offscreen screen holds the window";
    // The stored default width (483) is below the window's smallest: the window is laid out at its smallest.
    const int width = 512;
    const struct {
        int Left, Top, Height; // stored
        int WantLeft, WantTop, WantHeight;
    } cases[] = {
        // Past the right and bottom edges: moved back in, its size kept.
        {area.Right - 100, area.Bottom - 100, 700, area.Right - width, area.Bottom - 700, 700},
        // Taller than the screen: as high as the work area, at its top.
        {area.Left + 10, area.Top + 20, area.Height() + 300, area.Left + 10, area.Top, area.Height()},
        // Inside: kept as it was stored.
        {area.Left + 20, area.Top + 10, 690, area.Left + 20, area.Top + 10, 690},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Left << "," << c.Top << " " << c.Height);
        dao.SetMainFormLeft(c.Left);
        dao.SetMainFormTop(c.Top);
        dao.SetMainFormHeight(c.Height);
        form.ShowConnected(true);
        EXPECT_EQ(form.GetLeft(), c.WantLeft);
        EXPECT_EQ(form.GetTop(), c.WantTop);
        EXPECT_EQ(form.GetHeight(), c.WantHeight);
        EXPECT_EQ(form.GetWidth(), width);
        form.ShowConnected(false);
    }
    Application->SetMainForm(nullptr);
}

} // namespace
