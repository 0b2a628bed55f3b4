// One account the add-contact wizard found: its round picture, name, full name, department and city.
#pragma once

#include "contacts/protocol/LQ.Types.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"

class TChatRoundPicture;

class TFrameAddContactConfirmationListItem : public TvxMSCell {
  public:
    static constexpr float cWidth = 440, cHeight = 82;
    TFrameAddContactConfirmationListItem(TComponent* AOwner, const TAccountData& lAccount);

    TChatRoundPicture* ImageContact = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxLabel* LabelFullName = nullptr;
    TvxLabel* LabelDepartment = nullptr;
    TvxLabel* LabelCity = nullptr;
};

// "First Middle Last", the middle name only when there is one.
String AccountFullName(const TAccountData& lAccount);
