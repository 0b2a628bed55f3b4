// Announcements between the processes of one user.
#include "platform/win/Broadcasts.h"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/win/NamedPipes.h"
#include "platform/win/UserFolder.h"

namespace {
constexpr char cMagic[4] = {'V', 'X', 'A', 'N'};
constexpr size_t cHeader = 4 + 8 + 8 + 1; // magic, wParam, lParam, name length
constexpr size_t cMaxName = 255;

TBytes Encode(const std::string& name, WPARAM w, LPARAM l) {
    TBytes d(cHeader + name.size());
    std::memcpy(d.data(), cMagic, 4);
    const uint64_t uw = w, ul = uint64_t(l);
    for (int i = 0; i < 8; ++i) {
        d[4 + i] = uint8_t(uw >> (8 * i));
        d[12 + i] = uint8_t(ul >> (8 * i));
    }
    d[20] = uint8_t(name.size());
    std::memcpy(d.data() + cHeader, name.data(), name.size());
    return d;
}

bool Decode(const uint8_t* d, size_t n, std::string& name, WPARAM& w, LPARAM& l) {
    if (n < cHeader || std::memcmp(d, cMagic, 4) != 0 || n != cHeader + d[20] || d[20] == 0) return false;
    uint64_t uw = 0, ul = 0;
    for (int i = 0; i < 8; ++i) {
        uw |= uint64_t(d[4 + i]) << (8 * i);
        ul |= uint64_t(d[12 + i]) << (8 * i);
    }
    w = WPARAM(uw);
    l = LPARAM(ul);
    name.assign(reinterpret_cast<const char*>(d + cHeader), d[20]);
    return true;
}

bool IsStaleSocket(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

class TReceiver {
  public:
    ~TReceiver() { Stop(); }

    // Binds in the private folder as it is now; a receiver of a former folder (the runtime folder of the
    // session changed) moves to the new one.
    void Start() {
        std::lock_guard<std::mutex> g(FLock);
        std::string path;
        try {
            path = PrivateUserFolder("announce") + "/" + std::to_string(getpid()) + ".sock";
        } catch (const EOSError&) {
            return; // no private folder: this process hears only itself
        }
        if (FThread.joinable() && path == FPath) return;
        StopLocked();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) return;
        std::memcpy(addr.sun_path, path.data(), path.size());
        unlink(path.c_str()); // left by an earlier process with this id
        FFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (FFd < 0 || setsockopt(FFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
            bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (FFd >= 0) close(FFd);
            FFd = -1;
            return;
        }
        FPath = path;
        FStop = std::make_unique<TPollEvent>();
        FThread = std::thread([this] { Run(); });
        FRunning = true;
    }

    void Stop() {
        std::lock_guard<std::mutex> g(FLock);
        StopLocked();
    }

    bool Running() const { return FRunning; }
    // The socket this process receives on (empty while it does not listen).
    std::string Path() {
        std::lock_guard<std::mutex> g(FLock);
        return FThread.joinable() ? FPath : std::string();
    }

  private:
    void StopLocked() {
        if (!FThread.joinable()) return;
        FStop->SetEvent();
        FThread.join();
        FRunning = false;
        unlink(FPath.c_str());
        close(FFd);
        FFd = -1;
    }

    void Run() {
        TThread::NameThreadForDebugging(u"Announcements");
        pollfd p[2] = {{FStop->Handle(), POLLIN, 0}, {FFd, POLLIN, 0}};
        while (true) {
            if (poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[0].revents) return;
            if (p[1].revents) ReceiveAll();
        }
    }

    void ReceiveAll() {
        uint8_t data[cHeader + cMaxName];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        while (true) {
            iovec iov{data, sizeof data};
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = recvmsg(FFd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) continue;
            if (!SentByThisUser(msg)) continue;
            std::string name;
            WPARAM w;
            LPARAM l;
            if (Decode(data, size_t(n), name, w, l)) {
                const uint32_t id = RegisterWindowMessage(UTF8Decode(name));
                if (id) PostMessage(HWND_BROADCAST, id, w, l);
            }
        }
    }

    static bool SentByThisUser(msghdr& msg) {
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len == CMSG_LEN(sizeof(ucred))) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                TPeerCredentials pc{cred.pid, cred.uid, cred.gid};
                return PeerAllowed(pc, geteuid());
            }
        }
        return false;
    }

    std::mutex FLock;
    std::thread FThread;
    std::unique_ptr<TPollEvent> FStop;
    std::string FPath;
    int FFd = -1;
    std::atomic<bool> FRunning{false};
};

TReceiver& Receiver() {
    static TReceiver receiver;
    return receiver;
}

// The receivers in the announce folder. The folder is read again only after the kernel has told of a change
// in it (inotify): the conference client announces itself twice a second, and processes come and go rarely.
// Without a watch (the kernel's limit of watches reached) it is read for every announcement.
class TReceiverList {
  public:
    ~TReceiverList() { Close(); }

    // The sockets in lFolder (a path of PrivateUserFolderPath); empty when the folder cannot be made private.
    std::vector<std::string> Paths(const std::string& lFolder) {
        std::lock_guard<std::mutex> g(FLock);
        if (lFolder != FFolder || FWatch < 0 || Changed()) Load(lFolder);
        return FPaths;
    }

    // A send found the list out of date (a socket gone without the kernel's word reaching the watch yet).
    void Forget() {
        std::lock_guard<std::mutex> g(FLock);
        Close();
    }

  private:
    // Drains the kernel's notes; any note at all (an entry made, removed or renamed, the folder's own mode,
    // owner, removal or move, a lost note) means the list is read again.
    bool Changed() {
        alignas(inotify_event) char notes[4096];
        bool any = false;
        while (true) {
            const ssize_t n = read(FWatch, notes, sizeof notes);
            if (n > 0) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return any;
            Close();
            return true;
        }
    }

    void Load(const std::string& lFolder) {
        Close();
        FPaths.clear();
        try {
            // made and checked (owner, mode) here; the watch reports any later change of either
            if (PrivateUserFolder("announce") != lFolder) return;
        } catch (const EOSError&) {
            return;
        }
        // The watch before the reading: a receiver that comes meanwhile is in the list or in the notes.
        FWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FWatch >= 0 && inotify_add_watch(FWatch, lFolder.c_str(),
                                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                                 IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW) < 0)
            Close();
        if (FWatch >= 0) FFolder = lFolder;
        DIR* dir = opendir(lFolder.c_str());
        if (!dir) {
            Close();
            return;
        }
        while (dirent* e = readdir(dir)) {
            const std::string file = e->d_name;
            if (file.size() < 6 || file.compare(file.size() - 5, 5, ".sock") != 0) continue;
            FPaths.push_back(lFolder + "/" + file);
        }
        closedir(dir);
    }

    void Close() {
        if (FWatch >= 0) close(FWatch);
        FWatch = -1;
        FFolder.clear();
    }

    std::mutex FLock;
    std::string FFolder; // the watched folder; empty without a watch
    int FWatch = -1;
    std::vector<std::string> FPaths;
};

// Every receiver but lOwn.
void SendToOthers(const TBytes& datagram, const std::string& lOwn) {
    // never freed: announcements may come from any thread until the process ends
    static TReceiverList& receivers = *new TReceiverList;
    const std::vector<std::string> paths = receivers.Paths(PrivateUserFolderPath("announce"));
    int fd = -1;
    for (const std::string& path : paths) {
        if (path == lOwn) continue;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path) continue;
        std::memcpy(addr.sun_path, path.data(), path.size());
        if (fd < 0) fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr),
                   sizeof addr) >= 0)
            continue;
        if (errno == ECONNREFUSED && IsStaleSocket(path))
            unlink(path.c_str()); // its process has ended
        else if (errno == ENOENT)
            receivers.Forget();
    }
    if (fd >= 0) close(fd);
}
} // namespace

bool BroadcastRegisteredMessage(const String& lName, WPARAM lWParam, LPARAM lLParam) {
    const std::string name = UTF8Encode(lName);
    if (name.empty() || name.size() > cMaxName) return false;
    // This process's windows get it straight from here: through the own socket it would wake the receiver
    // and then the windows' thread a second time for each announcement.
    SendToOthers(Encode(name, lWParam, lLParam), Receiver().Path());
    PostMessage(HWND_BROADCAST, RegisterWindowMessage(lName), lWParam, lLParam);
    return true;
}

void ListenForBroadcasts() {
    Receiver().Start();
}

bool IsListeningForBroadcasts() {
    return Receiver().Running();
}
