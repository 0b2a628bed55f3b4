// The sizes a form's window may take when the user resizes it: a minimum and a maximum width and height,
// each 0 for no limit. They stay with the form (a recreated window takes them again) until cleared.
// Main thread only.
#pragma once

class TCommonCustomForm;

struct TFormSizeLimits {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
    bool operator==(const TFormSizeLimits&) const = default;
};

void SetFormSizeLimits(const TCommonCustomForm& AForm, const TFormSizeLimits& ALimits);
TFormSizeLimits GetFormSizeLimits(const TCommonCustomForm& AForm);
void ClearFormSizeLimits(const TCommonCustomForm& AForm);
