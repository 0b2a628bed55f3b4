#include "controls/FMX.vxLimitSize.h"

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.SizeLimits.h"

TvxLimitSize::~TvxLimitSize() {
    Detach();
    BeginDestruction();
}

bool TvxLimitSize::SetLimit(int lMinWidth, int lMinHeight, int lMaxWidth, int lMaxHeight) {
    FMinWidth = lMinWidth;
    FMinHeight = lMinHeight;
    FMaxWidth = lMaxWidth;
    FMaxHeight = lMaxHeight;
    Apply();
    return FForm != nullptr;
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
    if (!IsDestroying()) Apply();
}

void TvxLimitSize::Apply() {
    TCommonCustomForm* form = FormOfObject(this);
    if (form != FForm) Detach();
    FForm = form;
    if (FForm) SetFormSizeLimits(*FForm, {FMinWidth, FMinHeight, FMaxWidth, FMaxHeight});
}

void TvxLimitSize::Detach() {
    if (FForm) ClearFormSizeLimits(*FForm);
    FForm = nullptr;
}
