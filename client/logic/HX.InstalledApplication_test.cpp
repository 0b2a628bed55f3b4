// Installed applications from real menu entries in private XDG data folders: the engine's list through the
// getters, the cache, the design market's filter and its live-share condition, and the preferred applications
// kept in the settings.
#include "client/logic/HX.InstalledApplication.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "client/logic/HX.PreferredApplication.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& lPath, const std::string& lText, bool lExecutable = false) {
    fs::create_directories(fs::path(lPath).parent_path());
    // The temporary stream closes with this statement, so the content is written before the
    // execute right is added.
    std::ofstream(lPath) << lText;
    if (lExecutable) fs::permissions(lPath, fs::perms::owner_all, fs::perm_options::add);
}

class InstalledApplicationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The mixed case of "AcadLT.EXE" is deliberate test data: the filter and the condition
        // have to find it regardless of case.
        for (const char* program : {"acad.exe", "AcadLT.EXE", "editor"})
            WriteFile(Bin(program), "#!/bin/sh\n", true);
    }
    std::string Bin(const std::string& f) const { return Dir.File("bin/" + f); }
    std::string Menu(const std::string& f) const { return Dir.File("home/applications/" + f); }
    void Entry(const std::string& lFile, const std::string& lKeys) {
        // The group header and type are the same for each entry, so a test states only the keys
        // that matter to it.
        WriteFile(Menu(lFile), "[Desktop Entry]\nType=Application\n" + lKeys + "\n");
    }
    void FillMenu() {
        // The "%f" is a desktop entry's placeholder for a file argument; the expected program name
        // "acad.exe" shows that it does not end up in the path.
        Entry("autocad.desktop", "Name=AutoCAD 2024\nExec=" + Bin("acad.exe") + " %f");
        Entry("editor.desktop", "Name=Editor\nExec=" + Bin("editor"));
        Entry("lt.desktop", "Name=AutoCAD LT\nExec=" + Bin("AcadLT.EXE"));
        // This entry and the next two start programs that exist, so a missing program cannot be
        // what keeps them off the list.
        Entry("hidden.desktop", "Name=Hidden\nHidden=true\nExec=" + Bin("editor"));
        Entry("nodisplay.desktop", "Name=Helper\nNoDisplay=true\nExec=" + Bin("acad.exe"));
        Entry("acad-uninstall.desktop", "Name=Remove AutoCAD\nExec=" + Bin("acad.exe"));
    }
    // Caption and program of every entry a getter lists, in its order.
    static std::vector<String> List(IInstalledApplicationGetter& lGetter) {
        std::vector<String> out;
        // The count is taken first because it builds the list that the indexes below refer to.
        const int32_t n = lGetter.GetApplications();
        for (int32_t i = 0; i < n; ++i)
            out.push_back(lGetter.GetCaption(i) + u" " + ExtractFileName(lGetter.GetPath(i)));
        return out;
    }

    // Dir stays first, as the members below take their paths from it while they are built.
    vxtest::TempDir Dir;
    // The folder "none" is never created, so the menu entries of the machine running the tests
    // cannot get into the lists.
    vxtest::ScopedEnv DataDirs{"XDG_DATA_DIRS", Dir.File("none")};
    // Also the user's XDG data folder, where the menu entries are.
    vxtest::DataFolderScope Data{Dir.File("home")};
    // The engine comes last, so it is made after the data folders are redirected and destroyed
    // before they are restored.
    TvxConference Engine;
};

} // namespace

TEST_F(InstalledApplicationsTest, HiddenUndisplayedAndUninstallEntriesAreLeftOut) {
    FillMenu();
    auto all = TInstalledApplicationGetterFactory::CreateAllAppGetter(false, &Engine);
    const std::vector<String> listed = List(*all);
    ASSERT_EQ(listed.size(), 3u);
    // Sets are compared because the order of the entries is not part of what is tested; the size
    // check above rules out duplicates.
    EXPECT_EQ(std::set<String>(listed.begin(), listed.end()),
              (std::set<String>{u"AutoCAD 2024 acad.exe", u"Editor editor", u"AutoCAD LT AcadLT.EXE"}));
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(all->GetInstalledIndex(i), i);
        EXPECT_EQ(fs::path(UTF8Encode(all->GetLnk(i))).parent_path(), fs::path(Menu("")).parent_path());
    }
    // Three entries end at index 2, so 3 is the first index outside and gives an empty caption.
    EXPECT_EQ(all->GetCaption(3), u"");
}

TEST_F(InstalledApplicationsTest, TheDesignMarketListsOnlyTheDrawingProgramsWithTheirFullListIndexes) {
    FillMenu();
    auto all = TInstalledApplicationGetterFactory::CreateAllAppGetter(false, &Engine);
    // This list is the reference: its positions are the engine's indexes, which the filtered
    // getter must lead back to.
    const std::vector<String> full = List(*all);
    auto aecm = TInstalledApplicationGetterFactory::CreateVirticalSpecificAppGetter(vmAECM, true, &Engine);
    ASSERT_EQ(aecm->GetApplications(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t index = aecm->GetInstalledIndex(i);
        ASSERT_GE(index, 0);
        // The filtered entry and the full list's entry at the translated index must be the same
        // application, whatever order the engine lists them in.
        EXPECT_EQ(full[size_t(index)], aecm->GetCaption(i) + u" " + ExtractFileName(aecm->GetPath(i)));
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the name begins with "acad".
        EXPECT_EQ(AnsiLowerCase(ExtractFileName(aecm->GetPath(i))).rfind(u"acad", 0), 0u);
    }
    // Two programs pass the filter, so index 2 lies outside its map, and the same holds for the
    // icon below.
    EXPECT_EQ(aecm->GetInstalledIndex(2), -1);
    EXPECT_EQ(aecm->GetIcon(2, TIconType::Small), nullptr);
    EXPECT_NE(TInstalledApplicationGetterFactory::CreateVirticalSpecificAppGetter(vmNone, false, &Engine), nullptr);
    // The value 7 matches neither case of the factory's switch and so gets no getter.
    EXPECT_EQ(TInstalledApplicationGetterFactory::CreateVirticalSpecificAppGetter(TVerticalMarket(7), false, &Engine),
              nullptr);

    // Their windows never own the share frame once the support is on; case is ignored.
    auto condition = ActivateAutoCadSupport(&Engine);
    ASSERT_NE(condition, nullptr);
    EXPECT_TRUE(condition->IsSatisfied({u"ACAD.EXE"}));
    EXPECT_TRUE(IsProhibitMakingOwnerApp(u"acadlt.exe"));
    EXPECT_FALSE(IsProhibitMakingOwnerApp(u"editor"));
    // The registration does not belong to the fixture, so it is taken back here to keep it from
    // reaching other tests.
    UnregisterProhibitMakingOwnerAppCondition(condition);
}

TEST_F(InstalledApplicationsTest, ACacheThatFoundNothingLooksAgainAndThenKeepsItsList) {
    TCachableInstalledApplications cached(std::make_shared<TInstalledApplications>(&Engine));
    // A count of zero leaves the cache empty, which lets the next call see the entries written in
    // between.
    EXPECT_EQ(cached.GetApplications(), 0);
    FillMenu();
    EXPECT_EQ(cached.GetApplications(), 3);
    fs::remove_all(Dir.File("home/applications"));
    // The menu folder is gone by now, so the three entries can only come from the copy.
    EXPECT_EQ(cached.GetApplications(), 3);
    EXPECT_FALSE(cached.GetPath(2).empty());
    EXPECT_EQ(cached.GetPath(3), u"");
    EXPECT_EQ(cached.GetPath(-1), u"");
}

TEST_F(InstalledApplicationsTest, PreferredApplicationsAreTwoSlotsWrittenThroughToTheSettings) {
    // The list is shared beyond one test, so it is dropped first to start from the settings as
    // they are now.
    FreePreferredApplications();
    TPreferredApplications& p = PreferredApplications();
    TPreferredApplication app;
    EXPECT_FALSE(p.TryGetRegistered(0, app, TIconTypes()));
    p.RegisterApp(0, u"AutoCAD", UTF8Decode(Bin("acad.exe")));
    // The slots are 0 and 1; index 2 lies outside them and must leave the secondary setting empty.
    p.RegisterApp(2, u"Ignored", u"/bin/sh");
    EXPECT_EQ(GetHXSettings()->GetPrimaryPreferredApplicationCaption().GetValue(), u"AutoCAD");
    EXPECT_EQ(GetHXSettings()->GetSecondaryPreferredApplicationPath().GetValue(), u"");
    // A new list reads the settings back.
    FreePreferredApplications();
    // The in-memory list was just dropped, so slot 0 can be filled only from what RegisterApp
    // wrote to the settings.
    ASSERT_TRUE(PreferredApplications().TryGetRegistered(0, app, TIconTypes()));
    EXPECT_EQ(app.FCaption, u"AutoCAD");
    EXPECT_EQ(app.FPath, UTF8Decode(Bin("acad.exe")));
    EXPECT_EQ(app.GetSmallIcon(), nullptr) << "no icon asked for";
    PreferredApplications().UnregisterApp(0);
    EXPECT_FALSE(PreferredApplications().TryGetRegistered(0, app, TIconTypes()));
    // The record still held "AutoCAD" from the earlier lookup, so a lookup that finds nothing also
    // clears what the caller passed in.
    EXPECT_EQ(app.FCaption, u"");
    EXPECT_EQ(GetHXSettings()->GetPrimaryPreferredApplicationPath().GetValue(), u"");
    FreePreferredApplications();
}
