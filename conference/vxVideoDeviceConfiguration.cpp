/*
 * Reads and writes the XML description of a video capture device: its name, modes, version and
 * date under Device, and its picture formats under Formats. Loading first resets the object, then
 * takes over what the file holds and keeps the default for what is absent or unknown. The formats
 * are kept as strings in FFormats. Saving does not use that list but asks the attached capture
 * device for its formats, so a saved file describes the device and not what was loaded before.
 */
#include "conference/vxVideoDeviceConfiguration.h"

#include <array>

#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "media/vxVideoCapture.h"
#include "platform/rtl/DateUtils.h"

namespace {

// The names of the file's values, without their "em" and "cf" prefixes, by ordinal.
constexpr std::array<const char16_t*, 4> cEnumerationModes = {u"DoNotEnumerate", u"EnumerateOnly", u"StandardOnly",
                                                              u"EnumerateAndStandard"};
// The position is the enum value: loading casts the index found here and saving indexes with the
// enum, so the order must follow the enum.
constexpr std::array<const char16_t*, 5> cCaptureFormats = {u"Unknown", u"DontCare", u"PAL", u"NTSC", u"SECAM"};
constexpr std::array<const char16_t*, 3> cInterlaceModes = {u"Off", u"TopFieldFirst", u"BottomFieldFirst"};

// Compares exactly, case included. Callers take -1 to mean that the previous value stays.
template <size_t N> int IndexOfName(const std::array<const char16_t*, N>& lNames, const String& lText) {
    for (size_t i = 0; i < N; ++i)
        if (lText == lNames[i]) return int(i);
    return -1;
}

// One Formats child: the values present, everything else zero (visible and enabled unless told).
TVideoFormat FormatOf(const TvxXmlElement& e) {
    TVideoFormat f;
    f.Visible = f.Enabled = true;
    // The file has one width, which becomes both the captured and the delivered width; the height
    // works the same way.
    if (const TvxXmlElement* v = e.ElementByName(u"Width")) f.CaptureWidth = f.Width = v->GetContentAsInteger();
    if (const TvxXmlElement* v = e.ElementByName(u"Height")) f.CaptureHeight = f.Height = v->GetContentAsInteger();
    if (const TvxXmlElement* v = e.ElementByName(u"Color")) f.Color = v->GetContentAsString();
    if (const TvxXmlElement* v = e.ElementByName(u"Bits")) f.Bits = v->GetContentAsInteger();
    if (const TvxXmlElement* v = e.ElementByName(u"FrameRate")) {
        const String text = Trim(v->GetContentAsString());
        const String lower = LowerCase(text);
        // A rate of 0 stands for automatic, and text that is no number ends up there as well. The
        // invariant settings read "29.97" with a point whatever the user's locale.
        f.FrameRate =
            lower == u"auto" || lower == u"default" ? 0 : double(StrToFloatDef(text, 0, TFormatSettings::Invariant()));
    }
    if (const TvxXmlElement* v = e.ElementByName(u"Visible")) f.Visible = v->GetContentAsBoolean();
    if (const TvxXmlElement* v = e.ElementByName(u"Enabled")) f.Enabled = v->GetContentAsBoolean();
    if (const TvxXmlElement* v = e.ElementByName(u"Interlaced")) {
        const int i = IndexOfName(cInterlaceModes, v->GetContentAsString());
        if (i >= 0) f.InterlaceMode = TVideoInterlaceMode(i);
    }
    return f;
}

} // namespace

// FEnabled and FVideoCapture are not touched. The date becomes today's, not an empty one.
void TvxVideoDeviceConfiguration::Clear() {
    FConfigurationFilename.clear();
    FDisplayName.clear();
    FDeviceName.clear();
    FEnumerationMode = emEnumerateOnly;
    FCaptureFormat = cfUnknown;
    FVersionMajor = 1;
    FVersionMinor = 0;
    FDate = Date();
    FFormats.clear();
}

void TvxVideoDeviceConfiguration::SetDeviceName(const String& v) {
    FDeviceName = v;
    // Only an empty display name is filled. After setting "A" and then "B" the device name is "B"
    // and the display name still "A".
    if (FDisplayName.empty()) FDisplayName = v;
}

bool TvxVideoDeviceConfiguration::LoadFromFile(const String& lFilename) {
    // Comes before every exit, so a disabled, missing or broken configuration leaves the defaults
    // and not the values of an earlier load.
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
        // Read before Device, because a file without a Device element ends the load early, with
        // success and its formats taken.
        if (const TvxXmlElement* formats = xml.GetRoot()->ElementByName(u"Formats"))
            for (const TvxXmlElement* e : *formats)
                FFormats.push_back(VideoFormatToString(FormatOf(*e)));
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
            // "2.5" gives 2 and 5. "3" has no dot, so substr takes the whole text and the minor
            // version is 0. A part that is no number becomes 0.
            const size_t dot = text.find(u'.');
            FVersionMajor = StrToIntDef(text.substr(0, dot), 0);
            FVersionMinor = dot == String::npos ? 0 : StrToIntDef(text.substr(dot + 1), 0);
        }
        if (const TvxXmlElement* date = device->ElementByName(u"Date")) FDate = date->GetContentAsDateTime();
        return true;
    });
}

void TvxVideoDeviceConfiguration::SaveToFile(const String& lFilename) {
    GuardedRoutine(u"SaveToFile", [&] {
        TvxXmlDocumentEx xml;
        TvxXmlElementEx* root = xml.CreateRoot(u"Root");
        TvxXmlElementEx* device = root->AddElement(u"Device");
        device->AddElement(u"Name")->SetContentAsString(FDisplayName);
        // The mode is fixed and does not follow FEnumerationMode: a file loaded back gives
        // emDoNotEnumerate.
        device->AddElement(u"EnumerationMode")->SetContentAsString(cEnumerationModes[emDoNotEnumerate]);
        device->AddElement(u"CaptureFormat")->SetContentAsString(cCaptureFormats[FCaptureFormat]);
        device->AddElement(u"Version")->SetContentAsString(IntToStr(FVersionMajor) + u"." + IntToStr(FVersionMinor));
        device->AddElement(u"Date")->SetContentAsDateTime(FDate);
        TvxXmlElementEx* formats = root->AddElement(u"Formats");
        // Without a capture device the Formats element is still written, but empty.
        const int32_t count = FVideoCapture ? FVideoCapture->Format_Count() : 0;
        for (int32_t i = 0; i < count; ++i) {
            // The format and its frame rate come from two lists of the device that share the index
            // i.
            const TVideoFormat f = StringToVideoFormat(FVideoCapture->Format_Index(i));
            TvxXmlElementEx* e = formats->AddElement(u"Format");
            e->AddElement(u"Width")->SetContentAsInteger(f.CaptureWidth);
            e->AddElement(u"Height")->SetContentAsInteger(f.CaptureHeight);
            e->AddElement(u"Color")->SetContentAsString(f.Color);
            e->AddElement(u"Bits")->SetContentAsInteger(f.Bits);
            e->AddElement(u"FrameRate")
                ->SetContentAsString(VideoFrameRateToString(FVideoCapture->Format_FrameRate_Index(i)));
            // Written out as false because FormatOf takes a missing element as true. Formats
            // loaded from a saved file are therefore hidden and disabled until the file is edited.
            e->AddElement(u"Visible")->SetContentAsBoolean(false);
            e->AddElement(u"Enabled")->SetContentAsBoolean(false);
            e->AddElement(u"Interlaced")->SetContentAsString(cInterlaceModes[f.InterlaceMode]);
        }
        xml.SaveToFile(lFilename, true);
    });
}
