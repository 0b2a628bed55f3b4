// Form-list helpers of the control layer.
#pragma once

#include "platform/fmx/FMX.Forms.h"

// Moves the form to the front of the screen's form list (on the main thread; other threads wait);
// false for nil or a form not in the list.
bool LowerAcitvationPriority(TCommonCustomForm* lForm);
