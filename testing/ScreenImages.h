// Synthetic screen content for the bitmap codec's tests and benchmarks: 32-bit 0xAARRGGBB pixels, rows packed.
#pragma once

#include <cstdint>
#include <vector>

namespace vxtest {

struct TScreenImage {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t& At(int x, int y) { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// A small deterministic generator, so every run codes the same pixels.
struct TLcg {
    uint32_t State;
    explicit TLcg(uint32_t lSeed) : State(lSeed) {}
    uint32_t Next() {
        State = State * 1664525u + 1013904223u;
        return State >> 8;
    }
};

inline void FillRect(TScreenImage& img, int x0, int y0, int w, int h, uint32_t c) {
    for (int y = y0; y < y0 + h && y < img.Height; ++y)
        for (int x = x0; x < x0 + w && x < img.Width; ++x)
            img.At(x, y) = c;
}

// Lines of "glyphs": 1-pixel strokes in a 6 x 11 cell, dark on light, with a few coloured words.
inline void DrawText(TScreenImage& img, int x0, int y0, int x1, int y1, TLcg& rnd) {
    for (int y = y0; y + 11 < y1; y += 15)
        for (int x = x0; x + 6 < x1; x += 7) {
            if (rnd.Next() % 9 == 0) continue; // word gap
            const uint32_t ink = rnd.Next() % 13 == 0 ? 0xFF1A56C8u : 0xFF202020u;
            const uint32_t strokes = rnd.Next();
            for (int s = 0; s < 6; ++s) {
                if (!(strokes >> s & 1)) continue;
                if (s < 3)
                    FillRect(img, x + (s * 2), y + 2, 1, 8, ink); // vertical stem
                else
                    FillRect(img, x, y + 2 + (s - 3) * 4, 5, 1, ink); // bar
            }
        }
}

// A window-manager-like desktop: title bars, tool bars, panels with borders, buttons and text.
inline TScreenImage MakeUIScreen(int w, int h, uint32_t lSeed = 1) {
    TScreenImage img{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFF3C6E91u)};
    TLcg rnd(lSeed);
    FillRect(img, 0, 0, w, 28, 0xFFE8E8E8u);
    for (int x = 8; x + 60 < w; x += 70)
        FillRect(img, x, 6, 60, 16, 0xFFD0D0D0u);
    const int windows[3][4] = {{40, 60, w / 2, h / 2}, {w / 3, h / 4, w / 2, h * 2 / 3}, {60, h / 2, w / 3, h / 3}};
    for (const auto& win : windows) {
        const int x = win[0], y = win[1], ww = win[2], wh = win[3];
        FillRect(img, x - 1, y - 1, ww + 2, wh + 2, 0xFF808080u);
        FillRect(img, x, y, ww, 24, 0xFF2B5797u);
        FillRect(img, x, y + 24, ww, wh - 24, 0xFFFFFFFFu);
        FillRect(img, x, y + 24, ww, 22, 0xFFF3F3F3u);
        for (int bx = x + 4; bx + 40 < x + ww; bx += 48)
            FillRect(img, bx, y + 27, 40, 16, 0xFFDDDDDDu);
        FillRect(img, x, y + 46, 160, wh - 46, 0xFFF7F7F7u);
        DrawText(img, x + 4, y + 50, x + 156, y + wh, rnd);
        DrawText(img, x + 168, y + 50, x + ww - 4, y + wh, rnd);
    }
    return img;
}

// A dense page of text, as in a terminal or an editor.
inline TScreenImage MakeTextScreen(int w, int h, uint32_t lSeed = 2) {
    TScreenImage img{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, 0xFFFDFDFDu)};
    TLcg rnd(lSeed);
    DrawText(img, 4, 4, w - 4, h - 4, rnd);
    return img;
}

// Photographic content: smooth colour fields with fine texture and noise, so nearly every block has many colours.
inline TScreenImage MakePhotoScreen(int w, int h, uint32_t lSeed = 3) {
    TScreenImage img{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    TLcg rnd(lSeed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = static_cast<int>(rnd.Next() % 9) - 4;
            const int tex = ((x * 7 + y * 3) % 23) - 11;
            auto ch = [&](int v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            const int r = 40 + 170 * x / w + n + tex / 2, g = 60 + 120 * y / h + n,
                      b = 200 - 150 * (x + y) / (w + h) + n;
            img.At(x, y) = 0xFF000000u | ch(r) << 16 | ch(g) << 8 | ch(b);
        }
    return img;
}

} // namespace vxtest
