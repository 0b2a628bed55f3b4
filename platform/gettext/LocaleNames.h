// Names of locales in their own language, from ICU's locale data.
#pragma once

#include "platform/rtl/Types.h"

// For "de" or "de-AT" (also "de_AT"): false when the locale data has no such locale. With a region, the
// locale's own display name ("Deutsch (Österreich)"); without, its own name of the language ("Deutsch").
bool LocaleNativeName(const String& lCulture, String& lName);
