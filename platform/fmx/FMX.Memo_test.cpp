// The memo on an offscreen form with the default style: lines typed and set, caret moves across lines,
// word wrap, wheel scrolling and the clipboard's line breaks.
#include "platform/fmx/FMX.Memo.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct FmxMemo : fmxtest::TFormTest {
    TMemo* Memo = nullptr;
    // The clipboard is the process's: the tests put back what it held.
    String SavedClipboard;
    void SetUp() override {
        // The GUI has to be up before the clipboard service is asked for its text.
        fmxtest::InitGui();
        SavedClipboard = ClipboardService()->GetText();
        Form.SetBounds(0, 0, 400, 300);
        Memo = new TMemo(&Form);
        Memo->SetBoundsRect({10, 10, 210, 110});
        Memo->SetParent(&Form);
        Form.MakeScreenshot(1);
        Memo->SetFocus();
    }
    void TearDown() override {
        if (SavedClipboard.empty())
            ClipboardService()->Clear();
        else
            ClipboardService()->SetText(SavedClipboard);
    }
    void Type(const String& s) {
        for (Char ch : s) {
            // Return goes in as a key code without a character, everything else as a character
            // without a key code.
            Word k = ch == u'\n' ? Word(vkReturn) : Word(0);
            Char c = ch == u'\n' ? Char(0) : ch;
            Form.KeyDown(k, c, {});
        }
    }
};

TEST_F(FmxMemo, ReturnMakesLinesAndTheCaretMovesAcrossThem) {
    Type(u"first line\nsecond\nthird line");
    // GetText writes each break as \r\n, though in caret positions and in the selected text a
    // break is a single unit.
    EXPECT_EQ(Memo->GetText(), u"first line\r\nsecond\r\nthird line");
    ASSERT_EQ(Memo->GetLines().GetCount(), 3);
    EXPECT_EQ(Memo->GetLines()[1], u"second");
    EXPECT_EQ(Memo->GetCaretPosition(), (TCaretPosition{2, 10}));
    Key(vkUp);
    EXPECT_EQ(Memo->GetCaretPosition(), (TCaretPosition{1, 6})) << "a shorter line takes the caret to its end";
    Key(vkUp);
    EXPECT_EQ(Memo->GetCaretPosition().Line, 0);
    Key(vkHome);
    Key(vkDown, {ssShift});
    EXPECT_EQ(Memo->GetSelText(), u"first line\n");
    Key(vkEnd, {ssCtrl});
    EXPECT_EQ(Memo->GetCaretPosition(), (TCaretPosition{2, 10}));
    EXPECT_EQ(Memo->PosToTextPos({1, 2}), 13);
    EXPECT_EQ(Memo->TextPosToPos(13), (TCaretPosition{1, 2}));

    // Copying gives the clipboard the system's line breaks; pasting takes any.
    Memo->SelectAll();
    Memo->CopyToClipboard();
    EXPECT_EQ(ClipboardService()->GetText(), u"first line\r\nsecond\r\nthird line");
    // One break of each kind: a lone \r, a lone \n and the pair, which must not count as two.
    ClipboardService()->SetText(u"a\rb\nc\r\nd");
    Memo->SetText({});
    Memo->PasteFromClipboard();
    EXPECT_EQ(Memo->GetLines().GetCount(), 4);
    EXPECT_EQ(Memo->GetText(), u"a\r\nb\r\nc\r\nd");
}

TEST_F(FmxMemo, LinesReadAndWriteTheText) {
    TStrings& lines = Memo->GetLines();
    EXPECT_EQ(lines.GetCount(), 0);
    int tracking = 0;
    Memo->OnChangeTracking = [&](TObject*) { ++tracking; };
    lines.Add(u"one");
    lines.Add(u"three");
    lines.Insert(1, u"two");
    EXPECT_EQ(Memo->GetText(), u"one\r\ntwo\r\nthree");
    lines.Put(0, u"zero");
    // Deleting the last line takes the break before it, so no empty line is left at the end.
    // Delete(0) below takes the break after the line instead.
    lines.Delete(2);
    EXPECT_EQ(Memo->GetText(), u"zero\r\ntwo");
    lines.Delete(0);
    EXPECT_EQ(Memo->GetText(), u"two");
    // Two Adds, one Insert, one Put and two Deletes: each edit reports exactly one change.
    EXPECT_EQ(tracking, 6);
    lines.SetText(u"x\r\ny\r\n");
    EXPECT_EQ(Memo->GetText(), u"x\r\ny");
    // The list's text ends its last line with a break too, while the memo's does not. Setting the
    // list's text takes that break off, so there is no empty third line and Get(2) throws.
    EXPECT_EQ(lines.GetText(), u"x\r\ny\r\n");
    EXPECT_THROW(lines.Get(2), EListError);
    lines.Clear();
    EXPECT_EQ(lines.GetCount(), 0);
}

TEST_F(FmxMemo, WordWrapBreaksLongLinesAndScrollingStopsAtTheEnds) {
    const String longLine = u"many words that will never fit into one line of this narrow memo";
    Memo->SetText(longLine);
    const float oneLine = Memo->GetCaretRect().Height();
    EXPECT_GT(Memo->GetScrollOffset().X, 0) << "without wrap the line scrolls sideways";
    Memo->SetWordWrap(true);
    EXPECT_EQ(Memo->GetScrollOffset().X, 0);
    EXPECT_GT(Memo->GetCaretRect().Top, Memo->GetContentRect().Top + oneLine) << "wrapped onto further lines";
    // Lines are counted by the breaks in the text, not by the rows on screen.
    EXPECT_EQ(Memo->GetLines().GetCount(), 1) << "wrapping makes no lines";

    // Typing below the bottom scrolls the caret into view; the wheel stops at both ends.
    Memo->SetText({});
    // Twelve returns leave the caret on an empty thirteenth line, below what the 100 pixel high
    // memo can show.
    for (int i = 0; i < 12; ++i)
        Type(u"line\n");
    const float bottom = Memo->GetScrollOffset().Y;
    EXPECT_GT(bottom, 0);
    EXPECT_LE(Memo->GetCaretRect().Bottom, Memo->GetContentRect().Bottom + 0.01f);
    bool handled = false;
    // The wheel call carries no position, so the pointer is first put over the memo, which covers
    // 10 to 210 by 10 to 110.
    Form.MouseMove({}, 50, 50);
    Form.MouseWheel({}, 120, handled);
    EXPECT_TRUE(handled);
    EXPECT_LT(Memo->GetScrollOffset().Y, bottom);
    for (int i = 0; i < 20; ++i) {
        // Reset before each notch, so that after the loop it tells of the last one alone, which
        // found nothing left to scroll.
        handled = false;
        Form.MouseWheel({}, 120, handled);
    }
    EXPECT_EQ(Memo->GetScrollOffset().Y, 0);
    EXPECT_FALSE(handled) << "at the top the wheel goes on to the parents";
    for (int i = 0; i < 20; ++i) {
        handled = false;
        Form.MouseWheel({}, -120, handled);
    }
    // The caret stands on the last line, so the offset that typing reached is also the lowest one
    // the wheel can reach.
    EXPECT_FLOAT_EQ(Memo->GetScrollOffset().Y, bottom);
}

TEST_F(FmxMemo, ReadOnlyAndMaxLengthHoldForReturnAndPasteTabLeavesForTheNextControl) {
    auto* next = new TMemo(&Form);
    next->SetBoundsRect({10, 150, 210, 250});
    next->SetParent(&Form);
    Memo->SetText(u"ab");
    Memo->GoToTextEnd();
    Memo->SetMaxLength(4);
    // "ab" leaves room for two of the four units: the "x" and one break. Counted as two, the \r\n
    // would not fit.
    ClipboardService()->SetText(u"x\r\ny\r\nz");
    Memo->PasteFromClipboard();
    EXPECT_EQ(Memo->GetText(), u"abx\r\n") << "a break counts one";
    // The limit is taken off first, so that only the read-only state can keep out the Return, the
    // character and the paste that follow.
    Memo->SetMaxLength(0);
    Memo->SetReadOnly(true);
    Type(u"\nq");
    Memo->PasteFromClipboard();
    EXPECT_EQ(Memo->GetText(), u"abx\r\n");
    // Tab is not taken as text but moves the focus on to the second memo.
    Key(vkTab);
    EXPECT_TRUE(next->GetIsFocused());
}

} // namespace
