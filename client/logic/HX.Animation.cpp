#include "client/logic/HX.Animation.h"

#include <cmath>
#include <numbers>

namespace {

double Harmonic(double p) {
    return (1 - std::cos(std::numbers::pi * p)) / 2;
}

double SemiHarmonic(double p) {
    return std::cos((1 - p) * std::numbers::pi / 2);
}

} // namespace

void TInterpolator::Initialize(double AInitialValue, double AFinalValue, double ADurationInSeconds,
                               TInterpolationType AInterpolationType) {
    FInitialValue = AInitialValue;
    FFinalValue = AFinalValue;
    FDuration = ADurationInSeconds;
    FInterpolationType = AInterpolationType;
    FFinished = false;
}

void TInterpolator::Start() {
    FStopwatch = TLogicStopwatch();
    FStopwatch.Start();
    FFinished = false;
}

double TInterpolator::Update() {
    const double t = double(FStopwatch.GetElapsedMilliseconds()) * 0.001;
    if (t >= FDuration) {
        FFinished = true;
        return FFinalValue;
    }
    double p = t / FDuration;
    switch (FInterpolationType) {
    case itLinear:
        break;
    case itSquared:
        p *= p;
        break;
    case itHarmonic:
        p = Harmonic(p);
        break;
    case itHarmonic2:
        p = Harmonic(Harmonic(p));
        break;
    case itSemiHarmonic:
        p = SemiHarmonic(p);
        break;
    case itSemiHarmonic2:
        p = SemiHarmonic(SemiHarmonic(p));
        break;
    }
    return FInitialValue + (FFinalValue - FInitialValue) * p;
}
