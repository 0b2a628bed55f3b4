// The tree view on an offscreen form with the default style, driven by synthesised input.
#include "platform/fmx/FMX.TreeView.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

namespace {

using TCountingNode = fmxtest::TStyleCounting<TTreeViewItem>;
int& gStyledRows = TCountingNode::StyledCount;

struct FmxTreeView : fmxtest::TFormTest {
    TTreeView* Tree = nullptr;
    int Changes = 0;
    void SetUp() override {
        fmxtest::InitGui();
        gStyledRows = 0;
        Form.SetBounds(0, 0, 300, 300);
        Tree = new TTreeView(&Form);
        Tree->SetBounds(0, 0, 200, 100);
        Tree->SetParent(&Form);
        Tree->OnChange = [this](TObject*) { ++Changes; };
    }
    TTreeViewItem* Add(TFmxObject* AParent, const String& AText, float AHeight = 20) {
        auto* item = new TCountingNode(&Form);
        item->SetText(AText);
        item->SetHeight(AHeight);
        item->SetParent(AParent);
        return item;
    }
    std::vector<String> Listed() const {
        std::vector<String> r;
        for (int i = 0; i < Tree->GetGlobalCount(); ++i)
            r.push_back(Tree->ItemByGlobalIndex(i)->GetText());
        return r;
    }
};

TEST_F(FmxTreeView, ExpandedRowsAreListedIndentedAtTheirHeights) {
    TTreeViewItem* a = Add(Tree, u"a");
    TTreeViewItem* a1 = Add(a, u"a1", 30);
    TTreeViewItem* a2 = Add(a, u"a2");
    TTreeViewItem* a2x = Add(a2, u"a2x");
    TTreeViewItem* b = Add(Tree, u"b");
    Paint();
    EXPECT_EQ(Listed(), (std::vector<String>{u"a", u"b"}));
    EXPECT_EQ(a1->GetGlobalIndex(), -1);
    EXPECT_EQ(Tree->GetCount(), 2);
    EXPECT_EQ(a->GetCount(), 2);
    EXPECT_EQ(a2x->GetLevel(), 3);
    EXPECT_EQ(a2->GetIndex(), 1);

    a->SetIsExpanded(true);
    a2->SetIsExpanded(true);
    EXPECT_EQ(Listed(), (std::vector<String>{u"a", u"a1", u"a2", u"a2x", u"b"}));
    // Each level moves one indent right; rows stack at their own heights.
    EXPECT_FLOAT_EQ(a2x->GetAbsoluteRect().Left, 2 * Tree->GetIndent());
    EXPECT_FLOAT_EQ(a2x->GetAbsoluteRect().Top, 70);
    EXPECT_FLOAT_EQ(b->GetAbsoluteRect().Top, 90);
    struct Probe {
        float y;
        TTreeViewItem* item;
    };
    for (const Probe& p : std::vector<Probe>{{0, a}, {20, a1}, {49.5f, a1}, {50, a2}, {75, a2x}, {95, b}})
        EXPECT_EQ(Tree->ItemByPoint(100, p.y), p.item) << p.y;

    // A taller row and a hidden one move what follows; a collapsed branch lists nothing below it.
    a1->SetHeight(10);
    EXPECT_FLOAT_EQ(b->GetAbsoluteRect().Top, 70);
    a2->SetVisible(false);
    EXPECT_EQ(Listed(), (std::vector<String>{u"a", u"a1", u"b"}));
    EXPECT_EQ(Tree->ItemByPoint(100, 35), b);
    EXPECT_EQ(Tree->ItemByPoint(100, 60), nullptr);
    a2->SetVisible(true);
    a->SetIsExpanded(false);
    EXPECT_EQ(Listed(), (std::vector<String>{u"a", u"b"}));
    EXPECT_EQ(Tree->ItemByPoint(100, 25), b);
    Paint();

    // A branch taken out of the tree (not freed) leaves the listing at once.
    a->SetIsExpanded(true);
    Paint();
    a2->SetParent(nullptr);
    EXPECT_EQ(Listed(), (std::vector<String>{u"a", u"a1", u"b"}));
    EXPECT_EQ(a2x->GetGlobalIndex(), -1);
    delete a2;
    Paint();
    EXPECT_EQ(Tree->ItemByPoint(100, 25), a1);
}

TEST_F(FmxTreeView, KeysWalkTheListedRowsAndClicksSelectOrExpand) {
    TTreeViewItem* a = Add(Tree, u"a");
    TTreeViewItem* a1 = Add(a, u"a1");
    TTreeViewItem* b = Add(Tree, u"b");
    Paint();
    Click(100, 5);
    EXPECT_EQ(Tree->GetSelected(), a);
    EXPECT_EQ(Changes, 1);
    Click(100, 5); // no change
    EXPECT_EQ(Changes, 1);

    Key(vkDown);
    EXPECT_EQ(Tree->GetSelected(), b);
    Key(vkUp);
    Key(vkRight); // expands
    EXPECT_TRUE(a->GetIsExpanded());
    EXPECT_EQ(Tree->GetSelected(), a);
    Key(vkRight); // into the first child
    EXPECT_EQ(Tree->GetSelected(), a1);
    Key(vkLeft); // to the parent
    EXPECT_EQ(Tree->GetSelected(), a);
    Key(vkLeft); // collapses
    EXPECT_FALSE(a->GetIsExpanded());
    EXPECT_EQ(Changes, 5);
    EXPECT_FALSE(a1->GetIsSelected());
    EXPECT_TRUE(a->GetIsSelected());

    // The expander toggles without selecting; the row beside it selects.
    Click(9, 5);
    EXPECT_TRUE(a->GetIsExpanded());
    EXPECT_EQ(Tree->GetSelected(), a);
    EXPECT_EQ(Changes, 5);
    Click(100, 25);
    EXPECT_EQ(Tree->GetSelected(), a1);
    EXPECT_FALSE(a->GetIsSelected());

    // With a selected row in a collapsed branch, keys start from its listed ancestor.
    a->SetIsExpanded(false);
    Key(vkDown);
    EXPECT_EQ(Tree->GetSelected(), b);
    EXPECT_FALSE(a1->GetIsSelected());
}

TEST_F(FmxTreeView, MultiSelectRangesFollowTheListedOrder) {
    TTreeViewItem* a = Add(Tree, u"a");
    TTreeViewItem* a1 = Add(a, u"a1");
    TTreeViewItem* a2 = Add(a, u"a2");
    TTreeViewItem* b = Add(Tree, u"b");
    a->SetIsExpanded(true);
    Tree->SetHeight(150);
    Tree->MultiSelect = true;
    Paint();
    Click(100, 25);            // a1
    Click(100, 65, {ssShift}); // through b
    EXPECT_TRUE(a1->GetIsSelected() && a2->GetIsSelected() && b->GetIsSelected());
    EXPECT_FALSE(a->GetIsSelected());
    Click(100, 45, {ssCtrl}); // a2 off
    EXPECT_FALSE(a2->GetIsSelected());
    EXPECT_EQ(Changes, 3);

    Click(100, 5); // plain: one row
    EXPECT_TRUE(a->GetIsSelected());
    EXPECT_FALSE(a1->GetIsSelected() || b->GetIsSelected());
    // Shift with the arrows extends from the clicked row.
    Key(vkDown, {ssShift});
    Key(vkDown, {ssShift});
    EXPECT_TRUE(a->GetIsSelected() && a1->GetIsSelected() && a2->GetIsSelected());
    EXPECT_FALSE(b->GetIsSelected());
    EXPECT_EQ(Tree->GetSelected(), a2);

    // Removing the selected branch leaves nothing dangling.
    delete a;
    EXPECT_EQ(Tree->GetSelected(), nullptr);
    EXPECT_EQ(Listed(), std::vector<String>{u"b"});
    Paint();
    Key(vkDown);
    EXPECT_EQ(Tree->GetSelected(), b);
}

TEST_F(FmxTreeView, AThousandRowsBuildOnlyTheRowsInView) {
    Tree->BeginUpdate();
    for (int g = 0; g < 10; ++g) {
        TTreeViewItem* group = Add(Tree, u"group " + IntToStr(g));
        for (int i = 0; i < 99; ++i)
            Add(group, u"row " + IntToStr(i));
        group->SetIsExpanded(true);
    }
    Tree->EndUpdate();
    EXPECT_EQ(Tree->GetGlobalCount(), 1000);
    Paint();
    EXPECT_GE(gStyledRows, 5);
    EXPECT_LE(gStyledRows, 7);
    EXPECT_FLOAT_EQ(Tree->GetContentBounds().Bottom, 20000);

    Click(100, 5);
    Key(vkEnd);
    Paint();
    EXPECT_EQ(Tree->GetSelected()->GetGlobalIndex(), 999);
    EXPECT_EQ(Tree->LastVisibleGlobalIndex(), 999);
    EXPECT_EQ(Tree->ItemByPoint(100, 95), Tree->ItemByGlobalIndex(999));
    // The last rows and their group's row (an ancestor in view paints its branch).
    EXPECT_LT(gStyledRows, 20);
    Form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("treeview_scrolled.png")));
    Tree->Clear();
    EXPECT_EQ(Tree->GetGlobalCount(), 0);
    Paint();
}

} // namespace
