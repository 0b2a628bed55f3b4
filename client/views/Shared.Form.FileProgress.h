// The progress of one file transfer of the meeting: a message, a bar and Abort. The logic polls the abort
// request while the transfer runs. Main thread only.
#pragma once

#include <memory>

#include "client/logic/Shared.View.FileProgress.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

enum TFileProgressPhase : uint8_t { ipStarting, ipPreparing, ipImporting, ipSending };

class TvxResizeManager;

class TFormFileProgress : public TForm, public IViewFileProgress, public IvxGetText {
  public:
    explicit TFormFileProgress(TComponent* AOwner);
    ~TFormFileProgress() override;
    TFormFileProgress(const TFormFileProgress&) = delete;
    TFormFileProgress& operator=(const TFormFileProgress&) = delete;

    // IViewFileProgress; the fourth argument of Initialize enables Abort.
    bool GetAbort() override;
    void Initialize(int32_t lPhase, const String& lCaption, const String& lMessage, bool lAbortEnabled) override;
    void ShowProgress() override;
    void CloseProgress() override;
    void SetProgress(int32_t lValue) override;

    void OnChangeLanguage(TObject*) override {}

    TFileProgressPhase GetPhase() const { return FPhase; }
    // Stores the phase and lets the application serve its pending messages so that the window repaints
    // during long work. A call made while messages are served (from one of them) only stores the phase;
    // when the form is freed by one of the messages, the call returns without touching it.
    void SetPhase(TFileProgressPhase lPhase);

    TvxLabel& GetLabelProgress() { return *LabelProgress; }
    TvxProgressBar& GetProgressBar() { return *ProgressBarProgress; }
    TvxButton& GetButtonAbort() { return *ButtonAbort; }

  private:
    void FitMessage();
    void ButtonAbortClick(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormShow(TObject* Sender);

    TvxRectangle* RectangleMain = nullptr;
    TvxLabel* LabelProgress = nullptr;
    TvxProgressBar* ProgressBarProgress = nullptr;
    TvxButton* ButtonAbort = nullptr;
    std::unique_ptr<TvxResizeManager> FResizeManager;
    bool FFirstResizeDone = false;
    TFileProgressPhase FPhase = ipStarting;
    bool FAbort = false;
    bool FClosingByLogic = false;
    bool FInSetPhase = false;
    // Cleared by the destructor: SetPhase learns from it that a served message freed the form.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
