/*
 * Looks up how a capture device should be treated, from an XML database of devices and the
 * selectors under each. Loading keeps the parsed tree and remembers the audio and video groups as
 * pointers into it, so these are valid only while that tree stands. A lookup picks the group for
 * the device type, then the first device whose name mask fits, then the first of its selectors
 * that holds for the compatibility version, failure step and computer. The chosen selector is
 * turned into an info object with its options and messages. The compatibility version must
 * therefore be set before a lookup, not before a load.
 */
#include "conference/vxDeviceDatabase.h"

#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxGetText.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/Classes.h"

namespace {

const char16_t* const SInvalidDocument = u"Invalid Xml Device Data document";
const char16_t* const STooManyAudio = u"XDD file can have at most 1 <audioDevices> node";
const char16_t* const STooManyVideo = u"XDD file can have at most 1 <videoDevices> node";
const char16_t* const STooLarge = u"The device database is too large";
const char16_t* const SOptionIndex = u"Option index out of bounds";

// The messages that a numbered type stands for; type 0 and unknown types carry their own text.
const char16_t* const cMessageTexts[] = {
    nullptr,
    u"This device may not work with your version of Windows®",
    u"This device may require driver update",
    u"This device may require additional configuration",
    u"This device may not have the correct driver installed. In order to provide video capture you will need "
    u"to contact the capture device manufacturer for a driver update.",
    u"Your integrated webcam may require a driver update from the system manufacturer. Please contact the "
    u"manufacturer's technical support department to find out if an update is available for your camera.",
    u"This device requires the selection of a customized video format in order to work.",
    u"This device may require special configuration. For best results, you may want to check the option "
    u"\"Detect AJA cards and use AJA APIs\" in Settings under Video.",
};

// Case matters here, unlike the SameText comparisons used for what stands inside a selector: a
// group or device element spelled with other capitals is passed over.
bool IsNamed(const TvxXmlElement& lElement, const char16_t* lName) {
    return lElement.GetName() == lName;
}

// The argument order matters: only the second string is read as a mask, so wildcards in a device's
// own name have no effect.
bool MaskMatches(const String& lName, const String& lMask) {
    return MatchesFileMask(Trim(lName), Trim(lMask));
}

// A missing part counts as 0.
void VersionOf(const TvxXmlElement& lSelector, const char16_t* lAttribute, int32_t& lMajor, int32_t& lMinor) {
    SplitVersionPair(Trim(lSelector.AttributeAsStringDef(lAttribute, String())), lMajor, lMinor, 0, 0);
}

// The minor parts count only when the majors are equal: 10.0 is at least 6.1, while 6.0 is not.
// Equal versions pass.
bool AtLeast(int32_t lMajor, int32_t lMinor, int32_t lOtherMajor, int32_t lOtherMinor) {
    return lMajor > lOtherMajor || (lMajor == lOtherMajor && lMinor >= lOtherMinor);
}

} // namespace

// ---------------------------------------------------------------- messages

TvxDeviceMessage::TvxDeviceMessage(const TvxXmlElement& lElement, TvxDeviceType lDeviceType, const String& lDeviceName,
                                   TvxDeviceMessageType lMessageType)
    : FDeviceType(lDeviceType), FDeviceName(lDeviceName), FMessageType(lMessageType),
      FType(lElement.AttributeAsIntegerDef(u"type", 0)), FText(lElement.AttributeAsStringDef(u"text", String())),
      FInfoUrl(lElement.AttributeAsStringDef(u"infourl", String())),
      FDownloadUrl(lElement.AttributeAsStringDef(u"downloadurl", String())) {}

// Types 1 to 7 give their translated fixed text, even when the element has a text of its own. Type
// 0 gives its own text, empty or not. Another type without text shows its number, so type 9
// becomes "[9]".
String TvxDeviceMessage::GetMessageText() const {
    if (FType >= 1 && FType < int32_t(std::size(cMessageTexts)))
        return DefaultGettextInstance().GetText(cMessageTexts[FType]);
    if (FType == 0 || !FText.empty()) return FText;
    return u"[" + IntToStr(FType) + u"]";
}

// ---------------------------------------------------------------- device info

TvxDeviceInfo::TvxDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName, const TvxXmlElement& lSelector)
    : FDeviceType(lDeviceType), FDeviceName(lDeviceName) {
    // A missing or unknown selection matches none of the cases and leaves FSelection at its
    // initial value.
    const String selection = lSelector.AttributeAsStringDef(u"selection", String());
    if (SameText(selection, u"exclude"))
        FSelection = dsExclude;
    else if (SameText(selection, u"default"))
        FSelection = dsDefault;
    else if (SameText(selection, u"nodefault"))
        FSelection = dsNoDefault;
    // Options add up in document order, duplicates included, whereas a repeated message element
    // replaces the earlier one. The values are read out here and no pointer to the selector is
    // kept.
    for (const TvxXmlElement* child : lSelector) {
        const String name = child->GetName();
        if (SameText(name, u"option"))
            FOptions.push_back(child->AttributeAsIntegerDef(u"type", 0));
        else if (SameText(name, u"messageOnFail"))
            FMessageOnFail = std::make_shared<TvxDeviceMessage>(*child, lDeviceType, lDeviceName, dmtOnFail);
        else if (SameText(name, u"messageOnSelect"))
            FMessageOnSelect = std::make_shared<TvxDeviceMessage>(*child, lDeviceType, lDeviceName, dmtOnSelect);
    }
}

// Valid indexes run from 0 to the option count less one; others throw.
int32_t TvxDeviceInfo::GetOption(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetOptionCount()) throw EInvalidOperation(SOptionIndex);
    return FOptions[size_t(lIndex)];
}

// ---------------------------------------------------------------- database

TvxDeviceDatabase::TvxDeviceDatabase(TvxSystemInformation* lSysInfo)
    : FSysInfo(lSysInfo), FXml(std::make_unique<TvxXmlDocument>()) {}

TvxDeviceDatabase::~TvxDeviceDatabase() = default;

void TvxDeviceDatabase::LoadFromFile(const String& lFilename) {
    TFileStream stream(lFilename, fmOpenRead | fmShareDenyWrite);
    // Checked before the buffer is allocated, so an oversized file costs no memory. A throw here
    // also comes before LoadFromXml, leaving the database loaded earlier in use.
    if (stream.GetSize() > int64_t(cMaxDeviceDatabaseSize)) throw EInvalidOperation(STooLarge);
    TBytes bytes(size_t(stream.GetSize()));
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    LoadFromXml(bytes);
}

void TvxDeviceDatabase::LoadFromXml(const TBytes& lXml) {
    // The groups point into the tree that is about to be replaced, so they are dropped first. If
    // the size check or the parser throws, lookups then return null instead of following stale
    // pointers.
    FAudioDevices = FVideoDevices = nullptr;
    if (lXml.size() > cMaxDeviceDatabaseSize) throw EInvalidOperation(STooLarge);
    FXml->LoadFromXml(lXml);
    ReadStructure();
}

// The compatibility version is kept, as it describes the system and not the document.
void TvxDeviceDatabase::Clear() {
    FXml->Clear();
    FAudioDevices = FVideoDevices = nullptr;
    FVersion = 0;
}

void TvxDeviceDatabase::SetCompatibilityVersion(int32_t lMajor, int32_t lMinor) {
    FCompatibilityMajor = lMajor;
    FCompatibilityMinor = lMinor;
}

void TvxDeviceDatabase::ReadStructure() {
    FAudioDevices = FVideoDevices = nullptr;
    const TvxXmlElement* root = FXml->GetRoot();
    // An empty document is refused like one with a different root.
    if (!root || !IsNamed(*root, u"devices")) throw EInvalidOperation(SInvalidDocument);
    FVersion = root->AttributeAsIntegerDef(u"version", 0);
    // Either group may be absent, in which case lookups of that type find nothing; unknown
    // elements are ignored.
    for (const TvxXmlElement* child : *root) {
        if (IsNamed(*child, u"audioDevices")) {
            if (FAudioDevices) throw EInvalidOperation(STooManyAudio);
            FAudioDevices = child;
        } else if (IsNamed(*child, u"videoDevices")) {
            if (FVideoDevices) throw EInvalidOperation(STooManyVideo);
            FVideoDevices = child;
        }
    }
}

// Every condition must hold. Conditions on version, manufacturer and model that are left out do
// not restrict, but a missing step means step 0.
bool TvxDeviceDatabase::SelectorHolds(const TvxXmlElement& lSelector, int32_t lStep) const {
    int32_t major = 0, minor = 0;
    VersionOf(lSelector, u"minwinversion", major, minor);
    if (!AtLeast(FCompatibilityMajor, FCompatibilityMinor, major, minor)) return false;
    VersionOf(lSelector, u"maxwinversion", major, minor);
    // The upper bound is inclusive, and a major of 0 means there is none. With "6.1", version 6.1
    // passes and 10.0 does not; a bare "6" reads as 6.0 and so shuts out 6.1.
    if (major > 0 && !AtLeast(major, minor, FCompatibilityMajor, FCompatibilityMinor)) return false;
    if (lSelector.AttributeAsIntegerDef(u"step", 0) != lStep) return false;
    const String manufacturer = lSelector.AttributeAsStringDef(u"systemmanufacturer", String());
    const String model = lSelector.AttributeAsStringDef(u"systemmodel", String());
    if (!manufacturer.empty() &&
        !MaskMatches(FSysInfo ? FSysInfo->Computer().SystemManufacturer : String(), manufacturer))
        return false;
    if (!model.empty() && !MaskMatches(FSysInfo ? FSysInfo->Computer().SystemModel : String(), model)) return false;
    return true;
}

std::shared_ptr<TvxDeviceInfo> TvxDeviceDatabase::GetDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName,
                                                                int32_t lFailureStep) {
    // Any type other than audio is looked up among the video devices.
    const TvxXmlElement* group = lDeviceType == dtAudio ? FAudioDevices : FVideoDevices;
    if (!group) return nullptr;
    const TvxXmlElement* device = nullptr;
    // The first match in document order is final: if none of its selectors holds, later devices
    // are not tried, so specific masks must stand before broad ones.
    for (const TvxXmlElement* child : *group)
        if (IsNamed(*child, u"device") && MaskMatches(lDeviceName, child->AttributeAsStringDef(u"name", String()))) {
            device = child;
            break;
        }
    if (!device) return nullptr;
    auto firstHolding = [&](int32_t lStep) -> const TvxXmlElement* {
        for (const TvxXmlElement* child : *device)
            if (IsNamed(*child, u"selector") && SelectorHolds(*child, lStep)) return child;
        return nullptr;
    };
    const TvxXmlElement* selector = firstHolding(lFailureStep);
    // A step without a selector of its own falls back to the general one: for step 2, selectors of
    // step 2 are tried first, then those of step 0, never those of step 1.
    if (!selector && lFailureStep != 0) selector = firstHolding(0);
    if (!selector) return nullptr;
    return std::make_shared<TvxDeviceInfo>(lDeviceType, lDeviceName, *selector);
}

// Step 0 stands for a lookup with no failure, so only selectors with step 0 or no step can answer.
std::shared_ptr<IvxDeviceInfo> TvxDeviceDatabase::GetDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName) {
    return GetDeviceInfo(lDeviceType, lDeviceName, 0);
}
