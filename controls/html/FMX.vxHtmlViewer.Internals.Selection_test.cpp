// Selecting with the mouse in the viewer, the selected text, and the clipboard's text and HTML data.
#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Drives a viewer on a 400 by 300 form with simulated mouse and key events, then checks the
// selected text and HTML, the marks left on the words, the painted pixels and the clipboard. Each
// fixture test loads its HTML and paints before it asks for word positions, because the helpers
// turn a word's text into form coordinates through the selection handler's DocumentWords. Those
// points feed Drag or single mouse events, and Selected reads the result back. The clipboard
// header is also tested alone, without a form.
struct VxHtmlSelection : fmxtest::TFormTest {
    TvxHtmlViewer* Viewer = nullptr;
    String SavedClipboard;
    void SetUp() override {
        fmxtest::InitGui();
        // The system clipboard outlives the test, so its text is kept here and put back by
        // TearDown.
        SavedClipboard = SysClipboardGetText();
        Form.SetBounds(0, 0, 400, 300);
        // The form is the owner and frees the viewer, so no test deletes it.
        Viewer = new TvxHtmlViewer(&Form);
        Viewer->SetBoundsRect({0, 0, 400, 300});
        Viewer->SetParent(&Form);
        Paint();
        // Ctrl+A and Ctrl+C are key events and need the viewer to have the focus.
        Viewer->SetFocus();
    }
    void TearDown() override { SysClipboardSetText(SavedClipboard); }
    // The zero body margin makes the text start at the viewer's edge. HTML that brings its own
    // html or body tag goes to SetHtml directly instead.
    void Show(const String& AHtml) {
        Viewer->SetHtml(u"<body style='margin:0'>" + AHtml + u"</body>");
        Paint();
    }
    // The halfway move makes the pointer travel in two steps, as a hand would: a drag by 30 pixels
    // reports 15, then 30. No press carries ssDouble, so two drags in a row stay plain drags.
    void Drag(TPointF A, TPointF B) {
        Form.MouseMove({}, A.X, A.Y);
        Form.MouseDown(mbLeft, {ssLeft}, A.X, A.Y);
        Form.MouseMove({ssLeft}, (A.X + B.X) / 2, (A.Y + B.Y) / 2);
        Form.MouseMove({ssLeft}, B.X, B.Y);
        Form.MouseUp(mbLeft, {}, B.X, B.Y);
    }
    // The centre of a word on the form.
    TPointF WordAt(const String& AText) {
        // The first match in document order wins, so a test should look up words that occur once
        // in its HTML.
        for (const IvxCssRect& w : Viewer->GetHtmlContainer().GetSelectionHandler()->DocumentWords())
            if (w->GetText() == AText) return w->GetRect().CenterPoint();
        ADD_FAILURE() << "no word " << UTF8Encode(AText);
        return {};
    }
    // The word's left edge, and its last pixel (past the middle of its last character), on its middle line.
    TPointF Start(const String& AText) { return {Word(AText)->GetLeft(), WordAt(AText).Y}; }
    TPointF End(const String& AText) { return {Word(AText)->GetRight() - 1, WordAt(AText).Y}; }
    IvxCssRect Word(const String& AText) {
        for (const IvxCssRect& w : Viewer->GetHtmlContainer().GetSelectionHandler()->DocumentWords())
            if (w->GetText() == AText) return w;
        ADD_FAILURE() << "no word " << UTF8Encode(AText);
        // ADD_FAILURE does not stop the test, so an empty word is returned instead of nil and
        // callers such as Start can still dereference it.
        return std::make_shared<TvxCssRect>(nullptr);
    }
    // Drops the selection between two drags, so that the second result can't be left over from the
    // first. The point lies near the bottom right corner, clear of the short texts used here. A
    // failing ASSERT_EQ leaves only this helper, not the calling test.
    void ClickBeside() {
        Form.MouseDown(mbLeft, {ssLeft}, 390, 290);
        Form.MouseUp(mbLeft, {}, 390, 290);
        ASSERT_EQ(Selected(), u"");
    }
    String Selected() const { return Viewer->GetHtmlContainer().GetSelectedText(); }
};

TEST_F(VxHtmlSelection, ASmallMovementSelectsNothing) {
    Show(u"<p>alpha beta gamma</p>");
    const TPointF p = WordAt(u"beta");
    // A move of 1 across and 4 down stays below the distance that starts a selection; the 30
    // pixels of the next drag exceed it.
    Drag(p, {p.X + 1, p.Y + 4});
    EXPECT_EQ(Selected(), u"");
    Drag(p, {p.X + 30, p.Y});
    EXPECT_NE(Selected(), u"");
}

TEST_F(VxHtmlSelection, ADoubleClickSelectsTheWord) {
    Show(u"<p>alpha beta gamma</p>");
    const TPointF p = WordAt(u"beta");
    Form.MouseMove({}, p.X, p.Y);
    Form.MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    Form.MouseUp(mbLeft, {}, p.X, p.Y);
    // ssDouble in the shift state is what makes this press the second of a double click; the
    // position alone would not.
    Form.MouseDown(mbLeft, {ssLeft, ssDouble}, p.X, p.Y);
    Form.MouseUp(mbLeft, {}, p.X, p.Y);
    EXPECT_EQ(Selected(), u"beta");
}

TEST_F(VxHtmlSelection, AReverseDragSelectsTheSameWords) {
    Show(u"<p>one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
         u"seventeen eighteen nineteen twenty</p>");
    // The form's width must wrap the text, or the drag would not cross lines and the test would
    // prove less than it claims.
    ASSERT_GT(WordAt(u"eighteen").Y, WordAt(u"three").Y); // on a later line
    Drag(Start(u"three"), End(u"eighteen"));
    const String forward = Selected();
    EXPECT_TRUE(forward.starts_with(u"three four")) << UTF8Encode(forward);
    EXPECT_TRUE(forward.ends_with(u"seventeen eighteen")) << UTF8Encode(forward);
    ClickBeside();
    Drag(End(u"eighteen"), Start(u"three"));
    EXPECT_EQ(Selected(), forward);
    // Leftwards on one line.
    ClickBeside();
    Drag(End(u"five"), Start(u"two"));
    EXPECT_EQ(Selected(), u"two three four five");
}

TEST_F(VxHtmlSelection, APlainDragSelectsFromCharacterToCharacter) {
    Show(u"<p>alpha beta gamma delta</p>");
    const IvxCssRect alpha = Word(u"alpha"), gamma = Word(u"gamma");
    // Both ends are word centres, so the first word loses its beginning and the last word its end.
    Drag(WordAt(u"alpha"), WordAt(u"gamma"));
    const String text = Selected();
    SCOPED_TRACE(UTF8Encode(text));
    // Without a space, find and rfind give npos, and head and tail both become the whole text; the
    // checks below then fail without an exception.
    const String head = text.substr(0, text.find(u' ')), tail = text.substr(text.rfind(u' ') + 1);
    EXPECT_NE(text.find(u" beta "), String::npos);
    EXPECT_TRUE(!head.empty() && head.size() < 5 && String(u"alpha").ends_with(head));
    EXPECT_TRUE(!tail.empty() && tail.size() < 5 && String(u"gamma").starts_with(tail));
    // The ends are kept as character positions and pixel offsets of their words.
    EXPECT_EQ(alpha->GetSelectedStartIndex(), int(5 - head.size()));
    EXPECT_EQ(gamma->GetSelectedEndIndex(), int(tail.size()));
    EXPECT_GT(alpha->GetSelectedStartOffset(), 0);
    EXPECT_LT(gamma->GetSelectedEndOffset(), gamma->GetWidth());
    // A word between the two ends is selected whole and carries no character position, which -1
    // stands for.
    EXPECT_EQ(Word(u"beta")->GetSelectedStartIndex(), -1);
    // The HTML holds the selected parts only.
    const String html = Viewer->GetHtmlContainer().GetSelectedHtml();
    EXPECT_EQ(html.find(u"alpha"), String::npos) << UTF8Encode(html);
    EXPECT_NE(html.find(head + u" beta " + tail), String::npos) << UTF8Encode(html);
    // Only the selected part of the first word is painted on the selection colour.
    auto shot = Form.MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("selection_characters.png")));
    auto selectedAt = [&](float AX) {
        // The viewer sits at the form's origin, so word coordinates serve as pixel coordinates.
        // One row is enough for both words, as they share a line.
        const TAlphaColor c = shot->GetPixel(int(AX), int(alpha->GetBottom()) - 2);
        // Blue is the low byte and red the third. The margin of 32 keeps white, black and grey
        // from counting: for white, 255 is not above 255 + 32.
        return (c & 0xFF) > ((c >> 16) & 0xFF) + 0x20; // bluish
    };
    EXPECT_FALSE(selectedAt(alpha->GetLeft() + 1));
    EXPECT_TRUE(selectedAt(alpha->GetLeft() + alpha->GetSelectedStartOffset() + 1));
    EXPECT_TRUE(selectedAt(gamma->GetLeft() + 1));
    EXPECT_FALSE(selectedAt(gamma->GetRight() - 1));

    // A drag backwards inside one word selects a part of it.
    ClickBeside();
    const TPointF a{alpha->GetLeft() + 2, WordAt(u"alpha").Y}, b{alpha->GetRight() - 8, WordAt(u"alpha").Y};
    Drag(b, a);
    const String inside = Selected();
    EXPECT_FALSE(inside.empty());
    EXPECT_NE(inside, u"alpha");
    EXPECT_NE(String(u"alpha").find(inside), String::npos) << UTF8Encode(inside);
}

TEST_F(VxHtmlSelection, ADoubleClickAndDragSelectsWholeWords) {
    Show(u"<p>alpha beta gamma delta</p>");
    const TPointF p = WordAt(u"beta"), q = WordAt(u"gamma");
    Form.MouseMove({}, p.X, p.Y);
    Form.MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    Form.MouseUp(mbLeft, {}, p.X, p.Y);
    Form.MouseDown(mbLeft, {ssLeft, ssDouble}, p.X, p.Y);
    // The drag runs between word centres like the plain one, yet both end words must come out
    // whole.
    Form.MouseMove({ssLeft}, q.X, q.Y);
    Form.MouseUp(mbLeft, {}, q.X, q.Y);
    EXPECT_EQ(Selected(), u"beta gamma");
}

TEST_F(VxHtmlSelection, TextAcrossParagraphsAndRules) {
    Show(u"<p>first para</p><p>second para</p>");
    Drag(Start(u"first"), End(u"second"));
    EXPECT_EQ(Selected(), u"first para\r\n\r\nsecond");

    Show(u"<div>above</div><hr><div>below</div>");
    Drag(Start(u"above"), End(u"below"));
    // A rule becomes a line of 80 hyphens. Neighbouring div blocks are one line break apart,
    // paragraphs two.
    EXPECT_EQ(Selected(), u"above\r\n" + String(80, u'-') + u"\r\nbelow");
}

TEST_F(VxHtmlSelection, CtrlAAndCtrlCCopyTextAndHtml) {
    // Show would wrap this in a second body, and the html tag is needed for the StartHTML offset
    // checked below.
    Viewer->SetHtml(u"<html><body style='margin:0'><p>some <b>bold</b> words</p><p>more</p></body></html>");
    Paint();
    Key(u'A', {ssCtrl});
    EXPECT_EQ(Selected(), u"some bold words\r\n\r\nmore");
    // Selected words are painted on the selection colour.
    auto shot = Form.MakeScreenshot(1);
    shot->SaveToFile(UTF8Decode(fmxtest::Artefact("selection_all.png")));
    const TPointF some = WordAt(u"some");
    const TAlphaColor back = shot->GetPixel(int(some.X), int(some.Y) + 6); // below the baseline
    EXPECT_LT((back >> 16) & 0xFF, 0xF0u);                                 // not white
    EXPECT_GT(back & 0xFF, (back >> 16) & 0xFF);                           // bluish
    // A known text is planted first, so a copy that did nothing would be noticed.
    SysClipboardSetText(u"before");
    Key(u'C', {ssCtrl});
    EXPECT_EQ(SysClipboardGetText(), u"some bold words\r\n\r\nmore");
    const TBytes data = SysClipboardGetData(u"text/html");
    const std::string d(data.begin(), data.end());
    ASSERT_TRUE(d.starts_with("Version:0.9\r\nStartHTML:")) << d;
    auto field = [&](const std::string& AName) {
        // Each offset is eight decimal digits right after the colon; stoul drops the leading
        // zeros, so "00000097" gives 97.
        return std::stoul(d.substr(d.find(AName + ":") + AName.size() + 1, 8));
    };
    EXPECT_EQ(d.compare(field("StartHTML"), 5, "<html"), 0);
    EXPECT_EQ(field("EndHTML"), d.size());
    EXPECT_EQ(d.compare(field("EndFragment"), 7, "</body>"), 0);
    // The fragment begins right behind the body's opening tag, whatever attributes that tag has.
    EXPECT_EQ(d[field("StartFragment") - 1], '>');
    EXPECT_NE(d.find("<b>"), std::string::npos);

    // Nothing selected: nothing copied.
    Drag(WordAt(u"more"), {WordAt(u"more").X, WordAt(u"more").Y + 1});
    Form.MouseDown(mbLeft, {ssLeft}, 390, 290);
    Form.MouseUp(mbLeft, {}, 390, 290);
    ASSERT_EQ(Selected(), u"");
    Key(u'C', {ssCtrl});
    EXPECT_EQ(SysClipboardGetText(), u"some bold words\r\n\r\nmore");

    // Command works as Ctrl does; the letter alone does nothing.
    Key(u'A');
    EXPECT_EQ(Selected(), u"");
    Key(u'A', {ssCommand});
    EXPECT_EQ(Selected(), u"some bold words\r\n\r\nmore");
}

// A field whose tag is missing stays at eight zeros. The header takes 97 bytes, so in the second
// case the fragment starts at 97 + 6 + 6 = 109. The third case shows that bytes are counted, not
// characters: the accented letter takes two in UTF-8, from 113 to 115.
TEST(VxHtmlClipboardData, OffsetsAreWrittenOnlyAboveTen) {
    struct {
        String Html;
        const char* StartHtml;
        const char* StartFragment;
        const char* EndFragment;
    } const cases[] = {
        {u"<p>x</p>", "00000000", "00000000", "00000000"},
        {u"<html><body>x</body></html>", "00000097", "00000109", "00000110"},
        {u"<body class='a'>\u00e9</body>", "00000000", "00000113", "00000115"},
    };
    for (const auto& c : cases) {
        const TBytes data = HtmlClipboardData(c.Html);
        const std::string d(data.begin(), data.end());
        SCOPED_TRACE(d);
        EXPECT_EQ(d.substr(23, 8), c.StartHtml);
        // EndHTML is the size of the whole data, padded to eight digits: 97 + 8 bytes give
        // "00000105" in the first case.
        EXPECT_EQ(d.substr(41, 8), std::string(8 - std::to_string(d.size()).size(), '0') + std::to_string(d.size()));
        EXPECT_EQ(d.substr(65, 8), c.StartFragment);
        EXPECT_EQ(d.substr(87, 8), c.EndFragment);
        EXPECT_EQ(d.substr(97), UTF8Encode(c.Html));
    }
}

} // namespace
