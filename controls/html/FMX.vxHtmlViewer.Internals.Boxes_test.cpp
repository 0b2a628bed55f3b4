// The box tree: fonts from font sizes, used values and their caching, the tree operations, inheritance, list
// numbering, box kinds and clickable links.
#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Attributes are name and value pairs, copied into the dictionary in order. Without them the tag
// has a name only, which is enough for tests that look at the element name.
std::shared_ptr<IvxHtmlTag> Tag(const String& name, std::initializer_list<std::pair<String, String>> attrs = {}) {
    TvxSimpleCIStringDictionary attributes;
    for (const auto& [k, v] : attrs)
        attributes.Add(k, v);
    return std::make_shared<TvxHtmlTag>(name, attributes);
}

struct VxHtmlBoxes : ::testing::Test {
    // gtest runs this before each test of the fixture, so the GUI is set up before a box resolves
    // a font.
    void SetUp() override { fmxtest::InitGui(); }
};

TEST_F(VxHtmlBoxes, FontSizes) {
    TvxCssBox root(nullptr, nullptr);
    root.SetFontSize(u"12pt");
    EXPECT_FLOAT_EQ(FontPointSize(root.GetActualFont()), 12);
    // Sizes are resolved against the 12 points of root. Larger and smaller step by 2 (14 and 10),
    // 1.5em gives 12 * 1.5 = 18, 50% gives 6, and 16px gives 16 * 72 / 96 = 12. Empty or unknown
    // text, an unknown unit and the tiny 0.5pt all come to the default of 11.
    struct {
        const char16_t* FSize;
        float FPoints;
    } const cases[] = {{u"larger", 14}, {u"smaller", 10}, {u"x-small", 8}, {u"", 11},   {u"0.5pt", 11}, {u"1.5em", 18},
                       {u"50%", 6},     {u"medium", 11},  {u"16px", 12},   {u"9pt", 9}, {u"12qq", 11},  {u"huge", 11}};
    for (const auto& c : cases) {
        // A box made with a parent belongs to that parent and is freed with it, so these pointers
        // are not deleted here.
        auto* child = new TvxCssBox(&root, nullptr);
        child->SetFontSize(c.FSize);
        EXPECT_FLOAT_EQ(FontPointSize(child->GetActualFont()), c.FPoints) << UTF8Encode(c.FSize);
    }
    auto* em = new TvxCssBox(&root, nullptr);
    em->SetFontSize(u"1.5em");
    EXPECT_EQ(em->GetFontSize(), u"18.0pt");
    // The text kept: a plain length in any unit but ems as written, else its first length, and a child
    // inherits the text as it is kept; a size relative to the parent's is inherited as the points it came to,
    // so that the child's font is the same size.
    struct {
        // Against 12 points, 80% is kept as written but passed on as 0.8 * 12 = 9.6pt. In -1.5em
        // the sign is dropped, giving 18.0pt, and 12PT turns into medium because units are matched
        // in lower case.
        const char16_t *FSize, *FKept, *FInherited;
    } const kept[] = {
        {u"12pt", u"12pt", u"12pt"},      {u"10.5px", u"10.5px", u"10.5px"}, {u"007mm", u"007mm", u"007mm"},
        {u"bold 12pt", u"12pt", u"12pt"}, {u"12PT", u"medium", u"medium"},   {u"1.em", u"1.em", u"1.em"},
        {u".5in", u".5in", u".5in"},      {u"-1.5em", u"18.0pt", u"18.0pt"}, {u"x-large", u"x-large", u"x-large"},
        {u"80%", u"80%", u"9.6pt"},       {u"larger", u"larger", u"14pt"},   {u"smaller", u"smaller", u"10pt"}};
    for (const auto& c : kept) {
        auto* child = new TvxCssBox(&root, nullptr);
        child->SetFontSize(c.FSize);
        EXPECT_EQ(child->GetFontSize(), c.FKept) << UTF8Encode(c.FSize);
        // The constructor alone inherits nothing: a new child has an empty font size until
        // InheritFrom is called.
        EXPECT_EQ((new TvxCssBox(child, nullptr))->GetFontSize(), u"") << UTF8Encode(c.FSize);
        auto* inheriting = new TvxCssBox(child, nullptr);
        inheriting->InheritFrom();
        EXPECT_EQ(inheriting->GetFontSize(), c.FInherited) << UTF8Encode(c.FSize);
        // If 80% itself were inherited, it would be applied twice: 9.6 points in the child, then
        // 7.68 in its own child.
        EXPECT_FLOAT_EQ(FontPointSize(inheriting->GetActualFont()), FontPointSize(child->GetActualFont()))
            << UTF8Encode(c.FSize);
    }
    // Without a parent an em size is kept as written.
    TvxCssBox alone(nullptr, nullptr);
    alone.SetFontSize(u"2em");
    EXPECT_EQ(alone.GetFontSize(), u"2em");
    // Bold and italic come from the weight and the style.
    auto* bold = new TvxCssBox(&root, nullptr);
    // Bolder counts as bold, and oblique as italic.
    bold->SetFontWeight(TvxCssFontWeight::Bolder);
    bold->SetFontStyle(TvxCssFontStyle::Oblique);
    EXPECT_TRUE(bold->GetActualFont().Style.Contains(fsBold));
    EXPECT_TRUE(bold->GetActualFont().Style.Contains(fsItalic));
}

TEST_F(VxHtmlBoxes, NewBoxColoursAndUsedValues) {
    TvxCssBox box(nullptr, nullptr);
    // Colours are 0xAARRGGBB: text and borders start as opaque black, the background as fully
    // transparent.
    EXPECT_EQ(box.GetActualColor(), 0xFF000000u);
    EXPECT_EQ(box.GetActualBorderTopColor(), 0xFF000000u);
    EXPECT_EQ(box.GetActualBorderLeftColor(), 0xFF000000u);
    EXPECT_EQ(box.GetActualBackgroundColor(), 0u);
    EXPECT_EQ(box.GetBackgroundColor(), u"transparent");

    // Percentages are taken from the box's own width, so the order of reads and SetSize calls
    // below matters.
    box.SetMarginLeft(u"10%");
    box.SetMarginRight(u"auto");
    box.SetMarginTop(u"5px");
    box.SetPaddingLeft(u"10%");
    // Read before any width: the base is 0, and the padding keeps it.
    EXPECT_FLOAT_EQ(box.GetActualPaddingLeft(), 0);
    box.SetSize({200, 0});
    EXPECT_FLOAT_EQ(box.GetActualPaddingLeft(), 0);
    EXPECT_FLOAT_EQ(box.GetActualMarginLeft(), 20);
    EXPECT_FLOAT_EQ(box.GetActualMarginRight(), 0);
    // Once the actual margin has been read, the text auto has been replaced by 0.
    EXPECT_EQ(box.GetMarginRight(), u"0");
    box.SetSize({400, 0});
    EXPECT_FLOAT_EQ(box.GetActualMarginLeft(), 40); // a percentage margin follows the width
    box.SetPaddingLeft(u"10%");                     // the setter makes it computable again
    EXPECT_FLOAT_EQ(box.GetActualPaddingLeft(), 40);
    EXPECT_FLOAT_EQ(box.GetActualMarginTop(), 5);

    // Border widths count only with a style; the width setter resets the cached value.
    box.SetBorderTopWidth(u"thick");
    EXPECT_FLOAT_EQ(box.GetActualBorderTopWidth(), 0);
    box.SetBorderTopStyle(TvxCssBorderStyle::Solid);
    // The width is set again because the read above, made without a style, came to 0. With the
    // solid style, thick is 4.
    box.SetBorderTopWidth(u"thick");
    EXPECT_FLOAT_EQ(box.GetActualBorderTopWidth(), 4);
    box.SetBorderLeftStyle(TvxCssBorderStyle::Dotted);
    EXPECT_FLOAT_EQ(box.GetActualBorderLeftWidth(), 2); // unset is medium

    box.SetLocation({10, 20});
    box.SetSize({100, 50});
    box.SetPaddingTop(u"3px");
    EXPECT_EQ(box.GetBounds(), (TRectF{10, 20, 110, 70}));
    // The left padding is still the 40 computed at a width of 400, although the width is now 100:
    // a cached padding does not follow SetSize. The 2 is the medium left border.
    EXPECT_FLOAT_EQ(box.GetClientLeft(), 10 + 2 + 40);
    EXPECT_FLOAT_EQ(box.GetClientTop(), 20 + 4 + 3);
    // The right border and right padding are 0 here, so only the left side is taken off: 100 - 2 -
    // 40 = 58.
    EXPECT_FLOAT_EQ(box.GetAvailableWidth(), 100 - 2 - 40);
    // Moving the bottom edge changes the height and not the location: 90 - 20 = 70.
    box.SetActualBottom(90);
    EXPECT_FLOAT_EQ(box.GetSize().Height, 70);
}

TEST_F(VxHtmlBoxes, LengthsStoredInPixels) {
    TvxCssBox root(nullptr, nullptr);
    root.SetFontFamily(u"Tahoma");
    const float em = root.GetEmHeight();
    ASSERT_GT(em, 0);
    root.SetLineHeight(u"2");
    // A line height without a unit is a multiple of the em height and is stored as pixels with
    // seven significant digits.
    EXPECT_EQ(root.GetLineHeight(), FloatToStrF(2 * em, ffGeneral, 7, 0, CssFormatSettings()) + u"px");
    // The used line height is nine tenths of the stored one, hence the factor 0.9.
    EXPECT_NEAR(root.GetActualLineHeight(), 2 * em * 0.9f, 1e-3);
    root.SetTextIndent(u"1em");
    // The indent is stored with one decimal, unlike the line height above.
    EXPECT_EQ(root.GetTextIndent(), FloatToStrF(em, ffFixed, 15, 1, CssFormatSettings()) + u"px");
    root.SetWordSpacing(u"3px");
    EXPECT_EQ(root.GetWordSpacing(), u"3px");
    // The first value is the horizontal spacing, the second the vertical one.
    root.SetBorderSpacing(u"2px 5px");
    EXPECT_FLOAT_EQ(root.GetActualBorderSpacingHorizontal(), 2);
    EXPECT_FLOAT_EQ(root.GetActualBorderSpacingVertical(), 5);
    root.SetBackgroundImage(u"x.png");
    // The word none clears an image set earlier, leaving an empty text.
    root.SetBackgroundImage(u"none");
    EXPECT_EQ(root.GetBackgroundImage(), u"");
}

TEST_F(VxHtmlBoxes, TreeOperations) {
    auto root = TvxCssBox::CreateBlock();
    EXPECT_EQ(root->GetDisplay(), TvxCssDisplay::Block);
    root->SetColor(u"red");
    root->SetWhiteSpace(TvxCssWhiteSpace::Pre);
    root->SetMarginLeft(u"7px");
    TvxCssBox* a = root->CreateChildBox(Tag(u"p", {{u"ID", u"First"}}));
    // The second argument is the box to insert before, so b ends up ahead of a, as the index
    // checks below expect.
    TvxCssBox* b = root->CreateChildBlock(Tag(u"div"), a);
    // Inherited values only: the colour and white space, not the margin.
    EXPECT_EQ(a->GetActualColor(), 0xFFFF0000u);
    EXPECT_EQ(a->GetWhiteSpace(), TvxCssWhiteSpace::Pre);
    EXPECT_EQ(a->GetMarginLeft(), u"");
    TvxCssBox copy(nullptr, nullptr);
    // With true the copy takes the values that are not inherited as well, such as the margin and
    // the display.
    copy.InheritFrom(root.get(), true);
    EXPECT_EQ(copy.GetMarginLeft(), u"7px");
    EXPECT_EQ(copy.GetDisplay(), TvxCssDisplay::Block);

    ASSERT_EQ(root->GetBoxes().Count(), 2);
    EXPECT_EQ(root->GetBoxes()[0], b);
    EXPECT_EQ(b->GetDisplay(), TvxCssDisplay::Block);
    EXPECT_EQ(a->ContainingBlock(), root.get());
    // A box without a parent is its own containing block, so the search upwards ends there.
    EXPECT_EQ(root->ContainingBlock(), root.get());

    TvxCssBox* inner = new TvxCssBox(a, Tag(u"span", {{u"id", u"deep"}}));
    // Ids are compared without regard to case, in the attribute name and in its value.
    EXPECT_EQ(TvxCssBox::FindBoxById(root.get(), u"first"), a);
    EXPECT_EQ(TvxCssBox::FindBoxById(root.get(), u"DEEP"), inner);
    // An empty id finds nothing, even though b has no id at all.
    EXPECT_EQ(TvxCssBox::FindBoxById(root.get(), u""), nullptr);
    EXPECT_EQ(TvxCssBox::FindTagParent(root.get(), u"P", inner), root.get());
    // No table lies above inner, so the first argument comes back as the fallback.
    EXPECT_EQ(TvxCssBox::FindTagParent(b, u"table", inner), b);

    // Moving keeps the box alive; a box that is not a sibling cannot be a place to move to.
    const TvxWeakBox weakInner(inner);
    inner->SetParentBox(b);
    EXPECT_EQ(weakInner.Get(), inner);
    EXPECT_EQ(inner->GetParentBox(), b);
    EXPECT_EQ(a->GetBoxes().Count(), 0);
    EXPECT_EQ(b->GetBoxes()[0], inner);
    try {
        // After the move inner is a child of b, while a is a child of root, so a is not among its
        // siblings.
        inner->SetBeforeBox(a);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Before box doesn't exist on parent");
    }
    // Taking the parent away destroys the box, since the parent owned it. The raw pointer inner
    // must not be used after this.
    inner->SetParentBox(nullptr);
    EXPECT_EQ(weakInner.Get(), nullptr);
    EXPECT_EQ(b->GetBoxes().Count(), 0);
}

TEST_F(VxHtmlBoxes, DeepTreesResolveFontsAndAreFreedWithoutExhaustingTheStack) {
    auto root = TvxCssBox::CreateBlock();
    root->SetFontSize(u"10pt");
    TvxCssBox* box = root.get();
    // Each box becomes the parent of the next, a chain 50000 deep. Code that used one stack frame
    // per level would run out of stack.
    for (int i = 0; i < 50000; ++i)
        box = new TvxCssBox(box, nullptr);
    // Nothing called InheritFrom along the chain, so the 10 points of root do not reach this box:
    // larger is 11 + 2 = 13.
    box->SetFontSize(u"larger");
    EXPECT_FLOAT_EQ(FontPointSize(box->GetActualFont()), 13); // its parent has the default 11 points
    root.reset();
}

// Collects the numbers of the direct children that are list items, in tree order. Other children
// are skipped.
std::vector<int> Numbers(const TvxCssBox& list) {
    std::vector<int> out;
    for (const auto& item : list.GetBoxes())
        if (item->GetDisplay() == TvxCssDisplay::ListItem) out.push_back(item->GetListItemNumber());
    return out;
}

TEST_F(VxHtmlBoxes, ListNumbers) {
    TvxCssBox started(nullptr, Tag(u"ol", {{u"start", u"5"}}));
    // Without a start a reversed list begins at its number of items, here 3, and counts down to 1.
    TvxCssBox reversed(nullptr, Tag(u"ol", {{u"reversed", u"reversed"}}));
    // A start takes precedence over the item count: 10, 9, 8.
    TvxCssBox both(nullptr, Tag(u"ol", {{u"reversed", u"1"}, {u"start", u"10"}}));
    TvxCssBox badStart(nullptr, Tag(u"ol", {{u"start", u"five"}}));
    for (TvxCssBox* list : {&started, &reversed, &both, &badStart}) {
        for (int i = 0; i < 3; ++i)
            (new TvxCssBox(list, Tag(u"li")))->SetDisplay(TvxCssDisplay::ListItem);
        // If this box were counted, the reversed list would begin at 4 instead of 3.
        new TvxCssBox(list, nullptr); // white space between items is no item
    }
    EXPECT_EQ(Numbers(started), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(Numbers(reversed), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Numbers(both), (std::vector<int>{10, 9, 8}));
    EXPECT_EQ(Numbers(badStart), (std::vector<int>{1, 2, 3}));
}

TEST_F(VxHtmlBoxes, BoxKindsAndLinks) {
    TvxCssBox root(nullptr, nullptr);
    // The parser lower-cases names; a tag made with an upper-case name by hand stays a plain box.
    struct TUpper : TvxHtmlTag {
        using TvxHtmlTag::TvxHtmlTag;
        // The method returns a reference, so the name has to be static to outlive the call.
        const String& GetName() const override {
            static const String name = u"IMG";
            return name;
        }
    };
    EXPECT_NE(dynamic_cast<TvxCssBoxImage*>(TvxCssBox::CreateBox(Tag(u"img"), &root)), nullptr);
    TvxCssBox* upper = TvxCssBox::CreateBox(std::make_shared<TUpper>(u"img"), &root);
    EXPECT_EQ(dynamic_cast<TvxCssBoxImage*>(upper), nullptr);
    EXPECT_FALSE(upper->IsImage());
    TvxCssBox* hr = TvxCssBox::CreateBox(Tag(u"hr"), &root);
    EXPECT_NE(dynamic_cast<TvxCssBoxHr*>(hr), nullptr);
    EXPECT_TRUE(hr->IsBlock());
    // CreateBox attaches each box to the parent it is given: the image, the plain box and the
    // rule.
    EXPECT_EQ(root.GetBoxes().Count(), 3);

    TvxCssBox link(nullptr, Tag(u"a", {{u"href", u"x"}}));
    EXPECT_TRUE(link.IsClickable());
    EXPECT_EQ(link.GetHrefLink(), u"x");
    // An anchor that also has an id is not clickable, even with an href.
    EXPECT_FALSE(TvxCssBox(nullptr, Tag(u"a", {{u"href", u"x"}, {u"ID", u"top"}})).IsClickable());
    TvxCssBox br(nullptr, Tag(u"br"));
    EXPECT_TRUE(br.IsBrElement());
    // A line break counts as neither text flow nor content: IsInline is false for it, unlike for
    // the link.
    EXPECT_FALSE(br.IsInline());
    EXPECT_TRUE(link.IsInline());
    EXPECT_TRUE(link.IsSpaceOrEmpty());
}

TEST_F(VxHtmlBoxes, SelectionColours) {
    // A colour of 0 means none was set, and the default 0xA93399FF is used. For images the alpha
    // is capped at 0xB4, so the default's 0xA9 passes unchanged and 0xFF is lowered.
    EXPECT_EQ(SelectionBackColor(0, false), 0xA93399FFu);
    EXPECT_EQ(SelectionBackColor(0, true), 0xA93399FFu); // already below the image limit
    EXPECT_EQ(SelectionBackColor(0xFF102030, true), 0xB4102030u);
    EXPECT_EQ(SelectionBackColor(0xFF102030, false), 0xFF102030u);
    // With no selection colour set, the second argument, the text's own colour, is used.
    EXPECT_EQ(SelectionForeColor(0, 0xFF000000), 0xFF000000u);
    EXPECT_EQ(SelectionForeColor(0xFFFFFFFF, 0xFF000000), 0xFFFFFFFFu);
}

TEST_F(VxHtmlBoxes, PropertiesByName) {
    TvxCssBox box(nullptr, nullptr);
    // Values are read back in normalised form: #abc doubles its digits to #AABBCC, a colour with
    // alpha 0 becomes transparent, and an unsupported display such as table becomes inline.
    struct {
        const char16_t* FName;
        const char16_t* FValue;
        const char16_t* FReadBack;
    } const cases[] = {
        {u"display", u"list-item", u"list-item"},
        {u"display", u"table", u"inline"},
        {u"white-space", u"pre-wrap", u"pre-wrap"},
        {u"border-left-style", u"groove", u"groove"},
        {u"color", u"#abc", u"#AABBCC"},
        {u"background-color", u"rgba(1, 2, 3, 0)", u"transparent"},
        {u"border-top-color", u"red", u"#FF0000"},
        {u"margin-top", u"1.5em", u"1.5em"},
        {u"width", u"50%", u"50%"},
        {u"font-family", u"tahoma", u"tahoma"},
        {u"vertical-align", u"text-bottom", u"text-bottom"},
    };
    // All rows share one box, so the second display row replaces the list-item of the first. The
    // check after the loop relies on that.
    for (const auto& c : cases) {
        SetBoxPropertyText(box, c.FName, c.FValue);
        EXPECT_EQ(GetBoxPropertyText(box, c.FName), c.FReadBack) << UTF8Encode(c.FName);
    }
    EXPECT_EQ(box.GetDisplay(), TvxCssDisplay::Inline);
    // Names are exact: other spellings and unknown names do nothing.
    SetBoxPropertyText(box, u"Color", u"blue");
    SetBoxPropertyText(box, u"outline", u"thin");
    SetBoxPropertyText(box, u"c", u"blue");
    EXPECT_EQ(GetBoxPropertyText(box, u"color"), u"#AABBCC");
    EXPECT_EQ(GetBoxPropertyText(box, u"outline"), u"");
}

} // namespace
