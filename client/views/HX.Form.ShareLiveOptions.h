// TFormShareLiveOptions: asked before the first live share of a meeting, which desktop features to turn off
// while sharing. The boxes show the settings; OK writes them back, any other close writes nothing. Main
// thread; modal.
#pragma once

#include "client/views/Shared.Form.TaskDialog.h"

class TXMLHXSettings;

class TFormShareLiveOptions : public TFormTaskDialog {
  public:
    explicit TFormShareLiveOptions(TComponent* AOwner);
    TFormShareLiveOptions(const TFormShareLiveOptions&) = delete;
    TFormShareLiveOptions& operator=(const TFormShareLiveOptions&) = delete;

    void Initialize(TXMLHXSettings* lSettings);
    void OnChangeLanguage(TObject* Sender) override;

    TvxCheckBox* CheckBoxAero = nullptr;
    TvxLabel* LabelAero = nullptr;
    TvxCheckBox* CheckBoxWallPaper = nullptr;
    TvxLabel* LabelWallPaper = nullptr;
    TvxCheckBox* CheckBoxEffects = nullptr;
    TvxLabel* LabelEffects = nullptr;
    TvxCheckBox* CheckBoxVerification = nullptr;

    // What closing with OK writes: the four boxes, in this order.
    void StoreChoices();
    // Whether any option is offered here; without one the dialog is not shown.
    bool HasOptions() const;

  private:
    TXMLHXSettings* FSettings = nullptr;
};

// Shows the dialog over the settings record; true exactly when it was closed with OK.
bool ShowLiveShareOptions(TXMLHXSettings& lSettings);
// Whether the desktop had a wallpaper when the program started.
bool DesktopHadWallpaperAtStart();
