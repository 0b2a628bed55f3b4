#include "client/views/shared/Shared.Frame.ImageList.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

enum class TShapeKind : uint8_t { Disc, Ring, Folder, Person, Banner };

struct TImageSpec {
    const char16_t* Name;
    int Width, Height;
    TShapeKind Kind;
    TAlphaColor Color;
};

constexpr TAlphaColor cGreen = 0xFF0EB685, cGrey = 0xFF8C8C8C, cRed = 0xFFE53935, cBlue = 0xFF1E88E5,
                      cOrange = 0xFFFB8C00, cLightGrey = 0xFFC8C8C8, cYellow = 0xFFF2C94C, cDark = 0xFF424242;

// In the order the list holds them.
const TImageSpec cImages[] = {
    {u"ImageOnline", 16, 16, TShapeKind::Disc, cGreen},
    {u"ImageAway", 16, 16, TShapeKind::Disc, cOrange},
    {u"ImageOffline", 16, 16, TShapeKind::Ring, cGrey},
    {u"ImageBusy", 16, 16, TShapeKind::Disc, cRed},
    {u"ImageUnknown", 16, 16, TShapeKind::Ring, cLightGrey},
    {u"ImageNoPicture", 100, 100, TShapeKind::Person, cBlue},
    {u"ImagePictureOffline", 100, 100, TShapeKind::Person, cGrey},
    {u"ImageCloudStorageFolder", 16, 16, TShapeKind::Folder, cYellow},
    {u"ImageCloudStorageMeetings", 16, 16, TShapeKind::Folder, cBlue},
    {u"ImageCloudStorageMyFiles", 16, 16, TShapeKind::Folder, cGreen},
    {u"ImageMeetingCustomMode", 24, 24, TShapeKind::Ring, cBlue},
};
const TImageSpec cLogos[] = {
    {u"ImageAboutLogoAECM", 274, 82, TShapeKind::Banner, cDark},
    {u"ImageAboutLogoOriginal", 274, 69, TShapeKind::Banner, cBlue},
};

// A logo: the product's mark (a ring) and its name beside it, centred, in the logo's colour.
void DrawLogo(TBitmap& lBitmap, const TImageSpec& lSpec) {
    TCanvas& c = lBitmap.Canvas();
    if (!c.BeginScene()) return;
    const float w = float(lBitmap.GetWidth()), h = float(lBitmap.GetHeight());
    const float mark = h * 0.6f, top = (h - mark) / 2, gap = h * 0.15f;
    const String name = u"Quorvane";
    c.Font.Size = h * 0.4f;
    c.Font.Style = TFontStyles{fsBold};
    const float left = std::max(0.0f, (w - mark - gap - c.TextWidth(name)) / 2);
    c.Fill.Kind = TBrushKind::Solid;
    c.Fill.Color = lSpec.Color;
    c.FillEllipse(TRectF(left, top, left + mark, top + mark), 1);
    c.Fill.Color = TAlphaColors::White;
    c.FillEllipse(TRectF(left + mark * 0.3f, top + mark * 0.3f, left + mark * 0.7f, top + mark * 0.7f), 1);
    c.Fill.Color = lSpec.Color;
    c.FillText(TRectF(left + mark + gap, 0, w, h), name, false, 1, {}, TTextAlign::Leading, TTextAlign::Center);
    c.EndScene();
}

// Drawn in units of the picture's own size at any pixel scale, so the 2x picture is drawn, not enlarged.
void Draw(TBitmap& lBitmap, const TImageSpec& lSpec, int lScale) {
    const int w = lSpec.Width * lScale, h = lSpec.Height * lScale;
    lBitmap.SetSize(w, h);
    lBitmap.SetBitmapScale(float(lScale));
    lBitmap.Clear(0x00000000);
    if (lSpec.Kind == TShapeKind::Banner) {
        DrawLogo(lBitmap, lSpec);
        return;
    }
    const float cx = float(lSpec.Width) / 2, cy = float(lSpec.Height) / 2;
    const float r = float(std::min(lSpec.Width, lSpec.Height)) / 2 - 1;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            const float x = (float(px) + 0.5f) / float(lScale), y = (float(py) + 0.5f) / float(lScale);
            const float dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            bool on = false;
            switch (lSpec.Kind) {
            case TShapeKind::Disc:
                on = d2 <= r * r;
                break;
            case TShapeKind::Ring:
                on = d2 <= r * r && d2 >= (r - 2.5f) * (r - 2.5f);
                break;
            case TShapeKind::Folder: // a tab over a body
                on = (y >= 4 && y < 14 && x >= 1 && x < 15) || (y >= 2 && y < 4 && x >= 1 && x < 7);
                break;
            case TShapeKind::Person: { // a head over shoulders on a light disc
                const float hy = y - cy * 0.75f, head = r * 0.35f;
                const bool inHead = dx * dx + hy * hy <= head * head;
                const float sy = y - cy * 1.75f, body = r * 0.7f;
                const bool inBody = dx * dx + sy * sy <= body * body && d2 <= r * r;
                if (inHead || inBody)
                    on = true;
                else if (d2 <= r * r)
                    lBitmap.SetPixel(px, py, 0xFFE8EEF4);
                break;
            }
            case TShapeKind::Banner: // drawn as a logo above
                break;
            }
            if (on) lBitmap.SetPixel(px, py, lSpec.Color);
        }
}

TImage* AddImage(TFrameSharedImageList& lList, TFmxObject* lParent, const TImageSpec& lSpec) {
    auto* image = new TImage(&lList);
    image->SetName(lSpec.Name);
    image->SetParent(lParent);
    image->SetSize(float(lSpec.Width), float(lSpec.Height));
    Draw(image->GetBitmap(), lSpec, 1);
    image->GetMultiResBitmap().Add(1, image->GetBitmap());
    TBitmap large;
    Draw(large, lSpec, 2);
    image->GetMultiResBitmap().Add(2, large);
    return image;
}

TImage* FindIn(const TFmxObject& lParent, const String& lName) {
    for (int i = 0; i < lParent.GetChildrenCount(); ++i) {
        TFmxObject* child = lParent.GetChild(i);
        if (auto* image = dynamic_cast<TImage*>(child); image && image->GetName() == lName) return image;
        if (dynamic_cast<TLayout*>(child))
            if (TImage* inner = FindIn(*child, lName)) return inner;
    }
    return nullptr;
}

} // namespace

TFrameSharedImageList::TFrameSharedImageList(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameSharedImageList");
    SetVisible(false);
    TImage** const slots[] = {&ImageOnline,
                              &ImageAway,
                              &ImageOffline,
                              &ImageBusy,
                              &ImageUnknown,
                              &ImageNoPicture,
                              &ImagePictureOffline,
                              &ImageCloudStorageFolder,
                              &ImageCloudStorageMeetings,
                              &ImageCloudStorageMyFiles,
                              &ImageMeetingCustomMode};
    for (size_t i = 0; i < std::size(cImages); ++i)
        *slots[i] = AddImage(*this, this, cImages[i]);
    PanelQVLogo = new TLayout(this);
    PanelQVLogo->SetName(u"PanelQVLogo");
    PanelQVLogo->SetParent(this);
    ImageAboutLogoAECM = AddImage(*this, PanelQVLogo, cLogos[0]);
    ImageAboutLogoOriginal = AddImage(*this, PanelQVLogo, cLogos[1]);
}

TImage* TFrameSharedImageList::FindImage(const String& lName) const {
    return FindIn(*this, lName);
}

const TBitmap* TFrameSharedImageList::GetBitmap(const String& lName) const {
    TImage* image = FindImage(lName);
    return image ? &image->GetBitmap() : nullptr;
}

bool TFrameSharedImageList::AssignTo(const String& lName, TImage& lImage) const {
    TImage* image = FindImage(lName);
    if (!image) return false;
    lImage.GetBitmap().Assign(image->GetBitmap());
    lImage.GetMultiResBitmap().Clear();
    lImage.GetMultiResBitmap().Add(1, *image->GetMultiResBitmap().ItemOfScale(1));
    lImage.GetMultiResBitmap().Add(2, *image->GetMultiResBitmap().ItemOfScale(2));
    lImage.Repaint();
    return true;
}

TFrameSharedImageList* GetFrameSharedImageList() {
    static std::unique_ptr<TFrameSharedImageList> list;
    if (!list) list = std::make_unique<TFrameSharedImageList>();
    return list.get();
}
