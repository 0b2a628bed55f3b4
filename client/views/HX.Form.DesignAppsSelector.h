// The choice of an installed design application: to share it now or (from the settings dialog) only to remember
// it in a preferred-application slot. The AECM variant offers only the AutoCAD applications and takes the only one
// without asking. Created per use and freed by its caller. Main thread only.
#pragma once

#include <memory>

#include "client/logic/HX.InstalledApplication.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TvxTimer;
class TvxConference;

enum TDesignAppSelectorType : uint8_t { dstShare, dstSetting };

class TFormDesignAppsSelector : public TForm, public IvxGetText {
  public:
    // lConference: the engine whose installed applications are offered (the data module's when null).
    TFormDesignAppsSelector(TComponent* AOwner, TDesignAppSelectorType lType, TvxConference* lConference = nullptr);
    ~TFormDesignAppsSelector() override;
    TFormDesignAppsSelector(const TFormDesignAppsSelector&) = delete;
    TFormDesignAppsSelector& operator=(const TFormDesignAppsSelector&) = delete;

    // Shows the form modally; true when it ended with OK, lAppPath the chosen application's path.
    virtual bool Execute(String& lAppPath);
    void OnChangeLanguage(TObject*) override {}
    bool GetPopulated() const { return ListBoxInstalledApplications->GetVisible(); }

    TvxLabel* LabelDesignAppTitle = nullptr;
    TvxLabel* LabelExplain = nullptr;
    TvxLabel* LabelContent = nullptr;
    TvxColoredListBox* ListBoxInstalledApplications = nullptr;
    TvxCheckBox* CheckBoxConfirmation = nullptr;
    TvxButton* ButtonShare = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

  protected:
    // The preferred-application slot a choice is remembered in.
    virtual int32_t PreferredIndex() const { return 1; }
    virtual TInstalledApplicationGetter ApplicationGetter() const;
    virtual bool ShowConfirmation(TDesignAppSelectorType) const { return false; }
    // Runs once the most derived form is made (the slot and the getter are virtual).
    void Setup();

  private:
    void ShowApplications();
    void SaveApplication();
    void ListBoxChange(TObject* Sender);

    const TDesignAppSelectorType FType;

  protected:
    TvxConference* const FConference;

  private:
    int32_t FPreferredIndex = 1;
    String FSelectedAppPath;
    std::unique_ptr<TvxTimer> FTimerInit;
};

class TFormDesignAppsSelectorAEC : public TFormDesignAppsSelector {
  public:
    TFormDesignAppsSelectorAEC(TComponent* AOwner, TDesignAppSelectorType lType, TvxConference* lConference = nullptr);
    // None: the error and false; exactly one: taken and remembered without a window; several: the chooser.
    bool Execute(String& lAppPath) override;

  protected:
    int32_t PreferredIndex() const override { return 0; }
    TInstalledApplicationGetter ApplicationGetter() const override;
};
