// A small HTTP/1.1 server on 127.0.0.1 for tests of HTTP clients: each request is handed to the test's
// handler, which answers it; every request is kept for the test to look at. Keep-alive, "Expect:
// 100-continue" and bodies with Content-Length are understood; chunked request bodies are not.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxtest {

struct THttpRequest {
    std::string Method;
    std::string Path;
    std::map<std::string, std::string> Headers; // names in lower case
    std::string Body;
    std::string Header(const std::string& lLowerName) const {
        auto it = Headers.find(lLowerName);
        return it == Headers.end() ? std::string() : it->second;
    }
    bool HasHeader(const std::string& lLowerName) const { return Headers.count(lLowerName) != 0; }
};

struct THttpAnswer {
    int Status = 200;
    std::vector<std::pair<std::string, std::string>> Headers;
    std::string Body;
    bool CloseAfter = false; // ends the connection after the answer (or, with Status 0, without one)
};

class TLocalHttpServer {
  public:
    using THandler = std::function<THttpAnswer(const THttpRequest&)>;

    explicit TLocalHttpServer(THandler lHandler);
    ~TLocalHttpServer();
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    int Port() const { return FPort; }
    // "127.0.0.1:<port>"
    std::string HostPort() const;
    std::vector<THttpRequest> Requests() const;
    // Requests waiting in the handler right now.
    int Busy() const { return FBusy.load(); }

  private:
    void Serve(int lFd);

    THandler FHandler;
    int FListen = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::atomic<int> FBusy{0};
    std::thread FAcceptThread;
    mutable std::mutex FLock;
    std::vector<THttpRequest> FRequests;
    std::vector<std::thread> FConnections;
    std::vector<int> FOpen;
};

} // namespace vxtest
