/*
 * Checks the contact-list program's plain records and helper functions by their visible results.
 * The record tests copy one object into another and then change single fields, to pin down which
 * fields a copy carries over and which ones a comparison notices. The query test runs a table of
 * cases through one function. The last two tests work on real files and registry keys, and they
 * create a temporary folder first so that everything they write lands there.
 */
#include "contacts/protocol/LQ.Types.h"

#include <gtest/gtest.h>

#include <fstream>

#include "common/vxLog.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "platform/win/Registry.h"
#include "testing/RegistryHiveScope.h"
#include "testing/TestSupport.h"

TEST(AccountData, ComparesWhatTheServerKeepsAndThePictureByIdentity) {
    TAccountData a, b;
    a.SetCN(u"Alice");
    a.SetDOB(TDateTime(30000.0));
    a.SetDisplayPicture({1, 2, 3});
    a.SetStatus(u"busy");
    a.SetLastUpdated(u"stamp");
    b.SetStatus(u"away");
    b.Assign(&a);
    EXPECT_EQ(b.GetDOB(), TDateTime()); // not copied
    EXPECT_EQ(b.GetStatus(), u"away");  // kept
    EXPECT_EQ(b.GetLastUpdated(), u"");
    // Assign leaves the date of birth at 0, so it is copied by hand here; after that only the
    // status and the last change still differ.
    b.SetDOB(a.GetDOB());
    EXPECT_FALSE(a.IsDifferent(&b)); // differ only in status and last change
    b.SetDisplayPicture({1, 2, 3});  // equal bytes, another array
    EXPECT_TRUE(a.IsDifferent(&b));
    // Assigning again makes both records share one picture array, so the next comparisons depend
    // only on the fields set below.
    b.Assign(&a);
    b.SetDOB(a.GetDOB());
    b.SetHomePage(u"https://example.invalid/");
    b.SetSalesOfficeID(4);
    EXPECT_FALSE(a.IsDifferent(&b));
    // A changed home page or sales office does not count as a difference, but a changed department
    // does.
    b.SetDepartment(u"Sales");
    EXPECT_TRUE(a.IsDifferent(&b));
    a.Clear();
    EXPECT_EQ(a.GetGender(), gNone);
    EXPECT_TRUE(a.GetDisplayPicture().empty());
    EXPECT_EQ(a.GetCN(), u"");
}

TEST(ConferenceUserData, CopiesTimesByValueAndConvertsInItsZone) {
    TConferenceUserData a(u"Europe/Berlin"), b(u"UTC");
    a.SetCN(u"Bob");
    // Day 45000.5 is noon UTC on that day; 45000.75 below is 18:00.
    a.GetNotified()->SetUTCDateTime(TDateTime(45000.5));
    EXPECT_EQ(a.GetNotified()->GetTimeZone(), u"Europe/Berlin");
    b.Assign(&a);
    // The records count as equal although their time objects convert in different zones: Assign
    // copies the moment, and b keeps its own zone.
    EXPECT_FALSE(a.IsDifferent(&b));
    EXPECT_NE(a.GetNotified(), b.GetNotified());
    EXPECT_EQ(b.GetNotified()->GetTimeZone(), u"UTC");
    b.GetFirstJoin()->SetUTCDateTime(TDateTime(45000.75));
    EXPECT_TRUE(a.IsDifferent(&b));
    TConnectionInfo info;
    info.FSSOLogin = true;
    info.FConnectionEnvironment = ceTobrelCloud;
    info.Initialize();
    EXPECT_FALSE(info.FSSOLogin);
    EXPECT_EQ(info.FConnectionEnvironment, ceUnAssigned);
}

TEST(HTTPQueryValue, ReadsOneParameter) {
    // A missing name and a bare name both give the empty value, so a caller cannot tell them
    // apart. Only the first "=" splits an item, which is why "a=1=2" yields "1=2".
    const struct {
        const char16_t* Query;
        const char16_t* Name;
        const char16_t* Value;
    } cases[] = {
        {u"a=1&b=2", u"b", u"2"},     {u"?a=1&b=two+words", u"b", u"two words"},
        {u"a=%41%20b", u"a", u"A b"}, {u"b&b=2", u"b", u""}, // the bare name first
        {u"x&b=2", u"b", u"2"},       {u"B=1", u"b", u""},   // names keep their case
        {u"a=1=2", u"a", u"1=2"},     {u"", u"a", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vxHTTPQueryValue(c.Query, c.Name), c.Value) << UTF8Encode(c.Query);
}

TEST(LibraryExtensions, TextFilesAndNames) {
    EXPECT_TRUE(IsPlainAsciiText(u""));
    EXPECT_TRUE(IsPlainAsciiText(u"plain ~ text"));
    // 126, the tilde, is the last character accepted; 127 is already refused.
    EXPECT_FALSE(IsPlainAsciiText(String(u"a") + char16_t(127)));
    EXPECT_FALSE(IsPlainAsciiText(u"caf\u00e9"));
    EXPECT_EQ(HelpTopicId(TManualTopicType(19)), u"");
    EXPECT_EQ(HelpTopicId(mtMyMic), HelpTopicId(mtMyAudioDevice));
    EXPECT_EQ(MinFontSize(), 8);
    EXPECT_EQ(GetExeBuildNumber(), 0); // the test program states no version
    EXPECT_EQ(AppendByte({1, 2}, 3), (TBytes{1, 2, 3}));

    const String temp = GetPopupsFileName(true);
    EXPECT_EQ(temp.rfind(IncludeTrailingPathDelimiter(GetTempFolder()), 0), 0u) << UTF8Encode(temp);
    // "_popups.xml" is 11 characters long.
    EXPECT_EQ(temp.substr(temp.size() - 11), u"_popups.xml");
    EXPECT_EQ(GetPopupsFileName(false).rfind(GetDataFolder(), 0), 0u);
    EXPECT_EQ(GetFavoritesFileName(), GetLQFileName(u"_favorites.xml"));

    vxtest::TempDir dir;
    // Both outputs start with old content, which shows that reading a missing file empties them
    // and reports no error.
    String error = u"stale";
    TBytes bytes = {9};
    ReadFileChecked(UTF8Decode(dir.File("missing")), error, bytes);
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(bytes.empty());
    std::ofstream(dir.File("f.bin"), std::ios::binary) << "abc";
    ReadFileChecked(UTF8Decode(dir.File("f.bin")), error, bytes);
    EXPECT_EQ(bytes, (TBytes{'a', 'b', 'c'}));
    ReadFileChecked(dir.UPath(), error, bytes); // a folder cannot be read as a file
    EXPECT_TRUE(bytes.empty());
}

TEST(LibraryExtensions, ARegisteredProgramPathFromTheMachineIsCopiedForTheUser) {
    vxtest::TempDir dir;
    // Declared after dir, so it is destroyed first, while the folder still exists.
    const vxtest::RegistryHiveScope hives(dir.UPath());
    EXPECT_EQ(GetRegisteredProgramPath(u"HX"), u"");
    {
        TRegistry machine(TRegistryRoot::LocalMachine);
        ASSERT_TRUE(machine.OpenKey(u"\\Software\\Halvern\\Quorvane\\HX", true));
        machine.WriteString(u"Path", u"/opt/quorvane/hx");
    }
    EXPECT_EQ(GetRegisteredProgramPath(u"HX"), u"/opt/quorvane/hx/");
    TRegistry user;
    ASSERT_TRUE(user.OpenKeyReadOnly(u"\\Software\\Halvern\\Quorvane\\HX"));
    // The user's copy keeps the text as stored; the closing slash is added only to the returned
    // path.
    EXPECT_EQ(user.ReadString(u"Path"), u"/opt/quorvane/hx");
    // the user's own entry comes first
    ASSERT_TRUE(user.OpenKey(u"\\Software\\Halvern\\Quorvane\\HX", false));
    user.WriteString(u"Path", u"/home/me/hx/");
    EXPECT_EQ(GetRegisteredProgramPath(u"HX"), u"/home/me/hx/");
}
