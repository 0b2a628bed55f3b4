// The desktop's menu of installed applications in its Linux form: desktop entry files (".desktop") in the
// "applications" folders of the XDG data folders, as the Start menu's shortcuts were read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Types.h"

// $XDG_DATA_HOME/applications/ first, then applications/ of each folder of $XDG_DATA_DIRS (by default
// /usr/local/share and /usr/share), in that order of precedence, each with a trailing separator.
std::vector<String> GetApplicationFolders();

// The keys of an entry's [Desktop Entry] group that a menu reads.
struct TDesktopEntry {
    String Type;            // "Application", "Link", "Directory"
    String Name;            // in the user's language where the entry has it
    String Exec;            // the command line, still quoted and with its field codes
    String TryExec;         // a program that must exist for the entry to count
    String Icon;            // an icon theme's name, or an absolute path of a picture
    bool Hidden = false;    // the entry counts as deleted and hides the same entry of later folders
    bool NoDisplay = false; // the entry is not for menus
};
// Reads the file's [Desktop Entry] group; false when the file cannot be read or has none.
bool LoadDesktopEntry(const String& lFileName, TDesktopEntry& lEntry);
// Writes a file of one [Desktop Entry] group with these keys and values, in this order, escaped as the format
// asks; the file is replaced whole or not at all.
bool SaveDesktopEntry(const String& lFileName, const std::vector<std::pair<String, String>>& lKeys);
// The text SaveDesktopEntry writes for these keys, to tell whether a file already holds it.
std::string DesktopEntryText(const std::vector<std::pair<String, String>>& lKeys);
// The Exec value that starts lProgram without arguments: quoted where the path has a reserved character, "%"
// doubled; empty for a path an entry cannot hold (control characters).
String DesktopExecValue(const String& lProgram);
// The arguments of an Exec value (split as SplitDesktopExec of ShellAssociations.h does) for a start without
// files: the field codes (%f %F %u %U and the rest) dropped, a word made only of them left out, "%%" made "%".
std::vector<String> DesktopExecArguments(const String& lExec);
