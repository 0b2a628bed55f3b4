// Where the loader's join link comes from: its command line ("/URL=" and "/UPDATE="), and the shared
// object "LoaderSettings" that the join page stores through the browser's Flash plug-in. The browser's
// address field cannot be read on X11; a join link reaches the loader through its URL scheme handler.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// A copy with A..Z made a..z and every other byte kept: host names, header names and the names of links.
std::string AsciiLowerCase(std::string s);

// The value of the first argument named Name ("/URL" or "/UPDATE", compared in upper case); the name of an
// argument is the text before its first "=", the whole argument without one. Empty when there is none.
std::string GetCommandLineParam(const std::vector<std::string>& Args, const std::string& Name);
// "/URL" with "launcher.application?" (in any case) turned into "join?". Without a "/URL" value, the first
// link of the loader's own scheme ("quorvane://host/..." as the desktop's handler passes it), as the https
// link it stands for.
std::string GetURLParam(const std::vector<std::string>& Args);
std::string GetUpdateParam(const std::vector<std::string>& Args);

// The URL scheme of join links that the desktop hands to the loader, and its handler's desktop entry.
inline constexpr const char* cJoinLinkScheme = "quorvane";
inline constexpr const char* cSchemeHandlerEntry = "quorvane-loader.desktop";
// The entry's text, starting lLoader with the link as its one argument; empty for a path that an entry cannot
// hold (a control character).
std::string SchemeHandlerDesktopEntry(const std::string& lLoader);
// Writes the entry into "$XDG_DATA_HOME/applications" (else "~/.local/share/applications") when it is
// missing or names another program, and makes it the desktop's handler of the scheme with xdg-mime when
// it is not yet. False, with the reason, when either fails or the entry cannot hold the path.
bool RegisterSchemeHandler(const std::string& lLoader, std::string& lError);

// Reads Flash local shared objects (AMF0) below a folder and builds the join URL of the newest one.
class TvxFlashSharedObject {
  public:
    // The browser's and the Flash Player's folders of the user (~/.config/google-chrome/... and
    // ~/.macromedia/Flash_Player/); empty when the home folder is unknown.
    TvxFlashSharedObject();
    TvxFlashSharedObject(std::string ChromeDirectory, std::string BaseDirectory);

    std::string GetUrlChrome(const std::string& SharedObjectName);
    std::string GetUrl(const std::string& SharedObjectName);

    // Time used for the freshness test; the current time when 0.
    std::time_t Now = 0;

  private:
    std::string Search(const std::string& Folder, const std::string& SharedObjectName);
    void SearchSharedObjects(const std::string& Folder);
    void ReadSharedObjectFile(const std::string& FileName);

    std::string FChromeDirectory;
    std::string FBaseDirectory;
    std::string FSharedObjectName;
    std::string FUrl, FQuery;
    double FYoungest = -1.0;
    std::string FFilename;
};

std::string GetSharedObjectUrl(TvxFlashSharedObject& Reader, const std::string& Name);
std::string GetLoaderSettingsUrl();
