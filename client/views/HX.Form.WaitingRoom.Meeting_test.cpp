// The waiting windows in a joined window of the local meeting server's meeting (waiting room on, the host
// present): the deny message, the queue line, the screen name, and what each way of ending does to the main
// window. The logic's calls (show, update, close) are made as the logic makes them; the user's are input.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "client/logic/HX.Logic.h"
#include "client/views/HX.Factory.Views.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.WaitingList.h"
#include "client/views/HX.Form.WaitingRoom.h"
#include "client/views/testing/MeetingWindow.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxConferenceTypes.Data.h"
#include "conference/vxConference.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/fmx/FMX.Memo.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

constexpr uint32_t cWaitMs = 30000;

void ClickOn(TCommonCustomForm& lForm, const TControl& lControl) {
    lForm.MakeScreenshot(1);
    const TPointF p = lControl.GetAbsoluteRect().CenterPoint();
    lForm.MouseMove({}, p.X, p.Y);
    lForm.MouseDown(mbLeft, TShiftState{ssLeft}, p.X, p.Y);
    lForm.MouseUp(mbLeft, {}, p.X, p.Y);
}

void PressKey(TCommonCustomForm& lForm, Word lKey, Char lChar = 0) {
    Word k = lKey;
    Char c = lChar;
    lForm.KeyDown(k, c, {});
}

struct WaitingWindow : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    // Ada's window in the meeting, as its host or, with lAsHost false, as an attendee the host let in (an
    // attendee's window closes without asking whether to end the meeting for everyone).
    void Join(bool lAsHost) {
        ASSERT_TRUE(Meeting.Serve([&](TvxMeetingState::TMeetingConfig& c) {
            c.WaitingRoom = lAsHost;
            if (!lAsHost) c.Hosts = {u"bob"};
        }));
        ASSERT_TRUE(Meeting.Open(cWaitMs, lAsHost));
        Main = Meeting.Main.get();
        Main->Show();
        Main->SetWindowState(TWindowState::wsNormal);
    }
    void TearDown() override {
        Factory.reset();
        EXPECT_TRUE(Meeting.Close(cWaitMs));
    }
    void SetDeny(TContentType lType, const String& lText) {
        // As the meeting's data brings it.
        auto* deny = new TMessageTemplate;
        deny->SetConferenceMessageType(cmtDenyMessage);
        deny->SetIsDefault(true);
        deny->SetContentType(lType);
        deny->SetMessage(lText);
        Meeting.Engine().GetData().GetMessageTemplates().Add(deny);
        ASSERT_EQ(Meeting.Engine().GetMessageDeny(), deny);
    }
    TFormWaitingRoom* Room(bool lWaitingList) {
        IViewWaitingRoom* view = nullptr;
        bool isNew = false;
        EXPECT_TRUE(Factory->GetWaitingRoomView(lWaitingList, view, isNew));
        return dynamic_cast<TFormWaitingRoom*>(view);
    }
    // Shows the window as the logic does and runs lSteps inside its modal loop; true once it has ended
    // and the factory has forgotten it.
    bool ShowAndRun(TFormWaitingRoom& lRoom, std::function<void()> lSteps) {
        bool ran = false;
        lRoom.OnShow = [&ran, lSteps](TObject*) {
            TThread::ForceQueue(nullptr, [&ran, lSteps] {
                lSteps();
                ran = true;
            });
        };
        lRoom.ShowWaitingRoom();
        return RunUntil([&] { return ran && !Factory->HasWaitingRoomView(); }, cWaitMs);
    }
    void Keep(TCommonCustomForm& lForm, const std::string& lName) {
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        EXPECT_TRUE(lForm.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact(lName + ".png"))));
    }

    vxtest::TMeetingWindow Meeting;
    TFormMain* Main = nullptr;
    std::unique_ptr<TViewsFactory> Factory = std::make_unique<TViewsFactory>();
};

} // namespace

TEST_F(WaitingWindow, PlainDenyMessageQueueLineMinimizeAndAdmission) {
    Join(true);
    SetDeny(ctText, u"The meeting starts at ten.\nPlease stay.");
    TFormWaitingList* list = dynamic_cast<TFormWaitingList*>(Room(true));
    ASSERT_NE(list, nullptr);
    HXLogic().SetNewScreenName(u"Ada");
    ASSERT_TRUE(ShowAndRun(*list, [&] {
        EXPECT_TRUE(list->GetMemoDenyMessage().GetVisible());
        EXPECT_FALSE(list->GetHtmlViewerDenyMessage().GetVisible());
        EXPECT_EQ(list->GetMemoDenyMessage().GetText(), u"The meeting starts at ten.\r\nPlease stay.");
        EXPECT_EQ(list->GetMemoDenyMessage().GetCaretPosition(), (TCaretPosition{0, 0}));
        EXPECT_EQ(list->GetLabelScreenName().GetText(), u"Ada");
        // The queue line, as the server's counts arrive.
        list->Update(-1, 3);
        EXPECT_FALSE(list->GetLayoutWaitingList().GetVisible());
        list->Update(0, 3);
        EXPECT_TRUE(list->GetLayoutWaitingList().GetVisible());
        EXPECT_EQ(list->GetLabelWaitingListAhead().GetText(), u"0");
        Keep(*list, "waiting-list");
        // A screen name of blanks cannot be confirmed, by the button or by Enter.
        ClickOn(*list, list->GetButtonScreenNameEdit());
        EXPECT_TRUE(list->GetLayoutScreenNameEdit().GetVisible());
        list->GetEditScreenName().SetText(u"");
        for (Char c : String(u"   "))
            PressKey(*list, 0, c);
        EXPECT_FALSE(list->GetButtonScreenNameShow().GetEnabled());
        PressKey(*list, vkReturn);
        EXPECT_TRUE(list->GetLayoutScreenNameEdit().GetVisible());
        EXPECT_EQ(HXLogic().GetNewScreenName(), u"Ada");
        for (Char c : String(u"Ada L"))
            PressKey(*list, 0, c);
        EXPECT_TRUE(list->GetButtonScreenNameShow().GetEnabled());
        PressKey(*list, vkReturn);
        EXPECT_FALSE(list->GetLayoutScreenNameEdit().GetVisible());
        EXPECT_EQ(list->GetLabelScreenName().GetText(), u"Ada L");
        EXPECT_EQ(HXLogic().GetNewScreenName(), u"Ada L");
        // Minimize: both windows go down, and the window keeps waiting.
        ClickOn(*list, list->GetButtonOK());
        EXPECT_EQ(list->GetWindowState(), TWindowState::wsMinimized);
        EXPECT_EQ(Main->GetWindowState(), TWindowState::wsMinimized);
        EXPECT_TRUE(list->IsModal());
        // The host admits.
        list->CloseWaitingRoom();
    }));
    EXPECT_EQ(Main->GetWindowState(), TWindowState::wsMaximized);
    EXPECT_FALSE(Main->IsClosing());
}

TEST_F(WaitingWindow, HtmlDenyMessageAndLeavingClosesTheMainWindow) {
    Join(false);
    const String html = u"<body style='margin:0'><p>Not <b>yet</b></p>"
                        u"<div style='background-color:#FF0000;height:40px'></div></body>";
    SetDeny(ctHTML, html);
    TFormWaitingRoom* room = Room(false);
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(ShowAndRun(*room, [&] {
        TvxHtmlViewer& viewer = room->GetHtmlViewerDenyMessage();
        EXPECT_TRUE(viewer.GetVisible());
        EXPECT_FALSE(room->GetMemoDenyMessage().GetVisible());
        EXPECT_EQ(viewer.GetHtml(), html);
        // The message is laid out at the viewer's width and painted: the red block shows below the text,
        // within the viewer.
        const TRectF area = viewer.GetAbsoluteRect();
        ASSERT_GT(area.Width(), 100);
        EXPECT_GT(viewer.GetHtmlContainer().GetActualSize().Width, area.Width() / 2);
        EXPECT_LE(viewer.GetHtmlContainer().GetActualSize().Width, area.Width());
        // Down the viewer's middle: the text's line first, then the 40 px red block.
        const auto shot = room->MakeScreenshot(1);
        const int x = int(area.CenterPoint().X);
        int firstRed = -1, reds = 0;
        for (int y = int(area.Top); y < int(area.Bottom); ++y)
            if (shot->GetPixel(x, y) == 0xFFFF0000u) {
                if (firstRed < 0) firstRed = y;
                ++reds;
            }
        EXPECT_NEAR(reds, 40, 1);
        EXPECT_GT(firstRed - area.Top, 10) << "the paragraph's line above the block";
        Keep(*room, "waiting-room");
        ClickOn(*room, room->GetButtonCancel());
    }));
    EXPECT_TRUE(RunUntil([&] { return Main->IsClosing() || !Main->GetVisible(); }, cWaitMs));
}
