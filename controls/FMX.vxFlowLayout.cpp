/*
 * Measures the visible children row by row, margins included, sets the layout's own size to the
 * result and leaves the placing to the inherited pass. With a fixed width, only the height follows
 * the content. FSizing makes a pass set off by that resize skip the measuring.
 */
#include "controls/FMX.vxFlowLayout.h"

#include <algorithm>
#include <cmath>

void TvxFlowLayout::SetFixedWidth(bool v) {
    if (v == FFixedWidth) return;
    FFixedWidth = v;
    Realign();
}

void TvxFlowLayout::DoRealign() {
    if (!FSizing) {
        float rowW = 0, rowH = 0, prevH = 0, maxW = 0;
        for (TFmxObject* o : GetChildren()) {
            TControl* c = o->AsControl();
            if (!c || !c->GetVisible()) continue;
            const TRectF m = c->GetMargins().GetRect();
            const float w = c->GetWidth() + m.Left + m.Right;
            const float h = c->GetHeight() + m.Top + m.Bottom;
            // A first child wider than the fixed width also lands here; it adds the still zero
            // rowH to prevH, so no empty row is counted.
            if ((FFixedWidth && rowW + w > GetWidth()) || dynamic_cast<TFlowLayoutBreak*>(c)) {
                maxW = std::max(maxW, rowW);
                prevH += rowH;
                rowW = w;
                rowH = h;
            } else {
                rowW += w;
                rowH = std::max(rowH, h);
            }
        }
        maxW = std::max(maxW, rowW);
        const float total = prevH + rowH;
        if ((!FFixedWidth && maxW != GetWidth()) || total != GetHeight()) {
            // Our own size change must not start this pass again.
            FSizing = true;
            SetSize(FFixedWidth ? GetWidth() : std::ceil(maxW), std::ceil(total));
            FSizing = false;
        }
    }
    TFlowLayout::DoRealign();
}
