// How the capture formats of one camera are offered: enumerated from the device, the standard list, or
// both, as a camera's saved configuration (an ".xvf" file of the "xvf" data folder) says.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TVideoCaptureBase;

enum TvxVideoCaptureEnumerationMode : uint8_t {
    emDoNotEnumerate,
    emEnumerateOnly,
    emStandardOnly,
    emEnumerateAndStandard
};
enum TvxVideoCaptureFormat : uint8_t { cfUnknown, cfDontCare, cfPAL, cfNTSC, cfSECAM };

class TvxVideoDeviceConfiguration {
  public:
    // A configuration that is not enabled reads no file.
    explicit TvxVideoDeviceConfiguration(bool lEnabled = true) : FEnabled(lEnabled) {}

    void Clear();
    const String& GetConfigurationFilename() const { return FConfigurationFilename; }
    void SetConfigurationFilename(const String& v) { FConfigurationFilename = v; }
    const String& GetDeviceName() const { return FDeviceName; }
    // Also names the configuration after the device while it has no name of its own.
    void SetDeviceName(const String& v);
    const String& GetDisplayName() const { return FDisplayName; }
    TvxVideoCaptureEnumerationMode GetEnumerationMode() const { return FEnumerationMode; }
    void SetEnumerationMode(TvxVideoCaptureEnumerationMode v) { FEnumerationMode = v; }
    TvxVideoCaptureFormat GetCaptureFormat() const { return FCaptureFormat; }
    int32_t GetVersionMajor() const { return FVersionMajor; }
    int32_t GetVersionMinor() const { return FVersionMinor; }
    void SetVersion(int32_t lMajor, int32_t lMinor) {
        FVersionMajor = lMajor;
        FVersionMinor = lMinor;
    }
    TDateTime GetDate() const { return FDate; }
    bool GetEnabled() const { return FEnabled; }
    // The formats as texts of the capture format; in file order after a load.
    std::vector<String>& Formats() { return FFormats; }
    const std::vector<String>& Formats() const { return FFormats; }
    // Not owned: the capture whose formats SaveToFile writes.
    void SetVideoCapture(TVideoCaptureBase* lCapture) { FVideoCapture = lCapture; }

    // Clears the configuration, then reads the file's device values. False, and the configuration left
    // cleared, when it is not enabled or the file is missing or no XML; values naming nothing known are
    // skipped.
    bool LoadFromFile(const String& lFilename);
    // A template for an administrator: every format the capture reports, invisible and disabled, and the
    // enumeration mode DoNotEnumerate, so that only the formats switched on are offered.
    void SaveToFile(const String& lFilename);

  private:
    String FConfigurationFilename;
    String FDeviceName;
    String FDisplayName;
    TvxVideoCaptureEnumerationMode FEnumerationMode = emEnumerateOnly;
    TvxVideoCaptureFormat FCaptureFormat = cfUnknown;
    int32_t FVersionMajor = 1;
    int32_t FVersionMinor = 0;
    TDateTime FDate;
    std::vector<String> FFormats;
    bool FEnabled;
    TVideoCaptureBase* FVideoCapture = nullptr;
};
