// The small modal progress window shown while a media file is analysed before its share starts. The analysis
// (the grabber's profiler) runs on TProfilerThread; its progress reaches the window only through synchronised
// calls to the main thread and the single current-window reference, which the window's destructor clears.
#pragma once

#include <memory>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Values.h"

class TvxMediaGrabber;
class TConferenceMediaSharePresenter;

class TProfilerThread : public TThread {
  public:
    explicit TProfilerThread(TvxMediaGrabber* lGrabber) : FGrabber(lGrabber) {}
    ~TProfilerThread() override;
    double GetRate() const { return FRate; }

  protected:
    void Execute() override;

  private:
    void ProfilerProgress(TObject* Sender, int32_t lProgress);
    TvxMediaGrabber* const FGrabber;
    std::atomic<double> FRate{0};
};

class TFormMediaProfiling : public TForm, public IvxGetText {
  public:
    explicit TFormMediaProfiling(TComponent* AOwner);
    ~TFormMediaProfiling() override;
    TFormMediaProfiling(const TFormMediaProfiling&) = delete;
    TFormMediaProfiling& operator=(const TFormMediaProfiling&) = delete;

    void Initialize(TConferenceMediaSharePresenter* lShare);
    // The analysis result (0 on error or before it ends).
    double GetRate() const { return FRate; }
    // The window that shows the analysis now, if any.
    static TFormMediaProfiling* Current();
    void OnChangeLanguage(TObject* Sender) override {}

    TvxLabel* LabelSubTitle = nullptr;
    TvxLabel* LabelSentence = nullptr;
    TvxProgressBar* ProgressBarProfiling = nullptr;

  private:
    void FormShow(TObject* Sender);
    void StartProfiling(const TValue& lParam);
    void ProfilerTerminate(TObject* Sender);

    TConferenceMediaSharePresenter* FShare = nullptr;
    TvxMediaGrabber* FGrabber = nullptr;
    double FRate = 0;
    std::unique_ptr<TProfilerThread> FProfilerThread;
    bool FProfileComplete = false;
};
