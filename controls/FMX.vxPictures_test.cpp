// Named pictures from the icon theme and our own drawings, and the drawn picture of a contact without one.
#include "controls/FMX.vxPictures.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"

namespace {

// The cases cover each source alone, both together, the fallback from a missing icon, and neither.
// The size is wider than high on purpose, so that stretching would show.
TEST(vxPictures, ThemeIconsAndOwnDrawingsAreDrawnAtTheAskedSizeAndScale) {
    fmxtest::InitGui();
    const struct {
        TvxPictureSource Source;
        bool Drawn;
    } cases[] = {
        {{u"theme", u"audio-input-microphone-symbolic", nullptr, 0}, true},
        {{u"own", nullptr, "hand-raised", 0}, true},
        {{u"theme before own", u"camera-web-symbolic", "hand-raised", 0}, true},
        {{u"own when the theme lacks it", u"no-such-icon-anywhere", "hand-raised", 0}, true},
        {{u"neither", u"no-such-icon-anywhere", "no-such-drawing", 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Source.Name));
        for (const float scale : {1.0f, 2.0f}) {
            TBitmap picture;
            ASSERT_EQ(DrawPicture(c.Source, 24, 20, scale, picture), c.Drawn);
            if (!c.Drawn) {
                // A failed draw must leave the bitmap empty as well as return false.
                EXPECT_TRUE(picture.IsEmpty());
                continue;
            }
            EXPECT_EQ(picture.GetWidth(), int(24 * scale));
            EXPECT_EQ(picture.GetHeight(), int(20 * scale));
            EXPECT_EQ(picture.GetBitmapScale(), scale);
            // A square drawing fills at most 20 of the 24 columns, so the corner pixel stays
            // transparent.
            EXPECT_EQ(AlphaOf(picture.GetPixel(0, 0)), 0) << "kept in proportion: the sides stay clear";
        }
    }
    // The lookup wants the bare name; with the extension it finds nothing.
    EXPECT_NE(OwnPictureSvg("logo"), nullptr);
    EXPECT_EQ(OwnPictureSvg("logo.svg"), nullptr);
}

TEST(vxPictures, ATintRecoloursWhatIsDrawnAndKeepsItsShape) {
    fmxtest::InitGui();
    TBitmap plain, tinted;
    ASSERT_TRUE(DrawPicture({u"mic", u"audio-input-microphone-symbolic", nullptr, 0}, 16, 16, 2, plain));
    ASSERT_TRUE(DrawPicture({u"mic", u"audio-input-microphone-symbolic", nullptr, 0xFFC62828}, 16, 16, 2, tinted));
    int drawn = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Equal alpha at every pixel, the soft edges included, is what proves the shape
            // unchanged; the colour is compared only where the pixel is fully opaque.
            ASSERT_EQ(AlphaOf(plain.GetPixel(x, y)), AlphaOf(tinted.GetPixel(x, y)));
            if (AlphaOf(tinted.GetPixel(x, y)) == 255) {
                ++drawn;
                EXPECT_EQ(tinted.GetPixel(x, y), 0xFFC62828u);
            }
        }
    // Without this an empty picture would pass, as the colour check would never run.
    EXPECT_GT(drawn, 50);
}

TEST(vxPictures, AContactWithoutPictureGetsItsInitialsOnTheColourOfItsName) {
    fmxtest::InitGui();
    // Covers repeated and leading spaces, an accented capital, an apostrophe that splits a word, a
    // digit as initial, a name with nothing before its "@", and an emoji that is skipped.
    const std::pair<const char16_t*, const char16_t*> initials[] = {
        {u"Ada King", u"AK"},        {u"ada  lovelace king", u"AK"}, {u"bob@local", u"B"}, {u"  élodie durand ", u"ÉD"},
        {u"O'Brien", u"OB"},         {u"3 Musketeers", u"3M"},       {u"", u"?"},          {u"@@@", u"?"},
        {u"\U0001F600 Smile", u"S"},
    };
    for (const auto& [name, expected] : initials)
        EXPECT_EQ(UTF8Encode(NameInitials(name)), UTF8Encode(expected)) << UTF8Encode(name);

    EXPECT_EQ(NameColor(u"alice@local"), NameColor(u"alice@local"));
    // Different names may share a palette colour, so only two of the four have to differ from the
    // first.
    int distinct = 0;
    for (const char16_t* n : {u"bob@local", u"carol@local", u"dave@local", u"erin@local"})
        distinct += NameColor(n) != NameColor(u"alice@local");
    EXPECT_GE(distinct, 2) << "names spread over the palette";

    for (const float scale : {1.0f, 2.0f}) {
        TBitmap picture;
        DrawNamePicture(u"Ada King", 40, scale, picture);
        const int n = int(40 * scale);
        ASSERT_EQ(picture.GetWidth(), n);
        EXPECT_EQ(AlphaOf(picture.GetPixel(0, 0)), 0) << "a disc, the corners clear";
        // This point lies inside the disc but above the letters: for n 40 it is (20, 4), while the
        // 16-pixel text is centred around row 20.
        EXPECT_EQ(picture.GetPixel(n / 2, n / 10), NameColor(u"Ada King"));
        int white = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                white += picture.GetPixel(x, y) == 0xFFFFFFFFu;
        // Counts pure white only, so blended letter edges don't help; n 40 needs more than 32 such
        // pixels, n 80 more than 128.
        EXPECT_GT(white, n * n / 50) << "the letters";
    }
}

} // namespace
