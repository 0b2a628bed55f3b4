/*
 * Runs the audio and video device settings over one XML document in memory, with a small device
 * database filled by the test. The fixture is built anew for each test, so each starts with no
 * stored sections. Values are written through the device objects and read back after switching
 * devices, which shows the section a key went to.
 */
#include "common/Shared.DeviceSettings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class TOptions : public IvxDeviceInfo {
  public:
    explicit TOptions(std::vector<int32_t> lOptions) : FOptions(std::move(lOptions)) {}
    int32_t GetOptionCount() const override { return int32_t(FOptions.size()); }
    // at() throws for an index outside the list, and a negative one becomes a huge size_t and
    // throws as well.
    int32_t GetOption(int32_t Index) const override { return FOptions.at(size_t(Index)); }

  private:
    std::vector<int32_t> FOptions;
};

class TDatabase : public IvxDeviceDatabase {
  public:
    std::map<String, std::vector<int32_t>> Entries;
    std::shared_ptr<IvxDeviceInfo> GetDeviceInfo(TDeviceType lType, const String& lName) override {
        const auto it = Entries.find(lName);
        // Null for a camera or an unlisted name, the case in which both defaults stay on.
        if (lType != dtAudio || it == Entries.end()) return nullptr;
        return std::make_shared<TOptions>(it->second);
    }
};

struct DeviceSettingsTest : ::testing::Test {
    // Audio and Video keep pointers to Doc and Database, so these two are declared first: they are
    // built earlier and destroyed later.
    TvxXmlDocumentEx Doc;
    TDatabase Database;
    TXMLAudioDeviceData Audio{&Doc, &Database};
    TXMLVideoDeviceData Video{&Doc};
};

} // namespace

TEST_F(DeviceSettingsTest, EchoAndNoiseCancellingDefaultsFollowTheDeviceDatabase) {
    // 4 switches echo cancelling off and 5 noise cancelling; 1, 2 and 3 must change nothing.
    Database.Entries = {{u"Headset (USB)", {1, 4}}, {u"Webcam Mic", {5}}, {u"Desk Mic", {2, 3}}};
    const struct {
        const char16_t* Device;
        bool AEC, ANC;
    } cases[] = {{u"Headset (USB)", false, true},
                 {u"Webcam Mic", true, false},
                 {u"Desk Mic", true, true},
                 {u"Unknown", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Device));
        Audio.SetRecordDeviceId(c.Device);
        TXMLAudioDevice* record = Audio.GetRecordDevice();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetAEC(), c.AEC);
        EXPECT_EQ(record->GetANC(), c.ANC);
    }
    Audio.SetRecordDeviceId(u"Headset (USB)");
    Audio.GetRecordDevice()->SetAEC(true); // the user's answer wins over the database
    EXPECT_TRUE(Audio.GetRecordDevice()->GetAEC());
    Audio.SetDeviceDatabase(nullptr); // without a database both stay on
    Audio.SetRecordDeviceId(u"Webcam Mic");
    EXPECT_TRUE(Audio.GetRecordDevice()->GetANC());
}

TEST_F(DeviceSettingsTest, EachKeyIsReadInTheSectionOfItsDevice) {
    Audio.SetPlayDeviceId(u"Speakers");
    Audio.SetRecordDeviceId(u"Microphone");
    // Nothing is stored yet, so this is the -1 of an unset volume.
    EXPECT_EQ(Audio.GetRecordDevice()->GetPlayVolume(), -1);
    Audio.GetRecordDevice()->SetPlayVolume(40); // right after RecordDevice: still the playback section
    Audio.GetRecordDevice()->SetRecordVolume(70);
    Audio.GetRecordDevice()->SetShowFailMessage(false);
    TXMLAudioDevice* play = Audio.GetPlayDevice();
    // The false above went to the section of "Microphone"; "Speakers" has no answer stored and
    // gives the default.
    EXPECT_TRUE(play->GetShowFailMessage());
    EXPECT_EQ(play->GetPlayVolume(), 40);
    EXPECT_EQ(play->GetRecordVolume(), 70);
    TXMLAudioDevice* record = Audio.GetRecordDevice();
    EXPECT_EQ(record->GetPlayVolume(), 40);
    EXPECT_FALSE(record->GetShowFailMessage()); // a read in another section leaves the current device alone
    std::vector<String> names;
    Audio.GetDeviceStrings(&names);
    // "Speakers" comes first because its volume was stored first, although "Microphone" was
    // selected before it.
    EXPECT_EQ(names, (std::vector<String>{u"Speakers", u"Microphone"}));
    EXPECT_EQ(Audio.DeviceCount(), 2);
    Audio.SetPlayDeviceId(u"");
    EXPECT_EQ(Audio.GetPlayDevice(), nullptr);
}

TEST_F(DeviceSettingsTest, CamerasKeepTheirOwnInputsBesideTheAudioDevices) {
    EXPECT_EQ(Video.GetDevice(), nullptr);
    Video.DeviceByName(u"Cam A")->SetInput(u"HDMI");
    Video.DeviceByName(u"Cam B")->SetInput(u"SDI1");
    Video.SetDeviceName(u"Cam A");
    EXPECT_EQ(Video.GetDevice()->GetInput(), u"HDMI");
    EXPECT_TRUE(Video.GetDevice()->GetShowSelectMessage());
    // This moves the current camera to "Cam B"; the configured name stays "Cam A".
    EXPECT_EQ(Video.DeviceByName(u"Cam B")->GetInput(), u"SDI1");
    Audio.SetPlayDeviceId(u"Speakers");
    Audio.GetPlayDevice()->SetUsed(true);
    // Both lists are in the same document, yet each file counts just its own: two cameras, one
    // audio device.
    EXPECT_EQ(Video.DeviceCount(), 2);
    EXPECT_EQ(Audio.DeviceCount(), 1);
    // The lower-case name still removes "Cam A", so device names match without regard to case.
    Video.DeleteDevice(u"cam a");
    std::vector<String> names;
    Video.GetDeviceStrings(&names);
    EXPECT_EQ(names, std::vector<String>{u"Cam B"});
}
