/*
 * Exercises the machine facts and fingerprint, the processor load monitor and the system report,
 * mainly with made-up inputs so that results can be worked out by hand. Hardware facts go straight
 * into the fingerprint functions, a fake CPUID source into the identification, and a fake times
 * source into the monitor, where each test moves the clock and counters before calling Update.
 * Report tests save to XML and load it into a second object, with a fake device source installed
 * for part of the time. A few tests use the real machine instead, so they check only bounds,
 * identity or well-formedness.
 */
#include "common/vxCommonSysInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "common/vxMD5.h"
#include "testing/TestSupport.h"

namespace {

// Undoes the byte layout of the GUID: D1, D2 and D3 are written lowest byte first and D4 as it
// stands. A digest starting d4 1d 8c d9 is held as D1 = 0xD98C1DD4 and comes out again as
// "d41d8cd9", so the result can be compared with an ordinary MD5 text.
String Hex(const TGUID& g) {
    TBytes b(16);
    for (int i = 0; i < 4; ++i)
        b[size_t(i)] = uint8_t(g.D1 >> (8 * i));
    b[4] = uint8_t(g.D2), b[5] = uint8_t(g.D2 >> 8), b[6] = uint8_t(g.D3), b[7] = uint8_t(g.D3 >> 8);
    std::copy(std::begin(g.D4), std::end(g.D4), b.begin() + 8);
    String s;
    for (uint8_t x : b)
        s += Format(u"%.2x", {int(x)});
    return LowerCase(s);
}

// ---------------------------------------------------------------- fingerprint

TEST(MachineFacts, AdapterAddressesAreNormalisedSortedAndDeduplicated) {
    // In the second case two spellings of one address collapse into one entry, and sorting puts
    // 0011... before A45E... although it was given last.
    struct {
        std::vector<String> In;
        String Out;
    } cases[] = {
        // a virtual machine's adapter goes; the other loses its separators and case
        {{u"00-50-56-C0-00-08", u"a4:5e:60:d1:22:3b"}, u"A45E60D1223B"},
        {{u"A4:5E:60:D1:22:3B", u"a4-5e-60-d1-22-3b", u"00:11:22:33:44:55"}, u"001122334455;A45E60D1223B"},
        // nothing qualifies: the first non-empty entry as it was
        {{u"", u"00:0c:29:aa:bb:cc", u"bogus"}, u"00:0c:29:aa:bb:cc"},
        {{}, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8Encode(NormalizeAdapterAddresses(c.In)), UTF8Encode(c.Out));
}

TEST(MachineFacts, PlaceholderBiosSerialsGiveWayToAdapters) {
    EXPECT_FALSE(IsBiosSerialUsable(u"To be filled by O.E.M."));
    EXPECT_FALSE(IsBiosSerialUsable(u"X123456789"));
    EXPECT_FALSE(IsBiosSerialUsable(u"AB1234C"));
    EXPECT_TRUE(IsBiosSerialUsable(u"CZC9231XYZ78"));

    // The parts are joined without separators, and the empty ones leave no trace. The placeholder
    // serial is dropped and the normalised adapter address is added at the end; once the serial is
    // usable, it takes its place between manufacturer and board product and the adapters are left
    // out.
    TvxHardwareFacts f;
    f.Available = true;
    f.ProcessorId = u"BFEBFBFF000906EA";
    f.BiosManufacturer = u"LENOVO";
    f.BiosSerial = u"0123456789";
    f.BoardProduct = u"20HR";
    f.AdapterAddresses = {u"a4:5e:60:d1:22:3b"};
    EXPECT_EQ(UTF8Encode(BuildHardwareText(f)), "BFEBFBFF000906EALENOVO20HRA45E60D1223B");
    f.BiosSerial = u"PF0X4Y9Z867";
    EXPECT_EQ(UTF8Encode(BuildHardwareText(f)), "BFEBFBFF000906EALENOVOPF0X4Y9Z86720HR") << "kept serial, no adapters";
}

TEST(MachineFacts, FingerPrintIsTheDigestOfTheHardwareText) {
    TvxSystemInformation::TCachedSystemInfo info;
    int netbiosCalls = 0;
    const auto netbios = [&] {
        ++netbiosCalls;
        return std::vector<String>{u"00:11:22:33:44:55"};
    };
    // Available decides the path, not whether the texts are filled in: readable but empty tables
    // still give a fingerprint and must not call the adapter callback.
    TvxHardwareFacts empty;
    empty.Available = true;
    info.Gather(empty, TCPU{}, 1, netbios);
    // every value empty: the digest of the empty text, not the all-zero GUID, and no fallback
    EXPECT_EQ(UTF8Encode(Hex(info.FingerPrint)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(netbiosCalls, 0);

    // The same info object is gathered again, so this also shows that a second Gather replaces the
    // earlier fingerprint. The callback's address is normalised before it is hashed, hence the
    // expected text without colons.
    TvxHardwareFacts none; // firmware tables unreadable: the adapters' addresses
    info.Gather(none, TCPU{}, 1, netbios);
    EXPECT_EQ(netbiosCalls, 1);
    EXPECT_EQ(info.FingerPrint, FingerPrintOfText(u"001122334455"));
    // With no facts at all the service pack reads "0", not an empty text.
    EXPECT_EQ(UTF8Encode(info.OSServicePack), "0");
}

TEST(MachineFacts, ProcessorDescriptionAndRating) {
    // One TCPU is changed step by step, so each expectation depends on the assignments before it.
    // Family 6, model 7 is told apart by SSE3 alone, an unlisted model is shown in hexadecimal,
    // and a brand text wins over everything derived from the vendor, even for a vendor that
    // otherwise gives "Unknown".
    TCPU cpu;
    cpu.Vendor = cvIntel;
    cpu.EffFamily = 6;
    cpu.EffModel = 7;
    cpu.InstructionSupport = {isSSE2, isSSE3};
    EXPECT_EQ(UTF8Encode(GetProcessorDescription(cpu)), "Intel Core 2 Duo [Penryn or Wolfdale]");
    cpu.InstructionSupport = {isSSE2};
    EXPECT_EQ(UTF8Encode(GetProcessorDescription(cpu)), "Intel Pentium III [Katmai]");
    cpu.EffModel = 0x3A;
    EXPECT_EQ(UTF8Encode(GetProcessorDescription(cpu)), "Intel Unknown (0x3A)");
    cpu.Vendor = cvAMD;
    cpu.EffFamily = 16;
    EXPECT_EQ(UTF8Encode(GetProcessorDescription(cpu)), "AMD Phenom");
    cpu.Vendor = cvSiS;
    EXPECT_EQ(UTF8Encode(GetProcessorDescription(cpu)), "Unknown");
    cpu.ProcessorBrand = u"Some Brand CPU @ 3.00GHz";
    EXPECT_EQ(UTF8Encode(GetProcessorDescription(cpu)), "Some Brand CPU @ 3.00GHz");

    // Features and processor count both matter: eight processors without any feature still rate 0,
    // while SSE4.2 on a single one rates 3. A count of 0 is accepted, and the highest rating
    // expected here is 5.
    struct {
        TInstructionSupport Features;
        int Count;
        int Rating;
    } ratings[] = {
        {{isSSSE3}, 3, 3}, {{isSSE2}, 8, 2},  {{}, 8, 0},       {{isSSE2}, 1, 1}, {{isSSE42}, 1, 3},
        {{isSSE41}, 2, 4}, {{isSSE4A}, 4, 5}, {{isSSE3}, 4, 4}, {{isSSE3}, 0, 2},
    };
    for (const auto& r : ratings)
        EXPECT_EQ(GetCpuRating(r.Features, r.Count), r.Rating) << r.Count << " processors";
}

namespace {
// Answers the identification leaves of one processor: signature and feature words.
struct TFakeCpuId : TCpuIdSource {
    uint32_t Signature = 0, Ecx = 0, Edx = 0, ExtEcx = 0, ExtEdx = 0;
    bool Available() override { return true; }
    void Query(uint32_t lLeaf, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) override {
        // Leaves not handled below answer zero in all four registers.
        a = b = c = d = 0;
        if (lLeaf == 0) {
            // Leaf 0 gives the highest basic leaf in EAX and the vendor text in the order EBX,
            // EDX, ECX, so "Genu", "ineI", "ntel" reads "GenuineIntel".
            a = 1;
            std::memcpy(&b, "Genu", 4), std::memcpy(&d, "ineI", 4), std::memcpy(&c, "ntel", 4);
        } else if (lLeaf == 1) {
            a = Signature, c = Ecx, d = Edx;
        } else if (lLeaf == 0x80000000u) {
            // The highest extended leaf is 0x80000001, which puts the brand text leaves that
            // follow it out of range.
            a = 0x80000001u;
        } else if (lLeaf == 0x80000001u) {
            c = ExtEcx, d = ExtEdx;
        }
    }
};
TCPU Identify(uint32_t lSignature, uint32_t lEcx = 0, uint32_t lEdx = 0, uint32_t lExtEcx = 0, uint32_t lExtEdx = 0) {
    TFakeCpuId src;
    src.Signature = lSignature, src.Ecx = lEcx, src.Edx = lEdx, src.ExtEcx = lExtEcx, src.ExtEdx = lExtEdx;
    return IdentifyCPU(src);
}
} // namespace

TEST(MachineFacts, ProcessorIdentificationIsDecoded) {
    // The hexadecimal digits from the right are stepping A, model E and family 6; the extended
    // model 9 goes in front of the model, giving 0x9E.
    TCPU c = Identify(0x000906EA); // family 6, extended model 9
    EXPECT_EQ(c.EffFamily, 6);
    EXPECT_EQ(c.EffModel, 0x9E);
    // Base family F calls for adding the extended family: 15 + 0x0A = 25. Extended model 2 and
    // model 1 make 0x21.
    c = Identify(0x00A20F10); // family 15 + extended 10
    EXPECT_EQ(c.EffFamily, 25);
    EXPECT_EQ(c.EffModel, 0x21);
    c = Identify(0x00010673); // family 6 from the base field
    EXPECT_EQ(c.EffFamily, 6);
    // Feature bits are spread over four registers: SSE3 and SSE4.1 in leaf 1 ECX, MMX and SSE2 in
    // its EDX, SSE4A in the extended ECX, x64 and 3DNow in the extended EDX. Comparing whole sets
    // also catches a feature reported without its bit.
    c = Identify(0x00000673, 1u << 0 | 1u << 19, 1u << 23 | 1u << 26, 1u << 6, 1u << 29 | 1u << 31);
    EXPECT_EQ(c.InstructionSupport, (TInstructionSupport{isSSE3, isSSE41, isMMX, isSSE2, isSSE4A, isX64, is3DNow}));
    EXPECT_EQ(c.Vendor, cvIntel);
    EXPECT_EQ(VendorFromText("GenuineIntel"), cvIntel);
    // A text that merely contains "Genuine" must not be taken for Intel.
    EXPECT_EQ(VendorFromText("HygonGenuine"), cvUnknown);
}

TEST(MachineFacts, ThisMachineIsGatheredOnce) {
    const auto& info = TvxSystemInformation::CachedSystemInfo();
    EXPECT_TRUE(info.Initialized);
    EXPECT_GE(info.ProcessorCount, 1);
    EXPECT_FALSE(info.FingerPrint.IsEmpty());
    EXPECT_FALSE(info.OSName.empty());
    // Comparing addresses shows that both calls return the same object, not an equal copy.
    EXPECT_EQ(&info, &TvxSystemInformation::CachedSystemInfo());
}

// Asleep the measure costs the process next to nothing, and an invariant counter gives the speed it gives
// spinning.
TEST(MachineFacts, TheProcessorSpeedIsMeasuredAsleepWhereTheCounterIsInvariant) {
    // A counter that follows the clock may slow down or stop during sleep, so the two measures
    // could not be compared there.
    if (!TimeStampCounterIsInvariant()) GTEST_SKIP() << "this processor's time-stamp counter follows its clock";
    const int32_t spinning = MeasureCpuSpeedMhz(true);
    // std::clock counts processor time used by the process rather than elapsed time, so a measure
    // that really sleeps adds almost nothing to it.
    const std::clock_t before = std::clock();
    const int32_t asleep = MeasureCpuSpeedMhz(false);
    const double seconds = double(std::clock() - before) / CLOCKS_PER_SEC;
    EXPECT_GT(spinning, 100);
    // The tolerance is one percent: at 3000 MHz the two may differ by 30.
    EXPECT_NEAR(asleep, spinning, spinning / 100);
    EXPECT_LT(seconds, 0.25) << "of the measure's 0.75 s";
}

// ---------------------------------------------------------------- processor load

struct TFakeTimes {
    // In 100-ns units, so the clock starts at one second.
    uint64_t Now = 10000000;
    bool HasSystem = true;
    TvxCpuTimes System;
    int32_t Cores = 2;
    // The braces give two zeroed entries, since a plain number does not convert to TvxCpuTimes;
    // that matches Cores.
    std::vector<TvxCpuTimes> CoreTimes{2};
    int32_t Processor = 0;
    uint64_t ProcessKernel = 0, ProcessUser = 0;
};

class TFakeSource : public IvxCpuTimesSource {
  public:
    // Keeps a reference, so a test can change the times after the monitor has taken ownership of
    // the source. The TFakeTimes must outlive the monitor, which the tests ensure by declaring it
    // first.
    explicit TFakeSource(TFakeTimes& lTimes) : F(lTimes) {}
    uint64_t Now() override { return F.Now; }
    bool SystemTimes(TvxCpuTimes& t) override {
        t = F.System;
        return F.HasSystem;
    }
    bool CoreTimes(std::vector<TvxCpuTimes>& t) override {
        t = F.CoreTimes;
        return F.Cores > 0;
    }
    int32_t CoreCount() override { return F.Cores; }
    bool ProcessTimes(uint64_t& k, uint64_t& u) override {
        k = F.ProcessKernel, u = F.ProcessUser;
        return true;
    }
    int32_t ProcessCoreCount() override { return 2; }
    int32_t CurrentProcessor() override { return F.Processor; }

  private:
    TFakeTimes& F;
};

// Adds a sample in which lBusy percent of lTotal ticks were busy.
void Advance(TvxCpuTimes& t, uint64_t lTotal, uint64_t lBusy) {
    // Kernel has to include the idle ticks, and the busy ones are split between Kernel and User.
    // For 1000 and 400: Idle +600, Kernel +800, User +200, so Kernel + User - Idle is 400 of 1000,
    // or 40 %. lBusy must not exceed lTotal, or the unsigned difference wraps.
    t.Idle += lTotal - lBusy;
    t.Kernel += lTotal - lBusy + lBusy / 2;
    t.User += lBusy - lBusy / 2;
}

TEST(CpuLoadMonitor, AveragesFourSlotsCountingUnmeasuredOnes) {
    TFakeTimes f;
    f.System = {1000, 1500, 500};
    f.CoreTimes = {{1000, 1500, 500}, {1000, 1500, 500}};
    auto m = TvxCpuLoadMonitor::CreateWithSource(std::make_unique<TFakeSource>(f));
    EXPECT_EQ(m->NumCores(), 2);
    EXPECT_EQ(m->SystemCpuLoad(), -1);

    // 300 ms, enough to pass the monitor's 200 ms throttle.
    f.Now += 3000000;
    m->Update(); // the first reading only records the starting times
    EXPECT_EQ(m->SystemCpuLoad(), -1);
    EXPECT_EQ(m->CoreCpuLoad(0), -1);

    f.Now += 3000000;
    Advance(f.System, 1000, 400);
    Advance(f.CoreTimes[0], 1000, 400);
    Advance(f.CoreTimes[1], 1000, 1000);
    // 3,000,000 units of work over 3,000,000 elapsed on two processors is 50 %. The process slots
    // start at 0 and not at -1, so the average is 12.5, cut to 12.
    f.ProcessKernel += 1500000, f.ProcessUser += 1500000; // one of two processors busy for 300 ms
    m->Update();
    EXPECT_EQ(m->SystemCpuLoad(), 9); // (40 - 1 - 1 - 1) / 4
    EXPECT_EQ(m->CoreCpuLoad(0), 9);
    // (100 - 1 - 1 - 1) / 4 = 24.25, cut to 24.
    EXPECT_EQ(m->CoreCpuLoad(1), 24);
    EXPECT_EQ(m->ProcessCpuLoad(), 12); // (0 + 50 + 0 + 0) / 4

    // 100 ms later: too soon, nothing changes
    f.Now += 1000000;
    // A fully busy stretch, so taking this sample by mistake would visibly raise the load.
    Advance(f.System, 1000, 1000);
    m->Update();
    EXPECT_EQ(m->SystemCpuLoad(), 9);

    f.Processor = 1;
    EXPECT_EQ(m->GetCpuCoreOfCurrentThread(), 1);
    EXPECT_EQ(m->GetCpuLoadOfCoreOfCurrentThread(), 24);
    // Only indices 0 and 1 exist here; the lookup must answer -1 instead of reading past the core
    // loads.
    f.Processor = 5; // a processor the monitor does not know
    EXPECT_EQ(m->GetCpuCoreOfCurrentThread(), -1);
    EXPECT_EQ(m->GetCpuLoadOfCoreOfCurrentThread(), -1);
}

TEST(CpuLoadMonitor, WithoutSystemTimesTheCoresMakeTheSystemLoad) {
    TFakeTimes f;
    f.HasSystem = false;
    f.CoreTimes = {{1000, 1500, 500}, {1000, 1500, 500}};
    auto m = TvxCpuLoadMonitor::CreateWithSource(std::make_unique<TFakeSource>(f));
    // The first of the four rounds only records starting times, which leaves three measured slots
    // and one still at -1.
    for (int i = 0; i < 4; ++i) {
        f.Now += 3000000;
        Advance(f.CoreTimes[0], 1000, 200);
        Advance(f.CoreTimes[1], 1000, 600);
        m->Update();
    }
    EXPECT_EQ(m->CoreCpuLoad(0), 14); // (20 * 3 - 1) / 4
    EXPECT_EQ(m->CoreCpuLoad(1), 44);
    // The mean of the two core loads, (14 + 44) / 2; averaging the cores within each sample first
    // gives the same, (40 * 3 - 1) / 4 cut to 29.
    EXPECT_EQ(m->SystemCpuLoad(), 29);

    TFakeTimes single; // the per-processor times cannot be had
    single.Cores = 0;
    auto one = TvxCpuLoadMonitor::CreateWithSource(std::make_unique<TFakeSource>(single));
    EXPECT_EQ(one->NumCores(), 1);
    single.Now += 3000000;
    one->Update();
    // Even without per-processor times there is one core entry, so index 0 stays valid and reads
    // as unmeasured.
    EXPECT_EQ(one->CoreCpuLoad(0), -1);
}

TEST(CpuLoadMonitor, BusyThreadShowsInTheProcessLoad) {
    EXPECT_THROW(TvxCpuLoadMonitor(), EInvalidOperation);
    auto m = TvxCpuLoadMonitor::CreateWithSource(CreateSystemCpuTimesSource());
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        // volatile keeps the compiler from dropping the additions, so the thread does real work
        // until told to stop.
        volatile uint64_t x = 0;
        while (!stop)
            x = x + 1;
    });
    // The 200 ms throttle: Update takes a sample only once that much time has passed.
    const auto start = std::chrono::steady_clock::now();
    // Update does not tell whether it took a sample, so a change in the process load counts as
    // one. The 20-second limit ends the loop should the load never change twice.
    int samples = 0;
    while (samples < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        const int before = m->ProcessCpuLoad();
        m->Update();
        if (m->ProcessCpuLoad() != before) ++samples;
    }
    // The thread uses stop by reference and must be joined before either goes out of scope;
    // destroying a joinable std::thread ends the program.
    stop = true;
    busy.join();
    EXPECT_GT(m->ProcessCpuLoad(), 0);
    EXPECT_GE(m->SystemCpuLoad(), 0);
    EXPECT_GE(vxCpuLoadMonitor().NumCores(), 1);
}

// ---------------------------------------------------------------- the report

TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

class TFakeDevices : public IvxSystemDeviceSource {
  public:
    std::vector<TvxAudioDeviceFacts> PlaybackDevices() override {
        TvxAudioDeviceFacts hdmi;
        hdmi.Identifier = hdmi.Description = u"HDMI Output";
        hdmi.DeviceType = adtHDMI;
        TvxAudioDeviceFacts speakers;
        speakers.Description = u"Speakers";
        speakers.Controller = u"HDA Intel";
        speakers.Identifier = u"Speakers (HDA Intel)";
        speakers.DeviceType = adtHeadPhones;
        speakers.VolumeAvailable = speakers.MuteAvailable = speakers.Mute = true;
        speakers.Volume = 65;
        return {hdmi, speakers};
    }
    std::vector<TvxAudioDeviceFacts> RecordingDevices() override {
        TvxAudioDeviceFacts mic;
        mic.Identifier = mic.DisplayName = u"Microphone";
        mic.DeviceType = adtMicrophone;
        return {mic};
    }
    // Differs from the device's Identifier in case only, as does the recording default below, so
    // the default device has to be found without regard to case.
    String DefaultPlaybackDeviceId() override { return u"speakers (hda intel)"; }
    String DefaultRecordingDeviceId() override { return u"MICROPHONE"; }
    std::vector<String> VideoDeviceNames() override { return {u"Integrated Camera"}; }
};

TEST(SystemInformation, RoundTripKeepsEveryValueButTheDate) {
    TvxSystemInformation a;
    a.Application().Name = u"hx";
    a.Application().CommandLine =
        CommandLineForReport({u"/opt/hx/hx", u"/URL=https://h/join?dn=x&password=s3cret", u"two words"});
    // The query goes from the question mark on, taking the password with it, and the argument
    // containing a space is put in quotes.
    EXPECT_EQ(UTF8Encode(a.Application().CommandLine), "/opt/hx/hx /URL=https://h/join \"two words\"");
    auto& c = a.Computer();
    // Holds characters that XML must escape inside an attribute value, so an escaping error would
    // break the round trip.
    c.SystemManufacturer = u"Maker <&> \"Co\"";
    // 2 to the power of 40 does not fit in 32 bits, which shows that the size is carried as a
    // 64-bit number.
    c.TotalMemory = int64_t(1) << 40;
    c.ProcessorCount = 8;
    c.CpuCaps = {isMMX, isSSE2, is3DNow};
    c.CpuRating = 5;
    c.FingerPrint = FingerPrintOfText(u"x");
    a.OperatingSystem().OperatingSystemType = osWindows;
    a.OperatingSystem().IntegrityLevel = ilHigh;
    a.OperatingSystem().ServicePackVersion = -1;

    auto sp = std::make_shared<TFakeDevices>();
    // The fake source is in place only while local is loaded and first read. The checks at the end
    // still find its devices after it has been withdrawn, so the report holds its own data by
    // then.
    SetSystemDeviceSource(sp);
    TvxSystemInformation local;
    local.LoadFromSystem();
    EXPECT_EQ(local.AudioRecordingDevices().size(), 1u);
    EXPECT_TRUE(local.AudioRecordingDevices()[0]->IsDefault);
    EXPECT_TRUE(local.LoadedFromSystem());
    EXPECT_TRUE(local.Computer().Connection.empty());
    SetSystemDeviceSource(nullptr);

    for (TvxSystemInformation* report : {&a, &local}) {
        const TBytes xml = report->SaveToXml(true);
        TvxSystemInformation b;
        b.LoadFromXml(xml);
        EXPECT_FALSE(b.LoadedFromSystem());
        // Lengths are compared instead of bytes because each save writes a date, which may differ
        // between the two.
        EXPECT_EQ(b.SaveToXml(false).size(), report->SaveToXml(false).size());
        EXPECT_EQ(b.Computer().FingerPrint, report->Computer().FingerPrint);
        EXPECT_EQ(b.Computer().CpuCaps, report->Computer().CpuCaps);
        EXPECT_EQ(b.Computer().TotalMemory, report->Computer().TotalMemory);
        EXPECT_EQ(b.Computer().SystemManufacturer, report->Computer().SystemManufacturer);
        EXPECT_EQ(b.OperatingSystem().IntegrityLevel, report->OperatingSystem().IntegrityLevel);
        EXPECT_EQ(b.OperatingSystem().ServicePackVersion, report->OperatingSystem().ServicePackVersion);
        EXPECT_EQ(b.Application().CommandLine, report->Application().CommandLine);
        EXPECT_EQ(b.AudioRecordingDevices().size(), report->AudioRecordingDevices().size());
        EXPECT_EQ(b.VideoDevices().size(), report->VideoDevices().size());
    }
    TvxSystemInformation b;
    b.LoadFromXml(local.SaveToXml(false));
    // ASSERT leaves the test when the count is wrong, so the indexing below cannot run past the
    // list. Index 1 also shows that the devices keep their order.
    ASSERT_EQ(b.AudioPlaybackDevices().size(), 2u);
    EXPECT_EQ(UTF8Encode(b.AudioPlaybackDevices()[1]->Identifier), "Speakers (HDA Intel)");
    EXPECT_EQ(b.AudioPlaybackDevices()[1]->DeviceType, adtHeadPhones);
    EXPECT_EQ(b.AudioPlaybackDevices()[1]->Volume, 65);
    EXPECT_TRUE(b.AudioPlaybackDevices()[1]->Mute);
    ASSERT_EQ(b.VideoDevices().size(), 1u);
    EXPECT_EQ(UTF8Encode(b.VideoDevices()[0]->DisplayName), "Integrated Camera");
}

TEST(SystemInformation, ReportIsWellFormedForXmllint) {
    VX_REQUIRE_PROGRAM("xmllint");
    TvxSystemInformation local;
    local.LoadFromSystem();
    const TBytes xml = local.SaveToXml(true);
    vxtest::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint opens it. Binary mode keeps the bytes as they were saved.
    std::ofstream(dir.File("report.xml"), std::ios::binary)
        .write(reinterpret_cast<const char*>(xml.data()), std::streamsize(xml.size()));
    std::string out;
    EXPECT_EQ(vxtest::RunCommand({"xmllint", "--noout", dir.File("report.xml")}, &out), 0) << out;
    const std::string text(xml.begin(), xml.end());
    // Only the start of the date item is matched, since its value changes from run to run.
    EXPECT_NE(text.find("<item id=\"date\" value=\""), std::string::npos);
    EXPECT_NE(text.find("<category id=\"videoDevices\""), std::string::npos);
}

TEST(SystemInformation, ForeignReportsAreReadLeniently) {
    TvxSystemInformation r;
    // A version the reader does not know is refused, while the report further down has no version
    // attribute and is accepted.
    EXPECT_THROW(r.LoadFromXml(Bytes("<systemInformation version=\"2\"/>")), EArgumentException);
    try {
        r.LoadFromXml(Bytes("<other/>"));
        // Reached only when nothing was thrown; FAIL records the failure and leaves the test.
        FAIL();
    } catch (const EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Invalid system information");
    }
    // Unknown names must not spoil the rest of the report: isWarp drops out of the set, and the
    // unknown operating system and device type become osUnknown and adtUnknown. "COMPUTER" shows
    // that category ids match in any case.
    r.LoadFromXml(
        Bytes("<systemInformation>"
              "<category id=\"COMPUTER\"><item id=\"cpuCaps\" value=\"isMMX,isSSE,isWarp\"/>"
              "<item id=\"fingerprint\" value=\"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\"/></category>"
              "<category id=\"operatingSystem\"><item id=\"operatingSystemType\" value=\"osBeOS\"/></category>"
              "<category id=\"audioPlaybackDevices\"><device id=\"d1\">"
              "<item id=\"deviceType\" value=\"adtTheremin\"/></device></category>"
              "</systemInformation>"));
    EXPECT_EQ(r.Computer().CpuCaps, (TInstructionSupport{isMMX, isSSE}));
    EXPECT_EQ(UTF8Encode(r.Computer().CpuCapsString()), "MMX, SSE");
    EXPECT_EQ(r.Computer().FingerPrint.D1, 0x0f1e2d3cu);
    // The text form gives D1 as a number and D4 byte by byte, so the last two digits, f0, are
    // D4[7].
    EXPECT_EQ(r.Computer().FingerPrint.D4[7], 0xf0);
    EXPECT_EQ(r.OperatingSystem().OperatingSystemType, osUnknown);
    ASSERT_EQ(r.AudioPlaybackDevices().size(), 1u);
    // A new device starts as adtRemoteNetworkDevice, so adtUnknown must come from reading the
    // unknown name.
    EXPECT_EQ(r.AudioPlaybackDevices()[0]->DeviceType, adtUnknown);
    EXPECT_TRUE(r.VideoDevices().empty());
    // Leniency ends at numbers: a value that cannot be converted raises instead of falling back to
    // 0.
    EXPECT_THROW(r.LoadFromXml(Bytes("<systemInformation><category id=\"computer\">"
                                     "<item id=\"memoryTotal\" value=\"lots\"/></category></systemInformation>")),
                 EConvertError);
    // Empty input counts as an empty report and raises nothing, even right after a load that
    // failed.
    r.LoadFromXml({});
    EXPECT_TRUE(r.Application().Name.empty());
}

} // namespace
