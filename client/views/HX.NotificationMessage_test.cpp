// The notices as windows: waiting for a hidden main window, which notices open a waiting window, and when
// the waiting window closes.
#include "client/views/HX.NotificationMessage.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.Form.WaitingConnection.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

class Notices : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        SetAttendeeLogicConference(&Engine);
        SetConferenceLogicConference(&Engine);
    }
    void TearDown() override {
        EventDispatcher()->NotifyEvent(nullptr, cEventMainFormClosing);
        SetAttendeeLogicConference(nullptr);
        SetConferenceLogicConference(nullptr);
    }
    String WaitingText(TNotificationMessage& lNotice) {
        TFormWaitingDialog* d = lNotice.GetWaitingDialog();
        return d && d->GetVisible() ? d->GetLabelWaitingMessage().GetText() : String(u"(none)");
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TvxConference Engine;
};

} // namespace

TEST_F(Notices, AHiddenAnchorShowsOnlyTheLastNoticeOnceShown) {
    TForm anchor(nullptr);
    int ownShows = 0;
    anchor.OnShow = [&](TObject*) { ++ownShows; };
    TNotificationMessage notice(&anchor);
    notice.ShowMessage(cMessageStartingAudio, u"", true, true, 0);
    notice.ShowMessage(cMessageConnecting, u"", true, true, 0);
    EXPECT_EQ(notice.GetWaitingDialog(), nullptr);
    EXPECT_EQ(notice.GetMessageType(), cMessageNone);
    anchor.Show();
    EXPECT_EQ(ownShows, 1);
    EXPECT_EQ(notice.GetMessageType(), cMessageConnecting);
    EXPECT_EQ(WaitingText(notice), u"Waiting for connection...");
    EXPECT_NE(dynamic_cast<TFormWaitingConnection*>(notice.GetWaitingDialog()), nullptr);
    EXPECT_NE(static_cast<TFormWaitingConnection*>(notice.GetWaitingDialog())->GetRunningAnimation(), nullptr);
    // The anchor's own handler is back and the notice is not shown twice.
    anchor.Hide();
    anchor.Show();
    EXPECT_EQ(ownShows, 2);
    notice.HideMessage();
    EXPECT_EQ(notice.GetWaitingDialog(), nullptr);
}

TEST_F(Notices, WhichNoticesOpenAWaitingWindow) {
    TForm anchor(nullptr);
    anchor.Show();
    TNotificationMessage notice(&anchor);
    const struct {
        int32_t Type;
        bool Locked;
        const char16_t* Waiting;
    } cases[] = {
        {cMessageStartingVideo, false, u"Waiting for video device..."},
        {cMessageWaiting, false, u"Waiting for meeting..."},
        // A locked meeting shows no waiting window, and the earlier one still closes.
        {cMessageWaiting, true, u"(none)"},
        {cMessageMediaOpening, false, u"Opening media file..."},
        // A socket error closes the waiting window and shows nothing.
        {cMessageCommunicationError, false, u"(none)"},
        {cMessageStartingAudio, false, u"Waiting for audio device..."},
        {cMessageUserJoined, false, u"(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        Engine.GetData().SetEnabled(!c.Locked);
        notice.ShowMessage(c.Type, u"Bob", false, false, 0);
        EXPECT_EQ(notice.GetMessageType(), c.Type);
        EXPECT_EQ(WaitingText(notice), c.Waiting);
    }
    notice.ShowMessage(cMessageMediaOpening, u"", false, false, 0);
    EXPECT_EQ(dynamic_cast<TFormWaitingConnection*>(notice.GetWaitingDialog()), nullptr);
}

namespace {

bool HasText(const TFmxObject& lObject, const String& lText) {
    if (auto* t = dynamic_cast<const TTextControl*>(&lObject); t && t->GetText() == lText) return true;
    for (int i = 0; i < lObject.GetChildrenCount(); ++i)
        if (HasText(*lObject.GetChild(i), lText)) return true;
    return false;
}

// A shown window, other than lExcept, that holds a text.
bool WindowWithText(const String& lText, const TCommonCustomForm* lExcept) {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        TCommonCustomForm* f = Screen->GetForm(i);
        if (f != lExcept && f->GetVisible() && HasText(*f, lText)) return true;
    }
    return false;
}

// Closes the pop-ups the test opened (they free themselves when closed).
void ClosePopups(const std::vector<String>& lTexts, const TCommonCustomForm* lExcept) {
    for (const String& text : lTexts)
        for (int i = Screen->GetFormCount() - 1; i >= 0; --i)
            if (TCommonCustomForm* f = Screen->GetForm(i); f != lExcept && f->GetVisible() && HasText(*f, text))
                f->Close();
}

} // namespace

TEST_F(Notices, JoinsAndControlAnswersPopUpWithTheirHeaderAndText) {
    TForm anchor(nullptr);
    anchor.Show();
    TNotificationMessage notice(&anchor);
    notice.ShowMessage(cMessageUserJoined, u"Bob Example", false, false, 0);
    EXPECT_TRUE(RunUntil([&] { return WindowWithText(u"New participant", &anchor); }, 10000));
    EXPECT_TRUE(WindowWithText(u"Bob Example", &anchor));
    notice.ShowMessage(cMessageControlDenied, u"", false, false, 0);
    EXPECT_TRUE(
        RunUntil([&] { return WindowWithText(u"You have been denied control of this share.", &anchor); }, 10000));
    ClosePopups({u"New participant", u"You have been denied control of this share."}, &anchor);
    EXPECT_TRUE(RunUntil(
        [&] {
            return !WindowWithText(u"New participant", &anchor) &&
                   !WindowWithText(u"You have been denied control of this share.", &anchor);
        },
        10000));
}
