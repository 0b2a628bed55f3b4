// The device database reads only well-formed XDD documents, picks the first matching device and the first
// selector that holds (falling back to step 0), and the engine caches what the server sends.
#include <gtest/gtest.h>

#include <fstream>

#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "conference/vxConference.h"
#include "conference/vxDeviceDatabase.h"
#include "conference/vxEngineTestFixture.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

TBytes Bytes(const std::string& lText) {
    return TBytes(lText.begin(), lText.end());
}

std::string ReadAll(const std::string& lPath) {
    std::ifstream f(lPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

const std::string cDocument = R"(<?xml version="1.0" encoding="UTF-8"?>
<devices version="42">
  <audioDevices>
    <device name="  Logi*  ">
      <selector step="3" selection="Exclude"><messageOnFail type="2" infourl="http://i" downloadurl="http://d"/></selector>
      <selector selection="nodefault"><OPTION type="4"/><option type="5"/><messageOnSelect type="9"/></selector>
    </device>
    <device name="Late*"><selector step="3"/></device>
    <device name="[broken"><selector/></device>
  </audioDevices>
  <videoDevices>
    <device name="Cam*">
      <selector minwinversion="6.1" selection="default"/>
      <selector maxwinversion="0" systemmanufacturer="acme*" systemmodel="x?"><messageOnSelect type="0" text="own"/></selector>
      <selector maxwinversion="0"/>
    </device>
    <device name="Old*"><selector maxwinversion="6.0"/></device>
  </videoDevices>
  <other/>
</devices>)";

class DeviceDatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override { Database.LoadFromXml(Bytes(cDocument)); }
    TvxSystemInformation SysInfo;
    TvxDeviceDatabase Database{&SysInfo};
};

TEST_F(DeviceDatabaseTest, StructureErrorsAreRefused) {
    struct TCase {
        const char* Xml;
        const char16_t* Message;
    };
    const TCase cases[] = {
        {"<device version=\"1\"/>", u"Invalid Xml Device Data document"},
        {"<devices><audioDevices/><audioDevices/></devices>", u"XDD file can have at most 1 <audioDevices> node"},
        {"<devices><videoDevices/><videoDevices/></devices>", u"XDD file can have at most 1 <videoDevices> node"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Xml);
        TvxDeviceDatabase db(nullptr);
        try {
            db.LoadFromXml(Bytes(c.Xml));
            ADD_FAILURE() << "accepted";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message(), String(c.Message));
        }
        EXPECT_EQ(db.GetDeviceInfo(dtAudio, u"x", 0), nullptr);
    }
    // An empty document has no root either.
    TvxDeviceDatabase db(nullptr);
    EXPECT_THROW(db.LoadFromXml(TBytes{}), EInvalidOperation);
}

TEST_F(DeviceDatabaseTest, TrimmedMaskAndStepFallback) {
    EXPECT_EQ(Database.GetVersion(), 42);
    // Blanks and control characters around name and pattern are dropped; the mask ignores case.
    auto excluded = Database.GetDeviceInfo(dtAudio, u"\t  logitech USB Headset \r\n", 3);
    ASSERT_NE(excluded, nullptr);
    EXPECT_EQ(excluded->GetSelection(), dsExclude);
    ASSERT_NE(excluded->GetMessageOnFail(), nullptr);
    EXPECT_EQ(excluded->GetMessageOnFail()->GetMessageText(), u"This device may require driver update");
    EXPECT_EQ(excluded->GetMessageOnFail()->GetInfoUrl(), u"http://i");
    EXPECT_EQ(excluded->GetMessageOnFail()->GetDownloadUrl(), u"http://d");
    EXPECT_EQ(excluded->GetMessageOnSelect(), nullptr);

    // Step 5 has no selector of its own: the step-0 selector answers.
    auto fallback = Database.GetDeviceInfo(dtAudio, u"Logitech", 5);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetSelection(), dsNoDefault);
    ASSERT_EQ(fallback->GetOptionCount(), 2);
    EXPECT_EQ(fallback->GetOption(0), 4);
    EXPECT_EQ(fallback->GetOption(1), 5);
    EXPECT_THROW(fallback->GetOption(2), EInvalidOperation);
    EXPECT_THROW(fallback->GetOption(-1), EInvalidOperation);
    EXPECT_EQ(fallback->GetMessageOnSelect()->GetMessageText(), u"[9]");
    EXPECT_EQ(fallback->GetMessageOnSelect()->GetMessageType(), dmtOnSelect);

    // Only a step-3 selector: step 0 finds nothing, and there is no fallback the other way.
    EXPECT_EQ(Database.GetDeviceInfo(dtAudio, u"Latency box", 0), nullptr);
    EXPECT_NE(Database.GetDeviceInfo(dtAudio, u"Latency box", 3), nullptr);
    // The first matching device decides, a malformed mask matches nothing, the type picks the group.
    EXPECT_EQ(Database.GetDeviceInfo(dtAudio, u"[broken", 0), nullptr);
    EXPECT_EQ(Database.GetDeviceInfo(dtVideo, u"Logitech", 0), nullptr);
    EXPECT_EQ(Database.GetDeviceInfo(dtAudio, u"Unknown", 0), nullptr);
}

TEST_F(DeviceDatabaseTest, VersionRangeAndComputerConditions) {
    struct TCase {
        int32_t Major, Minor;
        TvxDeviceSelection Camera; // the first selector (min 6.1) or the catch-all
        bool OldDevice;            // max 6.0
    };
    const TCase cases[] = {
        {6, 0, dsNotSpecified, true}, {6, 1, dsDefault, false}, {6, 2, dsDefault, false}, {10, 0, dsDefault, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Major * 10 + c.Minor);
        Database.SetCompatibilityVersion(c.Major, c.Minor);
        auto camera = Database.GetDeviceInfo(dtVideo, u"Camera", 0);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->GetSelection(), c.Camera);
        EXPECT_EQ(Database.GetDeviceInfo(dtVideo, u"Old one", 0) != nullptr, c.OldDevice);
    }
    // Below 6.1 the maker and model decide between the second and the third selector.
    Database.SetCompatibilityVersion(6, 0);
    SysInfo.Computer().SystemManufacturer = u" ACME Corp ";
    SysInfo.Computer().SystemModel = u"X1";
    auto camera = Database.GetDeviceInfo(dtVideo, u"Camera", 0);
    ASSERT_NE(camera->GetMessageOnSelect(), nullptr);
    EXPECT_EQ(camera->GetMessageOnSelect()->GetMessageText(), u"own");
    SysInfo.Computer().SystemModel = u"X10";
    EXPECT_EQ(Database.GetDeviceInfo(dtVideo, u"Camera", 0)->GetMessageOnSelect(), nullptr);
}

TEST_F(DeviceDatabaseTest, HostileDocumentsAreRefusedCleanly) {
    std::string deep = "<devices><audioDevices>";
    for (int i = 0; i < 5000; ++i)
        deep += "<d>";
    TvxDeviceDatabase db(nullptr);
    EXPECT_ANY_THROW(db.LoadFromXml(Bytes(deep)));
    EXPECT_THROW(db.LoadFromXml(TBytes(cMaxDeviceDatabaseSize + 1, uint8_t(' '))), EInvalidOperation);
    // A zlib bomb stops at the database's limit.
    EXPECT_THROW(
        DecompressBytes(CompressBytes(TBytes(cMaxDeviceDatabaseSize + 1, uint8_t(' '))), cMaxDeviceDatabaseSize),
        EZDecompressionError);
    EXPECT_EQ(db.GetDeviceInfo(dtAudio, u"x", 0), nullptr);
    // Masks that could blow up a naive matcher stay cheap and wrong masks match nothing.
    const std::string many =
        "<devices><audioDevices><device name=\"" + std::string(2000, '*') +
        "b\"><selector/></device><device name=\"[z-a\"><selector/></device></audioDevices></devices>";
    db.LoadFromXml(Bytes(many));
    EXPECT_EQ(db.GetDeviceInfo(dtAudio, String(5000, u'a'), 0), nullptr);
    EXPECT_EQ(db.GetDeviceInfo(dtAudio, u"[z-a", 0), nullptr);
}

class DeviceDatabaseEngineTest : public vxtest::EngineFixture {
  protected:
    vxtest::TempDir Dir;
};

TEST_F(DeviceDatabaseEngineTest, ServerDatabaseIsCachedAndReloaded) {
    const int data = Connect();
    ASSERT_GT(data, 0);
    const String cache = Dir.UPath() + u"devices.xdd";
    Engine->InitializeDeviceDatabase(cache); // missing: empty
    EXPECT_EQ(Engine->GetDeviceDatabaseVersion(), 0);

    Server.Send(data, 1900, TBytes{}); // ignored
    Server.Send(data, 1900, CompressBytes(Bytes(cDocument)));
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetDeviceDatabaseVersion() == 42; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(ReadAll(Dir.File("devices.xdd")), cDocument);
    EXPECT_FALSE(Engine->IsDeviceExcluded(dtAudio, u"Logitech")); // excluded only at step 3
    const std::shared_ptr<TvxDeviceInfo> before = Engine->GetDeviceInfo(dtAudio, u"Logitech", 3);
    ASSERT_NE(before, nullptr);

    {
        // Not a device database: logged, neither the file nor the memory changes.
        vxtest::ExpectLoggedExceptions logged(u"InDeviceDatabase", 2);
        Server.Send(data, 1900, CompressBytes(Bytes("<devices><videoDevices/><videoDevices/></devices>")));
        Server.Send(data, 1900, Bytes("not zlib"));
        ASSERT_TRUE(Server.WaitFor([&] { return logged.Count() == 2; }, vxtest::cEngineWaitMs));
    }
    EXPECT_EQ(Engine->GetDeviceDatabaseVersion(), 42);
    EXPECT_EQ(ReadAll(Dir.File("devices.xdd")), cDocument);

    // The next start reads the cache; the version reaches the server in the handshake.
    Engine->InitializeDeviceDatabase(u"");
    Engine->InitializeDeviceDatabase(cache);
    EXPECT_EQ(Engine->GetDeviceDatabaseVersion(), 42);
    auto info = Engine->GetDeviceInfo(dtAudio, u"Logitech", 3);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetSelection(), dsExclude);
    // What was handed out before the reload still reads (it holds no part of the old document).
    EXPECT_EQ(before->GetMessageOnFail()->GetInfoUrl(), u"http://i");
    EXPECT_EQ(before->GetMessageOnFail()->GetMessageText(), u"This device may require driver update");
}

TEST_F(DeviceDatabaseEngineTest, HandshakeVersionDecidesWhetherTheServerSends) {
    Server.SetDeviceDatabase(Bytes(cDocument), 42);
    const int port = Server.AddPort(TvxMeetingServer::pmPlain);
    const String cache = Dir.UPath() + u"devices.xdd";
    // Each engine names its cache before it connects, as the application logic does.
    auto start = [&](const String& lDN) {
        auto engine = std::make_unique<TvxConference>();
        engine->SetDN(lDN);
        engine->InitializeDeviceDatabase(cache);
        engine->Connect(u"127.0.0.1", port, false, false);
        return engine;
    };
    auto attached = [&](const String& lDN) {
        for (const auto& c : Server.Connections())
            if (c.Attached && c.SessionType == tcpData && c.DN == lDN) return c;
        return TvxMeetingServer::TConnectionInfo{};
    };

    Engine = start(u"cn=first");
    ASSERT_TRUE(Server.WaitFor([&] { return Engine->GetDeviceDatabaseVersion() == 42; }, vxtest::cEngineWaitMs));
    EXPECT_EQ(ReadAll(Dir.File("devices.xdd")), cDocument);
    EXPECT_EQ(attached(u"cn=first").DeviceDatabaseVersion, 0);

    std::unique_ptr<TvxConference> second = start(u"cn=second");
    EXPECT_EQ(second->GetDeviceDatabaseVersion(), 42); // from the cache
    ASSERT_TRUE(Server.WaitFor([&] { return attached(u"cn=second").Id != 0; }, vxtest::cEngineWaitMs));
    const auto info = attached(u"cn=second");
    EXPECT_EQ(info.DeviceDatabaseVersion, 42);
    EXPECT_EQ(Server.Received(info.Id, 103), 1);
    for (const auto& l : Server.Log(info.Id))
        EXPECT_NE(l.Command, 1900) << "an up-to-date client got the database again";
    second.reset();
}

TEST_F(DeviceDatabaseEngineTest, UnreadableCacheReachesTheCaller) {
    Engine = std::make_unique<TvxConference>();
    std::ofstream(Dir.File("devices.xdd")) << "<devices><audioDevices/><audioDevices/></devices>";
    EXPECT_THROW(Engine->InitializeDeviceDatabase(Dir.UPath() + u"devices.xdd"), EInvalidOperation);
    EXPECT_EQ(Engine->GetDeviceDatabaseVersion(), 0);
}

} // namespace
