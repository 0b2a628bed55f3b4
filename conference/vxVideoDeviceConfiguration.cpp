#include "conference/vxVideoDeviceConfiguration.h"

#include <array>

#include "common/vxLog.h"
#include "common/vxXmlClasses.h"

namespace {

// The names of the file's values, without their "em" and "cf" prefixes, by ordinal.
constexpr std::array<const char16_t*, 4> cEnumerationModes = {u"DoNotEnumerate", u"EnumerateOnly", u"StandardOnly",
                                                              u"EnumerateAndStandard"};
constexpr std::array<const char16_t*, 5> cCaptureFormats = {u"Unknown", u"DontCare", u"PAL", u"NTSC", u"SECAM"};

template <size_t N> int IndexOfName(const std::array<const char16_t*, N>& lNames, const String& lText) {
    for (size_t i = 0; i < N; ++i)
        if (lText == lNames[i]) return int(i);
    return -1;
}

} // namespace

void TvxVideoDeviceConfiguration::Clear() {
    FConfigurationFilename.clear();
    FDisplayName.clear();
    FDeviceName.clear();
    FEnumerationMode = emEnumerateOnly;
    FCaptureFormat = cfUnknown;
    FVersionMajor = 1;
    FVersionMinor = 0;
}

void TvxVideoDeviceConfiguration::SetDeviceName(const String& v) {
    FDeviceName = v;
    if (FDisplayName.empty()) FDisplayName = v;
}

bool TvxVideoDeviceConfiguration::LoadFromFile(const String& lFilename) {
    Clear();
    if (!FEnabled) return false;
    TvxXmlDocument xml;
    try {
        xml.LoadFromFile(lFilename);
    } catch (const std::exception&) {
        // A missing or broken file leaves the device to be enumerated.
        return false;
    }
    if (!xml.GetRoot()) return false;
    return GuardedRoutine(u"LoadFromFile", false, [&] {
        FConfigurationFilename = lFilename;
        const TvxXmlElement* device = xml.GetRoot()->ElementByName(u"Device");
        if (!device) return true;
        if (const TvxXmlElement* name = device->ElementByName(u"Name")) FDisplayName = name->GetContentAsString();
        if (const TvxXmlElement* mode = device->ElementByName(u"EnumerationMode")) {
            const int i = IndexOfName(cEnumerationModes, mode->GetContentAsString());
            if (i >= 0) FEnumerationMode = TvxVideoCaptureEnumerationMode(i);
        }
        if (const TvxXmlElement* format = device->ElementByName(u"CaptureFormat")) {
            const int i = IndexOfName(cCaptureFormats, format->GetContentAsString());
            if (i >= 0) FCaptureFormat = TvxVideoCaptureFormat(i);
        }
        if (const TvxXmlElement* version = device->ElementByName(u"Version")) {
            const String text = version->GetContentAsString();
            const size_t dot = text.find(u'.');
            FVersionMajor = StrToIntDef(text.substr(0, dot), 0);
            FVersionMinor = dot == String::npos ? 0 : StrToIntDef(text.substr(dot + 1), 0);
        }
        return true;
    });
}
