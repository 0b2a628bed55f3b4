/*
 * Checks how an options XML file becomes a list of application names, and how conditions over such
 * names are registered and asked. The fixture writes text into a temporary folder, and the first
 * tests load it through TLiveShareOptionsLoader and compare the resulting list as one joined
 * string. The later tests go through the process-wide condition list behind IsLaunchWindowApp, so
 * the conditions they register are handed to TRegisteredConditions, which takes them out again at
 * the end of the test.
 */
#include "common/vxLiveShareOptions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/TestSupport.h"

namespace {

class LiveShareOptions : public ::testing::Test {
  protected:
    // Each call overwrites the same file. The stream is a temporary that is destroyed at the end
    // of its statement, so the content is flushed and closed before the path is handed out.
    String Write(const std::string& content) {
        std::ofstream(FDir.File("liveshare_options.xml"), std::ios::binary) << content;
        return FDir.UPath() + u"liveshare_options.xml";
    }
    // Loads the content; answers the list joined by "|", or "invalid".
    std::string Load(const std::string& content) {
        TLiveShareOptionsLoader loader;
        if (!loader.LoadFromFile(Write(content))) {
            // A failed load must leave nothing behind, even when the document breaks off after a
            // name was read. EXPECT is used because the ASSERT macros cannot stand in a function
            // that returns a value.
            EXPECT_EQ(loader.GetVersion(), 0);
            EXPECT_TRUE(loader.GetLaunchWindowApps().empty());
            return "invalid";
        }
        std::string s;
        // The separator is added once s holds text. A valid file without names gives "", which
        // stays distinct from "invalid".
        for (const String& a : loader.GetLaunchWindowApps())
            s += (s.empty() ? "" : "|") + UTF8Encode(a);
        return s;
    }
    vxtest::TempDir FDir;
};

// The attributes follow the element name directly, so a non-empty rootAttributes must begin with a
// space; "" gives a root without a version.
std::string Options(const std::string& inner, const std::string& rootAttributes = " version=\"1\"") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<liveshareoptions" + rootAttributes + ">" + inner +
           "</liveshareoptions>";
}

TEST_F(LiveShareOptions, FileFormat) {
    // Pairs of file content and expected Load result. Element and attribute names match in any
    // case, duplicates are found after lower-casing, and applications with a missing or empty name
    // are dropped. The version must be a non-zero number in the root's first attribute: id="1"
    // before it makes the file invalid.
    const std::pair<std::string, const char*> cases[] = {
        {Options("<launchwindowapps><windows><application name=\"editor.exe\"/>"
                 "<application name='Viewer.EXE'></application></windows></launchwindowapps>"),
         "editor.exe|viewer.exe"},
        {Options("<LaunchWindowApps><Windows><Application Name=\"EDITOR.EXE\"/><application name=\"Editor.exe\"/>"
                 "</Windows></LaunchWindowApps>",
                 " VERSION=\"7\""),
         "editor.exe"},
        {Options("<launchwindowapps><windows><application/><application name=\"\"/><application name=\"a.exe\"/>"
                 "</windows></launchwindowapps>"),
         "a.exe"},
        // A short-form element of another name ends the reading: skipping it runs to the document's end.
        {Options("<launchwindowapps><windows><application name=\"a.exe\"/><comment/>"
                 "<application name=\"b.exe\"/></windows></launchwindowapps>"),
         "a.exe"},
        // Other elements before "windows" are skipped whole, their applications too.
        {Options("<launchwindowapps><other><application name=\"x.exe\"/></other>"
                 "<windows><application name=\"b.exe\"/></windows></launchwindowapps>"),
         "b.exe"},
        {Options("<x><launchwindowapps/></x>"), ""},
        {Options("<launchwindowapps></launchwindowapps>"), ""},
        // A later list replaces an earlier one.
        {Options("<launchwindowapps><windows><application name=\"a.exe\"/></windows></launchwindowapps>"
                 "<launchwindowapps><windows><application name=\"b.exe\"/></windows></launchwindowapps>"),
         "b.exe"},
        {Options("", " version=\"0\""), "invalid"},
        {Options("", " version=\"x\""), "invalid"},
        {Options("", ""), "invalid"},
        {Options("", " id=\"1\" version=\"1\""), "invalid"},
        {"<!-- comments are no nodes --><liveshareoptions version=\"1\"/>", ""},
        {"<other version=\"1\"/>", "invalid"},
        {Options("<launchwindowapps><windows><application name=\"a.exe\"></windows>") + "<", "invalid"},
        {"", "invalid"},
    };
    for (const auto& [content, result] : cases)
        EXPECT_EQ(Load(content), result) << content;
}

TEST_F(LiveShareOptions, SizeLimit) {
    const std::string head = Options("<launchwindowapps><windows><application name=\"a.exe\"/></windows>"
                                     "</launchwindowapps>");
    // Spaces after the root element keep the document well-formed, so the size alone decides. The
    // head has 172 bytes and gets 3924 spaces.
    const std::string at4096 = head + std::string(4096 - head.size(), ' ');
    ASSERT_EQ(at4096.size(), 4096u);
    // The limit is inclusive: 4096 bytes load, 4097 do not.
    EXPECT_EQ(Load(at4096), "a.exe");
    EXPECT_EQ(Load(at4096 + " "), "invalid");
    // One loader serves both failures; each must come back as false, not as an exception.
    TLiveShareOptionsLoader loader;
    EXPECT_FALSE(loader.LoadFromFile(FDir.UPath() + u"missing.xml"));
    EXPECT_FALSE(loader.LoadFromFile(FDir.UPath())); // a folder
}

// Counts the questions about "counted.exe" only, so a question about another name does not disturb
// the numbers.
class TCountingCondition : public ILiveShareApplicationCondition {
  public:
    explicit TCountingCondition(bool lAnswer) : FAnswer(lAnswer) {}
    bool IsSatisfied(const TLiveShareAppInfo& AppInfo) override {
        if (AppInfo.Name == u"counted.exe") ++FAsked;
        // Even with a true answer it accepts just its own name, so no other application is
        // affected while it is registered.
        return FAnswer && AppInfo.Name == u"counted.exe";
    }
    int FAsked = 0;

  private:
    bool FAnswer;
};

// The conditions a test registers are unregistered at its end: the list is process-wide.
class TRegisteredConditions {
  public:
    // Runs when a failed ASSERT leaves the test early, too. Unregistering needs the same pointer
    // that was registered, which is why the list keeps shared pointers.
    ~TRegisteredConditions() {
        for (const auto& c : FConditions)
            UnregisterLaunchWindowAppCondition(c);
    }
    void Add(const std::shared_ptr<ILiveShareApplicationCondition>& lCondition) {
        // ApplyLiveShareOptionsFile answers null when it registered nothing, and then there is
        // nothing to take out.
        if (lCondition) FConditions.push_back(lCondition);
    }
    // A condition registered twice is noted twice here, so the destructor may unregister one that
    // is no longer listed; that is ignored.
    void Register(const std::shared_ptr<ILiveShareApplicationCondition>& lCondition) {
        RegisterLaunchWindowAppCondition(lCondition);
        Add(lCondition);
    }

  private:
    std::vector<std::shared_ptr<ILiveShareApplicationCondition>> FConditions;
};

TEST_F(LiveShareOptions, ApplyRegistersOneConditionForValidFilesOnly) {
    TRegisteredConditions registered;
    // Shows that the name is unknown beforehand, so the later true answer must come from the
    // applied file.
    EXPECT_FALSE(IsLaunchWindowApp(u"applied.exe"));
    EXPECT_EQ(
        ApplyLiveShareOptionsFile(Write(Options("<launchwindowapps><windows><application name=\"NotApplied.exe\"/>"
                                                "</windows></launchwindowapps>",
                                                " version=\"0\""))),
        nullptr);
    EXPECT_FALSE(IsLaunchWindowApp(u"notapplied.exe"));
    EXPECT_EQ(ApplyLiveShareOptionsFile(FDir.UPath() + u"missing.xml"), nullptr);
    registered.Add(
        ApplyLiveShareOptionsFile(Write(Options("<launchwindowapps><windows><application name=\"Applied.exe\"/>"
                                                "</windows></launchwindowapps>"))));
    // "Applied.exe" is stored as "applied.exe" and matches a name in any case, but only as a
    // whole: "applied" without its extension is refused.
    EXPECT_TRUE(IsLaunchWindowApp(u"APPLIED.EXE"));
    EXPECT_TRUE(IsLaunchWindowApp(u"applied.exe"));
    EXPECT_FALSE(IsLaunchWindowApp(u"applied"));

    // The condition is given a lower-cased list, as the loader delivers it, and must fold the case
    // of the name it is asked about.
    TAppNameListCondition condition({u"editor.exe"});
    EXPECT_TRUE(condition.IsSatisfied({u"EDITOR.exe"}));
    EXPECT_FALSE(condition.IsSatisfied({u"editor.exe2"}));
}

TEST(LiveShareAppConditions, RegistrationOrderDuplicatesAndNull) {
    auto first = std::make_shared<TCountingCondition>(false);
    auto second = std::make_shared<TCountingCondition>(true);
    auto third = std::make_shared<TCountingCondition>(false);
    TRegisteredConditions registered;
    // Registering null must neither fail nor disturb the searches below.
    registered.Register(nullptr);
    registered.Register(first);
    registered.Register(first);
    registered.Register(second);
    registered.Register(third);
    // The search runs in order of registration: first says false, second says true, and third is
    // not reached.
    EXPECT_TRUE(IsLaunchWindowApp(u"counted.exe"));
    EXPECT_EQ(first->FAsked, 1); // listed once
    EXPECT_EQ(second->FAsked, 1);
    EXPECT_EQ(third->FAsked, 0); // the first true answer ends the search

    UnregisterLaunchWindowAppCondition(second);
    UnregisterLaunchWindowAppCondition(second); // no longer listed: ignored
    // With second gone the search passes first and reaches third. Both say false, so first now
    // stands at 2, third at 1 and second still at 1.
    EXPECT_FALSE(IsLaunchWindowApp(u"counted.exe"));
    EXPECT_EQ(first->FAsked, 2);
    EXPECT_EQ(second->FAsked, 1);
    EXPECT_EQ(third->FAsked, 1);
}

} // namespace
