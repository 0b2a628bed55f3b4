// Screen names as the prompt applies them: trimmed, checked by the conference logic, stored for the account
// only when asked.
#include "client/model/HX.ScreenName.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "testing/TestSupport.h"

namespace {

// The feature logic on an engine of its own, a settings file of the test's, and the screen-name hook
// recording what reaches the controller; the main window's closing event frees the logic again.
class ScreenName : public ::testing::Test {
  protected:
    void SetUp() override {
        SetAttendeeLogicConference(&Engine);
        SetConferenceLogicConference(&Engine);
        AttendeeLogic()->Hooks().SetNewScreenName = [this](const String& lCN) { Applied.push_back(lCN); };
    }
    void TearDown() override {
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        SetConferenceLogicConference(nullptr);
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TvxConference Engine;
    std::vector<String> Applied;
};

} // namespace

TEST_F(ScreenName, ANameIsTakenWithoutItsBlanksAndOnlyWhenTheLogicAcceptsIt) {
    const struct {
        String Text;
        std::optional<String> Taken;
    } cases[] = {
        {u"  Ada Lovelace \t", String(u"Ada Lovelace")},
        {u"   ", std::nullopt},
        {u"", std::nullopt},
        {String(127, u'n'), String(127, u'n')},
        {u" " + String(127, u'n') + u" ", String(127, u'n')},
        {String(128, u'n'), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.size());
        EXPECT_EQ(ScreenNameToApply(c.Text), c.Taken);
    }
}

TEST_F(ScreenName, OnlyAChangeAskedForTheAccountIsStoredAndAnInvalidNameGoesNowhere) {
    ASSERT_TRUE(ApplyScreenName(u"Stored", true));
    EXPECT_EQ(AccountScreenName(), u"Stored");
    EXPECT_TRUE(ApplyScreenName(u" Joining ", false));
    EXPECT_EQ(AccountScreenName(), u"Stored");
    EXPECT_FALSE(ApplyScreenName(u"  ", true));
    EXPECT_EQ(AccountScreenName(), u"Stored");
    EXPECT_EQ(Applied, (std::vector<String>{u"Stored", u"Joining"}));
}
