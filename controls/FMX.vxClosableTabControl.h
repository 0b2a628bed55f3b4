// Tabs that size themselves to their caption and close button, and the tab control that frees a tab
// once its close button asked for it.
#pragma once

#include <deque>

#include "controls/FMX.vxTabControl.h"
#include "platform/rtl/Values.h"

using TClosingEvent = TDelegate<bool(TObject* Sender)>;

class TvxClosableTabItem : public TvxTabItem {
  public:
    explicit TvxClosableTabItem(TComponent* AOwner = nullptr);
    // The tab takes its measured size whenever its text or its close button changes.
    bool GetAutoSize2() const { return FAutoSize2; }
    void SetAutoSize2(bool v);
    // Only stores the wish; UpdateCloseButtonVisible applies it.
    bool GetCloseButtonVisible() const { return FCloseButtonVisible; }
    void SetCloseButtonVisible(bool v) { FCloseButtonVisible = v; }
    // Shows the close button on the selected tab when CloseButtonVisible, and re-sizes the tab.
    void UpdateCloseButtonVisible();
    void ChangeActive() { DoActiveChanged(); }
    // The close button's width with its side margins; 0 without one.
    float GetCloseButtonWidth();
    float GetAutoWidth2() const { return FAutoWidth2; }
    float GetAutoHeight2() const { return FAutoHeight2; }
    void SetText(const String& v) override;
    // Answers whether the tab may close.
    TClosingEvent OnCloseTabItem;

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void Painting() override;
    void PrepareForPaint() override;
    virtual void DoActiveChanged();

  private:
    TControl* CloseButton();
    bool IsParked() const;
    void CalcAutoSize();
    void ApplyMeasuredSize();
    void CloseClick(TObject* Sender);
    bool FAutoSize2 = true;
    float FAutoHeight2 = 0;
    float FAutoWidth2 = 0;
    bool FCloseButtonVisible = true;
    bool FCloseButtonShown = false;
    TControl* FCloseButton = nullptr;
};

class TvxClosableTabControl : public TvxTabControl {
  public:
    using TvxTabControl::TvxTabControl;
    ~TvxClosableTabControl() override;
    // Deletes the tab once the event being handled is over (its close button must outlive its click).
    void RequestedDeleteTabItem(int Index);
    // Deletes the tab now; a selected tab hands the selection to the next one, or the last one to the
    // one before it.
    virtual void DeleteTabItem(int AIndex);

  protected:
    void DoChange() override;

  private:
    void DeferredDelete(const TValue& Param);
    // The tabs asked for, in the order of the queued calls.
    std::deque<TWeak<TTabItem>> FPendingDeletes;
};
