// squid and dante launchers.
#include "testing/ProxyPeers.h"

#include <unistd.h>

#include <fstream>

#include "platform/rtl/Threads.h"

namespace vxtest {

namespace {

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

SquidPeer::~SquidPeer() {
    // The process is stopped first, as a running squid still uses these segments. A failed unlink
    // is ignored, since a squid that ended in order has removed them itself.
    FProcess.Stop();
    // squid keeps shared-memory segments named after the instance; a killed one leaves them behind.
    for (const char* seg : {"metadata", "queues", "readers"})
        unlink(("/dev/shm/" + FName + "-cf__" + seg + ".shm").c_str());
}

bool SquidPeer::Start() {
    const std::string d = FDir.Path();
    std::string auth;
    switch (FMode) {
    case None:
        break;
    case Basic:
        if (RunCommand({"htpasswd", "-bc", d + "/passwd", "alice", "s3cret"}) != 0) return false;
        auth = "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + d +
               "/passwd\nauth_param basic realm testproxy\n";
        break;
    case Digest:
        WriteText(d + "/passwd", "alice:s3cret\n");
        auth = "auth_param digest program /usr/lib/squid/digest_file_auth " + d +
               "/passwd\nauth_param digest realm testproxy\n";
        break;
    case Ntlm:
        auth = "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n";
        break;
    }
    // squid applies the first http_access line that matches, so this one has to stand before the
    // final deny all, and the auth_param lines before the acl that relies on them. proxy_auth
    // REQUIRED makes squid ask for credentials; with None, coming from localhost is enough.
    const std::string allow = auth.empty() ? "http_access allow localhost\n"
                                           : "acl authed proxy_auth REQUIRED\nhttp_access allow localhost authed\n";
    FPort = FreePort();
    // Process id and port together keep the names of instances running side by side apart: process
    // 1200 on port 40001 gives sq1200p40001. The destructor builds the segment names from it.
    FName = "sq" + std::to_string(getpid()) + "p" + std::to_string(FPort);
    WriteText(d + "/squid.conf", "http_port 127.0.0.1:" + std::to_string(FPort) +
                                     "\nvisible_hostname localhost\npid_filename " + d + "/squid.pid\ncache_log " + d +
                                     "/cache.log\naccess_log stdio:" + d + "/access.log\ncache_store_log none\n" +
                                     "coredump_dir " + d + "\ncache deny all\nshutdown_lifetime 0 seconds\n" +
                                     "pinger_enable off\ndns_nameservers 127.0.0.1\n" + auth + allow +
                                     "http_access deny all\n");
    // squid and its helpers run as the user proxy, which must write into the folder.
    RunCommand({"chown", "-R", "proxy:proxy", d});
    // With -N squid stays in the foreground, so FProcess holds the server itself and not a parent
    // that has already left.
    return FProcess.Start({"squid", "-N", "-n", FName, "-f", d + "/squid.conf"}, d + "/stderr") &&
           WaitPort(FPort, 30000);
}

std::string SquidPeer::AccessLog() const {
    return ReadFileBytes(FDir.File("access.log"));
}

// Reads the whole log anew at each try, so a line from before the call counts too; a text that
// earlier tunnels also logged proves nothing about the latest.
bool SquidPeer::Logged(const std::string& lText, uint32_t lMs) const {
    return RunUntil([&] { return AccessLog().find(lText) != std::string::npos; }, lMs);
}

DantePeer::~DantePeer() {
    FProcess.Stop();
    if (FCreatedUser) RunCommand({"userdel", "socksuser"});
}

bool DantePeer::Start() {
    // id fails when the account is missing. One that exists is used as it is, password included,
    // and stays after the test.
    if (FUserName && RunCommand({"id", "socksuser"}) != 0) {
        if (RunCommand({"useradd", "-M", "-N", "-s", "/usr/sbin/nologin", "socksuser"}) != 0) return false;
        // Set before the password steps, so the destructor removes the account also when one of
        // them fails.
        FCreatedUser = true;
        std::string hash;
        if (RunCommand({"openssl", "passwd", "-6", "s3cret"}, &hash) != 0) return false;
        // usermod -p stores the hash as given, so openssl's line end must not become part of it.
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
            hash.pop_back();
        if (RunCommand({"usermod", "-p", hash, "socksuser"}) != 0) return false;
    }
    const std::string d = FDir.Path();
    FPort = FreePort();
    // A list keyword takes the rest of its line, so each stands on a line of its own.
    WriteText(d + "/danted.conf",
              "logoutput: " + d + "/danted.log\ninternal: 127.0.0.1 port = " + std::to_string(FPort) +
                  "\nexternal: 127.0.0.1\nclientmethod: none\n" + "socksmethod: " + (FUserName ? "username" : "none") +
                  "\nuser.privileged: root\nuser.unprivileged: nobody\n"
                  "client pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  log: error\n}\n"
                  "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n"
                  "  command: connect\n  log: error connect\n}\n"
                  "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n  log: error connect\n}\n");
    return FProcess.Start({"danted", "-f", d + "/danted.conf", "-p", d + "/danted.pid", "-N", "1"}, d + "/stderr") &&
           WaitPort(FPort, 30000);
}

} // namespace vxtest
