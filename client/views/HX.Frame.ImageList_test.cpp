// The conference client's image list: every named picture the windows take, drawn at both scales from the
// icon theme or our own drawings, with the states of a device told apart by shape.
#include "client/views/HX.Frame.ImageList.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/views/testing/ImageListNames.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

using hxviewstest::AllNames;

// How many pixels are drawn at all, faint ones too (the unlit bars of a rating).
int Coverage(const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.GetHeight(); ++y)
        for (int x = 0; x < b.GetWidth(); ++x)
            n += AlphaOf(b.GetPixel(x, y)) > 40;
    return n;
}

// Pixels drawn in one picture and not in the other.
int ShapeDifference(const TBitmap& a, const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            n += (AlphaOf(a.GetPixel(x, y)) > 127) != (AlphaOf(b.GetPixel(x, y)) > 127);
    return n;
}

// All pictures at scale 2 on a light and a dark ground, for a person to look at.
void SaveContactSheet(const TFrameImageList& lList, const std::vector<String>& lNames) {
    constexpr int cCell = 56, cColumns = 12;
    const int rows = int(lNames.size() + cColumns - 1) / cColumns;
    TBitmap sheet(cColumns * cCell * 2, rows * cCell);
    sheet.Clear(0xFFF6F6F6);
    TCanvas& c = sheet.Canvas();
    ASSERT_TRUE(c.BeginScene());
    c.Fill = TBrush(TBrushKind::Solid, 0xFF4D4D4D);
    c.FillRect(TRectF(float(cColumns * cCell), 0, float(2 * cColumns * cCell), float(rows * cCell)), 1);
    for (size_t i = 0; i < lNames.size(); ++i) {
        const TBitmap* b = lList.FindImage(lNames[i])->GetMultiResBitmap().ItemOfScale(2);
        if (!b) continue;
        const float side = std::min(48.0f, float(b->GetHeight()));
        const float w = side * float(b->GetWidth()) / float(b->GetHeight());
        for (int half = 0; half < 2; ++half) {
            const float x = float((half * cColumns + int(i) % cColumns) * cCell) + 4,
                        y = float(int(i) / cColumns * cCell) + 4;
            c.DrawBitmap(*b, TRectF(0, 0, float(b->GetWidth()), float(b->GetHeight())),
                         TRectF(x, y, x + std::min(w, 48.0f), y + side), 1);
        }
    }
    c.EndScene();
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(sheet.SaveToFile(UTF8Decode(fmxtest::Artefact("hx-image-list.png"))));
}

TEST(HXImageList, EveryNamedPictureIsDrawnAtBothScales) {
    fmxtest::InitGui();
    const TFrameImageList& list = *GetFrameImageList();
    const std::vector<String> names = AllNames();
    ASSERT_EQ(names.size(), 108u);
    for (const String& name : names) {
        SCOPED_TRACE(UTF8Encode(name));
        TImage* image = list.FindImage(name);
        ASSERT_NE(image, nullptr);
        const TBitmap* small = image->GetMultiResBitmap().ItemOfScale(1);
        const TBitmap* large = image->GetMultiResBitmap().ItemOfScale(2);
        ASSERT_NE(small, nullptr);
        ASSERT_NE(large, nullptr);
        // Drawn for its scale, not enlarged: twice the pixels, the same size on the screen.
        EXPECT_EQ(large->GetWidth(), 2 * small->GetWidth());
        EXPECT_EQ(large->GetBitmapScale(), 2);
        EXPECT_GT(Coverage(*small), small->GetWidth() * small->GetHeight() / 40) << "next to nothing drawn";
    }
    EXPECT_EQ(list.GetMultiResBitmap(u"ImageNone"), nullptr);
    SaveContactSheet(list, names);
}

TEST(HXImageList, TheStatesOfADeviceDifferByShapeNotByColourAlone) {
    fmxtest::InitGui();
    const TFrameImageList& list = *GetFrameImageList();
    const std::pair<const char16_t*, const char16_t*> pairs[] = {
        {u"ImageUserMicOn", u"ImageUserMicOff"},
        {u"ImageVideoMicOn", u"ImageVideoMicOff"},
        {u"ImageMicOnEnable", u"ImageMicOffEnable"},
        {u"ImageUserVideoOn", u"ImageUserVideoOff"},
        {u"ImageUserVideoOn", u"ImageUserVideoPause"},
        {u"ImageSpeakerOnEnable", u"ImageSpeakerOffEnable"},
        {u"ImageUserPhoneOn", u"ImageUserPhoneOff"},
        {u"ImageLockButton", u"ImageUnlockButton"},
        {u"ImageWaitingRoomOpenedButton", u"ImageWaitingRoomClosedButton"},
        {u"ImageUserControlFocusOn", u"ImageUserControlFocusOff"},
        {u"ImageUserRoomSystemOn", u"ImageUserRoomSystemOff"},
        {u"ImageExpand", u"ImageCollapse"},
        {u"ImageStatusbarConnection2", u"ImageStatusbarConnection3"},
        {u"ImageStatusbarSystem0", u"ImageStatusbarSystem1"},
        {u"ImageStatusbarConnection5", u"ImageStatusbarSystem5"},
    };
    for (const auto& [on, off] : pairs) {
        SCOPED_TRACE(UTF8Encode(String(on) + u" / " + off));
        const TBitmap* a = list.FindImage(on)->GetMultiResBitmap().ItemOfScale(2);
        const TBitmap* b = list.FindImage(off)->GetMultiResBitmap().ItemOfScale(2);
        ASSERT_TRUE(a && b);
        EXPECT_GT(ShapeDifference(*a, *b), a->GetWidth() * a->GetHeight() / 50);
    }
}

} // namespace
