// Desktop entry files: the group and key syntax of the desktop entry format, its localised keys, and Exec
// without its field codes.
#include "platform/win/DesktopEntries.h"

#include <glib.h>
#include <sys/stat.h>

#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/ShellAssociations.h"

namespace {

// A file of the menu is small; one far larger is not a desktop entry and is not read whole.
constexpr off_t cMaxEntryBytes = 1 << 20;

String Absolute(const String& lPath) {
    return !lPath.empty() && lPath[0] == u'/' ? IncludeTrailingPathDelimiter(lPath) : String();
}

// Keys and values of one group through GLib's key-file reader, which undoes the format's escapes.
struct TKeyFile {
    GKeyFile* File = g_key_file_new();
    ~TKeyFile() { g_key_file_free(File); }
    String Get(const char* lKey, const char* lLocale = nullptr) const {
        gchar* v = lLocale ? g_key_file_get_locale_string(File, cGroup, lKey, lLocale, nullptr)
                           : g_key_file_get_string(File, cGroup, lKey, nullptr);
        const String out = v ? UTF8Decode(v) : String();
        g_free(v);
        return out;
    }
    bool GetBool(const char* lKey) const { return g_key_file_get_boolean(File, cGroup, lKey, nullptr); }
    void Set(const std::vector<std::pair<String, String>>& lKeys) {
        for (const auto& [key, value] : lKeys)
            g_key_file_set_string(File, cGroup, UTF8Encode(key).c_str(), UTF8Encode(value).c_str());
    }
    static constexpr const char* cGroup = "Desktop Entry";
};

bool IsExecReserved(char16_t c) {
    return String(u" \t\n\"'\\><~|&;$*?#()`").find(c) != String::npos;
}

} // namespace

std::vector<String> GetApplicationFolders() {
    std::vector<String> out;
    const String home = GetLocalAppDataFolder();
    if (!home.empty()) out.push_back(home + u"applications/");
    String dirs = GetEnvironmentVariable(u"XDG_DATA_DIRS");
    if (dirs.empty()) dirs = u"/usr/local/share/:/usr/share/";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(u':', start);
        if (end == String::npos) end = dirs.size();
        const String dir = Absolute(dirs.substr(start, end - start));
        if (!dir.empty()) out.push_back(dir + u"applications/");
        start = end + 1;
    }
    return out;
}

bool LoadDesktopEntry(const String& lFileName, TDesktopEntry& lEntry) {
    lEntry = TDesktopEntry{};
    const std::string path = UTF8Encode(lFileName);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cMaxEntryBytes) return false;
    TKeyFile kf;
    if (!g_key_file_load_from_file(kf.File, path.c_str(), G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_group(kf.File, TKeyFile::cGroup))
        return false;
    // The name in the user's language: Name[ll_CC] before Name[ll] before Name.
    const TUserLocale locale = GetUserLocale();
    std::string lang = UTF8Encode(locale.Language);
    if (!lang.empty() && !locale.Country.empty()) lang += "_" + UTF8Encode(locale.Country);
    lEntry.Type = kf.Get("Type");
    lEntry.Name = kf.Get("Name", lang.empty() ? "C" : lang.c_str());
    lEntry.Exec = kf.Get("Exec");
    lEntry.TryExec = kf.Get("TryExec");
    lEntry.Icon = kf.Get("Icon");
    lEntry.Hidden = kf.GetBool("Hidden");
    lEntry.NoDisplay = kf.GetBool("NoDisplay");
    return true;
}

bool SaveDesktopEntry(const String& lFileName, const std::vector<std::pair<String, String>>& lKeys) {
    TKeyFile kf;
    kf.Set(lKeys);
    // g_key_file_save_to_file writes a temporary file beside it and renames it over the old one.
    return g_key_file_save_to_file(kf.File, UTF8Encode(lFileName).c_str(), nullptr);
}

std::string DesktopEntryText(const std::vector<std::pair<String, String>>& lKeys) {
    TKeyFile kf;
    kf.Set(lKeys);
    gchar* data = g_key_file_to_data(kf.File, nullptr, nullptr);
    std::string text = data ? data : "";
    g_free(data);
    return text;
}

String DesktopExecValue(const String& lProgram) {
    if (lProgram.empty()) return {};
    for (char16_t c : lProgram)
        if (c < u' ' || c == 0x7F) return {};
    bool quote = false;
    String exec;
    for (char16_t c : lProgram) {
        if (IsExecReserved(c)) quote = true;
        if (c == u'%')
            exec += u"%%";
        else if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            exec += String(u"\\") + c;
        else
            exec.push_back(c);
    }
    return quote ? u"\"" + exec + u"\"" : exec;
}

std::vector<String> DesktopExecArguments(const String& lExec) {
    std::vector<String> out;
    for (const String& word : SplitDesktopExec(lExec)) {
        String kept;
        bool codesOnly = !word.empty(); // an empty quoted word is an argument of its own
        for (size_t i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                kept += word[i];
                codesOnly = false;
            } else if (word[++i] == u'%') {
                kept += u'%';
                codesOnly = false;
            }
        }
        if (!codesOnly) out.push_back(kept);
    }
    return out;
}
