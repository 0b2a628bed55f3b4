// The main window through the meeting's states as the logic drives it: joined to the local meeting server
// over TLS, the connection dropped by the server, the reconnect question answered, and the prompts of
// the join and the screen name answered as a user would.
#include "client/views/HX.Form.Main.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Join.h"
#include "client/views/HX.Form.ScreenName.h"
#include "client/views/HX.Frame.ConnectionRating.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Placeholders.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace vxtest {
// The test binary's answer of the join window (HX.Form.Join_test.cpp).
TModalResult CancelJoinWindow(TFormJoin&);
} // namespace vxtest

namespace {

// The limit given to every RunUntil in these tests. A wait that runs out fails the ASSERT or
// EXPECT around it, so the value must stay well above the longest deliberate delay, the 3000 ms
// timer in the test that answers No.
constexpr uint32_t cWaitMs = 20000;

// The window with its task dialogs answered by the test: each question is recorded with its icon, title,
// text and buttons, and gets the answer set beforehand.
class TAnsweredFormMain : public TFormMain {
  public:
    using TFormMain::TFormMain;
    int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                           const std::vector<String>&, const String&, TvxTaskButtons lCommonButtons, int32_t lPosition,
                           TObject* lOwner, int32_t) override {
        // One string per question, in the order icon|title|text|button mask|position, with
        // "|owner" added when the dialog is given an owner. cReconnectQuestion is written in this
        // form, so a change to the order or the separators must be made there too.
        Questions.push_back(IntToStr(lIconType) + u"|" + lTitle + u"|" + lText + u"|" +
                            IntToStr(int32_t(lCommonButtons.Mask())) + u"|" + IntToStr(lPosition) +
                            (lOwner ? u"|owner" : u""));
        return Answer;
    }
    // Kept in the order asked and not cleared by the window, so the size tells how often the user
    // would have been interrupted.
    std::vector<String> Questions;
    // Read at the moment the question comes up, which is some time after the drop, so a test sets
    // it before it drops the connection.
    int32_t Answer = mrNo;
};

// Runs lAction on the first visible form of type T once the modal loop shows it; a form that never shows
// fails the test instead of hanging it.
template <class T> class TAnswerModal {
  public:
    // Must be constructed before the call that shows the form, because that call does not return
    // until the form closes. The timer fires from inside the modal loop.
    explicit TAnswerModal(std::function<void(T&)> lAction) : FAction(std::move(lAction)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            // Being visible and modal are both required: a form of the right type that merely
            // exists is not yet ready to be answered.
            for (int i = 0; i < Screen->GetFormCount(); ++i)
                if (auto* f = dynamic_cast<T*>(Screen->GetForm(i)); f && f->GetVisible() && f->IsModal()) {
                    // Stopped before the action runs, so that a later tick cannot answer the same
                    // form a second time.
                    FTimer.SetEnabled(false);
                    FAction(*f);
                    return;
                }
            // With a tick every 5 ms, the 2001st tick without a match gives up, after about ten
            // seconds.
            if (++FTries > 2000) {
                FTimer.SetEnabled(false);
                ADD_FAILURE() << "no modal form came up";
            }
        };
    }

  private:
    std::function<void(T&)> FAction;
    TTimer FTimer;
    int FTries = 0;
};

// Gives each test its own data folder, TLS meeting server and program arguments that point the
// client at that server. The window itself is not created here: a test first stores what it needs,
// then calls OpenWindow or builds the form itself.
class MainWindowStates : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fmxtest::InitGui(); }

    void SetUp() override {
        const vxtest::TTestPki& pki = vxtest::TestPki();
        ASSERT_TRUE(pki.Ok);
        // The certificate and the meeting are in place before the port is opened, so a client
        // finds both from its first connection on.
        ASSERT_TRUE(Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")));
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        Server.Meetings().AddMeeting(meeting);
        Port = Server.AddPort(TvxMeetingServer::pmTLS);
        ASSERT_NE(Port, 0);
        // Set before any window exists, since the window is given no meeting otherwise. The dn
        // matches the meeting added above, and the port is the one the server returned.
        Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{
            "hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(Port) + "&userid=ada&usercn=Ada"});
    }
    void TearDown() override {
        // The window goes first, then the wait lets the session threads end while the server and
        // the data folder still exist. The count is static, so a leftover thread would also be
        // counted in the next test.
        Form.reset();
        EXPECT_TRUE(RunUntil([] { return TvxTCPSession::SessionThreadCount() == 0; }, cWaitMs));
    }
    // The window, joined: the meeting has opened and the window shows it.
    void OpenWindow() {
        Form = std::make_unique<TAnsweredFormMain>(nullptr);
        // The logic may not exist yet at the first checks, so HasHXLogic guards the call to
        // HXLogic.
        ASSERT_TRUE(RunUntil([] { return HasHXLogic() && HXLogic().GetConferenceHasOpened(); }, cWaitMs));
    }
    // What an earlier run stored of the terms the user agreed to.
    static void AgreeToTerms(const String& lAgreed) {
        ASSERT_NE(GetHXSettings(), nullptr);
        GetHXSettings()->GetAgreedToTerms().SetValue(lAgreed);
        Settings().Save();
    }
    int DataConnection() {
        // Closed connections stay in the server's list with their flag set, so they are skipped.
        // After a reconnect this gives the new connection's id, and -1 when none is open.
        for (const auto& c : Server.Connections())
            if (c.SessionType == 0 && !c.Closed) return c.Id;
        return -1;
    }
    void DropConnection() {
        const int id = DataConnection();
        ASSERT_GE(id, 0);
        // Closed from the server's end, so the client sees a lost connection and not a leave of
        // its own. The wait ends at the label's change, which comes before the reconnect question.
        Server.Close(id);
        ASSERT_TRUE(RunUntil([&] { return Form->LabelStatus->GetText() == u"Disconnected"; }, cWaitMs));
    }
    static uint32_t Fill(const TvxRectangle& lRectangle) { return lRectangle.GetFill().Color; }
    static bool SamePicture(TImage& lImage, const String& lName) {
        // A cheap comparison: the width and the one pixel at 12, 23 stand for the whole picture. A
        // picture used here must therefore be at least 13 by 24 pixels and differ from the others
        // in one of the two. An unknown name gives false.
        const TBitmap* picture = GetFrameImageList()->GetBitmap(lName);
        return picture && !lImage.GetBitmap().IsEmpty() && lImage.GetBitmap().GetWidth() == picture->GetWidth() &&
               lImage.GetBitmap().GetPixel(12, 23) == picture->GetPixel(12, 23);
    }

    // Members are destroyed from the last to the first: the window, the arguments, the server, and
    // then the data folder scope before the directory it points to. Keep this order when adding
    // one.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TvxMeetingServer Server;
    int Port = 0;
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
    std::unique_ptr<TAnsweredFormMain> Form;
};

const String cReconnectQuestion = u"3|Disconnected|You have been disconnected.  Do you want to attempt to connect "
                                  u"again?|10|4";

} // namespace

TEST_F(MainWindowStates, OpenedConnectedThenDroppedAndConnectedAgainAfterYes) {
    AgreeToTerms(u"1");
    OpenWindow();
    EXPECT_EQ(Form->LabelStatus->GetText(), u"Connected");
    EXPECT_EQ(Fill(*Form->RectangleConnected), 0xFF0EB685u);
    EXPECT_TRUE(Form->ButtonLeaveMeetingRed->GetVisible());
    EXPECT_EQ(Form->ButtonMeetingInfo->GetText(), u"Meeting ID : m1");
    EXPECT_TRUE(Form->ImageLogo->GetVisible());
    // The settings' default hot keys are loaded: key changes are watched while the meeting is open (polled
    // every 50 ms only where the display reports none).
    EXPECT_NE(Form->TimerHotKey->GetEnabled(), Form->HotKeysWatched());
    EXPECT_TRUE(Form->TimerUpdate->GetEnabled());
    EXPECT_EQ(Form->LabelConnection->GetText(), IntToStr(Port));
    EXPECT_TRUE(Form->ImageSecure->GetVisible());
    EXPECT_EQ(Form->FlowLayoutExpandableStatus->GetVisible(), AttendeeLogic()->IsSystemInfoAvailable());

    // A drop shows at once; the question comes a second later, once, and Yes connects again, with the video
    // to be opened and the layout to be received anew.
    VideoLogic()->SetVideoOpened(true);
    // This flag and the video one above are set by hand so that the checks after the drop prove a
    // reset and not just an initial false.
    LayoutManager()->SetLayoutReceived(true);
    Form->Answer = mrYes;
    DropConnection();
    EXPECT_EQ(Fill(*Form->RectangleConnected), 0xFF8C8C8Cu);
    EXPECT_TRUE(Form->Questions.empty());
    EXPECT_FALSE(Form->IsClosing());
    ASSERT_TRUE(RunUntil([&] { return !Form->Questions.empty(); }, cWaitMs));
    // Compares the whole list, so a second question or a changed icon, text or button set fails as
    // well.
    EXPECT_EQ(Form->Questions, std::vector<String>{cReconnectQuestion});
    EXPECT_FALSE(VideoLogic()->GetVideoOpened());
    EXPECT_FALSE(LayoutManager()->GetLayoutReceived());
    ASSERT_TRUE(RunUntil([&] { return Form->LabelStatus->GetText() == u"Connected"; }, cWaitMs));
    EXPECT_EQ(Fill(*Form->RectangleConnected), 0xFF0EB685u);
    // Still one: the successful reconnect has not asked again.
    EXPECT_EQ(Form->Questions.size(), 1u);
}

TEST_F(MainWindowStates, NoToTheReconnectQuestionLeavesTheWindowDisconnectedWithoutAnotherQuestion) {
    AgreeToTerms(u"1");
    OpenWindow();
    Form->Answer = mrNo;
    DropConnection();
    ASSERT_TRUE(RunUntil([&] { return !Form->Questions.empty(); }, cWaitMs));
    // Three more reconnect delays pass without a question or a connection.
    TTimer later;
    bool passed = false;
    later.SetInterval(3000);
    later.OnTimer = [&](TObject*) { passed = true; };
    later.SetEnabled(true);
    // Waiting on the flag keeps the main loop running for the full three seconds, so a second
    // question would have its chance to appear.
    ASSERT_TRUE(RunUntil([&] { return passed; }, cWaitMs));
    EXPECT_EQ(Form->Questions.size(), 1u);
    EXPECT_EQ(Form->LabelStatus->GetText(), u"Disconnected");
    EXPECT_FALSE(Form->IsClosing());
}

TEST_F(MainWindowStates, ADropBeforeTheTermsWereEverAgreedClosesTheWindowInsteadOfAsking) {
    // Nothing listens: the meeting never opens, so only a stored agreement counts.
    const int silent = Server.AddPort(TvxMeetingServer::pmRefused);
    // Ended explicitly first. Assignment alone would build the new scope before destroying the old
    // one, and the two would end out of order.
    Arguments.reset();
    Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{
        "hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(silent) + "&userid=ada"});
    // An empty value means no agreement was stored: the window closes without a question. With
    // u"3.1" stored it asks, and the default answer mrNo leaves it open.
    for (const String stored : {u"", u"3.1"}) {
        SCOPED_TRACE(UTF8Encode(stored));
        AgreeToTerms(stored);
        Form = std::make_unique<TAnsweredFormMain>(nullptr);
        // Called directly, because no connection was ever made that the server could drop.
        Form->ConferenceHasDisconnected();
        EXPECT_EQ(Form->LabelStatus->GetText(), u"Disconnected");
        if (stored.empty()) {
            EXPECT_TRUE(RunUntil([&] { return Form->IsClosing(); }, cWaitMs));
            EXPECT_TRUE(Form->Questions.empty());
        } else {
            EXPECT_TRUE(RunUntil([&] { return !Form->Questions.empty(); }, cWaitMs));
            EXPECT_FALSE(Form->IsClosing());
        }
        // Destroyed before the next round stores its value, so each window starts from its own
        // settings.
        Form.reset();
    }
}

TEST_F(MainWindowStates, RatingsShowTheirCountAndPictureAndOthersKeepThePicture) {
    OpenWindow();
    Form->UpdatePing(3);
    EXPECT_EQ(Form->LabelConnectionBars->GetText(), u"3");
    EXPECT_TRUE(SamePicture(*Form->ImageConnectionRating, u"ImageStatusbarConnection3"));
    // Neither value has a picture, so the one for 3 stays, while the label follows: -1 becomes "?"
    // and 6 is shown as "6".
    for (int32_t rating : {-1, 6}) {
        Form->UpdatePing(rating);
        EXPECT_EQ(Form->LabelConnectionBars->GetText(), rating < 0 ? u"?" : u"6");
        EXPECT_TRUE(SamePicture(*Form->ImageConnectionRating, u"ImageStatusbarConnection3")) << rating;
    }
    Form->UpdateCaption(u"Quorvane - Weekly");
    EXPECT_EQ(Form->GetCaption(), u"Quorvane - Weekly");
    EXPECT_EQ(Application->GetTitle(), u"Quorvane - Weekly");
}

TEST_F(MainWindowStates, TheJoinMessageGoesToTheViewerOrTheMemoAndAnUnknownContentTypeLeavesItAlone) {
    OpenWindow();
    // The pointer is kept after Add, and the later steps change this same object in place.
    // ConferenceHasOpened is then called again to make the window read it anew.
    auto* message = new TMessageTemplate;
    message->SetConferenceMessageType(cmtJoinMessage);
    message->SetIsDefault(true);
    message->SetContentType(ctHTML);
    message->SetMessage(u"<p>Agenda</p><p>Q&amp;A</p>");
    DataModuleConference()->GetConference().GetData().GetMessageTemplates().Add(message);
    Form->ConferenceHasOpened();
    EXPECT_TRUE(Form->HtmlViewerJoinMessage->GetVisible());
    EXPECT_FALSE(Form->MemoJoinMessage->GetVisible());
    EXPECT_EQ(Form->HtmlViewerJoinMessage->GetHtml(), u"<p>Agenda</p><p>Q&amp;A</p>");

    message->SetContentType(ctText);
    message->SetMessage(u"Agenda\r\nQ&A");
    Form->ConferenceHasOpened();
    EXPECT_TRUE(Form->MemoJoinMessage->GetVisible());
    EXPECT_FALSE(Form->HtmlViewerJoinMessage->GetVisible());
    EXPECT_EQ(Form->MemoJoinMessage->GetText(), u"Agenda\r\nQ&A");
    EXPECT_EQ(Form->MemoJoinMessage->GetCaretPosition().Line, 0);
    EXPECT_EQ(Form->MemoJoinMessage->GetCaretPosition().Pos, 0);

    // The memo must still show the earlier text and not "Other", which proves that the message was
    // not taken over.
    message->SetContentType(ctNone);
    message->SetMessage(u"Other");
    Form->ConferenceHasOpened();
    EXPECT_EQ(Form->MemoJoinMessage->GetText(), u"Agenda\r\nQ&A");
    EXPECT_TRUE(Form->MemoJoinMessage->GetVisible());
}

TEST_F(MainWindowStates, TheJoinWindowAnswersAMeetingOnlyWhenConfirmedWithAnId) {
    OpenWindow();
    // Shown to the user this time, not answered by the test binary's default.
    SetFormJoinAnswer(nullptr);
    // A destructor puts the default answer back even when the test returns early; otherwise a
    // later test could wait on a join window nobody answers.
    struct TRestore {
        ~TRestore() { SetFormJoinAnswer(vxtest::CancelJoinWindow); }
    } restore;
    const struct {
        const char16_t* Id;
        bool Ok;
        bool Joins;
    } cases[] = {{u"123456789", true, true}, {u"", true, false}, {u"123456789", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Id));
        TAnswerModal<TFormJoin> answer([&](TFormJoin& f) {
            f.GetEditId().SetText(c.Id);
            f.GetEditPassword().SetText(u"s cret");
            (c.Ok ? f.GetButtonOK() : f.GetButtonCancel()).Click();
        });
        // Starting from "stale" shows that a refused dialog empties both values and does not just
        // leave them alone, even though the user had typed a password.
        String id = u"stale", password = u"stale";
        EXPECT_EQ(Form->ShowJoinDialog(id, password), c.Joins);
        EXPECT_EQ(id, c.Joins ? c.Id : u"");
        EXPECT_EQ(password, c.Joins ? u"s cret" : u"");
    }
}

TEST_F(MainWindowStates, TheWelcomeLogoIsTheBrandingPictureWhenThereIsOneThatLoads) {
    OpenWindow();
    TBytesStream png;
    ASSERT_TRUE(GetFrameImageList()->GetBitmap(u"ImageStatusbarConnection3_L")->SaveToStream(png));
    TVCSConferenceData& data = DataModuleConference()->GetConference().GetData();
    data.SetWLAdvancedEnabled(true);
    data.SetWLEnabled(true);
    const struct {
        const char* What;
        // Holds Base64 text as bytes, not the raw picture.
        TBytes Logo;
        bool Shown;
    } cases[] = {
        {"a picture", Base64EncodeBytes(png.Bytes()), true},
        {"bytes that are no picture", Base64EncodeBytes({1, 2, 3, 4, 5, 6}), false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        data.SetProductLogoData(c.Logo);
        Form->ConferenceOpening();
        EXPECT_EQ(Form->ImageLogo->GetVisible(), c.Shown);
        if (c.Shown) {
            EXPECT_EQ(Form->ImageLogo->GetBitmap().GetWidth(),
                      GetFrameImageList()->GetBitmap(u"ImageStatusbarConnection3_L")->GetWidth());
        }
    }
    // The last case left the logo hidden, so seeing it again here shows that the built-in picture
    // returns once branding is off.
    data.SetWLEnabled(false);
    Form->ConferenceOpening();
    EXPECT_TRUE(Form->ImageLogo->GetVisible());
    EXPECT_TRUE(SamePicture(*Form->ImageLogo, u"ImageWelcomeLogoOriginal"));
}

TEST_F(MainWindowStates, ConfirmingTheScreenNameKeepsTheWindowAndCancellingClosesIt) {
    OpenWindow();
    {
        // The block ends this answer and its timer before the next one is set up. The spaces
        // around the name are trimmed: " Grace " is kept as "Grace".
        TAnswerModal<TFormScreenName> answer([](TFormScreenName& f) {
            f.GetEditScreenName().SetText(u" Grace ");
            f.GetButtonOK().Click();
        });
        Form->AskScreenName(u"Ada");
    }
    EXPECT_FALSE(Form->IsClosing());
    EXPECT_EQ(HXLogic().GetNewScreenName(), u"Grace");
    {
        TAnswerModal<TFormScreenName> answer([](TFormScreenName& f) {
            // The field starts with the name passed to AskScreenName, not with the "Grace"
            // confirmed before.
            EXPECT_EQ(f.GetEditScreenName().GetText(), u"Ada");
            f.Close();
        });
        Form->AskScreenName(u"Ada");
    }
    EXPECT_TRUE(Form->IsClosing());
}

TEST_F(MainWindowStates, TheConnectionCalloutShowsOnlyWhileTheWindowIsActiveAndGivesTheAreaBack) {
    const auto balloonShown = [] {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (dynamic_cast<TFormBalloonFrame*>(Screen->GetForm(i)) && Screen->GetForm(i)->GetVisible()) return true;
        return false;
    };
    OpenWindow();
    ASSERT_FALSE(Form->GetActive());
    Form->ShowConnectionRating();
    EXPECT_FALSE(balloonShown());

    Form->Show();
    // Activation is reported by hand, so the test does not depend on the display giving the window
    // focus.
    Form->WindowActivated(true);
    ASSERT_TRUE(Form->GetActive());
    Form->ShowConnectionRating();
    EXPECT_TRUE(balloonShown());
    // The callout holds the local user's rating frame.
    TFrameConnectionRating* frame = nullptr;
    // Stops at the first balloon whose content is a rating frame; other forms and contents cast to
    // null and are passed over.
    for (int i = 0; i < Screen->GetFormCount() && !frame; ++i)
        if (auto* b = dynamic_cast<TFormBalloonFrame*>(Screen->GetForm(i)))
            frame = dynamic_cast<TFrameConnectionRating*>(b->GetBalloonContent());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetName(), u"TFrameConnectionRatingError");
    EXPECT_EQ(frame->GetUserDN(), AttendeeLogic()->GetMyDN());
    // The expected text is built from the rating at this moment, so the check holds whatever the
    // local connection is rated.
    EXPECT_EQ(frame->GetLabelConnectionRating().GetText(),
              Format(u"The connection is currently rated %d out of 5 bars.",
                     {AttendeeLogic()->GetUserPingRating(AttendeeLogic()->GetMyDN())}));
    EXPECT_FALSE(Form->LayoutConnectionInfo->GetHitTest());
    EXPECT_TRUE(Form->LayoutConnectionInfo->GetVisible());
    // It hides itself after three seconds and gives the area the mouse back; the secure area shows, so the
    // connection area stays.
    ASSERT_TRUE(RunUntil([&] { return !balloonShown(); }, cWaitMs));
    EXPECT_TRUE(Form->LayoutConnectionInfo->GetHitTest());
    EXPECT_TRUE(Form->LayoutSecure->GetVisible());
    EXPECT_TRUE(Form->LayoutConnectionInfo->GetVisible());
}
