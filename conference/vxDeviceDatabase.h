// The service's device database (an XDD document): for a device name pattern, a system version range,
// a computer maker and model and the step at which opening failed, whether a device is excluded or the
// default, which options apply and which message the user sees.
#pragma once

#include <memory>
#include <vector>

#include "common/Shared.DeviceSettings.h"
#include "platform/rtl/SysUtils.h"

class TvxSystemInformation;
class TvxXmlDocument;
class TvxXmlElement;

using TvxDeviceType = TDeviceType;
enum TvxDeviceSelection : uint8_t { dsExclude, dsDefault, dsNotSpecified, dsNoDefault };
enum TvxDeviceMessageType : uint8_t { dmtOnFail, dmtOnSelect };

// Databases come from the server, inflated or read from the cache; anything larger is refused.
inline constexpr size_t cMaxDeviceDatabaseSize = size_t(16) << 20;

class IvxDeviceMessage {
  public:
    virtual ~IvxDeviceMessage() = default;
    virtual TvxDeviceType GetDeviceType() const = 0;
    virtual String GetDeviceName() const = 0;
    virtual TvxDeviceMessageType GetMessageType() const = 0;
    virtual String GetMessageText() const = 0;
    virtual String GetInfoUrl() const = 0;
    virtual String GetDownloadUrl() const = 0;
};

// Copies what it needs of its element when made (under the engine's lock), so it stays valid and can be
// read on any thread after a newer database replaced the document.
class TvxDeviceMessage : public IvxDeviceMessage {
  public:
    TvxDeviceMessage(const TvxXmlElement& lElement, TvxDeviceType lDeviceType, const String& lDeviceName,
                     TvxDeviceMessageType lMessageType);
    TvxDeviceType GetDeviceType() const override { return FDeviceType; }
    String GetDeviceName() const override { return FDeviceName; }
    TvxDeviceMessageType GetMessageType() const override { return FMessageType; }
    String GetMessageText() const override;
    String GetInfoUrl() const override { return FInfoUrl; }
    String GetDownloadUrl() const override { return FDownloadUrl; }

  private:
    TvxDeviceType FDeviceType;
    String FDeviceName;
    TvxDeviceMessageType FMessageType;
    int32_t FType;
    String FText, FInfoUrl, FDownloadUrl;
};

class TvxDeviceInfo : public IvxDeviceInfo {
  public:
    // Reads the selection, messages and options of a selector element.
    TvxDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName, const TvxXmlElement& lSelector);
    TvxDeviceType GetDeviceType() const { return FDeviceType; }
    String GetDeviceName() const { return FDeviceName; }
    TvxDeviceSelection GetSelection() const { return FSelection; }
    std::shared_ptr<IvxDeviceMessage> GetMessageOnFail() const { return FMessageOnFail; }
    std::shared_ptr<IvxDeviceMessage> GetMessageOnSelect() const { return FMessageOnSelect; }
    int32_t GetOptionCount() const override { return int32_t(FOptions.size()); }
    int32_t GetOption(int32_t lIndex) const override;

  private:
    TvxDeviceType FDeviceType;
    String FDeviceName;
    TvxDeviceSelection FSelection = dsNotSpecified;
    std::shared_ptr<IvxDeviceMessage> FMessageOnFail, FMessageOnSelect;
    std::vector<int32_t> FOptions;
};

// Not thread-safe: the engine guards its database with its own lock.
class TvxDeviceDatabase : public IvxDeviceDatabase {
  public:
    // lSysInfo (not owned, may be null) gives the computer's maker and model.
    explicit TvxDeviceDatabase(TvxSystemInformation* lSysInfo);
    ~TvxDeviceDatabase() override;
    TvxDeviceDatabase(const TvxDeviceDatabase&) = delete;
    TvxDeviceDatabase& operator=(const TvxDeviceDatabase&) = delete;

    // Both raise EInvalidOperation for a document that is not a device database (or too large) and the
    // reader's errors for malformed or too deeply nested XML.
    void LoadFromFile(const String& lFilename);
    void LoadFromXml(const TBytes& lXml);
    void Clear();
    int32_t GetVersion() const { return FVersion; }

    // This system has no Windows version: "minwinversion"/"maxwinversion" compare with this
    // compatibility version (10.0 unless configured).
    void SetCompatibilityVersion(int32_t lMajor, int32_t lMinor);

    // Null when no device pattern matches or no selector holds for the step (nor, for a step, for step 0).
    std::shared_ptr<TvxDeviceInfo> GetDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName,
                                                 int32_t lFailureStep);
    std::shared_ptr<IvxDeviceInfo> GetDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName) override;

  private:
    void ReadStructure();
    bool SelectorHolds(const TvxXmlElement& lSelector, int32_t lStep) const;

    TvxSystemInformation* FSysInfo;
    std::unique_ptr<TvxXmlDocument> FXml;
    const TvxXmlElement* FAudioDevices = nullptr;
    const TvxXmlElement* FVideoDevices = nullptr;
    int32_t FVersion = 0;
    int32_t FCompatibilityMajor = 10, FCompatibilityMinor = 0;
};
