// Where the programs keep their per-user files (the data folder and the names below it) and the addresses
// of the online manual in the current user-interface language.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

// The data folder with a trailing separator, found (and created) on the first call and kept: the user's
// local application-data folder, else the temporary folder, else the program's folder, each followed by
// the maker's and the product's folder.
String GetDataFolder();
// Forgets the folder found, as when the unit starts or ends; the next call looks again.
void ResetDataFolder();

String GetSettingsFileName();         // data folder + program name + "_settings.xml"
String GetCommonSettingsFileName();   // data folder + "Common_settings.xml"
String GetLiveShareOptionsFileName(); // data folder + "liveshare_options.xml"
String GetDeviceDatabaseFileName();   // data folder + "devices.xdd"
String GetUserLanguagesFolder();      // data folder + "Languages/"
String GetXvfFolder();                // data folder + program name + "/xvf/"

// True when a test file can be written, read back as present and deleted, in the folder and in a fresh
// subfolder "$vxTemp" of it; leaves neither behind.
bool IsFolderWritable(const String& lFolder);
bool WriteTestFile(const String& lPath);

enum TManualTopicType : uint8_t {
    mtInvite,
    mtMake,
    mtAllVideo,
    mtAllAudio,
    mtLayout,
    mtChat,
    mtShare,
    mtMyMic,
    mtMySpeaker,
    mtMyVideo,
    mtRaiseHand,
    mtTakeRole,
    mtHandouts,
    mtMyAudioDevice,
    mtMyVideoDevice,
    mtVoIPtoPSTN,
    mtShareFiles,
    mtPushToTalk,
    mtRoomSystem
};

// In the current culture of the language list.
String GetOnlineManualBaseURL();
String GetHelpTopicURL(TManualTopicType lTopic);
// False gives the troubleshooting page.
String GetQuickHelpURL(bool lSecond);

// The pieces, for a given culture.
void SplitCultureName(const String& lCulture, String& lLanguage, String& lRegion);
String GetManualMainLanguageFolder(const String& lCulture);
String GetManualTopicLanguageFolder(const String& lCulture, int32_t lCountryGroup);
String GetHelpTopicId(TManualTopicType lTopic);
// The user's country (ISO 3166) from the locale, and its country group (2: Europe; 0 when unknown).
String GetUserCountryCode();
int32_t GetCountryGroup(const String& lCountryCode);
int32_t GetUserCountryGroup();
