// A tab strip that holds more tabs than fit: "<" and ">" at its right end scroll it one tab at a time,
// and the last tab that fits is narrowed to the room left before the buttons.
#pragma once

#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxFlowLayout.h"

class TvxImageButton;

class TvxTabControlSlider : public TvxClosableTabControl {
  public:
    explicit TvxTabControlSlider(TComponent* AOwner = nullptr);
    // Re-selects the current tab, which lays the strip out again.
    void RealignTabItems();
    // Puts a control into the button area after the scroll buttons.
    void AddCustomControl(TControl* AControl);
    // The area of the scroll buttons and the custom controls.
    TvxFlowLayout* GetCustomControlBase() const { return FLayout; }
    TvxImageButton* GetPrevButton() const { return FPrevButton; }
    TvxImageButton* GetNextButton() const { return FNextButton; }
    TLine* GetSeparator() const { return FSeparator; }
    // The button then shows its style's picture instead of its text.
    const String& GetNextButtonStyle() const { return FNextButtonStyle; }
    void SetNextButtonStyle(const String& v);
    const String& GetPrevButtonStyle() const { return FPrevButtonStyle; }
    void SetPrevButtonStyle(const String& v);
    // How many visible tabs are scrolled out to the left, and how many the last layout showed.
    int GetHideLeftTabNumber() const { return FHideLeftTabNumber; }
    int GetShowTabNumber() const { return FShowTabNumber; }
    void DeleteTabItem(int AIndex) override;
    void ShowPrevious();
    void ShowNext();

  protected:
    void RealignTabs() override;
    void DoChange() override;

  private:
    int VisibleTabCount() const;
    void PrevClick(TObject* Sender) { ShowPrevious(); }
    void NextClick(TObject* Sender) { ShowNext(); }
    TContent* FContent = nullptr;
    TvxImageButton* FNextButton = nullptr;
    TvxImageButton* FPrevButton = nullptr;
    int FHideLeftTabNumber = 0;
    int FShowTabNumber = 0;
    TvxFlowLayout* FLayout = nullptr;
    bool FUpdatingRealignTabs = false;
    TLine* FSeparator = nullptr;
    String FNextButtonStyle;
    String FPrevButtonStyle;
};
