#include "client/views/shared/Shared.Frame.ImageList.h"

#include <iterator>
#include <memory>

#include "controls/FMX.vxPictures.h"

namespace {

struct TImageRow {
    TvxPictureSource Source;
    int Width, Height;
};

constexpr TAlphaColor cAsDrawn = 0, cOnline = 0xFF2E7D32, cAway = 0xFFEF6C00, cBusy = 0xFFC62828, cOffline = 0xFF757575,
                      cFolder = 0xFF5D8CC0, cNoPicture = 0xFF90A4AE, cPictureOffline = 0xFFCFD8DC, cAccent = 0xFF1565C0;

// In the order the list holds them. The presence states differ by the theme's shapes (a tick, a clock, a
// hollow ring, a bar), not by their colours alone.
const TImageRow cImages[] = {
    {{u"ImageOnline", u"user-available-symbolic", nullptr, cOnline}, 16, 16},
    {{u"ImageAway", u"user-away-symbolic", nullptr, cAway}, 16, 16},
    {{u"ImageOffline", u"user-offline-symbolic", nullptr, cOffline}, 16, 16},
    {{u"ImageBusy", u"user-busy-symbolic", nullptr, cBusy}, 16, 16},
    {{u"ImageUnknown", u"dialog-question-symbolic", nullptr, cOffline}, 16, 16},
    {{u"ImageNoPicture", u"avatar-default-symbolic", nullptr, cNoPicture}, 100, 100},
    {{u"ImagePictureOffline", u"avatar-default-symbolic", nullptr, cPictureOffline}, 100, 100},
    {{u"ImageCloudStorageFolder", u"folder-symbolic", nullptr, cFolder}, 16, 16},
    {{u"ImageCloudStorageMeetings", u"folder-videos-symbolic", nullptr, cFolder}, 16, 16},
    {{u"ImageCloudStorageMyFiles", u"folder-documents-symbolic", nullptr, cFolder}, 16, 16},
    {{u"ImageMeetingCustomMode", u"emblem-system-symbolic", nullptr, cAccent}, 24, 24},
};
const TImageRow cLogos[] = {
    {{u"ImageAboutLogoAECM", nullptr, "logo-aecm", cAsDrawn}, 274, 82},
    {{u"ImageAboutLogoOriginal", nullptr, "logo", cAsDrawn}, 274, 69},
};

TImage* AddImage(TFrameSharedImageList& lList, TFmxObject* lParent, const TImageRow& lRow) {
    auto* image = new TImage(&lList);
    image->SetName(lRow.Source.Name);
    image->SetParent(lParent);
    SetListPictures(*image, lRow.Source, lRow.Width, lRow.Height);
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
    CopyListPictures(*image, lImage);
    return true;
}

TFrameSharedImageList* GetFrameSharedImageList() {
    static std::unique_ptr<TFrameSharedImageList> list;
    if (!list) list = std::make_unique<TFrameSharedImageList>();
    return list.get();
}
