// The contact-list program's own library routines.
#include "contacts/protocol/LQ.LibraryExtensions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/vxLog.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "platform/rtl/Classes.h"
#include "platform/win/Registry.h"

// Helpers for testing text, finding an installed program's path, reading the build number, loading
// a file and naming the data files. Registry and file errors are held inside the routines, so
// callers check for empty results or an error text. The version record is declared weak, so a
// program without one still links and its address is null.
extern "C" const TvxProgramVersion vxProgramVersionResource __attribute__((weak));

// Character 127 is refused too; an empty text passes.
bool IsPlainAsciiText(const String& lText) {
    for (const char16_t c : lText)
        if (c >= 127) return false;
    return true;
}

String GetRegisteredProgramPath(const String& lComponentName) {
    String path;
    try {
        const String key = u"\\Software\\Halvern\\Quorvane\\" + lComponentName;
        TRegistry user(TRegistryRoot::CurrentUser);
        if (user.OpenKeyReadOnly(key)) path = user.ReadString(u"Path");
        if (path.empty()) {
            TRegistry machine(TRegistryRoot::LocalMachine);
            if (machine.OpenKeyReadOnly(key)) path = machine.ReadString(u"Path");
            // Kept for the user, so that the next call finds it there.
            if (!path.empty() && user.OpenKey(key, true)) user.WriteString(u"Path", path);
        }
    } catch (...) {
        // quietly what was found so far
    }
    // An empty path stays empty, since adding a delimiter would turn "not found" into a root path.
    return path.empty() ? path : IncludeTrailingPathDelimiter(path);
}

int32_t GetExeBuildNumber() {
    const TvxProgramVersion* v = &vxProgramVersionResource;
    return v ? int32_t(v->Build) : 0;
}

// A missing file leaves both outputs empty, just as an empty file does; only a failed open fills
// lError.
void ReadFileChecked(const String& lFileName, String& lError, TBytes& lBytes) {
    lError.clear();
    lBytes.clear();
    GuardedRoutine(u"ReadFileChecked", [&] {
        if (!FileExists(lFileName)) return;
        // Opened once first, so that a file we may not read gives the system's reason rather than an exception.
        const int fd = ::open(UTF8Encode(lFileName).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            lError = UTF8Decode(std::strerror(errno));
            return;
        }
        ::close(fd);
        TFileStream in(lFileName, fmOpenRead | fmShareDenyWrite);
        lBytes = in.ReadAllBytes();
    });
}

String GetFavoritesFileName() {
    return GetLQFileName(u"_favorites.xml");
}
String GetOidsXtraFileName() {
    return GetLQFileName(u"_oidsxtra.xml");
}
String GetBlobsFileName() {
    return GetLQFileName(u"_blobs.xml");
}
String GetAccountSettingsFileName() {
    return GetLQFileName(u"_settings.xml");
}
String GetPopupTemplatesFileName() {
    return GetLQFileName(u"_popuptemplates.xml");
}

String GetPopupsFileName(bool lUseTempFolder) {
    // Only the name is kept, so both folders use the same one.
    const String name = ExtractFileName(GetLQFileName(u"_popups.xml"));
    return (lUseTempFolder ? IncludeTrailingPathDelimiter(GetTempFolder()) : GetDataFolder()) + name;
}
