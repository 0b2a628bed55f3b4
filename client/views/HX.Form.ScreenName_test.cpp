// The screen-name prompt as a user fills it: which names OK takes, what Return does, and where the name goes.
#include "client/views/HX.Form.ScreenName.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/model/HX.ScreenName.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// The attendee logic on an engine of its own, whose screen-name hook records what the prompt applies;
// the main window's closing event frees the logic again.
class ScreenNameForm : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        SetAttendeeLogicConference(&Engine);
        SetConferenceLogicConference(&Engine);
        // The hook stands in for the conference and keeps the names in the order in which they
        // were applied.
        AttendeeLogic()->Hooks().SetNewScreenName = [this](const String& lCN) { Applied.push_back(lCN); };
    }
    void TearDown() override {
        // The closing event comes first, while the engine is still attached; the pointers are then
        // cleared before the Engine member is destroyed.
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        SetConferenceLogicConference(nullptr);
    }
    static void Type(TFormScreenName& lForm, const String& lText) {
        // The keys go to the form, which passes them to the focused control, so the edit needs the
        // focus first. This way change tracking runs as it does for a user.
        lForm.GetEditScreenName().SetFocus();
        lForm.GetEditScreenName().SetText(u"");
        for (Char ch : lText) {
            Word key = 0;
            Char c = ch;
            lForm.KeyDown(key, c, {});
        }
    }
    // Relies on the focus that Type has put on the edit.
    static void PressReturn(TFormScreenName& lForm) {
        Word key = vkReturn;
        Char c = 0;
        lForm.KeyDown(key, c, {});
    }

    // The order of these members counts: Scope uses the folder made by Home and, being destroyed
    // in reverse order, ends before that folder goes.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TvxConference Engine;
    std::vector<String> Applied;
};

} // namespace

TEST_F(ScreenNameForm, OKTakesOnlyANameOfOneTo127CharactersBetweenTheBlanks) {
    TFormScreenName form(nullptr, u"Guest", fsntJoin);
    EXPECT_EQ(form.GetEditScreenName().GetText(), u"Guest");
    EXPECT_TRUE(form.GetButtonOK().GetEnabled());
    // The limit counts the characters between the outer blanks: 128 letters are refused, while 127
    // letters with a blank on each side, 129 characters in all, are taken.
    const struct {
        String Typed;
        bool Enabled;
    } cases[] = {
        {u"   ", false}, {u"", false},       {String(128, u'x'), false}, {u" " + String(127, u'x') + u" ", true},
        {u"A", true},    {u"  Ada  ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed.size());
        Type(form, c.Typed);
        EXPECT_EQ(form.GetEditScreenName().GetText(), c.Typed);
        EXPECT_EQ(form.GetButtonOK().GetEnabled(), c.Enabled);
        // Return does nothing while the name is not valid.
        PressReturn(form);
        EXPECT_EQ(form.GetModalResult(), c.Enabled ? mrOk : mrNone);
        // Cleared so that an mrOk from this case cannot pass for the answer of the next one.
        form.SetModalResult(mrNone);
    }
    // Just the three valid cases reach the hook, without their outer blanks.
    EXPECT_EQ(Applied, (std::vector<String>{String(127, u'x'), u"A", u"Ada"}));
    // An empty default causes no text change, so this holds only through the constructor's own
    // call of the check.
    EXPECT_FALSE(TFormScreenName(nullptr, u"", fsntJoin).GetButtonOK().GetEnabled());
    EXPECT_FALSE(TFormScreenName(nullptr, u"  ", fsntJoin).GetButtonOK().GetEnabled());
}

TEST_F(ScreenNameForm, TheNameFromTheAttendeeMenuBecomesTheAccountsAndTheJoinNameDoesNot) {
    ASSERT_TRUE(ApplyScreenName(u"Stored", true));
    // Storing the first name may have reached the hook too; the list starts empty for the two
    // prompts.
    Applied.clear();
    {
        TFormScreenName form(nullptr, u"Stored", fsntJoin);
        Type(form, u"  Joining Name ");
        // Clicks the button here, where the other tests use Return, so both ways to OK are
        // covered.
        form.GetButtonOK().Click();
        EXPECT_EQ(form.GetModalResult(), mrOk);
    }
    EXPECT_EQ(AccountScreenName(), u"Stored");
    {
        TFormScreenName form(nullptr, u"Stored", fsntAttendee);
        Type(form, u" New Name ");
        form.GetButtonOK().Click();
    }
    EXPECT_EQ(AccountScreenName(), u"New Name");
    EXPECT_EQ(Applied, (std::vector<String>{u"Joining Name", u"New Name"}));
}

TEST_F(ScreenNameForm, ShownModallyItAnswersOKAfterReturn) {
    TFormScreenName form(nullptr, u"Guest", fsntJoin);
    TTimer answer;
    answer.SetInterval(5);
    // ShowModal does not return until the dialog is answered, so the answer comes from a timer
    // running inside its loop. It waits until the form is visible and then stops itself, so that
    // the name is typed once.
    answer.OnTimer = [&](TObject*) {
        if (!form.GetVisible()) return;
        answer.SetEnabled(false);
        Type(form, u"Grace");
        PressReturn(form);
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(Applied, (std::vector<String>{u"Grace"}));
}
