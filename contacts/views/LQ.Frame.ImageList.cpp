#include "contacts/views/LQ.Frame.ImageList.h"

#include <iterator>
#include <memory>

#include "contacts/logic/LQ.Common.h"
#include "controls/FMX.vxIcon.h"

namespace {

enum class TShapeKind : uint8_t { Square, Disc, Ring, BuiltIn };

struct TImageSpec {
    const char16_t* Name;
    int Size;
    TShapeKind Kind;
    TAlphaColor Color;
    TLQBuiltInPicture Picture = bpNoPicture; // for BuiltIn: the logic's own fall-back picture
};

constexpr int cTraySize = TvxIcon::cIconSize;
// The tray's colours: the product's for signed out, then the states'.
constexpr TAlphaColor cLogin = 0xFF00A8C1, cOnline = 0xFF3CB043, cBusy = 0xFFE03C31, cAway = 0xFFF2B705,
                      cOffline = 0xFF9A9A9A, cReceived = 0xFFFB8C00, cUnread = 0xFF1E90FF, cMono = 0xFF000000;

// In the order the list holds them, the tray's one-colour variants last.
const TImageSpec cImages[] = {
    {u"ImageNoPicture", 100, TShapeKind::BuiltIn, 0, bpNoPicture},
    {u"ImagePictureOffline", 100, TShapeKind::BuiltIn, 0, bpOfflinePicture},
    {u"ImageMessageUnread", 10, TShapeKind::Square, cUnread},
    {u"ImageNotificationAddContact", 24, TShapeKind::Disc, cOnline},
    {u"ImageNotificationFile", 24, TShapeKind::Square, cReceived},
    {u"ImageNotificationMeeting", 24, TShapeKind::Ring, cLogin},
    {u"ImageTaskTrayAway", cTraySize, TShapeKind::Square, cAway},
    {u"ImageTaskTrayBusy", cTraySize, TShapeKind::Square, cBusy},
    {u"ImageTaskTrayLogin", cTraySize, TShapeKind::Square, cLogin},
    {u"ImageTaskTrayOffline", cTraySize, TShapeKind::Square, cOffline},
    {u"ImageTaskTrayOnline", cTraySize, TShapeKind::Square, cOnline},
    {u"ImageTaskTrayReceived", cTraySize, TShapeKind::Square, cReceived},
    {u"ImageTaskTrayAwayMac", cTraySize, TShapeKind::Ring, cMono},
    {u"ImageTaskTrayBusyMac", cTraySize, TShapeKind::Disc, cMono},
    {u"ImageTaskTrayLoginMac", cTraySize, TShapeKind::Ring, cMono},
    {u"ImageTaskTrayOfflineMac", cTraySize, TShapeKind::Ring, cMono},
    {u"ImageTaskTrayOnlineMac", cTraySize, TShapeKind::Disc, cMono},
    {u"ImageTaskTrayReceivedMac", cTraySize, TShapeKind::Square, cMono},
};

// Drawn in units of the picture's size at any pixel scale, so the 2x picture is drawn, not enlarged.
void Draw(TBitmap& lBitmap, const TImageSpec& lSpec, int lScale) {
    if (lSpec.Kind == TShapeKind::BuiltIn) {
        TBytesStream stream(BuiltInPicture(lSpec.Picture));
        TBitmap source;
        source.LoadFromStream(stream);
        lBitmap.SetSize(lSpec.Size * lScale, lSpec.Size * lScale);
        lBitmap.Clear(0);
        TCanvas& canvas = lBitmap.Canvas();
        if (canvas.BeginScene()) {
            canvas.DrawBitmap(source, TRectF(0, 0, float(source.GetWidth()), float(source.GetHeight())),
                              TRectF(0, 0, float(lBitmap.GetWidth()), float(lBitmap.GetHeight())), 1, false);
            canvas.EndScene();
        }
        lBitmap.SetBitmapScale(float(lScale));
        return;
    }
    const int n = lSpec.Size * lScale;
    lBitmap.SetSize(n, n);
    lBitmap.SetBitmapScale(float(lScale));
    lBitmap.Clear(lSpec.Kind == TShapeKind::Square ? lSpec.Color : 0x00000000);
    if (lSpec.Kind == TShapeKind::Square) return;
    const float c = float(n) / 2, r = float(n) / 2 - float(lScale), ring = float(n) / 6;
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            const float dx = float(px) + 0.5f - c, dy = float(py) + 0.5f - c, d2 = dx * dx + dy * dy;
            const bool on = d2 <= r * r && (lSpec.Kind == TShapeKind::Disc || d2 >= (r - ring) * (r - ring));
            if (on) lBitmap.SetPixel(px, py, lSpec.Color);
        }
}

TImage* AddImage(TFrameImageList& lList, const TImageSpec& lSpec) {
    auto* image = new TImage(&lList);
    image->SetName(lSpec.Name);
    image->SetParent(&lList);
    image->SetSize(float(lSpec.Size), float(lSpec.Size));
    Draw(image->GetBitmap(), lSpec, 1);
    image->GetMultiResBitmap().Add(1, image->GetBitmap());
    TBitmap large;
    Draw(large, lSpec, 2);
    image->GetMultiResBitmap().Add(2, large);
    return image;
}

} // namespace

TFrameImageList::TFrameImageList(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameImageList");
    SetVisible(false);
    TImage** const slots[] = {
        &ImageNoPicture,         &ImagePictureOffline,      &ImageMessageUnread,    &ImageNotificationAddContact,
        &ImageNotificationFile,  &ImageNotificationMeeting, &ImageTaskTrayAway,     &ImageTaskTrayBusy,
        &ImageTaskTrayLogin,     &ImageTaskTrayOffline,     &ImageTaskTrayOnline,   &ImageTaskTrayReceived,
        &ImageTaskTrayAwayMac,   &ImageTaskTrayBusyMac,     &ImageTaskTrayLoginMac, &ImageTaskTrayOfflineMac,
        &ImageTaskTrayOnlineMac, &ImageTaskTrayReceivedMac};
    static_assert(std::size(slots) == std::size(cImages));
    for (size_t i = 0; i < std::size(cImages); ++i)
        *slots[i] = AddImage(*this, cImages[i]);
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
