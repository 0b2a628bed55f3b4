/*
 * Builds a small row that shows a contact's presence as a picture on the left and its name in the
 * remaining width. The contact is read once, in the constructor, and not kept, so later changes of
 * its state or name don't reach the row.
 */
#include "client/views/shared/Shared.Frame.ConfirmActionListItem.h"

#include "client/views/shared/Shared.Frame.ImageList.h"

// A state outside the four named ones gets ImageUnknown, so the result is never null.
const char16_t* PresenceImageName(TSharedContactState lState) {
    switch (lState) {
    case scsOnline:
        return u"ImageOnline";
    case scsAway:
        return u"ImageAway";
    case scsBusy:
        return u"ImageBusy";
    case scsOffline:
        return u"ImageOffline";
    default:
        return u"ImageUnknown";
    }
}

TFrameConfirmActionListItem::TFrameConfirmActionListItem(TComponent* lOwner, TSharedContact* lData)
    : TvxMSCell(lOwner) {
    SetName(u"FrameConfirmActionListItem");
    SetSize(340, 26);
    SetHitTest(false);
    GetPadding().SetRect({10, 5, 10, 5});
    ImageState = new TImage(this);
    ImageState->SetName(u"ImageState");
    ImageState->SetAlign(TAlignLayout::Left);
    ImageState->SetWidth(16);
    ImageState->GetMargins().SetRight(10);
    ImageState->SetHitTest(false);
    ImageState->SetParent(this);
    LabelName = new TvxLabel(this);
    LabelName->SetName(u"LabelName");
    LabelName->SetAlign(TAlignLayout::Client);
    LabelName->SetHitTest(false);
    LabelName->SetParent(this);
    // Without a contact the row is still built, with neither picture nor name set.
    if (lData) {
        GetFrameSharedImageList()->AssignTo(PresenceImageName(lData->GetState()), *ImageState);
        LabelName->SetText(lData->GetDisplayName());
    }
}
