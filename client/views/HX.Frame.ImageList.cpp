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
    {u"ImageVideoOnEnable", TShapeKind::Square, cGreen, 0},
    {u"ImageVideoOffEnable", TShapeKind::Square, cGrey, 0},
    {u"ImageVideoPauseEnable", TShapeKind::Square, cOrange, 0},
    {u"ImageMicOnEnable", TShapeKind::Disc, cGreen, 0},
    {u"ImageMicOffEnable", TShapeKind::Disc, cGrey, 0},
    {u"ImageSpeakerOnEnable", TShapeKind::Ring, cGreen, 0},
    {u"ImageSpeakerOffEnable", TShapeKind::Ring, cGrey, 0},
    {u"ImagePhoneOnEnable", TShapeKind::Disc, cBlue, 0},
    {u"ImagePhoneOffEnable", TShapeKind::Disc, cGrey, 0},
    {u"ImageExpand", TShapeKind::Square, cDark, 0},
    {u"ImageCollapse", TShapeKind::Square, cGrey, 0},
    {u"ImageNotificationChat", TShapeKind::Disc, cBlue, 0},
    {u"ImageNotificationRecord", TShapeKind::Disc, cRed, 0},
    {u"ImageNotificationRoomSystem", TShapeKind::Square, cBlue, 0},
    {u"ImageNotificationPTT", TShapeKind::Ring, cBlue, 0},
    {u"ImageNotificationFile", TShapeKind::Square, cOrange, 0},
    {u"ImageNotificationRaiseHand", TShapeKind::Disc, cOrange, 0},
    {u"ImageNotificationWaitingRoomOpened", TShapeKind::Ring, cGreen, 0},
    {u"ImageNotificationWaitingRoomClosed", TShapeKind::Ring, cRed, 0},
    {u"ImageNotificationPrivilege", TShapeKind::Square, cGreen, 0},
    {u"ImageNotificationInviteLink", TShapeKind::Ring, cBlue, 0},
    {u"ImageNotificationLock", TShapeKind::Square, cRed, 0},
    {u"ImageNotificationUnlock", TShapeKind::Square, cGreen, 0},
    {u"ImageLockButton", TShapeKind::Square, cRed, 0},
    {u"ImageUnlockButton", TShapeKind::Square, cGreen, 0},
    {u"ImageWaitingRoomClosedButton", TShapeKind::Ring, cRed, 0},
    {u"ImageWaitingRoomOpenedButton", TShapeKind::Ring, cGreen, 0},
    {u"ImageInviteAddress", TShapeKind::Disc, cBlue, 0},
    {u"ImageFitInView", TShapeKind::Square, cDark, 0},
    {u"ImageFitToWidth", TShapeKind::Square, cDark, 0},
    {u"ImageOriginal100", TShapeKind::Square, cDark, 0},
    {u"ImageDeviceFound", TShapeKind::Disc, cGreen, 0},
    {u"ImageDeviceNotfound", TShapeKind::Disc, cRed, 0},
    {u"ImageWelcomeLogo", TShapeKind::Ring, cBlue, 0},
    {u"ImageWelcomeLogoAECM", TShapeKind::Ring, cDark, 0},
};

void Draw(TBitmap& lBitmap, const TImageSpec& lSpec) {
    lBitmap.SetSize(cSize, cSize);
    lBitmap.Clear(0x00000000);
    const float c = (cSize - 1) / 2.0f, r = cSize / 2.0f - 1;
    for (int y = 0; y < cSize; ++y)
        for (int x = 0; x < cSize; ++x) {
            const float dx = float(x) - c, dy = float(y) - c, d2 = dx * dx + dy * dy;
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
                if (x % 5 != 4 && bar < 5 && y >= top) {
                    lBitmap.SetPixel(x, y, bar < lSpec.Level ? lSpec.Color : cGrey);
                }
                continue;
            }
            }
            if (on) lBitmap.SetPixel(x, y, lSpec.Color);
        }
}

void AddImage(TFrameImageList& lList, const String& lName, const TImageSpec& lSpec) {
    auto* image = new TImage(&lList);
    image->SetName(lName);
    image->SetParent(&lList);
    image->SetSize(cSize, cSize);
    Draw(image->GetBitmap(), lSpec);
}

} // namespace

TFrameImageList::TFrameImageList(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameImageList");
    SetVisible(false);
    for (const TImageSpec& spec : cImages)
        AddImage(*this, spec.Name, spec);
    // The rating pictures: connection (also in the large variant) and processor, 0 to 5 bars.
    for (int level = 0; level <= 5; ++level) {
        const String n = String(1, char16_t(u'0' + level));
        const TImageSpec bars{u"", TShapeKind::Bars, cGreen, level};
        AddImage(*this, u"ImageStatusbarConnection" + n, bars);
        AddImage(*this, u"ImageStatusbarConnection" + n + u"_L", bars);
        AddImage(*this, u"ImageStatusbarSystem" + n, {u"", TShapeKind::Bars, cBlue, level});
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

TFrameImageList* GetFrameImageList() {
    static std::unique_ptr<TFrameImageList> list;
    if (!list) list = std::make_unique<TFrameImageList>();
    return list.get();
}
