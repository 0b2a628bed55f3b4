// The raw 32-bit picture the client passes around (bytes B, G, R, A, rows top-down), with the 40-byte
// bitmap header that describes it for the platform's bitmap calls, and the free routines around it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TStream;

enum class TMapAccess { Read, Write, ReadWrite };

struct TBitmapData {
    uint8_t* Data = nullptr;
    int Pitch = 0;
    int Width = 0;
    int Height = 0;
};

enum class TvxTransformMode { tmNone, tmFastGrayscale, tmFastLightGrayscale, tmBlendWithWhite };

class TvxBitmap : public TObject {
  public:
    static constexpr int cHeaderSize = 40;
    static constexpr int cInfoSize = 44; // header plus one colour entry that stays zero

    TvxBitmap() = default;
    TvxBitmap(int lWidth, int lHeight);
    TvxBitmap(const TvxBitmap&) = delete;
    TvxBitmap& operator=(const TvxBitmap&) = delete;
    ~TvxBitmap() override { FreeBitmap(); }

    // Raises EvxBitmapError on a stream that is corrupt or shorter than its header says.
    static TvxBitmap* CreateFromByteArray(const TBytes& lData);
    TBytes ToByteArray();
    // Decodes the image file that starts at the stream's position (BMP, PNG, JPEG and the other formats the
    // toolkit reads) into a new bitmap the caller owns; raises EvxBitmapError when it cannot. It decodes through
    // the toolkit, so it is part of the desktop library (common/desktop/vxBitmap.Desktop.cpp).
    static TvxBitmap* CreateFromStream(TStream& lStream);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int RealHeight() const { return FHeight; }
    int BitCount() const { return 32; }
    // The header height exactly as the creator gave it: negative for a top-down header.
    int HeaderHeight() const { return FInfo.empty() ? 0 : HeaderField(8); }
    const uint8_t* BitmapInfo() const { return FInfo.empty() ? nullptr : FInfo.data(); }
    int BitmapLength() const { return FBitmapLength; }

    bool Map(TMapAccess Access, TBitmapData& Data);
    void Unmap(TBitmapData& Data) { Data.Data = nullptr; }

    void Assign(const TvxBitmap& lSource);
    void Assign(const TBytes& lRawData, int lWidth, int lHeight);
    void CopyAndMakeOpaque(const void* lSource, bool lFlipVertical, int lStride);
    void CopyAndSwapRB(const void* lSource);
    void CopyAndShiftMostBytetoBottomByte(const void* lSource, bool lFlipVertical);

    void MakeOpaque();
    void SwapRB();
    void SwapRBAndMakeOpaque();
    void FlipVertical();
    void Clear();
    void Transform(TvxTransformMode lMode);
    uint32_t FastAverage();
    // Keeps one field of an interlaced picture and rebuilds the other's lines from their neighbours: rows 1, 3,
    // 5, ... from the top, or every second row counted from the bottom when the bottom field came first.
    void Deinterlace(bool lBottomFieldFirst);

    bool StretchBlt(int lDstX, int lDstY, int lDstW, int lDstH, const TvxBitmap* lSrc, int lSrcX, int lSrcY, int lSrcW,
                    int lSrcH);
    // lClip (in this bitmap, when given): only the destination's pixels inside it are written, each as the whole
    // stretch would write it.
    bool StretchBlt(int lDstX, int lDstY, int lDstW, int lDstH, const TBytes& lSrcRawBitmap, int lBitmapWidth,
                    int lBitmapHeight, int lSrcX, int lSrcY, int lSrcW, int lSrcH, const TRect* lClip = nullptr);

  private:
    void AllocateBitmap(int lWidth, int lHeight);
    void FreeBitmap();
    int HeaderField(int lOffset) const;

    TBytes FInfo;   // empty while the bitmap is empty
    TBytes FPixels; // Width x abs(Height) pixels
    int FWidth = 0;
    int FHeight = 0;
    int FBitmapLength = 0;
};

// Work on a picture while its owner keeps it steady.
using TBitmapProc = std::function<void(TvxBitmap& lBitmap)>;

VX_DECLARE_EXCEPTION(EvxBitmapError, Exception);

bool StretchRawBitmap(void* Dst, int DstWidth, int DstHeight, const TRect& DstRect, const void* Src, int SrcWidth,
                      int SrcHeight, const TRect& SrcRect, int BitCount);

TPoint GetPointToWorldCoordinates(TPoint Point, int Width, int Height);
TPoint GetWorldCoordinatesToPoint(TPoint Point, int Width, int Height);
TRect GetRectToWorldCoordinates(const TRect& Rect, int Width, int Height);
TRect GetWorldCoordinatesToRect(const TRect& Rect, int Width, int Height);
int ColorDistance(uint32_t A, uint32_t B);
void MakePixelsOpaque(void* Data, int Pitch, int Width, int Rows);
void CopyPixelsOpaque(const void* Src, void* Dst, int SrcPitch, int DstPitch, int Width, int Rows);
