// Forms on Qt's offscreen platform: nested modal loops with their results, close queries, a worker's
// Synchronize and timers inside a modal loop, close actions, screens and the key map.
#include "platform/fmx/FMX.Forms.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>
#include <QtGui/QGuiApplication>

#include <thread>

#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

// Drives forms through their public calls and checks the results, the visible state and the order
// of events. In the modal tests OnShow queues a call that runs only once ShowModal's nested loop
// is turning; that call, or a timer started from it, ends the loop, and the value ShowModal
// returns is then checked. The other form tests use Show and Close, and pump the main loop with
// RunUntil where an effect comes later. The forms work with the global Screen and Application, so
// a test that changes these has to put them back.
class FmxForms : public ::testing::Test {
  protected:
    // Runs once, before the first test of the fixture, because windows and displays need the GUI
    // application object.
    static void SetUpTestSuite() { fmxtest::InitGui(); }
};

TEST_F(FmxForms, ModalLoopsNestAndReturnTheirResults) {
    TForm outer, inner;
    std::vector<std::string> log;
    outer.OnShow = [&](TObject*) {
        // Queued instead of called directly, so the body runs from outer's own loop and not while
        // outer is still being shown.
        TThread::ForceQueue(nullptr, [&] {
            log.push_back("outer loop runs");
            inner.OnShow = [&](TObject*) {
                TThread::ForceQueue(nullptr, [&] {
                    log.push_back(outer.IsModal() && inner.IsModal() ? "both modal" : "not nested");
                    inner.SetModalResult(mrYes);
                });
            };
            // Blocks inside a call that outer's loop is running, so the lines below run only after
            // inner's loop has ended, with outer still modal.
            const TModalResult r = inner.ShowModal();
            log.push_back("inner returned " + std::to_string(r));
            EXPECT_TRUE(outer.IsModal());
            outer.SetModalResult(mrOk);
        });
    };
    EXPECT_EQ(outer.ShowModal(), mrOk);
    // The 6 is mrYes; the order shows that inner's loop finished before outer's result was set.
    EXPECT_EQ(log, (std::vector<std::string>{"outer loop runs", "both modal", "inner returned 6"}));
    EXPECT_FALSE(outer.GetVisible());
    EXPECT_FALSE(inner.GetVisible());
    EXPECT_FALSE(outer.IsModal());
    // A window left on the toolkit's modal list would block the input of every other window.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
}

TEST_F(FmxForms, CloseQueryCanKeepAModalFormOpen) {
    TForm form;
    int asked = 0;
    // The first query makes asked 1, and 1 > 1 refuses; the second makes it 2 and accepts.
    form.OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
    form.OnShow = [&](TObject*) {
        TThread::ForceQueue(nullptr, [&] {
            form.SetModalResult(mrOk); // refused
            // Waits for a later turn of the loop, by which time the refused mrOk has been reset to
            // mrNone.
            TThread::ForceQueue(nullptr, [&] {
                EXPECT_TRUE(form.GetVisible());
                EXPECT_EQ(form.GetModalResult(), mrNone);
                form.Close(); // asks again: accepted, as Cancel
            });
        });
    };
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
}

TEST_F(FmxForms, WorkerSynchronizeAndTimersRunInsideAModalLoop) {
    TForm form;
    std::atomic<bool> onMain{false};
    std::thread worker;
    int ticks = 0;
    TTimer timer;
    timer.SetInterval(5);
    // Stays off until the worker's synchronised call enables it, so the loop can end only if both
    // the call and the timer work.
    timer.SetEnabled(false);
    timer.OnTimer = [&](TObject*) {
        // Testing for exactly 3 queues the result once, even if more ticks arrive before the loop
        // ends.
        if (++ticks == 3) TThread::ForceQueue(nullptr, [&] { form.SetModalResult(mrClose); });
    };
    form.OnShow = [&](TObject*) {
        worker = std::thread([&] {
            // Blocks until the main thread, busy in the modal loop, has run it.
            TThread::Synchronize(nullptr, [&] {
                onMain = IsMainThread();
                timer.SetEnabled(true);
            });
        });
    };
    EXPECT_EQ(form.ShowModal(), mrClose);
    // Joined only after the loop: joining in OnShow would deadlock, with the main thread waiting
    // for a worker that waits for it.
    worker.join();
    EXPECT_TRUE(onMain);
    EXPECT_GE(ticks, 3);
}

TEST_F(FmxForms, CloseActionsHideFreeOrKeepTheForm) {
    // On the heap because caFree deletes the form; a local one would be destroyed twice.
    auto* form = new TForm;
    form->Show();
    EXPECT_TRUE(form->GetVisible());
    TCloseAction next = caNone;
    // Captures next by reference, so each Close takes the action assigned just before it.
    form->OnClose = [&](TObject*, TCloseAction& a) { a = next; };
    form->Close();
    EXPECT_TRUE(form->GetVisible()) << "caNone keeps it";
    next = caHide;
    form->Close();
    EXPECT_FALSE(form->GetVisible());
    form->Show();
    next = caFree;
    // Becomes null when the form is destroyed, so the wait below never touches the raw pointer.
    TWeak<TForm> weak(form);
    form->Close();
    EXPECT_TRUE(RunUntil([&] { return !weak; }, 5000)) << "freed later from the main loop";
}

TEST_F(FmxForms, FormsShowAsWindowsAndTheScreenListsThem) {
    TForm form;
    form.SetBorderStyle(TFormBorderStyle::ToolWindow);
    form.SetFormStyle(TFormStyle::StayOnTop);
    form.SetShowActivated(false);
    form.SetBounds(10, 20, 300, 200);
    form.Show();
    ASSERT_NE(form.GetHandle(), nullptr);
    EXPECT_GE(Screen->IndexOfForm(&form), 0);
    EXPECT_GE(Screen->GetDisplayCount(), 1);
    const TDisplay d = Screen->DisplayFromForm(&form);
    EXPECT_FALSE(d.BoundsRect.IsEmpty());
    // Painting through the window: what was invalidated is clean after the paint.
    auto* box = new fmxtest::TBox(&form, u"box", {0, 0, 10, 10});
    box->Repaint();
    // No events are served between Repaint and this check, so the area is still pending; RunUntil
    // then lets the paint clear it.
    EXPECT_FALSE(form.GetUpdateRect().IsEmpty());
    EXPECT_TRUE(RunUntil([&] { return form.GetUpdateRect().IsEmpty(); }, 5000));
    form.Hide();
}

// A dialog centred on a main form at the screen's edge, and wider than it, opens inside the work area.
TEST_F(FmxForms, ADialogCentredOnAFormAtTheEdgeStaysOnTheScreen) {
    const TRect work = Screen->GetWorkAreaRect();
    ASSERT_FALSE(work.IsEmpty());
    TForm main;
    main.SetBounds(work.Left, work.Top + 10, 300, 200);
    main.Show();
    // Kept and restored at the end, since main is a local and the application would otherwise hold
    // a dangling pointer.
    TCommonCustomForm* previous = Application->GetMainForm();
    Application->SetMainForm(&main);
    TForm wide, plain;
    wide.SetBounds(0, 0, 500, 100);
    wide.SetPosition(TFormPosition::MainFormCenter);
    wide.Show();
    // Centring gives (300 - 500) / 2 = -100, which is moved back to the work area's left edge.
    EXPECT_EQ(wide.GetLeft(), work.Left) << "centred it would start 100 left of the screen";
    // The height fits, so the top stays centred: 10 + (200 - 100) / 2 = 60.
    EXPECT_EQ(wide.GetTop(), work.Top + 60);
    plain.SetBounds(0, 0, 100, 100);
    plain.SetPosition(TFormPosition::MainFormCenter);
    plain.Show();
    EXPECT_EQ(plain.GetLeft(), work.Left + 100) << "a dialog that fits stays centred";
    wide.Hide();
    plain.Hide();
    main.Hide();
    Application->SetMainForm(previous);
}

// The keypad flag tells apart keys that share a Qt code, as with Key_5. Shifted symbols map to the
// key that types them, so Key_Exclam gives the 1 key, and a key without a mapping gives 0.
TEST(FmxKeys, QtKeysMapToVirtualKeys) {
    const struct {
        int Qt;
        bool Keypad;
        Word Vk;
    } cases[] = {
        {Qt::Key_A, false, vkA},
        {Qt::Key_Z, false, vkZ},
        {Qt::Key_5, false, Word(vk0 + 5)},
        {Qt::Key_5, true, Word(vkNumpad0 + 5)},
        {Qt::Key_Plus, true, vkAdd},
        {Qt::Key_Plus, false, vkEqual},
        {Qt::Key_Return, false, vkReturn},
        {Qt::Key_Enter, true, vkReturn},
        {Qt::Key_Escape, false, vkEscape},
        {Qt::Key_Left, true, vkLeft},
        {Qt::Key_PageDown, false, vkNext},
        {Qt::Key_F1, false, vkF1},
        {Qt::Key_F12, false, vkF12},
        {Qt::Key_Print, false, vkSnapshot},
        {Qt::Key_Exclam, false, Word(vk0 + 1)},
        {Qt::Key_Backtab, false, vkTab},
        {Qt::Key_Adiaeresis, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VirtualKeyFromQtKey(c.Qt, c.Keypad), c.Vk) << std::hex << c.Qt;
}

} // namespace
