// The test CA and the s_server peer.
#include "testing/TestPki.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/rtl/Threads.h"

namespace vxtest {

TTestPki::TTestPki(const std::string& lDir, bool lMake) : FDir(lDir) {
    if (!lMake) {
        Ok = std::filesystem::exists(File("ca.crt"));
        return;
    }
    Ok =
        Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", File("ca.key"), "-out", File("ca.crt"),
                 "-days", "2", "-subj", "/CN=Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"}) &&
        Signed("server", "localhost") && Signed("other", "other") && Signed("weak", "localhost", "rsa:1024") &&
        Signed("sha1", "localhost", "rsa:2048", "-sha1") && Expired() &&
        Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", File("self.key"), "-out", File("self.crt"),
                 "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
}

TBytes TTestPki::Read(const std::string& name) const {
    const std::string s = ReadFileBytes(File(name));
    return TBytes(s.begin(), s.end());
}

bool TTestPki::Openssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    std::string out;
    const bool ok = RunCommand(args, &out) == 0;
    if (!ok) ADD_FAILURE() << out;
    return ok;
}

bool TTestPki::Signed(const std::string& name, const std::string& cn, const std::string& key,
                      const std::string& digest) {
    if (std::FILE* ext = std::fopen(File(name + ".ext").c_str(), "w")) {
        std::fputs("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                   "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n",
                   ext);
        std::fclose(ext);
    }
    return Openssl({"req", "-newkey", key, "-nodes", "-keyout", File(name + ".key"), "-out", File(name + ".csr"),
                    "-subj", "/CN=" + cn}) &&
           Openssl({"x509", "-req", "-in", File(name + ".csr"), "-CA", File("ca.crt"), "-CAkey", File("ca.key"),
                    "-CAcreateserial", "-out", File(name + ".crt"), "-days", "2", "-extfile", File(name + ".ext"),
                    digest});
}

// "localhost" signed by the CA for one day of 2020: x509 -req dates a certificate from now, the ca command
// takes dates of its own.
bool TTestPki::Expired() {
    if (std::FILE* cnf = std::fopen(File("expired.cnf").c_str(), "w")) {
        std::fputs(("[ca]\ndefault_ca=d\n[d]\ndatabase=" + File("index.txt") + "\nnew_certs_dir=" + File("") +
                    "\nserial=" + File("serial") +
                    "\npolicy=p\ndefault_md=sha256\nunique_subject=no\n"
                    "[p]\ncommonName=supplied\n")
                       .c_str(),
                   cnf);
        std::fclose(cnf);
    }
    if (std::FILE* index = std::fopen(File("index.txt").c_str(), "w")) std::fclose(index);
    if (std::FILE* serial = std::fopen(File("serial").c_str(), "w")) {
        std::fputs("1000\n", serial);
        std::fclose(serial);
    }
    return Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", File("expired.key"), "-out", File("expired.csr"),
                    "-subj", "/CN=localhost"}) &&
           Openssl({"ca", "-batch", "-config", File("expired.cnf"), "-cert", File("ca.crt"), "-keyfile", File("ca.key"),
                    "-in", File("expired.csr"), "-out", File("expired.crt"), "-startdate", "20200101000000Z",
                    "-enddate", "20200102000000Z", "-extfile", File("server.ext"), "-notext"});
}

namespace {

// Making the keys costs more processor time than most tests that use them (each test runs in a process of
// its own), so one set serves every test of a build tree on the day it was made: its certificates are valid
// for two days, so it is good for one more at least. A set is made in a folder of its own and renamed into
// place whole, under a lock, so no test reads one half made. Without the build tree's folder, or when the
// shared set cannot be had, each process makes its own.
std::string SharedPkiFolder() {
#ifdef VX_TEST_PKI_DIR
    namespace fs = std::filesystem;
    const fs::path root = VX_TEST_PKI_DIR;
    std::error_code ec;
    fs::create_directories(root, ec);
    const int lock = ::open((root / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return {};
    ::flock(lock, LOCK_EX);
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &utc);
    const fs::path folder = root / day;
    std::string result;
    if (fs::exists(folder / "complete")) {
        result = folder.string();
    } else {
        // Sets are only made under the lock: a half-made one left now was stopped. Sets of two days ago and
        // before are past their certificates' time.
        for (const auto& entry : fs::directory_iterator(root, ec)) {
            const std::string name = entry.path().filename().string();
            std::tm then{};
            if (name.rfind("making.", 0) == 0 ||
                (name.size() == 8 && ::strptime(name.c_str(), "%Y%m%d", &then) && now - ::timegm(&then) > 2 * 86400))
                fs::remove_all(entry.path(), ec);
        }
        std::string made = (root / "making.XXXXXX").string();
        if (::mkdtemp(made.data()) && TTestPki(made, true).Ok) {
            std::ofstream(made + "/complete").put('x');
            fs::remove_all(folder, ec);
            fs::rename(made, folder, ec);
            if (!ec) result = folder.string();
        }
        fs::remove_all(made, ec);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return result;
#else
    return {};
#endif
}

} // namespace

const TTestPki& TestPki() {
    static const std::string shared = SharedPkiFolder();
    static TempDir own;
    static TTestPki pki(shared.empty() ? own.Path() : shared, shared.empty());
    return pki;
}

bool TTLSServer::Start(const std::vector<std::string>& extraArgs, const std::string& cert) {
    const TTestPki& pki = TestPki();
    std::vector<std::string> argv = {"openssl", "s_server",
                                     "-accept", "127.0.0.1:0",
                                     "-cert",   pki.File(cert + ".crt"),
                                     "-key",    pki.File(cert + ".key"),
                                     "-www"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    if (!FProcess.Start(argv, FDir.File("out.txt"))) return false;
    const std::regex accept("ACCEPT 127\\.0\\.0\\.1:([0-9]+)");
    return RunUntil(
        [&] {
            std::smatch m;
            const std::string out = ReadFileBytes(FDir.File("out.txt"));
            if (!std::regex_search(out, m, accept)) return false;
            Port = m[1].str();
            return true;
        },
        10000);
}

} // namespace vxtest
