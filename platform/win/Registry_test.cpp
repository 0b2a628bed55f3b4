/*
 * Checks that keys and values written through one registry object are found by another that reads
 * the file anew, whatever the case of the names, and that the two hives stay apart.
 */
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/RegistryHiveScope.h"
#include "testing/TestSupport.h"

namespace {

struct RegistryTest : ::testing::Test {
    vxtest::TempDir Dir;
    // Declared after Dir because its paths are built from it.
    const vxtest::RegistryHiveScope Hives{Dir.UPath() + u"user/registry.ini", Dir.UPath() + u"machine.ini"};
};

} // namespace

TEST_F(RegistryTest, KeysAndValuesPersistPerHiveIgnoringCase) {
    TRegistry user;
    EXPECT_FALSE(user.KeyExists(u"\\Software\\Halvern\\LQ\\"));
    EXPECT_FALSE(user.OpenKeyReadOnly(u"\\Software\\Halvern\\LQ\\"));
    EXPECT_FALSE(user.OpenKey(u"\\Software\\Halvern\\LQ\\", false));
    // The failed opens above left no key open, so writing has to throw.
    EXPECT_THROW(user.WriteString(u"Path", u"x"), ERegistryException);
    ASSERT_TRUE(user.OpenKey(u"\\Software\\Halvern\\LQ\\", true));
    user.WriteString(u"Logging", u"");
    user.WriteString(u"Path", u"/opt/quorvane/lq/");
    // The refused value must not disturb the two already written, which are read back below.
    EXPECT_THROW(user.WriteString(u"Bad", u"two\nlines"), ERegistryException);
    user.CloseKey();

    TRegistry again;
    EXPECT_TRUE(again.KeyExists(u"software\\halvern\\lq"));
    ASSERT_TRUE(again.OpenKeyReadOnly(u"Software\\Halvern\\LQ"));
    EXPECT_TRUE(again.ValueExists(u"logging"));
    EXPECT_FALSE(again.ValueExists(u"Other"));
    EXPECT_EQ(again.ReadString(u"PATH"), u"/opt/quorvane/lq/");
    EXPECT_EQ(again.ReadString(u"Other"), u"");
    EXPECT_THROW(again.WriteString(u"Path", u"y"), ERegistryException); // read-only

    TRegistry machine(TRegistryRoot::LocalMachine);
    EXPECT_FALSE(machine.KeyExists(u"\\Software\\Halvern\\LQ\\"));
    // Merely asking for a key must not create the hive's file.
    EXPECT_FALSE(FileExists(Dir.UPath() + u"machine.ini"));
    // The temporary file was renamed over the hive, so none is left.
    EXPECT_FALSE(FileExists(Dir.UPath() + u"user/registry.ini.new"));
}
