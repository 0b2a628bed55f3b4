// The contact-list program's own image list: the missing and offline pictures, the unread-message mark, the
// notification pictures and the tray pictures, taken by the windows by name. Drawn from the icon theme at
// both scales once, when the list is first used; never shown. Main thread only.
#pragma once

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameImageList : public TFrame {
  public:
    explicit TFrameImageList(TComponent* AOwner = nullptr);

    // The image of that name, or null.
    TImage* FindImage(const String& lName) const;
    // Its picture at scale 1, or null for an unknown name.
    const TBitmap* GetBitmap(const String& lName) const;

    // The tray pictures of the desktop's status area.
    const TBitmap& GetTaskTrayIconAway() const { return ImageTaskTrayAway->GetBitmap(); }
    const TBitmap& GetTaskTrayIconBusy() const { return ImageTaskTrayBusy->GetBitmap(); }
    const TBitmap& GetTaskTrayIconLogin() const { return ImageTaskTrayLogin->GetBitmap(); }
    const TBitmap& GetTaskTrayIconOffline() const { return ImageTaskTrayOffline->GetBitmap(); }
    const TBitmap& GetTaskTrayIconOnline() const { return ImageTaskTrayOnline->GetBitmap(); }
    const TBitmap& GetTaskTrayIconReceived() const { return ImageTaskTrayReceived->GetBitmap(); }

    TImage* ImageNoPicture = nullptr;
    TImage* ImagePictureOffline = nullptr;
    TImage* ImageMessageUnread = nullptr;
    TImage* ImageNotificationAddContact = nullptr;
    TImage* ImageNotificationFile = nullptr;
    TImage* ImageNotificationMeeting = nullptr;
    TImage* ImageTaskTrayAway = nullptr;
    TImage* ImageTaskTrayBusy = nullptr;
    TImage* ImageTaskTrayLogin = nullptr;
    TImage* ImageTaskTrayOffline = nullptr;
    TImage* ImageTaskTrayOnline = nullptr;
    TImage* ImageTaskTrayReceived = nullptr;
    // The same in one colour, as a menu bar's status items want them.
    TImage* ImageTaskTrayAwayMac = nullptr;
    TImage* ImageTaskTrayBusyMac = nullptr;
    TImage* ImageTaskTrayLoginMac = nullptr;
    TImage* ImageTaskTrayOfflineMac = nullptr;
    TImage* ImageTaskTrayOnlineMac = nullptr;
    TImage* ImageTaskTrayReceivedMac = nullptr;
};

// The one image list of the program, made on first use (main thread only).
TFrameImageList* GetFrameImageList();
