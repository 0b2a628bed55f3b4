// The desktop's screensaver service takes the request; the renewal every 30 seconds takes it again
// when the service was not there before (it started late, or restarted and forgot us).
#include "common/vxCommonSystemPower.h"

#include "common/vxLog.h"
#include "platform/win/SleepInhibitor.h"

namespace {
const uint32_t cRenewIntervalMs = 30000;
}

TvxSystemPower::TvxSystemPower()
    : FTimer(std::make_unique<TTimer>()),
      FInhibitor(std::make_unique<TSleepInhibitor>(ExtractFileName(GetModuleFileName()), u"In a meeting")) {
    FTimer->SetEnabled(false);
    FTimer->SetInterval(cRenewIntervalMs);
    FTimer->OnTimer = MakeMethod(this, &TvxSystemPower::TimerTick);
}

TvxSystemPower::~TvxSystemPower() {
    FPreventSleep = false;
    Guarded(this, u"Destroy", [&] { TvxSystemPower::UpdateExecutionState(); });
}

void TvxSystemPower::SetPreventSleep(bool lValue) {
    if (lValue == FPreventSleep) return;
    FPreventSleep = lValue;
    FTimer->SetEnabled(lValue);
    UpdateExecutionState();
}

void TvxSystemPower::UpdateExecutionState() {
    if (FPreventSleep)
        FInhibitor->Inhibit();
    else
        FInhibitor->Release();
}

void TvxSystemPower::TimerTick(TObject*) {
    Guarded(this, u"TimerTick", [&] { UpdateExecutionState(); });
}
