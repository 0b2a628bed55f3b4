// Code signatures on OpenSSL 3: the Authenticode signatures of a PE program (with nested signatures and
// RFC 3161 time stamps) and detached CMS signatures, checked against a code-signing trust bundle of their
// own, never the TLS roots. The name rules that pick the accepted signer are the caller's.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Types.h"

// Codes of the verifier (0 is success). Opening gives the first group, verifying a signature the second.
inline constexpr int cCodeSignReadError = 0x1001;        // the file cannot be read or is too large
inline constexpr int cCodeSignNotExecutable = 0x1002;    // no MZ and PE headers
inline constexpr int cCodeSignBadHeaders = 0x1003;       // headers beyond the file, unknown optional header
inline constexpr int cCodeSignBadCertificates = 0x1004;  // the certificate table is out of bounds or malformed
inline constexpr int cCodeSignBadSignatureData = 0x1005; // the signature data cannot be decoded
inline constexpr int cCodeSignNotIndirectData = 0x2001;  // the signed content is not an image digest
inline constexpr int cCodeSignDigestMismatch = 0x2002;   // the file's content differs from what was signed
inline constexpr int cCodeSignSignatureInvalid = 0x2003; // the signer's signature does not verify
inline constexpr int cCodeSignNoSuchSignature = 0x2004;  // an index past the last signature

// What the name rules look at in a certificate.
struct TCodeSignCertificate {
    String SubjectCommonName; // the first commonName of the subject
    String IssuerCommonName;  // the first commonName of the issuer
    String SubjectName;       // the whole subject, RFC 2253 ("CN=Maker,O=Maker,C=US")
};

class TCodeSignatureVerifier {
  public:
    // lTrustBundle: a PEM file of the authorities that code signers and time-stamp servers must chain to.
    explicit TCodeSignatureVerifier(const String& lTrustBundle);
    ~TCodeSignatureVerifier();
    TCodeSignatureVerifier(const TCodeSignatureVerifier&) = delete;
    TCodeSignatureVerifier& operator=(const TCodeSignatureVerifier&) = delete;

    // The time certificates are checked at, in seconds since 1970; 0 (the default) is now.
    void SetCheckTime(int64_t lUnixTime) { FCheckTime = lUnixTime; }

    // A PE program with its Authenticode signatures; 0 when it could be read (an unsigned program has no
    // signatures), else an open code.
    int Open(const String& lFileName);
    int OpenBytes(TBytes lData);
    // A payload with a detached CMS signature (DER or PEM) in a file of its own: one signature.
    int OpenDetached(const String& lPayloadFile, const String& lSignatureFile);
    void Close();

    // Signatures by index: 0 is the outer one, then the nested ones in order.
    int GetSignatureCount() const;
    // The commonName values of the signer's issuer as the signature names it.
    std::vector<String> SignatureIssuerCommonNames(int lIndex) const;
    // 0 when the content matches what was signed and the signature verifies, else a verify code.
    int VerifySignature(int lIndex);
    // The certificate that made the signature (call after VerifySignature gave 0).
    bool SignerCertificate(int lIndex, TCodeSignCertificate& lCert) const;
    // Whether that certificate chains to the bundle, allows code signing and was valid at the time of the
    // signature's verified time stamp (without one: at the check time).
    bool ValidateSigner(int lIndex);
    // Why the last ValidateSigner refused ("certificate has expired"); empty after a success.
    const String& GetValidationError() const { return FValidationError; }
    // The verified time stamp's time in seconds since 1970, 0 without one.
    int64_t SignatureTime(int lIndex);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
    int64_t FCheckTime = 0;
    String FValidationError;
};
