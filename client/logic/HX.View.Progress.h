// A progress window for long work.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// Options of ShowProgress.
inline constexpr int32_t cProgressAbortButton = 1; // shows the abort button
inline constexpr int32_t cProgressTextOnly = 2;    // the progress text takes the bar's place

class IViewProgress {
  public:
    // The caption is the window's caption and header; without cProgressTextOnly the bar runs from lMinimum
    // (its start) to lMaximum. Then the window shows.
    virtual void ShowProgress(const String& lCaption, int32_t lOptions, int32_t lMinimum, int32_t lMaximum) = 0;
    virtual void SetProgress(int32_t lValue, const String& lText) = 0;
    virtual void Release() = 0;

  protected:
    virtual ~IViewProgress() = default;
};
