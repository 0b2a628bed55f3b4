/*
 * Checks where the data folder lands and how the addresses of the online manual are put together.
 * The folder cases run under a DataFolderScope built on temporary folders, with /proc as the
 * location that cannot be written, which pushes the search on to the next candidate. The language
 * cases pass plain culture names and country codes to the helper functions. The last case builds
 * whole addresses and relies on this process having no user-interface language chosen.
 */
#include "common/Shared.DataFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxTestScopes.h"
#include "testing/TestSupport.h"

namespace {

// Names come in no fixed order and without "." and "..", so callers just test for emptiness. A
// missing folder throws, which fails the test as well.
std::vector<std::string> Entries(const std::string& lFolder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(lFolder))
        names.push_back(e.path().filename().string());
    return names;
}

} // namespace

TEST(DataFolder, TheUsersDataFolderIsCreatedAndKept) {
    vxtest::TempDir home, temp;
    vxtest::DataFolderScope scope(home.Path(), temp.Path().c_str());
    const String folder = GetDataFolder();
    EXPECT_EQ(folder, home.UPath() + u"Halvern/Quorvane/");
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_TRUE(Entries(home.File("Halvern/Quorvane")).empty()); // the probe left nothing
    // The settings file and the xvf folder carry the running program's name, so the expected value
    // is taken from the executable and not written out.
    const String program = ExtractFileName(GetModuleFileName());
    EXPECT_EQ(GetSettingsFileName(), folder + program + u"_settings.xml");
    EXPECT_EQ(GetCommonSettingsFileName(), folder + u"Common_settings.xml");
    EXPECT_EQ(GetLiveShareOptionsFileName(), folder + u"liveshare_options.xml");
    EXPECT_EQ(GetDeviceDatabaseFileName(), folder + u"devices.xdd");
    EXPECT_EQ(GetUserLanguagesFolder(), folder + u"Languages/");
    EXPECT_EQ(GetXvfFolder(), folder + program + u"/xvf/");
    // Found once: a later change of the environment does not move it.
    setenv("XDG_DATA_HOME", temp.Path().c_str(), 1);
    EXPECT_EQ(GetDataFolder(), folder);
}

TEST(DataFolder, AFolderThatCannotBeWrittenFallsBackToTheTemporaryFolderThenTheProgramFolder) {
    vxtest::TempDir temp;
    // /proc takes no folders, also for root; a mode-0555 folder would not stop root.
    {
        vxtest::DataFolderScope scope("/proc", temp.Path().c_str());
        const String folder = GetDataFolder();
        // The maker's folder carries the effective user id here, "Halvern-1000" for user 1000, so
        // users who share one temporary folder get separate folders.
        EXPECT_EQ(folder, temp.UPath() + u"Halvern-" + IntToStr(int64_t(geteuid())) + u"/Quorvane/");
        struct stat st {};
        // Peels two levels off: ".../Halvern-1000/Quorvane/" loses its separator, then "Quorvane",
        // which leaves the maker's folder. ASSERT ends the test on failure, since st would then
        // hold no mode to compare.
        ASSERT_EQ(stat(ToNativePath(ExcludeTrailingPathDelimiter(ExtractFileDir(ExcludeTrailingPathDelimiter(folder))))
                           .c_str(),
                       &st),
                  0);
        EXPECT_EQ(st.st_mode & 0777, 0700u); // the maker's folder in the shared temporary folder is private
        EXPECT_TRUE(Entries(ToNativePath(folder)).empty());
    }
    {
        // Both earlier candidates are refused, which leaves the program's folder. GetDataFolder
        // keeps its answer, so a result that differs from the block above also shows that the
        // search ran again.
        vxtest::DataFolderScope scope("/proc", "/proc");
        EXPECT_EQ(GetDataFolder(), ExtractFilePath(GetModuleFileName()) + u"Halvern/Quorvane/");
    }
    // This folder lies beside the test program, outside the TempDir, and has to be removed by
    // hand. The EXPECT above lets the test go on after a mismatch, so the removal still runs.
    std::filesystem::remove_all(ToNativePath(ExtractFilePath(GetModuleFileName()) + u"Halvern"));
}

TEST(DataFolder, TheWriteTestLeavesNothingBehind) {
    vxtest::TempDir dir;
    mkdir(dir.File("$vxTemp").c_str(), 0700); // an empty leftover of an earlier test is replaced
    EXPECT_TRUE(IsFolderWritable(dir.UPath()));
    EXPECT_TRUE(Entries(dir.Path()).empty());
    EXPECT_FALSE(IsFolderWritable(u"/proc"));
    EXPECT_FALSE(IsFolderWritable(dir.UPath() + u"missing"));
    // A planted link is never followed.
    symlink(dir.File("target").c_str(), dir.File("write.dsk").c_str());
    // The link points to a target that does not exist. Writing through it would create that
    // target, so its absence afterwards proves the link was not followed.
    EXPECT_TRUE(WriteTestFile(dir.UPath() + u"write.dsk"));
    EXPECT_FALSE(FileExists(dir.UPath() + u"target"));
}

TEST(ManualAddresses, LanguageFoldersOfTheMainAndTopicPages) {
    // The main page goes by the culture's own region, the topic page by the user's country group:
    // es-MX has "usaspa" as its main folder, yet its topics are in "spa" for group 2 and in
    // "usaspa" for group 0. A language can have topics without a main page, as pt-BR with "pt" and
    // "en". "DE-at" shows that case does not matter.
    const struct {
        const char16_t* Culture;
        const char16_t* Main;
        const char16_t* TopicInEurope;
        const char16_t* TopicElsewhere;
    } cases[] = {
        {u"es-MX", u"usaspa", u"spa", u"usaspa"}, {u"es-US", u"usaspa", u"spa", u"usaspa"},
        {u"es-ES", u"spa", u"spa", u"usaspa"},    {u"es", u"spa", u"spa", u"usaspa"},
        {u"pt-BR", u"en", u"pt", u"pt"},          {u"ja-JP", u"jp", u"jp", u"jp"},
        {u"DE-at", u"de", u"de", u"de"},          {u"fr", u"fr", u"fr", u"fr"},
        {u"zh-TW", u"en", u"zh", u"zh"},          {u"", u"en", u"en", u"en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Culture));
        EXPECT_EQ(GetManualMainLanguageFolder(c.Culture), c.Main);
        EXPECT_EQ(GetManualTopicLanguageFolder(c.Culture, 2), c.TopicInEurope);
        // Group 0 is also what an unknown country gives, so this column covers that case too.
        EXPECT_EQ(GetManualTopicLanguageFolder(c.Culture, 0), c.TopicElsewhere);
    }
    EXPECT_EQ(GetCountryGroup(u"ES"), 2);
    EXPECT_EQ(GetCountryGroup(u"US"), 0);
    EXPECT_EQ(GetCountryGroup(u"IS"), 0); // Iceland, Monaco and Montenegro are not in the group
    EXPECT_EQ(GetCountryGroup(u"ME"), 0);
    EXPECT_EQ(GetCountryGroup(u""), 0);
}

TEST(ManualAddresses, TopicPagesAndTheirIdentifiers) {
    vxtest::TempDir home;
    vxtest::DataFolderScope scope(home.Path());
    EXPECT_EQ(GetHelpTopicId(mtMyMic), GetHelpTopicId(mtMySpeaker));
    EXPECT_EQ(GetHelpTopicId(mtMyMic), GetHelpTopicId(mtMyAudioDevice));
    EXPECT_EQ(GetHelpTopicId(mtMyVideo), GetHelpTopicId(mtMyVideoDevice));
    EXPECT_EQ(GetHelpTopicId(mtRoomSystem), u"t-9g704j2vse7dmq3yj2xf09p8op");
    // mtRoomSystem is 18, so 19 is the first value past the enumeration. It has no identifier, and
    // the address built from it ends right after "topicId=".
    EXPECT_EQ(GetHelpTopicId(TManualTopicType(19)), u"");
    const String topic = GetHelpTopicURL(TManualTopicType(19));
    EXPECT_TRUE(StartsStr(u"https://", topic));
    EXPECT_TRUE(EndsStr(u"/html/view.html?topicId=", topic)) << UTF8Encode(topic);
    EXPECT_TRUE(EndsStr(u"/html/main.html", GetOnlineManualBaseURL()));
    EXPECT_TRUE(EndsStr(u"/html/accordion.html?topicId=t-luf155h4ejwrdqf5t3c0id07ur", GetQuickHelpURL(false)));
    EXPECT_TRUE(EndsStr(u"/html/accordion.html?topicId=t-gmm0qwec20hdj5qy80nojyz59g", GetQuickHelpURL(true)));
    // No language chosen (no catalogue here): every page is in the English folder, none has an empty one.
    ASSERT_TRUE(UILanguage().GetCulture().empty()) << "this process loads no catalogue";
    for (const String& url : {GetQuickHelpURL(false), GetHelpTopicURL(mtChat), GetOnlineManualBaseURL()}) {
        EXPECT_EQ(url.find(u"//html"), String::npos) << UTF8Encode(url);
        EXPECT_NE(url.find(u"/manual/v5/en/html/"), String::npos) << UTF8Encode(url);
    }
}
