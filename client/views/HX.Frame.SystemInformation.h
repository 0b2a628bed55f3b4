// The system-information pop-up of the attendee menu: the computer and the connection of one attendee.
#pragma once

#include "client/views/HX.Frame.ConnectionRating.h"
#include "client/views/HX.Frame.SystemRating.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"

// The child frames are owned through the component tree, so the pointers below live as long as
// this frame and must not be deleted by callers.
class TFrameSystemInformation : public TFrame, public IvxGetText {
  public:
    explicit TFrameSystemInformation(TComponent* AOwner);
    ~TFrameSystemInformation() override;
    TFrameSystemInformation(const TFrameSystemInformation&) = delete;
    TFrameSystemInformation& operator=(const TFrameSystemInformation&) = delete;

    // Empty because the computer rating registers itself and renews its own text.
    void OnChangeLanguage(TObject*) override {}
    // May be called again to switch to another attendee.
    void Initialize(const String& lUserDN);

    TvxRectangle* Rectangle = nullptr;
    TFrameSystemRating* FrameSystemRating1 = nullptr;
    TFrameConnectionRating* FrameConnectionRating1 = nullptr;
};
