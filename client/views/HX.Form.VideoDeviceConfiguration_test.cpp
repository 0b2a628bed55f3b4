// The video format dialog against openssl s_server -WWW with the test CA: without an answer only the default row
// (marked "Current"); the server's newer version of the current file is "New", "0.0" as the highest version never
// excludes, and names that leave the folder are not listed; a download without an answer is logged as failed and
// chooses nothing, a good one writes the file into the video-format folder.
#include "client/views/HX.Form.VideoDeviceConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/vxTestScopes.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/http/HttpTransfer.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"

// The TLS library keeps a few allocations of the process's first HTTPS request to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcrypto.so\n";
}

namespace {

constexpr int cWaitMs = 60000;

class VideoFormatDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        VX_REQUIRE_PROGRAM("openssl");
        ASSERT_TRUE(vxtest::TestPki().Ok);
        SetHttpCAFile(UTF8Decode(vxtest::TestPki().File("ca.crt")));
    }
    void TearDown() override {
        Form.reset();
        SetHttpCAFile(u"");
    }
    void UseServer(const std::string& lHost) {
        Settings().GetHXSettingsData()->Write(String(), u"VideoFormatServer", UTF8Decode(lHost), String(), false);
    }
    // openssl s_server -WWW serving the folder "www" of the test's own.
    bool ServeFiles() {
        std::filesystem::create_directories(Dir.File("www/xvf"));
        const vxtest::TTestPki& pki = vxtest::TestPki();
        const std::string log = Dir.File("server" + std::to_string(++Starts) + ".out");
        if (!Server.Start({"sh", "-c",
                           "cd '" + Dir.File("www") + "' && exec openssl s_server -accept 127.0.0.1:0 -cert '" +
                               pki.File("server.crt") + "' -key '" + pki.File("server.key") + "' -WWW"},
                          log))
            return false;
        const std::regex accept("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
        return RunUntil(
            [&] {
                std::smatch m;
                const std::string out = vxtest::ReadFileBytes(log);
                if (!std::regex_search(out, m, accept)) return false;
                Port = m[1].str();
                return true;
            },
            20000);
    }
    std::vector<String> Column(int lColumn) {
        std::vector<String> out;
        for (int r = 1; r < Form->GridConfigurations->GetRowCount(); ++r)
            out.push_back(Form->GridConfigurations->GetCells(lColumn, r));
        return out;
    }
    int RowOf(const String& lName) {
        for (int r = 1; r < Form->GridConfigurations->GetRowCount(); ++r)
            if (Form->GridConfigurations->GetCells(0, r) == lName) return r;
        return -1;
    }
    String Log() { return Form->MemoLog->GetLines().GetTextStr(); }
    // Opens the dialog: until the server's list has come, it shows that it is waiting for it, and the main
    // thread is free.
    void Open(const String& lCurrentFile) {
        Form = std::make_unique<TFormVideoDeviceConfiguration>(nullptr, 0, 1, lCurrentFile);
        EXPECT_EQ(Form->Pages->GetActiveTab(), Form->TabSheetInitializing);
        EXPECT_FALSE(Form->ButtonSelect->GetEnabled());
        ASSERT_TRUE(RunUntil([&] { return Form->Pages->GetActiveTab() == Form->TabSheetConfigurations; }, cWaitMs));
    }

    vxtest::TempDir Dir;
    vxtest::DataFolderScope Data{Dir.File("data")};
    vxtest::ChildProcess Server;
    std::string Port;
    int Starts = 0;
    std::unique_ptr<TFormVideoDeviceConfiguration> Form;
};

} // namespace

TEST_F(VideoFormatDialog, WithoutAnAnswerOnlyTheDefaultRowIsListedAsCurrent) {
    UseServer("127.0.0.1:1");
    Open(u"");
    EXPECT_EQ(Column(0), std::vector<String>{u"Default settings"});
    EXPECT_EQ(Column(4), std::vector<String>{u"Current"});
    EXPECT_EQ(Form->GetFocusRow(), 1);
    EXPECT_EQ(Form->Pages->GetActiveTab(), Form->TabSheetConfigurations);
    EXPECT_TRUE(Form->ButtonSelect->GetEnabled());
    // Choosing the default row chooses no file.
    Form->ButtonSelect->Click();
    EXPECT_EQ(Form->GetModalResult(), mrOk);
    EXPECT_EQ(Form->GetFileName(), u"");
    EXPECT_EQ(Form->GetErrorCount(), 0);
}

TEST_F(VideoFormatDialog, ServerRowsNewVersionsFailedAndGoodDownloads) {
    ASSERT_TRUE(ServeFiles());
    UseServer("localhost:" + Port);
    std::ofstream(Dir.File("www/xvf/xvf.xml"))
        << "<?xml version=\"1.0\"?><list>"
           "<xvf filename=\"cam.xvf\" name=\"Cam\" version=\"1.1\" captureformat=\"PAL\" date=\"2024-03-05T10:00:00\"/>"
           "<xvf filename=\"any.xvf\" name=\"Any\" maxwinversion=\"0.0\"/>"
           "<xvf filename=\"old.xvf\" name=\"Old\" maxwinversion=\"6.1\"/>"
           "<xvf filename=\"../x\" name=\"Outside\"/>"
           "<xvf filename=\"missing.xvf\" name=\"Missing\"/>"
           "</list>";
    std::ofstream(Dir.File("www/xvf/any.xvf")) << "<?xml version=\"1.0\"?><VideoDeviceConfiguration/>";
    Open(u"/somewhere/cam.xvf");
    EXPECT_EQ(Column(0), (std::vector<String>{u"Default settings", u"Cam", u"Any", u"Missing"}));
    EXPECT_EQ(Column(1)[1], u"PAL");
    EXPECT_EQ(Column(2)[1], u"1.1");
    EXPECT_EQ(Column(4)[1], u"New");
    EXPECT_EQ(Column(4)[0], u"Current") << "no local file is the current one";
    EXPECT_EQ(Column(4)[2], u"");

    // The server gone before the download: logged as failed, nothing chosen, and only "OK" left.
    Server.Stop();
    Form->SelectRow(RowOf(u"Missing"));
    Form->ButtonSelect->Click();
    ASSERT_TRUE(RunUntil([&] { return Log().find(u"There were errors during download") != String::npos; }, cWaitMs))
        << UTF8Encode(Log());
    EXPECT_NE(Log().find(u"Downloading \"Missing\""), String::npos);
    EXPECT_NE(Log().find(u"Download failed"), String::npos);
    EXPECT_EQ(Form->GetErrorCount(), 1);
    EXPECT_EQ(Form->GetFileName(), u"");
    EXPECT_TRUE(Form->ButtonOK->GetVisible());
    EXPECT_FALSE(Form->ButtonCancel->GetVisible());
    EXPECT_FALSE(Form->ButtonSelect->GetEnabled());

    // A good answer lands in the folder.
    ASSERT_TRUE(ServeFiles());
    UseServer("localhost:" + Port);
    Open(u"");
    Form->SelectRow(RowOf(u"Any"));
    Form->ButtonSelect->Click();
    ASSERT_TRUE(RunUntil([&] { return Log().find(u"Download finished successfully") != String::npos; }, cWaitMs))
        << UTF8Encode(Log());
    EXPECT_EQ(Form->GetFileName(), u"any.xvf");
    EXPECT_EQ(Form->GetErrorCount(), 0);
    const std::string folder = UTF8Encode(GetXvfFolder());
    EXPECT_EQ(vxtest::ReadFileBytes(folder + "any.xvf"), vxtest::ReadFileBytes(Dir.File("www/xvf/any.xvf")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder).parent_path() / "x"));
}

// A file over the 1 MiB a format may have is not read past it: the download fails and nothing is written.
TEST_F(VideoFormatDialog, AFileOverTheLimitIsNotWritten) {
    ASSERT_TRUE(ServeFiles());
    UseServer("localhost:" + Port);
    std::ofstream(Dir.File("www/xvf/xvf.xml"))
        << "<?xml version=\"1.0\"?><list><xvf filename=\"big.xvf\" name=\"Big\"/></list>";
    std::ofstream(Dir.File("www/xvf/big.xvf")) << std::string((1 << 20) + 1, 'x');
    Open(u"");
    Form->SelectRow(RowOf(u"Big"));
    Form->ButtonSelect->Click();
    ASSERT_TRUE(RunUntil([&] { return Log().find(u"There were errors during download") != String::npos; }, cWaitMs))
        << UTF8Encode(Log());
    EXPECT_EQ(Form->GetFileName(), u"");
    EXPECT_FALSE(std::filesystem::exists(UTF8Encode(GetXvfFolder()) + "big.xvf"));
}
