// An eased value between two numbers over a time, for movements that should not jump (the share
// presenter's pointer).
#pragma once

#include <cstdint>

#include "client/logic/HX.Logic.Clock.h"

enum TInterpolationType : uint8_t { itLinear, itSquared, itHarmonic, itHarmonic2, itSemiHarmonic, itSemiHarmonic2 };

struct TInterpolator {
    double FInitialValue = 0;
    double FFinalValue = 0;
    double FDuration = 0; // seconds
    bool FFinished = false;
    TInterpolationType FInterpolationType = itLinear;
    TLogicStopwatch FStopwatch;

    void Initialize(double AInitialValue, double AFinalValue, double ADurationInSeconds,
                    TInterpolationType AInterpolationType);
    void Start();
    // The value now; the final value once the duration has passed, which also sets FFinished.
    double Update();
};
