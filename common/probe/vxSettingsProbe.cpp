// Another program sharing "Common_settings.xml": COUNT saves, each after a change in a new section
// PREFIX1 ... PREFIXCOUNT (its "ProxyUser" set to the section's name).
//   vx_settings_probe FILE PREFIX COUNT
#include <cstdlib>

#include "common/Shared.CommonSettings.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const String file = UTF8Decode(argv[1]), prefix = UTF8Decode(argv[2]);
    const int count = std::atoi(argv[3]);
    TvxXmlDocumentEx document;
    LoadXMLFileDocument(document, file);
    TXMLCommonSettingsData data(&document);
    data.SetXMLFileName(file);
    for (int i = 1; i <= count; ++i) {
        const String section = prefix + IntToStr(i);
        data.SetCurrentIndex(section);
        data.GetActiveSettings()->GetProxyUser().SetValue(section);
        data.Save();
    }
    return 0;
}
