// The system information report: filled from this machine on first need or from a received report,
// and written as the "systemInformation" XML document (version 1).
#include <algorithm>
#include <cmath>

#include "common/vxCommonSysInfo.h"
#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/DateUtils.h"
#include "platform/screen/ScreenMetrics.h"
#include "platform/win/SystemFacts.h"

namespace {

// Holds a system information report and converts it to and from XML. LoadFromSystem only marks the
// report; the first accessor or SaveToXml then fills it through FillIfNeeded, from the cached
// machine facts, live memory and disk figures and the device source. LoadFromXml instead replaces
// the content with a received report and cancels a pending fill. Writer and reader share the item
// ids and the name tables below, which are indexed by enumeration value, so a changed name or
// order alters what is written and what older reports mean.
const char16_t* const cOSTypeNames[] = {u"osUnknown", u"osWindows", u"osMacOSX", u"osiOS", u"osAndroid"};
const char16_t* const cIntegrityNames[] = {u"ilUnknown", u"ilLow", u"ilMedium", u"ilHigh", u"ilSystem"};
const char16_t* const cAudioTypeNames[] = {u"adtRemoteNetworkDevice",
                                           u"adtSpeakers",
                                           u"adtLineLevel",
                                           u"adtHeadPhones",
                                           u"adtMicrophone",
                                           u"adtHeadset",
                                           u"adtHandset",
                                           u"adtUnknownDigitalPassthrough",
                                           u"adtSPDIF",
                                           u"adtHDMI",
                                           u"adtUnknown"};
// The position of a name is its TInstructions value; CpuCapsText and LoadFromXml both convert by
// casting the index.
const char16_t* const cFeatureNames[] = {u"isFPU",   u"isTSC",     u"isCX8",  u"isSEP",     u"isCMOV",  u"isMMX",
                                         u"isFXSR",  u"isSSE",     u"isSSE2", u"isSSE3",    u"isSSSE3", u"isSSE4A",
                                         u"isSSE41", u"isSSE42",   u"isSSE5", u"isMONITOR", u"isCX16",  u"isX64",
                                         u"isExMMX", u"isEx3DNow", u"is3DNow"};

// Compares exactly, including case, and returns lUnknown if nothing matches. Callers pass the
// unknown member of their enumeration, or -1 where an unknown name is to be skipped.
template <size_t N> int NameIndex(const char16_t* const (&lNames)[N], const String& lName, int lUnknown) {
    for (size_t i = 0; i < N; ++i)
        if (lName == lNames[i]) return int(i);
    return lUnknown;
}

void Item(TvxXmlWriter& w, const char16_t* lId, const String& lValue) {
    w.WriteStartElement(u"item");
    w.WriteAttribute(u"id", lId);
    w.WriteAttribute(u"value", lValue);
    w.WriteEndElement();
}
// Callers with a 32-bit number cast it to int64_t: int converts equally well to int64_t and to
// bool, so the call would otherwise be ambiguous.
void Item(TvxXmlWriter& w, const char16_t* lId, int64_t lValue) {
    Item(w, lId, IntToStr(lValue));
}
// A text literal would otherwise become the Boolean overload's pointer-to-bool.
void Item(TvxXmlWriter& w, const char16_t* lId, const char16_t* lValue) = delete;
void Item(TvxXmlWriter& w, const char16_t* lId, bool lValue) {
    Item(w, lId, TvxXmlWriter::XmlEncodeBoolean(lValue));
}

// Lower case, unlike the class library's %x.
String GuidText(const TGUID& g) {
    // Writes 36 characters without braces, the form ParseFingerPrint expects. D1 is widened to 64
    // bits so that a value with the top bit set is not taken as negative.
    return LowerCase(Format(u"%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x",
                            {int64_t(g.D1), int(g.D2), int(g.D3), int(g.D4[0]), int(g.D4[1]), int(g.D4[2]),
                             int(g.D4[3]), int(g.D4[4]), int(g.D4[5]), int(g.D4[6]), int(g.D4[7])}));
}

// Joins the names in enumeration order with commas and no blanks, as in "isMMX,isSSE,isSSE2";
// LoadFromXml splits at the same comma without trimming.
String CpuCapsText(const TInstructionSupport& lCaps) {
    String text;
    for (size_t i = 0; i < std::size(cFeatureNames); ++i)
        if (lCaps.Contains(TInstructions(i))) text += (text.empty() ? u"" : u",") + String(cFeatureNames[i]);
    return text;
}

// A category's items, found by id ignoring case; the first of each id counts.
class TCategoryReader {
  public:
    // The element may be null, for a category that was not sent. Str then returns empty texts and
    // Int returns 0, so the reader needs no checks of its own. The element belongs to the
    // document, which must outlive this object.
    explicit TCategoryReader(const TvxXmlElement* lElement) : FElement(lElement) {}
    String Str(const String& lId) const {
        if (!FElement) return {};
        for (const TvxXmlElement* child : *FElement)
            if (child->GetName() == u"item" && SameText(child->GetAttributeAsString(u"id"), lId))
                return child->GetAttributeAsString(u"value");
        return {};
    }
    int64_t Int(const String& lId) const {
        const String s = Str(lId);
        return s.empty() ? 0 : StrToInt64(s); // not a number: the conversion error
    }
    bool Bool(const String& lId) const { return TvxXmlReader::XmlDecodeBoolean(Str(lId)); }

  private:
    const TvxXmlElement* FElement;
};

// Returns the first category with this id, ignoring case, or null. lRoot itself must not be null.
const TvxXmlElement* FindCategory(const TvxXmlElement* lRoot, const String& lId) {
    for (const TvxXmlElement* child : *lRoot)
        if (child->GetName() == u"category" && SameText(child->GetAttributeAsString(u"id"), lId)) return child;
    return nullptr;
}

// Adds the braces that GuidText leaves out. A text of another length or one that does not parse
// gives an empty fingerprint, not an error, so a bad value does not cost the rest of the report.
TGUID ParseFingerPrint(const String& lText) {
    TGUID g;
    return lText.size() == 36 && TryStringToGUID(u"{" + lText + u"}", g) ? g : TGUID();
}

} // namespace

// ---------------------------------------------------------------- writing

void TvxSystemInformation::TApplicationInfo::WriteXml(TvxXmlWriter& w) const {
    const TDateTime now = NowUTC();
    // The whole part of a TDateTime counts days and the fraction is the time, so only a value at
    // exactly midnight is written as a bare date. This is the moment of writing, and LoadFromXml
    // does not read it back.
    const String date = now.Value() == std::floor(now.Value()) ? FormatDateTime(u"yyyy-mm-dd", now)
                                                               : TvxXmlWriter::XmlEncodeDateTime(now);
    Item(w, u"date", date);
    Item(w, u"name", Name);
    Item(w, u"version", Version);
    Item(w, u"cmdline", CommandLine);
}

// Each id here has its counterpart in LoadFromXml; an item renamed on one side only is read as
// empty or 0.
void TvxSystemInformation::TComputerInfo::WriteXml(TvxXmlWriter& w) const {
    Item(w, u"systemManufacturer", SystemManufacturer);
    Item(w, u"systemModel", SystemModel);
    Item(w, u"memoryTotal", TotalMemory);
    Item(w, u"memoryFree", FreeMemory);
    Item(w, u"diskTotal", TotalDisk);
    Item(w, u"diskFree", FreeDisk);
    Item(w, u"processor", ProcessorDescription);
    Item(w, u"processorName", ProcessorName);
    Item(w, u"processorCount", int64_t(ProcessorCount));
    Item(w, u"cpuSpeedMhz", int64_t(CpuSpeedMhz));
    Item(w, u"cpuCaps", CpuCapsText(CpuCaps));
    Item(w, u"cpuRating", int64_t(CpuRating));
    Item(w, u"displayWidth", int64_t(DisplayWidth));
    Item(w, u"displayHeight", int64_t(DisplayHeight));
    Item(w, u"displayDpi", int64_t(DisplayDpi));
    Item(w, u"displayCard", DisplayCard);
    Item(w, u"fingerprint", GuidText(FingerPrint));
    Item(w, u"connection", Connection);
}

String TvxSystemInformation::TComputerInfo::CpuCapsString() const {
    static const struct {
        TInstructions Feature;
        const char16_t* Label;
    } cLabels[] = {{isMMX, u"MMX"},    {isSSE, u"SSE"},      {isSSE2, u"SSE2"},
                   {isSSE3, u"SSE3"},  {isSSE41, u"SSE4"},   {isSSE5, u"SSE5"},
                   {isExMMX, u"MMX+"}, {is3DNow, u"3DNow!"}, {isEx3DNow, u"3DNow!+"}};
    String text;
    for (const auto& l : cLabels)
        if (CpuCaps.Contains(l.Feature)) text += (text.empty() ? u"" : u", ") + String(l.Label);
    return text;
}

void TvxSystemInformation::TOperatingSystemInfo::WriteXml(TvxXmlWriter& w) const {
    // Wrapped in String because the overload for plain text literals is deleted. The enumeration
    // value is used directly as the index.
    Item(w, u"operatingSystemType", String(cOSTypeNames[OperatingSystemType]));
    Item(w, u"name", Name);
    Item(w, u"version", Version);
    Item(w, u"servicePack", ServicePack);
    Item(w, u"servicePackVersion", int64_t(ServicePackVersion));
    Item(w, u"architecture", Architecture);
    Item(w, u"integrityLevel", String(cIntegrityNames[IntegrityLevel]));
}

// Each device is an element of its own inside the category, with its identifier as attribute and
// the same kind of items as the other categories.
void TvxSystemInformation::TAudioDeviceInfo::WriteXml(TvxXmlWriter& w) const {
    w.WriteStartElement(u"device");
    w.WriteAttribute(u"id", Identifier);
    Item(w, u"default", IsDefault);
    Item(w, u"displayName", DisplayName);
    Item(w, u"mixerSourceName", MixerSourceName);
    Item(w, u"description", Description);
    Item(w, u"controller", Controller);
    Item(w, u"deviceType", String(cAudioTypeNames[DeviceType]));
    Item(w, u"volumeAvailable", VolumeAvailable);
    Item(w, u"volume", int64_t(Volume));
    Item(w, u"boostAvailable", BoostAvailable);
    Item(w, u"boost", Boost);
    Item(w, u"muteAvailable", MuteAvailable);
    Item(w, u"mute", Mute);
    w.WriteEndElement();
}

// A video device has only a name, which serves as its id too.
void TvxSystemInformation::TVideoDeviceInfo::WriteXml(TvxXmlWriter& w) const {
    w.WriteStartElement(u"device");
    w.WriteAttribute(u"id", DisplayName);
    Item(w, u"displayName", DisplayName);
    w.WriteEndElement();
}

// ---------------------------------------------------------------- the report

TvxSystemInformation::TvxSystemInformation() {
    Recreate();
}

TvxSystemInformation::~TvxSystemInformation() = default;

// Starts again with empty parts. The old ones are destroyed, so references obtained earlier from
// Application, Computer or OperatingSystem must not be used after it. Audio and video entries are
// shared pointers and live on while a caller holds them.
void TvxSystemInformation::Recreate() {
    FApplication = std::make_unique<TApplicationInfo>(this);
    FComputer = std::make_unique<TComputerInfo>(this);
    FOperatingSystem = std::make_unique<TOperatingSystemInfo>(this);
    FAudioPlaybackDevices.clear();
    FAudioRecordingDevices.clear();
    FVideoDevices.clear();
}

// Cheap, as the machine is not read until something asks for the content. Calling it again makes
// the next access discard the current content and read anew.
void TvxSystemInformation::LoadFromSystem() {
    FNeedToLoadFromSystem = true;
}

void TvxSystemInformation::FillIfNeeded() {
    if (!FNeedToLoadFromSystem) return;
    // Cleared first: a fill that fails part-way is not repeated and keeps what it reached.
    FNeedToLoadFromSystem = false;
    FLoadedFromSystem = true;
    Recreate();
    FillFromSystem();
}

String CommandLineForReport(const std::vector<String>& lArguments) {
    String text;
    for (const String& arg : lArguments) {
        // Without a '?' find returns npos, and substr then keeps the whole argument. Cutting comes
        // before quoting, so blanks in the dropped part cause no quotes.
        String a = arg.substr(0, arg.find(u'?'));
        if (a.find_first_of(u" \t\"") != String::npos)
            a = u"\"" + StringReplace(a, u"\"", u"\\\"", rfReplaceAll) + u"\"";
        text += (text.empty() ? u"" : u" ") + a;
    }
    return text;
}

void TvxSystemInformation::FillFromSystem() {
    // The first report in a process waits here for the speed measurement; later ones get the
    // finished record.
    const TCachedSystemInfo& facts = CachedSystemInfo();
    FApplication->Name = ExtractFileName(GetModuleFileName());
    FApplication->Version = GetProgramVersionText();
    // The program's own path stands first, so the loop over the parameters starts at 1.
    std::vector<String> args{GetModuleFileName()};
    for (int i = 1; i <= ParamCount(); ++i)
        args.push_back(ParamStr(i));
    FApplication->CommandLine = CommandLineForReport(args);

    TComputerInfo& c = *FComputer;
    c.SystemManufacturer = facts.SystemManufacturer;
    c.SystemModel = facts.SystemModel;
    c.ProcessorDescription = facts.ProcessorDescription;
    c.ProcessorName = facts.ProcessorName;
    c.ProcessorCount = facts.ProcessorCount;
    c.CpuSpeedMhz = facts.CpuSpeedMhz;
    c.CpuRating = facts.CpuRating;
    c.DisplayCard = facts.DisplayCard;
    c.FingerPrint = facts.FingerPrint;
    c.CpuCaps = CPU().InstructionSupport;
    // Memory and disk figures change while the program runs, so they are read for each fill and
    // not taken from the cached record.
    uint64_t total = 0, free = 0;
    SysGetMemory(total, free);
    c.TotalMemory = int64_t(total);
    c.FreeMemory = int64_t(free);
    // Measures the disk that holds the program's folder. The two variables are reused, which is
    // why the memory figures are stored before this call.
    SysGetDiskSpace(ExtractFilePath(GetModuleFileName()), total, free);
    c.TotalDisk = int64_t(total);
    c.FreeDisk = int64_t(free);
    GetPrimaryScreenMetrics(c.DisplayWidth, c.DisplayHeight, c.DisplayDpi);

    TOperatingSystemInfo& os = *FOperatingSystem;
    os.Name = facts.OSName;
    os.Version = facts.OSVersion;
    os.ServicePack = facts.OSServicePack;
    os.ServicePackVersion = facts.OSServicePackVersion;
    os.Architecture = facts.OSArchitecture;
    // Peers know no other member for this desktop's system; the name above says which it is.
    os.OperatingSystemType = osWindows;
    os.IntegrityLevel = GetProcessIntegrityLevel();

    const auto source = GetSystemDeviceSource();
    // Without a device source the report is still complete for the machine; only its device lists
    // stay empty.
    if (!source) return;
    // Serves both audio directions. A device is marked as default when its identifier equals the
    // default one, ignoring case.
    auto addAudio = [&](const std::vector<TvxAudioDeviceFacts>& lDevices, const String& lDefault,
                        std::vector<std::shared_ptr<TAudioDeviceInfo>>& lList) {
        for (const TvxAudioDeviceFacts& d : lDevices) {
            auto info = std::make_shared<TAudioDeviceInfo>(this);
            info->Identifier = d.Identifier;
            info->IsDefault = SameText(d.Identifier, lDefault);
            info->DisplayName = d.DisplayName;
            info->MixerSourceName = d.MixerSourceName;
            info->Description = d.Description;
            info->Controller = d.Controller;
            info->DeviceType = d.DeviceType;
            info->VolumeAvailable = d.VolumeAvailable;
            info->Volume = d.Volume;
            info->BoostAvailable = d.BoostAvailable;
            info->Boost = d.Boost;
            info->MuteAvailable = d.MuteAvailable;
            info->Mute = d.Mute;
            lList.push_back(std::move(info));
        }
    };
    addAudio(source->PlaybackDevices(), source->DefaultPlaybackDeviceId(), FAudioPlaybackDevices);
    addAudio(source->RecordingDevices(), source->DefaultRecordingDeviceId(), FAudioRecordingDevices);
    for (const String& name : source->VideoDeviceNames()) {
        auto info = std::make_shared<TVideoDeviceInfo>(this);
        info->DisplayName = name;
        FVideoDevices.push_back(std::move(info));
    }
}

// Fills the report first if LoadFromSystem is pending. All six categories are written in a fixed
// order, and a device category without devices still appears as an empty element.
TBytes TvxSystemInformation::SaveToXml(bool lIndent) {
    FillIfNeeded();
    TvxXmlWriter w(true);
    w.SetIndent(lIndent);
    w.WriteStartElement(u"systemInformation");
    w.WriteAttribute(u"version", 1);
    // Opens and closes the element around lBody, so that the bodies below write only their own
    // content.
    auto category = [&](const char16_t* lId, const std::function<void()>& lBody) {
        w.WriteStartElement(u"category");
        w.WriteAttribute(u"id", lId);
        lBody();
        w.WriteEndElement();
    };
    category(u"application", [&] { FApplication->WriteXml(w); });
    category(u"computer", [&] { FComputer->WriteXml(w); });
    category(u"operatingSystem", [&] { FOperatingSystem->WriteXml(w); });
    category(u"audioPlaybackDevices", [&] {
        for (const auto& d : FAudioPlaybackDevices)
            d->WriteXml(w);
    });
    category(u"audioRecordingDevices", [&] {
        for (const auto& d : FAudioRecordingDevices)
            d->WriteXml(w);
    });
    category(u"videoDevices", [&] {
        for (const auto& d : FVideoDevices)
            d->WriteXml(w);
    });
    w.WriteEndElement();
    return w.AsXml();
}

// ---------------------------------------------------------------- reading

void TvxSystemInformation::LoadFromXml(const TBytes& lXml) {
    // Without this a pending LoadFromSystem would make the next accessor overwrite the received
    // values with this machine's.
    FNeedToLoadFromSystem = false;
    FLoadedFromSystem = false;
    Recreate();
    if (lXml.empty()) return;
    TvxXmlDocument doc;
    doc.LoadFromXml(lXml);
    const TvxXmlElement* root = doc.GetRoot();
    if (!root || root->GetName() != u"systemInformation") throw EArgumentException(u"Invalid system information");
    // Version 1 is the newest understood here. A missing attribute counts as 0 and is accepted; 2
    // is refused.
    if (root->AttributeAsIntegerDef(u"version", 0) > 1)
        throw EArgumentException(u"System information version is not supported");

    const TCategoryReader app(FindCategory(root, u"application"));
    FApplication->Name = app.Str(u"name");
    FApplication->Version = app.Str(u"version");
    FApplication->CommandLine = app.Str(u"cmdline");

    const TCategoryReader comp(FindCategory(root, u"computer"));
    TComputerInfo& c = *FComputer;
    c.SystemManufacturer = comp.Str(u"systemManufacturer");
    c.SystemModel = comp.Str(u"systemModel");
    c.TotalMemory = comp.Int(u"memoryTotal");
    c.FreeMemory = comp.Int(u"memoryFree");
    c.TotalDisk = comp.Int(u"diskTotal");
    c.FreeDisk = comp.Int(u"diskFree");
    c.ProcessorDescription = comp.Str(u"processor");
    c.ProcessorName = comp.Str(u"processorName");
    c.ProcessorCount = int32_t(comp.Int(u"processorCount"));
    c.CpuSpeedMhz = int32_t(comp.Int(u"cpuSpeedMhz"));
    const String caps = comp.Str(u"cpuCaps");
    size_t pos = 0;
    // The second condition keeps an empty text from being looked up as a name. The last name has
    // no comma after it, so its end is set to the end of the text, and pos then passes the size
    // and ends the loop.
    while (pos <= caps.size() && !caps.empty()) {
        size_t end = caps.find(u',', pos);
        if (end == String::npos) end = caps.size();
        const int bit = NameIndex(cFeatureNames, caps.substr(pos, end - pos), -1);
        // Names not in the table are skipped, so a peer that knows more features can still be
        // read: "isSSE2,isNew" sets just isSSE2.
        if (bit >= 0) c.CpuCaps.Include(TInstructions(bit));
        pos = end + 1;
    }
    c.CpuRating = TCpuRating(comp.Int(u"cpuRating"));
    c.DisplayWidth = int32_t(comp.Int(u"displayWidth"));
    c.DisplayHeight = int32_t(comp.Int(u"displayHeight"));
    c.DisplayDpi = int32_t(comp.Int(u"displayDpi"));
    c.DisplayCard = comp.Str(u"displayCard");
    c.FingerPrint = ParseFingerPrint(comp.Str(u"fingerprint"));
    c.Connection = comp.Str(u"connection");

    const TCategoryReader osr(FindCategory(root, u"operatingSystem"));
    TOperatingSystemInfo& os = *FOperatingSystem;
    // A missing or unfamiliar name becomes osUnknown instead of failing the load; the integrity
    // level and the audio device type are handled the same way.
    os.OperatingSystemType =
        TvxOperatingSystemType(NameIndex(cOSTypeNames, osr.Str(u"operatingSystemType"), osUnknown));
    os.Name = osr.Str(u"name");
    os.Version = osr.Str(u"version");
    os.ServicePack = osr.Str(u"servicePack");
    os.ServicePackVersion = int32_t(osr.Int(u"servicePackVersion"));
    os.Architecture = osr.Str(u"architecture");
    os.IntegrityLevel = TvxIntegrityLevel(NameIndex(cIntegrityNames, osr.Str(u"integrityLevel"), ilUnknown));

    auto readAudio = [&](const char16_t* lId, std::vector<std::shared_ptr<TAudioDeviceInfo>>& lList) {
        const TvxXmlElement* cat = FindCategory(root, lId);
        if (!cat) return;
        // Each child of the category becomes a device, whatever its element name. Its items are
        // read by the same reader as a category's, because they have the same form.
        for (const TvxXmlElement* e : *cat) {
            const TCategoryReader d(e);
            auto info = std::make_shared<TAudioDeviceInfo>(this);
            info->Identifier = e->GetAttributeAsString(u"id");
            info->IsDefault = d.Bool(u"default");
            info->DisplayName = d.Str(u"displayName");
            info->MixerSourceName = d.Str(u"mixerSourceName");
            info->Description = d.Str(u"description");
            info->Controller = d.Str(u"controller");
            info->DeviceType = TvxAudioDeviceType(NameIndex(cAudioTypeNames, d.Str(u"deviceType"), adtUnknown));
            info->VolumeAvailable = d.Bool(u"volumeAvailable");
            info->Volume = int32_t(d.Int(u"volume"));
            info->BoostAvailable = d.Bool(u"boostAvailable");
            info->Boost = d.Bool(u"boost");
            info->MuteAvailable = d.Bool(u"muteAvailable");
            info->Mute = d.Bool(u"mute");
            lList.push_back(std::move(info));
        }
    };
    readAudio(u"audioPlaybackDevices", FAudioPlaybackDevices);
    readAudio(u"audioRecordingDevices", FAudioRecordingDevices);
    // Only the displayName item is read, since the writer puts the same text in the id attribute.
    if (const TvxXmlElement* cat = FindCategory(root, u"videoDevices"))
        for (const TvxXmlElement* e : *cat) {
            auto info = std::make_shared<TVideoDeviceInfo>(this);
            info->DisplayName = TCategoryReader(e).Str(u"displayName");
            FVideoDevices.push_back(std::move(info));
        }
}

// Like the other accessors, fills first and then returns the live part, so a caller can change it
// before SaveToXml. The reference lasts until the content is next recreated.
TvxSystemInformation::TApplicationInfo& TvxSystemInformation::Application() {
    FillIfNeeded();
    return *FApplication;
}
TvxSystemInformation::TComputerInfo& TvxSystemInformation::Computer() {
    FillIfNeeded();
    return *FComputer;
}
TvxSystemInformation::TOperatingSystemInfo& TvxSystemInformation::OperatingSystem() {
    FillIfNeeded();
    return *FOperatingSystem;
}
// Returns the report's own list, not a copy; it is emptied and refilled when the report is loaded
// again.
const std::vector<std::shared_ptr<TvxSystemInformation::TAudioDeviceInfo>>&
TvxSystemInformation::AudioPlaybackDevices() {
    FillIfNeeded();
    return FAudioPlaybackDevices;
}
const std::vector<std::shared_ptr<TvxSystemInformation::TAudioDeviceInfo>>&
TvxSystemInformation::AudioRecordingDevices() {
    FillIfNeeded();
    return FAudioRecordingDevices;
}
const std::vector<std::shared_ptr<TvxSystemInformation::TVideoDeviceInfo>>& TvxSystemInformation::VideoDevices() {
    FillIfNeeded();
    return FVideoDevices;
}

// ---------------------------------------------------------------- the device source

namespace {
// A static inside the function exists from the first call on, so a source can be set even while
// other globals are still being initialised.
std::shared_ptr<IvxSystemDeviceSource>& DeviceSource() {
    static std::shared_ptr<IvxSystemDeviceSource> cSource;
    return cSource;
}
} // namespace

// Replaces the source used by later fills; null removes it. Reports that are already filled keep
// their devices.
void SetSystemDeviceSource(std::shared_ptr<IvxSystemDeviceSource> lSource) {
    DeviceSource() = std::move(lSource);
}

// Returns a shared pointer of its own, so FillFromSystem keeps its source alive to the end even if
// another one is set meanwhile.
std::shared_ptr<IvxSystemDeviceSource> GetSystemDeviceSource() {
    return DeviceSource();
}
