// Collects the repaint requests that uncovered form windows raise without a compositing manager (the
// server then drops what was under the cover) and repaints each form once a little later, so a burst of
// exposures costs one repaint per request in one tick instead of flicker.
#pragma once

#include <memory>
#include <vector>

#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"

class TDelayFormInvalidate : public TObject, public IFreeNotification {
  public:
    explicit TDelayFormInvalidate(int32_t lTimeMsec);
    ~TDelayFormInvalidate() override;
    // Queued in request order; a form may be queued more than once.
    void AddForm(TCommonCustomForm* lForm);
    // Starts the timer unless it runs already (a running timer is not restarted).
    void Run();
    void Stop();
    int32_t GetTimeMsec() const { return FTimeMsec; }
    void SetTimeMsec(int32_t v);
    int GetCount() const { return int(FFormList.size()); }
    void FreeNotification(TObject* AObject) override;

  private:
    void TimerEvent(TObject* Sender);
    std::unique_ptr<TTimer> FTimer;
    int32_t FTimeMsec;
    std::vector<TCommonCustomForm*> FFormList;
};

// What a form window does when the server says part of it was uncovered (the background-erase request):
// answers 1 (handled) and, unless a compositing manager keeps the window's content, queues the form on
// the shared collector (100 ms).
int EraseBackground(TCommonCustomForm* lForm, bool lComposited);
// The shared collector, null until the first request needs it.
TDelayFormInvalidate* SharedDelayFormInvalidate();
// The end of the program: later requests create nothing.
void FinalizeDelayFormInvalidate();
