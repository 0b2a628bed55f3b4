// The pop-up store, its files read back by an independent reader (testdata/popup_store_reader.py).
#include "contacts/logic/LQ.Popups.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// Each test gets a folder of its own, named after the process id and the test, so tests run in
// parallel never share store files. The folder is emptied before use as well as removed
// afterwards, because a run that was killed never reaches TearDown.
struct PopupStoreTest : ::testing::Test {
    std::filesystem::path Dir;
    String Base;
    void SetUp() override {
        Dir =
            std::filesystem::temp_directory_path() / ("lq_popups_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        // The ".xml" extension is there to be replaced: the store is handed this name, yet Read
        // looks for alice_popups.npi and alice_popups.npd.
        Base = UTF8Decode((Dir / "alice_popups.xml").string());
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    // The reader's lines for the store's two files.
    std::vector<std::string> Read() const {
        const std::string script = vxtest::SourceDir() + "/contacts/logic/testdata/popup_store_reader.py";
        // Standard error is merged into the output, so a failing script shows up as unexpected
        // lines in the comparison instead of vanishing.
        const std::string cmd = "python3 '" + script + "' '" + (Dir / "alice_popups.npi").string() + "' '" +
                                (Dir / "alice_popups.npd").string() + "' 2>&1";
        std::vector<std::string> lines;
        FILE* p = ::popen(cmd.c_str(), "r");
        // With no process there are no lines, which no test here accepts as a result.
        if (!p) return lines;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string l(buf);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            lines.push_back(l);
        }
        ::pclose(p);
        return lines;
    }
    // The subject is derived from the text, and FSendToStr is left unset on purpose: a later test
    // expects it to be filled from the recipient's name.
    static std::unique_ptr<TPopupInfo> Message(TPopupType lType, const String& lText) {
        auto m = std::make_unique<TPopupInfo>();
        m->FPopupType = lType;
        m->FText = lText;
        m->FSubject = u"About " + lText;
        m->FSenderCN = u"Bob";
        m->FRTEContent = {'{', '\\', 'r', 't', 'f', '}'};
        TBaseOid* to = m->FSendToList->Add();
        to->FOid = TGUID::NewGuid();
        to->FCN = u"Carol";
        m->FAttachmentList.push_back(u"download/1/a.txt");
        return m;
    }
};

} // namespace

TEST_F(PopupStoreTest, ANewStoreHoldsOnlyTheTwoHeaders) {
    TPopupList store(u"alice", Base);
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(store.UnreadCount(), 0);
    EXPECT_EQ(store.GetDataFileSize(), 8);
    // The index line gives signature, version, entry count, deleted count and file size, so an
    // empty index is its 16-byte header alone. The data header takes 8 bytes, which is why the
    // first body lies at offset 8.
    EXPECT_EQ(Read(), (std::vector<std::string>{"index vxPI 100 0 0 16", "data vxPD 100 8"}));
}

TEST_F(PopupStoreTest, MessagesComeBackInFileOrderWithTheirFlagsAndBodiesOnDemand) {
    {
        TPopupList store(u"alice", Base);
        store.Add(Message(ptSent, u"first"));
        store.Add(Message(ptReceived, u"second"));
        // Two messages are stored but one is counted: the sent message is not marked as read
        // either, yet does not count as unread.
        EXPECT_EQ(store.UnreadCount(), 1);
        // Set after Add, so the flag has to reach the entry already written; the reader checks
        // that below.
        store.GetPopupByIndex(1)->SetHasBeenRead(true);
        TPopupList other(u"bob", Base); // another account's entries in the same files
        other.Add(Message(ptReceived, u"not alice's"));
    }
    const auto lines = Read();
    // One index line, three entries and one data line: bob's entry counts in the shared file
    // although alice's store does not list it.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "index vxPI 100 3 0 " + std::to_string(std::filesystem::file_size(Dir / "alice_popups.npi")));
    EXPECT_EQ(lines[1].rfind("entry alice 8 0 0 0 0 ", 0), 0u) << lines[1];
    EXPECT_NE(lines[2].find(" 0 1 0 1 "), std::string::npos) << lines[2]; // received, read
    EXPECT_EQ(lines[3].rfind("entry bob ", 0), 0u) << lines[3];

    TPopupList store(u"alice", Base);
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.UnreadCount(), 0);
    TPopupInfo* first = store.GetPopupByIndex(0);
    EXPECT_EQ(first->FSubject, u"About first"); // from the index
    EXPECT_FALSE(first->FDataLoaded);
    EXPECT_TRUE(first->FText.empty());
    first->LoadData();
    EXPECT_TRUE(first->FDataLoaded);
    EXPECT_EQ(first->FText, u"first");
    // Message never set this string; "Carol" can only come from the recipient's FCN.
    EXPECT_EQ(first->FSendToStr, u"Carol");
    ASSERT_EQ(first->FSendToList->Count(), 1);
    EXPECT_EQ(first->FSendToList->GetOid(0)->FCN, u"Carol");
    EXPECT_EQ(first->FAttachmentList, std::vector<String>{u"download/1/a.txt"});
    EXPECT_EQ(store.GetPopupByIndex(1)->FPopupType, ptReceived);
    EXPECT_EQ(store.GetPopupByID(first->GetID()), first);
}

TEST_F(PopupStoreTest, ClosingPacksFromFifteenDeletedEntries) {
    // The two sides of cPackDeletedCount: 14 marked entries must stay in the file, 15 must trigger
    // packing.
    for (const int deleted : {14, 15}) {
        SCOPED_TRACE(deleted);
        // Both passes use the same folder, so the second would otherwise start with the first
        // one's messages.
        std::filesystem::remove(Dir / "alice_popups.npi");
        std::filesystem::remove(Dir / "alice_popups.npd");
        {
            TPopupList store(u"alice", Base);
            for (int i = 0; i < deleted + 2; ++i)
                store.Add(Message(ptReceived, u"message " + IntToStr(i)));
            // Index 0 is deleted each time because the rest move up. With 15 deletions out of 17
            // messages, numbers 0 to 14 go and 15 and 16 remain.
            for (int i = 0; i < deleted; ++i)
                store.Delete(0);
            store.Delete(99); // out of range: nothing
            EXPECT_EQ(store.GetDeletedCount(), deleted);
        }
        const auto lines = Read();
        if (deleted == 14) {
            // Unpacked, the index still holds all 16 entries, 14 of them marked.
            EXPECT_EQ(lines.front().rfind("index vxPI 100 16 14 ", 0), 0u) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0].rfind("index vxPI 100 2 0 ", 0), 0u) << lines[0];
            // Offsets rewritten: the first record right after the header, each record where it is said to be.
            EXPECT_EQ(lines[1].rfind("entry alice 8 0 ", 0), 0u) << lines[1];
            EXPECT_EQ(lines[2].find(" -1"), std::string::npos) << lines[2];
            EXPECT_FALSE(std::filesystem::exists(Dir / "alice_popups.npi.pack"));
        }
        // Reopening must give the same two survivors whether or not the files were packed, and the
        // last body must still be found at its offset.
        TPopupList store(u"alice", Base);
        ASSERT_EQ(store.Count(), 2);
        TPopupInfo* last = store.GetPopupByIndex(1);
        last->LoadData();
        EXPECT_EQ(last->FText, u"message " + IntToStr(deleted + 1));
        store.SetAutoPack(false);
    }
}

TEST_F(PopupStoreTest, AnUnreadableIndexIsKeptAsideAndTheStoreStartsAnew) {
    {
        TPopupList store(u"alice", Base);
        store.Add(Message(ptReceived, u"old"));
    }
    { // a later version of the index
        std::fstream f(Dir / "alice_popups.npi", std::ios::in | std::ios::out | std::ios::binary);
        const int32_t v = 101;
        // The version follows the four signature characters, and 101 is one above cVersion.
        f.seekp(4);
        f.write(reinterpret_cast<const char*>(&v), 4);
    }
    // Must stand before the store is constructed, since the index is loaded there; the error is
    // logged and the constructor still completes.
    vxtest::ExpectLoggedExceptions expected(u"Unsupported message index version");
    TPopupList store(u"alice", Base);
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(Read(), (std::vector<std::string>{"index vxPI 100 0 0 16", "data vxPD 100 8"}));
    EXPECT_TRUE(std::filesystem::exists(Dir / "alice_popups.npi_error"));
    // The data file is set aside too, although only the index was altered, because its bodies are
    // reachable only through that index's offsets.
    EXPECT_TRUE(std::filesystem::exists(Dir / "alice_popups.npd_error"));
}

TEST_F(PopupStoreTest, AnEntryLengthBeyondTheFileIsRefusedBeforeReading) {
    {
        TPopupList store(u"alice", Base);
        store.Add(Message(ptReceived, u"old"));
    }
    { // the owner name's length claims 2 GB
        std::fstream f(Dir / "alice_popups.npi", std::ios::in | std::ios::out | std::ios::binary);
        // This is 2147483646, still positive as an int32_t, so a check for negative lengths alone
        // would let it through.
        const int32_t n = 0x7ffffffe;
        // The first entry starts right after the 16-byte index header, with the length of its
        // owner's name.
        f.seekp(16);
        f.write(reinterpret_cast<const char*>(&n), 4);
    }
    vxtest::ExpectLoggedExceptions expected(u"LoadIndex");
    TPopupList store(u"alice", Base);
    EXPECT_EQ(store.Count(), 0);
}

// A second instance that finds the files locked waits for them and reads them; it does not make new ones.
TEST_F(PopupStoreTest, AStoreLockedByAnotherInstanceIsWaitedFor) {
    {
        TPopupList store(u"alice", Base);
        store.Add(Message(ptReceived, u"kept"));
    }
    // flock belongs to the open file description, so a separate descriptor conflicts with the
    // store's own even inside one process.
    const int fd = ::open((Dir / "alice_popups.npi").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // Count is never negative, so -1 means that the constructor in the thread has not returned
    // yet.
    std::atomic<int> count{-1};
    std::thread other([&] {
        TPopupList store(u"alice", Base);
        count = store.Count();
    });
    EXPECT_EQ(count.load(), -1); // still waiting while the lock is held
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // Joining has to follow the unlock: the thread is waiting for that lock, and the test would
    // hang.
    other.join();
    EXPECT_EQ(count.load(), 1);
}
