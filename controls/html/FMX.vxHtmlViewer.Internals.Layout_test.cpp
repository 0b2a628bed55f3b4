// Layout of small documents in the pinned test fonts: block positions, line flow, alignment and markers.
#include "controls/html/FMX.vxHtmlViewer.Internals.Layout.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

struct VxHtmlLayout : ::testing::Test {
    void SetUp() override {
        fmxtest::InitGui();
        Container.OnError = [](TvxHtmlErrorType type, const std::exception* e) {
            ADD_FAILURE() << "error " << int(type) << ": " << (e ? e->what() : "");
        };
    }

    void Layout(const String& AHtml, float AWidth = 400) {
        IvxCssDataPtr data = GetDefaultCssData();
        Container.SetActualSize({0, 0});
        Root = BuildDocumentTree(u"<body style='margin:0'>" + AHtml + u"</body>", &Container, data);
        Root->SetLocation({0, 0});
        Root->SetSize({AWidth, 0});
        Root->PerformLayout(Bitmap.Canvas());
    }
    TvxCssBox* Find(const String& AName, int AIndex = 0) {
        std::vector<TvxCssBox*> pending{Root.get()};
        while (!pending.empty()) {
            TvxCssBox* box = pending.back();
            pending.pop_back();
            if (box->GetHtmlTag() && box->GetHtmlTag()->GetName() == AName && AIndex-- == 0) return box;
            for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
                pending.push_back(box->GetBoxes()[i]);
        }
        ADD_FAILURE() << "no " << UTF8Encode(AName);
        return Root.get();
    }
    // The words of a box's subtree in document order.
    std::vector<IvxCssRect> Words(TvxCssBox* ABox) {
        std::vector<IvxCssRect> out;
        std::vector<TvxCssBox*> pending{ABox};
        while (!pending.empty()) {
            TvxCssBox* box = pending.back();
            pending.pop_back();
            for (const IvxCssRect& w : box->GetWords())
                out.push_back(w);
            for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
                pending.push_back(box->GetBoxes()[i]);
        }
        return out;
    }
    IvxCssRect Word(TvxCssBox* ABox, const String& AText) {
        for (const IvxCssRect& w : Words(ABox))
            if (w->GetText() == AText) return w;
        ADD_FAILURE() << "no word " << UTF8Encode(AText);
        return std::make_shared<TvxCssRect>(nullptr);
    }

    TvxHtmlContainer Container;
    TBitmap Bitmap{10, 10};
    std::unique_ptr<TvxCssBox> Root;
};

TEST_F(VxHtmlLayout, BlocksStackWithCollapsedMargins) {
    Layout(u"<div style='margin-bottom:10px'>a</div><div style='margin-top:20px;border-top:3px solid'>b</div>"
           u"<div style='margin-top:5px;border-bottom:4px solid'>c</div><div>d</div>");
    TvxCssBox* a = Find(u"div", 0);
    TvxCssBox* b = Find(u"div", 1);
    TvxCssBox* c = Find(u"div", 2);
    TvxCssBox* d = Find(u"div", 3);
    EXPECT_FLOAT_EQ(b->GetLocation().Y - a->GetActualBottom(), 20);
    EXPECT_FLOAT_EQ(c->GetLocation().Y - b->GetActualBottom(), 5);
    // The bottom border of the block above is counted once more.
    EXPECT_FLOAT_EQ(d->GetLocation().Y - c->GetActualBottom(), 4);
    // Each block spans the width and is one line high.
    const float line = Word(a, u"a")->GetHeight();
    EXPECT_FLOAT_EQ(a->GetSize().Width, 400);
    EXPECT_FLOAT_EQ(a->GetSize().Height, line);
    EXPECT_FLOAT_EQ(Word(a, u"a")->GetLeft(), 0);
    EXPECT_FLOAT_EQ(Word(b, u"b")->GetTop(), b->GetLocation().Y + 3);
    EXPECT_FLOAT_EQ(Container.GetActualSize().Height, d->GetActualBottom());
}

TEST_F(VxHtmlLayout, PaddingsMarginsAndWidths) {
    Layout(u"<div style='margin:0 10px;padding:4px;border:2px solid;width:50%'>x</div>", 200);
    TvxCssBox* div = Find(u"div");
    EXPECT_FLOAT_EQ(div->GetLocation().X, 10);
    EXPECT_FLOAT_EQ(div->GetSize().Width, 80); // half of 200 less both margins
    EXPECT_FLOAT_EQ(Word(div, u"x")->GetLeft(), 16);
    EXPECT_FLOAT_EQ(Word(div, u"x")->GetTop(), 6);
    EXPECT_FLOAT_EQ(div->GetActualBottom(), 6 + Word(div, u"x")->GetHeight() + 6);
}

TEST_F(VxHtmlLayout, EmLengthsCountInTheBoxsOwnFont) {
    // A box's em lengths count in its own font size, wherever its rules set it: after an inherited line
    // height, before its own em lengths, or in a later rule. Its text runs inherit the same size, a relative
    // one too, so the em height of a box is that of its words.
    struct {
        const char16_t* FHtml;
        float FMarginTop, FMarginLeft, FIndent, FLineHeight; // in ems; no line height checked when 0
    } const cases[] = {
        {u"<div style='line-height:20px'><p style='font-size:30pt'>x</p></div>", 1.12f, 0, 0, 0},
        {u"<div style='line-height:20px'><p style='margin:0 0 0 .5em;font:italic 30pt serif'>x</p></div>", 0, 0.5f, 0,
         0},
        {u"<div style='line-height:20px;font-size:37.5pt'><p style='font-size:80%'>x</p></div>", 1.12f, 0, 0, 0},
        {u"<div style='font-size:28pt'><p style='font-size:larger;margin-left:1em'><b>x</b></p></div>", 1.12f, 1, 0, 0},
        {u"<p style='text-indent:2em;line-height:1.5;margin:0 0 0 1em;font-size:30pt'>x</p>", 0, 1, 2, 1.5f},
        {u"<style>p { line-height: 2em; text-indent: 1em; word-spacing: 1em } .big { font-size: 30pt }</style>"
         u"<p class='big'>x</p>",
         1.12f, 0, 1, 2},
    };
    for (const auto& c : cases) {
        Layout(c.FHtml);
        TvxCssBox* p = Find(u"p");
        const IvxCssRect x = Word(p, u"x");
        const float em = x->GetHeight();
        EXPECT_NEAR(FontPointSize(p->GetActualFont()), 30, 0.01) << UTF8Encode(c.FHtml);
        EXPECT_NEAR(p->GetEmHeight(), em, 0.01) << UTF8Encode(c.FHtml);
        EXPECT_NEAR(p->GetActualMarginTop(), c.FMarginTop * em, 0.01) << UTF8Encode(c.FHtml);
        EXPECT_NEAR(p->GetActualMarginLeft(), c.FMarginLeft * em, 0.01) << UTF8Encode(c.FHtml);
        EXPECT_NEAR(x->GetLeft(), (c.FMarginLeft + c.FIndent) * em, 0.1) << UTF8Encode(c.FHtml);
        if (c.FLineHeight > 0)
            EXPECT_NEAR(p->GetActualLineHeight(), c.FLineHeight * em * 0.9f, 0.01) << UTF8Encode(c.FHtml);
    }
    // A length in ems inherits as the length it was in the parent's font.
    Layout(u"<div style='font-size:30pt;line-height:1em'>y<p style='font-size:10pt'>x</p></div>");
    EXPECT_NEAR(Find(u"p")->GetActualLineHeight(), Word(Find(u"div"), u"y")->GetHeight() * 0.9f, 0.01);
}

TEST_F(VxHtmlLayout, LinesBreakAtTheWidth) {
    Layout(u"<p style='margin:0'>aaa bbb ccc ddd eee fff ggg hhh</p>", 400);
    TvxCssBox* p = Find(u"p");
    const float space = Word(p, u"aaa")->GetFullWidth() - Word(p, u"aaa")->GetWidth();
    EXPECT_GT(space, 0);
    EXPECT_FLOAT_EQ(Word(p, u"bbb")->GetLeft(), Word(p, u"aaa")->GetFullWidth());
    ASSERT_EQ(p->GetLineBoxes().Count(), 1);
    // Narrow enough for three words a line.
    const float narrow = Word(p, u"aaa")->GetFullWidth() * 3.5f;
    Layout(u"<p style='margin:0'>aaa bbb ccc ddd eee fff ggg hhh</p>", narrow);
    p = Find(u"p");
    ASSERT_EQ(p->GetLineBoxes().Count(), 3);
    const std::vector<IvxCssRect> words = Words(p);
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_FLOAT_EQ(words[i]->GetTop(), float(i / 3) * words[0]->GetHeight()) << i;
        if (i % 3 == 0) EXPECT_FLOAT_EQ(words[i]->GetLeft(), 0) << i;
        EXPECT_LE(words[i]->GetRight(), narrow) << i;
    }
}

TEST_F(VxHtmlLayout, WideWordOverflowsAndWidensTheDocument) {
    Layout(u"<div style='width:30px;padding:3px;border:1px solid'>WWWWWWWWWW a</div>", 300);
    TvxCssBox* div = Find(u"div");
    const IvxCssRect wide = Word(div, u"WWWWWWWWWW");
    // It stays on the first line, at the content's left, and sticks out.
    EXPECT_FLOAT_EQ(wide->GetLeft(), 4);
    EXPECT_FLOAT_EQ(wide->GetTop(), 4);
    EXPECT_GT(wide->GetRight(), div->GetActualRight());
    EXPECT_GT(Word(div, u"a")->GetTop(), wide->GetTop());
    EXPECT_FLOAT_EQ(Container.GetActualSize().Width, std::max(300.f, wide->GetWidth() + 8));
    Layout(u"<div style='padding:3px;border:1px solid'>WWWWWWWWWWWWWWWWWWWW</div>", 50);
    EXPECT_FLOAT_EQ(Container.GetActualSize().Width, Word(Find(u"div"), u"WWWWWWWWWWWWWWWWWWWW")->GetWidth() + 8);
}

TEST_F(VxHtmlLayout, NoWrapMovesAsAWhole) {
    const String run = u"<span style='white-space:nowrap'>bb cc dd ee ff</span>";
    Layout(u"<p style='margin:0'>aaaa aaaa " + run + u"</p>", 400);
    TvxCssBox* span = Find(u"span");
    const float spanWidth = Word(span, u"ff")->GetRight() - Word(span, u"bb")->GetLeft();
    const float width = Word(Find(u"p"), u"aaaa")->GetFullWidth() * 2 + spanWidth * 0.5f;
    Layout(u"<p style='margin:0'>aaaa aaaa " + run + u"</p>", width);
    span = Find(u"span");
    EXPECT_FLOAT_EQ(Word(span, u"bb")->GetLeft(), 0);
    EXPECT_GT(Word(span, u"bb")->GetTop(), 0);
    EXPECT_FLOAT_EQ(Word(span, u"ff")->GetTop(), Word(span, u"bb")->GetTop());
    // At the start of a line it stays there and overflows.
    Layout(run, spanWidth * 0.5f);
    span = Find(u"span");
    EXPECT_FLOAT_EQ(Word(span, u"bb")->GetTop(), 0);
    EXPECT_FLOAT_EQ(Word(span, u"ff")->GetTop(), 0);
}

TEST_F(VxHtmlLayout, Alignment) {
    Layout(u"<p style='margin:0;text-align:right;padding-right:5px'>ab</p><p style='margin:0;text-align:center'>ab</p>",
           200);
    const IvxCssRect right = Word(Find(u"p", 0), u"ab");
    EXPECT_FLOAT_EQ(right->GetRight(), 195);
    const IvxCssRect centre = Word(Find(u"p", 1), u"ab");
    EXPECT_NEAR(centre->GetLeft() + centre->GetWidth() / 2, 100, 0.01);
}

TEST_F(VxHtmlLayout, JustifiedLines) {
    // The wide word forces a break after the first word: a justified line of one word puts it at the right
    // edge; the last line is left alone.
    Layout(u"<p style='margin:0;text-align:justify;width:100px;padding:0 7px'>a WWWWWWWWWWWWWW b c</p>", 300);
    TvxCssBox* p = Find(u"p");
    ASSERT_EQ(p->GetLineBoxes().Count(), 3);
    EXPECT_FLOAT_EQ(Word(p, u"a")->GetRight(), p->GetClientRight());
    EXPECT_FLOAT_EQ(Word(p, u"b")->GetLeft(), 7);
    EXPECT_FLOAT_EQ(Word(p, u"c")->GetLeft(), Word(p, u"b")->GetFullWidth() + 7);
}

TEST_F(VxHtmlLayout, RightToLeft) {
    Layout(u"<p style='margin:0'>a b c</p><p dir=rtl style='margin:0'>a b c</p>");
    TvxCssBox* ltr = Find(u"p", 0);
    TvxCssBox* rtl = Find(u"p", 1);
    EXPECT_LT(Word(ltr, u"a")->GetLeft(), Word(ltr, u"b")->GetLeft());
    EXPECT_LT(Word(rtl, u"c")->GetLeft(), Word(rtl, u"b")->GetLeft());
    EXPECT_LT(Word(rtl, u"b")->GetLeft(), Word(rtl, u"a")->GetLeft());
    // The same span as left to right.
    EXPECT_FLOAT_EQ(Word(rtl, u"c")->GetLeft(), Word(ltr, u"a")->GetLeft());
    EXPECT_FLOAT_EQ(Word(rtl, u"a")->GetRight(), Word(ltr, u"c")->GetRight());
}

TEST_F(VxHtmlLayout, RulesAndLineBreaks) {
    Layout(u"<hr><hr style='border:none'><hr style='height:5px'>x<br><br>y", 300);
    for (int i = 0; i < 2; ++i) {
        TvxCssBox* hr = Find(u"hr", i);
        EXPECT_FLOAT_EQ(hr->GetSize().Height, 2) << i;
        EXPECT_FLOAT_EQ(hr->GetActualBorderTopWidth(), 1) << i;
        EXPECT_FLOAT_EQ(hr->GetActualBorderBottomWidth(), 1) << i;
        // The width leaves out the rule's own side borders.
        EXPECT_FLOAT_EQ(hr->GetSize().Width, 300 - hr->GetActualBorderLeftWidth() - hr->GetActualBorderRightWidth())
            << i;
    }
    // Without borders the rule gets solid 1px ones; the default sheet's inset ones stay.
    EXPECT_EQ(Find(u"hr", 0)->GetBorderTopStyle(), TvxCssBorderStyle::Inset);
    EXPECT_EQ(Find(u"hr", 1)->GetBorderTopStyle(), TvxCssBorderStyle::Solid);
    EXPECT_FLOAT_EQ(Find(u"hr", 2)->GetSize().Height, 5);
    // x, its break, then an empty line 0.95em high, then y.
    TvxCssBox* body = Find(u"body");
    const IvxCssRect x = Word(body, u"x"), y = Word(body, u"y");
    TvxCssBox* emptyLine = Find(u"br", 1);
    EXPECT_FLOAT_EQ(emptyLine->GetSize().Height, 0.95f * emptyLine->GetEmHeight());
    EXPECT_FLOAT_EQ(emptyLine->GetLocation().Y, Find(u"br", 0)->GetActualBottom());
    EXPECT_FLOAT_EQ(y->GetTop(), emptyLine->GetActualBottom());
    EXPECT_LT(x->GetTop(), emptyLine->GetLocation().Y);
}

TEST_F(VxHtmlLayout, ListMarkers) {
    Layout(u"<ol style='margin-top:0'><li style='padding-top:3px'>one</li><li>two</li></ol><ul><li>dot</li></ul>");
    TvxCssBox* li = Find(u"li", 1);
    const TvxCssBox* marker = li->GetListItemBox();
    ASSERT_NE(marker, nullptr);
    const IvxCssRect word = marker->GetWords()[0];
    EXPECT_EQ(word->GetText(), u"2.");
    EXPECT_FLOAT_EQ(word->GetLeft(), li->GetLocation().X - word->GetWidth() - 5);
    EXPECT_FLOAT_EQ(word->GetTop(), li->GetLocation().Y);
    TvxCssBox* first = Find(u"li", 0);
    EXPECT_FLOAT_EQ(first->GetListItemBox()->GetWords()[0]->GetTop(), first->GetLocation().Y + 3);
    EXPECT_FLOAT_EQ(first->GetLocation().X, 40);
    EXPECT_EQ(Find(u"li", 2)->GetListItemBox()->GetWords()[0]->GetText(), u"\u2022");
}

TEST_F(VxHtmlLayout, InlineBoxRectangles) {
    // A padded span over two lines: its left padding on the first piece, its right padding on the last.
    Layout(u"<p style='margin:0'>aa <span style='padding:0 6px'>bb cc</span> dd</p>");
    TvxCssBox* span = Find(u"span");
    const IvxCssRect bb = Word(span, u"bb");
    EXPECT_FLOAT_EQ(bb->GetLeft(), Word(Find(u"p"), u"aa")->GetFullWidth() + 6);
    ASSERT_EQ(span->GetRectangles().Count(), 1);
    const TRectF r = span->GetRectangles().Values(0);
    EXPECT_FLOAT_EQ(r.Left, bb->GetLeft() - 6);
    EXPECT_FLOAT_EQ(r.Right, Word(span, u"cc")->GetRight() + 6);
    const float narrow = Word(span, u"cc")->GetLeft() + 1;
    Layout(u"<p style='margin:0'>aa <span style='padding:0 6px'>bb cc</span> dd</p>", narrow);
    span = Find(u"span");
    ASSERT_EQ(span->GetRectangles().Count(), 2);
    const TRectF first = span->GetRectangles().Values(0), second = span->GetRectangles().Values(1);
    EXPECT_FLOAT_EQ(first.Left, Word(span, u"bb")->GetLeft() - 6);
    EXPECT_FLOAT_EQ(first.Right, Word(span, u"bb")->GetRight());
    EXPECT_FLOAT_EQ(second.Left, Word(span, u"cc")->GetLeft());
    EXPECT_FLOAT_EQ(second.Right, Word(span, u"cc")->GetRight() + 6);
}

TEST_F(VxHtmlLayout, OutOfFlowAndClipped) {
    // An absolutely placed span takes no room: the words after it start where it started, and its own words
    // move by its margins.
    Layout(u"<p style='margin:0'>aa <span style='position:absolute;margin-left:7px'>bb</span> cc</p>");
    TvxCssBox* p = Find(u"p");
    const IvxCssRect aa = Word(p, u"aa");
    const float start = aa->GetLeft() + aa->GetFullWidth();
    EXPECT_FLOAT_EQ(Word(p, u"bb")->GetLeft(), start + 7);
    EXPECT_FLOAT_EQ(Word(p, u"cc")->GetLeft(), start + p->GetActualWordSpacing());
    // A set height with hidden overflow cuts the block; without it the lines decide.
    Layout(u"<div style='height:5px;overflow:hidden'>a</div><div style='height:5px'>b</div>");
    EXPECT_FLOAT_EQ(Find(u"div", 0)->GetSize().Height, 5);
    EXPECT_FLOAT_EQ(Find(u"div", 1)->GetSize().Height, Word(Find(u"div", 1), u"b")->GetHeight());
}

TEST_F(VxHtmlLayout, NaturalWidth) {
    Layout(u"<p style='margin:0 5px'>aa bb</p>", cHtmlNaturalLayoutWidth);
    TvxCssBox* p = Find(u"p");
    const float natural = Word(p, u"bb")->GetRight() - Word(p, u"aa")->GetLeft();
    EXPECT_NEAR(p->GetSize().Width, natural, 0.01);
    EXPECT_LT(Container.GetActualSize().Width, 1000);
}

} // namespace
