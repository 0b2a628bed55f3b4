// The shell helpers: known folders, starting files and programs, the programs registered for file types.
// On this system the known folders are the XDG folders and the registrations the desktop's MIME data;
// nothing is ever started through a command interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/win/KnownFolders.h" // GetLocalAppDataFolder

// The Windows folder numbers the callers name.
constexpr int32_t CSIDL_DESKTOP = 0;
constexpr int32_t CSIDL_PERSONAL = 5;
constexpr int32_t CSIDL_MYMUSIC = 13;
constexpr int32_t CSIDL_MYVIDEO = 14;
constexpr int32_t CSIDL_DESKTOPDIRECTORY = 16;
constexpr int32_t CSIDL_APPDATA = 26;
constexpr int32_t CSIDL_LOCAL_APPDATA = 28;
constexpr int32_t CSIDL_COMMON_APPDATA = 35;
constexpr int32_t CSIDL_MYPICTURES = 39;
constexpr int32_t CSIDL_PROFILE = 40;
constexpr int32_t CSIDL_COMMON_DOCUMENTS = 46;

// A shell result above this is success.
constexpr int32_t cShellSuccessAbove = 32;
constexpr int32_t SE_ERR_FNF = 2;
constexpr int32_t SE_ERR_NOASSOC = 31;

struct ShellExecuteResult {
    uint32_t Handle = 0; // the started process (its id here), or the shell's result code
    uint32_t ProcessId = 0;
    uint32_t ThreadId = 0; // the main thread (its id is the process's on this system)
};

// Each folder ends with a separator; empty when the system has none.
String GetShellFolder(int32_t lCsidl);
String GetCommonAppDataFolder();
String GetDesktopFolder();
String GetMyDocumentsFolder();
String GetAppDataFolder();
// Kind 0: documents (variant 0: the user's, 1: the shared ones); kind 1: application data (0: local,
// 1: roaming); kind 2: the temporary folder; anything else: empty.
String GetFolderByKind(int32_t lKind, int32_t lVariant);

// Opens a document or an address with the desktop's opener, or starts a program with the parameters
// (split like a command line, never interpreted). Results above 32 mean success.
int32_t ShellOpen(const String& lFile, const String& lParameters, const String& lFolder);
// Starts the document through the command registered for its type (the verb "open" or "edit"), falling
// back to the desktop's opener.
bool ShellExecuteAssociated(void* lOwner, const String& lVerb, const String& lFile, ShellExecuteResult& lResult,
                            int32_t lShowCmd, const std::vector<String>* lParameters, const String& lFolder);
// Replaces the first "%<n>" of lText by lValue.
String ReplacePlaceholder(int32_t lNumber, const String& lText, const String& lValue);

// The program registered for the extension (without its dot), or empty.
String GetAssociatedCommand(const String& lExtension);
// The application id (the desktop entry's name without ".desktop") registered for the extension.
String GetAppUserModelIdForExtension(const String& lExtension);
bool IsPowerPointFile(const String& lFileName);
