// The progress of one file download: a bar, what is being fetched, and Cancel. The notifications page keeps
// one window per download address and reuses it for the same address.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TFormProgressWindow : public TForm {
  public:
    explicit TFormProgressWindow(TComponent* AOwner);
    ~TFormProgressWindow() override;
    TFormProgressWindow(const TFormProgressWindow&) = delete;
    TFormProgressWindow& operator=(const TFormProgressWindow&) = delete;

    // Clears the state of an earlier download.
    void Initialize();
    String GetLabelCaption() const { return LabelProgress->GetText(); }
    void SetLabelCaption(const String& v) { LabelProgress->SetText(v); }
    String GetButtonCaption() const { return ButtonCancel->GetText(); }
    void SetButtonCaption(const String& v) { ButtonCancel->SetText(v); }
    bool GetCancel() const { return FCancel; }
    void SetPercent(int32_t v);
    int32_t GetPercent() const { return FLastPercent; }
    int32_t GetPercentDone() const { return FPercentDone; }
    void SetPercentDone(int32_t v) { FPercentDone = v; }
    bool GetDone() const { return FDone; }
    void SetDone(bool v) { FDone = v; }
    const String& GetDownloadURL() const { return FDownloadURL; }
    void SetDownloadURL(const String& v) { FDownloadURL = v; }
    TvxButton& GetButtonCancelControl() { return *ButtonCancel; }
    TProgressBar& GetProgressBar() { return *ProgressBar; }

  private:
    void ButtonCancelClick(TObject* Sender);

    int32_t FLastPercent = 0;
    int32_t FPercentDone = 0;
    bool FDone = false;
    bool FCancel = false;
    String FDownloadURL;
    TProgressBar* ProgressBar = nullptr;
    TvxLabel* LabelProgress = nullptr;
    TvxButton* ButtonCancel = nullptr;
};
