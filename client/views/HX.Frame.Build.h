// Building the client's windows in code: the helpers they share beside the control builder.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Objects.h"

// A caption on the left and a value label filling the rest of one row.
TvxLabel* AddCaptionedValue(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lCaption,
                            float lCaptionWidth);

// An entry of a panel's pop-up menu in the pop-up menus' own style.
TMenuItem* AddMenuItem(TComponent* lOwner, TFmxObject* lMenu, const char16_t* lName, const char16_t* lText,
                       TNotifyEvent lClick);

// The control's text in bold, the rest of its font kept.
void SetBold(TTextControl& lControl);

// A label of one line at lX, lY of its parent, lWidth wide, for the windows laid out by coordinates.
TvxLabel* AddPlacedLabel(TComponent* lOwner, TFmxObject* lParent, const String& lText, float lX, float lY, float lWidth,
                         bool lBold = false);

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
