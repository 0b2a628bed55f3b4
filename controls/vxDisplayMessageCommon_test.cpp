// The display-message record: which tags it writes, byte for byte where it matters, and what it reads
// back from records with entries missing or unknown.
#include "controls/vxDisplayMessageCommon.h"

#include <gtest/gtest.h>

#include "common/vxExtensibleStrings.h"

namespace {

// Lists the tags present in ascending order, whatever their order in the data. It probes 0 to 31
// only, so a field with a higher tag would need a larger limit.
std::vector<int32_t> Tags(const TBytes& lData) {
    std::vector<int32_t> tags;
    TvxExtensibleStringGetter g(lData);
    for (int32_t tag = 0; tag < 32; ++tag) {
        int32_t size = 0, pos = 0;
        if (g.FindEntry(tag, size, pos)) tags.push_back(tag);
    }
    return tags;
}

TEST(DisplayMessageRecord, OnlyFieldsAwayFromTheirEmptyValueAreWritten) {
    TvxDisplayMessageCommon m;
    m.SetHeader(u"Alice joined");
    m.SetMessage(u"The meeting has 3 participants");
    // This and the position are set explicitly, but to values equal to 0, so they must still be
    // left out: the writer looks at the value and not at whether a setter was called.
    m.SetMessageType(dmtBalloon);
    m.SetPosition(dmpMainFormCenter);
    const TBytes data = m.SaveToByteArray();
    EXPECT_EQ(Tags(data), (std::vector<int32_t>{3, 4}));
    const TvxDisplayMessageCommon back = TvxDisplayMessageCommon::LoadFromByteArray(data);
    EXPECT_EQ(UTF8Encode(back.GetHeader()), "Alice joined");
    EXPECT_EQ(UTF8Encode(back.GetMessage()), "The meeting has 3 participants");
    EXPECT_EQ(back.GetMessageType(), dmtBalloon);
    EXPECT_EQ(TvxDisplayMessageCommon().SaveToByteArray(), TBytes{}) << "an empty message writes nothing";
}

TEST(DisplayMessageRecord, EveryFieldComesBackAndTheVerificationStateTravelsWithItsText) {
    TvxDisplayMessageCommon m;
    m.SetMessageType(dmtPopup);
    m.SetIconType(ditBitmap);
    m.SetHeader(u"Remote control");
    m.SetMessage(u"Bob asks to control your screen");
    m.SetAssociate(u"ButtonShare");
    m.SetButton(u"Allow control,Deny control");
    // Too large for one byte, as 70000 below is for two, so a number narrowed on the way would not
    // compare equal.
    m.SetDuration(1001);
    m.SetPosition(dmpAboveControl);
    m.SetImageIndex(-1);
    m.SetVerification(u"Always allow");
    // Written although false, because the verification text is not empty; tag 11 in the list below
    // depends on that text.
    m.SetVerificationChecked(false);
    m.SetMessageID(70000);
    m.SetHyperlink(u"<a href=\"https://example.test\">help</a>");
    const TBytes data = m.SaveToByteArray();
    EXPECT_EQ(Tags(data), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}))
        << "-1 and a false check box are written";
    const TvxDisplayMessageCommon b = TvxDisplayMessageCommon::LoadFromByteArray(data);
    EXPECT_EQ(b.GetMessageType(), dmtPopup);
    EXPECT_EQ(b.GetIconType(), ditBitmap);
    EXPECT_EQ(UTF8Encode(b.GetAssociate()), "ButtonShare");
    EXPECT_EQ(UTF8Encode(b.GetButton()), "Allow control,Deny control");
    EXPECT_EQ(b.GetDuration(), 1001);
    EXPECT_EQ(b.GetPosition(), dmpAboveControl);
    EXPECT_EQ(b.GetImageIndex(), -1);
    EXPECT_EQ(UTF8Encode(b.GetVerification()), "Always allow");
    EXPECT_FALSE(b.GetVerificationChecked());
    EXPECT_EQ(b.GetMessageID(), 70000);
    EXPECT_EQ(UTF8Encode(b.GetHyperlink()), "<a href=\"https://example.test\">help</a>");

    // Checked without a text is not written; a reader still takes tag 11 alone.
    TvxDisplayMessageCommon checked;
    checked.SetVerificationChecked(true);
    EXPECT_TRUE(Tags(checked.SaveToByteArray()).empty());
    // Built by hand, since saving a record never gives tag 11 without tag 10, nor a tag outside
    // the table such as 99.
    TvxExtensibleStringSetter w;
    w.SetBoolean(11, true);
    w.SetInteger(2, 0x104); // only the low byte counts
    w.SetUnicodeString(99, u"from a newer peer");
    const TvxDisplayMessageCommon odd = TvxDisplayMessageCommon::LoadFromByteArray(w.ToByteArray());
    // The state is read although the record has no verification text.
    EXPECT_TRUE(odd.GetVerificationChecked());
    // 0x104 is 260; its low byte is 4, the value of ditConfirmation.
    EXPECT_EQ(odd.GetIconType(), ditConfirmation);
    // Tag 3 is absent, so the header stays empty, and the text under the unknown tag 99 does not
    // end up in it.
    EXPECT_TRUE(odd.GetHeader().empty());
}

} // namespace
