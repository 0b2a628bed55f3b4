// Feeds arbitrary text to the in-memory ini file as a settings file holds it. Whatever it keeps must write
// out as lines that read back into the same content, and every value must be found again by its names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/rtl/IniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    TStringList lines;
    lines.SetTextStr(UTF8Decode(std::string(reinterpret_cast<const char*>(data), size)));
    TMemIniFile ini(u"");
    ini.SetStrings(lines);
    TStringList written;
    ini.GetStrings(written);
    TMemIniFile again(u"");
    again.SetStrings(written);
    TStringList rewritten;
    again.GetStrings(rewritten);
    if (rewritten.GetTextStr() != written.GetTextStr()) abort();
    TStringList sections;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.GetCount(); ++s) {
        TStringList names;
        ini.ReadSection(sections[s], names);
        for (int n = 0; n < names.GetCount(); ++n)
            if (again.ReadString(sections[s], names[n], u"\x1") != ini.ReadString(sections[s], names[n], u"\x1"))
                abort();
    }
    return 0;
}
