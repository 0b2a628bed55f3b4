// For the video and mode logic's tests: one engine connected to the local meeting server, its participant
// list filled with the records the server would send, the feature logic over it, and what the engine sent.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.ClientSettings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxEngineTestFixture.h"
#include "conference/vxParticipants.h"

namespace vxtest {

class LogicRig : public EngineFixture {
  protected:
    static constexpr const char16_t* cSelf = u"cn=self,o=example";

    void SetUp() override {
        Id = Connect(cSelf);
        Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
        Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
        Audio = std::make_unique<TAudioLogic>(Engine.get(), Attendees.get());
        Layout = TvxLayoutManager::CreateInstance(Links(Engine.get()));
        Video = std::make_unique<TVideoLogic>(
            TVideoLogicLinks{Engine.get(), Attendees.get(), Conference.get(), Layout.get()});
        Layout->Links().VideoLogic = Video.get();
        Video->Initialize(&Views.Videos, &Views.MyVideo);
        Engine->GetData().GetMeetingSettings().SetSettingValue(u"FeatureVideo", TClientSettingValue(true));
        Take(); // what connecting sent
    }
    void TearDown() override {
        Video.reset();
        Layout.reset();
        Audio.reset();
        Conference.reset();
        Attendees.reset();
        EngineFixture::TearDown();
    }
    // A participant record as the server sends it.
    void Person(const String& lDN, TUserLevel lLevel, TVideoState lVideo = vsPlaying, bool lOwner = false) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(1001, lDN);
        w.SetInteger(1003, lLevel);
        w.SetBoolean(1006, lOwner);
        w.SetInteger(1300, lVideo);
        Engine->GetUsers().Add(lDN);
        Engine->GetUsers().Update(lDN, w.ToByteArray());
        if (!Attendees->IsExistingAttendee(lDN)) Attendees->GetAttendees().Add(lDN);
    }
    using TLog = std::vector<TvxMeetingServer::TLoggedCommand>;
    // The commands the engine sent since the last call, in order.
    TLog Take() {
        Fence();
        TLog r;
        const auto log = Server.Log(Id);
        for (size_t i = FSeen; i < log.size(); ++i)
            if (log[i].Incoming && log[i].Command != cFence && log[i].Command != cKeepAlive) r.push_back(log[i]);
        FSeen = log.size();
        return r;
    }
    // The value of lKey per user DN of every lCommand in lLog (the last one wins).
    static std::map<String, int32_t> Values(const TLog& lLog, uint16_t lCommand, int32_t lKey) {
        std::map<String, int32_t> r;
        for (const auto& l : lLog)
            if (l.Command == lCommand) {
                const TvxExtensibleStringGetter g(l.Data);
                r[g.GetUnicodeString(1000)] = g.GetInteger(lKey);
            }
        return r;
    }
    std::map<String, int32_t> Sent(uint16_t lCommand, int32_t lKey) { return Values(Take(), lCommand, lKey); }
    std::vector<uint16_t> Commands() {
        std::vector<uint16_t> r;
        for (const auto& l : Take())
            r.push_back(l.Command);
        return r;
    }

    TempDir Home;
    DataFolderScope Scope{Home.Path()};
    TVirtualClockScope Clock;
    TFakeViews Views;
    int Id = 0;
    std::unique_ptr<TAttendeeLogic> Attendees;
    std::unique_ptr<TConferenceLogic> Conference;
    std::unique_ptr<TAudioLogic> Audio;
    std::unique_ptr<TvxLayoutManager> Layout;
    std::unique_ptr<TVideoLogic> Video;

  private:
    static constexpr uint16_t cFence = 2900;
    // The engine's own, on its own clock.
    static constexpr uint16_t cKeepAlive = 150;
    // The server has all the engine sent before once it has a raised hand sent after it.
    void Fence() {
        Engine->RaiseHand();
        ++FFences;
        EXPECT_TRUE(Server.WaitFor([&] { return Server.Received(Id, cFence) >= FFences; }, cEngineWaitMs));
    }
    int FFences = 0;
    size_t FSeen = 0;
};

} // namespace vxtest
