// The private per-user folder (mode 0700) where the programs of one user meet: pipe sockets and
// announcements. $XDG_RUNTIME_DIR/vx, or /tmp/vx-<uid> without a runtime folder.
#pragma once

#include <string>

// Creates the folder (and the subfolder, when given) on first use and checks that it is a real folder
// owned by this user that nobody else can enter; raises EOSError otherwise.
std::string PrivateUserFolder(const std::string& Subfolder = {});
// The same folder's path, neither made nor checked: for a caller that keeps what it learnt of the folder
// while the path stays the same.
std::string PrivateUserFolderPath(const std::string& Subfolder = {});
// A folder that is ours and closed to others (not a symbolic link, owner = effective user, no group or
// other permission bits).
bool IsPrivateFolder(const std::string& Path);
