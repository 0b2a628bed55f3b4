// The devices object's commands as the local meeting server receives them, and the device database the
// controller loads for the device settings.
#include "client/logic/HX.Devices.h"

#include <gtest/gtest.h>

#include <fstream>

#include "client/logic/HX.DataModule.Conference.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// SetUp connects under this DN, so commands for it stand for the own devices; cOther is only ever
// a target and never connects.
const String cSelf = u"cn=self,o=example";
const String cOther = u"cn=other,o=example";

class DevicesTest : public vxtest::EngineFixture {
  protected:
    // The three names differ from one another and from the ones the tests pass, so a received
    // command shows whether its device came from these settings or from the call's argument.
    void SetUp() override {
        Id = Connect(cSelf, u"Self");
        Settings().GetAudioDeviceData()->SetRecordDeviceId(u"mic-1");
        Settings().GetAudioDeviceData()->SetPlayDeviceId(u"speaker-1");
        Settings().GetVideoDeviceData()->SetDeviceName(u"cam-1");
    }
    // Each received command of that number as "DN device".
    std::vector<String> Sent(uint16_t lCommand, int32_t lKey, size_t lCount) {
        std::vector<String> res;
        for (const TBytes& d : Received(Id, lCommand, lCount)) {
            const TvxExtensibleStringGetter r(d);
            // Key 1000 holds the DN the command is about and lKey its device, so the third
            // recording call reads "cn=other,o=example mic-2".
            res.push_back(r.GetUnicodeString(1000) + u" " + r.GetUnicodeString(lKey));
        }
        return res;
    }

    // Home has to stay above Scope: members are built in declaration order, and Scope takes its
    // path from Home. They go in reverse order, so the folder outlives its use.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    int Id = 0;
};

} // namespace

TEST_F(DevicesTest, TheLocalSelectionOrAGivenDeviceReachesTheServer) {
    TDevices devices(Engine.get());
    devices.SetSelfAudioRecordingDevice();
    devices.SetUserAudioRecordingDevice(cOther);
    devices.SetUserAudioRecordingDevice(cOther, u"mic-2");
    // One recording command carries all three cases: own DN with the local device, another DN with
    // the local device, and another DN with a given device.
    EXPECT_EQ(Sent(1111, 1211, 3), (std::vector<String>{cSelf + u" mic-1", cOther + u" mic-1", cOther + u" mic-2"}));
    devices.SetSelfAudioPlaybackDevice();
    devices.SetUserAudioPlaybackDevice(cOther, u"speaker-2");
    EXPECT_EQ(Sent(1115, 1216, 2), (std::vector<String>{cSelf + u" speaker-1", cOther + u" speaker-2"}));
    devices.SetSelfVideoDevice();
    devices.SetUserVideoDevice(cOther);
    EXPECT_EQ(Sent(1211, 1321, 2), (std::vector<String>{cSelf + u" cam-1", cOther + u" cam-1"}));
    // Refreshing the own video restarts the local camera and asks nobody.
    devices.SetUserVideoRefresh(cSelf);
    devices.SetUserVideoRefresh(cOther);
    // The refresh is checked for its DN alone, so key 1000 is read twice and the DN appears on
    // both sides of the blank.
    EXPECT_EQ(Sent(1205, 1000, 1), std::vector<String>{cOther + u" " + cOther});
    devices.SetUserAudioRecordingVolume(cOther, 1234);
    const auto volume = Received(Id, 1112);
    ASSERT_EQ(volume.size(), 1u);
    EXPECT_EQ(TvxExtensibleStringGetter(volume[0]).GetInteger(1213), 1234);
    devices.SetVideoDevice(u"cam-2", false);
    devices.SetVideoInput(u"composite");
    // These two setters take no DN, so their effect is read back from the engine and not from the
    // server.
    EXPECT_EQ(Engine->GetVideoDevice(), u"cam-2");
    EXPECT_EQ(Engine->GetVideoInput(), u"composite");
}

TEST(DeviceDatabase, TheControllersDatabaseGivesTheDeviceSettingsTheirDefaults) {
    vxtest::TempDir home;
    vxtest::DataFolderScope scope(home.Path());
    {
        // The stream is a temporary that closes at the end of this statement, so the whole text is
        // on disk before LoadDeviceDatabase reads it.
        std::ofstream(ToNativePath(GetDeviceDatabaseFileName()))
            << "<devices version=\"3\"><audioDevices><device name=\"Logi*\"><selector><option type=\"4\"/>"
               "</selector></device></audioDevices></devices>";
    }
    TDataModuleConference module;
    // This must come before LoadDeviceDatabase, which loads into the engine of the data module set
    // here.
    SetDataModuleConference(&module);
    LoadDeviceDatabase();
    EXPECT_EQ(module.GetConference().GetDeviceDatabaseVersion(), 3);
    TXMLAudioDeviceData& audio = *Settings().GetAudioDeviceData();
    audio.SetRecordDeviceId(u"Logitech Headset");
    EXPECT_FALSE(audio.GetRecordDevice()->GetAEC()); // the database switches its echo canceller off
    EXPECT_TRUE(audio.GetRecordDevice()->GetANC());
    // "Logi*" covers "Logitech Headset" but not this name, so no entry applies and the echo
    // canceller stays on.
    audio.SetRecordDeviceId(u"Other Mic");
    EXPECT_TRUE(audio.GetRecordDevice()->GetAEC());

    // A cache file that is no device database is logged and leaves the database empty.
    { std::ofstream(ToNativePath(GetDeviceDatabaseFileName())) << "<devices><audioDevices/><audioDevices/></devices>"; }
    {
        vxtest::ExpectLoggedExceptions logged(u"LoadDeviceDatabase", 1);
        LoadDeviceDatabase();
    }
    // The module is a local object, so the global pointer is cleared before it goes out of scope.
    SetDataModuleConference(nullptr);
    // Without a data module the settings find no database entry.
    audio.SetRecordDeviceId(u"Logitech Headset");
    // The same name gave false while the loaded database answered for it.
    EXPECT_TRUE(audio.GetRecordDevice()->GetAEC());
}
