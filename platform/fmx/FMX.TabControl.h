// The tab control: a strip of tab items and one page at a time. A tab's controls live in its content
// container, which the control lays over the page area; only the active tab's content shows.
#pragma once

#include "platform/fmx/FMX.StdCtrls.h"

enum class TTabPosition : uint8_t { Top, Bottom, None, Dots, PlatformDefault };

// A plain container of a control's parts (the tab strip, a tab's page).
class TContent : public TControl {
  public:
    using TControl::TControl;
};

class TTabItemContent : public TContent {
  public:
    using TContent::TContent;
};

class TTabControl;

class TTabItem : public TTextControl {
  public:
    explicit TTabItem(TComponent* AOwner = nullptr);
    ~TTabItem() override;
    TTabControl* GetTabControl() const;
    // Position among the control's tabs (−1 outside one).
    int GetIndex() const;
    bool GetIsSelected() const;
    // Selecting makes the tab the control's active tab.
    void SetIsSelected(bool v);
    // The container of the tab's controls.
    TTabItemContent* GetContent() const { return FContent; }
    // The tab is as wide as its text (plus the style's text margins) rather than its own width.
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    void SetText(const String& v) override;
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    // The width the strip gives the tab when it sizes itself.
    float MeasureWidth() const;

  protected:
    void DoInsertObject(int Index, TFmxObject* AObject) override;
    void ApplyStyle() override;

  private:
    TTabItemContent* FContent = nullptr;
    bool FAutoSize = true;
};

class TTabControl : public TStyledControl {
  public:
    // The class library's mark for a tab outside the strip: such a tab neither paints nor pre-paints.
    static constexpr float cParkedTabY = 65535;

    explicit TTabControl(TComponent* AOwner = nullptr);
    ~TTabControl() override;

    int GetTabCount() const;
    TTabItem* GetTab(int Index) const;
    // A new tab with the text at the end.
    TTabItem* AddTab(const String& AText);
    // Frees the tab; when it was active, the next one (else the previous) becomes active.
    void Delete(int Index);
    int GetTabIndex() const;
    // OnChange fires when the active tab changed; −1 leaves no tab active.
    void SetTabIndex(int Value);
    TTabItem* GetActiveTab() const { return FActive; }
    void SetActiveTab(TTabItem* ATab);
    TTabPosition GetTabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition v);
    // The strip's height; 0 takes the style's "tabs" height.
    float GetTabHeight() const;
    void SetTabHeight(float v);
    // The strip container (the first TContent child).
    TContent* GetStrip() const { return FStrip; }
    // Where the pages go, in the control's coordinates.
    TRectF GetPageRect() const;

    TNotifyEvent OnChange;

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  protected:
    // Fires OnChange.
    virtual void DoChange();
    // Sizes the tabs, places the strip and the pages.
    virtual void RealignTabs();
    // Lays the tab's content over the page area and shows it only for the active tab.
    void RealignTabContent(TTabItem& ATab);
    void DoRealign() override;
    void DoRemoveObject(TFmxObject* AObject) override;
    void ChangeChildren() override;
    void ApplyStyle() override;

  private:
    friend class TTabItem;
    TContent* FStrip = nullptr;
    TTabItem* FActive = nullptr;
    TTabPosition FTabPosition = TTabPosition::Top;
    float FTabHeight = 0;
    float FStyleTabHeight = 32;
    bool FRealigning = false;
};
