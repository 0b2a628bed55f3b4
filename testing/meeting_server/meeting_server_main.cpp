// meeting-server: the local meeting server as a program. It listens on 127.0.0.1 (or --host), on --port
// (0: a free port), prints the address it listens on and each meeting's join link, and runs until it is
// interrupted or terminated. Each --meeting DN opens a meeting that anybody may enter ("demo" when none is
// named); whoever opens a meeting while no host is in it becomes its host, so that the meeting has
// somebody who may chat, share and run it. Its meetings carry voice and every attendee's camera over the server. With
// --certificate and --key (PEM files; --ca names the issuer, else the certificate is its own) the port speaks TLS from
// the first byte, as the client does on every port but 80.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <string>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "platform/socket/SocketSystem.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

// A join link's query value: all but the unreserved characters percent-encoded.
std::string QueryValue(const std::string& lText) {
    static const char cHex[] = "0123456789ABCDEF";
    std::string r;
    for (const unsigned char ch : lText)
        if (std::isalnum(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            r += char(ch);
        } else {
            r += '%';
            r += cHex[ch >> 4];
            r += cHex[ch & 15];
        }
    return r;
}

void Usage() {
    std::fprintf(stderr, "usage: meeting-server [--port N] [--host ADDRESS] [--certificate PEM --key PEM [--ca PEM]] "
                         "[--meeting DN]...\n");
}

TBytes ReadPem(const std::string& lPath) {
    std::ifstream in(lPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return TBytes(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string host = "127.0.0.1";
    std::vector<std::string> meetings;
    std::string certificate, key, ca;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--port" || a == "--host" || a == "--meeting" || a == "--certificate" || a == "--key" ||
             a == "--ca") &&
            i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--certificate" || a == "--key" || a == "--ca") {
                (a == "--certificate" ? certificate : a == "--key" ? key : ca) = v;
                continue;
            }
            if (a == "--meeting") {
                meetings.push_back(v);
                continue;
            }
            if (a == "--host") {
                host = v;
                continue;
            }
            char* end = nullptr;
            const long p = std::strtol(v.c_str(), &end, 10);
            if (*end != '\0' || p < 0 || p > 65535) {
                Usage();
                return 2;
            }
            port = int(p);
        } else {
            Usage();
            return 2;
        }
    }
    // Blocked before any thread starts, so every thread leaves them to sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (meetings.empty()) meetings.push_back("demo");
    TvxMeetingServer server;
    server.SetKeepLog(false); // a server that runs for days keeps no record of what it carried
    for (const std::string& dn : meetings) {
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = UTF8Decode(dn);
        meeting.CN = meeting.DN;
        meeting.FirstHost = true;
        meeting.ConferenceData = DemoConferenceData();
        server.Meetings().AddMeeting(meeting);
    }
    const bool tls = !certificate.empty() || !key.empty();
    if (tls && !server.SetCertificate(ReadPem(certificate), ReadPem(key), ReadPem(ca.empty() ? certificate : ca))) {
        std::fprintf(stderr, "meeting-server: the certificate or its key cannot be used\n");
        return 1;
    }
    const int listening =
        server.AddPort(tls ? TvxMeetingServer::pmTLS : TvxMeetingServer::pmPlain, port, UTF8Decode(host));
    if (listening == 0) {
        std::fprintf(stderr, "meeting-server: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    std::printf("meeting-server listening on %s:%d\n", host.c_str(), listening);
    // Clients elsewhere reach a server that listens on every address by the host's name.
    std::string linkHost = host;
    if (host == "0.0.0.0" || host == "::" || host.empty()) {
        linkHost = LocalHostName();
        if (linkHost.empty()) linkHost = "127.0.0.1";
    }
    if (linkHost.find(':') != std::string::npos) linkHost = "[" + linkHost + "]";
    for (const std::string& dn : meetings)
        std::printf("meeting \"%s\": http://%s/join?dn=%s&ports=%d\n", dn.c_str(), linkHost.c_str(),
                    QueryValue(dn).c_str(), listening);
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
