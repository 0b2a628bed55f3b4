// The password, progress and file-progress windows as a user answers them, and the factory that makes them.
#include <gtest/gtest.h>

#include <memory>

#include "client/views/HX.Factory.Views.h"
#include "client/views/HX.Form.MyAudioSettings.h"
#include "client/views/HX.Form.Password.h"
#include "client/views/HX.Form.Progress.h"
#include "client/views/HX.Form.WaitingList.h"
#include "client/views/HX.Form.WaitingRoom.h"
#include "client/views/Shared.Form.FileProgress.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Classes.h"

namespace {

// A left click in the middle of a control of a form, as the window system delivers it.
void ClickOn(TCommonCustomForm& lForm, const TControl& lControl) {
    // The picture is dropped; drawing the form first means that the rectangle read next belongs to
    // a form already laid out.
    lForm.MakeScreenshot(1);
    const TPointF p = lControl.GetAbsoluteRect().CenterPoint();
    lForm.MouseMove({}, p.X, p.Y);
    lForm.MouseDown(mbLeft, TShiftState{ssLeft}, p.X, p.Y);
    lForm.MouseUp(mbLeft, {}, p.X, p.Y);
}

// Sends each character as its own key press with key code 0. KeyDown takes both values by
// reference and may change them, so each press gets fresh copies.
void TypeInto(TCommonCustomForm& lForm, TControl& lControl, const String& lText) {
    lControl.SetFocus();
    for (Char ch : lText) {
        Word key = 0;
        Char c = ch;
        lForm.KeyDown(key, c, {});
    }
}

class SmallForms : public ::testing::Test {
  protected:
    void SetUp() override { fmxtest::InitGui(); }
};

// Runs lStep once the form's modal loop runs.
void WhenShown(TCommonCustomForm& lForm, std::function<void()> lStep) {
    // OnShow fires before the modal loop takes messages, so the step is queued and not run on the
    // spot. ForceQueue defers it even when called from the main thread. Any earlier OnShow handler
    // of the form is replaced.
    lForm.OnShow = [lStep](TObject*) { TThread::ForceQueue(nullptr, lStep); };
}

} // namespace

// The same form serves all four rows, so a password, header or info button left over from one run
// would show up in the next.
TEST_F(SmallForms, PasswordPromptReturnsTheTypedPasswordOnlyWhenSubmitted) {
    auto* form = new TFormPassword(nullptr);
    std::unique_ptr<TFormPassword> owner(form);
    const struct {
        int32_t Kind;
        bool Submit;
        bool InfoVisible;
        const char16_t* Header;
    } cases[] = {
        {0, true, false, u"Password required"},
        {1, false, true, u"Take host or presenter"},
        {1, true, true, u"Take host or presenter"},
        {0, false, false, u"Password required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Kind << c.Submit);
        // The step captures locals by reference, which holds because Execute returns only after
        // the step has clicked a button, within the same round of the loop.
        WhenShown(*form, [&] {
            EXPECT_EQ(form->GetButtonInfo().GetVisible(), c.InfoVisible);
            EXPECT_EQ(form->GetLabelHeader().GetText(), c.Header);
            // The edit box starts empty and has the focus: typing goes there.
            TypeInto(*form, form->GetEditPassword(), u"s3cret");
            ClickOn(*form, c.Submit ? form->GetButtonOK() : form->GetButtonCancel());
        });
        // Starts with a value that must vanish: after Cancel the result is empty, not "stale", so
        // Execute writes it in both cases.
        String password = u"stale";
        EXPECT_EQ(form->Execute(c.Kind, password), c.Submit);
        EXPECT_EQ(password, c.Submit ? u"s3cret" : u"");
        // The edit box is emptied when the window closes, so the typed password does not stay in
        // the form.
        EXPECT_EQ(form->GetEditPassword().GetText(), u"");
    }
    EXPECT_EQ(form->GetButtonOK().GetText(), u"Submit");
}

TEST_F(SmallForms, ProgressWindowShowsBarOrTextAndAbortClosesAndReports) {
    TFormProgress form(nullptr);
    // The numbers are the flags, the minimum and the maximum. With no flags there is a bar without
    // an abort button, and the bar starts at its minimum, 10.
    form.ShowProgress(u"Saving", 0, 10, 20);
    EXPECT_TRUE(form.GetVisible());
    EXPECT_EQ(form.GetCaption(), u"Saving");
    EXPECT_EQ(form.GetLabelHeader().GetText(), u"Saving");
    EXPECT_FALSE(form.GetButtonAbort().GetVisible());
    EXPECT_TRUE(form.GetProgressBar().GetVisible());
    EXPECT_EQ(form.GetProgressBar().GetMin(), 10);
    EXPECT_EQ(form.GetProgressBar().GetMax(), 20);
    EXPECT_EQ(form.GetProgressBar().GetValue(), 10);
    EXPECT_EQ(form.GetLabelProgress().GetText(), u"");
    form.SetProgress(15, u"half");
    EXPECT_EQ(form.GetProgressBar().GetValue(), 15);
    EXPECT_EQ(form.GetLabelProgress().GetText(), u"half");

    // A range above the previous one is taken whole.
    form.ShowProgress(u"Copying", cProgressAbortButton, 200, 300);
    // The new minimum of 200 lies above the old maximum of 20, so a bar that sets its limits one
    // after the other could clip one of them against the old range.
    EXPECT_EQ(form.GetProgressBar().GetMin(), 200);
    EXPECT_EQ(form.GetProgressBar().GetMax(), 300);
    EXPECT_TRUE(form.GetButtonAbort().GetVisible());

    // The flags combine: text only hides the bar and gives its room to the label, while the abort
    // button stays.
    form.ShowProgress(u"Working", cProgressTextOnly | cProgressAbortButton, 0, 0);
    EXPECT_FALSE(form.GetProgressBar().GetVisible());
    EXPECT_EQ(form.GetLabelProgress().GetAlign(), TAlignLayout::Client);
    int aborts = 0;
    form.OnAbort = [&](TObject*) { ++aborts; };
    // One click has three effects: the handler is called once, the flag is set and the window
    // closes.
    ClickOn(form, form.GetButtonAbort());
    EXPECT_EQ(aborts, 1);
    EXPECT_TRUE(form.GetAborted());
    EXPECT_FALSE(form.GetVisible());
    // Showing the window again clears the abort flag and undoes the layout of the text-only mode.
    form.ShowProgress(u"Again", 0, 0, 1);
    EXPECT_FALSE(form.GetAborted());
    EXPECT_EQ(form.GetLabelProgress().GetAlign(), TAlignLayout::Top);
}

TEST_F(SmallForms, FileProgressAbortIsReportedOnceAndClearedOnShow) {
    TFormFileProgress form(nullptr);
    form.Initialize(ipSending, u"Sending...", u"report.pdf", true);
    EXPECT_EQ(form.GetCaption(), u"Sending...");
    EXPECT_EQ(form.GetPhase(), ipSending);
    form.ShowProgress();
    form.SetProgress(40);
    EXPECT_EQ(form.GetProgressBar().GetValue(), 40);
    EXPECT_FALSE(form.GetAbort());
    ClickOn(form, form.GetButtonAbort());
    EXPECT_FALSE(form.GetVisible());
    // Reading the request also clears it: the first call returns true, the second false. A caller
    // that needs the answer twice must keep it.
    EXPECT_TRUE(form.GetAbort());
    EXPECT_FALSE(form.GetAbort());
    // Closing by the title bar aborts too; showing again starts without the request.
    form.ShowProgress();
    // GetAbort is not called between Close and ShowProgress, since the read itself would clear the
    // request and hide whether ShowProgress does.
    form.Close();
    form.ShowProgress();
    EXPECT_FALSE(form.GetAbort());
    // The transfer's own end is no abort.
    form.CloseProgress();
    EXPECT_FALSE(form.GetVisible());
    EXPECT_FALSE(form.GetAbort());
    // Disabled Abort takes no click.
    TFormFileProgress second(nullptr);
    // The last argument decides whether Abort can be clicked.
    second.Initialize(ipStarting, u"Copy", u"x", false);
    second.ShowProgress();
    ClickOn(second, second.GetButtonAbort());
    EXPECT_FALSE(second.GetAbort());
}

TEST_F(SmallForms, FileProgressGrowsByTheExtraLinesOfItsMessage) {
    TFormFileProgress one(nullptr);
    // Taken before Initialize, so it is the height without any growth; a message of one line must
    // leave it unchanged.
    const int designed = one.GetClientHeight();
    one.Initialize(ipStarting, u"Copy", u"report.pdf", true);
    EXPECT_EQ(one.GetClientHeight(), designed);
    const float line = one.GetLabelProgress().GetHeight();

    TFormFileProgress three(nullptr);
    three.Initialize(ipStarting, u"Copy", u"first line\nsecond line\nthird line", true);
    const float grown = three.GetLabelProgress().GetHeight();
    // Three lines must be clearly taller than two: with a line of 20 the label has to exceed 50.
    EXPECT_GT(grown, 2.5f * line);
    // The window grows by exactly what the label gained: a label going from 20 to 60 adds 40 to
    // the designed height.
    EXPECT_EQ(three.GetClientHeight(), designed + int(grown - line));
}

// SetPhase serves waiting messages, so the queued step runs inside the outer call and deletes the
// form there. Both calls must then return without using a member. The form is a bare pointer
// because the step frees it; nothing may use it after the outer SetPhase.
TEST_F(SmallForms, FileProgressFreedByAMessageItServesIsNotTouchedAgain) {
    auto* form = new TFormFileProgress(nullptr);
    int reentered = 0;
    TThread::ForceQueue(nullptr, [&] {
        // A message served from inside SetPhase sets the phase again and then frees the form.
        form->SetPhase(ipImporting);
        ++reentered;
        delete form;
    });
    form->SetPhase(ipPreparing);
    // The step was already off the queue when its own SetPhase served messages, so it ran once.
    EXPECT_EQ(reentered, 1);
}

TEST_F(SmallForms, FactoryKeepsOneWaitingWindowAndHandsOutTheOthers) {
    TFormProgress mediaSharesOwner(nullptr);
    // The cast only provides an address to compare; nothing is called through this pointer here.
    IViewMediaShares* const mainShares = reinterpret_cast<IViewMediaShares*>(&mediaSharesOwner);
    TViewsFactory factory(mainShares);
    EXPECT_EQ(factory.CreateMediaSharesView(), mainShares);

    IViewWaitingRoom* first = nullptr;
    bool isNew = false;
    EXPECT_FALSE(factory.HasWaitingRoomView());
    ASSERT_TRUE(factory.GetWaitingRoomView(false, first, isNew));
    EXPECT_TRUE(isNew);
    EXPECT_EQ(dynamic_cast<TFormWaitingList*>(first), nullptr);
    IViewWaitingRoom* again = nullptr;
    // Asks for the other kind of window but gets the existing one: the first argument counts only
    // when a window is made. After ClearWaitingRoomView the same request gives a TFormWaitingList.
    ASSERT_TRUE(factory.GetWaitingRoomView(true, again, isNew));
    EXPECT_EQ(again, first);
    EXPECT_FALSE(isNew);
    factory.ClearWaitingRoomView();
    EXPECT_FALSE(factory.HasWaitingRoomView());
    ASSERT_TRUE(factory.GetWaitingRoomView(true, again, isNew));
    EXPECT_TRUE(isNew);
    EXPECT_NE(dynamic_cast<TFormWaitingList*>(again), nullptr);

    // These views belong to the caller, and each call makes a new one; the unique_ptrs free them.
    std::unique_ptr<TFormFileProgress> a(dynamic_cast<TFormFileProgress*>(factory.CreateFileProgressView()));
    std::unique_ptr<TFormFileProgress> b(dynamic_cast<TFormFileProgress*>(factory.CreateFileProgressView()));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    std::unique_ptr<TFormPassword> password(dynamic_cast<TFormPassword*>(factory.CreatePasswordView()));
    std::unique_ptr<TFormProgress> progress(dynamic_cast<TFormProgress*>(factory.CreateProgressView()));
    EXPECT_TRUE(password && progress);
    std::unique_ptr<TFormMyAudioSettings> audio(
        dynamic_cast<TFormMyAudioSettings*>(factory.CreateAudioPreferenceView()));
    EXPECT_TRUE(audio);
    // Clear drops the waiting window only; the views held above are still freed by their own
    // pointers.
    factory.Clear();
    EXPECT_FALSE(factory.HasWaitingRoomView());
}
