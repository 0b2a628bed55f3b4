// The pictures both programs share: presence icons, contact pictures, the storage browser's folder icons,
// the custom-mode picture and the About window's logos, from the icon theme and our own drawings at both
// scales, once, when the list is first used.
#pragma once

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameSharedImageList : public TFrame {
  public:
    explicit TFrameSharedImageList(TComponent* AOwner = nullptr);

    // The image of that name, or null.
    TImage* FindImage(const String& lName) const;
    // Its picture at scale 1, or null for an unknown name.
    const TBitmap* GetBitmap(const String& lName) const;
    // Copies the named pictures (both scales) into an image control; false for an unknown name.
    bool AssignTo(const String& lName, TImage& lImage) const;

    TImage* ImageOnline = nullptr;
    TImage* ImageAway = nullptr;
    TImage* ImageOffline = nullptr;
    TImage* ImageBusy = nullptr;
    TImage* ImageUnknown = nullptr;
    TImage* ImageNoPicture = nullptr;
    TImage* ImagePictureOffline = nullptr;
    TImage* ImageCloudStorageFolder = nullptr;
    TImage* ImageCloudStorageMeetings = nullptr;
    TImage* ImageCloudStorageMyFiles = nullptr;
    TImage* ImageMeetingCustomMode = nullptr;
    TLayout* PanelQVLogo = nullptr;
    TImage* ImageAboutLogoAECM = nullptr;
    TImage* ImageAboutLogoOriginal = nullptr;
};

// The one shared image list of the process, made on first use (main thread only).
TFrameSharedImageList* GetFrameSharedImageList();
