// The accounts, blobs and favourites files of the contact-list program.
#include "contacts/protocol/LQ.XMLFiles.h"

#include "common/Shared.DataFolder.h"
#include "common/vxCommonCipher.h"
#include "common/vxLog.h"

namespace {

// Prepares a file object for any of the three documents, which differ only in their root name: the
// sections are "account" nodes under "accounts", told apart by their DN attribute. The root is
// created only when the document has none, so a loaded file keeps its content. lDocument must not
// be null. The constructors call this before they create the object that reads the current
// section.
void SetUpSections(TvxXMLFileEx& lFile, TvxXmlDocumentEx* lDocument, const char16_t* lRoot) {
    if (!lDocument->GetRoot()) lDocument->CreateRoot(lRoot);
    lFile.SetListNodeName(u"accounts");
    lFile.SetIndexNodeName(u"account");
    lFile.SetIndexAttributeName(u"DN");
}

// Selects the n-th section; false (selection unchanged) when there is none.
bool SelectAtIndex(TvxXMLFileEx& lFile, int32_t lIndex) {
    TvxXmlElementEx* section = lFile.NodeAtIndex(lIndex);
    if (!section) return false;
    // The position serves only to find the section; the selection itself is held as the DN text.
    lFile.SetCurrentIndex(section->GetAttributeAsString(lFile.GetIndexAttributeName()));
    return true;
}

// Makes the file's own DN the current index again, undoing a selection left by an earlier call for
// another login. An empty DN is also set, but the result is then false and the callers hand out
// null.
bool SelectActive(TvxXMLFileEx& lFile) {
    const String dn = lFile.GetDN();
    lFile.SetCurrentIndex(dn);
    return !dn.empty();
}

} // namespace

String GetLQFileName(const String& lSuffix) {
    const String file = ExtractFileName(GetModuleFileName());
    // Only the last extension is cut: "list.v2.exe" with "_accounts.xml" gives
    // "list.v2_accounts.xml", and a name without a dot is used whole. No separator is inserted, so
    // the data folder has to end with one.
    const size_t dot = file.rfind(u'.');
    return GetDataFolder() + (dot == String::npos ? file : file.substr(0, dot)) + lSuffix;
}

String GuidToWireText(const TGUID& lGuid) {
    const String braced = GUIDToString(lGuid);
    // GUIDToString gives 38 characters with the braces; dropping the first and the last leaves 36.
    return LowerCase(braced.substr(1, braced.size() - 2));
}

// ---------------------------------------------------------------- the password

TLQAccountPassword::TLQAccountPassword(TvxXMLFileEx* SettingsData, const String& DataName)
    : TvxXMLProtectedString(SettingsData, String(), DataName, false, false, false, true, true) {}

// Reads the raw text of the file first, because its form decides the path. Empty text or one of
// the two markers goes to the base class, which looks up the protected value. Any other text is
// taken as enciphered with FPasswordKey.
String TLQAccountPassword::GetValue() const {
    const String stored = TvxXMLString::GetValue();
    if (stored.empty() || stored == cProtectedInSecretService || stored == cProtectedInUserFile)
        return TvxXMLProtectedString::GetValue();
    // An older file's enciphered text; a text that is not hexadecimal raises to the caller.
    const String plain = DecryptHexToString(stored, FPasswordKey);
    // Storing the plain text through SetValue replaces the enciphered one, so the next read takes
    // the branch above. The getter is const in the base class, hence the cast.
    const_cast<TLQAccountPassword*>(this)->SetValue(plain);
    return plain;
}

// ---------------------------------------------------------------- accounts

TXMLAccountInfo::TXMLAccountInfo(TXMLAccountData* lOwner) : FAccountData(lOwner) {
    // Creates each setting with the type its member pointer declares, so the default passed in
    // must suit that type; the numbers are therefore written as int32_t(0). The key is the name
    // under which the value is stored, and changing it would orphan the values in existing files.
    // lAdmin is false only for RememberPassword and AuthenticationType.
    auto make = [&](auto& lField, auto lDefault, const char16_t* lKey, bool lAdmin = true) {
        using T = typename std::remove_reference_t<decltype(lField)>::element_type;
        lField = std::make_unique<T>(lOwner, lDefault, String(lKey), false, false, false, true, lAdmin);
    };
    make(FUseDefaultStatus, false, u"UseDefaultStatus");
    make(FDN, String(), u"DN");
    FPassword = std::make_unique<TLQAccountPassword>(lOwner, u"PasswordRC4");
    make(FHostName, String(), u"HostName");
    FHostName->SetNoXML(true);
    make(FShowModeSelectDialog, true, u"ShowModeSelectDialog");
    make(FRememberPassword, true, u"RememberPassword", false);
    make(FAutoLogin, true, u"AutoLogin");
    make(FLoginStatus, int32_t(0), u"LoginStatus");
    make(FCustomBlockConnectionSettings, false, u"CustomBlockConnectionSettings");
    make(FCustomScreenNameSource, int32_t(0), u"CustomScreenNameSource");
    make(FAuthenticationType, int32_t(0), u"AuthenticationType", false);
}

TXMLAccountInfo::~TXMLAccountInfo() = default;

// Resets the section selected at the moment, not a particular account, so the caller must select
// first. UseDefaultStatus, ShowModeSelectDialog and AuthenticationType keep their values. The DN
// is emptied as well, which is why AddUser writes it again right afterwards.
void TXMLAccountInfo::Clear() {
    Guarded(this, u"Clear", [&] {
        FDN->SetValue(String());
        FPassword->SetValue(String());
        FRememberPassword->SetValue(true);
        FAutoLogin->SetValue(true);
        FLoginStatus->SetValue(0);
        FHostName->SetValue(String());
        FCustomBlockConnectionSettings->SetValue(false);
        FCustomScreenNameSource->SetValue(0);
    });
}

// The entries point to settings this object owns, so the list must not outlive it. The password is
// not among them.
std::vector<TvxXMLSettingProperty> TXMLAccountInfo::GetSettingProperties() const {
    return {{u"UseDefaultStatus", FUseDefaultStatus.get(), &FAdminDoc},
            {u"DN", FDN.get(), &FAdminDoc},
            {u"HostName", FHostName.get(), &FAdminDoc},
            {u"ShowModeSelectDialog", FShowModeSelectDialog.get(), &FAdminDoc},
            {u"RememberPassword", FRememberPassword.get(), &FAdminDoc},
            {u"AutoLogin", FAutoLogin.get(), &FAdminDoc},
            {u"LoginStatus", FLoginStatus.get(), &FAdminDoc},
            {u"CustomBlockConnectionSettings", FCustomBlockConnectionSettings.get(), &FAdminDoc},
            {u"CustomScreenNameSource", FCustomScreenNameSource.get(), &FAdminDoc},
            {u"AuthenticationType", FAuthenticationType.get(), &FAdminDoc}};
}

TXMLAccountData::TXMLAccountData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    // The sections must be set up before the account object is created, since its settings work on
    // this file.
    SetUpSections(*this, XmlDocumentEx, u"accounts_XML");
    FCurrentAccountInfo = std::make_unique<TXMLAccountInfo>(this);
}

TXMLAccountData::~TXMLAccountData() = default;

void TXMLAccountData::AddUser(int32_t Index, const String& LoginID, const String& Password) {
    Guarded(this, u"AddUser", [&] {
        // Selecting comes first because the setters below write to the current section. Clear has
        // to run before the new values are set, or it would wipe them.
        SetCurrentIndex(LoginID);
        FCurrentAccountInfo->Clear();
        FCurrentAccountInfo->GetDN().SetValue(LoginID);
        FCurrentAccountInfo->GetPassword().SetValue(Password);
        FCurrentAccountInfo->GetRememberPassword().SetValue(true);
        const int32_t at = IndexOf(LoginID);
        // A negative position means the section was not found; then nothing is moved.
        if (at >= 0) MoveNode(at, Index);
    });
}

// Returns the one account object of this file, now reading the chosen section. A pointer from an
// earlier call is the same object and shows the new account too, so take the values needed before
// selecting another.
TXMLAccountInfo* TXMLAccountData::AccountAtIndex(int32_t Index) {
    return Guarded(this, u"AccountAtIndex", static_cast<TXMLAccountInfo*>(nullptr), [&]() -> TXMLAccountInfo* {
        return SelectAtIndex(*this, Index) ? FCurrentAccountInfo.get() : nullptr;
    });
}

void TXMLAccountData::GetStrings(TStrings* List) {
    Guarded(this, u"GetStrings", [&] {
        if (!List) return;
        List->Clear();
        for (int32_t i = 0; i < GetCount(); ++i) {
            TvxXmlElementEx* section = NodeAtIndex(i);
            const String dn = section ? section->GetAttributeAsString(u"DN") : String();
            // Sections without a DN are left out, so a place in List need not be the section's
            // index: if the second of three sections has none, the third is entry 1 here but index
            // 2 for AccountAtIndex.
            if (!dn.empty()) List->Add(dn);
        }
    });
}

void TXMLAccountData::MoveUser(int32_t FromIndex, int32_t ToIndex) {
    Guarded(this, u"MoveUser", [&] { MoveNode(FromIndex, ToIndex); });
}

void TXMLAccountData::DeleteUser(const String& LoginID) {
    Guarded(this, u"DeleteUser", [&] { DeleteNode(LoginID); });
}

// Hands out the same object as AccountAtIndex, pointed back at the file's own DN; null when that
// DN is empty.
TXMLAccountInfo* TXMLAccountData::GetActiveAccount() {
    return Guarded(this, u"GetActiveAccount", static_cast<TXMLAccountInfo*>(nullptr),
                   [&]() -> TXMLAccountInfo* { return SelectActive(*this) ? FCurrentAccountInfo.get() : nullptr; });
}

// ---------------------------------------------------------------- blobs

TMemoryStream* TXMLBlobs::ReadBlob(const char16_t* lName, TMemoryStream& lStream) {
    return Guarded(this, u"ReadBlob", &lStream, [&] {
        // Emptied before the DN is checked, so without a login the caller gets an empty stream and
        // not the previous account's bytes. The stream is a member, and the next read of the same
        // blob overwrites it.
        lStream.Clear();
        const String dn = FXMLBlobData->GetDN();
        if (!dn.empty()) FXMLBlobData->Read(dn, lName, lStream);
        return &lStream;
    });
}

void TXMLBlobs::WriteBlob(const char16_t* lName, TStream* lValue) {
    Guarded(this, u"WriteBlob", [&] {
        const String dn = FXMLBlobData->GetDN();
        // Without a login the value is dropped, as there is no section to hold it.
        if (!dn.empty()) FXMLBlobData->Write(dn, lName, lValue, false);
    });
}

TXMLBlobData::TXMLBlobData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    SetUpSections(*this, XmlDocumentEx, u"Blobs_XML");
    FCurrentBlobInfo = std::make_unique<TXMLBlobs>(this);
}

TXMLBlobData::~TXMLBlobData() = default;

// The position is ignored: this only selects the login's section, while the accounts file also
// moves it.
void TXMLBlobData::AddUser(int32_t, const String& LoginID) {
    SetCurrentIndex(LoginID);
}

// As with the accounts, one blob object serves all sections and follows the selection.
TXMLBlobs* TXMLBlobData::BlobsAtIndex(int32_t Index) {
    return Guarded(this, u"BlobsAtIndex", static_cast<TXMLBlobs*>(nullptr),
                   [&]() -> TXMLBlobs* { return SelectAtIndex(*this, Index) ? FCurrentBlobInfo.get() : nullptr; });
}

void TXMLBlobData::MoveUser(int32_t FromIndex, int32_t ToIndex) {
    Guarded(this, u"MoveUser", [&] { MoveNode(FromIndex, ToIndex); });
}

void TXMLBlobData::DeleteUser(const String& LoginID) {
    Guarded(this, u"DeleteUser", [&] { DeleteNode(LoginID); });
}

TXMLBlobs* TXMLBlobData::GetActiveBlobs() {
    return Guarded(this, u"GetActiveBlobs", static_cast<TXMLBlobs*>(nullptr),
                   [&]() -> TXMLBlobs* { return SelectActive(*this) ? FCurrentBlobInfo.get() : nullptr; });
}

// ---------------------------------------------------------------- favourites

std::vector<TGUID>* TXMLFavoriteInfo::GetFavoritesList() {
    return Guarded(this, u"GetFavoritesList", static_cast<std::vector<TGUID>*>(nullptr), [&]() -> std::vector<TGUID>* {
        // The list is a member refilled on each call, so a pointer from an earlier call sees the
        // new content. Null means no login; a login without favourites gets an empty list.
        FFavoritesList.clear();
        const String dn = FXMLFavoritesData->GetDN();
        if (dn.empty()) return nullptr;
        FXMLFavoritesData->Read(dn, u"Favorites", FFavoritesList);
        return &FFavoritesList;
    });
}

TXMLFavoriteData::TXMLFavoriteData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    SetUpSections(*this, XmlDocumentEx, u"favorites_XML");
    FCurrentFavoriteInfo = std::make_unique<TXMLFavoriteInfo>(this);
}

TXMLFavoriteData::~TXMLFavoriteData() = default;

// Replaces the whole option instead of merging: the old node is deleted, then one "item" is added
// for each GUID. An empty list leaves an option without items, a null one leaves no option.
// LoginID's section stays selected afterwards. Only the document changes; callers that want the
// file updated call Save.
void TXMLFavoriteData::Write(const String& LoginID, const String& Name, bool, const std::vector<TGUID>* List) {
    Guarded(this, u"Write", [&] {
        SetCurrentIndex(LoginID);
        if (TvxXmlElementEx* old = GetPropertyNode(Name, false)) old->Delete();
        if (!List) return;
        TvxXmlElementEx* option = NewPropertyNode(Name, false);
        if (!option) return;
        for (const TGUID& g : *List)
            option->AddElement(u"item")->SetAttributeAsString(u"value", GuidToWireText(g));
    });
}

void TXMLFavoriteData::Read(const String& LoginID, const String& Name, std::vector<TGUID>& List) {
    // Cleared ahead of the guarded part, so the caller never keeps old entries, whatever happens
    // below.
    List.clear();
    Guarded(this, u"Read", [&] {
        SetCurrentIndex(LoginID);
        TvxXmlElementEx* option = GetPropertyNode(Name, false);
        if (!option) return;
        for (TvxXmlElementEx* item : *option) {
            TGUID g;
            const String text = item->GetAttributeAsString(u"value");
            // The wire form has no braces, so they are added for the first try; the second accepts
            // text that already has them. An item that fits neither is skipped and the rest are
            // still read.
            if (TryStringToGUID(u"{" + text + u"}", g) || TryStringToGUID(text, g)) List.push_back(g);
        }
    });
}

void TXMLFavoriteData::AddFavorite(const TGUID& lGuid) {
    Guarded(this, u"AddFavorite", [&] {
        // Reading the list anew also selects the current login's section. The pointer stays usable
        // during Write, which deletes XML nodes but does not touch the vector.
        std::vector<TGUID>* list = FCurrentFavoriteInfo->GetFavoritesList();
        if (!list) return;
        // Added at the end without a search, so a GUID already listed appears twice.
        list->push_back(lGuid);
        Write(GetDN(), u"Favorites", false, list);
        Save();
    });
}

void TXMLFavoriteData::RemoveFavorite(const TGUID& lGuid) {
    Guarded(this, u"RemoveFavorite", [&] {
        std::vector<TGUID>* list = FCurrentFavoriteInfo->GetFavoritesList();
        if (!list) return;
        for (auto it = list->begin(); it != list->end(); ++it)
            if (*it == lGuid) {
                list->erase(it);
                // Erasing invalidates the iterator, so the loop must stop here; only the first
                // match is removed. When nothing matches, the list is written back unchanged.
                break;
            }
        Write(GetDN(), u"Favorites", false, list);
        Save();
    });
}

void TXMLFavoriteData::AddUser(const String& LoginID) {
    SetCurrentIndex(LoginID);
}

void TXMLFavoriteData::DeleteUser(const String& LoginID) {
    Guarded(this, u"DeleteUser", [&] { DeleteNode(LoginID); });
}

// Selects the file's own DN again and returns the single favourites object, or null when that DN
// is empty.
TXMLFavoriteInfo* TXMLFavoriteData::GetActiveFavoriteInfo() {
    return Guarded(this, u"GetActiveFavoriteInfo", static_cast<TXMLFavoriteInfo*>(nullptr),
                   [&]() -> TXMLFavoriteInfo* { return SelectActive(*this) ? FCurrentFavoriteInfo.get() : nullptr; });
}
