/*
 * Draws an animation strip and a mark with a name beside it, each into a new bitmap. Both
 * functions clear to transparent, draw between BeginScene and EndScene, and return the bitmap; if
 * the scene can't begin, the caller gets it still transparent. No state is kept between calls.
 */
#include "contacts/views/LQ.Pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr TAlphaColor cProductColor = 0xFF00A8C1;
constexpr TAlphaColor cTrackColor = 0xFFD8EEF2;
// The lit part of the ring, in dots out of cDots.
constexpr int cDots = 12;

} // namespace

TBitmap LQConnectingStrip(int lScale) {
    const int size = cConnectingFrameSize * lScale;
    // Eight per row; the division must stay exact, or the last frames would fall below the strip.
    const int perRow = cConnectingFrames / cConnectingRows;
    TBitmap strip(size * perRow, size * cConnectingRows);
    strip.Clear(TAlphaColors::Null);
    TCanvas& c = strip.Canvas();
    if (!c.BeginScene()) return strip;
    const float radius = float(size) * 0.36f, dot = float(size) * 0.06f;
    for (int frame = 0; frame < cConnectingFrames; ++frame) {
        // Frames fill row by row: at scale 1, frame 13 is in column 5, row 1, centred at (550,
        // 150).
        const float cx = float((frame % perRow) * size) + float(size) / 2;
        const float cy = float((frame / perRow) * size) + float(size) / 2;
        // The head goes once round in the loop; the dots behind it fade.
        const float head = float(frame) / float(cConnectingFrames) * float(cDots);
        for (int i = 0; i < cDots; ++i) {
            const float angle = float(i) / float(cDots) * 2 * std::numbers::pi_v<float>;
            const float x = cx + radius * std::sin(angle), y = cy - radius * std::cos(angle);
            float behind = head - float(i);
            // Wraps round the ring: in frame 10 the head is at 3, so dot 11 is 4 behind, not -8,
            // and a third lit.
            if (behind < 0) behind += float(cDots);
            const float lit = std::max(0.0f, 1 - behind / (float(cDots) / 2));
            c.Fill.Kind = TBrushKind::Solid;
            c.Fill.Color = cTrackColor;
            c.FillEllipse(TRectF(x - dot, y - dot, x + dot, y + dot), 1);
            c.Fill.Color = cProductColor;
            if (lit > 0) c.FillEllipse(TRectF(x - dot, y - dot, x + dot, y + dot), lit);
        }
    }
    c.EndScene();
    strip.SetBitmapScale(float(lScale));
    return strip;
}

TBitmap LQProductPicture(int lWidth, int lHeight) {
    TBitmap picture(lWidth, lHeight);
    picture.Clear(TAlphaColors::Null);
    TCanvas& c = picture.Canvas();
    if (!c.BeginScene()) return picture;
    const float h = float(lHeight), w = float(lWidth);
    const float mark = h * 0.7f, top = (h - mark) / 2, gap = h * 0.15f;
    const String name = u"Quorvane";
    // The font is set before TextWidth measures the name; if the pair is too wide, left stops at
    // 0.
    c.Font.Size = h * 0.45f;
    c.Font.Style = TFontStyles{fsBold};
    // The mark and the name together, centred.
    const float left = std::max(0.0f, (w - mark - gap - c.TextWidth(name)) / 2);
    c.Fill.Kind = TBrushKind::Solid;
    c.Fill.Color = cProductColor;
    c.FillEllipse(TRectF(left, top, left + mark, top + mark), 1);
    // An opaque white disc over the middle leaves the mark a ring.
    c.Fill.Color = TAlphaColors::White;
    c.FillEllipse(TRectF(left + mark * 0.3f, top + mark * 0.3f, left + mark * 0.7f, top + mark * 0.7f), 1);
    c.Fill.Color = cProductColor;
    c.FillText(TRectF(left + mark + gap, 0, w, h), name, false, 1, {}, TTextAlign::Leading, TTextAlign::Center);
    c.EndScene();
    return picture;
}
