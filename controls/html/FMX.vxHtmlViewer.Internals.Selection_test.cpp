// Selecting with the mouse in the viewer, the selected text, and the clipboard's text and HTML data.
#include "controls/html/FMX.vxHtmlViewer.Internals.Selection.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct VxHtmlSelection : fmxtest::TFormTest {
    TvxHtmlViewer* Viewer = nullptr;
    String SavedClipboard;
    void SetUp() override {
        fmxtest::InitGui();
        SavedClipboard = SysClipboardGetText();
        Form.SetBounds(0, 0, 400, 300);
        Viewer = new TvxHtmlViewer(&Form);
        Viewer->SetBoundsRect({0, 0, 400, 300});
        Viewer->SetParent(&Form);
        Paint();
        Viewer->SetFocus();
    }
    void TearDown() override { SysClipboardSetText(SavedClipboard); }
    void Show(const String& AHtml) {
        Viewer->SetHtml(u"<body style='margin:0'>" + AHtml + u"</body>");
        Paint();
    }
    void Drag(TPointF A, TPointF B) {
        Form.MouseMove({}, A.X, A.Y);
        Form.MouseDown(mbLeft, {ssLeft}, A.X, A.Y);
        Form.MouseMove({ssLeft}, (A.X + B.X) / 2, (A.Y + B.Y) / 2);
        Form.MouseMove({ssLeft}, B.X, B.Y);
        Form.MouseUp(mbLeft, {}, B.X, B.Y);
    }
    // The centre of a word on the form.
    TPointF WordAt(const String& AText) {
        for (const IvxCssRect& w : Viewer->GetHtmlContainer().GetSelectionHandler()->DocumentWords())
            if (w->GetText() == AText) return w->GetRect().CenterPoint();
        ADD_FAILURE() << "no word " << UTF8Encode(AText);
        return {};
    }
    String Selected() const { return Viewer->GetHtmlContainer().GetSelectedText(); }
};

TEST_F(VxHtmlSelection, ASmallMovementSelectsNothing) {
    Show(u"<p>alpha beta gamma</p>");
    const TPointF p = WordAt(u"beta");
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
    Form.MouseDown(mbLeft, {ssLeft, ssDouble}, p.X, p.Y);
    Form.MouseUp(mbLeft, {}, p.X, p.Y);
    EXPECT_EQ(Selected(), u"beta");
}

TEST_F(VxHtmlSelection, AReverseDragSelectsTheSameWords) {
    Show(u"<p>one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
         u"seventeen eighteen nineteen twenty</p>");
    const TPointF a = WordAt(u"three"), b = WordAt(u"eighteen");
    ASSERT_GT(b.Y, a.Y); // on a later line
    Drag(a, b);
    const String forward = Selected();
    EXPECT_TRUE(forward.starts_with(u"three four")) << UTF8Encode(forward);
    EXPECT_TRUE(forward.ends_with(u"eighteen")) << UTF8Encode(forward);
    // A press on the selection keeps it until the release; a press beside the document clears it.
    Form.MouseDown(mbLeft, {ssLeft}, 390, 290);
    Form.MouseUp(mbLeft, {}, 390, 290);
    ASSERT_EQ(Selected(), u"");
    Drag(b, a);
    EXPECT_EQ(Selected(), forward);
    // Leftwards on one line.
    Form.MouseDown(mbLeft, {ssLeft}, 390, 290);
    Form.MouseUp(mbLeft, {}, 390, 290);
    Drag(WordAt(u"five"), WordAt(u"two"));
    EXPECT_EQ(Selected(), u"two three four five");
}

TEST_F(VxHtmlSelection, TextAcrossParagraphsAndRules) {
    Show(u"<p>first para</p><p>second para</p>");
    Drag(WordAt(u"first"), WordAt(u"second"));
    EXPECT_EQ(Selected(), u"first para\r\n\r\nsecond");

    Show(u"<div>above</div><hr><div>below</div>");
    Drag(WordAt(u"above"), WordAt(u"below"));
    EXPECT_EQ(Selected(), u"above\r\n" + String(80, u'-') + u"\r\nbelow");
}

TEST_F(VxHtmlSelection, CtrlAAndCtrlCCopyTextAndHtml) {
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
    SysClipboardSetText(u"before");
    Key(u'C', {ssCtrl});
    EXPECT_EQ(SysClipboardGetText(), u"some bold words\r\n\r\nmore");
    const TBytes data = SysClipboardGetData(u"text/html");
    const std::string d(data.begin(), data.end());
    ASSERT_TRUE(d.starts_with("Version:0.9\r\nStartHTML:")) << d;
    auto field = [&](const std::string& AName) {
        return std::stoul(d.substr(d.find(AName + ":") + AName.size() + 1, 8));
    };
    EXPECT_EQ(d.compare(field("StartHTML"), 5, "<html"), 0);
    EXPECT_EQ(field("EndHTML"), d.size());
    EXPECT_EQ(d.compare(field("EndFragment"), 7, "</body>"), 0);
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
        EXPECT_EQ(d.substr(41, 8), std::string(8 - std::to_string(d.size()).size(), '0') + std::to_string(d.size()));
        EXPECT_EQ(d.substr(65, 8), c.StartFragment);
        EXPECT_EQ(d.substr(87, 8), c.EndFragment);
        EXPECT_EQ(d.substr(97), UTF8Encode(c.Html));
    }
}

} // namespace
