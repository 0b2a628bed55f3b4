// The XDG association files are read fresh on every question: they are small, and the user may change
// the default application at any time.
#include "platform/win/ShellAssociations.h"
#include "platform/win/DesktopEntries.h"

#include <fstream>
#include <string>

#include "platform/rtl/IniFiles.h"
#include "platform/win/KnownFolders.h"

namespace {

// $XDG_DATA_HOME, then the folders of $XDG_DATA_DIRS (by default /usr/local/share and /usr/share).
std::vector<String> DataFolders() {
    // Callers append relative names directly, so each folder has to end in a delimiter. Duplicates
    // are kept; they only cost a second look.
    std::vector<String> folders;
    const String home = GetLocalAppDataFolder();
    if (!home.empty()) folders.push_back(home);
    String dirs = GetEnvironmentVariable(u"XDG_DATA_DIRS");
    if (dirs.empty()) dirs = u"/usr/local/share:/usr/share";
    size_t start = 0;
    // "/a:/b" gives "/a/" and "/b/": after the last part start is size + 1, which ends the loop.
    // Empty parts, as from a trailing colon, and relative ones are dropped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(u':', start);
        if (end == String::npos) end = dirs.size();
        const String dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == u'/') folders.push_back(IncludeTrailingPathDelimiter(dir));
        start = end + 1;
    }
    return folders;
}

// The mimeapps lists in their order of precedence.
std::vector<String> MimeAppsLists() {
    std::vector<String> lists;
    const String config = GetConfigFolder();
    const String desktop = LowerCase(GetEnvironmentVariable(u"XDG_CURRENT_DESKTOP"));
    if (!config.empty()) {
        // The variable may list several desktops; the first names the file, so "ubuntu:GNOME"
        // leads to "ubuntu-mimeapps.list". It goes before the general list to take precedence over
        // it.
        if (!desktop.empty()) lists.push_back(config + desktop.substr(0, desktop.find(u':')) + u"-mimeapps.list");
        lists.push_back(config + u"mimeapps.list");
    }
    lists.push_back(u"/etc/xdg/mimeapps.list");
    for (const String& data : DataFolders())
        lists.push_back(data + u"applications/mimeapps.list");
    return lists;
}

// The first id of a "type=a.desktop;b.desktop;" value whose entry is installed.
String FirstInstalled(const String& lValue) {
    size_t start = 0;
    while (start < lValue.size()) {
        size_t end = lValue.find(u';', start);
        if (end == String::npos) end = lValue.size();
        const String id = Trim(lValue.substr(start, end - start));
        // An id whose entry was uninstalled is passed over, so "gone.desktop;viewer.desktop;"
        // still yields the second one.
        if (!id.empty() && !FindDesktopEntry(id).empty()) return id;
        start = end + 1;
    }
    return {};
}

} // namespace

String MimeTypeOfExtension(const String& lExtension) {
    if (lExtension.empty()) return {};
    // Patterns are compared as whole strings, not matched: "PDF" finds just the glob "*.pdf",
    // while forms such as "*.[ch]" do not apply here.
    const std::string glob = "*." + UTF8Encode(LowerCase(lExtension));
    String best;
    // Below zero, so that a glob of weight 0 can still win. Of equal weights the first line stays,
    // since only a greater one replaces it.
    int bestWeight = -1;
    for (const String& data : DataFolders()) {
        // Lines "weight:type:glob[:flags]".
        std::ifstream in(UTF8Encode(data + u"mime/globs2"));
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // For "50:application/pdf:*.pdf" a is 2 and b is 18, so the type is the 15 characters
            // from 3 on. A missing first colon passes its npos on to b, and one test covers both.
            const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const size_t c = line.find(':', b + 1);
            std::string pattern = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
            for (char& ch : pattern)
                if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
            const int weight = std::atoi(line.substr(0, a).c_str());
            if (pattern == glob && weight > bestWeight) {
                bestWeight = weight;
                best = UTF8Decode(line.substr(a + 1, b - a - 1));
            }
        }
        // Weights compete only within one folder: a light glob in an earlier folder beats a heavy
        // one in a later folder.
        if (!best.empty()) break; // the user's own types come before the system's
    }
    return best;
}

String DefaultApplicationOfMimeType(const String& lMimeType) {
    if (lMimeType.empty()) return {};
    const std::vector<String> lists = MimeAppsLists();
    // The section is the outer loop, so a default in the last list still beats an added
    // association in the first.
    for (const char16_t* section : {u"Default Applications", u"Added Associations"})
        for (const String& list : lists) {
            if (!FileExists(list)) continue;
            const String id = FirstInstalled(TMemIniFile(list).ReadString(section, lMimeType, {}));
            if (!id.empty()) return id;
        }
    // Reached only when no list names an installed application: the cache tells which entries
    // declare the type, not what the user chose.
    for (const String& data : DataFolders()) {
        const String cache = data + u"applications/mimeinfo.cache";
        if (!FileExists(cache)) continue;
        const String id = FirstInstalled(TMemIniFile(cache).ReadString(u"MIME Cache", lMimeType, {}));
        if (!id.empty()) return id;
    }
    return {};
}

String FindDesktopEntry(const String& lDesktopId) {
    // An id is a bare file name; a slash could lead out of the applications folders.
    if (lDesktopId.empty() || lDesktopId.find(u'/') != String::npos) return {};
    for (const String& data : DataFolders()) {
        const String path = data + u"applications/" + lDesktopId;
        // The first folder wins, so an entry in the user's data folder hides one of the same id in
        // the system's.
        if (FileExists(path)) return path;
    }
    return {};
}

std::vector<String> DesktopEntryCommand(const String& lDesktopId) {
    const String path = FindDesktopEntry(lDesktopId);
    if (path.empty()) return {};
    TDesktopEntry entry;
    if (!LoadDesktopEntry(path, entry)) return {};
    return SplitDesktopExec(entry.Exec);
}

// A small state machine: inArgument tells that an argument has begun, quoted that blanks belong to
// it. Quotes may open within a word, so a"b c"d becomes the single argument "ab cd".
std::vector<String> SplitDesktopExec(const String& lExec) {
    std::vector<String> arguments;
    String current;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < lExec.size(); ++i) {
        const Char c = lExec[i];
        if (quoted) {
            // Within quotes a backslash escapes only these four characters and otherwise stays:
            // "\$5 \n" in quotes gives $5 \n. Outside quotes it is an ordinary character.
            if (c == u'\\' && i + 1 < lExec.size() && String(u"\"`$\\").find(lExec[i + 1]) != String::npos)
                current += lExec[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u' ' || c == u'\t') {
            // Tests the flag, not the text, so that a quoted empty string counts as an argument
            // while a run of blanks adds none.
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            inArgument = true;
            if (c == u'"')
                quoted = true;
            else
                current += c;
        }
    }
    // The last argument has no blank after it. An unclosed quote ends here too, with all the text
    // since it opened.
    if (inArgument) arguments.push_back(current);
    return arguments;
}
