// One contact of the confirm-action dialog: its presence picture and name.
#pragma once

#include "client/logic/pipes/Shared.ContactList.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameConfirmActionListItem : public TvxMSCell {
  public:
    // lOwner: the list item that hosts the row.
    TFrameConfirmActionListItem(TComponent* lOwner, TSharedContact* lData);
    TImage* ImageState = nullptr;
    TvxLabel* LabelName = nullptr;
};

// The shared image list's picture of a presence.
const char16_t* PresenceImageName(TSharedContactState lState);
