/*
 * Checks the secret file, the secret service and the file lock against real files and a real
 * keyring. The file tests work in a temporary folder and look at the permissions as well as the
 * contents. The service is tried once with no session bus in the environment and once on a private
 * bus, where a shell script drives a separate probe program and the test reads its output. The
 * lock test sets two lock objects on one path against each other.
 */
#include "platform/win/SecretStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "platform/win/FileLock.h"
#include "testing/TestSupport.h"

TEST(UserSecretFile, KeepsSecretsInAFileOnlyTheUserCanRead) {
    vxtest::TempDir dir;
    const String path = dir.UPath() + u"secrets";
    TUserSecretFile file(path);
    std::string secret;
    // No file exists yet: it reads as an empty map, and the lookup fails for want of the key.
    EXPECT_FALSE(file.Lookup(u"DEFAULT/ProxyPassword", secret));
    // The blank, the line break and the bytes above 127 would break a plain text line; they come
    // back intact only through the Base64 fields.
    ASSERT_TRUE(file.Store(u"DEFAULT/ProxyPassword", "s3cret \n\xc3\xa4"));
    ASSERT_TRUE(file.Store(u"CN=Bob/ProxyPassword", "other"));
    ASSERT_TRUE(file.Lookup(u"DEFAULT/ProxyPassword", secret));
    EXPECT_EQ(secret, "s3cret \n\xc3\xa4");
    struct stat st {};
    ASSERT_EQ(stat(ToNativePath(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(file.Remove(u"DEFAULT/ProxyPassword"));
    EXPECT_FALSE(file.Lookup(u"DEFAULT/ProxyPassword", secret));
    ASSERT_TRUE(file.Lookup(u"CN=Bob/ProxyPassword", secret));

    // A file others can read is not trusted with secrets, nor read for them.
    chmod(ToNativePath(path).c_str(), 0644);
    EXPECT_FALSE(file.Lookup(u"CN=Bob/ProxyPassword", secret));
    // Store reads the file before writing, so the wrong mode stops it too and the old contents
    // stay.
    EXPECT_FALSE(file.Store(u"CN=Bob/ProxyPassword", "x"));
}

TEST(SecretService, WithoutASessionBusTheServiceIsNotThere) {
    const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
    // A copy, because the pointer from getenv need not survive the changes to the environment
    // below.
    const std::string saved = old ? old : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::string secret;
    // Starts as true so that the check below proves the call resets it even when it fails.
    bool found = true;
    EXPECT_FALSE(SecretServiceStore(u"DEFAULT", u"ProxyPassword", "x"));
    EXPECT_FALSE(SecretServiceLookup(u"DEFAULT", u"ProxyPassword", secret, found));
    EXPECT_FALSE(found);
    if (old) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

// A private session bus with an unlocked keyring of its own, as the desktop gives.
TEST(SecretService, StoresAndFindsASecretInTheDesktopKeyring) {
    VX_REQUIRE_PROGRAM("dbus-run-session");
    VX_REQUIRE_PROGRAM("gnome-keyring-daemon");
    VX_REQUIRE_PROGRAM("gdbus");
    vxtest::TempDir dir;
    mkdir(dir.File("home").c_str(), 0700);
    mkdir(dir.File("run").c_str(), 0700);
    const std::string script = dir.File("keyring.sh");
    // The unnamed stream closes at the end of the statement, so the script is complete before the
    // shell runs it. The script polls up to 100 times, 0.1 s apart, until the keyring owns its bus
    // name, as a store sent earlier could fail; a failed store ends it with 3.
    std::ofstream(script) << "printf test-pass | gnome-keyring-daemon --foreground --unlock --components=secrets "
                             ">/dev/null 2>&1 & GK=$!\n"
                             "for i in $(seq 100); do gdbus call --session -d org.freedesktop.DBus -o "
                             "/org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets "
                             "2>/dev/null | grep -q true && break; sleep 0.1; done\n"
                             "\"$PROBE\" store 'CN=Ann' ProxyPassword 's3cret' || exit 3\n"
                             "\"$PROBE\" lookup 'CN=Ann' ProxyPassword\n"
                             "\"$PROBE\" lookup 'CN=Bob' ProxyPassword\n"
                             "\"$PROBE\" clear 'CN=Ann' ProxyPassword\n"
                             "\"$PROBE\" lookup 'CN=Ann' ProxyPassword\n"
                             "kill $GK\n";
    std::string output;
    // env -i drops the caller's environment, the address of the real session bus included; with
    // HOME and the runtime folder in the temporary folder, the keyring works apart from the user's
    // own.
    const int rc = vxtest::RunCommand({"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + dir.File("home"),
                                       "XDG_RUNTIME_DIR=" + dir.File("run"), std::string("PROBE=") + VX_SECRET_PROBE,
                                       "dbus-run-session", "--", "sh", script},
                                      &output);
    EXPECT_EQ(rc, 0) << output;
    // In order: Ann's secret after the store, nothing for Bob, whose section differs, and nothing
    // for Ann after the clear.
    EXPECT_NE(output.find("found:s3cret\nnone\nnone\n"), std::string::npos) << output;
}

TEST(FileLock, ASecondHolderWaitsAndGivesUpInTime) {
    vxtest::TempDir dir;
    TFileLock first(dir.UPath() + u"x.lock");
    TFileLock second(dir.UPath() + u"x.lock");
    ASSERT_TRUE(first.Acquire(1000));
    // The first object still holds the lock, so the short wait has to run out; after its release
    // the same object succeeds.
    EXPECT_FALSE(second.Acquire(50));
    first.Release();
    EXPECT_TRUE(second.Acquire(1000));
    EXPECT_TRUE(FileExists(dir.UPath() + u"x.lock"));
}
