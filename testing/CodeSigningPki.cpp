// The code-signing fixtures, made with the tools their users sign with.
#include "testing/CodeSigningPki.h"

#include <atomic>
#include <ctime>
#include <fstream>

#include "testing/LocalHttpServer.h"

namespace vxtest {

namespace {

const char* const cProgram = "int main(void) { return 0; }\n";
// The block name "040904B0" is the Translation pair in hexadecimal: language 0x0409 and code page
// 1200, which is 0x04B0. Both have to change together, as do the numeric file version and its
// text.
const char* const cVersionResource = R"(1 VERSIONINFO
FILEVERSION 1,2,300,4
PRODUCTVERSION 1,2,300,4
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileVersion", "1.2.300.4"
      VALUE "ProductName", "Test setup"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
)";
// The extension texts are used in two ways: as an extension file for issued certificates and as
// the [v3] section of a config for self-signed ones. They must therefore hold plain key=value
// lines without a section head.
const char* const cAuthority = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n";
const char* const cCodeSigning =
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n";
const char* const cServer =
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
const char* const cTimeStamping =
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n";
// openssl's slash form, in which commas need no escape. The header's cSignerName shows the same
// names in reverse order with the commas escaped, so a change here must be made there too.
const char* const cMaker = "/C=US/O=Test Maker, Inc./CN=Test Maker, Inc.";

bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// Each byte goes through uint8_t first: a plain char of 0x80 or more may be negative and would
// fill the upper bits with ones. The caller ensures that at + 3 lies inside the data.
uint32_t Le32(const std::string& d, size_t at) {
    return uint32_t(uint8_t(d[at])) | uint32_t(uint8_t(d[at + 1])) << 8 | uint32_t(uint8_t(d[at + 2])) << 16 |
           uint32_t(uint8_t(d[at + 3])) << 24;
}

} // namespace

// Looks the program up and replaces args[0] with the path found, so args must not be empty. A tool
// that isn't found counts as a failure without being run. What failed is added to Error with the
// tool's output.
bool TCodeSigningPki::Run(std::vector<std::string> args) {
    args[0] = FindProgram(args[0]);
    std::string out;
    if (args[0].empty() || RunCommand(args, &out, 120000) != 0) {
        Error += "failed: " + args[0] + " " + (args.size() > 1 ? args[1] : "") + "\n" + out;
        return false;
    }
    return true;
}

// A certificate with its own EC key; issuer empty makes it self-signed. name.pem holds it with its
// issuer's chain, as the signature carries it.
bool TCodeSigningPki::Certificate(const std::string& name, const std::string& subject, const std::string& issuer,
                                  const std::string& extensions, int days) {
    // The issuer's .crt, .key and .pem are read by name below, so an issuer has to be made before
    // the certificates it issues.
    const std::string ext = File(name + ".ext"), key = File(name + ".key"), crt = File(name + ".crt");
    if (!WriteText(ext, extensions)) return false;
    // A new P-256 key for each certificate; -nodes leaves it unencrypted, so that no later signing
    // step asks for a password.
    const std::vector<std::string> newKey = {
        "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-subj", subject};
    std::vector<std::string> req = {"openssl", "req"};
    req.insert(req.end(), newKey.begin(), newKey.end());
    if (issuer.empty()) {
        // With -x509, req takes the extensions from a config section, not from the .ext file that
        // the issued certificates use. The dn section can stay empty because -subj gives the
        // names.
        req.insert(req.end(), {"-x509", "-days", std::to_string(days), "-out", crt, "-extensions", "v3", "-config",
                               File(name + ".cnf")});
        if (!WriteText(File(name + ".cnf"), "[req]\ndistinguished_name=dn\n[dn]\n[v3]\n" + extensions)) return false;
        if (!Run(req)) return false;
        return WriteText(File(name + ".pem"), ReadFileBytes(crt));
    }
    // An issued certificate takes two steps: a request signed with the new key, then the issuer's
    // signature over it, which adds the extensions.
    req.insert(req.end(), {"-out", File(name + ".csr")});
    if (!Run(req) || !Run({"openssl", "x509", "-req", "-in", File(name + ".csr"), "-CA", File(issuer + ".crt"),
                           "-CAkey", File(issuer + ".key"), "-CAcreateserial", "-out", crt, "-days",
                           std::to_string(days), "-extfile", ext, "-sha256"}))
        return false;
    // The own certificate comes first, then the issuer's chain, which was built the same way:
    // maker.pem holds maker, ca and root in this order.
    return WriteText(File(name + ".pem"), ReadFileBytes(crt) + ReadFileBytes(File(issuer + ".pem")));
}

// in and out are file names in the fixture's folder, signer is the name given to Certificate. The
// whole .pem goes into -certs, so the signature carries the chain; extra options come last.
bool TCodeSigningPki::Sign(const std::string& in, const std::string& out, const std::string& signer,
                           const std::vector<std::string>& extra) {
    std::vector<std::string> args = {
        "osslsigncode", "sign", "-certs", File(signer + ".pem"), "-key", File(signer + ".key"), "-h", "sha256", "-in",
        File(in),       "-out", File(out)};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
}

// Works in stages, each needing the files of the one before: programs, certificates, signatures,
// altered copies. The && chains stop at the first failure and the constructor returns, so Ok stays
// false unless the very last step succeeds.
TCodeSigningPki::TCodeSigningPki() {
    // Three days ahead lies past the one-day certificate "expiring" and well before the 365 days
    // of the next shortest ones.
    AfterExpiry = int64_t(std::time(nullptr)) + 3 * 86400;
    const bool program =
        WriteText(File("setup.c"), cProgram) && WriteText(File("version.rc"), cVersionResource) &&
        Run({"x86_64-w64-mingw32-windres", File("version.rc"), "-O", "coff", "-o", File("version.o")}) &&
        Run({"x86_64-w64-mingw32-gcc", "-Os", "-s", "-o", File("unsigned.exe"), File("setup.c"), File("version.o")}) &&
        Run({"i686-w64-mingw32-windres", File("version.rc"), "-O", "coff", "-o", File("version32.o")}) &&
        Run({"i686-w64-mingw32-gcc", "-Os", "-s", "-o", File("unsigned32.exe"), File("setup.c"),
             File("version32.o")}) &&
        WriteText(File("text.txt"), "This is not a program.\n");
    // Issuers come before what they issue. rogueroot and rogueca repeat the names of root and ca
    // but have keys of their own, and only root.crt goes into the bundle, so a check that compared
    // names alone would accept "rogue".
    const bool pki = program && Certificate("root", "/CN=Test Root CA", "", cAuthority, 3650) &&
                     Certificate("ca", "/CN=Test Code Signing Class 3 CA", "root", cAuthority, 3650) &&
                     Certificate("otherca", "/CN=Other Signing Authority", "root", cAuthority, 3650) &&
                     Certificate("rogueroot", "/CN=Test Root CA", "", cAuthority, 3650) &&
                     Certificate("rogueca", "/CN=Test Code Signing Class 3 CA", "rogueroot", cAuthority, 3650) &&
                     Certificate("maker", cMaker, "ca", cCodeSigning, 365) &&
                     Certificate("case", "/C=US/O=TEST MAKER, INC./CN=TEST MAKER, INC.", "ca", cCodeSigning, 365) &&
                     Certificate("serverauth", cMaker, "ca", cServer, 365) &&
                     Certificate("self", cMaker, "", cCodeSigning, 365) &&
                     Certificate("rogue", cMaker, "rogueca", cCodeSigning, 365) &&
                     Certificate("lookalike", "/C=US/O=Look Alike Ltd/CN=Test Maker, Inc.", "ca", cCodeSigning, 365) &&
                     Certificate("other", "/C=US/O=Other Vendor/CN=Other Vendor", "otherca", cCodeSigning, 365) &&
                     Certificate("expiring", cMaker, "ca", cCodeSigning, 1) &&
                     Certificate("tsa", "/CN=Test Time Stamp Authority", "root", cTimeStamping, 3650) &&
                     WriteText(File("bundle.pem"), ReadFileBytes(File("root.crt")));
    if (!pki) return;

    // The time-stamp server: each query answered by `openssl ts -reply` with the authority above.
    const std::string config = "[tsa]\ndefault_tsa=tsa1\n[tsa1]\nserial=" + File("tsaserial") +
                               "\ncrypto_device=builtin\nsigner_cert=" + File("tsa.crt") +
                               "\nsigner_key=" + File("tsa.key") +
                               "\nsigner_digest=sha256\ndefault_policy=1.2.3.4.1\n"
                               "digests=sha256,sha384,sha512\naccuracy=secs:1\nordering=yes\ntsa_name=yes\n"
                               "ess_cert_id_chain=no\ness_cert_id_alg=sha256\n";
    // openssl ts reads the next serial number from this file and writes the following one back, so
    // it must exist before the first query.
    if (!WriteText(File("tsa.cnf"), config) || !WriteText(File("tsaserial"), "01\n")) return;
    // The server calls the handler on its connection threads, hence the atomic. The number gives
    // each query its own pair of files. Declared before the server, the counter is still there
    // when the server's destructor joins those threads.
    std::atomic<int> queries{0};
    TLocalHttpServer tsa([&](const THttpRequest& r) {
        const std::string n = std::to_string(++queries);
        const std::string query = File("query" + n + ".tsq"), reply = File("reply" + n + ".tsr");
        THttpAnswer a;
        // When openssl gives no reply, the client gets status 500 instead of an empty time stamp.
        if (!WriteText(query, r.Body) || RunCommand({FindProgram("openssl"), "ts", "-reply", "-config", File("tsa.cnf"),
                                                     "-queryfile", query, "-out", reply}) != 0) {
            a.Status = 500;
            return a;
        }
        a.Headers = {{"Content-Type", "application/timestamp-reply"}};
        a.Body = ReadFileBytes(reply);
        return a;
    });
    const std::string tsaUrl = "http://" + tsa.HostPort() + "/";

    // other.exe has to be signed before nested.exe, which takes it as input and adds the maker's
    // signature with -nest instead of replacing the first one. expiring.exe and stamped.exe share
    // a certificate and differ only in the time stamp, fetched from the server above while this
    // runs.
    const bool signatures =
        Sign("unsigned.exe", "good.exe", "maker") && Sign("unsigned32.exe", "good32.exe", "maker") &&
        Sign("unsigned.exe", "case.exe", "case") && Sign("unsigned.exe", "serverauth.exe", "serverauth") &&
        Sign("unsigned.exe", "self.exe", "self") && Sign("unsigned.exe", "rogue.exe", "rogue") &&
        Sign("unsigned.exe", "lookalike.exe", "lookalike") && Sign("unsigned.exe", "other.exe", "other") &&
        Sign("other.exe", "nested.exe", "maker", {"-nest"}) && Sign("unsigned.exe", "expiring.exe", "expiring") &&
        Sign("unsigned.exe", "stamped.exe", "expiring", {"-ts", tsaUrl});
    if (!signatures) return;

    // One byte of the image changed, halfway to the certificate table (PE32+: its entry at 152 + 16).
    std::string image = ReadFileBytes(File("good.exe"));
    // The DOS header holds the offset of the PE signature at 0x3c.
    const size_t pe = Le32(image, 0x3c);
    // Past the signature (4) and the COFF header (20), the PE32+ data directories start 112 bytes
    // into the optional header. The certificate table is the fifth entry of 8 bytes, hence 32.
    // Unlike the other entries it holds a file offset, so it can index the file directly.
    const size_t table = Le32(image, pe + 24 + 112 + 32);
    // An unsigned file has 0 here. The lower bound also keeps the changed byte at 0x200 or beyond,
    // away from the start of the headers.
    if (table < 0x400 || table >= image.size()) {
        Error += "no certificate table in good.exe\n";
        return;
    }
    // Flipping a bit changes the byte whatever its value and keeps the file's length: with the
    // table at 0x2000, byte 0x1000 changes.
    image[table / 2] = char(image[table / 2] ^ 0x01);
    std::string payload(4096, '\0');
    // A fixed pattern, the same in each run: 3, 10, 17 and so on, cut to 8 bits, repeating after
    // 256 bytes.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7 + 3);
    std::string tampered = payload;
    // Byte 100 is 703 cut to 0xBF and becomes 0xFF; the length stays the same.
    tampered[100] = char(tampered[100] ^ 0x40);
    // -binary keeps openssl from converting line ends, so the signature covers the payload's exact
    // bytes. openssl leaves the content out of the signature by default, which makes it detached;
    // -certfile adds the authority's certificate.
    Ok = WriteText(File("tampered.exe"), image) && WriteText(File("payload.bin"), payload) &&
         WriteText(File("payload-tampered.bin"), tampered) &&
         Run({"openssl", "cms", "-sign", "-binary", "-in", File("payload.bin"), "-signer", File("maker.crt"), "-inkey",
              File("maker.key"), "-certfile", File("ca.crt"), "-md", "sha256", "-outform", "DER", "-out",
              File("payload.sig")});
}

// The static is built once, even when several threads ask first. A failed build is kept too and
// not tried again, so callers need to look at Ok and Error.
const TCodeSigningPki& CodeSigningPki() {
    static TCodeSigningPki pki;
    return pki;
}

} // namespace vxtest
