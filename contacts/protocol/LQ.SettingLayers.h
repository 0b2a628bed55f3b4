// The server's setting texts (definitions, product and profile values) written into the layers of the
// typed values of a settings record.
#pragma once

#include "common/Shared.XMLFile.h"

// "STANDARD", "CONSENSUS", "CEILING", "FLOOR" exactly; anything else is unassigned.
TSettingRule SettingRuleFromName(const String& Text);
// The server's Boolean texts: "1", "True", "Yes", "T", "Y" in any case.
bool SettingTextIsTrue(const String& Text);

// Each does nothing for an empty text; a text that is not XML raises, as does a definition default that is
// not a number for an integer value.
void ApplySettingDefinitions(const String& Text, const IvxXMLSettingProperties& Record);
void ApplyProductClientSettings(const String& Text, const IvxXMLSettingProperties& Record);
void ApplyProfileClientSettings(const String& Text, const IvxXMLSettingProperties& Record);

// The typed value an entry names: by property name, else by the data name of a marked property.
TvxXMLSetting* FindLayerSetting(const String& lName, const std::vector<TvxXMLSettingProperty>& lProperties);
void SetXmlDataSettingRule(TvxXMLSetting& Value, TSettingRule Rule);
void SetXmlDataDefaultValue(TvxXMLSetting& Value, const String& Text);
