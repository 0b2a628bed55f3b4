// The row of one chat in the chat panel's drop-down list: the chat's name and its unread count badge.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTMSBadge.h"
#include "platform/fmx/FMX.Forms.h"

class TFrameBadgeCell : public TFrame, public IvxGetText {
  public:
    explicit TFrameBadgeCell(TComponent* AOwner);
    ~TFrameBadgeCell() override;
    TFrameBadgeCell(const TFrameBadgeCell&) = delete;
    TFrameBadgeCell& operator=(const TFrameBadgeCell&) = delete;

    void SetText(const String& lName);
    const String& GetText() const;
    // The badge shows the number and is visible only above 0.
    void SetBadge(int32_t lNum);
    // Null before the first SetBadge.
    TvxTMSBadge* GetBadge() const { return FBadge; }
    void OnChangeLanguage(TObject* Sender) override;

    TvxLabel* LabelName = nullptr;
    TvxLayout* LayoutBadge = nullptr;

  private:
    TvxTMSBadge* FBadge = nullptr;
};
