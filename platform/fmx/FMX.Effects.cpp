// Effects: they work on the picture of the subtree, in pixels.
#include "platform/fmx/FMX.Effects.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/fmx/FMX.QtInterop.h"

namespace {

// The widest blur, in device-independent pixels, at Softness 1.
constexpr float cMaxShadowBlur = 20;

// Values outside 0 to 1 count as the nearer end; the default Softness of 0.3 gives 6.
float BlurRadius(float ASoftness) {
    return std::clamp(ASoftness, 0.0f, 1.0f) * cMaxShadowBlur;
}

// Three box blurs approximate a Gaussian; runs on one 8-bit channel.
void BoxBlur(std::vector<uint8_t>& a, int w, int h, int r) {
    // Radius 0 leaves the channel as it is. Width and height must be at least 1, because the
    // clamps below need a last column and row; ApplyEffect checks this before it calls.
    if (r <= 0) return;
    // Rows are blurred from a into tmp and columns from tmp back into a, so a sum never reads a
    // value already blurred in the same direction.
    std::vector<uint8_t> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            // Sums the window around the first pixel, with the edge pixel standing in for those
            // outside. With r = 2 that is columns 0, 0, 0, 1 and 2.
            int sum = 0;
            const uint8_t* row = &a[size_t(y) * size_t(w)];
            for (int x = -r; x <= r; ++x)
                sum += row[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[size_t(y) * size_t(w) + size_t(x)] = uint8_t(sum / (2 * r + 1));
                // Slides the window one pixel on by adding the one that enters and taking off the
                // one that leaves, so the cost per pixel does not grow with the radius.
                sum += row[std::min(x + r + 1, w - 1)] - row[std::max(x - r, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -r; y <= r; ++y)
                sum += tmp[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(x)];
            for (int y = 0; y < h; ++y) {
                a[size_t(y) * size_t(w) + size_t(x)] = uint8_t(sum / (2 * r + 1));
                sum += tmp[size_t(std::min(y + r + 1, h - 1)) * size_t(w) + size_t(x)] -
                       tmp[size_t(std::max(y - r, 0)) * size_t(w) + size_t(x)];
            }
        }
    }
}

// The source rectangle for DrawBitmap counts the bitmap's own pixels, whatever its scale.
TRectF PixelRect(const TBitmap& b) {
    return TRectF(0, 0, float(b.GetWidth()), float(b.GetHeight()));
}

} // namespace

// Grows the rectangle equally on all sides, so it holds for every Direction and for a negative
// Distance. With the defaults it grows by 3 + 6 * 2 + 1 = 16.
TRectF TShadowEffect::GetEffectRect(const TRectF& ALocalRect) const {
    const float reach = std::abs(Distance) + BlurRadius(Softness) * 2 + 1;
    return TRectF(ALocalRect.Left - reach, ALocalRect.Top - reach, ALocalRect.Right + reach, ALocalRect.Bottom + reach);
}

void TShadowEffect::ApplyEffect(TCanvas& ACanvas, const TBitmap& APicture, const TRectF& APictureRect,
                                const TRectF& ALocalRect, float AOpacity) {
    const QImage& src = BitmapImage(APicture);
    const int w = src.width(), h = src.height();
    // An empty picture has no shape to blur, and BoxBlur could not take it.
    if (w > 0 && h > 0) {
        std::vector<uint8_t> alpha(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
            for (int x = 0; x < w; ++x)
                alpha[size_t(y) * size_t(w) + size_t(x)] = uint8_t(qAlpha(line[x]));
        }
        const float scale = APicture.GetBitmapScale();
        // The picture is in device pixels, so the radius is scaled, then shared among the three
        // passes. Softness 0.3 at scale 2 gives 6 * 2 / 3 = 4 for each pass.
        BoxBlur(alpha, w, h, int(std::lround(BlurRadius(Softness) * scale / 3)));
        TBitmap shadow(w, h);
        shadow.SetBitmapScale(scale);
        QImage& dst = BitmapImage(shadow);
        const QColor c = ToQColor(ShadowColor);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(dst.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // The shadow colour's own alpha weakens the shape: 128 of 255 on a half covered
                // pixel of 128 leaves 64.
                const int a = alpha[size_t(y) * size_t(w) + size_t(x)] * c.alpha() / 255;
                // Premultiplied or not, the shadow's channels follow its alpha.
                line[x] = dst.format() == QImage::Format_ARGB32_Premultiplied
                              ? qRgba(c.red() * a / 255, c.green() * a / 255, c.blue() * a / 255, a)
                              : qRgba(c.red(), c.green(), c.blue(), a);
            }
        }
        // The canvas's y axis points down, so the plain sine and cosine turn clockwise and 90
        // moves the shadow straight down.
        const float rad = Direction * std::numbers::pi_v<float> / 180;
        TRectF at = APictureRect;
        at = at.Offset(Distance * std::cos(rad), Distance * std::sin(rad));
        ACanvas.DrawBitmap(shadow, PixelRect(shadow), at, AOpacity * std::clamp(Opacity, 0.0f, 1.0f));
    }
    // Drawn last so that the picture covers its shadow. Opacity weakens the shadow alone, AOpacity
    // both.
    ACanvas.DrawBitmap(APicture, PixelRect(APicture), APictureRect, AOpacity);
}

void TColorKeyEffect::ApplyEffect(TCanvas& ACanvas, const TBitmap& APicture, const TRectF& APictureRect,
                                  const TRectF& ALocalRect, float AOpacity) {
    TBitmap keyed(APicture);
    QImage& img = BitmapImage(keyed);
    // Without premultiplied alpha the channels hold the real colour, so a half transparent pixel
    // is compared with the key like an opaque one.
    img = img.convertToFormat(QImage::Format_ARGB32);
    // Tolerance 0 asks for the exact colour, and 0.2 allows a distance of 51 in each channel.
    const int limit = int(std::lround(std::clamp(Tolerance, 0.0f, 1.0f) * 255));
    const int kr = int((ColorKey >> 16) & 0xFF), kg = int((ColorKey >> 8) & 0xFF), kb = int(ColorKey & 0xFF);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = line[x];
            // The channel that is furthest off decides: against a black key, (10, 40, 5) has
            // distance 40. The key's alpha plays no part.
            const int d = std::max({std::abs(qRed(p) - kr), std::abs(qGreen(p) - kg), std::abs(qBlue(p) - kb)});
            if (qAlpha(p) > 0 && d <= limit) line[x] = 0;
        }
    }
    ACanvas.DrawBitmap(keyed, PixelRect(keyed), APictureRect, AOpacity);
}

// The value is limited before it is compared, so setting 120 when Progress is already 100 reports
// no change.
void TCircleTransitionEffect::SetProgress(float v) {
    v = std::clamp(v, 0.0f, 100.0f);
    if (v == FProgress) return;
    FProgress = v;
    EffectChanged();
}

void TCircleTransitionEffect::SetCircleSize(float v) {
    v = std::max(v, 0.0f);
    if (v == FCircleSize) return;
    FCircleSize = v;
    EffectChanged();
}

void TCircleTransitionEffect::SetFuzzyAmount(float v) {
    v = std::max(v, 0.0f);
    if (v == FFuzzyAmount) return;
    FFuzzyAmount = v;
    EffectChanged();
}

void TCircleTransitionEffect::SetCenter(const TPointF& v) {
    if (v == FCenter) return;
    FCenter = v;
    EffectChanged();
}

// Bitmaps are not compared, so each call reports a change, even with the same picture.
void TCircleTransitionEffect::SetTarget(const TBitmap& v) {
    FTarget = v;
    EffectChanged();
}

void TCircleTransitionEffect::ApplyEffect(TCanvas& ACanvas, const TBitmap& APicture, const TRectF& APictureRect,
                                          const TRectF&, float AOpacity) {
    const QImage& input = BitmapImage(APicture);
    const int w = input.width(), h = input.height();
    // Also keeps the divisions by width and height below from dividing by zero.
    if (w <= 0 || h <= 0) return;
    QImage source = input.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage target(w, h, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    // Without a target the circle opens onto full transparency.
    if (!FTarget.IsEmpty())
        target = BitmapImage(FTarget)
                     .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // In units of the picture's sides, as a shader's texture coordinates: the radius grows from just
    // inside nothing to the circle's full size plus the soft edge, so that 0 and 100 show one side only.
    const float fuzzy = std::max(FFuzzyAmount, 1e-4f);
    // With the default sizes of 0.25 and 0.1 the radius runs from -0.1 to 0.35 and is 0.125, half
    // the circle's size, at Progress 50.
    const float radius = -fuzzy + FProgress / 100 * (FCircleSize + 2 * fuzzy);
    const float cx = FCenter.X / float(w), cy = FCenter.Y / float(h);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        const auto* to = reinterpret_cast<const QRgb*>(target.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Measured from the pixel's middle. Both axes are fractions of their own side, so the
        // circle becomes an ellipse on a picture that is not square.
        const float v = (float(y) + 0.5f) / float(h) - cy;
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / float(w) - cx;
            // 0 inside the circle (the target), 1 outside (the picture).
            const float p = std::clamp((std::sqrt(u * u + v * v) - radius + fuzzy) / (2 * fuzzy), 0.0f, 1.0f);
            // Weights the picture by p and the target by the rest. Both are premultiplied, so the
            // channels can be mixed directly without colour from transparent pixels showing at the
            // edge.
            const auto mix = [p](int a, int b) { return int(std::lround(float(b) * (1 - p) + float(a) * p)); };
            const QRgb a = from[x], b = to[x];
            line[x] = qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b)),
                            mix(qAlpha(a), qAlpha(b)));
        }
    }
    TBitmap result(w, h);
    result.SetBitmapScale(APicture.GetBitmapScale());
    BitmapImage(result) = std::move(out);
    ACanvas.DrawBitmap(result, PixelRect(result), APictureRect, AOpacity);
}
