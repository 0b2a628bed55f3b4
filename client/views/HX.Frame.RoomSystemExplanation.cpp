#include "client/views/HX.Frame.RoomSystemExplanation.h"

#include "client/views/HX.Frame.ImageList.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxPictures.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Build.h"

namespace {
constexpr float cPictureWidth = 500, cPictureHeight = 109;
} // namespace

TFrameRoomSystemExplanation::TFrameRoomSystemExplanation(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetName(u"FrameRoomSystemExplanation");
        GetPadding().SetRect({13, 8, 8, 13});
        SetSize(cPictureWidth + 21, 35 + 44 + cPictureHeight + 21);
        LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top, 35);
        ImageHeaderIcon = Make<TImage>(this, LayoutHeader, u"ImageHeaderIcon", TAlignLayout::MostLeft, 32);
        ImageHeaderIcon->GetMargins().SetRect({0, 3, 8, 0});
        GetFrameImageList()->AssignTo(u"ImageNotificationRoomSystem", *ImageHeaderIcon);
        ButtonClose = Make<TvxMultiImageButton>(this, LayoutHeader, u"ButtonClose", TAlignLayout::Right, 24);
        ButtonClose->GetMargins().SetRect({0, 0, 0, 11});
        ButtonClose->SetStyleLookup(u"ImageButtonWithoutTextStyle");
        ButtonClose->GetHint().SetText(u"Close");
        SetStyleImagePicture(*ButtonClose, {u"ButtonClose", u"window-close-symbolic", nullptr, 0}, 16);
        ButtonClose->OnClick = MakeMethod(this, &TFrameRoomSystemExplanation::ButtonCloseClick);
        LabelHeader = Make<TvxLabel>(this, LayoutHeader, u"LabelHeader", TAlignLayout::Client);
        SetBalloonHeaderLook(*LabelHeader);
        LabelHeader->SetText(u"Send Video to Room Systems");
        ImageExplanationIcon = Make<TImage>(this, this, u"ImageExplanationIcon", TAlignLayout::Bottom, cPictureHeight);
        GetFrameImageList()->AssignTo(u"ImageRoomSystemExplanation", *ImageExplanationIcon);
        LabelMessage = Make<TvxLabel>(this, this, u"LabelMessage", TAlignLayout::Client);
        LabelMessage->SetStyleLookup(u"labelstyle");
        LabelMessage->SetWordWrap(true);
        LabelMessage->GetMargins().SetRect({0, 4, 0, 4});
        LabelMessage->SetText(u"Select up to six attendees whose video will be displayed to Room System attendees.");
        UILanguage().RegisterComponent(this, true);
    });
}

TFrameRoomSystemExplanation::~TFrameRoomSystemExplanation() {
    UILanguage().UnregisterComponent(this);
}

void TFrameRoomSystemExplanation::ButtonCloseClick(TObject*) {
    Guarded(this, u"ButtonCloseClick", [&] {
        if (FOnCloseClick) FOnCloseClick(this);
    });
}
