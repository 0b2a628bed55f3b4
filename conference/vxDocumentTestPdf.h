// For the document tests: real PDF files made with mutool from page descriptions.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/vxBitmap.h"
#include "platform/rtl/SysUtils.h"
#include "testing/TestSupport.h"

namespace vxtest {

// An A4 page in portrait with a red square in its top-left corner, and one in landscape with a blue one
// (PDF space has its origin at the bottom left).
inline const std::string cPortraitPage = "%%MediaBox 0 0 595 842\n1 0 0 rg 0 742 100 100 re f\n";
inline const std::string cLandscapePage = "%%MediaBox 0 0 842 595\n0 0 1 rg 0 495 100 100 re f\n";

// The bytes of a PDF of those page descriptions (mutool create's format), made in lDir.
inline TBytes MakePdf(const TempDir& lDir, const std::vector<std::string>& lPages,
                      const std::string& lName = "made.pdf") {
    std::vector<std::string> args = {"mutool", "create", "-o", lDir.File(lName)};
    for (size_t i = 0; i < lPages.size(); ++i) {
        const std::string file = lDir.File(lName + ".page" + std::to_string(i) + ".txt");
        std::ofstream(file) << lPages[i];
        args.push_back(file);
    }
    std::string output;
    EXPECT_EQ(RunCommand(args, &output), 0) << output;
    const std::string raw = ReadFileBytes(lDir.File(lName));
    return TBytes(raw.begin(), raw.end());
}

struct TPixel {
    uint8_t B, G, R, A;
    bool operator==(const TPixel&) const = default;
};
inline constexpr TPixel cWhite{255, 255, 255, 255}, cRed{0, 0, 255, 255}, cBlue{255, 0, 0, 255}, cGreen{0, 255, 0, 255};

inline std::ostream& operator<<(std::ostream& o, const TPixel& p) {
    return o << "BGRA(" << int(p.B) << "," << int(p.G) << "," << int(p.R) << "," << int(p.A) << ")";
}

inline TPixel PixelAt(TvxBitmap& lBitmap, int lX, int lY) {
    TBitmapData d;
    if (!lBitmap.Map(TMapAccess::Read, d)) return TPixel{};
    const uint8_t* p = d.Data + size_t(lY) * d.Pitch + size_t(lX) * 4;
    const TPixel pixel{p[0], p[1], p[2], p[3]};
    lBitmap.Unmap(d);
    return pixel;
}

} // namespace vxtest
