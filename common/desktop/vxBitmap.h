// The bitmap wrapper the media code hands around: a toolkit bitmap with 32-bit pixel access.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/fmx/FMX.Graphics.h"

class TvxBitmap : public TObject {
  public:
    struct TMapData {
        const uint8_t* Data = nullptr; // the top row; rows of 32-bit BGRA pixels
        int32_t Pitch = 0;
        int32_t Width = 0;
        int32_t Height = 0;
    };

    TvxBitmap();
    explicit TvxBitmap(std::unique_ptr<TBitmap> lBitmap);
    ~TvxBitmap() override;
    // Decodes the image file starting at the stream's position; raises when it cannot.
    static std::unique_ptr<TvxBitmap> CreateFromStream(TStream& lStream);

    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Read access; false (empty data) when there are no pixels.
    bool Map(TMapData& lData);
    void Unmap(TMapData& lData);

    std::unique_ptr<TBitmap> FWrappedBitmap; // may be null

  private:
    std::vector<uint8_t> FMapped;
};
