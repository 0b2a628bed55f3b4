// A small window with the progress of a longer operation, as a bar or as a text, and an optional Abort.
#pragma once

#include "client/logic/HX.View.Progress.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFormProgress : public TForm, public IViewProgress, public IvxGetText {
  public:
    explicit TFormProgress(TComponent* AOwner);
    ~TFormProgress() override;
    TFormProgress(const TFormProgress&) = delete;
    TFormProgress& operator=(const TFormProgress&) = delete;

    // IViewProgress
    void ShowProgress(const String& lCaption, int32_t lOptions, int32_t lMinimum, int32_t lMaximum) override;
    void SetProgress(int32_t lValue, const String& lText) override;
    void Release() override { TForm::Release(); }

    void OnChangeLanguage(TObject*) override {}

    // Abort closes the window, sets the flag and tells the caller through OnAbort. ShowProgress clears it.
    bool GetAborted() const { return FAborted; }
    TNotifyEvent OnAbort;

    TvxLabel& GetLabelHeader() { return *LabelHeader; }
    TvxLabel& GetLabelProgress() { return *LabelProgress; }
    TvxProgressBar& GetProgressBar() { return *ProgressBarProgress; }
    TvxButton& GetButtonAbort() { return *ButtonAbort; }

  private:
    void ButtonAbortClick(TObject* Sender);

    TvxImage* ImageIcon = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxLayout* LayoutButtons = nullptr;
    TvxButton* ButtonAbort = nullptr;
    TvxPanel* PanelClient = nullptr;
    TvxLabel* LabelProgress = nullptr;
    TvxProgressBar* ProgressBarProgress = nullptr;
    bool FAborted = false;
};
