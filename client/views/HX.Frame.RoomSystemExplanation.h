// The content of the balloon that tells the host how to send attendees' video to the room systems in the
// meeting: a header with a close button, a message and an explanatory picture.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameRoomSystemExplanation : public TFrame, public IvxGetText {
  public:
    explicit TFrameRoomSystemExplanation(TComponent* AOwner);
    ~TFrameRoomSystemExplanation() override;
    TFrameRoomSystemExplanation(const TFrameRoomSystemExplanation&) = delete;
    TFrameRoomSystemExplanation& operator=(const TFrameRoomSystemExplanation&) = delete;

    void OnChangeLanguage(TObject*) override {}
    TNotifyEvent GetOnCloseClick() const { return FOnCloseClick; }
    void SetOnCloseClick(TNotifyEvent v) { FOnCloseClick = std::move(v); }

    TvxLayout* LayoutHeader = nullptr;
    TImage* ImageHeaderIcon = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxMultiImageButton* ButtonClose = nullptr;
    TvxLabel* LabelMessage = nullptr;
    TImage* ImageExplanationIcon = nullptr;

  private:
    void ButtonCloseClick(TObject* Sender);
    TNotifyEvent FOnCloseClick;
};
