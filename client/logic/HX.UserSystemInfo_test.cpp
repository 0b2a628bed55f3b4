// The computer and connection of the attendee selected in the panel, as the panel's texts.
#include "client/logic/HX.UserSystemInfo.h"

#include <gtest/gtest.h>

#include "client/logic/HX.Users.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"

namespace {

// One row's report as the attendee's client would send it. The defaults cover the plain case:
// spaces around the OS name that must be trimmed, -1 for no service pack, and 0 for free memory
// that is not known.
struct TComputer {
    String OSName = u"  Debian GNU/Linux 12 ";
    int32_t ServicePack = -1;
    int32_t Mhz = 2400;
    TInstructionSupport Caps;
    int64_t Total = 8192LL * 1048576, Free = 0;
    TvxIntegrityLevel Integrity = ilUnknown;
    int32_t Ping = 0;
};

// Feeds an attendee into the engine the way a participant update arrives, so the test also covers
// unpacking the report. A null lComputer leaves out the report, the connection text and the ping,
// which makes an attendee that has nothing to show.
void AddAttendee(TvxConference& lEngine, const String& lDN, const TComputer* lComputer) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, lDN);
    w.SetInteger(1007, int32_t(TUserKinds{ukWeb}.Mask()));
    if (lComputer) {
        TvxSystemInformation info;
        info.OperatingSystem().Name = lComputer->OSName;
        info.OperatingSystem().ServicePackVersion = lComputer->ServicePack;
        info.OperatingSystem().OperatingSystemType = osWindows;
        info.OperatingSystem().IntegrityLevel = lComputer->Integrity;
        info.Computer().CpuRating = 4;
        info.Computer().CpuSpeedMhz = lComputer->Mhz;
        info.Computer().CpuCaps = lComputer->Caps;
        info.Computer().ProcessorDescription = u"Example CPU";
        info.Computer().TotalMemory = lComputer->Total;
        info.Computer().FreeMemory = lComputer->Free;
        info.Computer().DisplayWidth = 1920;
        info.Computer().DisplayHeight = 1080;
        // The report travels as compressed XML inside the update, so the values set above reach
        // GetSystemInfo only after a full save and load.
        w.SetByteArray(1400, CompressBytes(info.SaveToXml(false)));
        w.SetUnicodeString(1401, u"LAN");
    }
    lEngine.GetUsers().Add(lDN);
    lEngine.GetUsers().Update(lDN, w.ToByteArray());
    if (lComputer) lEngine.GetUsers().SetPing(lDN, lComputer->Ping, 0, 0, 0, 0, 0, 0, 0, 0);
}

} // namespace

TEST(UserSystemInfo, TheSelectedAttendeesComputerAsTexts) {
    TVirtualClockScope clock;
    TFakeViews views;
    // The engine is declared before the presenter and therefore destroyed after it; the destructor
    // of TUsers still calls into the engine to remove its talk-start handler.
    TvxConference engine;
    TUsers users(&engine);
    TInstructionSupport allCaps;
    // isSSE42 and is3DNow have no label in the panel, so the expected text ends at SSE4 although
    // both are in the set.
    for (const TInstructions i : {isMMX, isSSE, isSSE2, isSSE3, isSSE41, isSSE42, is3DNow})
        allCaps.Include(i);
    const auto pc = [&](int32_t lServicePack, int32_t lMhz, bool lCaps, int64_t lFree, TvxIntegrityLevel lLevel,
                        int32_t lPing) {
        TComputer c;
        c.ServicePack = lServicePack;
        c.Mhz = lMhz;
        if (lCaps) c.Caps = allCaps;
        c.Free = lFree;
        c.Integrity = lLevel;
        c.Ping = lPing;
        return c;
    };
    const String version = u"Version " + GetProgramVersionText();
    // The rows sit on the edges of the rules: 999 and 1000 MHz on both sides of the unit change,
    // 2660 MHz for rounding up, service pack 0 against -1, and five spare bytes of free memory
    // that the whole-megabyte division drops. Pings of 0, 120 and 500 must come out as ratings 5,
    // 2 and 0.
    const struct {
        TComputer Computer;
        String OS, Cpu, Memory, Integrity;
        int32_t ConnectionRating;
    } cases[] = {
        {pc(-1, 2400, false, 0, ilUnknown, 0), u"Debian GNU/Linux 12", u"2.4Ghz Example CPU", u"8192MB", u"Unknown", 5},
        {pc(0, 933, true, 0, ilMedium, 120), u"Debian GNU/Linux 12. Service Pack 0",
         u"933Mhz Example CPU with [MMX, SSE, SSE2, SSE3, SSE4]", u"8192MB", u"Medium (UAC)", 2},
        {pc(2, 999, false, 1536LL * 1048576 + 5, ilLow, 500), u"Debian GNU/Linux 12. Service Pack 2",
         u"999Mhz Example CPU", u"1536MB of 8192MB", u"Low (Protected Mode)", 0},
        {pc(-1, 1000, false, 0, ilHigh, 0), u"Debian GNU/Linux 12", u"1.0Ghz Example CPU", u"8192MB", u"High", 5},
        {pc(-1, 2660, false, 0, ilSystem, 0), u"Debian GNU/Linux 12", u"2.7Ghz Example CPU", u"8192MB", u"System", 5},
    };
    int row = 0;
    for (const auto& c : cases) {
        // The engine is shared by all rows, so each row gets a DN of its own, from "cn=pc0" to
        // "cn=pc4", and cannot read an earlier row's report.
        const String dn = u"cn=pc" + IntToStr(row);
        AddAttendee(engine, dn, &c.Computer);
        TUserSystemInfo info;
        // Without the panel nothing is selected.
        users.SetView(nullptr);
        EXPECT_FALSE(users.GetSystemInfo(info));
        users.SetView(&views.Attendees);
        // Scripted only now because the call without a view returns before it asks for the
        // selection.
        views.Journal.Answer(u"Attendees.GetSelectedUserDN", {}, {dn});
        // An assertion, not an expectation: after a failure the record holds neutral values and
        // the checks below would only add noise.
        ASSERT_TRUE(users.GetSystemInfo(info)) << "row " << row;
        EXPECT_EQ(info.OSText, c.OS) << "row " << row;
        EXPECT_EQ(info.OSType, osWindows);
        EXPECT_EQ(info.CpuText, c.Cpu) << "row " << row;
        EXPECT_EQ(info.MemoryText, c.Memory) << "row " << row;
        EXPECT_EQ(info.IntegrityText, c.Integrity) << "row " << row;
        EXPECT_EQ(info.CpuRating, 4);
        EXPECT_EQ(info.SystemRatingText, u"The system is rated 4 out of 5 bars.");
        EXPECT_EQ(info.ConnectionRating, c.ConnectionRating) << "row " << row;
        EXPECT_EQ(info.ConnectionRatingText,
                  u"The connection is currently rated " + IntToStr(c.ConnectionRating) + u" out of 5 bars.");
        EXPECT_EQ(info.VersionText, version);
        EXPECT_EQ(info.DisplayResolutionText, u"1920x1080");
        EXPECT_EQ(info.ConnectionText, u"LAN");
        // UserSystemInfoOf does not fill this field, so it keeps its empty default.
        EXPECT_EQ(info.ProductText, u"");
        ++row;
    }
    // No selection, or an attendee without a report (a telephone): nothing, and the neutral ratings.
    AddAttendee(engine, u"cn=phone", nullptr);
    // The empty DN stops GetSystemInfo before it asks the engine; the other two get past that
    // check and fail on the missing report, "cn=gone" because it was never added.
    for (const String& selected : {String(), String(u"cn=phone"), String(u"cn=gone")}) {
        TUserSystemInfo info;
        // A value other than the default, so that the -1 expected below proves the record was
        // reset and not merely left alone.
        info.CpuRating = 3;
        views.Journal.Answer(u"Attendees.GetSelectedUserDN", {}, {selected});
        EXPECT_FALSE(users.GetSystemInfo(info)) << UTF8Encode(selected);
        EXPECT_EQ(info.CpuRating, -1);
        EXPECT_EQ(info.ConnectionRating, -1);
        EXPECT_EQ(info.OSText, u"");
    }
}
