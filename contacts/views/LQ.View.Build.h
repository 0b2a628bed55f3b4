// Building the contact-list program's windows in code: a named control of an owner, put on a parent with an
// alignment and, when given, its size along that alignment; texts through the language tables.
#pragma once

#include "common/vxLanguage.h"
#include "platform/fmx/FMX.Controls.h"

namespace lqviews {

template <class T>
T* Make(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, TAlignLayout lAlign, float lSize = 0) {
    auto* c = new T(lOwner);
    c->SetName(lName);
    c->SetAlign(lAlign);
    if (lSize > 0) {
        if (lAlign == TAlignLayout::Left || lAlign == TAlignLayout::Right)
            c->SetWidth(lSize);
        else
            c->SetHeight(lSize);
    }
    c->SetParent(lParent);
    return c;
}

} // namespace lqviews
