#include "client/views/HX.Frame.ImageList.h"

#include <memory>

namespace {

constexpr int cSize = 24;

enum class TShapeKind : uint8_t { Disc, Square, Bars, Ring };

struct TImageSpec {
    const char16_t* Name;
    TShapeKind Kind;
    TAlphaColor Color;
    int Level; // bars drawn filled (0 to 5) for the rating pictures
};

constexpr TAlphaColor cGreen = 0xFF0EB685, cGrey = 0xFF8C8C8C, cRed = 0xFFE53935, cBlue = 0xFF1E88E5,
                      cOrange = 0xFFFB8C00, cDark = 0xFF424242;

const TImageSpec cImages[] = {
    {u"ImageDeviceNotfound", TShapeKind::Disc, cRed, 0},
    {u"ImageDeviceFound", TShapeKind::Disc, cGreen, 0},
    {u"ImageFitInView", TShapeKind::Square, cDark, 0},
    {u"ImageFitToWidth", TShapeKind::Square, cDark, 0},
    {u"ImageOriginal100", TShapeKind::Square, cDark, 0},
    {u"ImageMediaOpening", TShapeKind::Ring, cBlue, 0},
    {u"ImageLockButton", TShapeKind::Square, cRed, 0},
    {u"ImageUnlockButton", TShapeKind::Square, cGreen, 0},
    {u"ImageWaitingRoomOpenedButton", TShapeKind::Ring, cGreen, 0},
    {u"ImageWaitingRoomClosedButton", TShapeKind::Ring, cRed, 0},
    {u"ImageUserControlFocusOff", TShapeKind::Ring, cGrey, 0},
    {u"ImageUserControlFocusOn", TShapeKind::Ring, cBlue, 0},
    {u"ImageUserMicOff", TShapeKind::Disc, cGrey, 0},
    {u"ImageUserMicOn", TShapeKind::Disc, cGreen, 0},
    {u"ImageUserMore", TShapeKind::Square, cDark, 0},
    {u"ImageUserPhoneOff", TShapeKind::Disc, cGrey, 0},
    {u"ImageUserPhoneOn", TShapeKind::Disc, cBlue, 0},
    {u"ImageUserVideoOff", TShapeKind::Square, cGrey, 0},
    {u"ImageUserVideoOn", TShapeKind::Square, cGreen, 0},
    {u"ImageUserVideoPause", TShapeKind::Square, cOrange, 0},
    {u"ImageUserRoomSystemOn", TShapeKind::Square, cBlue, 0},
    {u"ImageUserRoomSystemOff", TShapeKind::Square, cGrey, 0},
    {u"ImageUserRoomSystemSend", TShapeKind::Square, cOrange, 0},
    {u"ImageDeviceMobile", TShapeKind::Square, cDark, 0},
    {u"ImageDevicePC", TShapeKind::Square, cBlue, 0},
    {u"ImageDevicePhone", TShapeKind::Disc, cDark, 0},
    {u"ImageNotificationRecord", TShapeKind::Disc, cRed, 0},
    {u"ImageNotificationInviteLink", TShapeKind::Ring, cBlue, 0},
    {u"ImageNotificationRaiseHand", TShapeKind::Disc, cOrange, 0},
    {u"ImageNotificationLock", TShapeKind::Square, cRed, 0},
    {u"ImageNotificationPrivilege", TShapeKind::Square, cGreen, 0},
    {u"ImageNotificationChat", TShapeKind::Disc, cBlue, 0},
    {u"ImageNotificationMicMute", TShapeKind::Disc, cGrey, 0},
    {u"ImageNotificationFile", TShapeKind::Square, cOrange, 0},
    {u"ImageNotificationJoin", TShapeKind::Ring, cGreen, 0},
    {u"ImageNotificationLeave", TShapeKind::Ring, cGrey, 0},
    {u"ImageNotificationRemoteFileAccess", TShapeKind::Square, cBlue, 0},
    {u"ImageNotificationRemoteControl", TShapeKind::Ring, cOrange, 0},
    {u"ImageNotificationDesktopShare", TShapeKind::Square, cGreen, 0},
    {u"ImageNotificationPTT", TShapeKind::Ring, cBlue, 0},
    {u"ImageNotificationUnlock", TShapeKind::Square, cGreen, 0},
    {u"ImageNotificationRoomSystem", TShapeKind::Square, cBlue, 0},
    {u"ImageInviteAddress", TShapeKind::Disc, cBlue, 0},
    {u"ImageNotificationWaitingRoomOpened", TShapeKind::Ring, cGreen, 0},
    {u"ImageNotificationWaitingRoomClosed", TShapeKind::Ring, cRed, 0},
    {u"ImageVideoOffEnable", TShapeKind::Square, cGrey, 0},
    {u"ImageVideoOnEnable", TShapeKind::Square, cGreen, 0},
    {u"ImageVideoPauseEnable", TShapeKind::Square, cOrange, 0},
    {u"ImageMicOffEnable", TShapeKind::Disc, cGrey, 0},
    {u"ImageMicOnEnable", TShapeKind::Disc, cGreen, 0},
    {u"ImagePhoneOffEnable", TShapeKind::Disc, cGrey, 0},
    {u"ImagePhoneOnEnable", TShapeKind::Disc, cBlue, 0},
    {u"ImageSpeakerOffEnable", TShapeKind::Ring, cGrey, 0},
    {u"ImageSpeakerOnEnable", TShapeKind::Ring, cGreen, 0},
    {u"ImageVideoPC", TShapeKind::Square, cBlue, 0},
    {u"ImageVideoMobile", TShapeKind::Square, cDark, 0},
    {u"ImageVideoControlFocusOn", TShapeKind::Ring, cBlue, 0},
    {u"ImageVideoControlFocusOff", TShapeKind::Ring, cGrey, 0},
    {u"ImageVideoVideoOn", TShapeKind::Square, cGreen, 0},
    {u"ImageVideoVideoOff", TShapeKind::Square, cGrey, 0},
    {u"ImageVideoMicOn", TShapeKind::Disc, cGreen, 0},
    {u"ImageVideoMicOff", TShapeKind::Disc, cGrey, 0},
    {u"ImageVideoPhoneOn", TShapeKind::Disc, cBlue, 0},
    {u"ImageVideoPhoneOff", TShapeKind::Disc, cGrey, 0},
    {u"ImageVideoVideoPause", TShapeKind::Square, cOrange, 0},
    {u"ImageVideoRoomSystem", TShapeKind::Square, cBlue, 0},
    {u"ImageExpand", TShapeKind::Square, cDark, 0},
    {u"ImageCollapse", TShapeKind::Square, cGrey, 0},
    {u"ImageDeviceHandset", TShapeKind::Disc, cDark, 0},
    {u"ImageDeviceHDMI", TShapeKind::Square, cDark, 0},
    {u"ImageDeviceHeadphone", TShapeKind::Ring, cDark, 0},
    {u"ImageDeviceHeadset", TShapeKind::Ring, cBlue, 0},
    {u"ImageDeviceLineLevel", TShapeKind::Square, cGrey, 0},
    {u"ImageDeviceMic", TShapeKind::Disc, cBlue, 0},
    {u"ImageDeviceUnknown", TShapeKind::Square, cGrey, 0},
    {u"ImageDeviceSPDIF", TShapeKind::Square, cOrange, 0},
    {u"ImageDeviceSpeaker", TShapeKind::Ring, cGreen, 0},
    {u"ImageWelcomeLogoOriginal", TShapeKind::Ring, cBlue, 0},
    {u"ImageWelcomeLogoAECM", TShapeKind::Ring, cDark, 0},
    {u"ImageGeneralDialInNormal", TShapeKind::Disc, cGrey, 0},
    {u"ImageGeneralInviteEMail", TShapeKind::Square, cBlue, 0},
    {u"ImageGeneralStorage", TShapeKind::Square, cGreen, 0},
    {u"ImageGeneralDialInActive", TShapeKind::Disc, cGreen, 0},
};

// Drawn in a 24-unit square at any pixel size, so the 2x picture is drawn, not enlarged.
void Draw(TBitmap& lBitmap, const TImageSpec& lSpec, int lScale) {
    const int n = cSize * lScale;
    lBitmap.SetSize(n, n);
    lBitmap.SetBitmapScale(float(lScale));
    lBitmap.Clear(0x00000000);
    const float c = (cSize - 1) / 2.0f, r = cSize / 2.0f - 1;
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            const int x = px / lScale, y = py / lScale;
            const float fx = (float(px) + 0.5f) / float(lScale) - 0.5f, fy = (float(py) + 0.5f) / float(lScale) - 0.5f;
            const float dx = fx - c, dy = fy - c, d2 = dx * dx + dy * dy;
            bool on = false;
            switch (lSpec.Kind) {
            case TShapeKind::Disc:
                on = d2 <= r * r;
                break;
            case TShapeKind::Ring:
                on = d2 <= r * r && d2 >= (r - 4) * (r - 4);
                break;
            case TShapeKind::Square:
                on = x >= 2 && y >= 2 && x < cSize - 2 && y < cSize - 2;
                break;
            case TShapeKind::Bars: {
                // Five bars rising to the right; the first Level of them filled.
                const int bar = x / 5, top = cSize - 4 * (bar + 1);
                if (x % 5 != 4 && bar < 5 && y >= top)
                    lBitmap.SetPixel(px, py, bar < lSpec.Level ? lSpec.Color : cGrey);
                continue;
            }
            }
            if (on) lBitmap.SetPixel(px, py, lSpec.Color);
        }
}

void AddImage(TFrameImageList& lList, const String& lName, const TImageSpec& lSpec) {
    auto* image = new TImage(&lList);
    image->SetName(lName);
    image->SetParent(&lList);
    image->SetSize(cSize, cSize);
    Draw(image->GetBitmap(), lSpec, 1);
    image->GetMultiResBitmap().Add(1, image->GetBitmap());
    TBitmap large;
    Draw(large, lSpec, 2);
    image->GetMultiResBitmap().Add(2, large);
}

} // namespace

TFrameImageList::TFrameImageList(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameImageList");
    SetVisible(false);
    for (const TImageSpec& spec : cImages)
        AddImage(*this, spec.Name, spec);
    // The rating pictures of the connection and of the computer, 0 to 5 bars, each also in the large variant.
    for (int level = 0; level <= 5; ++level) {
        const String n = String(1, char16_t(u'0' + level));
        const TImageSpec bars{u"", TShapeKind::Bars, cGreen, level};
        AddImage(*this, u"ImageStatusbarConnection" + n, bars);
        AddImage(*this, u"ImageStatusbarConnection" + n + u"_L", bars);
        const TImageSpec system{u"", TShapeKind::Bars, cBlue, level};
        AddImage(*this, u"ImageStatusbarSystem" + n, system);
        AddImage(*this, u"ImageStatusbarSystem" + n + u"_L", system);
    }
}

TImage* TFrameImageList::FindImage(const String& lName) const {
    for (int i = 0; i < GetChildrenCount(); ++i)
        if (auto* image = dynamic_cast<TImage*>(GetChild(i)); image && image->GetName() == lName) return image;
    return nullptr;
}

const TBitmap* TFrameImageList::GetBitmap(const String& lName) const {
    TImage* image = FindImage(lName);
    return image ? &image->GetBitmap() : nullptr;
}

const TFixedMultiResBitmap* TFrameImageList::GetMultiResBitmap(const String& lName) const {
    TImage* image = FindImage(lName);
    return image ? &image->GetMultiResBitmap() : nullptr;
}

bool TFrameImageList::AssignTo(const String& lName, TImage& lImage) const {
    TImage* image = FindImage(lName);
    if (!image) return false;
    lImage.GetBitmap().Assign(image->GetBitmap());
    lImage.GetMultiResBitmap().Clear();
    lImage.GetMultiResBitmap().Add(1, *image->GetMultiResBitmap().ItemOfScale(1));
    lImage.GetMultiResBitmap().Add(2, *image->GetMultiResBitmap().ItemOfScale(2));
    lImage.Repaint();
    return true;
}

TFrameImageList* GetFrameImageList() {
    static std::unique_ptr<TFrameImageList> list;
    if (!list) list = std::make_unique<TFrameImageList>();
    return list.get();
}
