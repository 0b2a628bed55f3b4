// The own account's data, and the autostart entry that stands for "start with the desktop".
#include "contacts/logic/LQ.Logic.MyAccount.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.TestSession.h"
#include "testing/TestSupport.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing entry shows up as a failed text
// comparison.
std::string ReadAll(const std::string& lPath) {
    std::ifstream in(lPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points XDG_CONFIG_HOME into a temporary folder, so the tests do not touch the autostart folder
// of the user who runs them. The space in the program path forces the quoted form of the Exec
// value.
struct AutostartTest : ::testing::Test {
    vxtest::TempDir Dir;
    vxtest::EnvScope Env;
    TApplicationSettingLogic Logic;
    std::string Entry() const { return Dir.File("config/autostart/LQ.desktop"); }
    void SetUp() override {
        Env.Set("XDG_CONFIG_HOME", Dir.File("config").c_str());
        Logic.FProgramPath = u"/opt/Vx Apps/lq/lq";
    }
};

TEST_F(AutostartTest, TheEntryStartsThisProgramAndPassesTheValidator) {
    EXPECT_FALSE(Logic.GetAutoRunAtStartUp());
    Logic.SetAutoRunAtStartUp(true);
    EXPECT_TRUE(Logic.GetAutoRunAtStartUp());
    const std::string text = ReadAll(Entry());
    EXPECT_NE(text.find("Exec=\"/opt/Vx Apps/lq/lq\"\n"), std::string::npos) << text;
    VX_REQUIRE_PROGRAM("desktop-file-validate");
    std::string out;
    EXPECT_EQ(vxtest::RunCommand({"desktop-file-validate", Entry()}, &out), 0) << out;
    EXPECT_EQ(out, "");
    Logic.SetAutoRunAtStartUp(false);
    EXPECT_FALSE(Logic.GetAutoRunAtStartUp());
    EXPECT_FALSE(FileExists(UTF8Decode(Entry())));
}

TEST_F(AutostartTest, AnEntryForThisPathInOtherLetterCaseCounts) {
    Logic.SetAutoRunAtStartUp(true);
    // Both sides become "/opt/vx apps/lq/lq" in lower case, so they match. With /opt/other/lq the
    // same file is still on disk but reads as off.
    Logic.FProgramPath = u"/OPT/vx apps/LQ/lq";
    EXPECT_TRUE(Logic.GetAutoRunAtStartUp());
    Logic.FProgramPath = u"/opt/other/lq";
    EXPECT_FALSE(Logic.GetAutoRunAtStartUp());
}

TEST_F(AutostartTest, APathTheEntryCannotHoldLeavesTheSwitchOff) {
    // Entries are line based, so a line break in the path would end the Exec value early.
    Logic.FProgramPath = u"/opt/bad\nname/lq";
    Logic.SetAutoRunAtStartUp(true);
    EXPECT_FALSE(Logic.GetAutoRunAtStartUp());
    EXPECT_FALSE(FileExists(UTF8Decode(Entry())));
}

TEST(MyAccountLogic, TheOwnPictureFromItsOwnStreamStillRefreshesTheWindow) {
    TMyAccountLogic logic;
    int shown = 0;
    TBytes last;
    logic.FOnShowSelfPicture = [&](TStream& s) {
        ++shown;
        last = s.ReadAllBytes();
    };
    TBytesStream given(TBytes{1, 2, 3});
    logic.SetSelfPicture(given);
    // The first showing read the held stream to its end. This one passes that same stream in, so
    // it proves both that the content is not cleared and that it is rewound.
    logic.SetSelfPicture(logic.GetSelfPicture());
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(last, (TBytes{1, 2, 3}));
    EXPECT_EQ(logic.GetSelfPicture().GetSize(), 3);

    std::vector<TPresenceState> states;
    logic.FOnShowSelfState = [&](TPresenceState s) { states.push_back(s); };
    logic.SetSelfState(csBusy);
    EXPECT_EQ(logic.GetSelfState(), csBusy);
    EXPECT_EQ(states, std::vector<TPresenceState>{csBusy});

    logic.SetSelfMessage(u"hi");
    EXPECT_EQ(logic.GetSelfMessage(), u"hi");
    logic.FEditPersonalMessageEmpty = true;
    EXPECT_EQ(logic.GetSelfMessage(), u"");
    // The department comes from the own contact record and not from this object; this test sets up
    // no record.
    EXPECT_EQ(logic.GetSelfDepartment(), u"");
}

} // namespace

namespace {

struct MyAccountSessionTest : lqtest::SessionTest {};

TEST_F(MyAccountSessionTest, TheOwnNameAndMessageArePublished) {
    TMyAccountLogic logic;
    logic.SetSelfCN(u"Alice B");
    logic.DoUpdateCN();
    logic.SetSelfMessage(u"in a meeting");
    logic.DoUpdateMessages();
    std::vector<std::pair<std::string, std::string>> fields;
    // Collects the parameters of all requests in sending order. Exactly two pairs show that each
    // update sends its own field and does not repeat the other.
    for (const auto& r : Sent("setaccount"))
        for (const auto& p : r.Params)
            fields.push_back(p);
    EXPECT_EQ(fields, (std::vector<std::pair<std::string, std::string>>{{"CN", "Alice B"},
                                                                        {"PersonalMessage", "in a meeting"}}));
    const bool found = !Sent("setpresence").empty();
    EXPECT_TRUE(found);

    // Takes the contact model away and forgets the earlier requests, so that any request after
    // this point would come from the next update.
    SetOIDs(nullptr);
    Server.ClearRequests();
    logic.DoUpdateCN(); // no own record: nothing goes out
    EXPECT_TRUE(Server.Requests().empty());
    // The fixture's model is put back for whatever still runs after the test body.
    SetOIDs(&Oids);
}

} // namespace
