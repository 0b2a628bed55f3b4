// How the capture formats of one camera are offered: enumerated from the device, the standard list, or
// both, as a camera's saved configuration (an ".xvf" file of the "xvf" data folder) says.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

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

    // Clears the configuration, then reads the file's device values. False, and the configuration left
    // cleared, when it is not enabled or the file is missing or no XML; values naming nothing known are
    // skipped.
    bool LoadFromFile(const String& lFilename);

  private:
    String FConfigurationFilename;
    String FDeviceName;
    String FDisplayName;
    TvxVideoCaptureEnumerationMode FEnumerationMode = emEnumerateOnly;
    TvxVideoCaptureFormat FCaptureFormat = cfUnknown;
    int32_t FVersionMajor = 1;
    int32_t FVersionMinor = 0;
    bool FEnabled;
};
