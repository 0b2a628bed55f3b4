/*
 * Checks the frame rules at the edges where their results change, with tables of inputs and
 * expected values and with sequences of ticks. The tests call the rules directly and need no
 * window or running share. The header cases share one set of widths, and the watch cases each
 * start from a fresh object, because a watch carries its start tick from call to call.
 */
#include "share/live/vxLiveShareFrameRules.h"

#include <gtest/gtest.h>

namespace {

TEST(LiveShareFrameMenu, QualityItemsFollowTheirRanges) {
    const struct {
        int32_t Quality;
        TLiveShareQualityItem Item;
    } cases[] = {
        {0, TLiveShareQualityItem::Low},       {20, TLiveShareQualityItem::Low},
        {34, TLiveShareQualityItem::Low},      {35, TLiveShareQualityItem::Balanced},
        {50, TLiveShareQualityItem::Balanced}, {74, TLiveShareQualityItem::Balanced},
        {75, TLiveShareQualityItem::High},     {100, TLiveShareQualityItem::High},
    };
    // The rows sit on both sides of the limits: 34 and 35, 74 and 75. The number is printed on
    // failure, since the loop gives all rows the same source line.
    for (const auto& c : cases)
        EXPECT_EQ(LiveShareQualityItem(c.Quality), c.Item) << c.Quality;
    // Each item sets a quality that checks it again.
    for (const auto item : {TLiveShareQualityItem::Low, TLiveShareQualityItem::Balanced, TLiveShareQualityItem::High})
        EXPECT_EQ(LiveShareQualityItem(LiveShareQualityOf(item)), item);
    EXPECT_EQ(LiveShareQualityOf(TLiveShareQualityItem::Low), 20);
    EXPECT_EQ(LiveShareQualityOf(TLiveShareQualityItem::Balanced), 50);
    EXPECT_EQ(LiveShareQualityOf(TLiveShareQualityItem::High), 100);
}

TEST(LiveShareFrameMenu, GiveControlListsOtherWebParticipantsOnDesktopSystems) {
    const TUserKinds web{ukWeb};
    const std::vector<TGiveControlParticipant> people{
        {u"cn=ada", u"Ada", web, osWindows},                // the local user
        {u"cn=bob", u"Bob", web, osWindows},                //
        {u"cn=cleo", u"Cleo", web, osiOS},                  // a phone cannot take control
        {u"cn=dan", u"Dan", web, osAndroid},                //
        {u"cn=eve", u"Eve", TUserKinds{ukCall}, osWindows}, // a caller has no screen
        {u"cn=fay", u"Fay", web, osMacOSX},                 //
        {u"cn=gus", u"Gus", web, osUnknown},                //
    };
    // Both DNs are written in another case than in the list, so an exact comparison would let Ada
    // in and leave Fay unchecked.
    const std::vector<TGiveControlItem> items = GiveControlItems(people, u"CN=ADA", u"CN=Fay");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].CN, u"Bob");
    EXPECT_FALSE(items[0].Checked);
    EXPECT_EQ(items[1].CN, u"Fay");
    EXPECT_TRUE(items[1].Checked) << "the controller, whatever the case of the DN";
    // Ada is the local user and Cleo's system is iOS, so nobody remains.
    EXPECT_TRUE(GiveControlItems({people[0], people[2]}, u"cn=ada", u"").empty());
    for (const TGiveControlItem& i : GiveControlItems(people, u"cn=ada", u""))
        EXPECT_FALSE(i.Checked);
}

// A large header of 260 with a label of 120 and a stop-control button of 30; the small header 140 wide.
TEST(LiveShareFrameHeaders, ANarrowFrameTakesTheLabelThenTheStopButtonAndCutsTheSmallHeader) {
    // The expected values follow from 260 + 16 = 276. At 200 the frame lacks 76, which the label
    // gives: 120 - 76 = 44, and the header shrinks to 184. At 150 it lacks 126: the label gives
    // its 120 and the button 6 of its 30.
    const struct {
        int32_t Frame, Stop;
        TLiveShareHeaderRoom Room;
    } cases[] = {
        {400, 30, {.Label = 120, .StopControl = 30, .SmallHeader = 140, .LargeHeader = 260}},
        {276, 30, {.Label = 120, .StopControl = 30, .SmallHeader = 140, .LargeHeader = 260}}, // just wide enough
        {275, 30, {.Label = 119, .StopControl = 30, .SmallHeader = 140, .LargeHeader = 259}},
        {200, 30, {.Label = 44, .StopControl = 30, .SmallHeader = 140, .LargeHeader = 184}},
        {157, 30, {.Label = 0, .StopControl = 30, .SmallHeader = 140, .LargeHeader = 140}}, // 19 left: dropped
        {150, 30, {.Label = 0, .StopControl = 24, .SmallHeader = 134, .LargeHeader = 134}},
        {135, 30, {.Label = 0, .StopControl = 0, .SmallHeader = 119, .LargeHeader = 110}}, // 9 left: dropped
        {129, 30, {.Label = 0, .StopControl = 0, .SmallHeader = 113, .LargeHeader = 110}},
        {129, 0, {.Label = 0, .StopControl = 0, .SmallHeader = 113, .LargeHeader = 110}}, // no stop button shown
        {10, 30, {.Label = 0, .StopControl = 0, .SmallHeader = 0, .LargeHeader = 110}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Frame);
        // The header's width is 230 plus the button's, so the row without a button tests a header
        // of 230 and not of 260.
        const TLiveShareHeaderRoom r = LiveShareHeaderRoom(c.Frame, 230 + c.Stop, 120, c.Stop, 140);
        EXPECT_EQ(r.Label, c.Room.Label);
        EXPECT_EQ(r.StopControl, c.Room.StopControl);
        EXPECT_EQ(r.SmallHeader, c.Room.SmallHeader);
        EXPECT_EQ(r.LargeHeader, c.Room.LargeHeader);
    }
}

TEST(LiveShareFrameTarget, AWindowInvisibleForMoreThanASecondClosesTheShare) {
    // The tick count as the frame's 20 ms sync reads it.
    TLiveShareTargetWatch watch;
    EXPECT_FALSE(watch.Sync(true, 5000));
    // The first invisible sync stores 5020 and cannot close the share itself; the calls below are
    // measured from it.
    EXPECT_FALSE(watch.Sync(false, 5020));
    EXPECT_FALSE(watch.Sync(false, 6000));
    EXPECT_FALSE(watch.Sync(false, 6020)) << "1000 ms is not yet more than 1000 ms";
    EXPECT_TRUE(watch.Sync(false, 6040));

    // Shown again within the second: the count starts anew.
    TLiveShareTargetWatch back;
    EXPECT_FALSE(back.Sync(false, 100));
    EXPECT_FALSE(back.Sync(false, 1000));
    EXPECT_FALSE(back.Sync(true, 1020));
    // Counted from 1040 and not from 100: 2000 is 960 ms later, 2060 is 1020 ms later.
    EXPECT_FALSE(back.Sync(false, 1040));
    EXPECT_FALSE(back.Sync(false, 2000));
    EXPECT_TRUE(back.Sync(false, 2060));

    // A tick count that went back closes it too.
    TLiveShareTargetWatch wrapped;
    EXPECT_FALSE(wrapped.Sync(false, 9000));
    // 10 lies before the stored 9000, which closes the share at once without a second having
    // passed.
    EXPECT_TRUE(wrapped.Sync(false, 10));
}

} // namespace
