// Building the attendee pop-ups in code: the helpers they share beside the control builder.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Objects.h"

// A caption on the left and a value label filling the rest of one row.
TvxLabel* AddCaptionedValue(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lCaption,
                            float lCaptionWidth);

// A shape's fill or stroke of another kind, the rest of the brush kept.
inline void SetFillKind(TShape& lShape, TBrushKind lKind) {
    TBrush fill = lShape.GetFill();
    fill.Kind = lKind;
    lShape.SetFill(fill);
}
inline void SetStrokeKind(TShape& lShape, TBrushKind lKind) {
    TStrokeBrush stroke = lShape.GetStroke();
    stroke.Kind = lKind;
    lShape.SetStroke(stroke);
}
