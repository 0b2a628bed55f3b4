#include "controls/Shared.DelayFormInvalidate.h"

#include <algorithm>

namespace {
constexpr int32_t cSharedIntervalMs = 100;
std::unique_ptr<TDelayFormInvalidate> gShared;
bool gFinalized = false;
} // namespace

TDelayFormInvalidate::TDelayFormInvalidate(int32_t lTimeMsec)
    : FTimer(std::make_unique<TTimer>()), FTimeMsec(lTimeMsec) {
    FTimer->SetEnabled(false);
    FTimer->SetInterval(uint32_t(std::max(lTimeMsec, 1)));
    FTimer->OnTimer = MakeMethod(this, &TDelayFormInvalidate::TimerEvent);
}

TDelayFormInvalidate::~TDelayFormInvalidate() {
    FTimer.reset();
    for (TCommonCustomForm* f : FFormList)
        f->RemoveFreeNotify(this);
}

void TDelayFormInvalidate::AddForm(TCommonCustomForm* lForm) {
    if (!lForm) return;
    lForm->AddFreeNotify(this);
    FFormList.push_back(lForm);
}

void TDelayFormInvalidate::Run() {
    FTimer->SetEnabled(true);
}

void TDelayFormInvalidate::Stop() {
    FTimer->SetEnabled(false);
}

void TDelayFormInvalidate::SetTimeMsec(int32_t v) {
    FTimeMsec = v;
    FTimer->SetInterval(uint32_t(std::max(v, 1)));
}

void TDelayFormInvalidate::FreeNotification(TObject* AObject) {
    // Every entry of the form goes: it is told of its end once, however often it was queued.
    FFormList.erase(std::remove(FFormList.begin(), FFormList.end(), AObject), FFormList.end());
}

void TDelayFormInvalidate::TimerEvent(TObject*) {
    FTimer->SetEnabled(false);
    try {
        // From the last request to the first; an entry leaves the list once served, so what an
        // exception leaves unserved waits for the tick after the next request.
        while (!FFormList.empty()) {
            TCommonCustomForm* f = FFormList.back();
            FFormList.pop_back();
            f->Invalidate();
            if (std::find(FFormList.begin(), FFormList.end(), f) == FFormList.end()) f->RemoveFreeNotify(this);
        }
    } catch (...) {
        Application->HandleException(std::current_exception());
    }
}

int EraseBackground(TCommonCustomForm* lForm, bool lComposited) {
    if (gFinalized || lComposited || !lForm) return 1;
    if (!gShared) gShared = std::make_unique<TDelayFormInvalidate>(cSharedIntervalMs);
    gShared->AddForm(lForm);
    gShared->Run();
    return 1;
}

TDelayFormInvalidate* SharedDelayFormInvalidate() {
    return gShared.get();
}

void FinalizeDelayFormInvalidate() {
    gFinalized = true;
    gShared.reset();
}
