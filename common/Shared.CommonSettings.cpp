// The common settings file: its keys, the protected proxy password, and saving by merge under a lock.
#include "common/Shared.CommonSettings.h"

#include <set>

#include "common/Shared.DataFolder.h"
#include "common/vxLog.h"
#include "platform/win/FileLock.h"
#include "platform/win/SecretStore.h"

namespace {

// Gives each option element of a settings document a comparable text, so that a save can tell
// which options this object changed. The constructor records these texts as a baseline, and the
// settings then work on the document in memory. SaveToFile takes the lock, reads the disk copy,
// lets MergeInto lay the changed options over it, writes the result, loads it back as the document
// and records a new baseline. The proxy password takes a side path: its text goes to the secret
// service or a user file, and a marker stands for it in the document.
const String cCommonOption = u"option";
const String cCommonName = u"name";
const String cCommonValue = u"value";
// A writer holds the lock for one read, merge and write; a holder slower than this is stuck, and the
// save goes ahead rather than lose this program's changes.
constexpr uint32_t cLockWaitMs = 10000;

// The whole of an element as text, to tell options apart.
void AppendForm(const TvxXmlElementEx& lElement, std::string& lOut) {
    // Attributes are taken in document order, so the same ones in another order count as a change.
    // An option element with name Theme and value Blue becomes: option name="Theme"
    // value="Blue"[].
    lOut += UTF8Encode(lElement.GetName());
    for (int32_t i = 0; i < lElement.GetAttributeCount(); ++i)
        lOut +=
            " " + UTF8Encode(lElement.GetAttributeNames(i)) + "=\"" + UTF8Encode(lElement.GetAttributeValues(i)) + "\"";
    // The brackets enclose content and nested children, so a child element reads differently from
    // one that follows its parent.
    lOut += "[" + std::string(lElement.GetContent().begin(), lElement.GetContent().end());
    for (TvxXmlElementEx* child : lElement)
        AppendForm(*child, lOut);
    lOut += "]";
}

// Builds a deep copy instead of moving the element, because source and target belong to different
// documents: MergeInto reads from this object's document and adds to the one from disk.
void CopyElement(const TvxXmlElementEx& lSource, TvxXmlElementEx& lParent) {
    TvxXmlElementEx* copy = lParent.AddElement(lSource.GetName());
    for (int32_t i = 0; i < lSource.GetAttributeCount(); ++i)
        copy->SetAttributeAsString(lSource.GetAttributeNames(i), lSource.GetAttributeValues(i));
    if (!lSource.GetContent().empty()) copy->SetContentAsString(lSource.GetContentAsString());
    for (TvxXmlElementEx* child : lSource)
        CopyElement(*child, *copy);
}

// The element name must match exactly, the attribute value without regard to case, so the
// lower-cased key "proxyport" from Options finds an option named "ProxyPort". The first match
// wins. A null parent gives null, which lets MergeInto look for an option in a section that does
// not exist.
TvxXmlElementEx* ChildByAttribute(TvxXmlElementEx* lParent, const String& lElement, const String& lAttribute,
                                  const String& lValue) {
    if (!lParent) return nullptr;
    for (TvxXmlElementEx* child : *lParent)
        if (child->GetName() == lElement && SameText(child->GetAttributeAsString(lAttribute), lValue)) return child;
    return nullptr;
}

// Returns the first child of exactly this name; a null parent, such as the root of an empty
// document, gives null.
TvxXmlElementEx* ChildByName(TvxXmlElementEx* lParent, const String& lName) {
    if (!lParent) return nullptr;
    for (TvxXmlElementEx* child : *lParent)
        if (child->GetName() == lName) return child;
    return nullptr;
}

// An option that only marks a key as known (an empty value, as reading the language leaves) never
// replaces a value that another program stored meanwhile.
bool IsPlaceholder(const TvxXmlElementEx& lOption) {
    return lOption.GetAttributeAsString(cCommonValue).empty() && lOption.GetChildCount() == 0 &&
           lOption.GetContent().empty();
}

} // namespace

// ---------------------------------------------------------------- protected text

String TvxXMLProtectedString::StoreKey() const {
    // Joins section and key so that several users' values can share one file: DN "Default" and
    // data name "ProxyPassword" give "Default/ProxyPassword". The secret service gets the two
    // parts separately instead.
    return FileDN() + u"/" + FDataName;
}

// The protected file follows the settings file: "/a/b/Common_settings.xml" gives
// "/a/b/protected_values". The data folder is used when no settings file name is known.
String TvxXMLProtectedString::UserFileName() const {
    const String settingsFile = FSettingsData ? FSettingsData->GetXMLFileName() : String();
    return (settingsFile.empty() ? GetDataFolder() : ExtractFilePath(settingsFile)) + cProtectedValuesFileName;
}

// The stored text decides where to look, and the other store is not tried. A secret that is
// missing, or a lookup that throws, reads as an empty text, so the marker itself is never handed
// out as a password.
String TvxXMLProtectedString::GetValue() const {
    const String stored = TvxXMLString::GetValue();
    try {
        std::string secret;
        bool found = false;
        if (stored == cProtectedInSecretService) {
            if (SecretServiceLookup(FileDN(), FDataName, secret, found) && found) return UTF8Decode(secret);
            return {};
        }
        if (stored == cProtectedInUserFile) {
            TUserSecretFile file(UserFileName());
            return file.Lookup(StoreKey(), secret) ? UTF8Decode(secret) : String();
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetValue");
        return {};
    }
    return stored;
}

void TvxXMLProtectedString::SetValue(const String& Value) {
    Guarded(this, u"SetValue", [&] {
        // Checked before anything else, because the two stores would otherwise be changed while
        // the option in the document stays as it is.
        if (GetReadOnly()) return;
        TUserSecretFile file(UserFileName());
        // An empty value clears both stores, whichever one the current marker names, and leaves no
        // marker behind.
        if (Value.empty()) {
            SecretServiceClear(FileDN(), FDataName);
            file.Remove(StoreKey());
            TvxXMLString::SetValue(String());
            return;
        }
        const std::string secret = UTF8Encode(Value);
        // The secret is stored first and the marker written after it, so a marker is not set for a
        // value that neither store accepted. Once the service has the secret, the user file's
        // entry is removed so that no second copy remains there.
        if (SecretServiceStore(FileDN(), FDataName, secret)) {
            file.Remove(StoreKey());
            TvxXMLString::SetValue(cProtectedInSecretService);
        } else if (file.Store(StoreKey(), secret)) {
            TvxXMLString::SetValue(cProtectedInUserFile);
        } else {
            // Never in the clear: the settings file keeps what it had.
            throw EInvalidOperation(u"The proxy password could not be stored protected");
        }
    });
}

// ---------------------------------------------------------------- keys

TXMLCommonSettings::TXMLCommonSettings(TXMLCommonSettingsData* lOwner) : FOwner(lOwner) {
    auto make = [&](auto& lField, auto lDefault, const char16_t* lKey, bool lAllowAdminControl = true) {
        using T = typename std::remove_reference_t<decltype(lField)>::element_type;
        // The setting's class is deduced from the field, so one lambda builds text, number, yes/no
        // and protected settings alike.
        lField = std::make_unique<T>(lOwner, lDefault, String(lKey), false, false, false, true, lAllowAdminControl);
    };
    // The theme is the one key made with admin control switched off; the others take the default
    // of true. The key texts are the names used in the file, and renaming one would cut it off
    // from values already saved.
    make(FLookAndFeelTheme, String(u"Office 2010 Silver"), u"Theme", false);
    make(FLanguage, String(), u"Language");
    make(FAutoProxy, true, u"AutoProxy");
    make(FProxyType, int32_t(0), u"ProxyType");
    make(FProxyAddress, String(), u"ProxyAddress");
    make(FProxyPort, int32_t(80), u"ProxyPort");
    make(FProxyUser, String(), u"ProxyUser");
    make(FProxyPassword, String(), u"ProxyPassword");
    make(FProxyAutoConfigUrl, String(), u"ProxyConfigURL");
    make(FCiscoVPNVerification, false, u"CiscoVpnVerification");
    make(FAMD64Verification, false, u"Amd64Verification");
    make(FAudioLockupVerification, false, u"AudioLockupVerification");
}

TXMLCommonSettings::~TXMLCommonSettings() = default;

TvxXMLString& TXMLCommonSettings::GetLanguage() {
    Guarded(this, u"GetLanguage", [&] {
        if (FLanguage->GetReadOnly()) return;
        // Only where the option is missing: before the first save the file does not exist yet, and a
        // language chosen in this run must not be blanked by the next read.
        const String dn = FOwner->GetDN();
        // The empty option written here is what IsPlaceholder recognises: if another program has
        // stored a language on disk by the next save, MergeInto keeps that one.
        if (!FOwner->Exists(dn, FLanguage->GetDataName()))
            FOwner->Write(dn, FLanguage->GetDataName(), String(), String(), false);
    });
    return *FLanguage;
}

// The entries point at this object's own fields and share its single FAdminDoc, so the list must
// not outlive the object. Property names and file keys can differ: ProxyAutoConfigUrl is stored as
// "ProxyConfigURL".
std::vector<TvxXMLSettingProperty> TXMLCommonSettings::GetSettingProperties() const {
    return {{u"LookAndFeelTheme", FLookAndFeelTheme.get(), &FAdminDoc},
            {u"Language", FLanguage.get(), &FAdminDoc},
            {u"AutoProxy", FAutoProxy.get(), &FAdminDoc},
            {u"ProxyType", FProxyType.get(), &FAdminDoc},
            {u"ProxyAddress", FProxyAddress.get(), &FAdminDoc},
            {u"ProxyPort", FProxyPort.get(), &FAdminDoc},
            {u"ProxyUser", FProxyUser.get(), &FAdminDoc},
            {u"ProxyPassword", FProxyPassword.get(), &FAdminDoc},
            {u"ProxyAutoConfigUrl", FProxyAutoConfigUrl.get(), &FAdminDoc},
            {u"CiscoVPNVerification", FCiscoVPNVerification.get(), &FAdminDoc},
            {u"AMD64Verification", FAMD64Verification.get(), &FAdminDoc},
            {u"AudioLockupVerification", FAudioLockupVerification.get(), &FAdminDoc}};
}

// ---------------------------------------------------------------- file

TXMLCommonSettingsData::TXMLCommonSettingsData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    Guarded(this, u"Create", [&] {
        SetSaveOnFree(false);
        if (!XmlDocumentEx->GetRoot()) XmlDocumentEx->CreateRoot(u"settings_XML");
        // These three names must be set before the baseline is taken below, since Options receives
        // them to find the user sections.
        SetListNodeName(u"accounts");
        SetIndexNodeName(u"account");
        SetIndexAttributeName(u"DN");
        FSettings = std::make_unique<TXMLCommonSettings>(this);
        // From here on, an option whose form differs from this snapshot counts as this program's
        // change.
        FBaseline = Options(*XmlDocumentEx, GetListNodeName(), GetIndexNodeName(), GetIndexAttributeName());
    });
}

TXMLCommonSettingsData::~TXMLCommonSettingsData() = default;

String TXMLCommonSettingsData::GetDN() {
    const String dn = TvxXMLFileEx::GetDN();
    return dn.empty() ? String(u"Default") : dn;
}

// One settings object serves every user; selecting the section first decides whose values it works
// on. The object stays owned here, and null is the fallback result.
TXMLCommonSettings* TXMLCommonSettingsData::GetActiveSettings() {
    return Guarded(this, u"GetActiveSettings", static_cast<TXMLCommonSettings*>(nullptr), [&] {
        SetCurrentIndex(GetDN());
        return FSettings.get();
    });
}

// The index is ignored; the user is selected by CN alone.
void TXMLCommonSettingsData::AddUser(int32_t, const String& CN) {
    SetCurrentIndex(CN);
}

void TXMLCommonSettingsData::DeleteUser(const String& User) {
    // Once the section is gone from the document, its options are missing from the next
    // comparison, and MergeInto deletes them from the disk copy too.
    Guarded(this, u"DeleteUser", [&] { DeleteNode(User); });
}

// An option "ProxyPort" in the section with DN "Default" gets the key ("default", "proxyport");
// options directly under the root get an empty section name.
TXMLCommonSettingsData::TOptionMap TXMLCommonSettingsData::Options(const TvxXmlDocumentEx& lDocument,
                                                                   const String& lListName, const String& lSectionName,
                                                                   const String& lAttributeName) {
    TOptionMap map;
    TvxXmlElementEx* root = lDocument.GetRoot();
    if (!root) return map;
    auto addOptions = [&](const TvxXmlElementEx& lParent, const String& lSection) {
        for (TvxXmlElementEx* option : lParent) {
            if (option->GetName() != cCommonOption) continue;
            std::string form;
            AppendForm(*option, form);
            // Of duplicate options the first is kept, the same one that ChildByAttribute finds
            // later, so the compared form and the copied element belong together.
            map.try_emplace({lSection, LowerCase(option->GetAttributeAsString(cCommonName))}, std::move(form));
        }
    };
    addOptions(*root, String());
    if (TvxXmlElementEx* list = ChildByName(root, lListName))
        for (TvxXmlElementEx* section : *list)
            if (section->GetName() == lSectionName) {
                const String dn = LowerCase(section->GetAttributeAsString(lAttributeName));
                // A section without a DN is skipped, because its options would be mistaken for
                // those of the root.
                if (!dn.empty()) addOptions(*section, dn);
            }
    return map;
}

void TXMLCommonSettingsData::MergeInto(TvxXmlDocumentEx& lDisk) const {
    const TvxXmlDocumentEx& ours = *GetXmlDocumentEx();
    const TOptionMap mine = Options(ours, GetListNodeName(), GetIndexNodeName(), GetIndexAttributeName());
    if (!lDisk.GetRoot()) lDisk.CreateRoot(ours.GetRoot() ? ours.GetRoot()->GetName() : String(u"settings_XML"));
    // A missing section is made under lCreateAs, the DN as this program spells it.
    auto sectionOf = [&](const TvxXmlDocumentEx& lDocument, const String& lDN,
                         const String& lCreateAs) -> TvxXmlElementEx* {
        TvxXmlElementEx* root = lDocument.GetRoot();
        // An empty DN stands for the root. An empty lCreateAs makes this a pure lookup that can
        // return null.
        if (lDN.empty()) return root;
        TvxXmlElementEx* list = ChildByName(root, GetListNodeName());
        if (!list && !lCreateAs.empty()) list = root->AddElement(GetListNodeName());
        TvxXmlElementEx* section = ChildByAttribute(list, GetIndexNodeName(), GetIndexAttributeName(), lDN);
        if (!section && !lCreateAs.empty()) {
            section = list->AddElement(GetIndexNodeName());
            section->SetAttributeAsString(GetIndexAttributeName(), lCreateAs);
        }
        return section;
    };
    // The union of both maps is needed: new options appear just in ours, deleted ones just in the
    // baseline.
    std::set<std::pair<String, String>> keys;
    for (const auto& [key, form] : mine)
        keys.insert(key);
    for (const auto& [key, form] : FBaseline)
        keys.insert(key);
    for (const auto& key : keys) {
        const auto now = mine.find(key);
        const auto before = FBaseline.find(key);
        // With a baseline port of 80 and 8080 on disk from another program, our untouched 80 is
        // skipped and 8080 stays; had we set 3128, it would replace 8080.
        const bool changed = now == mine.end() || before == FBaseline.end() || now->second != before->second;
        if (!changed) continue;
        TvxXmlElementEx* ourSection = sectionOf(ours, key.first, String());
        TvxXmlElementEx* ourOption = ChildByAttribute(ourSection, cCommonOption, cCommonName, key.second);
        // Left empty when our option is gone, so that a deletion never creates a section on disk.
        const String createAs =
            ourOption && !key.first.empty() ? ourSection->GetAttributeAsString(GetIndexAttributeName()) : String();
        TvxXmlElementEx* diskSection = sectionOf(lDisk, key.first, createAs);
        TvxXmlElementEx* diskOption = ChildByAttribute(diskSection, cCommonOption, cCommonName, key.second);
        if (ourOption && diskOption && before == FBaseline.end() && IsPlaceholder(*ourOption)) continue;
        // The option is replaced as a whole, nested elements included. When there is one to copy,
        // diskSection is not null: the root was ensured above, and a named section is created
        // under a DN that Options has already required to be non-empty.
        if (diskOption) diskOption->Delete();
        if (ourOption) CopyElement(*ourOption, *diskSection);
    }
}

void TXMLCommonSettingsData::SaveToFile(const String& AFilename) {
    // The folder must exist before the lock is taken, because the lock file lies in it.
    const String folder = ExtractFileDir(AFilename);
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    TFileLock lock(AFilename + u".lock");
    if (!lock.Acquire(cLockWaitMs))
        LogMethodException(this, EInvalidOperation(u"The settings lock is held too long; saving without it"),
                           u"SaveToFile");
    TvxXmlDocumentEx disk;
    try {
        if (FileExists(AFilename) && FileSizeOf(AFilename) <= cMaxSettingsFileSize) disk.LoadFromFile(AFilename);
    } catch (const std::exception&) {
        disk.Clear(); // a damaged file on disk is replaced by ours
    }
    MergeInto(disk);
    // If this write throws, the document and the baseline are still as before, so the same changes
    // are pending for the next save.
    disk.SaveToFile(AFilename, true);
    const TBytes merged = disk.SaveToXml(false, false);
    // Loading the merged result brings the other programs' options into memory. The baseline must
    // be taken after it: an old one would make their options, and those just saved, look like new
    // changes and overwrite later edits by others.
    GetXmlDocumentEx()->LoadFromXml(merged);
    FBaseline = Options(*GetXmlDocumentEx(), GetListNodeName(), GetIndexNodeName(), GetIndexAttributeName());
}
