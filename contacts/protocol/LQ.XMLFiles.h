// The contact-list program's own settings files beside the option list: the accounts signed in on this
// computer, per-account byte blobs and favourite contacts; their names and the loading step.
#pragma once

#include <memory>
#include <vector>

#include "common/Shared.CommonSettings.h"
#include "common/Shared.XMLFile.h"
#include "platform/rtl/Classes.h"

// Data folder + program name + lSuffix ("_accounts.xml", "_settings.xml", ...).
String GetLQFileName(const String& lSuffix);
inline constexpr const char16_t* cAccountsFileSuffix = u"_accounts.xml";
inline constexpr const char16_t* cLQSettingsFileSuffix = u"_settings.xml";
inline constexpr const char16_t* cBlobsFileSuffix = u"_blobs.xml";
inline constexpr const char16_t* cFavoritesFileSuffix = u"_favorites.xml";
inline constexpr const char16_t* cOidXtraFileSuffix = u"_oidsxtra.xml";
// The key of remembered passwords that older files hold enciphered.
inline constexpr const char16_t* cAccountPasswordKey = u"Zodak";

// The remembered password: kept in the user's secret store, the file holding only a marker. A value that an
// older file holds enciphered is read once and moved to the store.
class TLQAccountPassword : public TvxXMLProtectedString {
  public:
    TLQAccountPassword(TvxXMLFileEx* SettingsData, const String& DataName);
    String GetValue() const override;
    String GetEffectiveValue() const override { return GetValue(); }
    const String& GetPasswordKey() const { return FPasswordKey; }
    void SetPasswordKey(const String& v) { FPasswordKey = v; }

  private:
    String FPasswordKey = cAccountPasswordKey;
};

class TXMLAccountData;

class TXMLAccountInfo : public TObject, public IvxXMLSettingProperties {
  public:
    explicit TXMLAccountInfo(TXMLAccountData* lOwner);
    ~TXMLAccountInfo() override;

    TvxXMLBoolean& GetUseDefaultStatus() const { return *FUseDefaultStatus; }
    TvxXMLString& GetDN() const { return *FDN; }
    TLQAccountPassword& GetPassword() const { return *FPassword; }
    TvxXMLString& GetHostName() const { return *FHostName; }
    TvxXMLBoolean& GetShowModeSelectDialog() const { return *FShowModeSelectDialog; }
    TvxXMLBoolean& GetRememberPassword() const { return *FRememberPassword; }
    TvxXMLBoolean& GetAutoLogin() const { return *FAutoLogin; }
    TvxXMLInteger& GetLoginStatus() const { return *FLoginStatus; }
    TvxXMLBoolean& GetCustomBlockConnectionSettings() const { return *FCustomBlockConnectionSettings; }
    TvxXMLInteger& GetCustomScreenNameSource() const { return *FCustomScreenNameSource; }
    TvxXMLInteger& GetAuthenticationType() const { return *FAuthenticationType; }

    void Clear();
    TXMLAccountData* GetAccountData() const { return FAccountData; }
    std::vector<TvxXMLSettingProperty> GetSettingProperties() const override;

  private:
    TXMLAccountData* FAccountData;
    AdminDocAttribute FAdminDoc{String()};
    std::unique_ptr<TvxXMLBoolean> FUseDefaultStatus;
    std::unique_ptr<TvxXMLString> FDN;
    std::unique_ptr<TLQAccountPassword> FPassword;
    std::unique_ptr<TvxXMLString> FHostName;
    std::unique_ptr<TvxXMLBoolean> FShowModeSelectDialog;
    std::unique_ptr<TvxXMLBoolean> FRememberPassword;
    std::unique_ptr<TvxXMLBoolean> FAutoLogin;
    std::unique_ptr<TvxXMLInteger> FLoginStatus;
    std::unique_ptr<TvxXMLBoolean> FCustomBlockConnectionSettings;
    std::unique_ptr<TvxXMLInteger> FCustomScreenNameSource;
    std::unique_ptr<TvxXMLInteger> FAuthenticationType;
};

class TXMLAccountData : public TvxXMLFileEx {
  public:
    explicit TXMLAccountData(TvxXmlDocumentEx* XmlDocumentEx);
    ~TXMLAccountData() override;

    // Selects LoginID's section, resets it, remembers the password and moves the section to Index.
    void AddUser(int32_t Index, const String& LoginID, const String& Password);
    // Null beyond the list; the selection then stays.
    TXMLAccountInfo* AccountAtIndex(int32_t Index);
    // The login IDs in file order (most recently used first).
    void GetStrings(TStrings* List);
    void MoveUser(int32_t FromIndex, int32_t ToIndex);
    void DeleteUser(const String& LoginID);
    TXMLAccountInfo* GetActiveAccount();

  private:
    std::unique_ptr<TXMLAccountInfo> FCurrentAccountInfo;
};

class TXMLBlobData;

class TXMLBlobs : public TObject {
  public:
    explicit TXMLBlobs(TXMLBlobData* lOwner) : FXMLBlobData(lOwner) {}
    // Each getter reads the current account's blob afresh into the stream it returns.
    TMemoryStream* GetConferenceList() { return ReadBlob(u"ConferenceListColumns", FConferenceList); }
    void SetConferenceList(TStream* v) { WriteBlob(u"ConferenceListColumns", v); }
    TMemoryStream* GetInviteHistoryList() { return ReadBlob(u"InviteHistoryList", FInviteHistoryList); }
    void SetInviteHistoryList(TStream* v) { WriteBlob(u"InviteHistoryList", v); }
    TMemoryStream* GetPopupReceivedHistoryList() {
        return ReadBlob(u"PopupReceivedHistoryList", FPopupReceivedHistoryList);
    }
    void SetPopupReceivedHistoryList(TStream* v) { WriteBlob(u"PopupReceivedHistoryList", v); }
    TMemoryStream* GetPopupSendHistoryList() { return ReadBlob(u"PopupSendHistoryList", FPopupSendHistoryList); }
    void SetPopupSendHistoryList(TStream* v) { WriteBlob(u"PopupSendHistoryList", v); }

  private:
    TMemoryStream* ReadBlob(const char16_t* lName, TMemoryStream& lStream);
    void WriteBlob(const char16_t* lName, TStream* lValue);

    TXMLBlobData* FXMLBlobData;
    TMemoryStream FConferenceList, FInviteHistoryList, FPopupReceivedHistoryList, FPopupSendHistoryList;
};

class TXMLBlobData : public TvxXMLFileEx {
  public:
    explicit TXMLBlobData(TvxXmlDocumentEx* XmlDocumentEx);
    ~TXMLBlobData() override;
    void AddUser(int32_t Index, const String& LoginID);
    TXMLBlobs* BlobsAtIndex(int32_t Index);
    void MoveUser(int32_t FromIndex, int32_t ToIndex);
    void DeleteUser(const String& LoginID);
    TXMLBlobs* GetActiveBlobs();

  private:
    std::unique_ptr<TXMLBlobs> FCurrentBlobInfo;
};

class TXMLFavoriteData;

class TXMLFavoriteInfo : public TObject {
  public:
    explicit TXMLFavoriteInfo(TXMLFavoriteData* lOwner) : FXMLFavoritesData(lOwner) {}
    // Read afresh from the current login's section; null on failure.
    std::vector<TGUID>* GetFavoritesList();

  private:
    friend class TXMLFavoriteData;
    TXMLFavoriteData* FXMLFavoritesData;
    std::vector<TGUID> FFavoritesList;
};

class TXMLFavoriteData : public TvxXMLFileEx {
  public:
    explicit TXMLFavoriteData(TvxXmlDocumentEx* XmlDocumentEx);
    ~TXMLFavoriteData() override;
    void AddFavorite(const TGUID& lGuid);
    void RemoveFavorite(const TGUID& lGuid);
    // The list as items of the option Name; a null List only removes it.
    void Write(const String& LoginID, const String& Name, bool lReadOnly, const std::vector<TGUID>* List);
    void Read(const String& LoginID, const String& Name, std::vector<TGUID>& List);
    void AddUser(const String& LoginID);
    void DeleteUser(const String& LoginID);
    TXMLFavoriteInfo* GetActiveFavoriteInfo();

  private:
    std::unique_ptr<TXMLFavoriteInfo> FCurrentFavoriteInfo;
};

// The wire form of a GUID: 36 lower-case characters, hyphens, no braces.
String GuidToWireText(const TGUID& lGuid);
