// The private per-user folder.
#include "platform/win/UserFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"

namespace {
std::string BaseFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored; the fallback carries the user id so that users sharing /tmp get
    // separate folders.
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/vx";
    return "/tmp/vx-" + std::to_string(geteuid());
}

void EnsurePrivate(const std::string& path) {
    // An existing folder is accepted at first, and the check below then applies to old and new
    // alike.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) RaiseLastOSError();
    if (!IsPrivateFolder(path)) RaiseLastOSError(EACCES);
}
} // namespace

bool IsPrivateFolder(const std::string& Path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a private folder is refused as well.
    if (lstat(Path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string PrivateUserFolderPath(const std::string& Subfolder) {
    return Subfolder.empty() ? BaseFolder() : BaseFolder() + "/" + Subfolder;
}

std::string PrivateUserFolder(const std::string& Subfolder) {
    std::string path = BaseFolder();
    // The base is checked before anything is created in it. Each mkdir makes one level.
    EnsurePrivate(path);
    if (!Subfolder.empty()) {
        path += "/" + Subfolder;
        EnsurePrivate(path);
    }
    return path;
}
