// "Common_settings.xml", shared by the three programs: language, proxy configuration and a few
// do-not-show-again answers. Saving merges this program's changes into the file as it is on disk, under a
// lock file, so programs saving at the same time keep each other's changes.
#pragma once

#include <map>
#include <memory>

#include "common/Shared.XMLFile.h"

// Written for the proxy password instead of the password itself: where the protected value lives.
inline constexpr const char16_t* cProtectedInSecretService = u"{protected:secret-service}";
inline constexpr const char16_t* cProtectedInUserFile = u"{protected:user-file}";
// The fallback store beside the settings file: readable by the user alone, not encrypted.
inline constexpr const char16_t* cProtectedValuesFileName = u"protected_values";

// A text kept out of the settings file: the desktop's secret service holds it, or, without one, a file
// that only the user can read; the file holds only a marker of where it is. A text found in the clear
// (from an older file) is taken as it stands and protected at the next write.
class TvxXMLProtectedString : public TvxXMLString {
  public:
    using TvxXMLString::TvxXMLString;
    String GetValue() const override;
    void SetValue(const String& Value) override;

  private:
    String StoreKey() const;
    String UserFileName() const;
};

class TXMLCommonSettingsData;

class TXMLCommonSettings : public TObject, public IvxXMLSettingProperties {
  public:
    explicit TXMLCommonSettings(TXMLCommonSettingsData* lOwner);
    ~TXMLCommonSettings() override;
    TXMLCommonSettings(const TXMLCommonSettings&) = delete;
    TXMLCommonSettings& operator=(const TXMLCommonSettings&) = delete;

    TvxXMLString& GetLookAndFeelTheme() const { return *FLookAndFeelTheme; }
    // Leaves an empty "Language" option in the section when it has none yet.
    TvxXMLString& GetLanguage();
    TvxXMLBoolean& GetAutoProxy() const { return *FAutoProxy; }
    TvxXMLInteger& GetProxyType() const { return *FProxyType; }
    TvxXMLString& GetProxyAddress() const { return *FProxyAddress; }
    TvxXMLInteger& GetProxyPort() const { return *FProxyPort; }
    TvxXMLString& GetProxyUser() const { return *FProxyUser; }
    TvxXMLProtectedString& GetProxyPassword() const { return *FProxyPassword; }
    TvxXMLString& GetProxyAutoConfigUrl() const { return *FProxyAutoConfigUrl; }
    TvxXMLBoolean& GetCiscoVPNVerification() const { return *FCiscoVPNVerification; }
    TvxXMLBoolean& GetAMD64Verification() const { return *FAMD64Verification; }
    TvxXMLBoolean& GetAudioLockupVerification() const { return *FAudioLockupVerification; }

    std::vector<TvxXMLSettingProperty> GetSettingProperties() const override;

  private:
    TXMLCommonSettingsData* FOwner;
    AdminDocAttribute FAdminDoc{String()};
    std::unique_ptr<TvxXMLString> FLookAndFeelTheme;
    std::unique_ptr<TvxXMLString> FLanguage;
    std::unique_ptr<TvxXMLBoolean> FAutoProxy;
    std::unique_ptr<TvxXMLInteger> FProxyType;
    std::unique_ptr<TvxXMLString> FProxyAddress;
    std::unique_ptr<TvxXMLInteger> FProxyPort;
    std::unique_ptr<TvxXMLString> FProxyUser;
    std::unique_ptr<TvxXMLProtectedString> FProxyPassword;
    std::unique_ptr<TvxXMLString> FProxyAutoConfigUrl;
    std::unique_ptr<TvxXMLBoolean> FCiscoVPNVerification;
    std::unique_ptr<TvxXMLBoolean> FAMD64Verification;
    std::unique_ptr<TvxXMLBoolean> FAudioLockupVerification;
};

class TXMLCommonSettingsData : public TvxXMLFileEx {
  public:
    // The document is the caller's, loaded already; nothing is saved when this object is freed.
    explicit TXMLCommonSettingsData(TvxXmlDocumentEx* XmlDocumentEx);
    ~TXMLCommonSettingsData() override;

    // An empty DN from the owner means the section "Default".
    String GetDN() override;
    TXMLCommonSettings* GetActiveSettings();
    void AddUser(int32_t Index, const String& CN);
    void DeleteUser(const String& User);

    // Under the lock file: the file on disk, with every option this program changed since it loaded or
    // last saved laid over it, is written and becomes this document.
    void SaveToFile(const String& AFilename) override;

  private:
    // Section (lower-cased DN, empty for the root) and option name (lower-cased) -> the option's form.
    using TOptionMap = std::map<std::pair<String, String>, std::string>;
    static TOptionMap Options(const TvxXmlDocumentEx& lDocument, const String& lListName, const String& lSectionName,
                              const String& lAttributeName);
    void MergeInto(TvxXmlDocumentEx& lDisk) const;

    std::unique_ptr<TXMLCommonSettings> FSettings;
    TOptionMap FBaseline;
};
