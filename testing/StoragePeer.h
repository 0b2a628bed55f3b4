// The content storage for tests, on 127.0.0.1: it checks Basic credentials (alice / s3cret until another
// password is set), keeps content with entity tags and If-Match, takes metadata, answers the usage and
// serves the folder listings a test gives it. Listings may be held back to show work in progress.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/LocalHttpServer.h"

namespace vxtest {

class TStoragePeer {
  public:
    static constexpr const char* cUser = "alice";

    TStoragePeer();
    ~TStoragePeer();
    TStoragePeer(const TStoragePeer&) = delete;
    TStoragePeer& operator=(const TStoragePeer&) = delete;

    std::string Host() const { return FServer.HostPort(); }
    std::string Address() const { return "http://" + Host(); }
    std::vector<THttpRequest> Requests() const { return FServer.Requests(); }
    // The password accepted from now on (the user stays alice).
    void SetPassword(const std::string& lPassword);
    // Listings of these paths wait until Release (or the peer's end).
    void Hold(const std::string& lPath);
    void Release();
    // Listings of that path being answered or waiting now.
    bool IsHeld(const std::string& lPath);

    std::mutex Lock;
    std::map<std::string, std::string> Listings; // path → body of a 200
    std::map<std::string, std::string> Content;  // id → bytes
    std::map<std::string, std::string> ETags;    // id → current tag
    std::map<std::string, std::string> Metadata; // id → last metadata body
    int FailPatch = 0;                           // the n-th PATCH is refused with 500
    int DelayMs = 0;                             // before each of the next DelayedAnswers answers
    int DelayedAnswers = 0;
    std::atomic<int> ListingsRunning{0}, MostListingsRunning{0};

  private:
    THttpAnswer Answer(const THttpRequest& r);
    bool Authorized(const THttpRequest& r);

    std::string FAuthorization;
    std::vector<std::string> FHeld;
    std::vector<std::string> FWaiting;
    bool FStopping = false;
    std::condition_variable FReleased;
    int FIds = 0, FTags = 0, FPatches = 0;
    TLocalHttpServer FServer; // last: stops before the maps go
};

} // namespace vxtest
