// A stored message from Alice to Bob through the local presence server, both programs as users start them
// on a private X display: Alice writes it on her messages page (xdotool), Bob's list shows it unread and
// his double click opens its window, and his Print in that window gives its text on paper. Screenshots go to
// the artefacts folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/vxCommon.h"
#include "contacts/program/LQ.ProgramTestSupport.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "platform/rtl/Threads.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"
#include "testing/presence_server/vxPresenceServer.h"

using namespace lqtest;

namespace {

// The entries of a message store as an independent reader sees them: "entry <dn> <offset> <deleted> <read>
// <noautodelete> <type> ...".
std::vector<std::string> StoreEntries(const std::string& lIndexFile) {
    std::string dataFile = lIndexFile.substr(0, lIndexFile.size() - 4) + ".npd";
    std::string out;
    vxtest::RunCommand({vxtest::FindProgram("python3"), VX_POPUP_STORE_READER, lIndexFile, dataFile}, &out, 30000);
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.rfind("entry ", 0) == 0) entries.push_back(line);
        start = end + 1;
    }
    return entries;
}

class LqMessages : public ::testing::Test, protected TAliceAndBob {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "openbox", "xdotool", "import", "python3"})
            VX_REQUIRE_PROGRAM(program);
        ASSERT_NO_FATAL_FAILURE(StartDisplayAndServer("1280x900x24", false));
    }
    void TearDown() override { Server.Stop(); }
    std::string BobsStore() const { return Dir.File("bob/data/Halvern/Quorvane/lq_popups.npi"); }
};

// Where the main window's controls stand (window coordinates): the page buttons of the side menu below
// the menu bar and the own picture, and the messages page's New Message button and first message row.
constexpr int cSideMenuX = 49;
constexpr int cMessagesPageY = 350;
constexpr int cNewMessageX = 167, cNewMessageY = 44;
constexpr int cFirstRowX = 300, cFirstRowY = 164;
constexpr int cSendX = 42, cSendY = 32;
constexpr int cSentListX = 242, cSentListY = 110;
// The received message's Print button.
constexpr int cPrintX = 322, cToolY = 20;

TEST_F(LqMessages, AliceSendsBobAMessageThatHisListShowsUnreadUntilHisDoubleClickOpensIt) {
    // Rich bodies, so that Bob's print goes through the message's RTF.
    Server.Service().ClientSettings = "<s><e name=\"AllowRichContent\">1</e></s>";
    {
        // Alice's own data folder by its path: the process keeps the data folder of its first test.
        TvxXmlDocumentEx doc;
        TXMLFavoriteData favorites(&doc);
        favorites.SetXMLFileName(UTF8Decode(Dir.File("alice/data/Halvern/Quorvane/lq")) + cFavoritesFileSuffix);
        favorites.SetCurrentIndex(u"alice@local");
        favorites.AddFavorite(TextToGuid(UTF8Decode(Server.AccountOid("bob@local"))));
    }
    vxtest::ChildProcess alice, bob;
    ASSERT_TRUE(Start(bob, "bob"));
    const std::string bobMain = PollForWindow(bob.Pid(), "^Quorvane - Bob$");
    ASSERT_FALSE(bobMain.empty()) << Log("bob");
    ASSERT_TRUE(Start(alice, "alice"));
    const std::string main = PollForWindow(alice.Pid(), "^Quorvane - Alice$");
    ASSERT_FALSE(main.empty()) << Log("alice");
    Tool("xdotool", {"windowmove", "--sync", bobMain, "700", "0"});
    // The chooser lists Bob once Alice's program knows him.
    ASSERT_TRUE(WaitUntilKnown(Server, "alice@local", "bob@local"));

    // Alice's messages page, New Message, Bob chosen in the contact chooser.
    ClickAt(main, cSideMenuX, cMessagesPageY);
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(main, "lq-messages-alice.png");
    ClickAt(main, cNewMessageX, cNewMessageY);
    const std::string chooser = PollForWindow(alice.Pid(), "^Select Contacts$");
    ASSERT_FALSE(chooser.empty()) << Log("alice");
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(chooser, "lq-messages-chooser.png");
    ClickAt(chooser, 302, 100);
    Tool("xdotool", {"sleep", "0.5"});
    ClickAt(chooser, 43, 176); // Bob's box
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(chooser, "lq-messages-chooser-bob.png");
    ClickAt(chooser, 255, 532); // OK
    const std::string compose = PollForWindow(alice.Pid(), "^Message$");
    ASSERT_FALSE(compose.empty()) << Log("alice");
    Tool("xdotool", {"windowactivate", "--sync", compose});
    Tool("xdotool", {"type", "--delay", "30", "Lunch  "});
    ClickAt(compose, 300, 300);
    Tool("xdotool", {"type", "--delay", "30", "See you at noon"});
    Tool("xdotool", {"sleep", "0.3"});
    Screenshot(compose, "lq-messages-compose.png");
    ClickAt(compose, cSendX, cSendY);
    EXPECT_TRUE(RunUntil([&] { return PollForWindow(alice.Pid(), "^Message$", 500, true).empty(); }, cWaitMs))
        << "the compose window closes once the message went";

    // With Bob's default alerts the message's window opens at once and the message counts as read. Waited for
    // here: coming up later, it would stand over Alice's window where her double click below lands.
    const std::string arrived = PollForWindow(bob.Pid(), "^Lunch$");
    ASSERT_FALSE(arrived.empty()) << Log("bob");
    SettledGeometry(arrived);
    Screenshot(arrived, "lq-messages-arrived.png");

    // Alice's sent list has it.
    ClickAt(main, cSentListX, cSentListY);
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(main, "lq-messages-alice-sent.png");
    std::vector<std::string> sent;
    EXPECT_TRUE(RunUntil(
        [&] {
            sent = StoreEntries(Dir.File("alice/data/Halvern/Quorvane/lq_popups.npi"));
            return sent.size() == 1 && sent[0].find(" 0 0 0 0 ") != std::string::npos; // type 0: sent
        },
        30000))
        << (sent.empty() ? "" : sent[0]);
    // Her double click on that row opens the message again in a compose window, to send it once more.
    ClickAt(main, cFirstRowX, cFirstRowY, 1, 2);
    const std::string again = PollForWindow(alice.Pid(), "^Message$");
    EXPECT_FALSE(again.empty()) << "the sent message opens in a compose window";
    if (!again.empty()) {
        Tool("xdotool", {"sleep", "0.5"});
        Screenshot(again, "lq-messages-alice-again.png");
    }

    // Bob prints it from its window: the print dialog's PDF file (no printer here), confirmed with Enter.
    VX_REQUIRE_PROGRAM("pdftotext");
    ClickAt(arrived, cPrintX, cToolY);
    const std::string printDialog = WaitForWindow(bob.Pid(), "^Print$", 30000);
    ASSERT_FALSE(printDialog.empty()) << Log("bob");
    Tool("xdotool", {"windowactivate", "--sync", printDialog});
    Tool("xdotool", {"key", "Return"});
    const auto printed = [&] {
        for (const auto& e : std::filesystem::recursive_directory_iterator(Dir.Path()))
            if (e.path().extension() == ".pdf") return e.path().string();
        return std::string();
    };
    std::string printedText;
    EXPECT_TRUE(RunUntil(
        [&] {
            return !printed().empty() &&
                   vxtest::RunCommand({vxtest::FindProgram("pdftotext"), printed(), "-"}, &printedText) == 0 &&
                   printedText.find("See you at noon") != std::string::npos;
        },
        30000))
        << printedText << Log("bob");
    std::vector<std::string> entries;
    const auto files = [&] {
        std::string list;
        for (const auto& r : Server.Requests())
            if (!r.Command.empty() && r.Command != "getcommands") list += "request " + r.Command + "\n";
        return list;
    };
    // entry <dn> <offset> <deleted> <read> <noautodelete> <type: 1 received> ...
    const auto stored = [&](const std::string& lFlags) {
        return RunUntil(
            [&] {
                entries = StoreEntries(BobsStore());
                return entries.size() == 1 && entries[0].find(lFlags) != std::string::npos;
            },
            30000);
    };
    EXPECT_TRUE(stored(" 0 1 0 1 ")) << (entries.empty() ? files() : entries[0]);

    // Bob marks it unread from his list's menu; his double click opens it again and it is read.
    ClickAt(bobMain, cSideMenuX, cMessagesPageY);
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(bobMain, "lq-messages-bob-list.png");
    Tool("xdotool", {"windowactivate", "--sync", bobMain});
    Tool("xdotool", {"mousemove", "--window", bobMain, std::to_string(cFirstRowX), std::to_string(cFirstRowY)});
    ASSERT_FALSE(OpenMenu(bob.Pid(), [] { Tool("xdotool", {"click", "3"}); }).empty()) << Log("bob");
    // A pop-up window reads back black on its own: the screen shows it, once painted.
    Tool("xdotool", {"sleep", "0.5"});
    Tool("import", {"-window", "root", std::string(VX_FMX_ARTEFACTS) + "/lq-messages-bob-menu.png"});
    // Open, Mark as Unread, Delete: the read message offers no "Mark as Read".
    ClickAt(bobMain, cFirstRowX + 85, cFirstRowY + 39);
    EXPECT_TRUE(stored(" 0 0 0 1 ")) << "unread after the menu: " << (entries.empty() ? "" : entries[0]);
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(bobMain, "lq-messages-bob-unread.png");
    const auto lunchWindows = [&] {
        return vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--all", "--pid",
                                                  std::to_string(bob.Pid()), "--name", "^Lunch$"}))
            .size();
    };
    const size_t before = lunchWindows();
    ClickAt(bobMain, cFirstRowX, cFirstRowY, 1, 2);
    EXPECT_TRUE(RunUntil([&] { return lunchWindows() > before; }, cWaitMs)) << "the double click opens its window";
    EXPECT_TRUE(stored(" 0 1 0 1 ")) << "read once opened: " << (entries.empty() ? "" : entries[0]);
    Tool("xdotool", {"sleep", "0.5"});
    Screenshot(bobMain, "lq-messages-bob-read.png");
    alice.Stop();
    bob.Stop();
}

} // namespace
