// The program's tab control and tab: a hover hint on each tab, a horizontal offset of the whole strip
// and the size of a tab's page.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.TabControl.h"

class TvxTabControl : public TTabControl {
  public:
    explicit TvxTabControl(TComponent* AOwner = nullptr);
    ~TvxTabControl() override;
    // Moves every tab right by this much.
    float GetTabOffset() const { return FTabOffset; }
    void SetTabOffset(float v);
    // The form that built the control calls it once the control is complete.
    virtual void Loaded();
    TNotifyEvent OnLoaded;

  protected:
    void PrepareForPaint() override;
    void DoRealign() override;

  private:
    float FTabOffset = 0;
    bool FOffsetting = false;
};

class TvxTabItem : public TvxHinted<TTabItem> {
  public:
    explicit TvxTabItem(TComponent* AOwner = nullptr);
    ~TvxTabItem() override;
    // The size of the tab's page.
    float GetContentWidth();
    float GetContentHeight();

  private:
    TControl* Content();
    TControl* FContent = nullptr;
};
