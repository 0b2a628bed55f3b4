// nginx as the service's join redirector on one loopback port that speaks TLS and answers plain requests too
// (nginx's 497, a plain request on a TLS port, is turned into a redirect), with certificates of the test CA.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "testing/TestPki.h"
#include "testing/TestSupport.h"

namespace vxtest {

inline void WriteFile(const std::string& lPath, const std::string& lText) {
    std::ofstream(lPath) << lText;
}

// A certificate of the test CA for a name that is not the one the client asks for.
inline bool MakeWrongHostCertificate(const vxtest::TempDir& lDir) {
    const vxtest::TTestPki& pki = vxtest::TestPki();
    WriteFile(lDir.File("wrong.ext"), "subjectAltName=DNS:wrong.example\nbasicConstraints=CA:FALSE\n"
                                      "extendedKeyUsage=serverAuth\n");
    return vxtest::RunCommand({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", lDir.File("wrong.key"),
                               "-out", lDir.File("wrong.csr"), "-subj", "/CN=wrong.example"}) == 0 &&
           vxtest::RunCommand({"openssl", "x509", "-req", "-in", lDir.File("wrong.csr"), "-CA", pki.File("ca.crt"),
                               "-CAkey", pki.File("ca.key"), "-CAserial", lDir.File("ca.srl"), "-CAcreateserial",
                               "-out", lDir.File("wrong.crt"), "-days", "2", "-extfile", lDir.File("wrong.ext")}) == 0;
}

struct TRedirectorServer {
    vxtest::TempDir Dir;
    vxtest::ChildProcess Process;
    int Port = 0;

    // lCertificate: the base name of a certificate and key pair (a full path without extension); the meeting
    // id "a b/c" is sent to lLocation, every other one gets 404.
    bool Start(const std::string& lCertificate, const std::string& lLocation) {
        const std::string d = Dir.Path();
        mkdir((d + "/tmp").c_str(), 0700);
        Port = vxtest::FreePort();
        const std::string conf =
            "daemon off; user root; worker_processes 1; pid " + d + "/nginx.pid;\nerror_log " + d +
            "/error.log info; events { worker_connections 16; }\nhttp { access_log " + d + "/access.log;\n" +
            "client_body_temp_path " + d + "/tmp/body; proxy_temp_path " + d + "/tmp/proxy; fastcgi_temp_path " + d +
            "/tmp/fastcgi; uwsgi_temp_path " + d + "/tmp/uwsgi; scgi_temp_path " + d + "/tmp/scgi;\n" +
            "server { listen 127.0.0.1:" + std::to_string(Port) + " ssl; server_name localhost;\n" +
            "ssl_certificate " + lCertificate + ".crt; ssl_certificate_key " + lCertificate + ".key;\n" +
            "error_page 497 http://plain.example/join?dn=plain;\n"
            "location = /join { if ($arg_dn = \"a%20b%2Fc\") { return 302 " +
            lLocation +
            "; }"
            " return 404; }\n"
            "} }\n";
        WriteFile(d + "/nginx.conf", conf);
        return Process.Start({"nginx", "-e", d + "/error.log", "-c", d + "/nginx.conf"}, d + "/stderr") &&
               vxtest::WaitPort(Port);
    }
    int Requests() const {
        const std::string log = vxtest::ReadFileBytes(Dir.File("access.log"));
        return int(std::count(log.begin(), log.end(), '\n'));
    }
};

} // namespace vxtest
