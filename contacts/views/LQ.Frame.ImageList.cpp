/*
 * Builds a hidden frame holding one named image for each row of a constant table, and hands those
 * images out by field or by name. The constructor walks the table, creating each image as a child
 * of the frame and storing its pointer in the matching field. Lookups by name search the frame's
 * children instead of the table. One shared frame is created on the first request and reused
 * afterwards.
 */
#include "contacts/views/LQ.Frame.ImageList.h"

#include <iterator>
#include <memory>

#include "controls/FMX.vxIcon.h"
#include "controls/FMX.vxPictures.h"

namespace {

// Size is a single edge length: AddImage passes it as both width and height, so each picture is
// requested square.
struct TImageRow {
    TvxPictureSource Source;
    int Size;
};

constexpr int cTraySize = TvxIcon::cIconSize;
// The tray's colours: the product's for signed out, then the states'; the one-colour variants in black.
constexpr TAlphaColor cLogin = 0xFF00A8C1, cOnline = 0xFF3CB043, cBusy = 0xFFE03C31, cAway = 0xFFF2B705,
                      cOffline = 0xFF9A9A9A, cReceived = 0xFFFB8C00, cUnread = 0xFF1E90FF, cMono = 0xFF000000,
                      cNoPicture = 0xFF90A4AE, cPictureOffline = 0xFFCFD8DC;

// In the order the list holds them, the tray's one-colour variants last. The states differ by the theme's
// shapes (a tick, a minus, a clock, a hollow ring), not by their colours alone.
const TImageRow cImages[] = {
    {{u"ImageNoPicture", u"avatar-default-symbolic", nullptr, cNoPicture}, 100},
    {{u"ImagePictureOffline", u"avatar-default-symbolic", nullptr, cPictureOffline}, 100},
    {{u"ImageMessageUnread", u"mail-unread-symbolic", nullptr, cUnread}, 10},
    {{u"ImageNotificationAddContact", u"contact-new-symbolic", nullptr, cOnline}, 24},
    {{u"ImageNotificationFile", u"mail-attachment-symbolic", nullptr, cReceived}, 24},
    {{u"ImageNotificationMeeting", u"camera-web-symbolic", nullptr, cLogin}, 24},
    {{u"ImageTaskTrayAway", u"user-away-symbolic", nullptr, cAway}, cTraySize},
    {{u"ImageTaskTrayBusy", u"user-busy-symbolic", nullptr, cBusy}, cTraySize},
    {{u"ImageTaskTrayLogin", u"user-status-pending-symbolic", nullptr, cLogin}, cTraySize},
    {{u"ImageTaskTrayOffline", u"user-offline-symbolic", nullptr, cOffline}, cTraySize},
    {{u"ImageTaskTrayOnline", u"user-available-symbolic", nullptr, cOnline}, cTraySize},
    {{u"ImageTaskTrayReceived", u"mail-unread-symbolic", nullptr, cReceived}, cTraySize},
    {{u"ImageTaskTrayAwayMac", u"user-away-symbolic", nullptr, cMono}, cTraySize},
    {{u"ImageTaskTrayBusyMac", u"user-busy-symbolic", nullptr, cMono}, cTraySize},
    {{u"ImageTaskTrayLoginMac", u"user-status-pending-symbolic", nullptr, cMono}, cTraySize},
    {{u"ImageTaskTrayOfflineMac", u"user-offline-symbolic", nullptr, cMono}, cTraySize},
    {{u"ImageTaskTrayOnlineMac", u"user-available-symbolic", nullptr, cMono}, cTraySize},
    {{u"ImageTaskTrayReceivedMac", u"mail-unread-symbolic", nullptr, cMono}, cTraySize},
};

// The list is both owner and parent: owning ties the image's lifetime to the frame, while
// parenting puts it among the children that FindImage searches.
TImage* AddImage(TFrameImageList& lList, const TImageRow& lRow) {
    auto* image = new TImage(&lList);
    image->SetName(lRow.Source.Name);
    image->SetParent(&lList);
    SetListPictures(*image, lRow.Source, lRow.Size, lRow.Size);
    return image;
}

} // namespace

TFrameImageList::TFrameImageList(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameImageList");
    SetVisible(false);
    // Holds the addresses of the fields so the loop can fill them by index. The order must follow
    // cImages: index 6, for example, is ImageTaskTrayAway in both.
    TImage** const slots[] = {
        &ImageNoPicture,         &ImagePictureOffline,      &ImageMessageUnread,    &ImageNotificationAddContact,
        &ImageNotificationFile,  &ImageNotificationMeeting, &ImageTaskTrayAway,     &ImageTaskTrayBusy,
        &ImageTaskTrayLogin,     &ImageTaskTrayOffline,     &ImageTaskTrayOnline,   &ImageTaskTrayReceived,
        &ImageTaskTrayAwayMac,   &ImageTaskTrayBusyMac,     &ImageTaskTrayLoginMac, &ImageTaskTrayOfflineMac,
        &ImageTaskTrayOnlineMac, &ImageTaskTrayReceivedMac};
    // Catches a row added without its field, or the reverse, but compares only the counts; two
    // swapped entries would still compile.
    static_assert(std::size(slots) == std::size(cImages));
    for (size_t i = 0; i < std::size(cImages); ++i)
        *slots[i] = AddImage(*this, cImages[i]);
}

// Children that are not images are skipped, the first exact name match wins, and an unknown name
// gives null.
TImage* TFrameImageList::FindImage(const String& lName) const {
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (auto* image = dynamic_cast<TImage*>(GetChild(i)); image && image->GetName() == lName) return image;
    return nullptr;
}

// The pointer refers to the image's own bitmap, so it must not be deleted or outlive the list.
// Null means no such name.
const TBitmap* TFrameImageList::GetBitmap(const String& lName) const {
    TImage* image = FindImage(lName);
    return image ? &image->GetBitmap() : nullptr;
}

// The static pointer keeps ownership, so callers must not delete the result.
TFrameImageList* GetFrameImageList() {
    static std::unique_ptr<TFrameImageList> list;
    if (!list) list = std::make_unique<TFrameImageList>();
    return list.get();
}
