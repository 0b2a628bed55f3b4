// The program's image list: every picture the windows take by name, at both scales, and the tray picture of
// each own state.
#include "contacts/views/LQ.Frame.ImageList.h"

#include <gtest/gtest.h>

#include "contacts/views/LQ.Form.Login.h"
#include "controls/FMX.vxIcon.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The table is a sample of the names, so a new picture is tested once it has a row here. Size is
// the width at scale 1, and scale 2 must be twice as wide: 10 becomes 20, 100 becomes 200.
TEST(LQImageList, EveryNamedPictureIsThereAtBothScales) {
    fmxtest::InitGui();
    TFrameImageList& images = *GetFrameImageList();
    const struct {
        const char16_t* Name;
        int Size;
    } names[] = {{u"ImageNoPicture", 100},       {u"ImagePictureOffline", 100},
                 {u"ImageMessageUnread", 10},    {u"ImageNotificationAddContact", 24},
                 {u"ImageNotificationFile", 24}, {u"ImageNotificationMeeting", 24},
                 {u"ImageTaskTrayLogin", 32},    {u"ImageTaskTrayReceivedMac", 32}};
    for (const auto& n : names) {
        SCOPED_TRACE(UTF8Encode(n.Name));
        TImage* image = images.FindImage(n.Name);
        // Ends the test before a null pointer is used in the lines below; the trace above tells
        // which name was missing.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetBitmap().GetWidth(), n.Size);
        const TBitmap* large = image->GetMultiResBitmap().ItemOfScale(2);
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(large->GetWidth(), 2 * n.Size);
    }
    // Both pictures are 100 wide, so width cannot tell them apart; the pixel in the middle can.
    EXPECT_NE(images.GetBitmap(u"ImageNoPicture")->GetPixel(50, 50),
              images.GetBitmap(u"ImagePictureOffline")->GetPixel(50, 50));
    EXPECT_EQ(images.FindImage(u"ImageNone"), nullptr);
}

// States without a tray picture of their own, here csDefault and csPending, must fall back to the
// login picture, and csInvisible shares the offline one.
TEST(LQImageList, TheTrayShowsTheOwnStatesPictureAndTheLoginPictureOtherwise) {
    fmxtest::InitGui();
    const TFrameImageList& images = *GetFrameImageList();
    const struct {
        TPresenceState State;
        const TBitmap& Expected;
    } cases[] = {{csOnline, images.GetTaskTrayIconOnline()},   {csBusy, images.GetTaskTrayIconBusy()},
                 {csAway, images.GetTaskTrayIconAway()},       {csInvisible, images.GetTaskTrayIconOffline()},
                 {csOffline, images.GetTaskTrayIconOffline()}, {csDefault, images.GetTaskTrayIconLogin()},
                 {csPending, images.GetTaskTrayIconLogin()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.State));
        const TBitmap shown = LQTrayPicture(c.State);
        EXPECT_EQ(shown.GetWidth(), TvxIcon::cIconSize);
        // One pixel, the middle of a 32 wide picture, stands for the whole. That suffices to
        // recognise the online picture because the loop below shows that its colour differs from
        // the others.
        EXPECT_EQ(shown.GetPixel(16, 16), c.Expected.GetPixel(16, 16));
    }
    // Each state its own colour, the received-message picture another.
    const TAlphaColor online = images.GetTaskTrayIconOnline().GetPixel(16, 16);
    for (const TBitmap* other :
         {&images.GetTaskTrayIconBusy(), &images.GetTaskTrayIconAway(), &images.GetTaskTrayIconOffline(),
          &images.GetTaskTrayIconLogin(), &images.GetTaskTrayIconReceived()})
        EXPECT_NE(other->GetPixel(16, 16), online);
}

} // namespace
