// Keeps the computer and its display awake while PreventSleep is true: the request is renewed every
// 30 seconds from a main-thread timer.
#pragma once

#include <memory>

#include "platform/rtl/Threads.h"

class TSleepInhibitor;

class TvxSystemPower : public TObject {
  public:
    TvxSystemPower();
    ~TvxSystemPower() override;
    TvxSystemPower(const TvxSystemPower&) = delete;
    TvxSystemPower& operator=(const TvxSystemPower&) = delete;

    bool GetPreventSleep() const { return FPreventSleep; }
    void SetPreventSleep(bool lValue);

  protected:
    virtual void UpdateExecutionState();

  private:
    void TimerTick(TObject* Sender);

    // Main thread only.
    bool FPreventSleep = false;
    std::unique_ptr<TTimer> FTimer;
    std::unique_ptr<TSleepInhibitor> FInhibitor;
};
