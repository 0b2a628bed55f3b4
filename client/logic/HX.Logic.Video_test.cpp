// The video logic's rules and the requests it sends, against an engine on the local meeting server.
#include "client/logic/HX.Logic.Video.h"

#include <gtest/gtest.h>

#include "client/logic/testing/LogicRig.h"
#include "conference/vxConference.h"

namespace {

const String cHost = u"cn=host,o=example";
const String cStopped = u"cn=stopped,o=example";
const String cPlaying = u"cn=playing,o=example";
const String cPaused = u"cn=paused,o=example";
const String cUnknown = u"cn=unknown,o=example";
const String cRoom = u"cn=room,o=example";

// The request key of command 1202.
constexpr int32_t cRequest = 1309;

// A fixture on the shared logic rig. Its roster holds one user for each video state, so a single
// call on the logic shows which states a request reaches.
class VideoLogicTest : public vxtest::LogicRig {
  protected:
    // Puts the tester at the given level beside one user per video state. The paused user is a
    // presenter and the other three are participants, so the level that decides a rule under test
    // is the tester's own.
    void Meeting(TUserLevel lSelfLevel, TVideoState lSelfVideo = vsStopped) {
        Person(cSelf, lSelfLevel, lSelfVideo);
        Person(cStopped, ulParticipant, vsStopped);
        Person(cPlaying, ulParticipant, vsPlaying);
        Person(cPaused, ulPresenter, vsPaused);
        Person(cUnknown, ulParticipant, vsUnknown);
    }
};

} // namespace

// The tester's own video is stopped here, so pausing leaves out both cSelf and cStopped, while a
// video that is paused already is asked again. Playing reaches the tester and the three known
// states; cUnknown is in neither map.
TEST_F(VideoLogicTest, RequestsSkipUnknownStatesAndPausesOfStoppedVideos) {
    Meeting(ulHost);
    Video->PauseAllVideo();
    EXPECT_EQ(Sent(1202, cRequest), (std::map<String, int32_t>{{cPlaying, vrsPause}, {cPaused, vrsPause}}));
    Video->PlayAllVideo();
    EXPECT_EQ(
        Sent(1202, cRequest),
        (std::map<String, int32_t>{{cSelf, vrsPlay}, {cStopped, vrsPlay}, {cPlaying, vrsPlay}, {cPaused, vrsPlay}}));
}

// A playing video is toggled to stop, not to pause, while paused and stopped both lead to play. An
// unknown state sends nothing, so the map is read with at() only when a request is expected, since
// at() throws on a missing key.
TEST_F(VideoLogicTest, TheToggleFollowsTheOwnState) {
    struct TCase {
        TVideoState State;
        int Requests;
        int32_t Request;
    } const cases[] = {{vsPaused, 1, vrsPlay}, {vsStopped, 1, vrsPlay}, {vsPlaying, 1, vrsStop}, {vsUnknown, 0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.State));
        Person(cSelf, ulHost, c.State);
        Video->ChangeMyVideo();
        const std::map<String, int32_t> sent = Sent(1202, cRequest);
        EXPECT_EQ(sent.size(), size_t(c.Requests));
        if (c.Requests) EXPECT_EQ(sent.at(cSelf), c.Request);
    }
}

// Self control decides over the own video alone: with it a participant may pause their own video
// but still not control cPlaying. Raising the same user to host opens the videos of others and the
// commands for all.
TEST_F(VideoLogicTest, ControlRulesByLevelAndSelfControl) {
    Meeting(ulParticipant, vsPlaying);
    Engine->GetData().SetVideoSelfControl(false);
    EXPECT_FALSE(Video->IsMyVideoControlEnabled()) << "not even the own video without self control";
    EXPECT_FALSE(Video->IsMyVideoStopEnabled());
    Engine->GetData().SetVideoSelfControl(true);
    EXPECT_TRUE(Video->IsMyVideoControlEnabled());
    EXPECT_FALSE(Video->IsVideoControlEnabled(cPlaying));
    EXPECT_FALSE(Video->IsMyVideoStartEnabled()) << "playing already";
    EXPECT_TRUE(Video->IsMyVideoPauseEnabled());
    EXPECT_FALSE(Video->IsAllVideoPauseEnabled()) << "a participant";
    Person(cSelf, ulHost, vsPlaying);
    EXPECT_TRUE(Video->IsVideoControlEnabled(cPlaying));
    EXPECT_TRUE(Video->IsAllVideoPauseEnabled());
    EXPECT_TRUE(Video->IsAllVideoStartEnabled());

    // Settings: not for a room system, not for two at once.
    TvxExtensibleStringSetter room;
    // The room user is built from a raw property payload, with its level under 1003 and its kinds
    // mask under 1007. The pair of web and SIP is what makes the settings refuse it, since
    // cPlaying has the same level and is accepted.
    room.SetInteger(1003, ulParticipant);
    room.SetInteger(1007, int32_t(TUserKinds{ukWeb, ukSIP}.Mask()));
    Engine->GetUsers().Add(cRoom);
    Engine->GetUsers().Update(cRoom, room.ToByteArray());
    Attendees->GetAttendees().Add(cRoom);
    EXPECT_TRUE(Video->IsVideoSettingsEnable(cPlaying));
    EXPECT_FALSE(Video->IsVideoSettingsEnable(cRoom));
    // The list form refuses two users although cPlaying alone was accepted just before. An empty
    // DN is refused as well.
    EXPECT_FALSE(Video->IsVideoSettingsEnable(TStringDynArray{cPlaying, cStopped}));
    EXPECT_FALSE(Video->IsVideoSettingsEnable(String()));
}

// Without a tile the style commands are all off while the control of all videos stays on. Two
// tiles are then added, and the active picture depends on the style and on who is the main user.
TEST_F(VideoLogicTest, StylePredicatesFollowTheTiles) {
    EXPECT_TRUE(Video->IsAllVideoControlEnabled()) << "no tile";
    for (bool v : {Video->IsBestFitEnabled(), Video->IsTabsEnabled(), Video->IsPictureInPictureEnabled(),
                   Video->IsCompositionEnabled(), Video->IsConversationEnabled(), Video->IsAspectRatioEnabled(),
                   Video->IsFloatAllEnabled(), Video->IsDockAllEnabled()})
        EXPECT_FALSE(v);
    Meeting(ulHost);
    Video->GetVideos()->Add(cPlaying);
    Video->GetVideos()->Add(cPaused);
    EXPECT_TRUE(Video->IsTabsEnabled());
    EXPECT_FALSE(Video->IsDockAllEnabled());
    EXPECT_FALSE(Video->IsVideoActivePictureEnable(cPaused)) << "best fit has no active picture";
    Video->ChangeVideoStyle(vsPIP, cPlaying);
    EXPECT_EQ(Video->GetStyle(), vsPIP);
    EXPECT_EQ(Video->GetMainUserDN(), cPlaying);
    EXPECT_TRUE(Video->IsVideoActivePictureEnable(cPaused));
    EXPECT_FALSE(Video->IsVideoActivePictureEnable(cPlaying)) << "the main user already";

    // A floating tile: True is not kept for it, and it can dock.
    Views.Journal.AnswerAlways(u"Video[cn=paused,o=example].IsFloating", true);
    Video->SetExcludeFollowLayout(cPaused, true);
    EXPECT_FALSE(Video->GetExcludeFollowLayout(cPaused));
    // One floating tile in the list is enough to allow docking, as cStopped has no tile here. An
    // empty list allows no floating.
    EXPECT_TRUE(Video->IsVideoDockEnable(TStringDynArray{cStopped, cPaused}));
    EXPECT_FALSE(Video->IsVideoFloatEnable(TStringDynArray{}));
    Video->SetExcludeFollowLayout(cPlaying, true);
    EXPECT_TRUE(Video->GetExcludeFollowLayout(cPlaying));
}

// A style or main user change is seen as a pending update of the layout manager. Asking for best
// fit, the style already in force, must leave nothing pending, or the next check would prove
// nothing.
TEST_F(VideoLogicTest, StyleMainUserAndAspectRatioGoThroughTheLayoutManager) {
    Meeting(ulHost);
    Video->GetVideos()->Add(cPlaying);
    Views.Journal.Clear();
    Video->ChangeVideoStyle(vsBestFit, String());
    EXPECT_FALSE(Layout->IsVideoUpdatePending()) << "the current style changes nothing";
    Video->ChangeVideoStyle(vsTabs, String());
    EXPECT_TRUE(Layout->IsVideoUpdatePending());
    // Lets the pending update of the style change run out, so that the pending state seen below
    // can come only from the change of the main user.
    Clock->Advance(TvxLayoutManager::cVideoUpdateIntervalMs);

    // The DN differs from the tile's in case alone. The match is exact, so the main user stays
    // empty.
    Video->ChangeVideoUserDN(u"CN=PLAYING,O=EXAMPLE");
    EXPECT_EQ(Video->GetMainUserDN(), String()) << "no tile by that exact DN";
    EXPECT_TRUE(Layout->IsVideoUpdatePending()) << "the layout manager hears of it anyway";

    Video->ConferenceVideoDisplayAspectRatio(nullptr, vaOriginal);
    // The meeting sends vaOriginal, yet the logic ends at va4x3Letterbox, and the view is told of
    // the change.
    EXPECT_EQ(Video->GetAspectRatio(), va4x3Letterbox);
    EXPECT_TRUE(Views.Journal.Has(u"Videos.VideoAspectRatioChanged(1)"));
}

TEST_F(VideoLogicTest, EnteringAMeetingWithAWaitingListShowsTheConversation) {
    Layout->SetViewLayout(&Views.Layout);
    Video->ConferenceEntered();
    // Entering without a waiting room leaves the default style, so the change to the conversation
    // after the second entry is due to the waiting room setting.
    EXPECT_EQ(Video->GetStyle(), vsBestFit);
    Engine->GetData().SetAllowWaitingRoom(true);
    Video->ConferenceEntered();
    EXPECT_EQ(Video->GetStyle(), vsConversation);
    EXPECT_TRUE(Views.Journal.Has(u"Layout.SetVideoPIPSize(30)"));
}

TEST_F(VideoLogicTest, CodecNamesAndNeutralAnswersBeforeInitialize) {
    struct TCase {
        TVideoCodec Codec;
        const char16_t* Name;
    } const cases[] = {{vcMPEG4SP, u"Mpeg4"}, {vcH264, u"H.264"}, {TVideoCodec(7), u"Unknown"}};
    for (const TCase& c : cases) {
        Engine->GetData().SetVideoCodec(c.Codec);
        EXPECT_EQ(Video->GetVideoCodecString(), c.Name);
    }
    // A logic that was built but not initialized, on the same engine and roster. The users present
    // would get play requests from an initialized one; this one sends none, and its getters give
    // default values.
    TVideoLogic fresh({Engine.get(), Attendees.get(), Conference.get(), Layout.get()});
    Meeting(ulHost);
    fresh.PlayAllVideo();
    EXPECT_TRUE(Sent(1202, cRequest).empty());
    EXPECT_EQ(fresh.GetStyle(), vsBestFit);
    EXPECT_EQ(fresh.GetAspectRatio(), vaOriginal);
    EXPECT_EQ(fresh.Count(), 0);
}

// The capture size is the camera format's, not the size the meeting codes at; the automatic resolution
// adjustment the settings choose reaches the engine.
TEST_F(VideoLogicTest, TheCaptureSizeAndTheAutomaticResolutionAdjustmentAreTheEngines) {
    EXPECT_EQ(Video->GetMyVideoCaptureWidth(), 0) << "no format chosen yet";
    EXPECT_EQ(Video->GetMyVideoCaptureHeight(), 0);
    // The format text names two sizes. The capture size must be the first, 1280x720, and not
    // 640x360.
    Engine->SetVideoFormat(u"1280x720 YUY2, 16 bits, True, 640x360, 30 fps, True, 0");
    EXPECT_EQ(Video->GetMyVideoCaptureWidth(), 1280);
    EXPECT_EQ(Video->GetMyVideoCaptureHeight(), 720);
    // Both values are tried, so an engine that ignored the call would fail for one of them.
    for (const bool on : {true, false}) {
        Video->SetAutomaticResolutionAdjustment(on);
        EXPECT_EQ(Engine->GetVideoAutomaticResolutionAdjustment(), on);
    }
}
