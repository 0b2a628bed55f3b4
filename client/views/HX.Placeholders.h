// Stand-ins for the main window's panels (the attendee and handouts panels are their own now) and the HTML
// viewer until their own windows exist: each is an empty container with the members the main window calls, and the
// views they implement answer neutrally (nothing shown, nothing created, counts of 0).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.Video.h"
#include "client/views/HX.Factory.Views.h"
#include "client/views/HX.Frame.Attendees.h"
#include "client/views/HX.Frame.Files.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/HX.NotificationMessage.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTabControl.h"
#include "platform/fmx/FMX.Forms.h"

// The join-message viewer of the welcome page: keeps the HTML it was given and shows it as plain text.
class THTMLViewer : public TvxLabel {
  public:
    explicit THTMLViewer(TComponent* AOwner) : TvxLabel(AOwner) {}
    void LoadFromString(const String& lHtml);
    const String& GetHtml() const { return FHtml; }

  private:
    String FHtml;
};
