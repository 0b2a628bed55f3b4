// The tile geometry of the three arrangements, with the container sizes and tile counts the video area
// meets, and the entry list's rules.
#include "client/views/HX.LayoutCalculator.h"

#include <gtest/gtest.h>

#include "client/views/HX.LayoutCalculator.Composition.h"
#include "client/views/HX.LayoutCalculator.InternalUtils.h"
#include "client/views/HX.LayoutCalculator.Overwrapped.h"
#include "client/views/HX.LayoutCalculator.Tiled.h"

namespace {

// The program's default ratios for the test, and the process's list back afterwards.
class LayoutCalculator : public ::testing::Test {
  protected:
    void SetUp() override {
        // DefaultAspectRatios gives the live process-wide list, so a copy is kept before it is
        // cleared. The defaults must be in place before a test creates sized entries, because a
        // ratio snaps when the size is set.
        FSaved = DefaultAspectRatios();
        DefaultAspectRatios().clear();
        TLayoutBounds::AddDefaultAspectRatio(4.0 / 3.0);
        TLayoutBounds::AddDefaultAspectRatio(16.0 / 9.0);
    }
    void TearDown() override { DefaultAspectRatios() = FSaved; }

    // Entries "u0", "u1", ... of the given frame size.
    static void Fill(TDNBoundsList& lList, int lCount, int32_t w = 640, int32_t h = 480) {
        // AddOrReplace only updates a DN that is already there, so a second call with a larger
        // count keeps the first entries and appends the missing ones.
        for (int i = 0; i < lCount; ++i)
            lList.AddOrReplace(u"u" + IntToStr(i), w, h);
    }
    static TRect Target(const TDNBoundsList& lList, int i) { return lList.GetBounds(i)->GetTargetBounds(); }

  private:
    std::vector<double> FSaved;
};

TEST_F(LayoutCalculator, SourceRatiosSnapToTheDefaults) {
    struct {
        int32_t w, h;
        double ratio;
        bool assigned;
    } const cases[] = {
        {1280, 720, 16.0 / 9.0, true}, {1920, 1080, 16.0 / 9.0, true}, {640, 480, 4.0 / 3.0, true},
        {130, 100, 4.0 / 3.0, true},   {128, 100, 1.28, true},         {1000, 0, 1.0, false},
        {0, 480, 0.0, false},
    };
    // 130 x 100 lies 0.033 from 4:3 and snaps; 128 x 100 lies 0.053 away and keeps 1.28. A height
    // of 0 takes the fixed ratio 1.0, while a width of 0 is simply divided and gives 0.
    for (const auto& c : cases) {
        TLayoutBounds b(u"dn", c.w, c.h);
        EXPECT_EQ(b.GetSourceAspectRatio(), c.ratio) << c.w << " x " << c.h;
        EXPECT_EQ(b.IsAssignedSource(), c.assigned) << c.w << " x " << c.h;
    }
    // This constructor sets no source size, so the ratio keeps its initial 0 and not the 1.0 of a
    // zero height.
    TLayoutBounds lNoSize(u"dn");
    EXPECT_EQ(lNoSize.GetSourceAspectRatio(), 0.0);
    EXPECT_EQ(lNoSize.GetTargetZOrder(), 10);
    // An equal ratio is not added twice.
    TLayoutBounds::AddDefaultAspectRatio(4.0 / 3.0);
    EXPECT_EQ(DefaultAspectRatios().size(), 2u);
}

TEST_F(LayoutCalculator, TheListTakesOnlyEntriesAndChangesOnlyWhatItHolds) {
    TDNBoundsList l;
    // The list creates its entries with new, so it has to own them to free them.
    l.SetOwnsObjects(true);
    l.AddObject(u"nil", nullptr);
    TStringList lOther;
    try {
        // lOther lives on the stack and must not end up in an owning list; AddObject raises before
        // it reaches the base class.
        l.AddObject(u"x", &lOther);
        FAIL() << "no exception";
    } catch (const EArgumentException& e) {
        // The text is compared whole, so a change to the message in AddObject has to be repeated
        // here.
        EXPECT_EQ(e.Message(), u"AObject(TStringList) is not a instance of TLayoutBouds");
    }
    // The nil line goes, so the counts and indices below start from an empty list.
    l.Delete(0);
    l.AddOrReplace(u"a", 640, 480);
    l.AddOrReplace(u"b");
    // The second call for "a" resizes the existing entry, so the count stays at 2 and the width
    // becomes 1280.
    l.AddOrReplace(u"a", 1280, 720);
    ASSERT_EQ(l.GetCount(), 2);
    EXPECT_EQ(l.GetBounds(0)->GetSourceWidth(), 1280);
    l.InsertTo(0, u"c", 320, 240);
    // For a known DN, InsertTo neither moves the line nor touches its size.
    l.InsertTo(0, u"a", 1, 1);
    EXPECT_EQ(l.GetCommaText(), u"c,a,b");
    EXPECT_EQ(l.GetBounds(1)->GetSourceWidth(), 1280);
    // Neither call changes the order: "c" is already at index 0 and "absent" has index -1.
    l.ExchangeForFirstByDn(u"c");
    l.ExchangeForFirstByDn(u"absent");
    EXPECT_EQ(l.GetCommaText(), u"c,a,b");
    // An exchange swaps two lines and does not shift those between them: c,a,b becomes b,a,c.
    l.ExchangeForFirstByDn(u"b");
    EXPECT_EQ(l.GetCommaText(), u"b,a,c");
    l.ExchangeByDN(u"a", u"absent");
    l.MoveByDN(u"absent", 0);
    l.DeleteByDN(u"absent");
    EXPECT_EQ(l.GetCommaText(), u"b,a,c");
    // The exchange turns b,a,c into b,c,a, and moving "b" to index 2 then gives c,a,b.
    l.ExchangeByDN(u"a", u"c");
    l.MoveByDN(u"b", 2);
    EXPECT_EQ(l.GetCommaText(), u"c,a,b");
    l.DeleteByDN(u"a");
    TLayoutBounds* lFound = nullptr;
    EXPECT_FALSE(l.TryGetBounds(u"a", lFound));
    EXPECT_EQ(lFound, nullptr);
    ASSERT_TRUE(l.TryGetBounds(u"b", lFound));
    EXPECT_EQ(lFound->GetDN(), u"b");
    const IReadOnlyBoundsList& lView = l;
    EXPECT_EQ(lView.GetBounds(0)->GetDN(), u"c");
}

TEST_F(LayoutCalculator, AnEmptyListLeavesEveryOutputUntouched) {
    TTiledLayoutCalculator c;
    TDNBoundsList l;
    l.SetOwnsObjects(true);
    Fill(l, 4);
    c.CalculateLayout(TRect{0, 0, 640, 480}, &l, 0, 0, nullptr);
    // Sets the known 2 x 2 result that the two calls without entries must leave alone.
    ASSERT_EQ(c.GetRows(), 2);
    TDNBoundsList lEmpty;
    c.CalculateLayout(TRect{0, 0, 100, 100}, &lEmpty, 0, 0, nullptr);
    c.CalculateLayout(TRect{0, 0, 100, 100}, nullptr, 0, 0, nullptr);
    // CalculateLayout returns before DoCalculated in both cases, so the counts are still those of
    // the four tiles.
    EXPECT_EQ(c.GetRows(), 2);
    EXPECT_EQ(c.GetColumns(), 2);
}

TEST_F(LayoutCalculator, TiledFindsTheLargestCommonTileSize) {
    struct {
        const char* name;
        int count;
        TRect container;
        int32_t border, maxRows;
        int32_t rows, columns;
        std::vector<TRect> targets;
    } const cases[] = {
        {"four 4:3 tiles",
         4,
         {0, 0, 640, 480},
         0,
         50,
         2,
         2,
         {{0, 0, 320, 240}, {320, 0, 640, 240}, {0, 240, 320, 480}, {320, 240, 640, 480}}},
        {"five tiles: rows of three and two, the second left-aligned",
         5,
         {0, 0, 960, 480},
         0,
         50,
         2,
         3,
         {{0, 0, 320, 240}, {320, 0, 640, 240}, {640, 0, 960, 240}, {0, 240, 320, 480}, {320, 240, 640, 480}}},
        {"MaxRows 1: side by side at the largest height that fits",
         4,
         {0, 0, 640, 480},
         0,
         1,
         1,
         4,
         {{0, 0, 160, 120}, {160, 0, 320, 120}, {320, 0, 480, 120}, {480, 0, 640, 120}}},
        {"a border around each picture, moved by the container's offset",
         2,
         {100, 50, 756, 298},
         4,
         50,
         1,
         2,
         {{104, 54, 424, 294}, {432, 54, 752, 294}}},
        {"one tile fills the container at its ratio", 1, {0, 0, 1000, 500}, 2, 50, 1, 1, {{2, 2, 665, 498}}},
    };
    // In the bordered case a 320 x 240 picture with 4 on each side takes 328 x 248, so two fill
    // the 656 x 248 container; the offset (100, 50) plus the border puts the first at (104, 54).
    // The single tile is 667 x 500 before its border of 2 is taken off inside it.
    for (const auto& c : cases) {
        TTiledLayoutCalculator calc;
        TDNBoundsList l;
        l.SetOwnsObjects(true);
        Fill(l, c.count);
        TFittedLayoutOption o;
        // Replaces the 50 rows that InitializeCalculator set. With one row, four tiles share the
        // width of 640, which leaves 160 x 120 for each.
        o.MaxRows = c.maxRows;
        calc.CalculateLayout(c.container, &l, 0, c.border, &o);
        EXPECT_EQ(calc.GetRows(), c.rows) << c.name;
        EXPECT_EQ(calc.GetColumns(), c.columns) << c.name;
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(Target(l, i), c.targets[size_t(i)]) << c.name << ", tile " << i;
            EXPECT_EQ(l.GetBounds(i)->GetTargetZOrder(), 10) << c.name;
        }
    }
}

TEST_F(LayoutCalculator, AnEntryWithoutSourceSizeTakesNoRoomAndStartsNoRow) {
    TTiledLayoutCalculator calc;
    TDNBoundsList l;
    l.SetOwnsObjects(true);
    Fill(l, 4);
    // Added without a size, the entry stays at 0 x 0 and IsAssignedSource answers false.
    l.AddOrReplace(u"nosize");
    calc.CalculateLayout(TRect{0, 0, 640, 480}, &l, 0, 0, nullptr);
    EXPECT_EQ(Target(l, 3), (TRect{320, 240, 640, 480}));
    EXPECT_TRUE(Target(l, 4).IsEmpty());
    // The empty rectangle shares the Top of the second row; another value would make
    // UpdateRowsAndColumns count a third one.
    EXPECT_EQ(Target(l, 4).Top, 240);
    EXPECT_EQ(calc.GetRows(), 2);
}

TEST_F(LayoutCalculator, TheCallersRatioOverridesTheEntries) {
    TTiledLayoutCalculator calc;
    TDNBoundsList l;
    l.SetOwnsObjects(true);
    Fill(l, 2, 640, 480);
    // As 16:9, two 4:3 sources are larger one above the other (427 x 240) than side by side (320 x 180).
    calc.CalculateLayout(TRect{0, 0, 640, 480}, &l, 16.0 / 9.0, 0, nullptr);
    // 240 * 16 / 9 is 426.67 and appears as 427; two rows of 240 use the whole height.
    EXPECT_EQ(Target(l, 0), (TRect{0, 0, 427, 240}));
    EXPECT_EQ(Target(l, 1), (TRect{0, 240, 427, 480}));
    EXPECT_EQ(calc.GetColumns(), 1);
}

TEST_F(LayoutCalculator, PictureInPicturePutsTheOthersInReadingOrderInABoxOverTheMainTilesCorner) {
    TOverwrappedLayoutCalculator calc;
    TOverwrappedLayoutOption o;
    o.MaxRows = 50;
    o.OverwrappedRatio = 0.4;
    {
        // One entry: centred, and nothing else happens.
        TDNBoundsList l;
        l.SetOwnsObjects(true);
        Fill(l, 1);
        calc.CalculateLayout(TRect{0, 0, 1200, 750}, &l, 0, 0, &o);
        // At 4:3 the height of 750 gives a width of 1000, and the 200 left over is split evenly,
        // 100 on either side.
        EXPECT_EQ(Target(l, 0), (TRect{100, 0, 1100, 750}));
        EXPECT_EQ(l.GetBounds(0)->GetTargetZOrder(), 11);
        EXPECT_EQ(calc.GetRows(), 1);
    }
    // A 1000 x 750 main tile gives a box of 405 x 300: a 4:3 tile takes its height (400 x 300) and a 16:9
    // one its width (405 x 228); both sit in the main tile's bottom-right corner.
    struct {
        int32_t w, h;
        TRect small;
    } const cases[] = {{640, 480, {700, 450, 1100, 750}}, {1280, 720, {695, 522, 1100, 750}}};
    // With the corner at (1100, 750), the 400 x 300 tile starts at (700, 450) and the 405 x 228
    // tile at (695, 522).
    for (const auto& c : cases) {
        TDNBoundsList l;
        l.SetOwnsObjects(true);
        Fill(l, 1);
        l.AddOrReplace(u"small", c.w, c.h);
        calc.CalculateLayout(TRect{0, 0, 1200, 750}, &l, 0, 0, &o);
        EXPECT_EQ(Target(l, 0), (TRect{100, 0, 1100, 750}));
        EXPECT_EQ(Target(l, 1), c.small) << c.w << " x " << c.h;
        EXPECT_EQ(l.GetBounds(1)->GetTargetZOrder(), 10);
    }
    {
        TDNBoundsList l;
        l.SetOwnsObjects(true);
        Fill(l, 4);
        // Border 2: the main picture is 996 x 746, the box 403 x 298, the small pictures 193 x 145 in a
        // row of one above a row of two; the box ends a border inside the main picture's corner.
        calc.CalculateLayout(TRect{0, 0, 1000, 750}, &l, 0, 2, &o);
        EXPECT_EQ(Target(l, 0), (TRect{2, 2, 998, 748}));
        const TRect t1 = Target(l, 1), t2 = Target(l, 2), t3 = Target(l, 3);
        // Neighbouring pictures lie 4 apart, a border of 2 from each: 595 to 599 between the rows
        // and 797 to 801 between the columns.
        EXPECT_EQ(t1, (TRect{801, 450, 994, 595}));
        EXPECT_EQ(t2, (TRect{604, 599, 797, 744}));
        EXPECT_EQ(t3, (TRect{801, 599, 994, 744}));
        EXPECT_EQ(t1.Right, t3.Right) << "the top row is right-aligned";
        EXPECT_EQ(t3.Right + 2 + 2, 998) << "a border inside the main tile's picture";
        EXPECT_EQ(t3.Bottom + 2 + 2, 748);
    }
}

TEST_F(LayoutCalculator, CompositionMakesTheFirstTileTwiceTheOthers) {
    TCompositionLayoutCalculator calc;
    TDNBoundsList l;
    l.SetOwnsObjects(true);
    Fill(l, 3);
    calc.CalculateLayout(TRect{0, 0, 960, 480}, &l, 0, 0, nullptr);
    // The small tiles are 320 x 240 and the main one 640 x 480, so 640 + 320 uses the full width
    // and two small tiles match the main one's height.
    EXPECT_EQ(Target(l, 0), (TRect{0, 0, 640, 480}));
    EXPECT_EQ(Target(l, 1), (TRect{640, 0, 960, 240}));
    EXPECT_EQ(Target(l, 2), (TRect{640, 240, 960, 480}));
    // The first two entries share Top 0 and the third has Top 240, hence 2 rows, the longer with 2
    // entries.
    EXPECT_EQ(calc.GetRows(), 2);
    EXPECT_EQ(calc.GetColumns(), 2);
    // Further tiles run in rows below the main tile from the container's left edge.
    Fill(l, 6);
    // The 240 added to the height is exactly one row of small tiles, so the sizes stay as before
    // and three of 320 fill the width of 960.
    calc.CalculateLayout(TRect{0, 0, 960, 720}, &l, 0, 0, nullptr);
    EXPECT_EQ(Target(l, 0), (TRect{0, 0, 640, 480}));
    EXPECT_EQ(Target(l, 3), (TRect{0, 480, 320, 720}));
    EXPECT_EQ(Target(l, 5), (TRect{640, 480, 960, 720}));
}

TEST_F(LayoutCalculator, ANonFittingLayoutKeepsTheLastAttempt) {
    TTiledLayoutCalculator calc;
    TDNBoundsList l;
    l.SetOwnsObjects(true);
    Fill(l, 3);
    // No tile fits a container without width at any height; nothing raises.
    calc.CalculateLayout(TRect{0, 0, 0, 100}, &l, 0, 0, nullptr);
    // The search tries 50, 25, 12, 6, 3 and 1, and the attempt at height 1 remains: 1 * 4 / 3 is
    // 1.33, which gives width 1.
    EXPECT_EQ(l.GetBounds(0)->GetTargetWidth(), 1);
    // A container without height makes no attempt.
    calc.CalculateLayout(TRect{0, 0, 640, 0}, &l, 0, 0, nullptr);
    // CalculateLayout clears the targets before the search, so nothing is left of the width 1 from
    // the call above.
    EXPECT_TRUE(Target(l, 0) == TRect{});
}

} // namespace
