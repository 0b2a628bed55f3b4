// The data module binds the engine's events to the controller's handlers, the controller hands them its
// views and what they ask of it, and the main window's closing takes the views away again.
#include "client/logic/HX.DataModule.Conference.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.ContentEvents.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "testing/TestSupport.h"

namespace {

class DataModuleWiring : public ::testing::Test {
  protected:
    void SetUp() override { SetDataModuleConference(&Module); }
    void TearDown() override {
        if (HasHXLogic()) Module.Finalize();
        Engine().Disconnect(true);
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, 30000));
        SetDataModuleConference(nullptr);
    }
    // The controller on a join link whose server refuses: the meeting never opens, the handlers are ready.
    void Start(const std::string& lQuery) {
        const std::string port = std::to_string(vxtest::FreePort());
        Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(
            std::vector<std::string>{"hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + port + lQuery});
        TFakeViews& v = Views;
        HXLogic().Initialize(&v.Main, &v.Attendees, &v.Chats, &v.Files, &v.Join, &v.Dialog, &v.Conference,
                             &v.Notification, &v.Error, &v.DisplayMessage, &v.HXDisplayMessage, &v.Videos, &v.Shares,
                             &v.Layout, &v.Factory, &v.Connections, &v.MyVideo, &v.MyMic, &v.MySpeaker, &v.AllDevices,
                             &v.MyQVPC, &v.Printer);
    }
    TvxConference& Engine() { return Module.GetConference(); }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TVirtualClockScope Clock;
    TDataModuleConference Module;
    TFakeViews Views;
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
};

} // namespace

TEST_F(DataModuleWiring, TheEngineEventsReachTheMainWindowsViewsUntilItCloses) {
    Start("&video");
    TvxConference& e = Engine();
    // A video-only start skips the server's first layout and does not follow the host's.
    EXPECT_TRUE(Module.GetContentEvents().GetSkipInitialLayout());
    e.OnUserFollowLayout(&e);
    EXPECT_FALSE(Views.Journal.Has(u"Layout.SetFollowMyLayoutChecked(true)"));
    e.OnRequestRemotePC(&e, u"cn=bob");
    EXPECT_TRUE(Views.Journal.Has(u"HXDisplayMessage.AskAllowRemoteControl(cn=bob, )"));
    e.OnFileAdd(&e, u"file-1", u"notes.txt");
    EXPECT_TRUE(Views.Journal.Has(u"Files.Add(file-1, notes.txt)"));
    e.OnRaiseHandDeleteAll(&e);
    EXPECT_TRUE(Views.Journal.Has(u"Attendees.DeleteRaiseHandAll()"));
    // The attendee panel's request shows the status window the engine's answers fill.
    AttendeeLogic()->UserRequestRemoteControl(u"cn=bob");
    EXPECT_TRUE(Views.Journal.Has(u"RemoteRequestStatus.ShowRequest(Remote Control, )"));
    e.OnDenyRemotePC(&e, u"cn=bob");
    EXPECT_TRUE(Views.Journal.Has(u"RemoteRequestStatus.SetStatus(denied.)"));
    EXPECT_FALSE(AttendeeLogic()->GetAttendees().GetRemoteControlRequestPending());

    Module.Finalize();
    Views.Journal.Clear();
    e.OnFileAdd(&e, u"file-2", u"late.txt");
    e.OnDenyRemotePC(&e, u"cn=bob");
    e.OnDocumentConvertBegin(&e);
    EXPECT_TRUE(Views.Journal.GetCalls().empty());
}
