// PE reading, the Authenticode image digest and the signature checks on OpenSSL. Invariant: every offset
// and length taken from the file is checked against the bytes that exist before it is used, in 64-bit
// arithmetic so that no sum wraps.
#include "platform/tls/CodeSignature.h"

// pem.h first: cms.h declares its PEM readers only after it.
#include <openssl/pem.h>
// clang-format off
#include <openssl/cms.h>
// clang-format on
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace {

// Setup programs are far smaller; the bound keeps a hostile file from taking the memory.
constexpr uint64_t cMaxFileSize = uint64_t(1) << 30;
// Signatures followed in one file, nested ones included (signing tools add one or two).
constexpr size_t cMaxSignatures = 16;
// The first field of the optional header tells the two layouts apart; the wider fields of PE32+
// move the directories 16 bytes further back.
constexpr uint16_t cPE32 = 0x10b;
constexpr uint16_t cPE32Plus = 0x20b;
constexpr uint16_t cWinCertTypePkcsSignedData = 0x0002;
// Each certificate entry begins with a length of 4 bytes, a revision of 2 and a type of 2; the
// length counts these 8 bytes too.
constexpr uint32_t cWinCertHeader = 8;
// Zero-based index among 8-byte directory entries, so this entry starts 32 bytes after the first
// one.
constexpr int cSecurityDirectory = 4;

// Dotted text, because ObjectText renders identifiers that way for comparison.
const char* const cOidIndirectData = "1.3.6.1.4.1.311.2.1.4";
const char* const cOidNestedSignature = "1.3.6.1.4.1.311.2.4.1";
const char* const cOidRfc3161TimeStamp = "1.3.6.1.4.1.311.3.3.1";

// The release function is part of the type, so a pointer stores no deleter and cannot be paired
// with the wrong one.
template <class T, auto Free> struct TFree {
    void operator()(T* p) const { Free(p); }
};
using TPkcs7Ptr = std::unique_ptr<PKCS7, TFree<PKCS7, PKCS7_free>>;
using TCmsPtr = std::unique_ptr<CMS_ContentInfo, TFree<CMS_ContentInfo, CMS_ContentInfo_free>>;
using TX509Ptr = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TBioPtr = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;
using TStorePtr = std::unique_ptr<X509_STORE, TFree<X509_STORE, X509_STORE_free>>;
using TStoreCtxPtr = std::unique_ptr<X509_STORE_CTX, TFree<X509_STORE_CTX, X509_STORE_CTX_free>>;
using TTsCtxPtr = std::unique_ptr<TS_VERIFY_CTX, TFree<TS_VERIFY_CTX, TS_VERIFY_CTX_free>>;
using TTstInfoPtr = std::unique_ptr<TS_TST_INFO, TFree<TS_TST_INFO, TS_TST_INFO_free>>;
using TMdCtxPtr = std::unique_ptr<EVP_MD_CTX, TFree<EVP_MD_CTX, EVP_MD_CTX_free>>;
using TObjectPtr = std::unique_ptr<ASN1_OBJECT, TFree<ASN1_OBJECT, ASN1_OBJECT_free>>;

// Drops one reference on every certificate besides freeing the stack. Use it only for stacks that
// own their references, not for the borrowed signer lists of the get0 functions.
void FreeCertStack(STACK_OF(X509) * s) {
    sk_X509_pop_free(s, X509_free);
}
using TCertStackPtr = std::unique_ptr<STACK_OF(X509), TFree<STACK_OF(X509), FreeCertStack>>;

// No bounds check here: the caller must have made sure that at + 1, or at + 3 for Le32, lies
// within the data.
uint16_t Le16(const TBytes& d, uint64_t at) {
    return uint16_t(d[at] | d[at + 1] << 8);
}
uint32_t Le32(const TBytes& d, uint64_t at) {
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign of an int. The bytes 78 56 34 12 give 0x12345678.
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Where the parts of a PE file that the image digest leaves out lie.
struct TPeLayout {
    uint64_t ChecksumAt = 0;  // the optional header's CheckSum (4 bytes)
    uint64_t DirectoryAt = 0; // the security directory entry (8 bytes)
    uint64_t TableAt = 0;     // the certificate table, 0 when unsigned
    uint64_t TableSize = 0;
};

// Follows the header offset at 0x3c to the PE signature, the 20-byte file header and the optional
// header, and returns 0 or an error code. An unsigned file is a success with TableAt 0. The fields
// of l are meaningful only when 0 is returned.
int ReadLayout(const TBytes& d, TPeLayout& l) {
    if (d.size() < 0x40 || d[0] != 'M' || d[1] != 'Z') return cCodeSignNotExecutable;
    const uint64_t pe = Le32(d, 0x3c);
    // The 24 bytes are the signature (4) and the file header (20). pe can be as large as
    // 0xFFFFFFFF, and in 64 bits the sum still does not wrap.
    if (pe + 24 > d.size() || std::memcmp(&d[pe], "PE\0\0", 4) != 0) return cCodeSignNotExecutable;
    const uint64_t optSize = Le16(d, pe + 20);
    const uint64_t opt = pe + 24;
    // At least 2 bytes are needed for the format field that the switch reads next.
    if (optSize < 2 || opt + optSize > d.size()) return cCodeSignBadHeaders;
    uint64_t countAt = 0, dirsAt = 0;
    switch (Le16(d, opt)) {
    case cPE32:
        countAt = 92, dirsAt = 96;
        break;
    case cPE32Plus:
        countAt = 108, dirsAt = 112;
        break;
    default:
        return cCodeSignBadHeaders;
    }
    // Five entries of 8 bytes must fit, so the optional header needs at least 96 + 40 = 136 bytes
    // for PE32 and 112 + 40 = 152 for PE32+. This also covers the reads of the count and of the
    // checksum's place.
    if (dirsAt + (cSecurityDirectory + 1) * 8 > optSize) return cCodeSignBadHeaders;
    // The header states how many directories it has; with 4 or fewer, the bytes at index 4 are not
    // a security entry.
    if (Le32(d, opt + countAt) <= uint32_t(cSecurityDirectory)) return cCodeSignBadHeaders;
    l.ChecksumAt = opt + 64;
    l.DirectoryAt = opt + dirsAt + cSecurityDirectory * 8;
    // Unlike the other directories, this one holds an offset in the file and not an address in the
    // loaded image, so it is used directly as an index into d.
    l.TableAt = Le32(d, l.DirectoryAt);
    l.TableSize = Le32(d, l.DirectoryAt + 4);
    if (l.TableAt == 0 && l.TableSize == 0) return 0;
    // The table must close the file: bytes after it would be covered by no digest.
    if (l.TableAt < opt + optSize || l.TableSize < cWinCertHeader || l.TableAt + l.TableSize != d.size())
        return cCodeSignBadCertificates;
    return 0;
}

// The Authenticode digest: the whole file up to the certificate table without the checksum and the
// security directory entry, as signing tools compute it for files without data past their sections.
bool ImageDigest(const TBytes& d, const TPeLayout& l, const EVP_MD* md, std::vector<uint8_t>& out) {
    TMdCtxPtr ctx(EVP_MD_CTX_new());
    // An unsigned image is digested to its end; for a signed one the signature cannot cover the
    // table it is stored in.
    const uint64_t end = l.TableAt ? l.TableAt : d.size();
    // With the PE header at 128 in a PE32 file, the optional header starts at 152, the checksum at
    // 216 and the directory entry at 280. The digest then covers 0 to 216, 220 to 280 and 288 to
    // the end. Signing changes precisely the parts left out.
    const std::pair<uint64_t, uint64_t> ranges[] = {
        {0, l.ChecksumAt}, {l.ChecksumAt + 4, l.DirectoryAt}, {l.DirectoryAt + 8, end}};
    if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return false;
    for (const auto& [from, to] : ranges)
        if (to > from && EVP_DigestUpdate(ctx.get(), &d[from], to - from) != 1) return false;
    // Room for the longest digest, cut to the real length afterwards; VerifyAuthenticode compares
    // that length as well.
    out.resize(EVP_MAX_MD_SIZE);
    unsigned n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &n) != 1) return false;
    out.resize(n);
    return true;
}

// A DER element: its tag and its content, read within the bytes given.
struct TDer {
    // A view that owns nothing; the buffer it points into must outlive it.
    const uint8_t* P = nullptr;
    size_t N = 0;
};
// Takes one element off the front of in and moves in past it, so repeated calls walk through the
// members of a SEQUENCE. On failure in stays where it was, but tag may already be overwritten.
bool ReadElement(TDer& in, uint8_t& tag, TDer& content, TDer* whole = nullptr) {
    if (in.N < 2) return false;
    tag = in.P[0];
    size_t len = in.P[1], header = 2;
    if (len & 0x80) {
        const size_t n = len & 0x7f;
        // A count of 0 is the indefinite length, which DER forbids. More than 4 length bytes are
        // refused, which also keeps the shifts below within 32 bits.
        if (n == 0 || n > 4 || in.N < 2 + n) return false;
        // The bytes 30 82 01 0A have n = 2, giving len = 0x010A = 266 and a header of 4 bytes.
        len = 0;
        for (size_t i = 0; i < n; ++i)
            len = len << 8 | in.P[2 + i];
        header += n;
    }
    // The header is known to fit, so the subtraction cannot wrap, whereas adding header to len
    // could on a 32-bit size_t.
    if (len > in.N - header) return false;
    if (whole) *whole = {in.P, header + len};
    content = {in.P + header, len};
    in.P += header + len;
    in.N -= header + len;
    return true;
}

std::string ObjectText(const ASN1_OBJECT* o) {
    char buf[128];
    // The last argument forces the dotted form even for identifiers OpenSSL has a name for. A text
    // that would not fit gives an empty string, which equals none of the identifiers sought.
    const int n = OBJ_obj2txt(buf, sizeof buf, o, 1);
    return n > 0 && n < int(sizeof buf) ? std::string(buf, size_t(n)) : std::string();
}

// The values of one attribute of a signer, by object identifier.
std::vector<const ASN1_STRING*> AttributeValues(STACK_OF(X509_ATTRIBUTE) * attrs, const char* oid) {
    std::vector<const ASN1_STRING*> out;
    // A signer without such attributes has a null stack; its count is then -1 and the loop does
    // not run.
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs); ++i) {
        X509_ATTRIBUTE* a = sk_X509_ATTRIBUTE_value(attrs, i);
        if (ObjectText(X509_ATTRIBUTE_get0_object(a)) != oid) continue;
        for (int j = 0; j < X509_ATTRIBUTE_count(a); ++j) {
            const ASN1_TYPE* t = X509_ATTRIBUTE_get0_type(a, j);
            // Only SEQUENCE values are taken, as both nested signatures and timestamp tokens are
            // encoded so. The pointers are borrowed and valid only while the PKCS7 object they
            // come from lives.
            if (t && t->type == V_ASN1_SEQUENCE && t->value.sequence) out.push_back(t->value.sequence);
        }
    }
    return out;
}

PKCS7* DecodePkcs7(const uint8_t* p, size_t n) {
    if (n > size_t(INT32_MAX)) return nullptr;
    // The decoder moves the pointer it is given, so it gets a copy. The result belongs to the
    // caller and is null when the bytes cannot be decoded.
    const unsigned char* at = p;
    return d2i_PKCS7(nullptr, &at, long(n));
}

String Utf8(const ASN1_STRING* s) {
    unsigned char* out = nullptr;
    const int n = ASN1_STRING_to_UTF8(&out, s);
    if (n < 0) return {};
    String r = UTF8Decode(std::string_view(reinterpret_cast<const char*>(out), size_t(n)));
    // The converted text is allocated by OpenSSL and has to go back through its own free function.
    OPENSSL_free(out);
    return r;
}

std::vector<String> CommonNames(const X509_NAME* name) {
    std::vector<String> out;
    // Each search resumes after the index found last, hence the start at -1, and a negative result
    // ends it. A null name yields an empty list.
    for (int i = -1; name && (i = X509_NAME_get_index_by_NID(name, NID_commonName, i)) >= 0;)
        out.push_back(Utf8(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i))));
    return out;
}

String NameText(const X509_NAME* name) {
    TBioPtr bio(BIO_new(BIO_s_mem()));
    // Without the ESC_MSB flag, letters outside ASCII remain UTF-8 instead of becoming backslash
    // escapes, so UTF8Decode below can restore them.
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) return {};
    char* data = nullptr;
    // data points into the BIO's own memory and must be decoded before bio goes out of scope.
    const long n = BIO_get_mem_data(bio.get(), &data);
    return n > 0 ? UTF8Decode(std::string_view(data, size_t(n))) : String();
}

bool ReadWholeFile(const String& path, TBytes& out) {
    // Opened at the end, so that tellg gives the size.
    std::ifstream in(UTF8Encode(path), std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // Checked before the memory is reserved; tellg reports failure as -1.
    if (size < 0 || uint64_t(size) > cMaxFileSize) return false;
    out.resize(size_t(size));
    in.seekg(0);
    // An empty file counts as read; what it lacks is for the parsers to report.
    return size == 0 || bool(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Digests allowed for the image and the signature: SHA-1 no longer protects against made collisions.
bool AcceptedDigest(const EVP_MD* md) {
    // An unknown algorithm arrives as null and becomes NID_undef, which is not in the list and so
    // is refused.
    const int nid = md ? EVP_MD_get_type(md) : NID_undef;
    return nid == NID_sha256 || nid == NID_sha384 || nid == NID_sha512;
}

} // namespace

// Holds what one opened file needs between calls. OpenBytes or OpenDetached fills it,
// VerifySignature sets Signer in an entry, and ValidateSigner relies on that Signer and on Store.
struct TCodeSignatureVerifier::TImpl {
    // Exactly one of P7 and Cms is set, and the methods choose their path by testing P7.
    struct TSignature {
        TPkcs7Ptr P7;    // an Authenticode signature
        TCmsPtr Cms;     // or a detached CMS signature
        TX509Ptr Signer; // set by a successful verification
        // Tells a time not yet looked for from the answer 0, so that a missing or failing
        // timestamp is not evaluated again.
        bool TimeChecked = false;
        int64_t Time = 0;
    };
    String TrustBundle;
    TStorePtr Store;
    // Kept after parsing because VerifyAuthenticode digests the image from it.
    TBytes Data;
    TPeLayout Layout;
    // Only the name is kept; VerifyCms reads the payload from disk at each verification.
    String PayloadFile;
    std::vector<TSignature> Signatures;

    // Null for an index out of range, negative ones included. The pointer is good until Signatures
    // changes, that is, until the next open or close.
    TSignature* At(int i) { return i >= 0 && size_t(i) < Signatures.size() ? &Signatures[size_t(i)] : nullptr; }

    bool LoadStore(int64_t checkTime) {
        Store.reset(X509_STORE_new());
        if (!Store || X509_STORE_load_file(Store.get(), UTF8Encode(TrustBundle).c_str()) != 1) {
            // An unreadable bundle trusts nobody: every signer then fails the chain check.
            ERR_clear_error();
            Store.reset(X509_STORE_new());
        }
        // Set on the store, so contexts initialised from it inherit the time. With checkTime 0,
        // OpenSSL uses the present.
        if (Store && checkTime) X509_VERIFY_PARAM_set_time(X509_STORE_get0_param(Store.get()), time_t(checkTime));
        return bool(Store);
    }

    // Issuer, timestamp and nested signatures are all read from the first signer; others in the
    // same structure are not looked at. Null when there is none.
    static PKCS7_SIGNER_INFO* FirstSigner(PKCS7* p7) {
        STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7);
        return sk_PKCS7_SIGNER_INFO_num(infos) > 0 ? sk_PKCS7_SIGNER_INFO_value(infos, 0) : nullptr;
    }

    // The signature and, depth first, the ones nested in its signer's unsigned attributes.
    bool Add(TPkcs7Ptr p7) {
        // A null p7 is how a failed DecodePkcs7 arrives, so one undecodable nested signature makes
        // the whole table count as bad.
        if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign) return false;
        PKCS7_SIGNER_INFO* si = FirstSigner(p7.get());
        if (!si) return false;
        // Beyond the limit further signatures are dropped without an error. As every level of
        // recursion has added an entry first, this also bounds the depth.
        if (Signatures.size() >= cMaxSignatures) return true;
        // si stays usable after the move and when the vector grows, because it points into the
        // PKCS7 object on the heap, not into the entry. If A nests B and D, and B nests C, the
        // order is A, B, C, D.
        Signatures.push_back({std::move(p7), nullptr, nullptr});
        for (const ASN1_STRING* nested : AttributeValues(si->unauth_attr, cOidNestedSignature))
            if (!Add(TPkcs7Ptr(DecodePkcs7(nested->data, size_t(nested->length))))) return false;
        return true;
    }

    int ReadCertificateTable() {
        const uint64_t end = Layout.TableAt + Layout.TableSize;
        // Ends when fewer than 8 bytes remain, too few for another header. It also keeps pos below
        // end, so end - pos in the length check cannot wrap.
        for (uint64_t pos = Layout.TableAt; pos + cWinCertHeader <= end;) {
            const uint64_t len = Le32(Data, pos);
            // A length below the header's 8 bytes would underflow the content size and, at 0, keep
            // the loop in place for ever.
            if (len < cWinCertHeader || len > end - pos) return cCodeSignBadCertificates;
            if (Le16(Data, pos + 6) == cWinCertTypePkcsSignedData &&
                !Add(TPkcs7Ptr(DecodePkcs7(&Data[pos + cWinCertHeader], len - cWinCertHeader))))
                return cCodeSignBadSignatureData;
            // Entries start on multiples of 8 from the start of the table: one of 1001 bytes moves
            // pos by 1008. Entries of other types are stepped over in the same way.
            pos += (len + 7) & ~uint64_t(7);
        }
        return 0;
    }

    // Binds file and signature in two steps: the digest inside the signed content must equal that
    // of the image, and the signature must hold over that same content. Either alone proves
    // nothing about the file. The signer's chain is left to ValidateSigner.
    int VerifyAuthenticode(TSignature& s) {
        PKCS7* content = s.P7->d.sign->contents;
        if (!content || ObjectText(content->type) != cOidIndirectData || !content->d.other ||
            content->d.other->type != V_ASN1_SEQUENCE || !content->d.other->value.sequence)
            return cCodeSignNotIndirectData;
        // SpcIndirectDataContent ::= SEQUENCE { data, messageDigest DigestInfo }; the signed bytes are
        // the content of the outer SEQUENCE.
        const ASN1_STRING* seq = content->d.other->value.sequence;
        TDer all{seq->data, size_t(seq->length)}, signedBytes, data, digestInfo, algorithm, algorithmWhole, digest;
        uint8_t tag = 0;
        if (!ReadElement(all, tag, signedBytes) || tag != 0x30) return cCodeSignNotIndirectData;
        TDer inner = signedBytes;
        // tag holds the second element's tag after both reads, so only the DigestInfo has to be a
        // SEQUENCE; the data element before it is merely skipped.
        if (!ReadElement(inner, tag, data) || !ReadElement(inner, tag, digestInfo) || tag != 0x30)
            return cCodeSignNotIndirectData;
        // The DigestInfo holds the algorithm (SEQUENCE, 0x30) and then the digest (OCTET STRING,
        // 0x04).
        if (!ReadElement(digestInfo, tag, algorithm) || tag != 0x30 || !ReadElement(digestInfo, tag, digest) ||
            tag != 0x04)
            return cCodeSignNotIndirectData;
        TDer oid;
        // Both views are needed: oid serves the tag check, while d2i_ASN1_OBJECT expects the
        // element with its tag and length, which algorithmWhole covers.
        if (!ReadElement(algorithm, tag, oid, &algorithmWhole) || tag != 0x06) return cCodeSignNotIndirectData;
        const unsigned char* at = algorithmWhole.P;
        TObjectPtr object(d2i_ASN1_OBJECT(nullptr, &at, long(algorithmWhole.N)));
        const EVP_MD* md = object ? EVP_get_digestbyobj(object.get()) : nullptr;
        if (!AcceptedDigest(md)) return cCodeSignNotIndirectData;
        std::vector<uint8_t> image;
        if (!ImageDigest(Data, Layout, md, image)) return cCodeSignDigestMismatch;
        // The lengths are compared first, so memcmp stays within the digest given in the file.
        if (image.size() != digest.N || std::memcmp(image.data(), digest.P, digest.N) != 0)
            return cCodeSignDigestMismatch;
        // Behind a pass-through filter: for a memory BIO, PKCS7_verify makes a copy that it leaks when the
        // signature data is malformed.
        TBioPtr in(BIO_new(BIO_f_null()));
        BIO* bytes = BIO_new_mem_buf(signedBytes.P, int(signedBytes.N));
        if (!in || !bytes) {
            // Until BIO_push links them, bytes is not owned by in and has to be freed by hand;
            // BIO_free accepts null. Once linked, BIO_free_all releases the whole chain through
            // in.
            BIO_free(bytes);
            return cCodeSignSignatureInvalid;
        }
        BIO_push(in.get(), bytes);
        // PKCS7_NOVERIFY omits only the check of the signer's certificate chain; the signature and
        // the digest of the content are still verified.
        if (PKCS7_verify(s.P7.get(), nullptr, Store.get(), in.get(), nullptr, PKCS7_NOVERIFY) != 1)
            return cCodeSignSignatureInvalid;
        STACK_OF(X509)* signers = PKCS7_get0_signers(s.P7.get(), nullptr, 0);
        // The list lends its certificates, so Signer takes a reference of its own. Only the list
        // is then freed, not the certificates in it.
        if (sk_X509_num(signers) > 0 && X509_up_ref(sk_X509_value(signers, 0)) == 1)
            s.Signer.reset(sk_X509_value(signers, 0));
        sk_X509_free(signers);
        return s.Signer ? 0 : cCodeSignSignatureInvalid;
    }

    int VerifyCms(TSignature& s) {
        // Opened anew for each call, so a repeated verification judges the payload as it is on
        // disk at that time.
        TBioPtr payload(BIO_new_file(UTF8Encode(PayloadFile).c_str(), "rb"));
        if (!payload) return cCodeSignReadError;
        // CMS_BINARY has the bytes digested as they are, without translating line ends as for
        // text. The certificate chain is again left to ValidateSigner.
        if (CMS_verify(s.Cms.get(), nullptr, Store.get(), payload.get(), nullptr,
                       CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
            return cCodeSignSignatureInvalid;
        STACK_OF(X509)* signers = CMS_get0_signers(s.Cms.get());
        if (sk_X509_num(signers) > 0 && X509_up_ref(sk_X509_value(signers, 0)) == 1)
            s.Signer.reset(sk_X509_value(signers, 0));
        sk_X509_free(signers);
        return s.Signer ? 0 : cCodeSignSignatureInvalid;
    }

    // The RFC 3161 token in the signer's unsigned attributes: signed by an authority of the bundle and
    // stamping this signature's value.
    int64_t TimeStamp(TSignature& s) {
        // Returns 0 whenever there is no usable time, which callers treat as not stamped. Detached
        // CMS signatures always take this exit.
        if (!s.P7) return 0;
        PKCS7_SIGNER_INFO* si = FirstSigner(s.P7.get());
        const auto tokens = AttributeValues(si->unauth_attr, cOidRfc3161TimeStamp);
        if (tokens.empty() || !si->enc_digest) return 0;
        TPkcs7Ptr token(DecodePkcs7(tokens[0]->data, size_t(tokens[0]->length)));
        TTsCtxPtr ctx(TS_VERIFY_CTX_new());
        // The extra reference is taken because the verify context frees the store it is given;
        // without it Store would be released too early.
        if (!token || !ctx || X509_STORE_up_ref(Store.get()) != 1) return 0;
        TS_VERIFY_CTX_set_store(ctx.get(), Store.get()); // the context frees its reference
        // Checks the token's signature against the store, its version, and that its imprint
        // matches the data set next.
        TS_VERIFY_CTX_set_flags(ctx.get(), TS_VFY_SIGNATURE | TS_VFY_DATA | TS_VFY_VERSION);
        // The stamped data is the signature value itself, so a token copied from another signature
        // does not match. The context takes over the BIO.
        TS_VERIFY_CTX_set_data(ctx.get(), BIO_new_mem_buf(si->enc_digest->data, si->enc_digest->length));
        if (TS_RESP_verify_token(ctx.get(), token.get()) != 1) return 0;
        TTstInfoPtr info(PKCS7_to_TS_TST_INFO(token.get()));
        std::tm tm{};
        if (!info || ASN1_TIME_to_tm(TS_TST_INFO_get_time(info.get()), &tm) != 1) return 0;
        // The token's time is UTC; mktime would read it as local time and shift it.
        return int64_t(timegm(&tm));
    }
};

// The bundle is only remembered here; LoadStore reads it at each open, so a missing one does not
// show as an error here.
TCodeSignatureVerifier::TCodeSignatureVerifier(const String& lTrustBundle) : F(std::make_unique<TImpl>()) {
    F->TrustBundle = lTrustBundle;
}

// Defined here because the unique_ptr can delete TImpl only where the type is complete.
TCodeSignatureVerifier::~TCodeSignatureVerifier() = default;

int TCodeSignatureVerifier::Open(const String& lFileName) {
    TBytes data;
    if (!ReadWholeFile(lFileName, data)) return cCodeSignReadError;
    return OpenBytes(std::move(data));
}

// A file without signatures opens with code 0 and a count of 0, so callers must look at the count
// as well. After an error nothing stays open. FCheckTime is applied to the store here, so a later
// change takes effect at the next open.
int TCodeSignatureVerifier::OpenBytes(TBytes lData) {
    Close();
    if (lData.size() > cMaxFileSize) return cCodeSignReadError;
    F->Data = std::move(lData);
    int code = ReadLayout(F->Data, F->Layout);
    if (code == 0 && F->Layout.TableAt) code = F->ReadCertificateTable();
    if (code == 0 && !F->LoadStore(FCheckTime)) code = cCodeSignReadError;
    if (code != 0) Close();
    ERR_clear_error();
    return code;
}

int TCodeSignatureVerifier::OpenDetached(const String& lPayloadFile, const String& lSignatureFile) {
    Close();
    TBytes sig;
    // The payload is opened only to report an unreadable file now instead of at verification.
    if (!ReadWholeFile(lSignatureFile, sig) || sig.size() > size_t(INT32_MAX) ||
        !TBioPtr(BIO_new_file(UTF8Encode(lPayloadFile).c_str(), "rb"))) {
        ERR_clear_error();
        return cCodeSignReadError;
    }
    TBioPtr bio(BIO_new_mem_buf(sig.data(), int(sig.size())));
    TCmsPtr cms(PEM_read_bio_CMS(bio.get(), nullptr, nullptr, nullptr));
    // PEM is tried first and DER second; the errors the failed attempt leaves in OpenSSL's queue
    // are cleared below.
    if (!cms) {
        const unsigned char* at = sig.data();
        cms.reset(d2i_CMS_ContentInfo(nullptr, &at, long(sig.size())));
    }
    ERR_clear_error();
    // The type is tested first, since only signed data has signer infos. At least one signer is
    // required because SignatureIssuerCommonNames takes the one at index 0 without asking.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
        sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms.get())) < 1)
        return cCodeSignBadSignatureData;
    if (!F->LoadStore(FCheckTime)) return cCodeSignReadError;
    F->PayloadFile = lPayloadFile;
    F->Signatures.push_back({nullptr, std::move(cms), nullptr});
    return 0;
}

void TCodeSignatureVerifier::Close() {
    // Also drops the verified signers and cached times, so results from one file do not carry over
    // to the next.
    F->Signatures.clear();
    F->Data.clear();
    F->Layout = {};
    F->PayloadFile.clear();
}

int TCodeSignatureVerifier::GetSignatureCount() const {
    return int(F->Signatures.size());
}

// Reads the issuer that the signature names for its signer's certificate. It works before
// verification and is then no more than a claim; SignerCertificate gives the verified signer's
// names.
std::vector<String> TCodeSignatureVerifier::SignatureIssuerCommonNames(int lIndex) const {
    TImpl::TSignature* s = F->At(lIndex);
    if (!s) return {};
    if (s->P7) {
        PKCS7_SIGNER_INFO* si = TImpl::FirstSigner(s->P7.get());
        return si && si->issuer_and_serial ? CommonNames(si->issuer_and_serial->issuer) : std::vector<String>();
    }
    X509_NAME* issuer = nullptr;
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(s->Cms.get()), 0);
    if (CMS_SignerInfo_get0_signer_id(si, nullptr, &issuer, nullptr) != 1) return {};
    return CommonNames(issuer);
}

int TCodeSignatureVerifier::VerifySignature(int lIndex) {
    TImpl::TSignature* s = F->At(lIndex);
    if (!s) return cCodeSignNoSuchSignature;
    // Cleared first, so that a verification that fails leaves no signer from an earlier success
    // for ValidateSigner to accept.
    s->Signer.reset();
    const int code = s->P7 ? F->VerifyAuthenticode(*s) : F->VerifyCms(*s);
    ERR_clear_error();
    return code;
}

// Needs a successful VerifySignature for the same index; otherwise it returns false and leaves
// lCert unchanged. Of several common names the first is reported.
bool TCodeSignatureVerifier::SignerCertificate(int lIndex, TCodeSignCertificate& lCert) const {
    const TImpl::TSignature* s = F->At(lIndex);
    if (!s || !s->Signer) return false;
    const auto subject = CommonNames(X509_get_subject_name(s->Signer.get()));
    const auto issuer = CommonNames(X509_get_issuer_name(s->Signer.get()));
    lCert.SubjectCommonName = subject.empty() ? String() : subject[0];
    lCert.IssuerCommonName = issuer.empty() ? String() : issuer[0];
    lCert.SubjectName = NameText(X509_get_subject_name(s->Signer.get()));
    return true;
}

bool TCodeSignatureVerifier::ValidateSigner(int lIndex) {
    // The message is set ahead of each stage, so that every early return already carries its
    // reason; success empties it at the end.
    FValidationError = u"no verified signature";
    TImpl::TSignature* s = F->At(lIndex);
    if (!s || !s->Signer) return false;
    X509* cert = s->Signer.get();
    // Code signing must be among the certificate's purposes, and its key allowed to sign.
    X509_check_purpose(cert, -1, 0);
    // The call above, with purpose -1, tests no purpose but makes OpenSSL work out the extension
    // flags read here.
    const uint32_t flags = X509_get_extension_flags(cert);
    FValidationError = u"the certificate is not one for code signing";
    // An absent extended key usage is refused, since code signing must be stated expressly. A
    // plain key usage may be absent, but when present it must allow digital signatures.
    if (!(flags & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(cert) & XKU_CODE_SIGN)) return false;
    if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE)) return false;
    // The certificates carried in the signature only help to build the chain; its anchor has to
    // come from Store. Both calls return owned references, as FreeCertStack expects.
    TCertStackPtr carried(s->P7 ? X509_chain_up_ref(s->P7->d.sign->cert) : CMS_get1_certs(s->Cms.get()));
    TStoreCtxPtr ctx(X509_STORE_CTX_new());
    FValidationError = u"the certificate cannot be checked";
    if (!ctx || X509_STORE_CTX_init(ctx.get(), F->Store.get(), cert, carried.get()) != 1) return false;
    // A proven timestamp replaces the check time, so a certificate that has expired since still
    // passes if it was valid when stamped. With 0 the time from LoadStore, or the present,
    // applies.
    if (const int64_t stamped = SignatureTime(lIndex)) X509_STORE_CTX_set_time(ctx.get(), 0, time_t(stamped));
    const bool ok = X509_verify_cert(ctx.get()) == 1;
    FValidationError = ok ? String() : UTF8Decode(X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx.get())));
    ERR_clear_error();
    return ok;
}

// Worked out on the first request and kept until the file is closed. It does not need
// VerifySignature first, because the token is checked against the signature value alone.
int64_t TCodeSignatureVerifier::SignatureTime(int lIndex) {
    TImpl::TSignature* s = F->At(lIndex);
    if (!s) return 0;
    if (!s->TimeChecked) {
        s->Time = F->TimeStamp(*s);
        s->TimeChecked = true;
        ERR_clear_error();
    }
    return s->Time;
}
