// The rotated paint box.
#include "controls/FMX.vxExtCtrls.h"

#include <cmath>

TRectF TvxPaintBox::GetParentedRect() const {
    const float w = GetWidth(), h = GetHeight();
    const float x = GetPosition().GetX(), y = GetPosition().GetY();
    if (FModifyParentedRectForRotation) {
        const int angle = ((int(std::lround(GetRotationAngle())) % 360) + 360) % 360;
        if (angle == 0 && x == 0 && y == 0) return {0, 0, w, h};
        if (angle == 90 && x == h && y == 0) return {0, 0, h, w};
        if (angle == 180 && x == w && y == h) return {0, 0, w, h};
        if (angle == 270 && x == 0 && y == w) return {0, 0, h, w};
    }
    return GetLocalMatrix().TransformRect({0, 0, w, h});
}
