// The server's client settings reach the stored settings, and a change of the own record privilege asks
// for the recording state again while the meeting records by itself.
#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.ClientSettings.h"
#include "common/Shared.CommonSettings.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxTestScopes.h"
#include "conference/vxEngineTestFixture.h"

namespace {

constexpr uint16_t cCmdRecordingPause = 2508;
constexpr uint16_t cCmdRecordingInquireState = 2510;

class PrivilegeRecordingTest : public vxtest::EngineFixture {
  protected:
    void SetUp() override {
        Id = Connect(u"cn=self", u"Self");
        SetAttendeeLogicConference(Engine.get());
        AttendeeLogic()->GetAttendees().Add(u"cn=self");
        Events = std::make_unique<THXEngineEvents>(Engine.get());
        Events->Hooks().IsAutomaticRecordAvailable = [this] { return AutomaticRecording; };
        Events->Hooks().InquireRecordingState = [this] { Engine->SSRecordingInquireState(); };
    }
    void TearDown() override {
        Events.reset();
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        EngineFixture::TearDown();
    }
    int Inquiries() { return Server.Received(Id, cCmdRecordingInquireState); }

    TVirtualClockScope Clock;
    int Id = 0;
    bool AutomaticRecording = true;
    std::unique_ptr<THXEngineEvents> Events;
};

} // namespace

TEST_F(PrivilegeRecordingTest, OnlyAChangeOfTheOwnRecordPrivilegeAsksAgain) {
    const struct {
        String DN;
        TPrivileges Privileges;
        bool Automatic;
        int Inquiries; // after the step
    } steps[] = {
        {u"cn=self", TPrivileges{prRecord}, true, 1},
        {u"cn=self", TPrivileges{prRecord, prChat}, true, 1}, // record kept
        {u"cn=other", TPrivileges{}, true, 1},                // somebody else's
        {u"cn=self", TPrivileges{prChat}, false, 1},          // the meeting does not record by itself
        {u"cn=self", TPrivileges{prChat, prRecord}, true, 2},
        {u"cn=self", TPrivileges{}, true, 3},
    };
    int row = 0;
    for (const auto& s : steps) {
        AutomaticRecording = s.Automatic;
        Events->ConferenceUserPrivileges(nullptr, s.DN, s.Privileges);
        // A marker command behind the inquiry shows the server has everything sent before it.
        Engine->SSRecordingPause();
        ASSERT_TRUE(
            Server.WaitFor([&] { return Server.Received(Id, cCmdRecordingPause) > row; }, vxtest::cEngineWaitMs));
        EXPECT_EQ(Inquiries(), s.Inquiries) << "row " << row;
        ++row;
    }
}

TEST(EngineEventsSettings, TheServersClientSettingsReachTheStoredSettings) {
    vxtest::TempDir home;
    vxtest::DataFolderScope scope{home.Path()};
    TVirtualClockScope clock;
    TvxConference engine;
    THXEngineEvents events(&engine);
    int applied = 0;
    events.Hooks().ApplySettings = [&] {
        // The stored settings are loaded before the controller applies them.
        EXPECT_EQ(GetHXSettings()->GetShareLiveQuality().GetValue(), 70);
        ++applied;
    };
    TClientSettings settings;
    settings.SetSettingValue(u"ShareLiveQuality", TClientSettingValue(70));
    settings.SetSettingValue(u"Language", TClientSettingValue(String(u"de")));
    // A setting the user may not change overrides the stored value, one he may change is only its default.
    TClientSetting* language = nullptr;
    ASSERT_TRUE(settings.GetSetting(u"Language", language));
    language->SetReadOnly(true);
    events.ConferenceSettings(nullptr, settings);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(GetHXSettings()->GetShareLiveQuality().GetValue(), 70);
    EXPECT_EQ(GetCommonSettings()->GetLanguage().GetValue(), u"de");
    EXPECT_TRUE(GetCommonSettings()->GetLanguage().GetReadOnly());
    EXPECT_FALSE(GetHXSettings()->GetShareLiveQuality().GetReadOnly());
}
