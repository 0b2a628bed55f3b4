/*
 * Serves HTTP/1.1 on a loopback port that the system picks, answering through a handler that the
 * test supplies. One thread accepts connections and starts a further thread for each, which reads
 * requests, records them, calls the handler and sends its answer until one side ends the
 * connection. The handler can therefore run on several threads at once and must guard what it
 * shares. FLock guards the recorded requests and the open sockets; FStop, looked at between waits
 * of 50 ms, ends the threads.
 */
#include "testing/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vxtest {

namespace {

// Request heads or bodies beyond these end the connection: the clients under test never send such.
constexpr size_t cMaxHead = 64 * 1024;
constexpr size_t cMaxBody = 64 * 1024 * 1024;

// tolower is undefined for negative values, hence the unsigned char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

const char* Reason(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 412:
        return "Precondition Failed";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// send may take only part of the data, so it repeats until all is gone. MSG_NOSIGNAL turns a
// connection closed by the peer into an error instead of a SIGPIPE, which would end the test
// program.
bool SendAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// The zeroed address asks for port 0, so the system chooses a free one and getsockname tells
// which. The socket listens before the constructor returns, so clients can connect at once.
TLocalHttpServer::TLocalHttpServer(THandler lHandler) : FHandler(std::move(lHandler)) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FListen, 16);
    getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FAcceptThread = std::thread([this] {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const int c = accept(FListen, nullptr, nullptr);
            if (c < 0) continue;
            std::lock_guard<std::mutex> g(FLock);
            // Listed before its thread starts, so that Serve finds the entry when it removes it at
            // its end.
            FOpen.push_back(c);
            FConnections.emplace_back([this, c] { Serve(c); });
        }
    });
}

// The accept thread is joined first; after that no connection can be added and FConnections can be
// walked without the lock. The connection threads are joined outside the lock, because each takes
// it before it ends and would otherwise wait forever.
TLocalHttpServer::~TLocalHttpServer() {
    FStop = true;
    FAcceptThread.join();
    {
        std::lock_guard<std::mutex> g(FLock);
        // Shutdown wakes a thread blocked in send or recv; closing the descriptor remains Serve's
        // task.
        for (int fd : FOpen)
            shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : FConnections)
        t.join();
    close(FListen);
}

std::string TLocalHttpServer::HostPort() const {
    return "127.0.0.1:" + std::to_string(FPort);
}

std::vector<THttpRequest> TLocalHttpServer::Requests() const {
    std::lock_guard<std::mutex> g(FLock);
    return FRequests;
}

// Handles the requests of one connection in turn. Bytes read beyond the current request stay in
// the buffer and begin the next one.
void TLocalHttpServer::Serve(int lFd) {
    std::string buffer;
    char chunk[65536];
    // Adds whatever has arrived to the buffer; false when the peer closed, on an error or when the
    // server stops.
    const auto fill = [&]() {
        while (!FStop) {
            pollfd p{lFd, POLLIN, 0};
            const int r = poll(&p, 1, 50);
            if (r < 0) return false;
            if (r == 0) continue;
            const ssize_t n = recv(lFd, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            buffer.append(chunk, size_t(n));
            return true;
        }
        return false;
    };
    while (!FStop) {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > cMaxHead || !fill()) goto done;
        }
        {
            THttpRequest req;
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + 4);
            size_t lineEnd = head.find("\r\n");
            const std::string first = head.substr(0, lineEnd);
            // The path lies between the first and the last space: "GET /a HTTP/1.1" has them at 3
            // and 6, which gives "/a". A line with fewer than two spaces ends the connection.
            const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
            if (sp1 == std::string::npos || sp2 == sp1) goto done;
            req.Method = first.substr(0, sp1);
            req.Path = first.substr(sp1 + 1, sp2 - sp1 - 1);
            while (lineEnd != std::string::npos) {
                const size_t start = lineEnd + 2;
                lineEnd = head.find("\r\n", start);
                const std::string line =
                    head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
                const size_t colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                // Names are stored in lower case, so lookups must use it too. A repeated header
                // keeps its last value.
                req.Headers[Lower(line.substr(0, colon))] = value;
            }
            // Such a client holds its body back until it sees this answer, so it must go out
            // before the body is awaited.
            if (Lower(req.Header("expect")) == "100-continue" && !SendAll(lFd, "HTTP/1.1 100 Continue\r\n\r\n"))
                goto done;
            const size_t length = size_t(std::strtoull(req.Header("content-length").c_str(), nullptr, 10));
            if (length > cMaxBody) goto done;
            while (buffer.size() < length)
                if (!fill()) goto done;
            req.Body = buffer.substr(0, length);
            buffer.erase(0, length);
            {
                // Recorded before the handler runs, so a client that has its answer finds the
                // request in Requests().
                std::lock_guard<std::mutex> g(FLock);
                FRequests.push_back(req);
            }
            ++FBusy;
            const THttpAnswer answer = FHandler(req);
            --FBusy;
            // A handler answers status 0 to drop the connection without a reply.
            if (answer.Status == 0) goto done;
            std::string out = "HTTP/1.1 " + std::to_string(answer.Status) + " " + Reason(answer.Status) + "\r\n";
            for (const auto& [name, value] : answer.Headers)
                out += name + ": " + value + "\r\n";
            // A 204 has neither length nor body. HEAD gets the length that the body would have,
            // but not the body.
            if (answer.Status != 204) out += "Content-Length: " + std::to_string(answer.Body.size()) + "\r\n";
            if (answer.CloseAfter) out += "Connection: close\r\n";
            out += "\r\n";
            if (req.Method != "HEAD" && answer.Status != 204) out += answer.Body;
            if (!SendAll(lFd, out) || answer.CloseAfter) goto done;
        }
    }
// The descriptor leaves the list before it is closed: its number may be reused at once, and the
// destructor could then shut down a stranger's socket.
done : {
    std::lock_guard<std::mutex> g(FLock);
    FOpen.erase(std::remove(FOpen.begin(), FOpen.end(), lFd), FOpen.end());
}
    close(lFd);
}

} // namespace vxtest
