// Desktop entry files: the group and key syntax of the desktop entry format, its localised keys, and Exec
// without its field codes.
#include "platform/win/DesktopEntries.h"

#include <fstream>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/ShellAssociations.h"

namespace {

// A file of the menu is small; one far larger is not a desktop entry and is not read whole.
constexpr std::streamsize cMaxEntryBytes = 1 << 20;

String Absolute(const String& lPath) {
    return !lPath.empty() && lPath[0] == u'/' ? IncludeTrailingPathDelimiter(lPath) : String();
}

// The value escapes of the format (\s \n \t \r \\); an unknown escape keeps its character.
std::string Unescape(const std::string& lValue) {
    std::string out;
    for (size_t i = 0; i < lValue.size(); ++i) {
        if (lValue[i] != '\\' || i + 1 == lValue.size()) {
            out += lValue[i];
            continue;
        }
        switch (lValue[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += lValue[i];
        }
    }
    return out;
}

std::string TrimSpaces(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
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
    std::ifstream in(UTF8Encode(lFileName), std::ios::binary);
    if (!in) return false;
    // Localised names: Name[ll_CC] before Name[ll] before Name.
    const TUserLocale locale = GetUserLocale();
    const std::string lang = UTF8Encode(locale.Language);
    const std::string full = locale.Country.empty() ? std::string() : lang + "_" + UTF8Encode(locale.Country);
    int nameRank = 0; // 0 none, 1 plain, 2 language, 3 language and country
    bool inGroup = false, found = false;
    std::string line;
    std::streamsize read = 0;
    while (std::getline(in, line)) {
        read += std::streamsize(line.size()) + 1;
        if (read > cMaxEntryBytes) return false;
        line = TrimSpaces(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = TrimSpaces(line.substr(0, eq));
        const String value = UTF8Decode(Unescape(TrimSpaces(line.substr(eq + 1))));
        if (key == "Type")
            lEntry.Type = value;
        else if (key == "Exec")
            lEntry.Exec = value;
        else if (key == "TryExec")
            lEntry.TryExec = value;
        else if (key == "Hidden")
            lEntry.Hidden = value == u"true";
        else if (key == "NoDisplay")
            lEntry.NoDisplay = value == u"true";
        else if (key.rfind("Name", 0) == 0) {
            int rank = 0;
            if (key == "Name")
                rank = 1;
            else if (!lang.empty() && key == "Name[" + lang + "]")
                rank = 2;
            else if (!full.empty() && key == "Name[" + full + "]")
                rank = 3;
            if (rank > nameRank) {
                nameRank = rank;
                lEntry.Name = value;
            }
        }
    }
    return found;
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
