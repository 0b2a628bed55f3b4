// The data folder and its file names; the online manual's addresses.
#include "common/Shared.DataFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/win/KnownFolders.h"

namespace {

// Finds a folder the user can write to and builds the data file names on it, and turns interface
// language and country into online manual addresses. GetDataFolder tries the local application
// data folder, then a per-user temporary one, proving each with test files, and falls back to the
// program's folder. The choice is kept in one static text until ResetDataFolder clears it. The
// manual functions reduce the culture name to a folder of the manual; for topic pages the country
// group takes part too.
const String cMakerFolder = u"Halvern";
const String cProductFolder = u"Quorvane";
const String cTestFileName = u"write.dsk";
const String cTestSubfolder = u"$vxTemp";

// The manual's server and edition folder.
const String cManualBase = u"https://help.quorvane.com/manual/v5";

// A static inside a function is built at first use, so the cache is ready even for code that runs
// during static initialisation. Empty means that no folder is chosen yet.
String& DataFolderCache() {
    static String cache;
    return cache;
}

// Cuts at the last dot: "my.tool.exe" gives "my.tool", and a name without a dot stays whole.
String ProgramName() {
    const String file = ExtractFileName(GetModuleFileName());
    const size_t dot = file.rfind(u'.');
    return dot == String::npos ? file : file.substr(0, dot);
}

// Missing levels are made for the user alone, as the XDG folders want.
bool ForceUserFolders(const String& lPath) {
    std::string path = ToNativePath(ExcludeTrailingPathDelimiter(lPath));
    // Creates one level at each slash and at the end: "/a/b" makes "/a", then "/a/b". Starting at
    // 1 passes over the leading slash, which would give an empty path.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        // A level that already exists is accepted and keeps its mode. EEXIST is also reported for
        // a plain file, hence the final check that the path is a folder.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return DirectoryExists(lPath);
}

// The shared temporary folder is not the user's own: the maker's folder there carries the user id and
// must be a real folder of this user, so nobody else can plant or read the files in it.
String TempCandidate() {
    const String maker = GetTempFolder() + cMakerFolder + u"-" + IntToStr(int64_t(::geteuid()));
    if (!ForceUserFolders(maker)) return {};
    struct stat st {};
    // Needed because ForceUserFolders also accepts a folder that was there before. lstat does not
    // follow a link, so a link to a folder fails the S_ISDIR test.
    if (::lstat(ToNativePath(maker).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
    ::chmod(ToNativePath(maker).c_str(), 0700);
    return IncludeTrailingPathDelimiter(maker) + cProductFolder + u"/";
}

// The empty text with which TempCandidate reports failure is turned down first; the folder must
// then exist before it can be probed.
bool TryCandidate(const String& lCandidate) {
    return !lCandidate.empty() && ForceUserFolders(lCandidate) && IsFolderWritable(lCandidate);
}

// The constructor drops whatever was cached during earlier static initialisation. By calling
// DataFolderCache it also ensures that the cache is built before this object is complete, and so
// destroyed after it, which keeps the destructor's access valid.
struct TUnitLifetime {
    TUnitLifetime() { DataFolderCache().clear(); }
    ~TUnitLifetime() { DataFolderCache().clear(); }
};
const TUnitLifetime gUnitLifetime;

} // namespace

// True only if the file could be created, fully written, closed, seen and removed again. A
// leftover of the same name is unlinked first, since O_EXCL refuses an existing file.
bool WriteTestFile(const String& lPath) {
    return GuardedRoutine(u"WriteTestFile", false, [&] {
        const std::string path = ToNativePath(lPath);
        ::unlink(path.c_str());
        // Exclusive and without following links: a planted link never makes us write elsewhere.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::string bytes = UTF8Encode(lPath);
        // A short write, as on a nearly full disk, counts as failure.
        const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        const bool closed = ::close(fd) == 0;
        const bool exists = FileExists(lPath);
        // The unlink stands first in the condition so that it runs whatever the other results are.
        return ::unlink(path.c_str()) == 0 && exists && written && closed;
    });
}

// Tries a file in the folder, then a subfolder with a file in it, since the data folder must hold
// both.
bool IsFolderWritable(const String& lFolder) {
    return GuardedRoutine(u"IsFolderWritable", false, [&] {
        const String folder = IncludeTrailingPathDelimiter(lFolder);
        if (!WriteTestFile(folder + cTestFileName)) return false;
        const String sub = folder + cTestSubfolder;
        const std::string native = ToNativePath(sub);
        // Clears an empty subfolder left from an earlier run. rmdir does not remove one with
        // content, and the next line then reports the folder as not writable.
        if (DirectoryExists(sub)) ::rmdir(native.c_str());
        if (DirectoryExists(sub) || ::mkdir(native.c_str(), 0700) != 0) return false;
        // The result is held until the subfolder has been removed.
        const bool ok = WriteTestFile(IncludeTrailingPathDelimiter(sub) + cTestFileName);
        ::rmdir(native.c_str());
        return ok;
    });
}

String GetDataFolder() {
    return GuardedRoutine(u"GetDataFolder", String(), [] {
        String& cache = DataFolderCache();
        // The probing creates and deletes files, so it is done once and the answer reused by each
        // file name function.
        if (!cache.empty()) return cache;
        const String tail = cMakerFolder + u"/" + cProductFolder + u"/";
        const String appData = GetLocalAppDataFolder();
        if (!appData.empty() && TryCandidate(appData + tail)) return cache = appData + tail;
        const String temp = TempCandidate();
        if (TryCandidate(temp)) return cache = temp;
        // The last resort is returned without a write test, so a path from here is no proof that
        // files can be written. Like the others it ends in a slash, because callers append names
        // directly.
        const String program = ExtractFilePath(GetModuleFileName()) + tail;
        ForceUserFolders(program);
        return cache = program;
    });
}

// The next GetDataFolder call probes the candidates again.
void ResetDataFolder() {
    DataFolderCache().clear();
}

// The program's name is part of the file name, so programs sharing the data folder keep separate
// settings here, unlike in the common file below.
String GetSettingsFileName() {
    return GetDataFolder() + ProgramName() + u"_settings.xml";
}
String GetCommonSettingsFileName() {
    return GetDataFolder() + u"Common_settings.xml";
}
String GetLiveShareOptionsFileName() {
    return GetDataFolder() + u"liveshare_options.xml";
}
String GetDeviceDatabaseFileName() {
    return GetDataFolder() + u"devices.xdd";
}
String GetUserLanguagesFolder() {
    return GetDataFolder() + u"Languages/";
}
String GetXvfFolder() {
    return GetDataFolder() + ProgramName() + u"/xvf/";
}

// ---------------------------------------------------------------- manual addresses

void SplitCultureName(const String& lCulture, String& lLanguage, String& lRegion) {
    // Splits at the first dash: "es-mx" gives "es" and "MX". Without a dash the whole text is the
    // language and the region is empty.
    const size_t dash = lCulture.find(u'-');
    lLanguage = LowerCase(lCulture.substr(0, dash));
    lRegion = dash == String::npos ? String() : UpperCase(lCulture.substr(dash + 1));
}

String GetManualMainLanguageFolder(const String& lCulture) {
    String language, region;
    SplitCultureName(lCulture, language, region);
    if (language == u"ja") return u"jp";
    if (language == u"de" || language == u"fr" || language == u"it") return language;
    // Here the region of the culture decides: "es-MX" gives "usaspa", while "es-ES" or plain "es"
    // gives "spa". Languages not named in this function fall back to English.
    if (language == u"es") return region == u"US" || region == u"MX" ? u"usaspa" : u"spa";
    return u"en";
}

// Unlike the main page, Spanish follows the user's country group and not the culture's region:
// "es-MX" in group 2 gives "spa". Other languages pass through by their own code, so "pt-BR" gives
// "pt" here but "en" for the main page.
String GetManualTopicLanguageFolder(const String& lCulture, int32_t lCountryGroup) {
    const String language = LowerCase(lCulture.substr(0, lCulture.find(u'-')));
    if (language == u"es") return lCountryGroup == 2 ? u"spa" : u"usaspa";
    if (language == u"ja") return u"jp";
    // Without a chosen language (no catalogue installed) the pages are the English ones, as on the main page.
    return language.empty() ? String(u"en") : language;
}

String GetHelpTopicId(TManualTopicType lTopic) {
    // The topic's numeric value is the index, so the entries must stay in the order of the
    // enumeration. Topics may share a page by repeating an id.
    static const char16_t* const cTopicIds[] = {
        u"t-l2swntf3csi721x8glza1dnnp4", // mtInvite
        u"t-kat0yiouxjq6pcxvyccqzny82z", // mtMake
        u"t-budi6g0vcc7bo3i3ycrkrzwpyx", // mtAllVideo
        u"t-d70vzlqtoaz4u1yxundciwr0pa", // mtAllAudio
        u"t-h8771djpmh34eerjlp73lbuhoj", // mtLayout
        u"t-nm3mv85fnrcor2swtcxrdjdx8",  // mtChat
        u"t-ups3xg7ekx6oua539oc1tz7yij", // mtShare
        u"t-vuku8rqtygfnp0x19dpwv2hx6w", // mtMyMic
        u"t-vuku8rqtygfnp0x19dpwv2hx6w", // mtMySpeaker
        u"t-c2gisqzpof02wyiexg81jkre8",  // mtMyVideo
        u"t-gbcr34iza28w5eqo6ve8glshqe", // mtRaiseHand
        u"t-4j10ehlfi0828lbdd7h9h8tb8p", // mtTakeRole
        u"t-kyv3gfyjwbqqjy9047wmw2af7l", // mtHandouts
        u"t-vuku8rqtygfnp0x19dpwv2hx6w", // mtMyAudioDevice
        u"t-c2gisqzpof02wyiexg81jkre8",  // mtMyVideoDevice
        u"t-woi15o6cdsp4h6s1f263tpdeu4", // mtVoIPtoPSTN
        u"t-ckvedwb93izyae9uwc73pycrrk", // mtShareFiles
        u"t-uwytvy6e2mmc7ukb9d7lkefiv2", // mtPushToTalk
        u"t-9g704j2vse7dmq3yj2xf09p8op", // mtRoomSystem
    };
    // The cast turns a negative value into a huge one, so a single comparison catches both ends;
    // such a topic gives an empty id.
    return size_t(lTopic) < std::size(cTopicIds) ? String(cTopicIds[lTopic]) : String();
}

String GetOnlineManualBaseURL() {
    return GuardedRoutine(u"GetOnlineManualBaseURL", String(), [] {
        return cManualBase + Format(u"/%s/html/main.html", {GetManualMainLanguageFolder(UILanguage().GetCulture())});
    });
}

String GetHelpTopicURL(TManualTopicType lTopic) {
    return GuardedRoutine(u"GetHelpTopicURL", String(), [&] {
        const String folder = GetManualTopicLanguageFolder(UILanguage().GetCulture(), GetUserCountryGroup());
        return cManualBase + Format(u"/%s/html/view.html?topicId=%s", {folder, GetHelpTopicId(lTopic)});
    });
}

String GetQuickHelpURL(bool lSecond) {
    return GuardedRoutine(u"GetQuickHelpURL", String(), [&] {
        // Uses the same folder rule as the topic pages, not that of the main page.
        const String folder = GetManualTopicLanguageFolder(UILanguage().GetCulture(), GetUserCountryGroup());
        return cManualBase + u"/" + folder + u"/html/accordion.html?topicId=" +
               (lSecond ? u"t-gmm0qwec20hdj5qy80nojyz59g" : u"t-luf155h4ejwrdqf5t3c0id07ur");
    });
}

// The system has no geographic-location service, so the country comes from the locale.
String GetUserCountryCode() {
    return GetUserLocale().Country;
}

// Only the European group is ever compared.
int32_t GetCountryGroup(const String& lCountryCode) {
    static const char16_t* const cEurope[] = {
        u"AL", u"AD", u"AT", u"BE", u"BA", u"BY", u"BG", u"CY", u"DK", u"IE", u"EE", u"CZ", u"FI", u"FO",
        u"FR", u"GE", u"GI", u"DE", u"GR", u"HR", u"HU", u"IT", u"SJ", u"LV", u"LT", u"SK", u"LI", u"LU",
        u"MD", u"MT", u"NL", u"NO", u"PL", u"PT", u"RO", u"RU", u"SI", u"SM", u"ES", u"SE", u"CH", u"TR",
        u"UA", u"GB", u"UZ", u"VA", u"CS", u"RS", u"GG", u"JE", u"IM", u"MK", u"AX"};
    // An unknown country gives 0, as does one outside the list. The comparison is exact, so "DE"
    // gives 2 but "de" gives 0.
    if (lCountryCode.empty()) return 0;
    return std::any_of(std::begin(cEurope), std::end(cEurope), [&](const char16_t* c) { return lCountryCode == c; })
               ? 2
               : 0;
}

// For Spanish this picks the manual's edition: country "ES" gives group 2 and the folder "spa",
// "MX" gives 0 and "usaspa".
int32_t GetUserCountryGroup() {
    return GetCountryGroup(GetUserCountryCode());
}
