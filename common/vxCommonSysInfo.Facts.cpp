// Machine facts, gathered once per process: firmware tables (/sys/class/dmi/id), /etc/os-release, the
// processor record and its measured speed, the display adapter, and the fingerprint made from them.
// Only the MD5 of the hardware text leaves the process: no serial number or adapter address is reported.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "common/vxCommonSysInfo.h"
#include "common/vxMD5.h"
#include "platform/rtl/CpuId.h"
#include "platform/win/SystemFacts.h"

namespace {

// Collects what describes and identifies the machine and keeps it in one record for the life of
// the process. CachedSystemInfo runs Initialize, which measures the processor speed, reads the
// display adapter and hands the raw strings from ReadHardwareFacts to Gather. Gather turns them
// into the record's fields and picks the source of the fingerprint: the hardware text when the
// firmware tables are there, otherwise the adapter addresses. Either text is hashed by
// FingerPrintOfText, so a change to its parts, their order or their spelling gives the same
// machine a new fingerprint.
const char16_t* const cVirtualAdapterPrefixes[] = {u"000569", u"000C29", u"001C14", u"005056"};

// Cuts at the first CR or LF, so the newline that ends a sysfs value does not get into the
// hardware text. A file without a line end is used whole.
String ReadFirstLine(const String& lFileName) {
    const String text = ReadTextFile(lFileName);
    const size_t end = text.find_first_of(u"\r\n");
    return Trim(end == String::npos ? text : text.substr(0, end));
}

// KEY="value" lines of /etc/os-release.
String OsReleaseValue(const String& lText, const String& lKey) {
    size_t pos = 0;
    while (pos < lText.size()) {
        size_t end = lText.find(u'\n', pos);
        if (end == String::npos) end = lText.size();
        const String line = lText.substr(pos, end - pos);
        // The '=' must follow the key directly: "VERSION" matches "VERSION=12" but not
        // "VERSION_ID=12". The first matching line wins, and a missing key gives the same empty
        // result as an empty value.
        if (line.size() > lKey.size() && line.compare(0, lKey.size(), lKey) == 0 && line[lKey.size()] == u'=') {
            String value = Trim(line.substr(lKey.size() + 1));
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\''))
                value = value.substr(1, value.size() - 2);
            return value;
        }
        pos = end + 1;
    }
    return {};
}

} // namespace

bool TimeStampCounterIsInvariant() {
    // Leaf 0x80000000 reports the highest extended leaf. It is asked first because a leaf beyond
    // that limit returns data with another meaning, and bit 8 of EDX would then say nothing about
    // the counter.
    if (!CpuIdAvailable() || CpuId(0x80000000).EAX < 0x80000007) return false;
    return (CpuId(0x80000007).EDX & (1u << 8)) != 0;
}

// The time-stamp counter against the monotonic clock: half a second to settle, then a quarter measured. Spinning
// brings a processor whose counter follows its clock up to speed first; an invariant counter needs no busy
// processor, and sleeping through both waits spares the three quarters of a second of a core that every
// program start would otherwise burn.
int32_t MeasureCpuSpeedMhz(bool lSpin) {
    using clock = std::chrono::steady_clock;
    // Returns the clock reading that ended the wait, not the planned end, so a late wake-up
    // lengthens the measured interval instead of distorting the speed.
    const auto waitFor = [lSpin](clock::time_point lFrom, std::chrono::milliseconds lLength) {
        clock::time_point now;
        while ((now = clock::now()) - lFrom < lLength) {
            // The target is an absolute time, and the loop reads the clock again after each sleep,
            // so the wait is never shorter than lLength.
            if (!lSpin) std::this_thread::sleep_until(lFrom + lLength);
        }
        return now;
    };
    waitFor(clock::now(), std::chrono::milliseconds(500));
    // The clock is read just before the counter at both ends (c1 then t1, c2 then t2), so the
    // small delay between the two readings largely cancels out.
    const auto c1 = clock::now();
    const uint64_t t1 = ReadTimeStampCounter();
    const auto c2 = waitFor(c1, std::chrono::milliseconds(250));
    const uint64_t t2 = ReadTimeStampCounter();
    const double us = double(std::chrono::duration_cast<std::chrono::nanoseconds>(c2 - c1).count()) / 1000.0;
    // Ticks per microsecond are megahertz: 750,000,000 ticks in 250,000 microseconds give 3000.
    // The zero check keeps the division defined.
    return us > 0 ? int32_t(std::lround(double(t2 - t1) / us)) : 0;
}

// Spins only if the counter is not known to be invariant, which includes processors that cannot
// report it.
int32_t MeasureCpuSpeedMhz() {
    return MeasureCpuSpeedMhz(!TimeStampCounterIsInvariant());
}

namespace {

// Tries card0 to card7 and describes the first with a non-empty uevent file; later cards are not
// looked at. The file has the same KEY=value lines as os-release, so OsReleaseValue reads it too.
// A driver "i915" with PCI_ID "8086:3E9B" gives "i915 (8086:3E9B)", cut at 128 characters.
String ReadDisplayCard() {
    for (int i = 0; i < 8; ++i) {
        const String uevent = ReadTextFile(Format(u"/sys/class/drm/card%d/device/uevent", {i}));
        if (uevent.empty()) continue;
        const String driver = OsReleaseValue(uevent, u"DRIVER");
        const String id = OsReleaseValue(uevent, u"PCI_ID");
        String text = driver;
        if (!id.empty()) text += (text.empty() ? u"" : u" ") + (u"(" + id + u")");
        return text.substr(0, 128);
    }
    return {};
}

// The first three fields are read low byte first, whatever the byte order of the machine: digest
// bytes 01 02 03 04 give D1 = 0x04030201. The last eight bytes are copied in order. A digest of
// any other length than 16 gives a default TGUID.
TGUID GuidFromBytes(const TBytes& lDigest) {
    TGUID g;
    if (lDigest.size() != 16) return g;
    g.D1 = uint32_t(lDigest[0]) | uint32_t(lDigest[1]) << 8 | uint32_t(lDigest[2]) << 16 | uint32_t(lDigest[3]) << 24;
    g.D2 = uint16_t(lDigest[4] | lDigest[5] << 8);
    g.D3 = uint16_t(lDigest[6] | lDigest[7] << 8);
    std::copy(lDigest.begin() + 8, lDigest.end(), g.D4);
    return g;
}

} // namespace

// Filters out placeholder serials. "0123456789" fails because it contains "12345", and a text such
// as "Not Specified" fails for having fewer than six digits. BuildHardwareText replaces a rejected
// serial with the adapter addresses.
bool IsBiosSerialUsable(const String& lSerial) {
    if (lSerial.find(u"12345") != String::npos) return false;
    return std::count_if(lSerial.begin(), lSerial.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) >= 6;
}

// Makes one text that does not depend on the order, case, separators or repetition of the
// addresses. "b8:27:eb:01:02:03" and "B8-27-EB-01-02-03" both become "B827EB010203" and count
// once; several are joined with ';' in sorted order.
String NormalizeAdapterAddresses(const std::vector<String>& lAddresses) {
    std::set<String> sorted;
    String first;
    bool haveFirst = false;
    for (const String& entry : lAddresses) {
        if (entry.empty()) continue;
        if (!haveFirst) {
            // Kept exactly as it came in, as the answer if the filters below leave nothing.
            first = entry;
            haveFirst = true;
        }
        String digits;
        for (char16_t c : UpperCase(entry))
            if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) digits += c;
        // A hardware address has six bytes, so anything that does not come to twelve hex digits is
        // left out.
        if (digits.size() != 12) continue;
        const String prefix = digits.substr(0, 6);
        // Adapters with a listed prefix are skipped, so "00:50:56:AA:BB:CC" does not count beside
        // an adapter with another prefix.
        if (std::any_of(std::begin(cVirtualAdapterPrefixes), std::end(cVirtualAdapterPrefixes),
                        [&](const char16_t* p) { return prefix == p; }))
            continue;
        sorted.insert(digits);
    }
    if (sorted.empty()) return first;
    String result;
    for (const String& s : sorted)
        result += (result.empty() ? u"" : u";") + s;
    return result;
}

// Joins the parts without separators, in an order that is part of the fingerprint.
// ReadHardwareFacts does not set ProcessorUniqueId, so facts from there take the id, name and
// manufacturer branch.
String BuildHardwareText(const TvxHardwareFacts& lFacts) {
    const String serial = IsBiosSerialUsable(lFacts.BiosSerial) ? lFacts.BiosSerial : String();
    String text = !lFacts.ProcessorUniqueId.empty()
                      ? lFacts.ProcessorUniqueId
                      : lFacts.ProcessorId + lFacts.ProcessorName + lFacts.ProcessorManufacturer;
    text += lFacts.BiosManufacturer + lFacts.BiosIdentificationCode + serial;
    text += lFacts.BoardModel + lFacts.BoardManufacturer + lFacts.BoardSerial + lFacts.BoardProduct;
    // Addresses join in only when no usable serial is there; with one, a changed network adapter
    // leaves the fingerprint as it was.
    if (serial.empty()) text += NormalizeAdapterAddresses(lFacts.AdapterAddresses);
    return text;
}

// The text is hashed as UTF-8, and the sixteen digest bytes become the GUID's fields.
TGUID FingerPrintOfText(const String& lText) {
    const std::string utf8 = UTF8Encode(lText);
    return GuidFromBytes(MD5Bytes(TBytes(utf8.begin(), utf8.end())));
}

// The processor's own brand text wins; the tables serve processors that report none. Model ranges
// include both ends, so AMD family 5, model 2 falls in 1 to 3 and gives "AMD K5".
String GetProcessorDescription(const TCPU& lCPU) {
    if (!lCPU.ProcessorBrand.empty()) return lCPU.ProcessorBrand;
    struct TName {
        uint8_t Family, FirstModel, LastModel;
        const char16_t* Name;
    };
    static const TName cAMD[] = {
        {4, 3, 3, u"AMD 486 DX/2"},
        {4, 7, 7, u"AMD 486 DX/2-WB"},
        {4, 8, 8, u"AMD 486 DX/4"},
        {4, 9, 9, u"AMD 486 DX/4-WB"},
        {4, 14, 14, u"AMD Am5x86-WT"},
        {4, 15, 15, u"AMD Am5x86-WB"},
        {5, 0, 0, u"AMD K5/SSA5"},
        {5, 1, 3, u"AMD K5"},
        {5, 6, 7, u"AMD K6"},
        {5, 8, 8, u"AMD K6-2"},
        {5, 9, 9, u"AMD K6-3"},
        {5, 13, 13, u"AMD K6-2+ / K6-III+"},
        {6, 0, 2, u"AMD Athlon"},
        {6, 3, 3, u"AMD Duron"},
        {6, 4, 4, u"AMD Athlon [Thunderbird]"},
        {6, 6, 6, u"AMD Athlon [Palamino]"},
        {6, 7, 7, u"AMD Duron [Morgan]"},
        {6, 8, 8, u"AMD Athlon [Thoroughbred]"},
        {6, 10, 10, u"AMD Athlon [Barton]"},
        {15, 4, 4, u"AMD Athlon 64"},
        {15, 5, 5, u"AMD Athlon 64 FX / Opteron"},
        {16, 0, 255, u"AMD Phenom"},
    };
    static const TName cIntel[] = {
        {4, 0, 1, u"Intel 486 DX"},
        {4, 2, 2, u"Intel 486 SX"},
        {4, 3, 3, u"Intel 486 DX/2"},
        {4, 4, 4, u"Intel 486 SL"},
        {4, 5, 5, u"Intel 486 SX/2"},
        {4, 7, 7, u"Intel 486 DX/2-WB"},
        {4, 8, 8, u"Intel 486 DX/4"},
        {4, 9, 9, u"Intel 486 DX/4-WB"},
        {5, 0, 3, u"Intel Pentium"},
        {5, 4, 4, u"Intel Pentium MMX"},
        {5, 7, 7, u"Intel Mobile Pentium"},
        {5, 8, 8, u"Intel Mobile Pentium MMX"},
        {6, 1, 2, u"Intel Pentium Pro"},
        {6, 3, 3, u"Intel Pentium II [Klamath]"},
        {6, 5, 5, u"Intel Pentium II [Deschutes]"},
        {6, 6, 6, u"Intel Celeron [Mendocino]"},
        {6, 8, 8, u"Intel Pentium III [Coppermine]"},
        {6, 9, 9, u"Intel Pentium M [Banias]"},
        {6, 10, 10, u"Intel Pentium III Xeon"},
        {6, 11, 11, u"Intel Pentium III"},
        {6, 13, 13, u"Intel Pentium M [Dothan]"},
        {6, 14, 14, u"Intel Core [Yonah]"},
        {6, 15, 15, u"Intel Core 2 [Conroe]"},
        {6, 16, 16, u"Intel Core 2 [Penryn]"},
        {6, 17, 17, u"Intel Core 2"},
        {6, 22, 22, u"Intel Celeron"},
        {6, 23, 23, u"Intel Core 2 Extreme"},
        {6, 26, 26, u"Intel Core i7"},
        {6, 28, 28, u"Intel Atom"},
        {6, 29, 29, u"Intel Xeon MP"},
        {15, 0, 1, u"Pentium 4 [Willamette]"},
        {15, 2, 2, u"Pentium 4 [Northwood]"},
        {15, 3, 4, u"Pentium 4 [Prescott]"},
        {15, 5, 5, u"Pentium D [Smithfield]"},
        {15, 6, 6, u"Pentium D [Presler]"},
    };
    // Takes the table as const auto& because the two arrays differ in length. With no match the
    // text carries the model in hex but not the family: AMD family 15, model 33 gives "AMD Unknown
    // (0x21)".
    auto lookup = [&](const auto& lTable, const char16_t* lUnknown) {
        for (const TName& n : lTable)
            if (n.Family == lCPU.EffFamily && lCPU.EffModel >= n.FirstModel && lCPU.EffModel <= n.LastModel)
                return String(n.Name);
        return Format(lUnknown, {int(lCPU.EffModel)});
    };
    switch (lCPU.Vendor) {
    case cvAMD:
        return lookup(cAMD, u"AMD Unknown (0x%2.2x)");
    case cvIntel:
        // Family 6, model 7 stands for two processors here, told apart by SSE3. The table has no
        // row for it, so without this test it would be reported as unknown.
        if (lCPU.EffFamily == 6 && lCPU.EffModel == 7)
            return lCPU.InstructionSupport.Contains(isSSE3) ? u"Intel Core 2 Duo [Penryn or Wolfdale]"
                                                            : u"Intel Pentium III [Katmai]";
        return lookup(cIntel, u"Intel Unknown (0x%2.2x)");
    default:
        return u"Unknown";
    }
}

TCpuRating GetCpuRating(const TInstructionSupport& lFeatures, int32_t lProcessorCount) {
    // The first index is the processor count group (1, 2 to 3, 4 or more), the second the
    // instruction level. SSE3 on two processors reads cTable[1][2] = 3; SSE4.1 on eight reads
    // cTable[2][3] = 5. Without SSE2 the rating is 0 for every count.
    static const TCpuRating cTable[3][4] = {{0, 1, 2, 3}, {0, 2, 3, 4}, {0, 2, 4, 5}};
    int level = 0;
    // The product of two sets is their intersection, so one of these four features is enough. The
    // highest level is tested first because newer processors also have the older features.
    if (!(lFeatures * TInstructionSupport{isSSE4A, isSSE41, isSSE42, isSSE5}).Empty())
        level = 3;
    else if (lFeatures.Contains(isSSE3) || lFeatures.Contains(isSSSE3))
        level = 2;
    else if (lFeatures.Contains(isSSE2))
        level = 1;
    const int column = lProcessorCount >= 4 ? 2 : lProcessorCount >= 2 ? 1 : 0;
    return cTable[column][level];
}

String GetComputerNameText() {
    return SysHostName();
}

String GetNetworkUserName() {
    return SysLoginName();
}

uint64_t ReadTimeStampCounter() {
    return SysReadTimeStampCounter();
}

// Linux has no NetBIOS adapter status; every adapter's hardware address stands in for it.
void GetNetbiosAdapterAddresses(std::vector<String>& lList) {
    for (const TSysAdapterAddress& a : SysGetAdapterAddresses()) {
        String digits;
        for (char16_t c : UpperCase(a.Address))
            if (c != u':') digits += c;
        lList.push_back(digits);
    }
}

TvxHardwareFacts ReadHardwareFacts() {
    TvxHardwareFacts f;
    const String dmi = u"/sys/class/dmi/id/";
    // Decides in Gather whether the fingerprint comes from the hardware text or from the adapter
    // addresses.
    f.Available = DirectoryExists(dmi);
    const TCPU& cpu = CPU();
    if (IsCPUIDSupported()) {
        uint32_t a, b, c, d;
        GetCPUIDInfo(1, a, b, c, d);
        // Register d comes before a, each as eight hex digits: d = 0xBFEBFBFF and a = 0x000906EA
        // give "BFEBFBFF000906EA". Widening to 64 bits keeps values with the top bit set positive.
        f.ProcessorId = Format(u"%.8X%.8X", {int64_t(d), int64_t(a)});
    }
    f.ProcessorName = cpu.ProcessorBrand;
    // Indexed by cpu.Vendor, so the order must follow that enumeration. The names go into the
    // hardware text, so even the trailing spaces matter.
    static const char16_t* const cVendorNames[] = {u"",
                                                   u"AuthenticAMD",
                                                   u"CentaurHauls",
                                                   u"CyrixInstead",
                                                   u"GenuineIntel",
                                                   u"GenuineTMx86",
                                                   u"NexGenDriven",
                                                   u"RiseRiseRise",
                                                   u"UMC UMC UMC ",
                                                   u"Geode by NSC",
                                                   u"SiS SiS SiS "};
    f.ProcessorManufacturer = cVendorNames[cpu.Vendor];
    if (f.Available) {
        f.BiosManufacturer = ReadFirstLine(dmi + u"bios_vendor");
        // If this comes back empty, BuildHardwareText uses the adapter addresses in its place.
        f.BiosSerial = ReadFirstLine(dmi + u"product_serial"); // readable by root only
        f.BoardManufacturer = ReadFirstLine(dmi + u"board_vendor");
        f.BoardSerial = ReadFirstLine(dmi + u"board_serial");
        f.BoardProduct = ReadFirstLine(dmi + u"board_name");
        f.SystemManufacturer = ReadFirstLine(dmi + u"sys_vendor");
        f.SystemModel = ReadFirstLine(dmi + u"product_name");
    }
    for (const TSysAdapterAddress& a : SysGetAdapterAddresses())
        if (a.HasIP) f.AdapterAddresses.push_back(a.Address);
    // Read whether or not the firmware tables exist, because Gather falls back on these values.
    const String osRelease = ReadTextFile(u"/etc/os-release");
    f.OSCaption = OsReleaseValue(osRelease, u"PRETTY_NAME");
    f.OSVersion = SysKernelRelease();
    const String machine = SysMachine();
    // "x86_64" and "aarch64" contain "64", "i686" does not. An unknown machine name stays empty
    // instead of being called 32-bit.
    f.OSArchitecture = machine.empty() ? String() : machine.find(u"64") != String::npos ? u"64-bit" : u"32-bit";
    return f;
}

// ---------------------------------------------------------------- the cached record

namespace {
// The one record, built on first use, that Initialize fills and CachedSystemInfo hands out.
TvxSystemInformation::TCachedSystemInfo& Cache() {
    static TvxSystemInformation::TCachedSystemInfo cCache;
    return cCache;
}
} // namespace

// The first call takes at least three quarters of a second for the speed measurement. Threads that
// arrive meanwhile wait in call_once, so none sees a half-filled record.
const TvxSystemInformation::TCachedSystemInfo& TvxSystemInformation::CachedSystemInfo() {
    TCachedSystemInfo::Initialize();
    return Cache();
}

void TvxSystemInformation::TCachedSystemInfo::Initialize() {
    static std::once_flag cOnce;
    std::call_once(cOnce, [] {
        TCachedSystemInfo& c = Cache();
        c.Initialized = true;
        c.CpuSpeedMhz = MeasureCpuSpeedMhz();
        c.DisplayCard = ReadDisplayCard();
        // The adapter query is passed as a function because Gather needs it only if the hardware
        // text gave no fingerprint.
        c.Gather(ReadHardwareFacts(), CPU(), SysProcessorCount(), [] {
            std::vector<String> list;
            GetNetbiosAdapterAddresses(list);
            return list;
        });
    });
}

// Works only on its arguments and GetServicePackMajor, so it can run on made-up facts. It clears
// the texts and the fingerprint first, since the later steps fill only what is still empty.
void TvxSystemInformation::TCachedSystemInfo::Gather(const TvxHardwareFacts& lFacts, const TCPU& lCPU,
                                                     int32_t lProcessorCount,
                                                     const std::function<std::vector<String>()>& lNetbios) {
    Initialized = true;
    ProcessorDescription = GetProcessorDescription(lCPU);
    ProcessorCount = lProcessorCount;
    CpuRating = GetCpuRating(lCPU.InstructionSupport, lProcessorCount);
    OSName.clear();
    OSVersion.clear();
    OSServicePack.clear();
    OSArchitecture.clear();
    ProcessorName.clear();
    FingerPrint = TGUID();
    OSServicePackVersion = GetServicePackMajor();
    if (lFacts.Available) {
        SystemManufacturer = lFacts.SystemManufacturer;
        SystemModel = lFacts.SystemModel;
        ProcessorName = lFacts.ProcessorName;
        OSName = lFacts.OSCaption;
        OSVersion = lFacts.OSVersion;
        OSArchitecture = lFacts.OSArchitecture;
        FingerPrint = FingerPrintOfText(BuildHardwareText(lFacts));
    }
    // With firmware tables this matters only if the caption was empty; without them it is where
    // the name is first set. "Linux" is the last resort.
    if (OSName.empty()) OSName = lFacts.OSCaption.empty() ? String(u"Linux") : lFacts.OSCaption;
    if (OSVersion.empty()) OSVersion = lFacts.OSVersion;
    if (OSArchitecture.empty()) OSArchitecture = lFacts.OSArchitecture;
    if (ProcessorName.empty()) ProcessorName = lFacts.ProcessorName;
    if (OSServicePack.empty()) OSServicePack = IntToStr(OSServicePackVersion);
    // lNetbios may be an empty function; then the fingerprint stays empty.
    if (FingerPrint.IsEmpty() && lNetbios) {
        const String addresses = NormalizeAdapterAddresses(lNetbios());
        // Hashing an empty text would give all machines without an address the same fingerprint.
        if (!addresses.empty()) FingerPrint = FingerPrintOfText(addresses);
    }
}
