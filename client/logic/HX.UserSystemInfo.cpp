/*
 * Turns the report an attendee's client sent about its computer into finished, translated display
 * strings. TUsers::GetSystemInfo is the entry: it takes the DN selected in the view, fetches that
 * attendee's report, ping rating and connection from the conference, and passes them to
 * UserSystemInfoOf. That function does no lookups and fills the record through the small text
 * functions, which hold no state and can be called alone.
 */
#include "client/logic/HX.UserSystemInfo.h"

#include "client/logic/HX.Users.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"

namespace {

constexpr int64_t cBytesPerMB = 1048576;

// The capabilities the panel names, in its order.
String CpuCapabilitiesText(const TInstructionSupport& lCaps) {
    // Table order is output order, and a capability without an entry here is left out of the text.
    // A set of isSSE2, isMMX and isSSE42 gives "MMX, SSE2".
    static const struct {
        TInstructions Feature;
        const char16_t* Label;
    } cLabels[] = {{isMMX, u"MMX"}, {isSSE, u"SSE"}, {isSSE2, u"SSE2"}, {isSSE3, u"SSE3"}, {isSSE41, u"SSE4"}};
    String text;
    for (const auto& l : cLabels)
        if (lCaps.Contains(l.Feature)) text += (text.empty() ? u"" : u", ") + String(l.Label);
    return text;
}

} // namespace

String SystemRatingText(int32_t lRating) {
    return Format(Tr(u"The system is rated %d out of 5 bars."), {lRating});
}

String ConnectionRatingText(int32_t lRating) {
    return Format(Tr(u"The connection is currently rated %d out of 5 bars."), {lRating});
}

String CpuSpeedText(int32_t lMhz) {
    if (lMhz < 1000) return IntToStr(lMhz) + Tr(u"Mhz");
    // One decimal, rounded: 1000 gives "1.0Ghz" and 2660 gives "2.7Ghz", while 999 still takes the
    // branch above.
    return Format(u"%1.1f", {double(lMhz) / 1000}) + Tr(u"Ghz");
}

String MemoryText(int64_t lTotalBytes, int64_t lFreeBytes) {
    const String total = IntToStr(lTotalBytes / cBytesPerMB) + Tr(u"MB");
    // Zero stands for "free memory not known", so the total is shown alone instead of "0MB of
    // 8192MB".
    if (lFreeBytes == 0) return total;
    return IntToStr(lFreeBytes / cBytesPerMB) + Tr(u"MB") + u" " + Tr(u"of") + u" " + total;
}

String IntegrityLevelText(TvxIntegrityLevel lLevel) {
    switch (lLevel) {
    case ilLow:
        return Tr(u"Low (Protected Mode)");
    case ilMedium:
        return Tr(u"Medium (UAC)");
    case ilHigh:
        return Tr(u"High");
    case ilSystem:
        return Tr(u"System");
    // ilUnknown ends here, as does a level this switch does not list.
    default:
        return Tr(u"Unknown");
    }
}

TUserSystemInfo UserSystemInfoOf(TvxSystemInformation& lInfo, int32_t lConnectionRating, const String& lConnection,
                                 const String& lClientVersion) {
    TUserSystemInfo r;
    const TvxSystemInformation::TComputerInfo& computer = lInfo.Computer();
    const TvxSystemInformation::TOperatingSystemInfo& os = lInfo.OperatingSystem();
    r.CpuRating = computer.CpuRating;
    r.SystemRatingText = SystemRatingText(r.CpuRating);
    r.ConnectionRating = lConnectionRating;
    r.ConnectionRatingText = ConnectionRatingText(lConnectionRating);
    r.VersionText = Tr(u"Version") + u" " + lClientVersion;
    r.OSText = Trim(os.Name);
    // Service pack 0 is a real value and is shown; a negative number means there is none to name.
    if (os.ServicePackVersion >= 0) r.OSText += u". " + Tr(u"Service Pack") + u" " + IntToStr(os.ServicePackVersion);
    r.OSType = os.OperatingSystemType;
    r.CpuText = CpuSpeedText(computer.CpuSpeedMhz) + u" " + computer.ProcessorDescription;
    const String caps = CpuCapabilitiesText(computer.CpuCaps);
    if (!caps.empty()) r.CpuText += u" " + Tr(u"with") + u" [" + caps + u"]";
    r.MemoryText = MemoryText(computer.TotalMemory, computer.FreeMemory);
    r.DisplayResolutionText = IntToStr(computer.DisplayWidth) + u"x" + IntToStr(computer.DisplayHeight);
    r.ConnectionText = lConnection;
    r.IntegrityText = IntegrityLevelText(os.IntegrityLevel);
    return r;
}

bool TUsers::GetSystemInfo(TUserSystemInfo& lSysInfo) {
    // Reset before the first check, so that each false return leaves ratings of -1 and empty
    // texts, not the previous attendee's data.
    lSysInfo = TUserSystemInfo();
    return Guarded(this, u"GetSystemInfo", false, [&] {
        if (!FView) return false;
        const String dn = SelectedDN();
        if (dn.empty()) return false;
        TvxSystemInformation* info = FConference->GetUsers().GetSysInfo(dn);
        if (!info) return false;
        lSysInfo = UserSystemInfoOf(*info, TvxConference::GetPingRating(FConference->GetUserPing(dn)),
                                    FConference->GetUserConnection(dn), GetProgramVersionText());
        return true;
    });
}
