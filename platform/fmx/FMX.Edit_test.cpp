// The one-line edit on an offscreen form with the default style: typed keys and mouse, the clipboard of
// the offscreen platform, and input-method events sent to the form's window as Qt sends them.
#include "platform/fmx/FMX.Edit.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QWindow>

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Edits are direct children of the fixture's Form, while their caret and content rectangles are in
// the edit's own coordinates. That is why the tests add 10, the edit's left or top, before using
// such a rectangle as a mouse point or a pixel.
struct FmxEdit : fmxtest::TFormTest {
    // The clipboard is the process's: the tests put back what it held.
    String SavedClipboard;
    void SetUp() override {
        // The GUI must be up before the clipboard is read, since the clipboard belongs to the
        // running application.
        fmxtest::InitGui();
        SavedClipboard = ClipboardService()->GetText();
        Form.SetBounds(0, 0, 400, 200);
    }
    void TearDown() override {
        // Empty saved text is put back by clearing, so that no text from a test stays behind.
        if (SavedClipboard.empty())
            ClipboardService()->Clear();
        else
            ClipboardService()->SetText(SavedClipboard);
    }
    // The form owns the edit, so a test need not delete it. The edit comes back already painted
    // once, with its style's elements in place.
    TEdit* Add(const TRectF& R = {10, 10, 210, 40}) {
        auto* e = new TEdit(&Form);
        e->SetBoundsRect(R);
        e->SetParent(&Form);
        Form.MakeScreenshot(1); // styles are applied before the first paint
        return e;
    }
    // Clicks one unit inside the control's top left corner, going through the form's own mouse
    // handling. The position is used as form coordinates, so this suits direct children of the
    // form only. The press also moves the caret, so tests that go on typing at the end call
    // GoToTextEnd afterwards.
    void Focus(TControl* c) {
        Form.MouseMove({}, c->GetPosition().GetX() + 1, c->GetPosition().GetY() + 1);
        Form.MouseDown(mbLeft, {ssLeft}, c->GetPosition().GetX() + 1, c->GetPosition().GetY() + 1);
        Form.MouseUp(mbLeft, {}, c->GetPosition().GetX() + 1, c->GetPosition().GetY() + 1);
    }
    // The letter must be upper case, because its character code serves as the virtual key code:
    // 'A' is 65. AShift is a copy, so adding ssCtrl leaves the caller's set alone.
    void Ctrl(char ALetter, TShiftState AShift = {}) {
        AShift.Include(ssCtrl);
        Key(Word(ALetter), AShift);
    }
};

TEST_F(FmxEdit, TypingEditingAndSelectingByKeysAndMouse) {
    TEdit* e = Add();
    Focus(e);
    ASSERT_TRUE(e->GetIsFocused());
    Type(u"hello world");
    EXPECT_EQ(e->GetText(), u"hello world");
    EXPECT_EQ(e->GetCaretPosition(), 11);
    Key(vkLeft, {ssCtrl});
    // The word "world" starts at index 6, just after the space.
    EXPECT_EQ(e->GetCaretPosition(), 6);
    Key(vkEnd, {ssShift});
    EXPECT_EQ(e->GetSelText(), u"world");
    Type(u"there");
    EXPECT_EQ(e->GetText(), u"hello there");
    // From the end, 11, this deletes back to the word's start at 6, so the space stays.
    Key(vkBack, {ssCtrl});
    EXPECT_EQ(e->GetText(), u"hello ");
    Key(vkHome);
    Key(vkDelete);
    // Home and Delete have left "ello " with the caret at 0, so one step to the right selects the
    // "e".
    Key(vkRight, {ssShift});
    EXPECT_EQ(e->GetSelText(), u"e");
    Key(vkLeft); // collapses to the selection's start
    EXPECT_EQ(e->GetCaretPosition(), 0);
    EXPECT_EQ(e->GetSelLength(), 0);

    // The mouse: a press puts the caret where it points, a drag selects, a double click takes a word.
    e->SetText(u"alpha beta gamma");
    // The comma operator moves the caret first and then reads its rectangle, which gives the x of
    // index 0 here and of index 16, the text's length, on the next line.
    const TRectF start = (e->SetCaretPosition(0), e->GetCaretRect());
    const TRectF end = (e->GetCaretPosition(), e->SetCaretPosition(16), e->GetCaretRect());
    // The two ends must lie well apart, or the points computed from them below would not tell one
    // caret position from another.
    ASSERT_GT(end.Left, start.Left + 50);
    const float y = 10 + e->GetHeight() / 2;
    Form.MouseMove({}, 10 + start.Left + 1, y);
    Form.MouseDown(mbLeft, {ssLeft}, 10 + start.Left + 1, y);
    EXPECT_EQ(e->GetCaretPosition(), 0);
    Form.MouseMove({ssLeft}, 10 + end.Left + 30, y); // beyond the text: its end
    Form.MouseUp(mbLeft, {}, 10 + end.Left + 30, y);
    EXPECT_EQ(e->GetSelText(), u"alpha beta gamma");
    // Halfway along the 16 characters is about index 8, inside "beta", which covers 6 to 10.
    const float mid = 10 + (start.Left + end.Left) / 2;
    Form.MouseDown(mbLeft, {ssLeft}, mid, y);
    Form.MouseUp(mbLeft, {}, mid, y);
    // A double click arrives as a complete plain click followed by a second press that carries
    // ssDouble.
    Form.MouseDown(mbLeft, {ssLeft, ssDouble}, mid, y);
    Form.MouseUp(mbLeft, {}, mid, y);
    EXPECT_EQ(e->GetSelText(), u"beta");
}

TEST_F(FmxEdit, LongTextScrollsToKeepTheCaretInTheContent) {
    TEdit* e = Add({10, 10, 90, 40});
    Focus(e);
    Type(u"a text much longer than the edit is wide");
    const TRectF content = e->GetContentRect();
    TRectF caret = e->GetCaretRect();
    EXPECT_GT(e->GetScrollOffset().X, 0);
    // The small allowance absorbs float rounding in the scroll offset.
    EXPECT_LE(caret.Right, content.Right + 0.01f);
    EXPECT_GE(caret.Left, content.Left);
    Key(vkHome);
    EXPECT_EQ(e->GetScrollOffset().X, 0);
    caret = e->GetCaretRect();
    EXPECT_FLOAT_EQ(caret.Left, content.Left);
}

// A path set before the edit's style gave it its content (narrower than the edit by the style's margins) is
// still shown up to its end once painted, not cut at both ends; so is one set while the edit was wider.
TEST_F(FmxEdit, APathSetBeforeTheStyleOrWhileWideKeepsItsEndShown) {
    // Add is not used here, because it paints the form and the style would then be in place before
    // the text is set.
    auto* e = new TEdit(&Form);
    e->SetBoundsRect({10, 10, 130, 40});
    e->SetParent(&Form);
    e->SetText(u"/home/ada/Videos/Recording1.mp4");
    // Paints first, so that style and layout are up to date, then asks for a scrolled text whose
    // caret lies wholly inside the content.
    const auto endShown = [&] {
        Form.MakeScreenshot(1);
        const TRectF content = e->GetContentRect(), caret = e->GetCaretRect();
        return e->GetScrollOffset().X > 0 && caret.Right <= content.Right + 0.01f && caret.Left >= content.Left;
    };
    EXPECT_TRUE(endShown());
    e->SetWidth(380);
    // The screenshot stands first in the condition so that the form is painted before the scroll
    // offset is read.
    EXPECT_TRUE(Form.MakeScreenshot(1) && e->GetScrollOffset().X == 0) << "all of it fits";
    e->SetWidth(120);
    EXPECT_TRUE(endShown());
}

TEST_F(FmxEdit, ChangeFiresOnReturnAndExitChangeTrackingOnEveryEdit) {
    TEdit* e = Add();
    TEdit* other = Add({10, 60, 210, 90});
    int changes = 0, tracking = 0, typing = 0;
    e->OnChange = [&](TObject*) { ++changes; };
    e->OnChangeTracking = [&](TObject*) { ++tracking; };
    e->OnTyping = [&](TObject*) { ++typing; };
    Focus(e);
    Type(u"abc");
    EXPECT_EQ(tracking, 3);
    EXPECT_EQ(typing, 3);
    EXPECT_EQ(changes, 0);
    Key(vkReturn);
    // Typing alone left this at 0; Return is what reports the finished text.
    EXPECT_EQ(changes, 1);
    Key(vkReturn);
    EXPECT_EQ(changes, 1) << "unchanged text";
    Type(u"d");
    Focus(other);
    // The "d" was still unreported, so leaving the edit for the other one reports it.
    EXPECT_EQ(changes, 2);
    e->SetText(u"set");
    EXPECT_EQ(changes, 3);
    // Three letters of "abc", the "d" and the SetText make five; typing leaves out the SetText and
    // stays at four.
    EXPECT_EQ(tracking, 5);
    EXPECT_EQ(typing, 4) << "the program's own change is not typing";

    // A tracking handler may write the text back (cleaning what was typed) without a loop.
    e->OnChangeTracking = [&](TObject*) {
        String t = e->GetText();
        // The accented letter is 233 and is removed; plain letters lie below 128. Cleaning a clean
        // text changes nothing, so writing it back settles at once.
        std::erase_if(t, [](Char c) { return c > 128; });
        e->SetText(t);
    };
    // The validator gets the text by reference, and what it writes there becomes the edit's text
    // on Return.
    e->OnValidate = [](TObject*, String& t) { t += u"!"; };
    Focus(e);
    e->GoToTextEnd();
    Type(u"x\u00e9y");
    // The "y" comes after the rewrite that dropped the accented letter, so this also shows that
    // the caret stays behind the "x".
    EXPECT_EQ(e->GetText(), u"setxy");
    Key(vkReturn);
    EXPECT_EQ(e->GetText(), u"setxy!") << "the validated text is kept";
}

TEST_F(FmxEdit, UndoAndRedoWalkThroughTheEdits) {
    TEdit* e = Add();
    Focus(e);
    Type(u"one");
    Ctrl('A');
    Key(vkDelete);
    EXPECT_EQ(e->GetText(), u"");
    Ctrl('Z');
    // Deleting the whole selection is one step, so a single undo brings all three letters back.
    EXPECT_EQ(e->GetText(), u"one");
    Ctrl('Y');
    EXPECT_EQ(e->GetText(), u"");
    Ctrl('Z', {ssShift}); // the other redo key: nothing left to redo
    EXPECT_EQ(e->GetText(), u"");
    // The history holds at most three typed letters and one deletion, so five rounds are enough.
    // The bound makes a CanUndo that stays true fail the test instead of hanging it.
    for (int i = 0; i < 5 && e->CanUndo(); ++i)
        Ctrl('Z');
    EXPECT_EQ(e->GetText(), u"");
    EXPECT_FALSE(e->CanUndo());
    e->SetText(u"fresh");
    EXPECT_FALSE(e->CanUndo()) << "the program's text starts a new history";
    Type(u"!");
    e->SetReadOnly(true);
    Ctrl('Z');
    // The "!" is in the history, but a read-only edit does not let undo take it back.
    EXPECT_EQ(e->GetText(), u"fresh!");
}

TEST_F(FmxEdit, FiltersLimitsAndLineBreaksApplyToTypedAndPastedText) {
    // One row sets the program's text, then types, then pastes. An empty Filter lets every
    // character in, and a MaxLength of 0 sets no limit.
    struct TCase {
        const char* Name;
        const char16_t* Filter;
        int MaxLength;
        const char16_t* Start;
        const char16_t* Typed;
        const char16_t* Pasted;
        const char16_t* Expected;
    };
    // MaxLength counts 16-bit units, and the emoji takes two. With "a" present, a limit of 2
    // leaves room for half of it, so nothing goes in, while 3 takes it whole. In "limit pasted",
    // "ab" leaves room for two of the six digits.
    const TCase cases[] = {
        {"digits typed", u"0123456789", 0, u"", u"a1b2", u"", u"12"},
        {"digits pasted", u"0123456789", 0, u"", u"", u"12ab34", u"1234"},
        {"limit typed", u"", 3, u"", u"abcd", u"", u"abc"},
        {"limit pasted", u"", 4, u"ab", u"", u"123456", u"ab12"},
        {"half a pair never fits", u"", 2, u"a", u"", u"\U0001F600", u"a"},
        {"whole pair fits", u"", 3, u"a", u"", u"\U0001F600", u"a\U0001F600"},
        {"first line of a paste", u"", 0, u"", u"", u"one\r\ntwo", u"one"},
        {"program text keeps other chars", u"0123456789", 0, u"x9", u"", u"", u"x9"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEdit* e = Add();
        // Filter and limit are in force before the starting text is set, so the last row shows
        // that SetText passes the filter by.
        e->SetFilterChar(c.Filter);
        e->SetMaxLength(c.MaxLength);
        e->SetText(c.Start);
        Focus(e);
        e->GoToTextEnd();
        Type(c.Typed);
        // Without a text to paste the key is left out, or the edit would take what an earlier row
        // put on the clipboard.
        if (*c.Pasted) {
            ClipboardService()->SetText(c.Pasted);
            Ctrl('V');
        }
        EXPECT_EQ(e->GetText(), String(c.Expected));
        // The next row's edit takes the same place on the form, so this one is removed first and
        // cannot get its clicks.
        delete e;
    }

    TEdit* e = Add();
    e->SetText(u"abcdef");
    e->SetMaxLength(2);
    EXPECT_EQ(e->GetText(), u"ab") << "a shorter limit cuts the text";
}

TEST_F(FmxEdit, ReadOnlyKeepsTheTextButMovesCopiesAndSelects) {
    TEdit* e = Add();
    e->SetText(u"fixed text");
    e->SetReadOnly(true);
    int tracking = 0;
    // Attached after the text is set, so the count starts at 0 and would show an edit made by any
    // of the keys below.
    e->OnChangeTracking = [&](TObject*) { ++tracking; };
    Focus(e);
    ClipboardService()->SetText(u"pasted");
    Type(u"zz");
    Key(vkBack);
    Ctrl('V');
    Ctrl('X');
    Key(vkDelete, {ssShift});
    EXPECT_EQ(e->GetText(), u"fixed text");
    EXPECT_EQ(tracking, 0);
    Key(vkHome);
    // A word step to the right ends at the start of the next word, so the selection takes the
    // space along.
    Key(vkRight, {ssShift, ssCtrl});
    EXPECT_EQ(e->GetSelText(), u"fixed ");
    Ctrl('C');
    EXPECT_EQ(ClipboardService()->GetText(), u"fixed ");
}

TEST_F(FmxEdit, CutCopyAndPasteGoThroughTheClipboard) {
    TEdit* e = Add();
    Focus(e);
    Type(u"copy me");
    // From the end at 7 the word step goes back to 5, which selects "me".
    Key(vkLeft, {ssShift, ssCtrl});
    Ctrl('X');
    EXPECT_EQ(e->GetText(), u"copy ");
    EXPECT_EQ(ClipboardService()->GetText(), u"me");
    Key(vkHome);
    // Shift+Insert pastes and Ctrl+Insert copies, the second key pair beside Ctrl+V and Ctrl+C.
    Key(vkInsert, {ssShift});
    EXPECT_EQ(e->GetText(), u"mecopy ");
    Ctrl('A');
    Key(vkInsert, {ssCtrl});
    EXPECT_EQ(ClipboardService()->GetText(), u"mecopy ");
}

TEST_F(FmxEdit, PasswordIsDrawnAsBulletsAndNeverLeavesTheEdit) {
    TEdit* secret = Add({10, 10, 210, 40});
    TEdit* shown = Add({10, 60, 210, 90});
    secret->SetPassword(true);
    secret->SetText(u"hunter2");
    // Seven bullets, one for each character of "hunter2".
    shown->SetText(u"\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    // Taken before either edit has the focus, so no caret or selection makes them differ. The
    // edits have the same size and lie 50 apart, so (x, y) in one matches (x, y + 50) in the
    // other. The loops keep two pixels away from the edges.
    auto shot = Form.MakeScreenshot(1);
    // The masked edit paints exactly what an edit holding the bullets paints.
    for (int y = 12; y < 38; ++y)
        for (int x = 12; x < 208; ++x)
            ASSERT_EQ(shot->GetPixel(x, y), shot->GetPixel(x, y + 50)) << x << "," << y;

    Focus(secret);
    // A known text on the clipboard reveals whether the copy or the cut below wrote anything.
    ClipboardService()->SetText(u"before");
    Ctrl('A');
    Ctrl('C');
    Ctrl('X');
    EXPECT_EQ(ClipboardService()->GetText(), u"before");
    EXPECT_EQ(secret->GetText(), u"hunter2") << "no cut from a password";
    EXPECT_TRUE(secret->InputMethodHidesText());
    // An input method gets no text around the caret, so the password does not reach it by that way
    // either.
    EXPECT_EQ(secret->InputMethodSurroundingText(), u"");
    secret->GoToTextEnd();
    Key(vkLeft, {ssCtrl});
    EXPECT_EQ(secret->GetCaretPosition(), 0) << "no word steps inside a secret";
}

TEST_F(FmxEdit, PromptShowsOnlyWhileTheTextIsEmpty) {
    TEdit* e = Add();
    e->SetTextPrompt(u"Filter list");
    // The prompt is an element of the style, found by name. Add has already painted the form, so
    // the element can be looked up here.
    auto* prompt = dynamic_cast<TText*>(e->FindStyleResource(u"prompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->GetVisible());
    EXPECT_EQ(prompt->GetText(), u"Filter list");
    Focus(e);
    Type(u"a");
    EXPECT_FALSE(prompt->GetVisible());
    Key(vkBack);
    EXPECT_TRUE(prompt->GetVisible());
}

TEST_F(FmxEdit, TheFocusedEditPaintsItsSelectionAndCaretAtBothScales) {
    TEdit* e = Add({10, 10, 210, 40});
    e->SetText(u"select");
    Focus(e);
    // Start 1 and length 3 select "ele". This comes after Focus, whose click moves the caret and
    // would undo the selection.
    e->SetSelStart(1);
    e->SetSelLength(3);
    const TRectF content = e->GetContentRect();
    for (float scale : {1.f, 2.f}) {
        auto shot = Form.MakeScreenshot(scale);
        shot->SaveToFile(UTF8Decode(fmxtest::Artefact(scale == 1 ? "edit-selection-1x.png" : "edit-selection-2x.png")));
        const TRectF caret = e->GetCaretRect(); // after "sel"
        // Between the glyphs of the selected part the selection colour shows; a row above the text does not.
        int selected = 0;
        // Half a unit is one pixel at scale 2, while at scale 1 pixels are read twice. The count
        // is therefore no width, and only its being above zero matters.
        for (float x = 10 + content.Left; x < 10 + caret.Left; x += 0.5f)
            if (shot->GetPixel(int(x * scale), int((10 + caret.Top + 1) * scale)) == e->GetSelectionColor()) ++selected;
        EXPECT_GT(selected, 0) << scale;
        // Half a unit inside the caret's left edge and at half its height, so the point falls on
        // the caret's line at both scales.
        const TAlphaColor atCaret =
            shot->GetPixel(int((10 + caret.Left + 0.5f) * scale), int((10 + (caret.Top + caret.Bottom) / 2) * scale));
        EXPECT_EQ(atCaret, e->GetFontColor()) << "the caret in the font colour at scale " << scale;
    }
    e->ResetFocus();
    auto shot = Form.MakeScreenshot(1);
    const TRectF caret = e->GetCaretRect();
    EXPECT_NE(shot->GetPixel(int(10 + caret.Left + 0.5f), int(10 + caret.Top + 2)), e->GetSelectionColor())
        << "no selection without the focus";
}

// Finds the Qt window behind a form by comparing native ids, and gives null when none matches.
// handle() is tested first because winId() would create a platform window for a QWindow that has
// none yet.
QWindow* WindowOf(TCommonCustomForm& AForm) {
    const auto id = WId(AForm.GetHandle()->NativeId());
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->winId() == id) return w;
    return nullptr;
}

// sendEvent returns only after the window has handled the event, so the answer can be read at
// once. A query left unanswered gives an invalid QVariant.
QVariant Query(QWindow* w, Qt::InputMethodQuery q) {
    QInputMethodQueryEvent e(q);
    QCoreApplication::sendEvent(w, &e);
    return e.value(q);
}

// Sends one event that may commit text and set new composing text together. replaceFrom counts
// from the caret, so a negative value reaches text before it.
void SendInputMethod(QWindow* w, const QString& commit, const QString& preedit, int replaceFrom = 0,
                     int replaceLength = 0) {
    QList<QInputMethodEvent::Attribute> attrs;
    // Puts the caret after the composing text; the length of 1 makes it visible, as 0 would hide
    // it.
    attrs.append(QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1));
    QInputMethodEvent e(preedit, attrs);
    e.setCommitString(commit, replaceFrom, replaceLength);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(FmxEdit, InputMethodComposesAndCommitsThroughTheWindow) {
    TEdit* e = Add();
    TEdit* secret = Add({10, 60, 210, 90});
    secret->SetPassword(true);
    // WindowOf considers only windows with a platform handle, so the form is shown before it is
    // looked up.
    Form.Show();
    QWindow* w = WindowOf(Form);
    ASSERT_NE(w, nullptr);
    Focus(e);
    ASSERT_TRUE(Query(w, Qt::ImEnabled).toBool());
    int typing = 0;
    e->OnTyping = [&](TObject*) { ++typing; };

    // An accent waiting for its letter: composing text with nothing committed.
    SendInputMethod(w, {}, QString::fromUtf16(u"\u00b4"));
    EXPECT_TRUE(e->IsComposing());
    EXPECT_EQ(e->GetText(), u"") << "composing text is not text yet";
    EXPECT_EQ(typing, 0);
    const QRectF caret = Query(w, Qt::ImCursorRectangle).toRectF();
    EXPECT_GT(caret.left(), 10 + e->GetContentRect().Left) << "the caret stands after the composing text";
    // The key watchers hear the committed character alone, as the input method's key, not the composing.
    std::vector<std::tuple<bool, Word, char16_t>> heard;
    SetKeyMessageWatcher(
        [&](uintptr_t, bool lDown, Word lKey, char16_t lChar, TShiftState) { heard.emplace_back(lDown, lKey, lChar); });
    SendInputMethod(w, QString::fromUtf16(u"\u00e9"), {});
    // The watcher writes into the local vector, so it is taken off before that vector goes out of
    // scope.
    SetKeyMessageWatcher(nullptr);
    // One press that carries the character and one release without a character.
    EXPECT_EQ(heard, (std::vector<std::tuple<bool, Word, char16_t>>{{true, cInputMethodProcessKey, u'\u00e9'},
                                                                    {false, cInputMethodProcessKey, 0}}));
    EXPECT_FALSE(e->IsComposing());
    EXPECT_EQ(e->GetText(), u"\u00e9");
    EXPECT_EQ(typing, 1);
    EXPECT_EQ(Query(w, Qt::ImSurroundingText).toString(), QString::fromUtf16(u"\u00e9"));
    EXPECT_EQ(Query(w, Qt::ImCursorPosition).toInt(), 1);

    // A commit may replace text before the caret (a correction).
    e->SetText(u"teh");
    // The caret stands after "teh"; two characters from two before it are "eh", and "he" takes
    // their place.
    SendInputMethod(w, QStringLiteral("he"), {}, -2, 2);
    EXPECT_EQ(e->GetText(), u"the");

    e->SetMaxLength(3);
    SendInputMethod(w, QStringLiteral("x"), {});
    EXPECT_EQ(e->GetText(), u"the") << "a commit obeys MaxLength";
    e->SetReadOnly(true);
    // A read-only edit takes no input, so it reports input methods as disabled.
    EXPECT_FALSE(Query(w, Qt::ImEnabled).toBool());

    Focus(secret);
    ASSERT_TRUE(Query(w, Qt::ImEnabled).toBool());
    EXPECT_TRUE(Query(w, Qt::ImHints).toInt() & Qt::ImhHiddenText);
    Form.Hide();
}

TEST_F(FmxEdit, TypedCharactersBeyondSixteenBitsArriveWhole) {
    TEdit* e = Add();
    Form.Show();
    QWindow* w = WindowOf(Form);
    ASSERT_NE(w, nullptr);
    Focus(e);
    // Sends press and release to the window with the text in one piece, so both halves of a pair
    // arrive in the same event.
    const auto type = [&](int AKey, const QString& AText) {
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent k(t, AKey, Qt::NoModifier, AText);
            QCoreApplication::sendEvent(w, &k);
        }
    };
    type(Qt::Key_A, QStringLiteral("a"));
    type(Qt::Key_unknown, QString::fromUtf16(u"\U0001F600"));
    type(Qt::Key_unknown, QString::fromUtf16(u"\U0001D538"));
    // A lone half of a pair is no character: nothing is typed.
    type(Qt::Key_unknown, QString(QChar(0xDC00)));
    type(Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(UTF8Encode(e->GetText()), UTF8Encode(u"a\U0001F600\U0001D538b"));
    // The letters take one unit each and the two characters between them two each: 1 + 2 + 2 + 1 =
    // 6.
    EXPECT_EQ(e->GetSelStart(), 6);
    Form.Hide();
}

} // namespace
