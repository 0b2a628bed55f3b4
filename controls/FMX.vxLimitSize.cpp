/*
 * Passes stored size limits to a platform limiter, which is taken from a replaceable factory once,
 * at construction. The four single-value setters go through SetLimit, which saves all the values
 * and then applies them to the form above the object. A change of parent unhooks the limiter and
 * applies the saved values again.
 */
#include "controls/FMX.vxLimitSize.h"

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Popup.h"

namespace {
struct TFactorySlot {
    std::shared_ptr<ILimitSizeFactory> Factory = CreatePlatformLimitSizeFactory();
};
TFactorySlot& FactorySlot() {
    static TFactorySlot slot; // main thread only
    return slot;
}
} // namespace

std::shared_ptr<ILimitSizeFactory> LimitSizeFactoryService() {
    return FactorySlot().Factory;
}

void SetLimitSizeFactoryService(std::shared_ptr<ILimitSizeFactory> lFactory) {
    // Reaches only objects constructed later; existing ones keep the limiter they already have.
    FactorySlot().Factory = std::move(lFactory);
}

TvxLimitSize::TvxLimitSize(TComponent* AOwner) : TFmxObject(AOwner) {
    if (auto factory = LimitSizeFactoryService()) FLimitSize = factory->CreateLimitSize();
}

TvxLimitSize::~TvxLimitSize() {
    RemoveHandleEvent();
    BeginDestruction();
}

bool TvxLimitSize::SetLimit(int lMinWidth, int lMinHeight, int lMaxWidth, int lMaxHeight) {
    // Stored before the check below, so limits set while on no form return false but are still
    // applied by ParentChanged later.
    FMinWidth = lMinWidth;
    FMinHeight = lMinHeight;
    FMaxWidth = lMaxWidth;
    FMaxHeight = lMaxHeight;
    TCommonCustomForm* form = FormOfObject(this);
    if (!FLimitSize || !form) return false;
    return FLimitSize->SetLimit(form, FMinWidth, FMinHeight, FMaxWidth, FMaxHeight);
}

bool TvxLimitSize::SetHandleEvent(TLimitSizeHandle lHandle) {
    return FLimitSize && lHandle && FLimitSize->SetHandleEvent(lHandle);
}

void TvxLimitSize::RemoveHandleEvent() {
    if (FLimitSize) FLimitSize->RemoveHandleEvent();
}

void TvxLimitSize::SetMinWidth(int v) {
    if (v != FMinWidth) SetLimit(v, FMinHeight, FMaxWidth, FMaxHeight);
}

void TvxLimitSize::SetMinHeight(int v) {
    if (v != FMinHeight) SetLimit(FMinWidth, v, FMaxWidth, FMaxHeight);
}

void TvxLimitSize::SetMaxWidth(int v) {
    if (v != FMaxWidth) SetLimit(FMinWidth, FMinHeight, v, FMaxHeight);
}

void TvxLimitSize::SetMaxHeight(int v) {
    if (v != FMaxHeight) SetLimit(FMinWidth, FMinHeight, FMaxWidth, v);
}

void TvxLimitSize::ParentChanged() {
    TFmxObject::ParentChanged();
    if (IsDestroying()) return;
    // The old form is let go first; with no new form, SetLimit just keeps the values and returns
    // false.
    RemoveHandleEvent();
    SetLimit(FMinWidth, FMinHeight, FMaxWidth, FMaxHeight);
}
