// The per-device sections of "HX_settings.xml": one per audio device and one per camera, so volumes,
// echo and noise cancelling, inputs and message answers follow the device, not the account.
#pragma once

#include <memory>
#include <vector>

#include "common/Shared.XMLFile.h"

enum TDeviceType : uint8_t { dtAudio, dtVideo };

// An entry of the server's device database; only its integer options are read here.
class IvxDeviceInfo {
  public:
    virtual ~IvxDeviceInfo() = default;
    virtual int32_t GetOptionCount() const = 0;
    // Raises EInvalidOperation "Option index out of bounds" outside the list.
    virtual int32_t GetOption(int32_t Index) const = 0;
};

// What the settings ask of the engine's device database (which implements it).
class IvxDeviceDatabase {
  public:
    virtual ~IvxDeviceDatabase() = default;
    // Null when the database has no entry for the device.
    virtual std::shared_ptr<IvxDeviceInfo> GetDeviceInfo(TDeviceType DeviceType, const String& DeviceName) = 0;
};

// Device database options that switch a default off.
inline constexpr int32_t cDeviceOptionNoAEC = 4;
inline constexpr int32_t cDeviceOptionNoANC = 5;

class TXMLAudioDeviceData;
class TXMLVideoDeviceData;

class TXMLAudioDevice : public TObject {
  public:
    explicit TXMLAudioDevice(TXMLAudioDeviceData* lFile) : FFile(lFile) {}
    bool GetAEC();
    void SetAEC(bool v);
    bool GetAECSaveDiagnostic();
    void SetAECSaveDiagnostic(bool v);
    bool GetANC();
    void SetANC(bool v);
    bool GetRecordBoost();
    void SetRecordBoost(bool v);
    int32_t GetRecordVolume();
    void SetRecordVolume(int32_t v);
    int32_t GetPlayVolume();
    void SetPlayVolume(int32_t v);
    bool GetShowFailMessage();
    void SetShowFailMessage(bool v);
    bool GetShowSelectMessage();
    void SetShowSelectMessage(bool v);
    bool GetUsed();
    void SetUsed(bool v);

    // From the device database's entry of the file's current device.
    void RefreshDefaults();
    bool GetDefaultAEC() const { return FDefaultAEC; }
    bool GetDefaultANC() const { return FDefaultANC; }

  private:
    enum TSection { dsRecord, dsPlay, dsCurrent };
    String SectionDN(TSection lSection) const;
    bool ReadBool(TSection lSection, const char16_t* lKey, bool lDefault);
    void WriteBool(TSection lSection, const char16_t* lKey, bool lValue, bool lDefault);
    int32_t ReadInt(TSection lSection, const char16_t* lKey, int32_t lDefault);
    void WriteInt(TSection lSection, const char16_t* lKey, int32_t lValue, int32_t lDefault);

    TXMLAudioDeviceData* FFile;
    bool FDefaultAEC = true;
    bool FDefaultANC = true;
};

class TXMLAudioDeviceData : public TvxXMLFileEx {
  public:
    TXMLAudioDeviceData(TvxXmlDocumentEx* XmlDocumentEx, IvxDeviceDatabase* DeviceDatabase);
    ~TXMLAudioDeviceData() override;

    IvxDeviceDatabase* GetDeviceDatabase() const { return FDeviceDatabase; }
    void SetDeviceDatabase(IvxDeviceDatabase* v) { FDeviceDatabase = v; }
    const String& GetRecordDeviceId() const { return FRecordDeviceId; }
    void SetRecordDeviceId(const String& v) { FRecordDeviceId = v; }
    const String& GetPlayDeviceId() const { return FPlayDeviceId; }
    void SetPlayDeviceId(const String& v) { FPlayDeviceId = v; }
    bool GetRecordDeviceSelected() const { return FRecordDeviceSelected; }
    // The device the file was last pointed at; reads of one key in another section leave it alone.
    const String& GetCurrentDevice() const { return FCurrentDevice; }

    // Null for an empty identifier.
    TXMLAudioDevice* GetPlayDevice();
    TXMLAudioDevice* GetRecordDevice();
    TXMLAudioDevice* GetDevice(const String& DeviceName);
    TXMLAudioDevice* DeviceAtIndex(int32_t Index);
    int32_t DeviceCount();
    void GetDeviceStrings(std::vector<String>* Strings);
    void AddDevice(int32_t Index, const String& Device);
    void MoveDevice(int32_t FromIndex, int32_t ToIndex);
    void DeleteDevice(const String& Device);

  private:
    void SelectDevice(const String& lDevice);

    IvxDeviceDatabase* FDeviceDatabase;
    String FCurrentDevice;
    std::unique_ptr<TXMLAudioDevice> FDevice;
    bool FRecordDeviceSelected = false;
    String FRecordDeviceId;
    String FPlayDeviceId;
};

class TXMLVideoDevice : public TObject {
  public:
    explicit TXMLVideoDevice(TXMLVideoDeviceData* lFile) : FFile(lFile) {}
    String GetConfigurationFile();
    void SetConfigurationFile(const String& v);
    String GetInput();
    void SetInput(const String& v);
    bool GetShowFailMessage();
    void SetShowFailMessage(bool v);
    bool GetShowSelectMessage();
    void SetShowSelectMessage(bool v);
    bool GetUsed();
    void SetUsed(bool v);

  private:
    String DN() const;
    TXMLVideoDeviceData* FFile;
};

class TXMLVideoDeviceData : public TvxXMLFileEx {
  public:
    explicit TXMLVideoDeviceData(TvxXmlDocumentEx* XmlDocumentEx);
    ~TXMLVideoDeviceData() override;

    const String& GetDeviceName() const { return FDeviceName; }
    void SetDeviceName(const String& v) { FDeviceName = v; }
    // Null for an empty device name.
    TXMLVideoDevice* GetDevice();
    TXMLVideoDevice* DeviceByName(const String& Name);
    TXMLVideoDevice* DeviceAtIndex(int32_t Index);
    int32_t DeviceCount();
    void GetDeviceStrings(std::vector<String>* Strings);
    void AddDevice(int32_t Index, const String& Device);
    void MoveDevice(int32_t FromIndex, int32_t ToIndex);
    void DeleteDevice(const String& Device);

  private:
    std::unique_ptr<TXMLVideoDevice> FDevice;
    String FDeviceName;
};
