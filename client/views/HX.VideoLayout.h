// The video area's layout machinery: one layout calculator and one splitter calculator per arrangement
// and the option object they share, chosen by video style and aspect mode.
#pragma once

#include <memory>

#include "client/logic/HX.View.Video.h"
#include "client/views/HX.LayoutCalculator.h"
#include "client/views/HX.SplitterCalculator.h"

class TVideoLayout : public TvxObject {
  public:
    TVideoLayout();
    ~TVideoLayout() override;

    // Tiled, picture in picture or composition for vsBestFit, vsPIP and vsComposition; three nils for the
    // styles that lay nothing out in the container.
    void GetCalculator(TVideoStyle lVideoStyle, TFittedLayoutCalculator*& lLayoutCalculator,
                       TSplitterCalculator*& lSplitterCalculator, TLayoutOption*& lLayoutOption) const;
    // The ratio every tile takes; 0 lets each keep its own.
    static double GetVideosAspectRatio(TVideoAspectRatio lAspectRatio);
    // The share of the main tile that the picture-in-picture box takes.
    void SetPiPRatio(float lValue);

  private:
    enum TArrangement { arTiled, arPictureInPicture, arComposition, arCount };

    std::unique_ptr<TOverwrappedLayoutOption> FLayoutCalculatorOption;
    std::unique_ptr<TFittedLayoutCalculator> FLayoutCalculators[arCount];
    std::unique_ptr<TSplitterCalculator> FSplitterCalculators[arCount];
};
