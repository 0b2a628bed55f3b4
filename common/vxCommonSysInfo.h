// System information: the machine facts gathered once per process and the machine's fingerprint, the
// report one participant's client sends about its computer, the processor load monitor and the desktop
// appearance parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vxCommonCPUID.h"
#include "common/vxCommonSystem.h"
#include "common/vxSystemDevices.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- machine facts

using TCpuRating = uint8_t; // 0 to 5

// The hardware texts the fingerprint is made of, as the firmware tables and the adapters give them.
struct TvxHardwareFacts {
    bool Available = false; // the firmware tables could be read at all
    String ProcessorUniqueId, ProcessorId, ProcessorName, ProcessorManufacturer;
    String BiosManufacturer, BiosIdentificationCode, BiosSerial;
    String BoardModel, BoardManufacturer, BoardSerial, BoardProduct;
    std::vector<String> AdapterAddresses; // of the adapters with an IP address
    // Read beside the firmware tables; the operating system's own files stand in where these are missing.
    String SystemManufacturer, SystemModel, OSCaption, OSVersion, OSArchitecture;
};

// A BIOS serial that firmware makers leave as a placeholder identifies nothing.
bool IsBiosSerialUsable(const String& lSerial);
// 12 upper-case hexadecimal digits per physical adapter, sorted, joined with ";"; virtual machines'
// adapters are left out. With none left, the first entry unchanged; empty for an empty list.
String NormalizeAdapterAddresses(const std::vector<String>& lAddresses);
String BuildHardwareText(const TvxHardwareFacts& lFacts);
// The 16 digest bytes in order as the GUID's bytes.
TGUID FingerPrintOfText(const String& lText);
String GetProcessorDescription(const TCPU& lCPU);
TCpuRating GetCpuRating(const TInstructionSupport& lFeatures, int32_t lProcessorCount);

String GetComputerNameText();
String GetNetworkUserName();
uint64_t ReadTimeStampCounter();
// The processor's speed in MHz from its time-stamp counter over a quarter of a second, after half a second for
// it to come up to speed; lSpin keeps this thread busy meanwhile instead of asleep (the default where the
// counter follows the processor's clock).
int32_t MeasureCpuSpeedMhz(bool lSpin);
int32_t MeasureCpuSpeedMhz();
// Whether the time-stamp counter ticks at one rate whatever the processor's clock and sleep state (CPUID
// 0x80000007, EDX bit 8): then it counts the same while a thread sleeps as while it spins.
bool TimeStampCounterIsInvariant();
void GetNetbiosAdapterAddresses(std::vector<String>& lList);
// The firmware tables and adapters of this machine.
TvxHardwareFacts ReadHardwareFacts();

// ---------------------------------------------------------------- the report

enum TvxOperatingSystemType : uint8_t { osUnknown, osWindows, osMacOSX, osiOS, osAndroid };

class TvxSystemInformation : public TObject {
  public:
    struct TCachedSystemInfo {
        bool Initialized = false;
        String SystemManufacturer, SystemModel, ProcessorDescription, ProcessorName;
        int32_t ProcessorCount = 0;
        int32_t CpuSpeedMhz = 0;
        TCpuRating CpuRating = 0;
        String DisplayCard, OSName, OSVersion, OSServicePack;
        int32_t OSServicePackVersion = -1;
        String OSArchitecture;
        TGUID FingerPrint;
        // Gathers everything once per process (the first call measures the processor for ~0.75 s).
        static void Initialize();
        // Gathering from given facts, apart from this machine's.
        // lNetbios gives the adapters' addresses when the tables gave no fingerprint.
        void Gather(const TvxHardwareFacts& lFacts, const TCPU& lCPU, int32_t lProcessorCount,
                    const std::function<std::vector<String>()>& lNetbios);
    };
    static const TCachedSystemInfo& CachedSystemInfo();

    class TInfoBase : public TObject {
      public:
        explicit TInfoBase(TvxSystemInformation* lOwner) : FOwner(lOwner) {}
        virtual void WriteXml(class TvxXmlWriter& lWriter) const = 0;

      protected:
        TvxSystemInformation* FOwner;
    };

    class TApplicationInfo : public TInfoBase {
      public:
        using TInfoBase::TInfoBase;
        String Name, Version, CommandLine;
        void WriteXml(TvxXmlWriter& lWriter) const override;
    };

    class TComputerInfo : public TInfoBase {
      public:
        using TInfoBase::TInfoBase;
        String SystemManufacturer, SystemModel;
        int64_t TotalMemory = 0, FreeMemory = 0, TotalDisk = 0, FreeDisk = 0;
        String ProcessorDescription, ProcessorName;
        int32_t ProcessorCount = 0, CpuSpeedMhz = 0;
        TInstructionSupport CpuCaps;
        TCpuRating CpuRating = 0;
        int32_t DisplayWidth = 0, DisplayHeight = 0, DisplayDpi = 0;
        String DisplayCard;
        TGUID FingerPrint;
        String Connection;
        String CpuCapsString() const;
        void WriteXml(TvxXmlWriter& lWriter) const override;
    };

    class TOperatingSystemInfo : public TInfoBase {
      public:
        using TInfoBase::TInfoBase;
        TvxOperatingSystemType OperatingSystemType = osUnknown;
        String Name, Version, ServicePack;
        int32_t ServicePackVersion = 0;
        String Architecture;
        TvxIntegrityLevel IntegrityLevel = ilUnknown;
        void WriteXml(TvxXmlWriter& lWriter) const override;
    };

    class TAudioDeviceInfo : public TInfoBase {
      public:
        using TInfoBase::TInfoBase;
        String Identifier;
        bool IsDefault = false;
        String DisplayName, MixerSourceName, Description, Controller;
        TvxAudioDeviceType DeviceType = adtRemoteNetworkDevice;
        bool VolumeAvailable = false;
        int32_t Volume = 0;
        bool BoostAvailable = false, Boost = false, MuteAvailable = false, Mute = false;
        void WriteXml(TvxXmlWriter& lWriter) const override;
    };

    class TVideoDeviceInfo : public TInfoBase {
      public:
        using TInfoBase::TInfoBase;
        String DisplayName;
        void WriteXml(TvxXmlWriter& lWriter) const override;
    };

    TvxSystemInformation();
    ~TvxSystemInformation() override;
    TvxSystemInformation(const TvxSystemInformation&) = delete;
    TvxSystemInformation& operator=(const TvxSystemInformation&) = delete;

    void LoadFromSystem();
    void LoadFromXml(const TBytes& lXml);
    TBytes SaveToXml(bool lIndent);

    TApplicationInfo& Application();
    TComputerInfo& Computer();
    TOperatingSystemInfo& OperatingSystem();
    const std::vector<std::shared_ptr<TAudioDeviceInfo>>& AudioPlaybackDevices();
    const std::vector<std::shared_ptr<TAudioDeviceInfo>>& AudioRecordingDevices();
    const std::vector<std::shared_ptr<TVideoDeviceInfo>>& VideoDevices();
    bool LoadedFromSystem() const { return FLoadedFromSystem; }

  private:
    void Recreate();
    void FillIfNeeded();
    void FillFromSystem();

    bool FNeedToLoadFromSystem = false;
    bool FLoadedFromSystem = false;
    std::unique_ptr<TApplicationInfo> FApplication;
    std::unique_ptr<TComputerInfo> FComputer;
    std::unique_ptr<TOperatingSystemInfo> FOperatingSystem;
    std::vector<std::shared_ptr<TAudioDeviceInfo>> FAudioPlaybackDevices, FAudioRecordingDevices;
    std::vector<std::shared_ptr<TVideoDeviceInfo>> FVideoDevices;
};

// The command line that a report carries: each argument without its query, since a join link holds the
// meeting password and the report reaches the server and the other participants.
String CommandLineForReport(const std::vector<String>& lArguments);

// ---------------------------------------------------------------- processor load

// Times in 100-ns units, or in any unit common to one kind of reading (only ratios count).
struct TvxCpuTimes {
    uint64_t Idle = 0, Kernel = 0, User = 0; // Kernel includes Idle, as on the system it was made for
};

// Where the monitor reads its samples; the tests give their own.
class IvxCpuTimesSource {
  public:
    virtual ~IvxCpuTimesSource() = default;
    virtual uint64_t Now() = 0; // 100-ns units
    virtual bool SystemTimes(TvxCpuTimes& lTimes) = 0;
    // One entry per logical processor; false when the per-processor times cannot be had.
    virtual bool CoreTimes(std::vector<TvxCpuTimes>& lTimes) = 0;
    // Number of logical processors of the per-processor query, or 0 when it cannot be sized.
    virtual int32_t CoreCount() = 0;
    virtual bool ProcessTimes(uint64_t& lKernel, uint64_t& lUser) = 0;
    virtual int32_t ProcessCoreCount() = 0;
    // Index of the processor running the caller, or -1.
    virtual int32_t CurrentProcessor() = 0;
};
std::unique_ptr<IvxCpuTimesSource> CreateSystemCpuTimesSource();

class TvxCpuLoadMonitor;
TvxCpuLoadMonitor& vxCpuLoadMonitor();
class TvxCpuLoadMonitor : public TObject {
    struct TPrivate {};

  public:
    // Raises: the one instance comes from vxCpuLoadMonitor.
    TvxCpuLoadMonitor();
    TvxCpuLoadMonitor(TPrivate, std::unique_ptr<IvxCpuTimesSource> lSource);
    ~TvxCpuLoadMonitor() override;
    // A monitor of its own over the given source, for tests.
    friend TvxCpuLoadMonitor& vxCpuLoadMonitor();
    static std::unique_ptr<TvxCpuLoadMonitor> CreateWithSource(std::unique_ptr<IvxCpuTimesSource> lSource);

    void Update();
    int32_t ProcessCpuLoad() const { return FProcessCpuLoad; }
    int32_t SystemCpuLoad() const { return FSystemCpuLoad; }
    int32_t NumCores() const { return FNumCores; }
    int32_t CoreCpuLoad(int32_t lIndex) const { return FCoreCpuLoad[size_t(lIndex)]; }
    int32_t GetCpuCoreOfCurrentThread() const;
    int32_t GetCpuLoadOfCoreOfCurrentThread() const;

  private:
    static constexpr int cSlots = 4;
    static int32_t LoadOf(const TvxCpuTimes& lOld, const TvxCpuTimes& lNew, int32_t lPrevious);

    // Owned by the one thread that calls Update; readers elsewhere may see a sample in progress.
    std::unique_ptr<IvxCpuTimesSource> FSource;
    int32_t FNumCores = 1;
    bool FHasCoreTimes = false;
    bool FCanQueryCores = false;
    int32_t FProcessCoreCount = 1;
    uint64_t FLastSampleTime = 0;
    uint64_t FLastProcessKernel = 0, FLastProcessUser = 0;
    int32_t FProcessLoads[cSlots] = {};
    int32_t FProcessCpuLoad = 0;
    int32_t FSystemLoads[cSlots] = {-1, -1, -1, -1};
    int32_t FSystemCpuLoad = -1;
    TvxCpuTimes FLastSystemTimes;
    std::vector<std::vector<int32_t>> FCoreLoads;
    std::vector<int32_t> FCoreCpuLoad;
    std::vector<TvxCpuTimes> FLastCoreTimes;
    int FSampleIndex = 0;
};

TvxCpuLoadMonitor& vxCpuLoadMonitor();

// ---------------------------------------------------------------- desktop appearance

// Where the desktop's appearance is read and changed (this desktop's when none is given); a desktop without such
// settings answers false and changes nothing.
class IvxDesktopAppearance {
  public:
    virtual ~IvxDesktopAppearance() = default;
    virtual bool Supported() = 0;
    virtual String GetWallpaper() = 0;
    virtual void SetWallpaperEnabled(bool lEnabled) = 0;
    virtual bool GetDropShadow() = 0;
    virtual void SetDropShadow(bool lValue) = 0;
    virtual bool GetUIEffects() = 0;
    virtual void SetUIEffects(bool lValue) = 0;
    virtual bool GetWindowAnimation() = 0;
    virtual void SetWindowAnimation(bool lValue) = 0;
    virtual String GetCurrentThemeFile() = 0;
};

class TvxSystemParameters;
TvxSystemParameters& SystemParameters();
class TvxSystemParameters : public TObject {
    struct TPrivate {};

  public:
    // Raises: the one instance comes from SystemParameters.
    TvxSystemParameters();
    TvxSystemParameters(TPrivate, std::unique_ptr<IvxDesktopAppearance> lDesktop);
    ~TvxSystemParameters() override;
    friend TvxSystemParameters& SystemParameters();
    static std::unique_ptr<TvxSystemParameters> CreateWithDesktop(std::unique_ptr<IvxDesktopAppearance> lDesktop);

    // Whether this desktop lets the program change its appearance at all.
    bool Supported() const;
    const String& DesktopWallpaper() const { return FDesktopWallpaper; }
    bool SlideshowWallpaper() const { return !FDesktopTheme.empty(); }
    bool GetEnableDesktopWallpaper() const;
    void SetEnableDesktopWallpaper(bool lValue);
    bool GetDropShadow() const;
    void SetDropShadow(bool lValue);
    bool GetUIEffects() const;
    void SetUIEffects(bool lValue);
    bool GetWindowAnimation() const;
    void SetWindowAnimation(bool lValue);
    void Restore();

  private:
    std::unique_ptr<IvxDesktopAppearance> FDesktop;
    String FDesktopWallpaper;
    bool FEnableDesktopWallpaper = false;
    String FDesktopTheme;
    bool FDropShadow = false, FUIEffects = false, FWindowAnimation = false;
};

TvxSystemParameters& SystemParameters();
// A theme file names a slide show when one of its lines, trimmed, is "[SlideShow]" in any case.
bool ThemeFileIsSlideShow(const String& lFileName);
