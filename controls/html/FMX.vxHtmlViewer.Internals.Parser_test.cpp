// The tokenizer's tree, attributes, and the corrections that follow the cascade.
#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// "tag(children)", text runs as "'text'", anonymous boxes as "_".
String Dump(const TvxCssBox* ABox) {
    String out;
    if (ABox->GetText().HasText()) return u"'" + ABox->GetText().CutSubstring() + u"'";
    out = ABox->GetHtmlTag() ? ABox->GetHtmlTag()->GetName() : String(u"_");
    if (ABox->GetBoxes().Count() == 0) return out;
    out += u"(";
    for (int i = 0; i < ABox->GetBoxes().Count(); ++i)
        out += (i ? u" " : u"") + Dump(ABox->GetBoxes()[i]);
    return out + u")";
}

String Tokenized(const String& AHtml) {
    return Dump(TokenizeHtml(AHtml).get());
}

struct VxHtmlParser : ::testing::Test {
    void SetUp() override { fmxtest::InitGui(); }
    std::unique_ptr<TvxCssBox> Build(const String& AHtml) {
        IvxCssDataPtr data = GetDefaultCssData();
        return BuildDocumentTree(AHtml, &Container, data);
    }
    TvxHtmlContainer Container;
};

TEST_F(VxHtmlParser, TokenizerTree) {
    const struct {
        const char16_t* Source;
        const char16_t* Tree;
    } cases[] = {
        {u"a<b>bold</b>c", u"_('a' b('bold') 'c')"},
        // No element closes implicitly; a stray end tag closes one level; one at the root is ignored.
        {u"<p>x<p>y", u"_(p('x' p('y')))"},
        {u"<b>x</div>y", u"_(b('x') 'y')"},
        {u"</b>x", u"_('x')"},
        {u"<div><i>x</div>y", u"_(div(i('x')) 'y')"},
        // Self-closing syntax only matters for void elements.
        {u"<br>x", u"_(br 'x')"},
        {u"<br/>x", u"_(br 'x')"},
        {u"<div/>x", u"_(div('x'))"},
        {u"<DIV>x</Div>y", u"_(div('x') 'y')"},
        // Comments and declarations make nothing; an unclosed comment shows as text.
        {u"<!DOCTYPE html><!-- a <b> -->x", u"_('x')"},
        {u"<!-- a > b", u"_('-- a > b')"},
        // A "<" that no ">" follows is text.
        {u"a < b", u"_('a < b')"},
        {u"<b>x</b> <i>y</i>  ", u"_(b('x') ' ' i('y'))"},
        {u"x< y>z", u"_('x' 'y>z')"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokenized(c.Source), String(c.Tree)) << UTF8Encode(c.Source);
}

TEST_F(VxHtmlParser, Attributes) {
    auto root = TokenizeHtml(u"<td nowrap width=5><a HREF=\"x&amp;y\" title='' id = 'k' Class=Big>z");
    const IvxHtmlTag* td = root->GetBoxes()[0]->GetHtmlTag();
    EXPECT_EQ(td->GetAttribute(u"nowrap", u"-"), u"width=5");
    EXPECT_FALSE(td->HasAttribute(u"width"));
    const IvxHtmlTag* a = root->GetBoxes()[0]->GetBoxes()[0]->GetHtmlTag();
    EXPECT_EQ(a->GetAttribute(u"href", {}), u"x&y");
    EXPECT_FALSE(a->HasAttribute(u"title")); // an empty value is not stored
    EXPECT_EQ(a->GetAttribute(u"id", {}), u"k");
    EXPECT_EQ(a->GetAttribute(u"class", {}), u"Big"); // values keep their case
    // A name last in the tag reads the character after the ">".
    root = TokenizeHtml(u"<td nowrap>z");
    EXPECT_EQ(root->GetBoxes()[0]->GetHtmlTag()->GetAttribute(u"nowrap", {}), u"z");
}

TEST_F(VxHtmlParser, TextRunsShareTheSource) {
    auto root = TokenizeHtml(u"<b>one</b>two");
    const TvxSubString& a = root->GetBoxes()[0]->GetBoxes()[0]->GetText();
    const TvxSubString& b = root->GetBoxes()[1]->GetText();
    EXPECT_EQ(a.SharedString(), b.SharedString());
    EXPECT_EQ(a.StartIdx(), 3);
    EXPECT_EQ(b.CutSubstring(), u"two");
}

TEST_F(VxHtmlParser, DeepMarkupIsCapped) {
    String html;
    for (int i = 0; i < 100000; ++i)
        html += u"<div>";
    html += u"x";
    auto root = Build(html);
    int depth = 0;
    for (const TvxCssBox* box = root.get(); box->GetBoxes().Count() > 0; box = box->GetBoxes().Last())
        ++depth;
    EXPECT_LE(depth, 2 * cMaxHtmlNesting + 4);
    EXPECT_GE(depth, cMaxHtmlNesting);
}

TEST_F(VxHtmlParser, TwoLineBreaksAfterText) {
    auto root = Build(u"x<br><br>y");
    // The text and the breaks are grouped: x, a break, an empty line 0.95em high, y.
    ASSERT_EQ(Dump(root.get()), u"_(_('x') br br _('y'))");
    EXPECT_EQ(root->GetBoxes()[1]->GetHeight(), u"");
    EXPECT_EQ(root->GetBoxes()[2]->GetHeight(), u"0.95em");
    EXPECT_TRUE(root->GetBoxes()[2]->IsBlock());
    // Right after a block a single break is already an empty line.
    root = Build(u"<div>a</div><br>b");
    EXPECT_EQ(root->GetBoxes()[1]->GetHeight(), u"0.95em");
}

TEST_F(VxHtmlParser, BlankTextBetweenBlocksIsDropped) {
    EXPECT_EQ(Dump(Build(u"<p>a</p>\n  <p>b</p>\n").get()), u"_(p('a') p('b'))");
    // Between two inline elements a blank run stays (as a space).
    auto root = Build(u"<p><b>x</b> <i>y</i></p>");
    EXPECT_EQ(Dump(root.get()), u"_(p(b('x') ' ' i('y')))");
    EXPECT_EQ(Dump(Build(u"<pre>  </pre><p>x</p>").get()), u"_(pre('  ') p('x'))");
}

TEST_F(VxHtmlParser, BlockInsideInlineIsSplitOut) {
    // The inline element is cut around the block: its head, the block, its tail, each in a block of its own.
    auto root = Build(u"<p><b>x<div>y</div>z</b></p>");
    EXPECT_EQ(Dump(root.get()), u"_(p(_(b('x')) div('y') _(_(b('z')))))");
    const TvxCssBox* p = root->GetBoxes()[0];
    for (const auto& child : p->GetBoxes())
        EXPECT_FALSE(child->IsInline());
    // The parts keep the element's style.
    EXPECT_EQ(p->GetBoxes()[0]->GetBoxes()[0]->GetFontWeight(), TvxCssFontWeight::Bolder);
    EXPECT_EQ(p->GetBoxes()[2]->GetBoxes()[0]->GetBoxes()[0]->GetFontWeight(), TvxCssFontWeight::Bolder);
}

TEST_F(VxHtmlParser, SplittingKeepsEveryTextInOrder) {
    // Blocks nested in inlines nested in blocks inside an inline; this once moved a box into itself forever.
    auto root = Build(u"<span>a<div>b<i>c<div>d<q/div>e</i></div>f</wpan>");
    String text;
    std::vector<const TvxCssBox*> pending{root.get()};
    while (!pending.empty()) {
        const TvxCssBox* box = pending.back();
        pending.pop_back();
        for (const IvxCssRect& w : box->GetWords())
            text += w->GetText();
        for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
            pending.push_back(box->GetBoxes()[i]);
    }
    EXPECT_EQ(text, u"abcdef");
}

TEST_F(VxHtmlParser, BlockImagesAreWrapped) {
    auto root = Build(u"<div><img src=a style='display:block'>t</div>");
    const TvxCssBox* div = root->GetBoxes()[0];
    ASSERT_EQ(Dump(div), u"div(_(img) _('t'))");
    EXPECT_EQ(div->GetBoxes()[0]->GetBoxes()[0]->GetDisplay(), TvxCssDisplay::Inline);
}

TEST_F(VxHtmlParser, TextIsSplitIntoDecodedWords) {
    auto root = Build(u"<p>&#65;&#x42;&amp;lt; two</p>");
    const TvxCssBox* text = root->GetBoxes()[0]->GetBoxes()[0];
    ASSERT_EQ(text->GetWords().Count(), 2);
    EXPECT_EQ(text->GetWords()[0]->GetText(), u"AB&lt;");
    EXPECT_EQ(text->GetWords()[1]->GetText(), u"two");
}

} // namespace
