// Feeds arbitrary bytes, as the presence server's setting definitions, product and profile texts, to the
// contact-list option record and reads every layer back; only the reader's failure and a definition default
// that is not a number may escape.
#include <cstddef>
#include <cstdint>

#include "contacts/protocol/LQ.SettingLayers.h"
#include "contacts/protocol/LQ.XMLSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const String text = UTF8BytesToString(data, size);
    TvxXmlDocumentEx document;
    TXMLLQSettingsData file(&document);
    file.SetSaveOnFree(false);
    file.SetCurrentIndex(u"fuzz");
    TXMLLQSettings* record = file.GetActiveSettings();
    for (auto apply : {ApplySettingDefinitions, ApplyProductClientSettings, ApplyProfileClientSettings}) {
        try {
            apply(text, *record);
        } catch (const EInvalidOperation&) {
        } catch (const EConvertError&) {
        }
    }
    for (const TvxXMLSettingProperty& p : record->GetSettingProperties())
        if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(p.Setting))
            (void)i->GetValue();
        else if (auto* c = dynamic_cast<TvxXMLData<uint32_t>*>(p.Setting))
            (void)c->GetValue();
        else if (auto* b = dynamic_cast<TvxXMLData<bool>*>(p.Setting))
            (void)b->GetValue();
        else if (auto* s = dynamic_cast<TvxXMLData<String>*>(p.Setting))
            (void)s->GetValue();
    (void)record->GetEffectiveDefaultMessageType();
    file.Save();
    return 0;
}
