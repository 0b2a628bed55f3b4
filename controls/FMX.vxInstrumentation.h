// The gauges of the bandwidth and network dialogs, bound to the program's style names.
#pragma once

#include "platform/fmx/FMX.TMSControls.h"

class TvxPieShape : public TTMSFMXPieShape {
  public:
    using TTMSFMXPieShape::TTMSFMXPieShape;
};

class TvxCircularGauge : public TTMSFMXCircularGauge {
  public:
    using TTMSFMXCircularGauge::TTMSFMXCircularGauge;
    String GetDefaultStyleLookupName() const override { return u"TMSFMXCircularGaugestyle"; }
};

class TvxLEDBar : public TTMSFMXLEDBar {
  public:
    using TTMSFMXLEDBar::TTMSFMXLEDBar;
};

class TvxLEDMeter : public TTMSFMXLEDMeter {
  public:
    using TTMSFMXLEDMeter::TTMSFMXLEDMeter;
};

class TvxScope : public TTMSFMXScope {
  public:
    using TTMSFMXScope::TTMSFMXScope;
};
