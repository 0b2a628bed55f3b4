// For the fuzz targets of clients that speak to a proxy: a peer on a loopback port that answers each
// connection with the next of the replies it was given (written at once, then the end of its stream),
// and reads what the client sends until the client closes. Nothing of a target leaves the loopback.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TLoopbackPeer {
  public:
    TLoopbackPeer() {
        FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (FListen < 0 || bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FListen, 64) != 0 ||
            getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            abort();
        FPort = ntohs(a.sin_port);
        if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) abort();
        FThread = std::thread([this] { Run(); });
    }
    ~TLoopbackPeer() {
        FStop = true;
        Wake();
        FThread.join();
        close(FListen);
        close(FWake[0]);
        close(FWake[1]);
    }
    TLoopbackPeer(const TLoopbackPeer&) = delete;
    TLoopbackPeer& operator=(const TLoopbackPeer&) = delete;

    int Port() const { return FPort; }

    // The replies of the next connections, one each; a connection beyond them is closed at once.
    void Serve(std::vector<std::string> lReplies) {
        std::lock_guard<std::mutex> g(FLock);
        FReplies.assign(lReplies.begin(), lReplies.end());
    }

    // Call once the client has closed all its connections: connections it opened but never waited on are
    // dropped, so the next input's replies go to the next input's connections.
    void Finish() {
        std::unique_lock<std::mutex> g(FLock);
        FFinishing = true;
        Wake();
        if (!FIdle.wait_for(g, std::chrono::seconds(20), [this] { return !FFinishing; })) abort(); // a hang
    }

  private:
    void Wake() {
        const char c = 0;
        (void)!write(FWake[1], &c, 1);
    }

    void Run() {
        while (!FStop) {
            pollfd p[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
            const int ready = poll(p, 2, 1000);
            for (char c[16]; read(FWake[0], c, sizeof c) > 0;)
                ;
            bool finishing;
            {
                std::lock_guard<std::mutex> g(FLock);
                finishing = FFinishing;
            }
            if (finishing) {
                for (int c; (c = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                    close(c);
                std::lock_guard<std::mutex> g(FLock);
                FFinishing = false;
                FReplies.clear();
                FIdle.notify_all();
                continue;
            }
            if (ready <= 0 || !(p[0].revents & POLLIN)) continue;
            const int c = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) Converse(c);
        }
    }

    void Converse(int c) {
        std::string reply;
        bool any = false;
        {
            std::lock_guard<std::mutex> g(FLock);
            if (!FReplies.empty()) {
                reply = std::move(FReplies.front());
                FReplies.pop_front();
                any = true;
            }
        }
        if (any) {
            for (size_t at = 0; at < reply.size();) {
                const ssize_t n = send(c, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += size_t(n);
            }
            shutdown(c, SHUT_WR);
            // Read until the client closes, so that closing here never throws away bytes it has not read.
            char buf[4096];
            for (pollfd p{c, POLLIN, 0}; poll(&p, 1, 10000) > 0 && recv(c, buf, sizeof buf, 0) > 0;)
                ;
        }
        close(c);
    }

    int FListen = -1;
    int FWake[2] = {-1, -1}; // Finish and the destructor wake the peer's wait
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::condition_variable FIdle;
    std::deque<std::string> FReplies; // guarded by FLock
    bool FFinishing = false;          // guarded by FLock
    std::thread FThread;
};
