/*
 * Shows a progress bar while a worker thread runs the grabber's profiler, then closes the dialog
 * with an OK result and keeps the rate found. Initialize supplies the grabber, the first show
 * queues StartProfiling, and the worker's end brings ProfilerTerminate, which copies the rate and
 * ends the modal state. Initialize therefore has to run before the window is shown. The worker
 * reaches the window through gCurrent, inside calls synchronised to the main thread.
 */
#include "client/views/HX.Form.MediaProfiling.h"

#include <chrono>
#include <thread>

#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxMediaShares.h"
#include "media/files/vxMediaGrabber.h"

namespace {

// Main thread only.
TFormMediaProfiling* gCurrent = nullptr;

} // namespace

TProfilerThread::~TProfilerThread() {
    // The wait belongs in this destructor because Execute uses FGrabber and FRate, which must
    // outlive the running thread. A thread that was never started has nothing to wait for.
    Terminate();
    if (Started()) WaitFor();
}

void TProfilerThread::Execute() {
    NameThreadForDebugging(u"Media Profiler");
    if (FGrabber) FRate = FGrabber->RunProfiler(MakeMethod(this, &TProfilerThread::ProfilerProgress));
}

void TProfilerThread::ProfilerProgress(TObject*, int32_t lProgress) {
    // The window is looked up inside the synchronised call, so the test and the use both happen on
    // the main thread and a window that has gone is skipped. The progress is captured by value.
    Synchronize([lProgress] {
        if (gCurrent) gCurrent->ProgressBarProfiling->SetValue(float(lProgress));
    });
}

TFormMediaProfiling* TFormMediaProfiling::Current() {
    return gCurrent;
}

TFormMediaProfiling::TFormMediaProfiling(TComponent* AOwner) : TForm(AOwner) {
    Guarded(this, u"Create", [&] {
        gCurrent = this;
        UILanguage().RegisterComponent(this, false);
        SetCaption(Tr(u"Share Media File"));
        SetBorderStyle(TFormBorderStyle::ToolWindow);
        SetFormStyle(TFormStyle::StayOnTop);
        SetClientWidth(350);
        SetClientHeight(149);
        auto* back = Make<TvxRectangle>(this, this, u"RectangleForm", TAlignLayout::Client);
        back->SetFillColor(0xFFFFFFFF);
        back->SetStrokeColor(0x00000000);
        LabelSubTitle = Make<TvxLabel>(this, back, u"LabelSubTitle", TAlignLayout::Top, 30);
        LabelSubTitle->SetText(Tr(u"Please wait..."));
        LabelSubTitle->GetMargins().SetRect({16, 12, 16, 0});
        LabelSentence = Make<TvxLabel>(this, back, u"LabelSentence", TAlignLayout::Top, 48);
        LabelSentence->SetWordWrap(true);
        LabelSentence->SetText(Tr(u"We are determining the optimal settings for sharing this media file. This may take "
                                  u"a few moments."));
        LabelSentence->GetMargins().SetRect({16, 4, 16, 0});
        ProgressBarProfiling = Make<TvxProgressBar>(this, back, u"ProgressBarProfiling", TAlignLayout::Top, 20);
        ProgressBarProfiling->SetMin(0);
        ProgressBarProfiling->SetMax(100);
        ProgressBarProfiling->GetMargins().SetRect({16, 8, 16, 0});
        OnShow = MakeMethod(this, &TFormMediaProfiling::FormShow);
    });
}

TFormMediaProfiling::~TFormMediaProfiling() {
    Guarded(this, u"Destroy", [&] {
        // Cleared before the worker is awaited, so progress calls that arrive during the wait find
        // no window and do nothing.
        if (gCurrent == this) gCurrent = nullptr;
        FProfilerThread.reset();
        // A start that is still queued would otherwise run on a destroyed form.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormMediaProfiling::StartProfiling));
        UILanguage().UnregisterComponent(this);
    });
}

void TFormMediaProfiling::Initialize(TConferenceMediaSharePresenter* lShare) {
    Guarded(this, u"Initialize", [&] {
        FShare = lShare;
        FGrabber = lShare ? lShare->GetGrabber() : nullptr;
        SetCaption(Tr(u"Share Media File") + u" - " + (lShare ? lShare->GetCN() : String()));
    });
}

void TFormMediaProfiling::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] {
        // The flag is set at the first show, not when the analysis ends, so showing the window
        // again does not start a second run.
        if (FProfileComplete) return;
        FProfileComplete = true;
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMediaProfiling::StartProfiling), TValue(), true);
    });
}

void TFormMediaProfiling::StartProfiling(const TValue&) {
    Guarded(this, u"StartProfiling", [&] {
        FProfilerThread = std::make_unique<TProfilerThread>(FGrabber);
        // Set before Start, so that even an analysis that ends at once is reported.
        FProfilerThread->OnTerminate = MakeMethod(this, &TFormMediaProfiling::ProfilerTerminate);
        FProfilerThread->Start();
    });
}

void TFormMediaProfiling::ProfilerTerminate(TObject*) {
    Guarded(this, u"ProfilerTerminate", [&] {
        FRate = FProfilerThread ? FProfilerThread->GetRate() : 0;
        // Glides the bar from where it stands to 100 in ten equal steps: from 40 it goes 46, 52
        // and so on to 100, in about 250 ms. Messages are processed at each step so the bar can
        // repaint.
        const float from = ProgressBarProfiling->GetValue();
        if (from < 100)
            for (int i = 1; i <= 10; ++i) {
                ProgressBarProfiling->SetValue(from + (100 - from) * float(i) / 10);
                Application->ProcessMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        // The result is mrOk even when the rate is 0, so the caller has to look at GetRate to tell
        // whether the analysis gave a value.
        SetModalResult(mrOk);
    });
}
