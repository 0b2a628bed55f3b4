// Audio and video device sections over the conference client's settings document.
#include "common/Shared.DeviceSettings.h"

#include "common/vxLog.h"

namespace {

// Gives the file its shape in the document: settings_XML, then the list element, then one section
// per device, told apart by its DN attribute. An existing root is kept, so the audio and the video
// file can share one document, each with its own list.
void SetLayout(TvxXMLFileEx& lFile, const char16_t* lList, const char16_t* lSection) {
    if (!lFile.GetXmlDocumentEx()->GetRoot()) lFile.GetXmlDocumentEx()->CreateRoot(u"settings_XML");
    lFile.SetListNodeName(lList);
    lFile.SetIndexNodeName(lSection);
    lFile.SetIndexAttributeName(u"DN");
    lFile.SetSaveOnFree(false); // the HX settings file saves the document
}

// Reads the list straight from the document, so the current device is not changed. The vector is
// cleared first and stays empty when there is no root or no list yet. Sections without a DN are
// left out, so there can be fewer names than sections.
void DeviceStrings(TvxXMLFileEx& lFile, std::vector<String>* lStrings) {
    if (!lStrings) return;
    lStrings->clear();
    TvxXmlElementEx* root = lFile.GetXmlDocumentEx()->GetRoot();
    TvxXmlElementEx* list = root ? root->ElementByName(lFile.GetListNodeName()) : nullptr;
    if (!list) return;
    for (TvxXmlElementEx* section : *list) {
        const String dn = section->GetAttributeAsString(u"DN");
        if (!dn.empty()) lStrings->push_back(dn);
    }
}

// Turns a position into the device's DN and makes that the current index. When NodeAtIndex finds
// nothing, the earlier selection stays.
void SelectAtIndex(TvxXMLFileEx& lFile, int32_t lIndex) {
    if (TvxXmlElementEx* section = lFile.NodeAtIndex(lIndex))
        lFile.SetCurrentIndex(section->GetAttributeAsString(lFile.GetIndexAttributeName()));
}

} // namespace

// ---------------------------------------------------------------- audio record

// The current device is the one the file was last pointed at (the play or record device, or a name).
String TXMLAudioDevice::SectionDN(TSection lSection) const {
    // Recording and playback keys go to the configured device whichever one is current: with
    // "Speakers" as the play device, a play volume set right after GetRecordDevice still lands in
    // the section of "Speakers". FFile is used unchecked here, so callers test it first.
    switch (lSection) {
    case dsRecord:
        return FFile->GetRecordDeviceId();
    case dsPlay:
        return FFile->GetPlayDeviceId();
    default:
        return FFile->GetCurrentDevice();
    }
}

// The default goes into Read in v and comes back when the key is not stored. Without a file the
// default is the answer.
bool TXMLAudioDevice::ReadBool(TSection lSection, const char16_t* lKey, bool lDefault) {
    if (!FFile) return lDefault;
    bool v = lDefault;
    return FFile->Read(SectionDN(lSection), lKey, v);
}

// The default travels with the value, and each setter passes the same one as its getter; change
// the two together. Without a file the value is dropped.
void TXMLAudioDevice::WriteBool(TSection lSection, const char16_t* lKey, bool lValue, bool lDefault) {
    if (FFile) FFile->Write(SectionDN(lSection), lKey, lValue, lDefault, false);
}

int32_t TXMLAudioDevice::ReadInt(TSection lSection, const char16_t* lKey, int32_t lDefault) {
    if (!FFile) return lDefault;
    int32_t v = lDefault;
    return FFile->Read(SectionDN(lSection), lKey, v);
}

void TXMLAudioDevice::WriteInt(TSection lSection, const char16_t* lKey, int32_t lValue, int32_t lDefault) {
    if (FFile) FFile->Write(SectionDN(lSection), lKey, lValue, lDefault, false);
}

// A stored answer wins. Otherwise the result is the default that RefreshDefaults last worked out,
// so an unset key can read as true or false depending on the device database.
bool TXMLAudioDevice::GetAEC() {
    return ReadBool(dsRecord, u"AEC", FDefaultAEC);
}
void TXMLAudioDevice::SetAEC(bool v) {
    WriteBool(dsRecord, u"AEC", v, FDefaultAEC);
}
bool TXMLAudioDevice::GetAECSaveDiagnostic() {
    return ReadBool(dsRecord, u"AECSaveDiagnostic", false);
}
void TXMLAudioDevice::SetAECSaveDiagnostic(bool v) {
    WriteBool(dsRecord, u"AECSaveDiagnostic", v, false);
}
bool TXMLAudioDevice::GetANC() {
    return ReadBool(dsRecord, u"ANC", FDefaultANC);
}
void TXMLAudioDevice::SetANC(bool v) {
    WriteBool(dsRecord, u"ANC", v, FDefaultANC);
}
bool TXMLAudioDevice::GetRecordBoost() {
    return ReadBool(dsRecord, u"RecordBoost", false);
}
void TXMLAudioDevice::SetRecordBoost(bool v) {
    WriteBool(dsRecord, u"RecordBoost", v, false);
}
// -1 means that no volume is stored, which keeps it apart from a stored volume of 0.
int32_t TXMLAudioDevice::GetRecordVolume() {
    return ReadInt(dsRecord, u"RecordVolume", -1);
}
void TXMLAudioDevice::SetRecordVolume(int32_t v) {
    WriteInt(dsRecord, u"RecordVolume", v, -1);
}
int32_t TXMLAudioDevice::GetPlayVolume() {
    return ReadInt(dsPlay, u"PlayVolume", -1);
}
void TXMLAudioDevice::SetPlayVolume(int32_t v) {
    WriteInt(dsPlay, u"PlayVolume", v, -1);
}
// Unlike the volumes, this answer belongs to the current device, so the same call reads another
// section once another device has been selected.
bool TXMLAudioDevice::GetShowFailMessage() {
    return ReadBool(dsCurrent, u"ShowFailMessage", true);
}
void TXMLAudioDevice::SetShowFailMessage(bool v) {
    WriteBool(dsCurrent, u"ShowFailMessage", v, true);
}
bool TXMLAudioDevice::GetShowSelectMessage() {
    return ReadBool(dsCurrent, u"ShowSelectMessage", true);
}
void TXMLAudioDevice::SetShowSelectMessage(bool v) {
    WriteBool(dsCurrent, u"ShowSelectMessage", v, true);
}
bool TXMLAudioDevice::GetUsed() {
    return ReadBool(dsCurrent, u"Used", false);
}
void TXMLAudioDevice::SetUsed(bool v) {
    WriteBool(dsCurrent, u"Used", v, false);
}

// Starts again from true, so that an option of the device looked up before does not carry over.
void TXMLAudioDevice::RefreshDefaults() {
    FDefaultAEC = true;
    FDefaultANC = true;
    // Without a database or a current device both defaults stay on, as they do for a device the
    // database does not know. The device must be selected before this runs, because the lookup
    // goes by GetCurrentDevice.
    if (!FFile || !FFile->GetDeviceDatabase() || FFile->GetCurrentDevice().empty()) return;
    const std::shared_ptr<IvxDeviceInfo> info =
        FFile->GetDeviceDatabase()->GetDeviceInfo(dtAudio, FFile->GetCurrentDevice());
    if (!info) return;
    // Options can only switch a default off, and other numbers are ignored: the list 1, 4 turns
    // AEC off at 4 and leaves ANC on.
    for (int32_t i = 0; i < info->GetOptionCount(); ++i) {
        const int32_t option = info->GetOption(i);
        if (option == cDeviceOptionNoAEC) FDefaultAEC = false;
        if (option == cDeviceOptionNoANC) FDefaultANC = false;
    }
}

// ---------------------------------------------------------------- audio file

TXMLAudioDeviceData::TXMLAudioDeviceData(TvxXmlDocumentEx* XmlDocumentEx, IvxDeviceDatabase* DeviceDatabase)
    : TvxXMLFileEx(XmlDocumentEx), FDeviceDatabase(DeviceDatabase) {
    try {
        SetLayout(*this, u"audioDevices", u"audioDevice");
        // This single object serves all audio devices and is owned by the file. It holds no device
        // name but asks the file on each access, so pointers from GetPlayDevice, GetRecordDevice
        // and GetDevice are the same, and selecting another device redirects those already handed
        // out.
        FDevice = std::make_unique<TXMLAudioDevice>(this);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Create");
        throw;
    }
}

TXMLAudioDeviceData::~TXMLAudioDeviceData() = default;

// The name is kept here besides the base class's current index, so that the keys of the current
// device stay with this selection while other keys are read or written in the recording or
// playback section.
void TXMLAudioDeviceData::SelectDevice(const String& lDevice) {
    FCurrentDevice = lDevice;
    SetCurrentIndex(lDevice);
}

TXMLAudioDevice* TXMLAudioDeviceData::GetPlayDevice() {
    return Guarded(this, u"GetPlayDevice", static_cast<TXMLAudioDevice*>(nullptr), [&]() -> TXMLAudioDevice* {
        FRecordDeviceSelected = false;
        SelectDevice(FPlayDeviceId);
        // Tested after the selection, so an empty identifier also clears the current device
        // instead of leaving the previous one selected.
        if (FPlayDeviceId.empty()) return nullptr;
        // Has to follow SelectDevice, since it looks up the device that is current by then.
        FDevice->RefreshDefaults();
        return FDevice.get();
    });
}

TXMLAudioDevice* TXMLAudioDeviceData::GetRecordDevice() {
    return Guarded(this, u"GetRecordDevice", static_cast<TXMLAudioDevice*>(nullptr), [&]() -> TXMLAudioDevice* {
        // Records which of the two getters ran last; GetDevice and DeviceAtIndex leave the flag
        // alone.
        FRecordDeviceSelected = true;
        SelectDevice(FRecordDeviceId);
        if (FRecordDeviceId.empty()) return nullptr;
        FDevice->RefreshDefaults();
        return FDevice.get();
    });
}

// Returns the object for an empty name too, and leaves the AEC and ANC defaults as they were.
TXMLAudioDevice* TXMLAudioDeviceData::GetDevice(const String& DeviceName) {
    SelectDevice(DeviceName);
    return FDevice.get();
}

TXMLAudioDevice* TXMLAudioDeviceData::DeviceAtIndex(int32_t Index) {
    return Guarded(this, u"DeviceAtIndex", static_cast<TXMLAudioDevice*>(nullptr), [&] {
        SelectAtIndex(*this, Index);
        // SelectAtIndex moves just the base class's index. Without this copy, keys of the current
        // device would still go to the device selected before.
        FCurrentDevice = GetCurrentIndex();
        return FDevice.get();
    });
}

int32_t TXMLAudioDeviceData::DeviceCount() {
    return GetCount();
}

void TXMLAudioDeviceData::GetDeviceStrings(std::vector<String>* Strings) {
    Guarded(this, u"GetDeviceStrings", [&] { DeviceStrings(*this, Strings); });
}

void TXMLAudioDeviceData::AddDevice(int32_t Index, const String& Device) {
    Guarded(this, u"AddDevice", [&] {
        // The added device also becomes the current one. Its section is then moved from where
        // IndexOf finds it to the wanted position.
        SelectDevice(Device);
        MoveDevice(IndexOf(Device), Index);
    });
}

void TXMLAudioDeviceData::MoveDevice(int32_t FromIndex, int32_t ToIndex) {
    Guarded(this, u"MoveDevice", [&] { MoveNode(FromIndex, ToIndex); });
}

// Removes the section alone: the play and record identifiers and the current device keep their
// names, and a later write under such a name creates a section again.
void TXMLAudioDeviceData::DeleteDevice(const String& Device) {
    Guarded(this, u"DeleteDevice", [&] { DeleteNode(Device); });
}

// ---------------------------------------------------------------- video

String TXMLVideoDevice::DN() const {
    // A camera's keys share one section, so the base class's current index is enough and no
    // separate copy of the name is needed as for audio.
    return FFile->GetCurrentIndex();
}

String TXMLVideoDevice::GetConfigurationFile() {
    String v;
    return FFile ? FFile->Read(DN(), u"ConfigurationFile", v) : v;
}
void TXMLVideoDevice::SetConfigurationFile(const String& v) {
    if (FFile) FFile->Write(DN(), u"ConfigurationFile", v, String(), false);
}
String TXMLVideoDevice::GetInput() {
    String v;
    return FFile ? FFile->Read(DN(), u"Input", v) : v;
}
void TXMLVideoDevice::SetInput(const String& v) {
    if (FFile) FFile->Write(DN(), u"Input", v, String(), false);
}
// v holds the answer for both cases without a stored value: no file, and a file without the key.
bool TXMLVideoDevice::GetShowFailMessage() {
    bool v = true;
    return FFile ? FFile->Read(DN(), u"ShowFailMessage", v) : v;
}
void TXMLVideoDevice::SetShowFailMessage(bool v) {
    if (FFile) FFile->Write(DN(), u"ShowFailMessage", v, true, false);
}
bool TXMLVideoDevice::GetShowSelectMessage() {
    bool v = true;
    return FFile ? FFile->Read(DN(), u"ShowSelectMessage", v) : v;
}
void TXMLVideoDevice::SetShowSelectMessage(bool v) {
    if (FFile) FFile->Write(DN(), u"ShowSelectMessage", v, true, false);
}
bool TXMLVideoDevice::GetUsed() {
    bool v = false;
    return FFile ? FFile->Read(DN(), u"Used", v) : v;
}
void TXMLVideoDevice::SetUsed(bool v) {
    if (FFile) FFile->Write(DN(), u"Used", v, false, false);
}

TXMLVideoDeviceData::TXMLVideoDeviceData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    try {
        SetLayout(*this, u"videoDevices", u"videoDevice");
        // As for audio, one object stands for whichever camera is current, so a pointer obtained
        // earlier follows the next selection.
        FDevice = std::make_unique<TXMLVideoDevice>(this);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Create");
        throw;
    }
}

TXMLVideoDeviceData::~TXMLVideoDeviceData() = default;

TXMLVideoDevice* TXMLVideoDeviceData::GetDevice() {
    // Selects even when the name is empty, so the previous camera does not stay current behind the
    // null result.
    SetCurrentIndex(FDeviceName);
    return FDeviceName.empty() ? nullptr : FDevice.get();
}

// Does not touch FDeviceName, so the next GetDevice goes back to the configured camera.
TXMLVideoDevice* TXMLVideoDeviceData::DeviceByName(const String& Name) {
    SetCurrentIndex(Name);
    return FDevice.get();
}

TXMLVideoDevice* TXMLVideoDeviceData::DeviceAtIndex(int32_t Index) {
    return Guarded(this, u"DeviceAtIndex", static_cast<TXMLVideoDevice*>(nullptr), [&] {
        SelectAtIndex(*this, Index);
        return FDevice.get();
    });
}

int32_t TXMLVideoDeviceData::DeviceCount() {
    return GetCount();
}

void TXMLVideoDeviceData::GetDeviceStrings(std::vector<String>* Strings) {
    Guarded(this, u"GetDeviceStrings", [&] { DeviceStrings(*this, Strings); });
}

void TXMLVideoDeviceData::AddDevice(int32_t Index, const String& Device) {
    Guarded(this, u"AddDevice", [&] {
        // Adding a camera makes it current but does not make it the configured one; that takes
        // SetDeviceName.
        SetCurrentIndex(Device);
        MoveDevice(IndexOf(Device), Index);
    });
}

void TXMLVideoDeviceData::MoveDevice(int32_t FromIndex, int32_t ToIndex) {
    Guarded(this, u"MoveDevice", [&] { MoveNode(FromIndex, ToIndex); });
}

void TXMLVideoDeviceData::DeleteDevice(const String& Device) {
    Guarded(this, u"DeleteDevice", [&] { DeleteNode(Device); });
}
