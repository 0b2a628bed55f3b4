/*
 * Keeps the client's named pictures in one hidden frame, one image control per name, so that views
 * can fetch them by name instead of loading their own. The constructor fills the frame from a
 * fixed table and then from a loop over the ratings 0 to 5; after that the code here only reads
 * it. The three public lookups share one search and differ in what they hand out: a pointer into
 * the stored image, or a copy placed in the caller's image. GetFrameImageList builds the shared
 * list on its first call and returns the same one afterwards.
 */
#include "client/views/HX.Frame.ImageList.h"

#include <memory>

#include "controls/FMX.vxPictures.h"

namespace {

// The size a picture is drawn at when its row gives none; the views fit it into their controls.
constexpr int cSize = 24;

// Colours the one-colour theme icons take: on dark grey video headers light ones, the state of a device
// in green or red beside its shape (a muted microphone is struck through, a closed lock shut).
constexpr TAlphaColor cAsDrawn = 0, cOn = 0xFF2E7D32, cOff = 0xFFC62828, cAccent = 0xFF1565C0, cLight = 0xFFF5F5F5,
                      cLightOff = 0xFFFF8A80, cRecord = 0xFFE53935;

// One picture to create. A row that stops after its source keeps the default 24 by 24, while one
// ending in 500, 120 is drawn at that size. In the table below, each source fills either its
// second or its third field and leaves the other null; the last field is the colour, where
// cAsDrawn (0) stands for no recolouring.
struct TImageRow {
    TvxPictureSource Source;
    int Width = cSize, Height = cSize;
};

// Every named picture of the list and where it comes from.
const TImageRow cImages[] = {
    {{u"ImageDeviceNotfound", u"dialog-warning-symbolic", nullptr, cOff}},
    {{u"ImageDeviceFound", u"emblem-ok-symbolic", nullptr, cOn}},
    {{u"ImageFitInView", u"zoom-fit-best-symbolic", nullptr, cAsDrawn}},
    {{u"ImageFitToWidth", nullptr, "fit-width", cAsDrawn}},
    {{u"ImageOriginal100", u"zoom-original-symbolic", nullptr, cAsDrawn}},
    {{u"ImageMediaOpening", u"content-loading-symbolic", nullptr, cAccent}},
    // status bar
    {{u"ImageLockButton", u"changes-prevent-symbolic", nullptr, cAsDrawn}},
    {{u"ImageUnlockButton", u"changes-allow-symbolic", nullptr, cAsDrawn}},
    {{u"ImageWaitingRoomOpenedButton", nullptr, "waiting-room-open", cAsDrawn}},
    {{u"ImageWaitingRoomClosedButton", nullptr, "waiting-room-closed", cAsDrawn}},
    // attendee rows
    {{u"ImageUserControlFocusOff", nullptr, "focus-off", cAsDrawn}},
    {{u"ImageUserControlFocusOn", nullptr, "focus-on", cAccent}},
    {{u"ImageUserMicOff", u"microphone-sensitivity-muted-symbolic", nullptr, cOff}},
    {{u"ImageUserMicOn", u"audio-input-microphone-symbolic", nullptr, cOn}},
    {{u"ImageUserMore", u"view-more-symbolic", nullptr, cAsDrawn}},
    {{u"ImageUserPhoneOff", u"call-stop-symbolic", nullptr, cOff}},
    {{u"ImageUserPhoneOn", u"call-start-symbolic", nullptr, cOn}},
    {{u"ImageUserVideoOff", u"camera-disabled-symbolic", nullptr, cOff}},
    {{u"ImageUserVideoOn", u"camera-web-symbolic", nullptr, cOn}},
    {{u"ImageUserVideoPause", nullptr, "camera-paused", cAsDrawn}},
    {{u"ImageUserRoomSystemOn", u"video-display-symbolic", nullptr, cOn}},
    {{u"ImageUserRoomSystemOff", nullptr, "room-system-off", cAsDrawn}},
    {{u"ImageUserRoomSystemSend", u"send-to-symbolic", nullptr, cAccent}},
    {{u"ImageDeviceMobile", u"phone-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDevicePC", u"computer-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDevicePhone", u"phone-old-symbolic", nullptr, cAsDrawn}},
    // notices
    {{u"ImageNotificationRecord", u"media-record-symbolic", nullptr, cRecord}},
    {{u"ImageNotificationInviteLink", u"insert-link-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationRaiseHand", nullptr, "hand-raised", cAccent}},
    {{u"ImageNotificationLock", u"changes-prevent-symbolic", nullptr, cAsDrawn}},
    {{u"ImageNotificationPrivilege", u"security-high-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationChat", u"chat-message-new-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationMicMute", u"microphone-sensitivity-muted-symbolic", nullptr, cOff}},
    {{u"ImageNotificationFile", u"mail-attachment-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationJoin", u"contact-new-symbolic", nullptr, cOn}},
    {{u"ImageNotificationLeave", u"system-log-out-symbolic", nullptr, cAsDrawn}},
    {{u"ImageNotificationRemoteFileAccess", u"folder-remote-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationRemoteControl", u"input-mouse-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationDesktopShare", u"screen-shared-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationPTT", u"microphone-sensitivity-high-symbolic", nullptr, cOn}},
    {{u"ImageNotificationUnlock", u"changes-allow-symbolic", nullptr, cAsDrawn}},
    {{u"ImageNotificationRoomSystem", u"video-display-symbolic", nullptr, cAccent}},
    {{u"ImageInviteAddress", u"x-office-address-book-symbolic", nullptr, cAccent}},
    {{u"ImageNotificationWaitingRoomOpened", nullptr, "waiting-room-open", cAccent}},
    {{u"ImageNotificationWaitingRoomClosed", nullptr, "waiting-room-closed", cAccent}},
    // the user's own devices
    {{u"ImageVideoOffEnable", u"camera-disabled-symbolic", nullptr, cOff}},
    {{u"ImageVideoOnEnable", u"camera-web-symbolic", nullptr, cOn}},
    {{u"ImageVideoPauseEnable", nullptr, "camera-paused", cAsDrawn}},
    {{u"ImageMicOffEnable", u"microphone-sensitivity-muted-symbolic", nullptr, cOff}},
    {{u"ImageMicOnEnable", u"audio-input-microphone-symbolic", nullptr, cOn}},
    {{u"ImagePhoneOffEnable", u"call-stop-symbolic", nullptr, cOff}},
    {{u"ImagePhoneOnEnable", u"call-start-symbolic", nullptr, cOn}},
    {{u"ImageSpeakerOffEnable", u"audio-volume-muted-symbolic", nullptr, cOff}},
    {{u"ImageSpeakerOnEnable", u"audio-volume-high-symbolic", nullptr, cOn}},
    // the video tiles' headers (dark grey)
    {{u"ImageVideoPC", u"computer-symbolic", nullptr, cLight}},
    {{u"ImageVideoMobile", u"phone-symbolic", nullptr, cLight}},
    {{u"ImageVideoControlFocusOn", nullptr, "focus-on", cLight}},
    {{u"ImageVideoControlFocusOff", nullptr, "focus-off", cLight}},
    {{u"ImageVideoVideoOn", u"camera-web-symbolic", nullptr, cLight}},
    {{u"ImageVideoVideoOff", u"camera-disabled-symbolic", nullptr, cLightOff}},
    {{u"ImageVideoMicOn", u"audio-input-microphone-symbolic", nullptr, cLight}},
    {{u"ImageVideoMicOff", u"microphone-sensitivity-muted-symbolic", nullptr, cLightOff}},
    {{u"ImageVideoPhoneOn", u"call-start-symbolic", nullptr, cLight}},
    {{u"ImageVideoPhoneOff", u"call-stop-symbolic", nullptr, cLightOff}},
    {{u"ImageVideoVideoPause", nullptr, "camera-paused", cLight}},
    {{u"ImageVideoRoomSystem", u"video-display-symbolic", nullptr, cLight}},
    // the side menu's and the status bar's expanders, on light bars
    {{u"ImageExpand", u"pan-end-symbolic", nullptr, cAsDrawn}},
    {{u"ImageCollapse", u"pan-start-symbolic", nullptr, cAsDrawn}},
    // sound devices
    {{u"ImageDeviceHandset", u"phone-old-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDeviceHDMI", u"tv-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDeviceHeadphone", u"audio-headphones-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDeviceHeadset", u"audio-headset-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDeviceLineLevel", u"audio-card-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDeviceMic", u"audio-input-microphone-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDeviceUnknown", u"dialog-question-symbolic", nullptr, cAsDrawn}},
    {{u"ImageDeviceSPDIF", nullptr, "audio-digital", cAsDrawn}},
    {{u"ImageDeviceSpeaker", u"audio-speakers-symbolic", nullptr, cAsDrawn}},
    // the welcome tab's logos, drawn at the size of its logo area
    {{u"ImageWelcomeLogoOriginal", nullptr, "logo", cAsDrawn}, 500, 120},
    {{u"ImageWelcomeLogoAECM", nullptr, "logo-aecm", cAsDrawn}, 500, 120},
    // the picture of the balloon that explains sending video to room systems
    {{u"ImageRoomSystemExplanation", nullptr, "room-system-explanation", cAsDrawn}, 500, 109},
    // the white-label buttons, normal and active
    {{u"ImageGeneralDialInNormal", u"input-dialpad-symbolic", nullptr, cAsDrawn}},
    {{u"ImageGeneralInviteEMail", u"mail-send-symbolic", nullptr, cAccent}},
    {{u"ImageGeneralStorage", u"folder-documents-symbolic", nullptr, cAccent}},
    {{u"ImageGeneralDialInActive", u"input-dialpad-symbolic", nullptr, cAccent}},
};

// The ratings of the connection and of the computer, 0 to 5: bars lit for the one, a gauge filled for the
// other, so the two read apart beside each other.
const char* const cSignalPictures[] = {"signal-0", "signal-1", "signal-2", "signal-3", "signal-4", "signal-5"};
// In both arrays the index is the rating itself, so the entries must stay in rising order. The
// constructor's loop runs to 5 whatever their length: a shorter array would be read past its end,
// and a longer one would have entries nobody loads.
const char* const cSystemPictures[] = {"system-0", "system-1", "system-2", "system-3", "system-4", "system-5"};

// Creates one image under lName. The list is both owner, which frees the image, and parent, which
// puts it among the children that FindImage searches; without the parent the picture would exist
// but never be found. The name is a separate argument because the rating pictures come with an
// empty name in their source and one source serves two names.
void AddImage(TFrameImageList& lList, const String& lName, const TImageRow& lRow) {
    auto* image = new TImage(&lList);
    image->SetName(lName);
    image->SetParent(&lList);
    SetListPictures(*image, lRow.Source, lRow.Width, lRow.Height);
}

} // namespace

TFrameImageList::TFrameImageList(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameImageList");
    // The frame is storage and never meant to be seen; its images are read while it stays hidden.
    SetVisible(false);
    for (const TImageRow& row : cImages)
        AddImage(*this, row.Source.Name, row);
    // Each level yields four images. Level 3, for example, gives ImageStatusbarConnection3 from
    // "signal-3" at 24 by 24, ImageStatusbarConnection3_L from the same source at 32 by 32, and
    // the same pair for ImageStatusbarSystem3 from "system-3".
    for (int level = 0; level <= 5; ++level) {
        // Adding the level to the character '0' works for one digit only: 5 gives "5", but 10
        // would give ":".
        const String n = String(1, char16_t(u'0' + level));
        const TImageRow bars{{u"", nullptr, cSignalPictures[level], cOn}};
        AddImage(*this, u"ImageStatusbarConnection" + n, bars);
        // Reuses the source and changes only the size, so both variants keep the same picture and
        // colour.
        AddImage(*this, u"ImageStatusbarConnection" + n + u"_L", {bars.Source, 32, 32});
        const TImageRow gauge{{u"", nullptr, cSystemPictures[level], cAccent}};
        AddImage(*this, u"ImageStatusbarSystem" + n, gauge);
        AddImage(*this, u"ImageStatusbarSystem" + n + u"_L", {gauge.Source, 32, 32});
    }
}

// Walks the direct children in the order they were added and returns the first image of that name,
// so a second row with the same name would never be reached. Children that are not images are
// skipped. An unknown name gives null, which the three callers below each check before they use
// the result.
TImage* TFrameImageList::FindImage(const String& lName) const {
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (auto* image = dynamic_cast<TImage*>(GetChild(i)); image && image->GetName() == lName) return image;
    return nullptr;
}

// The pointer leads into the stored image, so the caller must not free it and may use it only as
// long as the list lives. Null means that no picture has this name.
const TBitmap* TFrameImageList::GetBitmap(const String& lName) const {
    TImage* image = FindImage(lName);
    return image ? &image->GetBitmap() : nullptr;
}

// Same lookup and lifetime as GetBitmap, but it hands out the whole set of bitmaps for different
// screen scales, for controls that pick the fitting one themselves.
const TFixedMultiResBitmap* TFrameImageList::GetMultiResBitmap(const String& lName) const {
    TImage* image = FindImage(lName);
    return image ? &image->GetMultiResBitmap() : nullptr;
}

// Copies the pictures into an image the caller owns, which suits views that keep their own
// control. With an unknown name it returns false before lImage is touched, so the control goes on
// showing what it had.
bool TFrameImageList::AssignTo(const String& lName, TImage& lImage) const {
    TImage* image = FindImage(lName);
    if (!image) return false;
    CopyListPictures(*image, lImage);
    return true;
}

// The list is built on the first call rather than at program start, since it creates controls. No
// owner is passed, so the static pointer alone frees it, at program exit; callers get a plain
// pointer and must not delete it. The check takes no lock, so calls belong on the main thread,
// like other work with controls.
TFrameImageList* GetFrameImageList() {
    static std::unique_ptr<TFrameImageList> list;
    if (!list) list = std::make_unique<TFrameImageList>();
    return list.get();
}
