// Invitations of online contacts, on a private X display: a contact-list program (the pipe peer) runs
// beside Ada's window and holds her contacts. Ada clicks Invite, Online Contacts, picks a contact in the
// contact picker and presses OK; the contact-list program is asked to invite that contact to the meeting.
// A group picked in the picker asks for confirmation first, listing its contacts.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "client/logic/HX.Logic.h"
#include "client/program/HX.ProgramTestSupport.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.InviteKindSelection.h"
#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/vxTestScopes.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

// Drives the real contact picker with xdotool and checks the result from outside, in the log that
// the contact-list program writes. The fixture writes the contact file, opens the meeting window,
// starts the peer on that file and waits until the two are connected. The test is then a script of
// steps, each waiting for something visible before its action sends the next pointer move or
// click. Pointers to the forms are found in one step's condition and used by later steps, so the
// order of the steps matters. The display is shared with the rest of the test program, while
// folders, environment, window and peer belong to the fixture.
hxtest::TSharedDisplay& SharedProgramDisplay();

using namespace hxtest;

namespace {

// Front Desk (…05) and Night Desk (…06) follow the Support group, and the test expects exactly
// these two when Support is picked. Night Desk's long message is needed for the information
// pop-up. The ids are written here in upper case and braces, but the peer's log is searched for
// them in lower case without braces.
constexpr const char* cContacts = "contact|Me Too|{0A1B2C3D-0000-4000-8000-000000000001}|0\n"
                                  "group|Support|1\n"
                                  "contact|Front Desk|{0A1B2C3D-0000-4000-8000-000000000005}|0\n"
                                  "contact|Night Desk|{0A1B2C3D-0000-4000-8000-000000000006}|2|Front office|Away "
                                  "until the early shift starts again tomorrow at six\n"
                                  "group|Archive|2\n"
                                  "contact|Gone|{0A1B2C3D-0000-4000-8000-000000000008}|3\n";

// The offset counts from the control's top left corner, and the sum is cut to whole pixels: a
// control at Left 12.5 clicked at 40 gives 52. The coordinates are relative to the window, so its
// place on the screen does not matter.
void ClickAt(const TControl& lControl, float lX, float lY) {
    const TRectF r = lControl.GetAbsoluteRect();
    Tool("xdotool", {"mousemove", "--window", WindowOf(lControl), std::to_string(int(r.Left + lX)),
                     std::to_string(int(r.Top + lY))});
    Tool("xdotool", {"click", "1"});
}

// Looks through two levels only, top items and their children, and returns the first match in tree
// order, or null. Groups are found by name in the same way as contacts.
TTreeViewItem* Row(TCustomTreeView& lTree, const String& lName) {
    for (int i = 0; i < lTree.GetCount(); ++i) {
        TTreeViewItem* top = lTree.GetItem(i);
        // The cast gives null for an item whose tag is empty or of another type, so such items are
        // passed over.
        if (auto* c = dynamic_cast<TSharedBaseContact*>(top->GetTagObject()); c && c->GetDisplayName() == lName)
            return top;
        for (int j = 0; j < top->GetCount(); ++j)
            if (auto* c = dynamic_cast<TSharedBaseContact*>(top->GetItem(j)->GetTagObject());
                c && c->GetDisplayName() == lName)
                return top->GetItem(j);
    }
    return nullptr;
}

class OnlineContactsProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_TRUE(SharedProgramDisplay().Ok) << SharedProgramDisplay().X.Log();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the peer is started on it.
        std::ofstream(Dir.File("contacts.txt"), std::ios::binary) << cContacts;
        ASSERT_TRUE(Meeting.Serve());
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        ASSERT_TRUE(Meeting.Open(cWaitMs, true, true));
        ASSERT_TRUE(Peer.Start({VX_LQ_PEER, "lq", "1", Dir.File("contacts.txt")}, Dir.File("peer.log")));
        // Without this wait the picker could be opened before the peer is connected.
        ASSERT_TRUE(RunUntil([&] { return HXLogic().GetConnectedWithLQ(); }, cWaitMs)) << PeerLog();
        TFormMain& f = *Meeting.Main;
        f.SetWindowState(wsNormal);
        f.SetBounds(0, 0, 1200, 760);
        ASSERT_TRUE(RunUntil([&] { return ShownAtSize(f, 1200, 760) && f.ButtonInvite->ParentedVisible(); }, cWaitMs));
        f.Realign();
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(*f.ButtonInvite)});
    }
    void TearDown() override {
        // An expectation, not an assertion: a window that fails to close must not keep the peer
        // from being stopped.
        EXPECT_TRUE(Meeting.Close(cWaitMs));
        Peer.Stop();
    }
    std::string PeerLog() const { return vxtest::ReadFileBytes(Dir.File("peer.log")); }
    // The peer's lines of invitations, in order.
    std::vector<std::string> Invitations() const {
        std::vector<std::string> lines;
        std::string log = PeerLog();
        // Moving on by one character is enough to find the next match, so a line holding the word
        // twice would count twice. A last line without its newline is returned as far as it is
        // written.
        for (size_t at = 0; (at = log.find("InviteToConference", at)) != std::string::npos; ++at)
            lines.push_back(log.substr(at, log.find('\n', at) - at));
        return lines;
    }
    // Invite, then Online Contacts in its balloon (a notice may lie over the button for its few seconds).
    void OpenOnlineContacts() {
        TFormMain& f = *Meeting.Main;
        // Up to ten clicks, each given three seconds to bring the balloon up painted. If none
        // does, the click below is left out and the script's next step runs out of time.
        for (int attempt = 0; attempt < 10; ++attempt) {
            ClickControl(*f.ButtonInvite);
            if (RunUntil(
                    [&] {
                        TFrameInviteKindSelectionHX* kinds = f.GetFrameInvite();
                        return kinds && f.GetFormInvite()->GetVisible() &&
                               kinds->ButtonInviteByContact->ParentedVisible() &&
                               f.GetFormInvite()->GetUpdateRect().IsEmpty();
                    },
                    3000))
                break;
        }
        TFrameInviteKindSelectionHX* kinds = f.GetFrameInvite();
        if (kinds && kinds->ButtonInviteByContact->ParentedVisible()) ClickControl(*kinds->ButtonInviteByContact);
    }

    // Members are destroyed in reverse order: peer and window go first, then the environment is
    // restored, and the folders they used go last.
    vxtest::TempDir Dir, Runtime;
    vxtest::ScopedEnv RuntimeDir{"XDG_RUNTIME_DIR", Runtime.Path()};
    vxtest::ScopedEnv Fonts{"FONTCONFIG_FILE", VX_FMX_FONTS_CONF};
    vxtest::ScopedEnv Trust{"SSL_CERT_FILE", vxtest::TestPki().File("ca.crt")};
    vxtest::TMeetingWindow Meeting;
    vxtest::ChildProcess Peer;
};

TEST_F(OnlineContactsProgram, AContactPickedInThePickerIsInvitedThroughTheContactListProgram) {
    TSteps steps;
    TFormAddContacts* picker = nullptr;
    steps.Then(
        "the Invite balloon", [] { return true; }, [&] { OpenOnlineContacts(); });
    steps.Then(
        "the contact picker",
        [&] {
            // The form can show before its tree is filled, so Front Desk's row is waited for as
            // well.
            picker = ShownForm<TFormAddContacts>();
            return picker && picker->GetHandle() &&
                   Row(*picker->FrameSharedContactList->TreeViewContact, u"Front Desk") &&
                   picker->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("online-contacts-picker.png");
            EXPECT_FALSE(picker->Frame2ButtonsFooter->GetButtonOK().GetEnabled());
            // The pointer on Night Desk, whose message its row cuts short: her information pops up below it.
            TTreeViewItem* row = Row(*picker->FrameSharedContactList->TreeViewContact, u"Night Desk");
            const TRectF r = row->GetAbsoluteRect();
            Tool("xdotool", {"mousemove", "--window", WindowOf(*row), std::to_string(int(r.Left + r.Width() / 2)),
                             std::to_string(int(r.Top + r.Height() / 2))});
        });
    steps.Then(
        "Night Desk's information",
        [&] {
            // The pop-up's form is asked for only once the hint is open.
            TPopup& hint = *picker->FrameSharedContactList->PopupHint;
            return hint.GetIsOpen() && hint.GetPopupForm()->GetHandle() && hint.GetPopupForm()->GetVisible();
        },
        [&] {
            Screenshot("online-contacts-information.png");
            TFrameSharedContactList& list = *picker->FrameSharedContactList;
            EXPECT_EQ(list.MemoMessage->GetLines().Get(0), u"Night Desk:");
            TTreeViewItem* row = Row(*list.TreeViewContact, u"Night Desk");
            // The row's bottom edge is in form coordinates and the pop-up's top in screen ones,
            // hence the conversion; it is rounded, so 312.6 is expected as 313.
            const TPointF below = picker->ClientToScreen({row->GetAbsoluteRect().Left, row->GetAbsoluteRect().Bottom});
            EXPECT_EQ(list.PopupHint->GetPopupForm()->GetTop(), int(std::lround(below.Y)));
            TTreeViewItem* desk = Row(*list.TreeViewContact, u"Front Desk");
            // This click also takes the pointer off Night Desk, and the next step waits for her
            // information to close.
            ClickAt(*desk, desk->GetWidth() / 2, desk->GetHeight() / 2);
        });
    steps.Then(
        "Front Desk chosen",
        [&] {
            return picker->Frame2ButtonsFooter->GetButtonOK().GetEnabled() &&
                   !picker->FrameSharedContactList->PopupHint->GetIsOpen();
        },
        [&] {
            Screenshot("online-contacts-chosen.png");
            ClickControl(picker->Frame2ButtonsFooter->GetButtonOK());
        });
    steps.Then(
        "the invitation at the contact-list program",
        [&] { return Invitations().size() == 1 && !ShownForm<TFormAddContacts>(); }, [] {});

    // A group: its contacts are confirmed first, in the list's order.
    TFormConfirmActionForContacts* confirm = nullptr;
    steps.Then(
        "the Invite balloon again", [] { return true; }, [&] { OpenOnlineContacts(); });
    steps.Then(
        "the picker again",
        [&] {
            // The picker is looked up afresh, as the one from the first round has closed.
            picker = ShownForm<TFormAddContacts>();
            return picker && picker->GetHandle() && picker->GetUpdateRect().IsEmpty();
        },
        [&] {
            // The group's check box selects the group with its contacts.
            TTreeViewItem* group = Row(*picker->FrameSharedContactList->TreeViewContact, u"Support");
            // A failed assertion here leaves only this lambda; the script goes on, and the step
            // waiting for the group then fails too.
            ASSERT_NE(group, nullptr);
            auto* item = dynamic_cast<TvxMSTreeViewItem*>(group);
            ASSERT_NE(item, nullptr);
            TControl* check = item->GetCheckBox();
            if (check && check->ParentedVisible())
                ClickControl(*check);
            else
                ClickAt(*group, group->GetWidth() / 2, group->GetHeight() / 2);
        });
    steps.Then(
        "the group chosen", [&] { return picker->IsGroupSelected(); },
        [&] { ClickControl(picker->Frame2ButtonsFooter->GetButtonOK()); });
    steps.Then(
        "the confirmation",
        [&] {
            confirm = ShownForm<TFormConfirmActionForContacts>();
            return confirm && confirm->GetHandle() && confirm->GetUpdateRect().IsEmpty();
        },
        [&] {
            Screenshot("online-contacts-confirm.png");
            EXPECT_EQ(confirm->GetCaption(), u"Meet with following contacts");
            // Front Desk and Night Desk, the contacts under Support.
            EXPECT_EQ(confirm->ListBoxInvitedContact->GetCount(), 2);
            ClickControl(confirm->Frame2ButtonsFooter->GetButtonOK());
        });
    // A group makes one more line, not one for each contact: both ids are looked for in that
    // second line below.
    steps.Then(
        "the second invitation", [&] { return Invitations().size() == 2; }, [] {});
    // This limit covers the whole script, 360 seconds, while a single step may wait 60.
    ASSERT_TRUE(RunUntil([&] { return steps.Done(); }, cWaitMs * 3));
    EXPECT_EQ(steps.Failure(), "") << PeerLog();
    const std::vector<std::string> invitations = Invitations();
    ASSERT_EQ(invitations.size(), 2u) << PeerLog();
    EXPECT_NE(invitations[0].find("Contact=0a1b2c3d-0000-4000-8000-000000000005"), std::string::npos) << invitations[0];
    // The last twelve digits are enough to tell the contacts apart.
    EXPECT_EQ(invitations[0].find("000000000006"), std::string::npos) << "only the one picked";
    EXPECT_NE(invitations[0].find("ConferenceURL=http"), std::string::npos) << invitations[0];
    EXPECT_NE(invitations[1].find("000000000005"), std::string::npos);
    EXPECT_NE(invitations[1].find("000000000006"), std::string::npos);
}

} // namespace
