// Painting of the laid-out box tree and loading of the images of img elements: from data addresses, from
// the host, from the web (in the background) and from local files when the host allows them.
#pragma once

#include <functional>

#include "controls/html/FMX.vxHtmlViewer.Container.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

// A data address or a file larger than this is not read.
constexpr size_t cMaxHtmlImageBytes = 16 * 1024 * 1024;

// The image of a data address whose header names an image type and base64; nil otherwise.
IvxHtmlImagePtr DecodeDataUri(const String& ASrc);

// Where a background image of the size stands in the area, by the words and zeros of its position text:
// left, right or centred; top, bottom or centred; whole pixels.
TPointF BackgroundImagePosition(const String& AText, const TRectF& ARect, float AWidth, float AHeight);

// The two built-in icons, drawn on first use and kept for the life of the process.
const TBitmap& BrokenImageIcon();  // 14 x 14
const TBitmap& LoadingImageIcon(); // 12 x 13

// Loads one image; every load ends with exactly one call of the completion, except when a host that took
// the request never answers.
class TvxImageLoadHandler {
  public:
    using TvxImageLoadCompleteEvent = std::function<void(IvxHtmlImagePtr AImage, const TRect& ARect)>;
    TvxImageLoadHandler(TvxHtmlContainer* AHtmlContainer, TvxImageLoadCompleteEvent AOnLoadComplete);
    ~TvxImageLoadHandler();
    TvxImageLoadHandler(const TvxImageLoadHandler&) = delete;
    TvxImageLoadHandler& operator=(const TvxImageLoadHandler&) = delete;

    void LoadImage(const String& ASrc, const TvxSimpleCIStringDictionary& AAttributes = {});
    IvxHtmlImagePtr GetImage() const { return FImage; }
    TRect GetRectangle() const { return FImageRectangle; }

  private:
    void HostImageLoaded(const String& APath, IvxHtmlImagePtr AImage, const TRect& AImageRectangle);
    void LoadFromPath(const String& APath);
    void LoadFromUrl(const String& AUrl);
    void LoadFromFile(const String& AFileName);
    void LoadFromDataUri(const String& ASrc);
    void LoadComplete();

    TvxHtmlContainer* FHtmlContainer;
    TvxImageLoadCompleteEvent FOnLoadComplete;
    IvxHtmlImagePtr FImage;
    TRect FImageRectangle;
    // A host's late answer after the loader is gone is dropped.
    std::shared_ptr<TvxImageLoadHandler*> FSelf;
};
