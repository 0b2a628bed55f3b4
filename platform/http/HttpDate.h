// Dates of HTTP header fields ("Last-Modified", "Date"): the RFC 1123 form and the two older forms
// servers still send (RFC 850 and asctime).
#pragma once

#include "platform/rtl/SysUtils.h"

// The date as a UTC TDateTime; false (and lUTC untouched) when the text is no HTTP date.
bool TryDecodeHttpDate(const String& lText, TDateTime& lUTC);
