// Building windows in code: a control of an owner, named and put on a parent. A null or empty name leaves the
// control unnamed, for the parts of a window that no code and no test looks up.
#pragma once

#include "platform/fmx/FMX.Controls.h"

inline bool IsSideAlign(TAlignLayout lAlign) {
    return lAlign == TAlignLayout::Left || lAlign == TAlignLayout::Right || lAlign == TAlignLayout::MostLeft ||
           lAlign == TAlignLayout::MostRight;
}

template <class T> T* Make(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* control = new T(lOwner);
    if (lName && *lName) control->SetName(lName);
    control->SetParent(lParent);
    return control;
}

// Aligned and, when a size is given, that deep from its edge: the width of a control aligned to a side, the height
// of any other. Set before the control joins its parent, so the parent lays it out once at its size.
template <class T>
T* Make(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, TAlignLayout lAlign, float lSize = 0) {
    auto* control = new T(lOwner);
    if (lName && *lName) control->SetName(lName);
    control->SetAlign(lAlign);
    if (lSize > 0) {
        if (IsSideAlign(lAlign))
            control->SetWidth(lSize);
        else
            control->SetHeight(lSize);
    }
    control->SetParent(lParent);
    return control;
}

// Aligned, with both sides given. Aligned first: a splitter turns its size with its orientation.
template <class T>
T* Make(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, TAlignLayout lAlign, float lWidth,
        float lHeight) {
    T* control = Make<T>(lOwner, lParent, lName);
    control->SetAlign(lAlign);
    control->SetSize(lWidth, lHeight);
    return control;
}

// Unnamed, at lX, lY of its parent, lWidth by lHeight: for the windows laid out by coordinates.
template <class T> T* Make(TComponent* lOwner, TFmxObject* lParent, float lX, float lY, float lWidth, float lHeight) {
    T* control = Make<T>(lOwner, lParent, nullptr);
    control->SetBounds(lX, lY, lWidth, lHeight);
    return control;
}
