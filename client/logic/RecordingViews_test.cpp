/*
 * Checks the recording fakes of the view interfaces. Each test builds its own TFakeViews, calls
 * the fakes through the interfaces the client logic uses, and then reads what reached the shared
 * Journal. The same journal works in the other direction too: answers queued under a "View.Method"
 * name become the return values and out parameters of later calls. Views made during a test by the
 * collection views or the factory are looked up again by name with Find.
 */
#include "client/logic/testing/RecordingViews.h"

#include <gtest/gtest.h>

#include "client/logic/testing/VirtualClock.h"
#include "common/Shared.VCSConferenceTypes.h"

namespace {

using TLines = std::vector<String>;

TEST(RecordingViews, JournalKeepsTheCallsOfAllViewsInOrderWithTheirArguments) {
    TFakeViews lViews;
    IViewMain& lMain = lViews.Main;
    IViewNotification& lNotice = lViews.Notification;
    IViewNotification& lError = lViews.Error;
    IViewDialog& lDialog = lViews.Dialog;
    IViewLayout& lLayout = lViews.Layout;
    IViewConference& lConference = lViews.Conference;
    IViewDisplayMessage& lDisplay = lViews.DisplayMessage;

    lMain.UpdateCaption(u"HX - Weekly");
    // The journal writes the message type as its number, 4, and the empty text as nothing, which
    // leaves the gap between two commas in the expected line.
    lNotice.ShowMessage(cMessageConnecting, String(), true, false, 0);
    lError.HideMessage();
    lMain.PrivilegesChanged(u"cn=a,o=b", TPrivileges{prSave, prChat}, u"T", u"M", 3500);
    lDialog.TaskMessageDlg(itError, u"Unable to connect", u"Text", {u"Close", u"Connection Settings"}, TvxTaskButtons{},
                           cDialogScreenCenter, nullptr, 2);
    lLayout.FloatVideos(Rect(1, 2, 3, 4));
    // The feature record is written as a row of digits, one for each flag. The two flags set here
    // are the two ones in the expected line.
    TConferenceFeatures lFeatures;
    lFeatures.FAnnotate = true;
    lFeatures.FRemoteGiveControl = true;
    lConference.ConferenceFeaturesChanged(lFeatures);
    // Bytes are written as two hex digits each with nothing between them, so 0x0A, 0xFF becomes
    // 0AFF.
    lDisplay.DisplayMessage(TBytes{0x0A, 0xFF});
    lMain.UpdateVideoResolutionControls(ulHost, 1280, 720, 2147483647, 2147483647);

    EXPECT_EQ(
        lViews.Journal.TakeLines(),
        (TLines{u"Main.UpdateCaption(HX - Weekly)", u"Notification.ShowMessage(4, , true, false, 0)",
                u"Error.HideMessage()",
                u"Main.PrivilegesChanged(cn=a,o=b, [" + IntToStr(prSave) + u"," + IntToStr(prChat) + u"], T, M, 3500)",
                u"Dialog.TaskMessageDlg(3, Unable to connect, Text, [Close|Connection Settings], [], 4, nil, 2)",
                u"Layout.FloatVideos((1,2,3,4))",
                u"Conference.ConferenceFeaturesChanged(100000000000000000000000000001)",
                u"DisplayMessage.DisplayMessage(0AFF)",
                u"Main.UpdateVideoResolutionControls(2, 1280, 720, 2147483647, 2147483647)"}));
    // TakeLines hands out a line once, so a second call straight after the first finds nothing.
    EXPECT_TRUE(lViews.Journal.TakeLines().empty());

    lMain.UpdateControls();
    EXPECT_EQ(lViews.Journal.TakeLines(), TLines{u"Main.UpdateControls()"});
    // Lines ignores what TakeLines has consumed: the nine lines taken above plus UpdateControls
    // make ten. Four of them belong to Main.
    EXPECT_EQ(lViews.Journal.Lines().size(), 10u);
    EXPECT_EQ(lViews.Journal.LinesOf(u"Main").size(), 4u);
    EXPECT_EQ(lViews.Journal.Count(u"Notification.ShowMessage"), 1);
    // Notification and Error share one interface, so the name in front of the dot is what keeps
    // their calls apart.
    EXPECT_EQ(lViews.Journal.Count(u"Error.ShowMessage"), 0);
    EXPECT_TRUE(lViews.Journal.Has(u"Error.HideMessage()"));
}

TEST(RecordingViews, ScriptedAnswersGiveResultsAndOutParametersOnceEach) {
    TFakeViews lViews;
    IViewJoin& lJoin = lViews.Join;
    IViewMain& lMain = lViews.Main;
    IViewDialog& lDialog = lViews.Dialog;
    // The list holds the out parameters in the order of the call's own: first the ID, then the
    // password.
    lViews.Journal.Answer(u"Join.ShowJoinDialog", true, {u"123456", u"secret"});
    // Answers queued for one method are used first in, first out: the calls below get 101, then
    // 100, then the neutral 0.
    lViews.Journal.Answer(u"Dialog.TaskMessageDlg", 101);
    lViews.Journal.Answer(u"Dialog.TaskMessageDlg", 100);
    lViews.Journal.Answer(u"Dialog.TaskMessageDlgWithVerification", 1, {true});
    lViews.Journal.AnswerAlways(u"Main.IsKeyDown", true);
    lViews.Journal.Answer(u"Main.SelectMonitors", true, {std::vector<int32_t>{0, 2}});

    String lID, lPassword;
    EXPECT_TRUE(lJoin.ShowJoinDialog(lID, lPassword));
    EXPECT_EQ(lID, u"123456");
    EXPECT_EQ(lPassword, u"secret");
    // Used up: the neutral answer, and the out parameters stay as the caller set them.
    lID = u"kept";
    EXPECT_FALSE(lJoin.ShowJoinDialog(lID, lPassword));
    EXPECT_EQ(lID, u"kept");

    const auto lAsk = [&] { return lDialog.TaskMessageDlg(itWarning, u"T", u"X", {}, {tbOK}, 4, nullptr, 2); };
    EXPECT_EQ(lAsk(), 101);
    EXPECT_EQ(lAsk(), 100);
    EXPECT_EQ(lAsk(), 0);

    bool lChecked = false;
    EXPECT_EQ(lDialog.TaskMessageDlgWithVerification(itWarning, u"T", u"X", u"Again?", lChecked, {}, {tbOK}, 4, 2), 1);
    EXPECT_TRUE(lChecked);
    // A standing answer is not used up and does not depend on the arguments, so two different keys
    // both give true.
    EXPECT_TRUE(lMain.IsKeyDown(16));
    EXPECT_TRUE(lMain.IsKeyDown(17));
    std::vector<int32_t> lChosen;
    EXPECT_TRUE(lMain.SelectMonitors(TBytes{1}, lChosen));
    EXPECT_EQ(lChosen, (std::vector<int32_t>{0, 2}));
    EXPECT_FALSE(lViews.Journal.HasPendingAnswer(u"Dialog.TaskMessageDlg"));
    // The verification box's state before the call is an argument, the answer its state after.
    EXPECT_TRUE(lViews.Journal.Has(u"Dialog.TaskMessageDlgWithVerification(2, T, X, Again?, false, [], [0], 4, 2)"));

    // An answer of the wrong kind is the test's fault, not a neutral answer.
    lViews.Journal.Answer(u"Main.ShowTermsOfService", u"yes");
    EXPECT_THROW(static_cast<IViewMain&>(lViews.Main).ShowTermsOfService(), EConvertError);
}

TEST(RecordingViews, CollectionViewsMakeRecordingViewsOfTheirOwn) {
    TFakeViews lViews;
    IViewChats& lChats = lViews.Chats;
    IViewVideos& lVideos = lViews.Videos;
    IViewShares& lShares = lViews.Shares;

    IViewChat* lChat = nullptr;
    lChats.CreateChatView(u"chat1", lChat);
    ASSERT_NE(lChat, nullptr);
    // The fake is found under its kind and ID, and it is the very object the interface call handed
    // out.
    EXPECT_EQ(lViews.Find<TFakeViewChat>(u"Chat[chat1]"), lChat);
    // Answers for every view of a kind, and for one view ahead of them.
    lViews.Journal.AnswerAlways(u"Chat.IsChatVisible", true);
    lViews.Journal.Answer(u"Chat[chat2].IsChatVisible", false);
    IViewChat* lOther = nullptr;
    lChats.CreateChatView(u"chat2", lOther);
    // The first chat has just the standing answer. The second takes its own queued false first and
    // falls back to the standing true on the next call.
    EXPECT_TRUE(lChat->IsChatVisible());
    EXPECT_FALSE(lOther->IsChatVisible());
    EXPECT_TRUE(lOther->IsChatVisible());
    lChat->AddText(u"u1", u"Ann", TBytes{}, u"hello");
    // Counting by kind adds up the views, one call on chat1 and two on chat2, while counting by
    // full name sees just the one view.
    EXPECT_EQ(lViews.Journal.Count(u"Chat.IsChatVisible"), 3);
    EXPECT_EQ(lViews.Journal.Count(u"Chat[chat2].IsChatVisible"), 2);

    IViewVideo* lVideo = lVideos.CreateVideoView(u"u1");
    lVideo->ReleaseView();
    IViewShare* lShare = nullptr;
    // A share view is created without an ID, so its name carries a running number instead:
    // Share#1.
    lShares.CreateShareView(nullptr, nullptr, lShare);
    lShare->ShowPage(pgShare);
    // A creating call answered false makes no view.
    lViews.Journal.Answer(u"Shares.CreateShareView", false);
    // Starts as a valid pointer, so the null found afterwards proves that the refused call wrote
    // to it.
    IViewShare* lRefused = lShare;
    lShares.CreateShareView(nullptr, nullptr, lRefused);
    EXPECT_EQ(lRefused, nullptr);

    // The refused creation is still journalled as a call, which is why CreateShareView appears
    // twice here although GetMadeViews lists a single share.
    EXPECT_EQ(
        lViews.Journal.Lines(),
        (TLines{u"Chats.CreateChatView(chat1)", u"Chats.CreateChatView(chat2)", u"Chat[chat1].IsChatVisible()",
                u"Chat[chat2].IsChatVisible()", u"Chat[chat2].IsChatVisible()",
                u"Chat[chat1].AddText(u1, Ann, , hello)", u"Videos.CreateVideoView(u1)", u"Video[u1].ReleaseView()",
                u"Shares.CreateShareView(nil, nil)", u"Share#1.ShowPage(2)", u"Shares.CreateShareView(nil, nil)"}));
    EXPECT_TRUE(lViews.Find<TFakeViewVideo>(u"Video[u1]")->IsReleased());
    EXPECT_FALSE(lViews.Find<TFakeViewShare>(u"Share#1")->IsReleased());
    EXPECT_EQ(lViews.GetMadeViews(), (TLines{u"Chat[chat1]", u"Chat[chat2]", u"Video[u1]", u"Share#1"}));
}

TEST(RecordingViews, FactoryMakesDialogsAndKeepsTheWaitingRoom) {
    TFakeViews lViews;
    IViewFactory& lFactory = lViews.Factory;

    IViewPassword* lPassword = lFactory.CreatePasswordView();
    ASSERT_NE(lPassword, nullptr);
    lViews.Journal.Answer(u"Password.Execute", true, {u"pw"});
    String lTyped;
    EXPECT_TRUE(lPassword->Execute(0, lTyped));
    EXPECT_EQ(lTyped, u"pw");
    lPassword->Release();
    // A released view stays findable, so a test can check the release after the fact.
    EXPECT_TRUE(lViews.Find<TFakeViewPassword>(u"Password")->IsReleased());

    lViews.Journal.Answer(u"Factory.CreateSettingsView", false);
    EXPECT_EQ(lFactory.CreateSettingsView(), nullptr);
    EXPECT_EQ(lFactory.CreateMediaSharesView(), &lViews.MediaShares);
    EXPECT_NE(lFactory.CreateRemoteFileAccessView(u"files1", u"u2"), nullptr);
    EXPECT_NE(lViews.Find<TFakeViewRemoteFileAccess>(u"RemoteFileAccess[files1]"), nullptr);

    EXPECT_FALSE(lFactory.HasWaitingRoomView());
    IViewWaitingRoom* lRoom = nullptr;
    bool lIsNew = false;
    // The first request makes the room and reports it as new; the second returns the same object
    // with the flag set back to false.
    EXPECT_TRUE(lFactory.GetWaitingRoomView(true, lRoom, lIsNew));
    EXPECT_TRUE(lIsNew);
    IViewWaitingRoom* lAgain = nullptr;
    EXPECT_TRUE(lFactory.GetWaitingRoomView(true, lAgain, lIsNew));
    EXPECT_FALSE(lIsNew);
    EXPECT_EQ(lAgain, lRoom);
    EXPECT_TRUE(lFactory.HasWaitingRoomView());
    lFactory.Clear();
    EXPECT_FALSE(lFactory.HasWaitingRoomView());
    lViews.Journal.Answer(u"Factory.GetWaitingRoomView", false);
    // lRoom still holds the earlier pointer here, so the check below shows that a refusal
    // overwrites it with null.
    EXPECT_FALSE(lFactory.GetWaitingRoomView(true, lRoom, lIsNew));
    EXPECT_EQ(lRoom, nullptr);

    // Without a scripted answer the call gives an empty list, not a null pointer.
    std::unique_ptr<TStringList> lNone = static_cast<IViewFiles&>(lViews.Files).GetDstSharedFiles();
    EXPECT_EQ(lNone->GetCount(), 0);
    lViews.Journal.Answer(u"Files.GetDstSharedFiles", std::vector<String>{u"a.pdf", u"b.txt"});
    EXPECT_EQ(static_cast<IViewFiles&>(lViews.Files).GetDstSharedFiles()->GetCommaText(), u"a.pdf,b.txt");
}

TEST(RecordingViews, NotificationAndMainViewKeepTheStateTheLogicReadsBack) {
    // Declared ahead of the views, so the virtual clock is in place before they are built and goes
    // away after them.
    TVirtualClockScope lClock;
    TFakeViews lViews;
    IViewNotification& lNotice = lViews.Notification;
    EXPECT_EQ(lNotice.GetMessageType(), cMessageNone);
    EXPECT_EQ(lNotice.GetElapsedMs(), 0);
    lClock->Advance(500);
    lNotice.ShowMessage(cMessageConnecting, String(), true, false, 0);
    EXPECT_EQ(lViews.Journal.GetCalls().back().Tick, 500);
    lClock->Advance(5001);
    EXPECT_EQ(lNotice.GetMessageType(), cMessageConnecting);
    // The message was shown at tick 500 and the clock now stands at 5501, so 5001 ms have passed
    // since then.
    EXPECT_EQ(lNotice.GetElapsedMs(), 5001);
    lNotice.SetUnableToConnect(true);
    EXPECT_TRUE(lNotice.GetUnableToConnect());
    lNotice.HideMessage();
    EXPECT_EQ(lNotice.GetMessageType(), cMessageNone);
    // A scripted answer wins over the state.
    lViews.Journal.Answer(u"Notification.GetMessageType", cMessageWaiting);
    // The kept state is cMessageNone after HideMessage, so this value can come from the script
    // alone.
    EXPECT_EQ(lNotice.GetMessageType(), cMessageWaiting);

    IViewMain& lMain = lViews.Main;
    EXPECT_FALSE(lMain.IsClosing());
    lMain.CloseMainForm(false);
    EXPECT_TRUE(lMain.IsClosing());
}

} // namespace
