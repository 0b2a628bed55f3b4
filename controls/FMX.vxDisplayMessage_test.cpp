// Display messages shown: buttons of task-dialog messages, the waiting rule of messages with buttons
// and the age in a balloon's header, and the corner pop-up's size.
#include "controls/FMX.vxDisplayMessage.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

// Only a visible form counts, so one that is built but not yet shown, or already hidden, is passed
// over.
TvxTaskForm* ShownTaskForm() {
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<TvxTaskForm*>(Screen->GetForm(i)); f && f->GetVisible()) return f;
    return nullptr;
}

// Acts on the task form from a timer of its modal loop.
class TWhenShown {
  public:
    // Must be created before Execute, which does not return until the dialog is answered.
    explicit TWhenShown(std::function<void(TvxTaskForm&)> lAction) : FAction(std::move(lAction)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            if (TvxTaskForm* f = ShownTaskForm()) {
                // Stopped before the action runs, so the action happens once even if it lets
                // further timer events through.
                FTimer.SetEnabled(false);
                FAction(*f);
            } else if (++FTries > 2000) {
                FTimer.SetEnabled(false);
                ADD_FAILURE() << "no dialog";
            }
        };
    }

  private:
    std::function<void(TvxTaskForm&)> FAction;
    TTimer FTimer;
    int FTries = 0;
};

struct VxDisplayMessage : ::testing::Test {
    TForm Main;
    void SetUp() override {
        fmxtest::InitGui();
        Main.SetBounds(0, 0, 400, 300);
        Application->SetMainForm(&Main);
    }
    // The main form is a member of the fixture and is destroyed after this, so the application
    // must let go of it first.
    void TearDown() override { Application->SetMainForm(nullptr); }
};

TEST_F(VxDisplayMessage, TaskDialogButtonsReportTheirIndexAndASingleCaptionJustCloses) {
    struct TCase {
        const char16_t* Button;
        int Click;
        std::vector<int> Reported;
    };
    // Captions with a comma report the index of the clicked button; a single caption or none
    // closes the dialog and reports nothing.
    const TCase cases[] = {{u"Allow control,Deny control", 1, {1}},
                           {u"Allow control,Deny control", 0, {0}},
                           {u"Got it", 0, {}},
                           {u"", 0, {}}};
    for (const TCase& c : cases) {
        TvxDisplayMessage m;
        m.SetMessageType(dmtTaskDialog);
        m.SetIconType(ditWarning);
        m.SetHeader(u"Remote control");
        m.SetButton(c.Button);
        m.SetVerification(u"Always allow");
        std::vector<int> reported;
        m.OnButtonClick = [&](TvxDisplayMessage*, int lIndex, bool&) { reported.push_back(lIndex); };
        TWhenShown answer([&](TvxTaskForm& f) {
            TvxTaskCustomButtons& buttons = f.GetTaskPanel().GetCustomButtons();
            if (String(c.Button).empty()) {
                EXPECT_EQ(UTF8Encode(buttons[0].GetCaption()), "OK");
            }
            // The check box is clicked first, because the button's click ends the dialog. Its
            // final state, checked, is what Execute must return.
            f.GetTaskPanel().GetVerification().GetControl()->Click();
            buttons[c.Click].GetControl()->Click();
        });
        // The message lives on the stack, so it must not be told to free itself.
        EXPECT_TRUE(m.Execute(false)) << "the check box's final state";
        EXPECT_TRUE(m.GetVerificationChecked());
        EXPECT_EQ(reported, c.Reported);
    }
}

TEST_F(VxDisplayMessage, ABalloonWithButtonsWaitsAndShowsItsAge) {
    EXPECT_EQ(UTF8Encode(DisplayMessageAgeText(59999)), " [< 1 min. ago]");
    EXPECT_EQ(UTF8Encode(DisplayMessageAgeText(60000)), " [1 min. ago]");
    EXPECT_EQ(UTF8Encode(DisplayMessageAgeText(119999)), " [1 min. ago]");
    EXPECT_EQ(UTF8Encode(DisplayMessageAgeText(185000)), " [3 mins ago]");

    // Both durations end at the 1001 interval: 0 because there are buttons, 1001 because it equals
    // the waiting mark. Only 0 also shows an age.
    for (const int duration : {0, 1001}) {
        TvxDisplayMessage m;
        m.SetMessageType(dmtBalloon);
        m.SetHeader(u"Bob is waiting");
        m.SetMessage(u"Let Bob into the meeting?");
        m.SetButton(u"Admit,Deny");
        m.SetDuration(duration);
        m.Show(false);
        auto* balloon = dynamic_cast<TvxBalloon*>(m.GetMessageWindow());
        ASSERT_NE(balloon, nullptr);
        EXPECT_EQ(m.GetTimer().GetInterval(), 1001u);
        EXPECT_EQ(balloon->GetOrigWidth(), 250);
        // The tick is fired by hand, so the test need not wait a second for it.
        m.GetTimer().OnTimer(&m.GetTimer());
        EXPECT_TRUE(balloon->GetShowing()) << "never hides by time";
        EXPECT_EQ(UTF8Encode(m.GetLabelHeader()->GetText()),
                  duration == 0 ? "Bob is waiting [< 1 min. ago]" : "Bob is waiting");
        // A button hides it and reports its index.
        int pressed = -1;
        m.OnButtonClick = [&](TvxDisplayMessage*, int lIndex, bool&) { pressed = lIndex; };
        // The buttons are siblings of the header label in the same panel, and their tag is the
        // caption's index: 1 is "Deny".
        for (int i = 0; i < m.GetLabelHeader()->GetParent()->GetChildrenCount(); ++i)
            if (auto* b = dynamic_cast<TButton*>(m.GetLabelHeader()->GetParent()->GetChild(i)); b && b->GetTag() == 1)
                b->Click();
        EXPECT_EQ(pressed, 1);
        // The handler leaves its close flag true, so the click also hides the balloon.
        EXPECT_FALSE(balloon->GetShowing());
    }
}

TEST_F(VxDisplayMessage, APopupWithoutButtonsHidesAfterItsTimeAndFreesItself) {
    // On the heap, because the message deletes itself.
    auto* m = new TvxDisplayMessage;
    bool freed = false;
    m->OnFree = [&](TObject*) { freed = true; };
    m->SetMessageType(dmtPopup);
    m->SetIconType(ditInformation);
    m->SetHeader(u"Alice joined");
    // A pop-up does not wait, so this returns with the window still open.
    m->Execute(true);
    auto* popup = dynamic_cast<TvxPopupForm*>(m->GetMessageWindow());
    ASSERT_NE(popup, nullptr);
    // Becomes null when the window is destroyed, which the last check waits for.
    TWeak<TCommonCustomForm> window(popup);
    EXPECT_EQ(popup->GetWidth(), 250 + 16);
    // Neither a duration nor buttons are set, so the default time applies.
    EXPECT_EQ(m->GetTimer().GetInterval(), 5000u);
    EXPECT_TRUE(popup->GetVisible());
    // While the pointer rests on it, its time is up but it stays, looking again every 100 ms.
    popup->MouseMove({}, 50, 50);
    ASSERT_TRUE(popup->GetMouseOver());
    m->GetTimer().OnTimer(&m->GetTimer());
    EXPECT_TRUE(popup->GetVisible());
    EXPECT_EQ(m->GetTimer().GetInterval(), 100u);
    popup->MouseLeave();
    // With the pointer gone, the next tick hides the pop-up. The message is only queued for
    // deletion here and goes when RunUntil lets the main queue run, so using it on this line is
    // still allowed.
    m->GetTimer().OnTimer(&m->GetTimer());
    EXPECT_FALSE(popup->GetVisible());
    // Its window goes too (after the message), and with it its place among the open pop-ups.
    ASSERT_TRUE(RunUntil([&] { return freed && !window; }, 5000));
    EXPECT_TRUE(TvxPopupForm::OpenPopups().empty());
}

} // namespace
