// Small pieces many views use: the user-data timer, a colour average and the stroke hit test of paths.
// The timer itself (TvxTimer) lives with the notification centers that need it first.
#pragma once

#include "common/vxNotificationCenter.h"
#include "platform/fmx/FMX.Graphics.h"

// A timer that carries a value to its handler, and says goodbye with it before it goes.
template <class T> class TvxUserDataTimer : public TvxTimer {
  public:
    using TUserDataTimerEvent = TDelegate<void(TObject* Sender, T& UserData)>;

    ~TvxUserDataTimer() override {
        if (!FOnDeleting) return;
        try {
            FOnDeleting(this, FUserData);
        } catch (...) {
            // a goodbye that fails changes nothing now
        }
    }
    T& GetUserData() { return FUserData; }
    void SetUserData(const T& v) { FUserData = v; }
    const TUserDataTimerEvent& GetOnUserDataTimer() const { return FOnUserDataTimer; }
    // Routes the timer's ticks to the handler (the rtl hands its exceptions to the application).
    void SetOnUserDataTimer(const TUserDataTimerEvent& v) {
        FOnUserDataTimer = v;
        if (v)
            OnTimer = [this](TObject*) {
                if (FOnUserDataTimer) FOnUserDataTimer(this, FUserData);
            };
        else
            OnTimer = nullptr;
    }
    const TUserDataTimerEvent& GetOnDeleting() const { return FOnDeleting; }
    void SetOnDeleting(const TUserDataTimerEvent& v) { FOnDeleting = v; }

  private:
    TUserDataTimerEvent FOnUserDataTimer;
    TUserDataTimerEvent FOnDeleting;
    T FUserData{};
};

// Each channel the integer average of the two, rounded down.
TAlphaColor MixAlphaColors(TAlphaColor lColor1, TAlphaColor lColor2);

// Whether a stroke of the width along the path covers the point; never outside the path's bounds.
bool PathStrokeContainsPoint(TCanvas* lCanvas, const TPointF& lPoint, const TPathData& lPath, float lStrokeWidth);
