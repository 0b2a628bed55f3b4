// Properties of the layer's objects by name, for animations ("Fill.Color", "Opacity") and the style
// file reader. Names are case-insensitive.
#pragma once

#include "platform/fmx/FMX.Types.h"

bool GetFloatProperty(const TFmxObject& AObject, const String& AName, float& AValue);
bool SetFloatProperty(TFmxObject& AObject, const String& AName, float AValue);
bool GetColorProperty(const TFmxObject& AObject, const String& AName, TAlphaColor& AValue);
bool SetColorProperty(TFmxObject& AObject, const String& AName, TAlphaColor AValue);

// Sets a property from its text in a style file; false with the reason when the object has no property
// of that name or the text is no value of it. Files named by a value are looked up in ABaseFolder only.
bool SetPropertyText(TFmxObject& AObject, const String& AName, const String& AText, const String& ABaseFolder,
                     String& AError);

// "#AARRGGBB", "#RRGGBB", "null" or a few colour names.
bool ParseColor(const String& AText, TAlphaColor& AColor);
