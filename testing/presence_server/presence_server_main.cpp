// presence-server: the local presence server as a program. It listens with TLS on 127.0.0.1 --port (with
// --certificate and --key, PEM files; without them --port is plain HTTP too) and with plain HTTP on --plain-port for
// the access-point query, prints "presence-server listening on 127.0.0.1:PORT" for each, logs every request on standard
// output and runs until it is interrupted or terminated. Each --account LOGIN:PASSWORD:CN may be followed by --contacts
// L1,L2 (the logins it sees; without it, every other account). --meeting-server HOST:PORT names the meeting
// server of the accounts' meeting rooms, each --meeting DN one more meeting held there, and each --mutual L1,L2 makes
// two accounts each other's contacts, as after an approved request. --ca is accepted for symmetry with the meeting
// server and unused: the server does not ask clients for certificates.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <sstream>
#include <string>

#include "testing/presence_server/vxPresenceServer.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: presence-server --port N [--plain-port N] [--certificate PEM --key PEM [--ca PEM]] "
                 "--account LOGIN:PASSWORD:CN [--contacts L1,L2] ... [--meeting-server HOST:PORT] [--meeting DN]... "
                 "[--mutual L1,L2]...\n");
}

bool ParsePort(const std::string& lText, int& lPort) {
    char* end = nullptr;
    const long p = std::strtol(lText.c_str(), &end, 10);
    if (lText.empty() || *end != '\0' || p < 0 || p > 65535) return false;
    lPort = int(p);
    return true;
}

std::vector<std::string> Split(const std::string& lText, char lSeparator) {
    std::vector<std::string> parts;
    std::stringstream in(lText);
    std::string part;
    while (std::getline(in, part, lSeparator))
        parts.push_back(part);
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    int port = -1, plainPort = -1;
    std::string certificate, key, meetingServer;
    std::vector<TvxPresenceServer::TAccountConfig> accounts;
    std::vector<std::string> meetings;
    std::vector<std::pair<std::string, std::string>> mutuals;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--port" || a == "--plain-port") {
            if (!ParsePort(v, a == "--port" ? port : plainPort)) {
                Usage();
                return 2;
            }
        } else if (a == "--certificate") {
            certificate = v;
        } else if (a == "--key") {
            key = v;
        } else if (a == "--ca") {
            // accepted, not needed
        } else if (a == "--meeting-server") {
            meetingServer = v;
        } else if (a == "--meeting") {
            meetings.push_back(v);
        } else if (a == "--mutual") {
            const std::vector<std::string> pair = Split(v, ',');
            if (pair.size() != 2) {
                Usage();
                return 2;
            }
            mutuals.emplace_back(pair[0], pair[1]);
        } else if (a == "--account") {
            const size_t first = v.find(':'), second = first == std::string::npos ? first : v.find(':', first + 1);
            if (second == std::string::npos || first == 0) {
                Usage();
                return 2;
            }
            TvxPresenceServer::TAccountConfig account;
            account.Login = v.substr(0, first);
            account.Password = v.substr(first + 1, second - first - 1);
            account.CN = v.substr(second + 1);
            accounts.push_back(account);
        } else if (a == "--contacts" && !accounts.empty()) {
            accounts.back().Contacts = Split(v, ',');
            accounts.back().AllContacts = false;
        } else {
            Usage();
            return 2;
        }
    }
    if (port < 0 || certificate.empty() != key.empty() || accounts.empty()) {
        Usage();
        return 2;
    }
    // Blocked before any thread starts, so every thread leaves them to sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    TvxPresenceServer server;
    server.SetPrintRequests(true);
    for (const auto& account : accounts)
        server.AddAccount(account);
    for (const auto& [login, other] : mutuals) {
        const auto known = [&](const std::string& l) {
            for (const auto& account : accounts)
                if (account.Login == l) return true;
            return false;
        };
        if (!known(login) || !known(other)) {
            std::fprintf(stderr, "presence-server: --mutual names an account not given\n");
            return 2;
        }
        server.LinkAccounts(login, other);
    }
    for (const std::string& dn : meetings)
        server.AddMeeting(dn);
    if (!meetingServer.empty()) server.SetMeetingServer(meetingServer);
    const bool tlsPort = !certificate.empty();
    if (tlsPort && !server.SetCertificate(certificate, key)) {
        std::fprintf(stderr, "presence-server: the certificate or its key cannot be used\n");
        return 1;
    }
    const int tls = tlsPort ? server.StartTLS(port) : server.StartPlain(port);
    if (tls == 0) {
        std::fprintf(stderr, "presence-server: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("presence-server listening on 127.0.0.1:%d\n", tls);
    if (plainPort >= 0 && tlsPort) {
        const int plain = server.StartPlain(plainPort);
        if (plain == 0) {
            std::fprintf(stderr, "presence-server: cannot listen on 127.0.0.1:%d\n", plainPort);
            return 1;
        }
        std::printf("presence-server listening on 127.0.0.1:%d\n", plain);
    }
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
