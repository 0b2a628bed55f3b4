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
    const std::vector<TGiveControlItem> items = GiveControlItems(people, u"CN=ADA", u"CN=Fay");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].CN, u"Bob");
    EXPECT_FALSE(items[0].Checked);
    EXPECT_EQ(items[1].CN, u"Fay");
    EXPECT_TRUE(items[1].Checked) << "the controller, whatever the case of the DN";
    EXPECT_TRUE(GiveControlItems({people[0], people[2]}, u"cn=ada", u"").empty());
    for (const TGiveControlItem& i : GiveControlItems(people, u"cn=ada", u""))
        EXPECT_FALSE(i.Checked);
}

TEST(LiveShareFrameTarget, AWindowInvisibleForMoreThanASecondClosesTheShare) {
    // The tick count as the frame's 20 ms sync reads it.
    TLiveShareTargetWatch watch;
    EXPECT_FALSE(watch.Sync(true, 5000));
    EXPECT_FALSE(watch.Sync(false, 5020));
    EXPECT_FALSE(watch.Sync(false, 6000));
    EXPECT_FALSE(watch.Sync(false, 6020)) << "1000 ms is not yet more than 1000 ms";
    EXPECT_TRUE(watch.Sync(false, 6040));

    // Shown again within the second: the count starts anew.
    TLiveShareTargetWatch back;
    EXPECT_FALSE(back.Sync(false, 100));
    EXPECT_FALSE(back.Sync(false, 1000));
    EXPECT_FALSE(back.Sync(true, 1020));
    EXPECT_FALSE(back.Sync(false, 1040));
    EXPECT_FALSE(back.Sync(false, 2000));
    EXPECT_TRUE(back.Sync(false, 2060));

    // A tick count that went back closes it too.
    TLiveShareTargetWatch wrapped;
    EXPECT_FALSE(wrapped.Sync(false, 9000));
    EXPECT_TRUE(wrapped.Sync(false, 10));
}

} // namespace
