// The conference client's image list: the status-bar, notification, device, zoom, lock and logo pictures
// the windows take by name, each drawn at scale 1 and 2 from the icon theme or our own SVG drawings once,
// when the list is first used.
#pragma once

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameImageList : public TFrame {
  public:
    explicit TFrameImageList(TComponent* AOwner = nullptr);

    // The image of that name, or null.
    TImage* FindImage(const String& lName) const;
    // Its picture, or null for an unknown name.
    const TBitmap* GetBitmap(const String& lName) const;
    // Its pictures at scale 1 and 2, or null.
    const TFixedMultiResBitmap* GetMultiResBitmap(const String& lName) const;
    // Copies the named pictures (both scales) into an image control; false for an unknown name.
    bool AssignTo(const String& lName, TImage& lImage) const;
};

// The one image list of the process, made on first use (main thread only).
TFrameImageList* GetFrameImageList();
