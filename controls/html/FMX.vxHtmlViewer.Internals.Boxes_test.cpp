// The box tree: fonts from font sizes, percentage margins, list numbering, box kinds and clickable links.
#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

#include <gtest/gtest.h>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

class TTag : public IvxHtmlTag {
  public:
    TTag(String AName, std::initializer_list<std::pair<String, String>> AAttributes) : FName(std::move(AName)) {
        for (const auto& [k, v] : AAttributes)
            FAttributes.Add(k, v);
    }
    String GetName() const override { return FName; }
    bool TryGetAttribute(const String& AName, String& AValue) const override {
        return FAttributes.TryGetValue(AName, AValue);
    }

  private:
    String FName;
    TvxSimpleCIStringDictionary FAttributes;
};

std::shared_ptr<IvxHtmlTag> Tag(const String& name, std::initializer_list<std::pair<String, String>> attrs = {}) {
    return std::make_shared<TTag>(name, attrs);
}

struct VxHtmlBoxes : ::testing::Test {
    void SetUp() override { fmxtest::InitGui(); }
};

TEST_F(VxHtmlBoxes, FontSizes) {
    TvxCssBox root(nullptr, nullptr);
    root.SetFontSize(u"12pt");
    EXPECT_FLOAT_EQ(FontPointSize(root.ActualFont()), 12);
    struct {
        const char16_t* FSize;
        float FPoints;
    } const cases[] = {{u"larger", 14}, {u"smaller", 10}, {u"x-small", 8}, {u"", 11},     {u"0.5pt", 11},
                       {u"1.5em", 18},  {u"50%", 6},      {u"medium", 11}, {u"16px", 12}, {u"9pt", 9}};
    for (const auto& c : cases) {
        auto* child = new TvxCssBox(&root, nullptr);
        child->SetFontSize(c.FSize);
        EXPECT_FLOAT_EQ(FontPointSize(child->ActualFont()), c.FPoints) << UTF8Encode(c.FSize);
    }
    auto* em = new TvxCssBox(&root, nullptr);
    em->SetFontSize(u"1.5em");
    EXPECT_EQ(em->GetPropertyValue(TvxCssPropertyName::FontSize), u"18.0pt");
}

TEST_F(VxHtmlBoxes, NewBoxColoursAndMargins) {
    TvxCssBox box(nullptr, nullptr);
    EXPECT_EQ(box.ActualColor(), 0xFF000000u);
    EXPECT_EQ(box.ActualBorderTopColor(), 0xFF000000u);
    EXPECT_EQ(box.ActualBackgroundColor(), 0u);

    box.SetMargin(TvxCssPropertyName::MarginLeft, u"10%");
    box.SetMargin(TvxCssPropertyName::MarginRight, u"auto");
    box.SetMargin(TvxCssPropertyName::MarginTop, u"5px");
    box.SetPadding(TvxCssPropertyName::PaddingLeft, u"10%");
    box.Size.Width = 200;
    EXPECT_FLOAT_EQ(box.ActualMargin(TvxCssPropertyName::MarginLeft), 20);
    EXPECT_FLOAT_EQ(box.ActualPadding(TvxCssPropertyName::PaddingLeft), 20);
    EXPECT_FLOAT_EQ(box.ActualMargin(TvxCssPropertyName::MarginRight), 0);
    EXPECT_EQ(box.GetPropertyValue(TvxCssPropertyName::MarginRight), u"0");
    box.Size.Width = 400;
    EXPECT_FLOAT_EQ(box.ActualMargin(TvxCssPropertyName::MarginLeft), 40);
    EXPECT_FLOAT_EQ(box.ActualPadding(TvxCssPropertyName::PaddingLeft), 20); // cached
    box.SetPadding(TvxCssPropertyName::PaddingLeft, u"10%");
    EXPECT_FLOAT_EQ(box.ActualPadding(TvxCssPropertyName::PaddingLeft), 40);
    EXPECT_FLOAT_EQ(box.ActualMargin(TvxCssPropertyName::MarginTop), 5);
}

std::vector<int> Numbers(const TvxCssBox& list) {
    std::vector<int> out;
    for (const auto& item : list.Boxes())
        if (item->Display == TvxCssDisplay::ListItem) out.push_back(item->GetListItemNumber());
    return out;
}

TEST_F(VxHtmlBoxes, ListNumbers) {
    TvxCssBox started(nullptr, Tag(u"ol", {{u"start", u"5"}}));
    TvxCssBox reversed(nullptr, Tag(u"ol", {{u"reversed", u"reversed"}}));
    for (TvxCssBox* list : {&started, &reversed}) {
        for (int i = 0; i < 3; ++i)
            (new TvxCssBox(list, Tag(u"li")))->Display = TvxCssDisplay::ListItem;
        new TvxCssBox(list, nullptr); // white space between items is no item
    }
    EXPECT_EQ(Numbers(started), (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(Numbers(reversed), (std::vector<int>{3, 2, 1}));
}

TEST_F(VxHtmlBoxes, BoxKindsAndLinks) {
    TvxCssBox root(nullptr, nullptr);
    EXPECT_TRUE(TvxCssBox::CreateBox(Tag(u"img"), &root)->IsImageBox());
    EXPECT_FALSE(TvxCssBox::CreateBox(Tag(u"IMG"), &root)->IsImageBox());
    TvxCssBox* hr = TvxCssBox::CreateBox(Tag(u"hr"), &root);
    EXPECT_TRUE(hr->IsHrBox());
    EXPECT_EQ(hr->Display, TvxCssDisplay::Block);
    EXPECT_EQ(root.Boxes().Count(), 3);
    EXPECT_TRUE(TvxCssBox(nullptr, Tag(u"a", {{u"href", u"x"}})).GetIsClickable());
    EXPECT_FALSE(TvxCssBox(nullptr, Tag(u"a", {{u"href", u"x"}, {u"ID", u"top"}})).GetIsClickable());
    EXPECT_FALSE(TvxCssBox(nullptr, Tag(u"A", {{u"href", u"x"}})).GetIsClickable());
}

} // namespace
