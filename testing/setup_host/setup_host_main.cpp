// setup-host: the local host of setups for the demo, an HTTPS server of the files below --root. It
// listens on 127.0.0.1 (or --host), on --port (0: a free one), with the TLS certificate and key of
// --certificate and --key (PEM), prints the address it listens on and answers GET requests with the file
// the path names (404 for anything else) until it is interrupted or terminated.
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/socket/BlockSocket.h"
#include "platform/tls/ssl_sbb.h"

namespace {

// Serves files over TLS with one detached thread per connection. The main thread reads the options
// into one site object, opens the listener and then only waits for a signal, while a second thread
// accepts connections and hands each handle to Serve. Serve answers requests in turn on its
// connection, checking each path with PlainPath before the file system is touched and writing
// through SendAll. The site is shared by reference and must be complete before the first
// connection is accepted, because no lock guards it.
struct TSite {
    std::string Root;
    TBytes Certificate, Key;
};

// A file that cannot be opened gives an empty array, not an error.
TBytes ReadBytes(const std::string& lPath) {
    std::ifstream in(lPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return TBytes(text.begin(), text.end());
}

// A path of plain names below the root; anything else is not found.
bool PlainPath(const std::string& p) {
    // Nothing is percent-decoded, so a path containing % is refused instead of being looked up
    // literally.
    if (p.size() < 2 || p[0] != '/' || p.find_first_of("\\?#%") != std::string::npos) return false;
    for (size_t from = 1;;) {
        const size_t slash = p.find('/', from);
        const std::string part = p.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        // An empty part also rules out doubled and trailing slashes: "/a/b.txt" passes as "a" then
        // "b.txt", while "/a/" fails on the empty part after its last slash.
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

// A send may take fewer bytes than offered, so the loop advances by what was taken. With full
// sends, 150000 bytes go out as 65536, 65536 and 18928.
bool SendAll(TTCPBlockSocket& s, const char* lData, size_t n) {
    while (n > 0) {
        const int w = s.SendBuffer(lData, int(std::min<size_t>(n, 1 << 16)));
        if (w <= 0) return false;
        lData += w;
        n -= size_t(w);
    }
    return true;
}

void Serve(const TSite& lSite, int lHandle) {
    TTCPBlockSocket s;
    s.SetSocket(lHandle);
    auto* ssl = dynamic_cast<TSSLSBB*>(s.GetSSL());
    if (!ssl) return;
    ssl->Certificate = lSite.Certificate;
    ssl->PrivateKey = lSite.Key;
    ssl->CertCA = lSite.Certificate;
    ssl->SetCipherLevel(clDefault);
    if (!ssl->Open(true)) return;
    s.SetSendTimeout(60000);
    for (;;) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
            // Reads one byte at a time so as to stop exactly at the blank line; anything read past
            // it would be lost to the next request, as the buffer starts empty each round.
            const int n = s.RecvBufferEx(buffer, 1, 30000);
            if (n <= 0) return;
            request.append(buffer, size_t(n));
        }
        const size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
        const std::string method = request.substr(0, sp1), path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        const std::string file = lSite.Root + path;
        struct stat st {};
        const bool found = (method == "GET" || method == "HEAD") && PlainPath(path) && ::stat(file.c_str(), &st) == 0 &&
                           S_ISREG(st.st_mode);
        std::fprintf(stderr, "setup-host: %s %s %d\n", method.c_str(), path.c_str(), found ? 200 : 404);
        if (!found) {
            const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n"
                                       "Connection: close\r\n\r\nNot found\n";
            SendAll(s, answer.data(), answer.size());
            return;
        }
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(st.st_size) + "\r\n\r\n";
        if (!SendAll(s, head.data(), head.size())) return;
        if (method == "HEAD") continue;
        std::ifstream in(file, std::ios::binary);
        std::string chunk(1 << 16, '\0');
        // The last read is usually short and fails, so gcount keeps its bytes: 100000 bytes arrive
        // as 65536 and then 34464.
        while (in.read(chunk.data(), std::streamsize(chunk.size())) || in.gcount() > 0)
            if (!SendAll(s, chunk.data(), size_t(in.gcount()))) return;
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1", port = "0", certificate, key;
    TSite site;
    // Options come in pairs; an unknown one is skipped with its value, and a last one without a
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--host")
            host = v;
        else if (a == "--port")
            port = v;
        else if (a == "--certificate")
            certificate = v;
        else if (a == "--key")
            key = v;
        else if (a == "--root")
            site.Root = v;
    }
    // Request paths bring their own leading slash. A root of "/" becomes empty here and ends in
    // the usage message.
    while (!site.Root.empty() && site.Root.back() == '/')
        site.Root.pop_back();
    if (site.Root.empty() || certificate.empty() || key.empty()) {
        std::fprintf(stderr, "usage: setup-host --root DIR --certificate PEM --key PEM [--port N] [--host ADDRESS]\n");
        return 2;
    }
    site.Certificate = ReadBytes(certificate);
    site.Key = ReadBytes(key);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before any thread starts, since threads inherit the mask; otherwise a signal could
    // end the process in another thread instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the peer has closed then returns an error instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);
    InstallSSLSBB();
    TTCPBlockSocket listener;
    listener.Bind(UTF8Decode(host), UTF8Decode(port));
    listener.Listen(64);
    if (listener.GetLastError() != 0) {
        std::fprintf(stderr, "setup-host: cannot listen on %s:%s\n", host.c_str(), port.c_str());
        return 1;
    }
    std::printf("setup-host listening on %s:%d\n", host.c_str(), listener.GetLocalSinPort());
    // Output to a pipe is buffered, so a program waiting for the port would not see the line
    // without this.
    std::fflush(stdout);
    std::thread accept([&] {
        for (;;) {
            if (!listener.CanRead(-1)) continue;
            const int h = listener.Accept();
            if (h < 0) break;
            // The handle is copied because it changes with each round; the site outlives the loop,
            // as main holds it until the process ends.
            std::thread([&site, h] { Serve(site, h); }).detach();
        }
    });
    accept.detach();
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
