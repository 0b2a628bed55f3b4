// Shell helpers over the XDG folders, the desktop's associations and argument-list process starts.
#include "common/vxCommonShell.h"

#include "common/vxLog.h"
#include "platform/win/ProgramLauncher.h"
#include "platform/win/ShellAssociations.h"

namespace {

// Has to stay above cShellSuccessAbove (32), because ShellExecuteAssociated judges ShellOpen's
// answer by that limit.
constexpr int32_t cShellStarted = 42; // what the shell answers for a started document
const char16_t* const cOpener = u"xdg-open";

// A web or file address, or a mail address to write to (which has no "//").
bool IsAddress(const String& lFile) {
    // The scheme in front of "://" must not be empty, so "://x" is no address. The mail prefix is
    // compared without regard to case, and substr simply yields less than seven characters for a
    // shorter name.
    const size_t colon = lFile.find(u"://");
    return (colon != String::npos && colon > 0) || SameText(lFile.substr(0, 7), u"mailto:");
}

String ExtensionOf(const String& lFile) {
    // ExtractFileExt keeps the dot: "plan.vxt" gives ".vxt" and so "vxt" here, while a lone dot at
    // the end counts as no extension.
    const String ext = ExtractFileExt(lFile);
    return ext.size() > 1 ? ext.substr(1) : String();
}

// Parameters as one text, split as a command line is: blanks separate, double quotes group, \" is a quote.
std::vector<String> SplitParameters(const String& lParameters) {
    std::vector<String> result;
    String current;
    // inArgument is kept apart from current being empty, so that a pair of quotes with nothing
    // between them still yields an empty argument. Example: "a b" c \"d becomes the three
    // arguments a b, c and "d.
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < lParameters.size(); ++i) {
        const Char c = lParameters[i];
        // Tested before the plain quote, so an escaped quote neither opens nor closes a group. A
        // backslash in front of anything else is an ordinary character, which keeps paths with
        // backslashes whole.
        if (c == u'\\' && i + 1 < lParameters.size() && lParameters[i + 1] == u'"') {
            current += u'"';
            inArgument = true;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inArgument) result.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The last argument has no blank after it to push it. If a quote was left open, it holds the
    // whole rest of the text, blanks included.
    if (inArgument) result.push_back(current);
    return result;
}

bool IsProgramFile(const String& lFile) {
    // Folders are ruled out separately because they can carry the execute permission too.
    return !FindProgramOnPath(lFile).empty() && !DirectoryExists(lFile);
}

// The registered command's arguments with the document and the parameters in the places of their codes:
// "%1" and the desktop's %f %F %u %U take the document (the first one only), "%2", "%3" ... the parameters.
std::vector<String> ReplacePlaceholders(const std::vector<String>& lCommand, const String& lDocument,
                                        const std::vector<String>& lParameters) {
    std::vector<String> result;
    // Spans all arguments, so the document goes in once. With the command touch "%f.opened" %2 %U,
    // the document /d/p.vxt and the parameter "second", the result is touch, /d/p.vxt.opened,
    // second; the unused %U is dropped below.
    bool documentPlaced = false;
    for (const String& argument : lCommand) {
        String a = argument;
        if (!documentPlaced) {
            for (const char16_t* code : {u"%1", u"%f", u"%F", u"%u", u"%U"}) {
                const size_t at = a.find(code);
                if (at == String::npos) continue;
                // Each code in the list is two characters long, and the text around it stays, as
                // in "%f.opened".
                a.replace(at, 2, lDocument);
                documentPlaced = true;
                break;
            }
        }
        // %1 belongs to the document, so the parameter at index 0 fills %2, the one at index 1
        // fills %3, and so on.
        for (size_t n = 0; n < lParameters.size(); ++n)
            a = ReplacePlaceholder(int32_t(n + 2), a, lParameters[n]);
        // The other field codes name the entry's icon, title and file; %% is a percent sign.
        if (a == u"%i" || a == u"%c" || a == u"%k" || a == u"%F" || a == u"%U" || a == u"%f" || a == u"%u") continue;
        result.push_back(StringReplace(a, u"%%", u"%", rfReplaceAll));
    }
    return result;
}

std::vector<String> RegisteredCommand(const String& lExtension) {
    // Goes from extension to MIME type to desktop entry to the entry's argument list. Callers take
    // an empty list to mean that nothing is registered.
    return DesktopEntryCommand(DefaultApplicationOfMimeType(MimeTypeOfExtension(lExtension)));
}

} // namespace

String GetShellFolder(int32_t lCsidl) {
    return GuardedRoutine(u"GetShellFolder", String(), [&] {
        switch (lCsidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY:
            return GetUserDirectory(u"DESKTOP", u"Desktop");
        case CSIDL_PERSONAL:
            return GetDocumentsFolder();
        case CSIDL_MYMUSIC:
            return GetUserDirectory(u"MUSIC", u"Music");
        case CSIDL_MYVIDEO:
            return GetUserDirectory(u"VIDEOS", u"Videos");
        case CSIDL_MYPICTURES:
            return GetUserDirectory(u"PICTURES", u"Pictures");
        case CSIDL_COMMON_DOCUMENTS:
            return GetUserDirectory(u"PUBLICSHARE", u"Public");
        case CSIDL_APPDATA:
            return GetConfigFolder();
        case CSIDL_LOCAL_APPDATA:
            return GetLocalAppDataFolder();
        case CSIDL_COMMON_APPDATA:
            return GetSharedDataFolder();
        case CSIDL_PROFILE:
            return GetHomeFolder();
        // A folder number without a counterpart here gives an empty text, not an error.
        default:
            return String();
        }
    });
}

String GetCommonAppDataFolder() {
    return GetShellFolder(CSIDL_COMMON_APPDATA);
}
String GetDesktopFolder() {
    return GetShellFolder(CSIDL_DESKTOPDIRECTORY);
}
String GetMyDocumentsFolder() {
    return GetShellFolder(CSIDL_PERSONAL);
}
String GetAppDataFolder() {
    return GetShellFolder(CSIDL_APPDATA);
}

String GetFolderByKind(int32_t lKind, int32_t lVariant) {
    // Variants are checked together with the kind, so kind 0 with variant 2 falls through to the
    // empty result at the end.
    if (lKind == 0 && (lVariant == 0 || lVariant == 1))
        return GetShellFolder(lVariant == 0 ? CSIDL_PERSONAL : CSIDL_COMMON_DOCUMENTS);
    if (lKind == 1 && (lVariant == 0 || lVariant == 1))
        return GetShellFolder(lVariant == 0 ? CSIDL_LOCAL_APPDATA : CSIDL_APPDATA);
    // The variant plays no part here. The delimiter is added to keep the rule that folders end
    // with a separator.
    if (lKind == 2) return IncludeTrailingPathDelimiter(GetTempFolder());
    return {};
}

int32_t ShellOpen(const String& lFile, const String& lParameters, const String& lFolder) {
    return GuardedRoutine(u"ShellOpen", int32_t(0), [&] {
        int32_t pid = 0;
        String error;
        // Addresses are sorted out first so that they are not looked up as programs or files. A
        // program is tried before a document, and only this branch uses lParameters.
        if (!IsAddress(lFile) && IsProgramFile(lFile)) {
            std::vector<String> arguments = {lFile};
            for (const String& p : SplitParameters(lParameters))
                arguments.push_back(p);
            return SpawnProgram(arguments, lFolder, pid, error) ? cShellStarted : SE_ERR_FNF;
        }
        // Checked before the opener is started, since SpawnProgram reports on starting the opener
        // and not on whether the opener finds the document.
        if (!IsAddress(lFile) && !FileExists(lFile) && !DirectoryExists(lFile)) return SE_ERR_FNF;
        if (FindProgramOnPath(cOpener).empty()) return SE_ERR_NOASSOC;
        // The document is one element of the argument list, so blanks, quotes or "&" in it reach
        // the opener unchanged.
        return SpawnProgram({cOpener, lFile}, lFolder, pid, error) ? cShellStarted : SE_ERR_NOASSOC;
    });
}

String ReplacePlaceholder(int32_t lNumber, const String& lText, const String& lValue) {
    const String code = u"%" + IntToStr(lNumber);
    const size_t at = lText.find(code);
    if (at == String::npos) return lText;
    // Only the text around the first code is copied and lValue goes between, so a code inside
    // lValue is not replaced by this call.
    return lText.substr(0, at) + lValue + lText.substr(at + code.size());
}

bool ShellExecuteAssociated(void* lOwner, const String& lVerb, const String& lFile, ShellExecuteResult& lResult,
                            int32_t lShowCmd, const std::vector<String>* lParameters, const String& lFolder) {
    return GuardedRoutine(u"ShellExecuteAssociated", false, [&] {
        // Cleared first so that a failed call does not leave the caller with values from an
        // earlier start.
        lResult = {};
        const String folder = lFolder.empty() ? GetCurrentDir() : lFolder;
        // A bare name is placed in the folder: "plan.vxt" with "/d" becomes "/d/plan.vxt". A name
        // with a slash anywhere, which includes web addresses, is taken as it is.
        const String document = lFile.find(u'/') != String::npos ? lFile : IncludeTrailingPathDelimiter(folder) + lFile;
        const String verb = lVerb.empty() ? String(u"open") : LowerCase(lVerb);
        const std::vector<String> parameters = lParameters ? *lParameters : std::vector<String>();
        const String extension = ExtensionOf(lFile);
        // Desktop entries know one command, the one that opens (and so edits) the document.
        if (!extension.empty() && !SameText(extension, u"exe") && (verb == u"open" || verb == u"edit")) {
            const std::vector<String> command = RegisteredCommand(extension);
            int32_t pid = 0;
            String error;
            // No registered command and a command that fails to start are treated alike: control
            // goes on to ShellOpen below.
            if (!command.empty() &&
                SpawnProgram(ReplacePlaceholders(command, document, parameters), lFolder, pid, error)) {
                // Callers may test Handle against 32, so a small process id is raised: id 7 gives
                // Handle 33, while ProcessId and ThreadId keep 7.
                lResult = {uint32_t(std::max(pid, cShellSuccessAbove + 1)), uint32_t(pid), uint32_t(pid)};
                return true;
            }
        }
        String joined;
        for (const String& p : parameters)
            joined += (joined.empty() ? u"" : u" ") + p;
        lResult = {};
        // Here Handle carries ShellOpen's code, not a process id, and ProcessId stays 0. 42 counts
        // as success; 2 and 31 do not.
        lResult.Handle = uint32_t(ShellOpen(document, joined, lFolder));
        return int32_t(lResult.Handle) > cShellSuccessAbove;
    });
}

String GetAssociatedCommand(const String& lExtension) {
    return GuardedRoutine(u"GetAssociatedCommand", String(), [&] {
        const std::vector<String> command = RegisteredCommand(lExtension);
        if (command.empty()) return String();
        const String found = FindProgramOnPath(command[0]);
        // The full path is preferred, but a program that is not found is still reported under its
        // registered name.
        return found.empty() ? command[0] : found;
    });
}

String GetAppUserModelIdForExtension(const String& lExtension) {
    return GuardedRoutine(u"GetAppUserModelIdForExtension", String(), [&] {
        String id = DefaultApplicationOfMimeType(MimeTypeOfExtension(lExtension));
        // ".desktop" has 8 characters: "vxviewer.desktop" becomes "vxviewer".
        if (EndsStr(u".desktop", id)) id.resize(id.size() - 8);
        return id;
    });
}

bool IsPowerPointFile(const String& lFileName) {
    static const char16_t* const cExtensions[] = {u".PPT", u".PPTX", u".PPTM", u".POT", u".POTX", u".PPS", u".PPSX"};
    // Only the last extension counts and it includes the dot, so "a.pptx.txt" and a file named
    // just "ppt" are both refused.
    const String ext = UpperCase(ExtractFileExt(lFileName));
    for (const char16_t* e : cExtensions)
        if (ext == e) return true;
    return false;
}
