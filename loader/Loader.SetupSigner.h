// The loader's signer check of downloaded setups: the two accepted name lists, the maker's full subject
// name and the code-signing trust bundle are settings of the loader, handed to the verifier here.
#pragma once

#include <vector>

#include "net/vxSocketAuthenticode.h"
#include "platform/rtl/SysUtils.h"

struct TLoaderSignerSettings {
    // Accepted issuers: an issuer common name passes when it contains one ("<authority series> Class 3").
    std::vector<String> Issuers;
    // The maker's company name in its two spellings (comma or full stop after the company word).
    std::vector<String> Subjects;
    // The trust bundle and the maker's whole subject name.
    TvxCodeSigningTrust Trust;
};

// The configured values: the maker's names, and the bundle "codesign-roots.pem" beside the program.
TLoaderSignerSettings DefaultSignerSettings();

// 0 when a downloaded setup program passes, else the code the flows show as "Authenticode = %x".
int CheckSetupSigner(const TLoaderSignerSettings& lSettings, const String& FileName);
// The same for a setup payload and its detached signature.
int CheckSetupPayload(const TLoaderSignerSettings& lSettings, const String& FileName, const String& SignatureFile);
// Why a setup payload failed with Code (from CheckSetupPayload), in the user's words.
String ExplainSetupPayload(const TLoaderSignerSettings& lSettings, const String& FileName, const String& SignatureFile,
                           int Code);
