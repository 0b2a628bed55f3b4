// Tests of the in-memory ini file.
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include "testing/TestSupport.h"

TEST(MemIniFile, ParsesEditsAndWritesBack) {
    TStringList lines;
    // The input packs in the odd cases: a key before any section, blanks inside the brackets, a
    // second '=' in a value, a line without '=', and a section that returns in another case.
    lines.SetTextStr(u"orphan=1\n[ Main ]\n; note\nName = First = part \nbare line\n\n[Other]\nx=\n[main]\nLate=2\n");
    TMemIniFile ini(u"");
    ini.SetStrings(lines);
    EXPECT_FALSE(ini.ValueExists(u"", u"orphan"));
    EXPECT_EQ(ini.ReadString(u"MAIN", u"name", u""), u"First = part");
    EXPECT_EQ(ini.ReadString(u"Main", u"Late", u""), u"2"); // a repeated section adds to the first
    EXPECT_TRUE(ini.ValueExists(u"Other", u"x"));
    // An empty value exists, yet reads as the default, like text that is no number.
    EXPECT_EQ(ini.ReadInteger(u"Other", u"x", 7), 7);
    EXPECT_EQ(ini.ReadInteger(u"Main", u"Name", 7), 7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(u"Main", u"Late", 0), 2.0);

    TStringList names;
    ini.ReadSection(u"Main", names);
    EXPECT_EQ(names.ToStringArray(), (TStringDynArray{u"Name", u"Late"}));
    // The list still holds Name and Late here; the expected result shows that the call replaces
    // them.
    ini.ReadSections(names);
    EXPECT_EQ(names.ToStringArray(), (TStringDynArray{u"Main", u"Other"}));

    ini.WriteBool(u"New", u"On", true);
    ini.DeleteKey(u"Main", u"late");
    ini.EraseSection(u"other");
    TStringList out;
    ini.GetStrings(out);
    // The orphan key and the note are gone, the bare line stays, and an empty line closes each
    // section.
    EXPECT_EQ(out.ToStringArray(),
              (TStringDynArray{u"[Main]", u"Name=First = part", u"bare line", u"", u"[New]", u"On=1", u""}));

    vxtest::TempDir dir;
    const String file = dir.UPath() + u"settings.ini";
    TMemIniFile onDisk(file);
    onDisk.SetStrings(out);
    onDisk.UpdateFile();
    TMemIniFile reread(file);
    EXPECT_TRUE(reread.ReadBool(u"new", u"on", false));
}
