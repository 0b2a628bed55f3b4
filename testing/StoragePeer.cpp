/*
 * Answers HTTP requests as a small content store kept in maps, behind Basic credentials. Each
 * request reaches Answer, which uses up a pending delay, checks the credentials and picks the
 * operation by method and path. Lock guards the maps, counters and path lists; it is not
 * recursive, so a test holding it must not call SetPassword, Hold, Release or IsHeld. Held
 * listings wait on FReleased until Release or the destructor wakes them.
 */
#include "testing/StoragePeer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vxtest {

namespace {
// The uint8_t casts keep bytes above 127 from being sign-extended into the other digits. One or
// two bytes left over are padded: the single byte M, 77, gives digits 19 and 16, so TQ==.
std::string Base64(const std::string& lText) {
    static const char cDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < lText.size(); i += 3) {
        const unsigned v = (unsigned(uint8_t(lText[i])) << 16) | (unsigned(uint8_t(lText[i + 1])) << 8) |
                           unsigned(uint8_t(lText[i + 2]));
        out += {cDigits[v >> 18], cDigits[(v >> 12) & 63], cDigits[(v >> 6) & 63], cDigits[v & 63]};
    }
    if (i + 1 == lText.size()) {
        const unsigned v = unsigned(uint8_t(lText[i])) << 16;
        out += {cDigits[v >> 18], cDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == lText.size()) {
        const unsigned v = (unsigned(uint8_t(lText[i])) << 16) | (unsigned(uint8_t(lText[i + 1])) << 8);
        out += {cDigits[v >> 18], cDigits[(v >> 12) & 63], cDigits[(v >> 6) & 63], '='};
    }
    return out;
}
} // namespace

TStoragePeer::TStoragePeer()
    : FAuthorization("Basic " + Base64(std::string(cUser) + ":s3cret")),
      FServer([this](const THttpRequest& r) { return Answer(r); }) {}

TStoragePeer::~TStoragePeer() {
    {
        // Set under Lock so that no waiting listing misses it between its check and its sleep.
        // FServer is destroyed after this body, and a listing still held would otherwise never
        // finish.
        std::lock_guard<std::mutex> g(Lock);
        FStopping = true;
    }
    FReleased.notify_all();
}

void TStoragePeer::SetPassword(const std::string& lPassword) {
    std::lock_guard<std::mutex> g(Lock);
    FAuthorization = "Basic " + Base64(std::string(cUser) + ":" + lPassword);
}

void TStoragePeer::Hold(const std::string& lPath) {
    std::lock_guard<std::mutex> g(Lock);
    FHeld.push_back(lPath);
}

void TStoragePeer::Release() {
    {
        std::lock_guard<std::mutex> g(Lock);
        FHeld.clear();
    }
    FReleased.notify_all();
}

// True only once a request has reached the wait, not as soon as Hold names the path.
bool TStoragePeer::IsHeld(const std::string& lPath) {
    std::lock_guard<std::mutex> g(Lock);
    return std::find(FWaiting.begin(), FWaiting.end(), lPath) != FWaiting.end();
}

bool TStoragePeer::Authorized(const THttpRequest& r) {
    std::lock_guard<std::mutex> g(Lock);
    return r.Header("authorization") == FAuthorization;
}

THttpAnswer TStoragePeer::Answer(const THttpRequest& r) {
    bool delay = false;
    {
        std::lock_guard<std::mutex> g(Lock);
        // With DelayedAnswers at 1 this request waits and leaves 0; the first test then stops the
        // count from going below 0. Refused requests use up delays as well.
        delay = DelayedAnswers > 0 && DelayedAnswers-- > 0;
    }
    if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
    if (!Authorized(r)) return {401, {{"WWW-Authenticate", "Basic realm=\"storage\""}}, "refused"};
    std::unique_lock<std::mutex> g(Lock);
    if (r.Method == "POST" && r.Path == "/content/") {
        const std::string id = "c" + std::to_string(++FIds);
        const std::string from = r.Header("content-location");
        Content[id] = from.empty() ? r.Body : Content[from.substr(from.rfind('/') + 1)];
        ETags[id] = "\"t" + std::to_string(++FTags) + "\"";
        return {201, {{"Location", "/content/" + id}, {"ETag", ETags[id]}}, ""};
    }
    if (r.Method == "PATCH" && r.Path.rfind("/content/", 0) == 0) {
        const std::string id = r.Path.substr(9);
        if (!Content.count(id)) return {404, {}, ""};
        if (r.Header("if-match") != ETags[id]) return {412, {}, ""};
        // Counts only patches that passed the id and tag checks. FailPatch 2 refuses the second
        // and leaves content and tag alone, so a repeat with the same tag can succeed; 0 never
        // matches, as the count starts at 1.
        if (++FPatches == FailPatch) return {500, {}, "disk full"};
        if (r.Body.compare(0, 2, "+:") != 0) return {400, {}, ""};
        Content[id] += r.Body.substr(2);
        ETags[id] = "\"t" + std::to_string(++FTags) + "\"";
        return {204, {{"ETag", ETags[id]}}, ""};
    }
    if (r.Method == "GET" && r.Path.rfind("/content/", 0) == 0) {
        const std::string id = r.Path.substr(9);
        if (!Content.count(id)) return {404, {}, ""};
        return {200,
                {{"Content-Type", "application/pdf"},
                 {"ETag", ETags[id]},
                 {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"},
                 {"Content-Disposition", "attachment; filename*=UTF-8''..%2F..%2Fr%C3%A9sum%C3%A9.pdf; size=3"}},
                Content[id]};
    }
    if (r.Method == "PUT" && r.Path.rfind("/csutils/meta/", 0) == 0) {
        Metadata[r.Path.substr(14)] = r.Body;
        return {204, {}, ""};
    }
    if (r.Method == "GET" && r.Path == "/csutils/usage2")
        return {200, {}, "<usage><bytesLimit>1000.4</bytesLimit><bytesUsed>12</bytesUsed></usage>"};
    if (r.Method == "GET") {
        if (r.Path.rfind("/csutils/dir/", 0) == 0) {
            if (std::find(FHeld.begin(), FHeld.end(), r.Path) != FHeld.end()) {
                FWaiting.push_back(r.Path);
                FReleased.wait(
                    g, [&] { return FStopping || std::find(FHeld.begin(), FHeld.end(), r.Path) == FHeld.end(); });
                FWaiting.erase(std::find(FWaiting.begin(), FWaiting.end(), r.Path));
            }
            // Lock is dropped for the 50 ms so that listings can overlap and MostListingsRunning
            // shows how many the client asked for at once.
            g.unlock();
            const int now = ++ListingsRunning;
            int most = MostListingsRunning.load();
            while (now > most && !MostListingsRunning.compare_exchange_weak(most, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            --ListingsRunning;
            g.lock();
        }
        // Looked up after the wait, so a test may change a held listing before Release.
        auto it = Listings.find(r.Path);
        if (it != Listings.end()) return {200, {{"Content-Type", "text/xml"}}, it->second};
        if (r.Path.rfind("/csutils/meta/", 0) == 0) return {200, {}, "<publications/>"};
    }
    return {404, {}, ""};
}

} // namespace vxtest
