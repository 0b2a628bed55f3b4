// Style sheets: reading rules into blocks, the order of blocks, and the cascade over parsed documents.
#include "controls/html/FMX.vxHtmlViewer.Internals.Css.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Parser.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The top byte is alpha, so both constants are opaque and neither equals the 0u that some tests
// expect where no colour has been set.
constexpr TvxAlphaColor cRed = 0xFFFF0000;
constexpr TvxAlphaColor cBlue = 0xFF0000FF;

// Returns a marker for an absent property, so that a comparison tells "never stored" from "stored
// as an empty text".
String Prop(const TvxCssBlock& ABlock, const String& AName) {
    String v;
    return ABlock.Properties().TryGetValue(AName, v) ? v : String(u"<none>");
}

struct VxHtmlCss : ::testing::Test {
    void SetUp() override { fmxtest::InitGui(); }

    // The document's first box of element AName in document order.
    TvxCssBox* Find(const String& AName, int AIndex = 0) {
        // A depth-first walk with an explicit stack. Build must have run first: Root is null until
        // then, and the loop dereferences it.
        std::vector<TvxCssBox*> pending{Root.get()};
        while (!pending.empty()) {
            TvxCssBox* box = pending.back();
            pending.pop_back();
            // AIndex goes down only on boxes whose name matches, because && stops earlier for the
            // others. With AIndex 1 the first match compares 1 == 0 and leaves 0, and the second
            // match is returned. Boxes without a tag, such as text, are passed over.
            if (box->GetHtmlTag() && box->GetHtmlTag()->GetName() == AName && AIndex-- == 0) return box;
            // Children go on the stack last to first, so the first child is popped next and the
            // walk keeps document order.
            for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
                pending.push_back(box->GetBoxes()[i]);
        }
        // A miss fails the test but still gives a box, so that callers can chain calls on the
        // result without a null check.
        ADD_FAILURE() << "no " << UTF8Encode(AName);
        return Root.get();
    }
    void Build(const String& AHtml) {
        // Each build starts from the default sheet again, so rules of an earlier document do not
        // leak into the next. BuildDocumentTree may put another sheet into Data, which
        // CopiesAreIndependent relies on.
        Data = GetDefaultCssData();
        Root = BuildDocumentTree(AHtml, &Container, Data);
    }
    TvxAlphaColor Colour(const String& AName, int AIndex = 0) { return Find(AName, AIndex)->GetActualColor(); }

    // Members are destroyed in reverse order: the box tree goes first, while the container it was
    // built with is still alive.
    TvxHtmlContainer Container;
    IvxCssDataPtr Data;
    std::unique_ptr<TvxCssBox> Root;
};

TEST_F(VxHtmlCss, RulesForOneSelectorMerge) {
    // The second rule is written with a capital P and still lands in the block of "p": it replaces
    // the colour and leaves the margin alone. The rule for x stands in a comment and must leave no
    // block.
    auto data = TvxCssData::Parse(u"p { color: red; margin: 1px } /* x { color: red } */ P{color:blue}", false);
    const TvxCssBlockList& blocks = data->GetBlocks(u"p", u"all");
    ASSERT_EQ(blocks.Count(), 1);
    EXPECT_EQ(Prop(*blocks[0], u"color"), u"blue");
    EXPECT_EQ(Prop(*blocks[0], u"margin-top"), u"1px");
    EXPECT_FALSE(data->HasBlocks(u"x", u"all"));
    // A chained rule stands after the plain ones whatever the text's order.
    data = TvxCssData::Parse(u"div p{color:red} p{color:blue} h1, .a , #b{color:red}", false);
    // Fetched anew, since the list used above belongs to the sheet that data has just let go of.
    const TvxCssBlockList& p = data->GetBlocks(u"p", u"all");
    ASSERT_EQ(p.Count(), 2);
    // Blocks are applied in list order, so the plain one must come first for "div p" to override
    // it; CascadeOrder shows the effect on a document.
    EXPECT_TRUE(p[0]->Selectors().empty());
    EXPECT_EQ(p[1]->Selectors()[0].FClass, u"div");
    // A selector list is split at its commas and the blanks around each part are dropped. Asking
    // for "#B" finds "#b", so keys ignore case.
    for (const char16_t* key : {u"h1", u".a", u"#B"})
        EXPECT_TRUE(data->HasBlocks(key, u"all")) << UTF8Encode(key);
    // An unknown key gives an empty list, so callers may loop over the result without asking
    // HasBlocks first.
    EXPECT_EQ(data->GetBlocks(u"missing", u"all").Count(), 0);
}

TEST_F(VxHtmlCss, Selectors) {
    const auto data = TvxCssData::Parse(u"a:hover{color:red} a:link{color:blue} a:visited{color:red} :focus{x:y} ul > "
                                        u"li{x:1} a > b > c{x:2} ::selection{color:red}",
                                        false);
    const TvxCssBlockList& a = data->GetBlocks(u"a", u"all");
    ASSERT_EQ(a.Count(), 2); // the plain rule made from :link and the hover rule
    // The two flags add up to 1 when exactly one block is a hover rule, whichever of them comes
    // first.
    EXPECT_EQ(a[0]->Hover() + a[1]->Hover(), 1);
    const TvxCssBlock& li = *data->GetBlocks(u"li", u"all")[0];
    ASSERT_EQ(li.Selectors().size(), 1u);
    EXPECT_TRUE(li.Selectors()[0].FDirectParent);
    // Only the combinator next to the key counts.
    const TvxCssBlock& c = *data->GetBlocks(u"c", u"all")[0];
    // The chain is stored from the key outwards: "a > b > c" is filed under c, with b at index 0
    // and a at index 1.
    ASSERT_EQ(c.Selectors().size(), 2u);
    EXPECT_EQ(c.Selectors()[0].FClass, u"b");
    EXPECT_TRUE(c.Selectors()[0].FDirectParent);
    EXPECT_FALSE(c.Selectors()[1].FDirectParent);
    EXPECT_TRUE(data->HasBlocks(u"::selection", u"all"));
}

TEST_F(VxHtmlCss, Declarations) {
    // Each row parses one declaration text and checks one property, so a shorthand takes several
    // rows. Three margin values mean top, sides and bottom: 1px 2px 3px gives 2px both left and
    // right, while five values store nothing. A font shorthand without a size is dropped as a
    // whole. Unknown properties are kept with their value in lower case, but the path in url()
    // keeps its case. The font rows need Tahoma and Courier New to be available and Bogus not to
    // be.
    const struct {
        const char16_t* Declarations;
        const char16_t* Name;
        const char16_t* Value;
    } cases[] = {
        {u"width: 0", u"width", u"<none>"},
        {u"width: 0px", u"width", u"0px"},
        {u"height: 50%", u"height", u"50%"},
        {u"width: AUTO", u"width", u"auto"},
        {u"margin: 1px 2px 3px", u"margin-top", u"1px"},
        {u"margin: 1px 2px 3px", u"margin-left", u"2px"},
        {u"margin: 1px 2px 3px", u"margin-right", u"2px"},
        {u"margin: 1px 2px 3px", u"margin-bottom", u"3px"},
        {u"padding: 1px 2px 3px 4px", u"padding-left", u"4px"},
        {u"margin: 1px 2px 3px 4px 5px", u"margin-top", u"<none>"},
        {u"border: 2px Dotted #f00", u"border-left-width", u"2px"},
        {u"border: 2px Dotted #f00", u"border-bottom-style", u"dotted"},
        {u"border: 2px Dotted #f00", u"border-top-color", u"#f00"},
        {u"border-left: thick solid", u"border-left-style", u"solid"},
        {u"border-left: thick solid", u"border-top-style", u"<none>"},
        {u"border-color: red blue", u"border-right-color", u"blue"},
        {u"color: red !important", u"color", u"red"},
        {u"color: nonsense", u"color", u"<none>"},
        {u"COLOR : Red;", u"color", u"red"},
        {u"text-align: CENTER", u"text-align", u"center"},
        {u"background-image: url( 'Images/Back.PNG' )", u"background-image", u"Images/Back.PNG"},
        {u"background-image: url(\"a.png\")", u"background-image", u"\"a.png\""},
        {u"background-image: none", u"background-image", u"none"},
        {u"font-family: Bogus, 'Courier New', Tahoma", u"font-family", u"Courier New"},
        {u"font-family: Bogus", u"font-family", u"inherit"},
        {u"font: italic bold 12pt/14pt Bogus, Tahoma", u"font-style", u"italic"},
        {u"font: italic bold 12pt/14pt Bogus, Tahoma", u"font-weight", u"bold"},
        {u"font: italic bold 12pt/14pt Bogus, Tahoma", u"font-size", u"12pt"},
        {u"font: italic bold 12pt/14pt Bogus, Tahoma", u"line-height", u"14pt"},
        {u"font: italic bold 12pt/14pt Bogus, Tahoma", u"font-family", u"Tahoma"},
        {u"font: bold", u"font-weight", u"<none>"},
        {u"line-height: 1.5", u"line-height", u"1.5"},
        {u"unknown-thing: Value", u"unknown-thing", u"value"},
    };
    for (const auto& c : cases) {
        const auto block = BuildCssBlock(u"p", c.Declarations);
        // The message names the declaration and the property, because all rows fail on this same
        // line.
        EXPECT_EQ(Prop(*block, c.Name), String(c.Value)) << UTF8Encode(c.Declarations) << " / " << UTF8Encode(c.Name);
    }
}

TEST_F(VxHtmlCss, MediaBlocks) {
    const auto data = TvxCssData::Parse(u"@media print, screen { h1 { color: red } h2{color:blue} } p{x:1}", false);
    // Every nested rule also counts for "all"; the media keep their own copies (the comma stays on the name).
    EXPECT_TRUE(data->HasBlocks(u"h1", u"all"));
    EXPECT_TRUE(data->HasBlocks(u"h2", u"all"));
    EXPECT_TRUE(data->HasBlocks(u"p", u"all"));
    EXPECT_TRUE(data->HasBlocks(u"h1", u"print,"));
    EXPECT_TRUE(data->HasBlocks(u"h2", u"screen"));
    // The rule for p follows the closing brace of the media block, so it must not be filed under
    // screen. This also shows that the block ends at its own brace and not at that of a nested
    // rule.
    EXPECT_FALSE(data->HasBlocks(u"p", u"screen"));
    Build(u"<style>@media print { p { color: red } }</style><p>x</p>");
    // The cascade finds the nested rule through its copy under "all", so a print rule colours the
    // document too.
    EXPECT_EQ(Colour(u"p"), cRed);
}

TEST_F(VxHtmlCss, CopiesAreIndependent) {
    const auto data = TvxCssData::Parse(u"p{color:red}", false);
    const auto copy = data->CopyData();
    // Adding to a key that exists merges into its block. If the copy shared blocks with the
    // original, the blue would show up in both.
    copy->AddBlock(u"all", BuildCssBlock(u"p", u"color: blue; margin-top: 1px"));
    EXPECT_EQ(Prop(*data->GetBlocks(u"p", u"all")[0], u"color"), u"red");
    EXPECT_EQ(Prop(*copy->GetBlocks(u"p", u"all")[0], u"color"), u"blue");
    // Equality looks at the properties alone: neither the differing name, p against x, nor the
    // order of the declarations counts.
    EXPECT_TRUE(copy->GetBlocks(u"p", u"all")[0]->Equals(BuildCssBlock(u"x", u"margin-top:1px;color:blue").get()));
    EXPECT_FALSE(copy->GetBlocks(u"p", u"all")[0]->Equals(data->GetBlocks(u"p", u"all")[0]));
    // A document's own rules go into a private copy: the default sheet stays as it was.
    const String before = Prop(*GetDefaultCssData()->GetBlocks(u"body", u"all")[0], u"color");
    Build(u"<style>body { color: red }</style><body>x</body>");
    EXPECT_NE(Data, GetDefaultCssData());
    EXPECT_EQ(Prop(*GetDefaultCssData()->GetBlocks(u"body", u"all")[0], u"color"), before);
    EXPECT_EQ(Colour(u"body"), cRed);
}

TEST_F(VxHtmlCss, CascadeOrder) {
    Build(u"<style>p{color:blue} div p{color:red}</style><div><p>in</p></div><p>out</p>");
    // Both paragraphs first get blue from the plain rule; only the one inside the div is then
    // overridden by the chained rule.
    EXPECT_EQ(Colour(u"p", 0), cRed);
    EXPECT_EQ(Colour(u"p", 1), cBlue);
    // Direct parent only.
    Build(u"<style>div > p{color:red}</style><div><p>a</p><span><p>b</p></span></div>");
    EXPECT_EQ(Colour(u"p", 0), cRed);
    // The parent of this paragraph is the span, and the div is only a grandparent, so the rule
    // does not match.
    EXPECT_NE(Colour(u"p", 1), cRed);
    // A rule, then the align attribute, then the style attribute.
    Build(u"<style>p{text-align:right}</style><p align=center>a</p><p align=center style='text-align:left'>b</p>"
          u"<p>c</p>");
    // Each source sets a different alignment, so the result tells which one was applied last:
    // centre for the attribute over the rule, left for the style over both, right for the rule
    // alone.
    EXPECT_EQ(Find(u"p", 0)->GetTextAlign(), TvxCssTextAlign::Center);
    EXPECT_EQ(Find(u"p", 1)->GetTextAlign(), TvxCssTextAlign::Left);
    EXPECT_EQ(Find(u"p", 2)->GetTextAlign(), TvxCssTextAlign::Right);
}

TEST_F(VxHtmlCss, Classes) {
    Build(u"<style>.a{color:red} p.b{background-color:blue} .a b{color:blue} .x{color:blue}</style>"
          u"<p class='a b'>x</p><div class='a b'><b>y</b></div><div class='a'><b>z</b></div>");
    TvxCssBox* p = Find(u"p");
    // For the box's own rules the class attribute is split at blanks: "a" brings the colour and
    // "b" the background.
    EXPECT_EQ(p->GetActualColor(), cRed);
    EXPECT_EQ(p->GetActualBackgroundColor(), cBlue);
    // In an ancestor chain the whole class attribute is compared.
    EXPECT_NE(Colour(u"b", 0), cBlue);
    EXPECT_EQ(Colour(u"b", 1), cBlue);
}

TEST_F(VxHtmlCss, LinksAndHover) {
    Build(u"<style>a:hover{color:red} a{background-color:red}</style><a href=x>l</a><a name=n>m</a>");
    // A hover rule is left out when the document is built, while the plain rule for the same
    // element applies at once.
    EXPECT_NE(Colour(u"a", 0), cRed);
    EXPECT_EQ(Find(u"a", 0)->GetActualBackgroundColor(), cRed);
    // The default sheet's link colour and this rule need an href.
    EXPECT_EQ(Find(u"a", 1)->GetActualBackgroundColor(), 0u);
    EXPECT_NE(Colour(u"a", 1), Colour(u"a", 0));
}

TEST_F(VxHtmlCss, StyleElementAffectsWhatFollows) {
    Build(u"<p>before</p><style>p{color:red}</style><p>after</p>");
    EXPECT_NE(Colour(u"p", 0), cRed);
    // Rules count from the place of their style element onwards; the paragraph before it keeps its
    // colour.
    EXPECT_EQ(Colour(u"p", 1), cRed);
}

TEST_F(VxHtmlCss, PresentationalAttributes) {
    Build(u"<table border=2 width=50% bgcolor=RED><tr><td valign=TOP height=7 color=#0000ff "
          u"background=Img/A.png nowrap>x</td></tr></table><font size=5 face='Bogus, Tahoma'>f</font>"
          u"<hr size=3><p dir=RTL hspace=4 vspace=5em align=bottom>p</p>");
    TvxCssBox* table = Find(u"table");
    // A bare number in an attribute gets "px" added, while values with a unit, such as 50% and
    // 5em, stay as written. The border attribute also makes the sides solid.
    EXPECT_EQ(table->GetBorderLeftWidth(), u"2px");
    EXPECT_EQ(table->GetBorderTopStyle(), TvxCssBorderStyle::Solid);
    EXPECT_EQ(table->GetWidth(), u"50%");
    EXPECT_EQ(table->GetActualBackgroundColor(), cRed);
    TvxCssBox* td = Find(u"td");
    EXPECT_EQ(td->GetWhiteSpace(), TvxCssWhiteSpace::NoWrap);
    EXPECT_EQ(td->GetVerticalAlign(), TvxCssVerticalAlign::Top);
    EXPECT_EQ(td->GetHeight(), u"7px");
    EXPECT_EQ(td->GetActualColor(), cBlue);
    EXPECT_EQ(td->GetBackgroundImage(), u"Img/A.png");
    // The face list is searched as in CSS: Bogus is not available, so the next name is taken.
    EXPECT_EQ(Find(u"font")->GetFontFamily(), u"Tahoma");
    EXPECT_EQ(Find(u"hr")->GetHeight(), u"3px");
    TvxCssBox* p = Find(u"p");
    EXPECT_EQ(p->GetDirection(), TvxCssDirection::RTL);
    EXPECT_EQ(p->GetMarginLeft(), u"4px");
    EXPECT_EQ(p->GetMarginBottom(), u"5em");
    EXPECT_EQ(p->GetVerticalAlign(), TvxCssVerticalAlign::Bottom);
}

TEST_F(VxHtmlCss, InheritAndDecoration) {
    Build(u"<div style='color:red'><p style='color:inherit'>x</p></div><u><b>y</b></u>");
    EXPECT_EQ(Colour(u"p"), cRed);
    // An element without text hands its decoration down to the text.
    EXPECT_EQ(Find(u"u")->GetTextDecoration(), TvxCssTextDecoration::None);
    EXPECT_EQ(Find(u"b")->GetTextDecoration(), TvxCssTextDecoration::None);
    // The first child of the b element is its text box, and only there does the underline from the
    // u element end up.
    EXPECT_EQ(Find(u"b")->GetBoxes()[0]->GetTextDecoration(), TvxCssTextDecoration::Underline);
}

TEST_F(VxHtmlCss, SelectionColours) {
    Build(u"<style>::selection{color:red} ::selection{background-color:blue}</style>x");
    // The two selection rules merge, and their colours are handed to the container instead of to a
    // box.
    EXPECT_EQ(Container.GetSelectionForeColor(), cRed);
    EXPECT_EQ(Container.GetSelectionBackColor(), cBlue);
    Build(u"x");
    // The container is reused between documents, so a build without a selection rule must clear
    // the colour left by the last one.
    EXPECT_EQ(Container.GetSelectionForeColor(), 0u);
}

TEST_F(VxHtmlCss, LinkedStyleSheets) {
    std::vector<String> asked;
    // The handlers must be set before Build, which asks for the sheets while it reads the
    // document. They refer to locals of this test, so no document may be built with this container
    // after the body ends.
    Container.OnStylesheetLoad = [&](const String& src, const TvxSimpleCIStringDictionary& attributes,
                                     TvxStylesheetAnswer& answer) {
        asked.push_back(src);
        EXPECT_TRUE(attributes.ContainsKey(u"rel"));
        if (src == u"text.css") answer.UseStyleSheet = u"p{color:red}";
        if (src == u"data.css") answer.UseData = TvxCssData::Parse(u"b{color:blue}", false);
        // An exception from the handler must not escape Build: it is reported as a CssParsing
        // error and the rest of the document is still built.
        if (src == u"bad.css") throw Exception(u"no sheet");
    };
    std::vector<TvxHtmlErrorType> errors;
    Container.OnError = [&](TvxHtmlErrorType type, const std::exception*) { errors.push_back(type); };
    Build(u"<link rel=StyleSheet href=text.css><link rel=stylesheet href=data.css><link rel=stylesheet "
          u"href=bad.css><link rel=icon href=i.ico><p>x</p><b>y</b>");
    // Sheets are asked for in document order. The rel value is compared without regard to case,
    // and the icon link is never asked for.
    EXPECT_EQ(asked, (std::vector<String>{u"text.css", u"data.css", u"bad.css"}));
    EXPECT_EQ(errors, std::vector<TvxHtmlErrorType>{TvxHtmlErrorType::CssParsing});
    // Both kinds of answer take effect, style text as well as a parsed sheet, although a later
    // link failed.
    EXPECT_EQ(Colour(u"p"), cRed);
    EXPECT_EQ(Colour(u"b"), cBlue);
}

} // namespace
