// NTLM messages (NTLMv2 with extended session security): the negotiate message, the server's challenge,
// the NTLMv2 responses and the authenticate message. Pure functions: the caller brings the random values
// and the time, so that published test vectors can be checked.
#pragma once

#include <array>
#include <cstdint>

#include "platform/rtl/SysUtils.h"

inline constexpr uint32_t NTLMSSP_NEGOTIATE_UNICODE = 0x00000001;
inline constexpr uint32_t NTLM_NEGOTIATE_OEM = 0x00000002;
inline constexpr uint32_t NTLMSSP_REQUEST_TARGET = 0x00000004;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_SIGN = 0x00000010;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_SEAL = 0x00000020;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_NTLM = 0x00000200;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_ALWAYS_SIGN = 0x00008000;
inline constexpr uint32_t NTLMSSP_TARGET_TYPE_SERVER = 0x00020000;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY = 0x00080000;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_TARGET_INFO = 0x00800000;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_VERSION = 0x02000000;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_128 = 0x20000000;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_KEY_EXCH = 0x40000000;
inline constexpr uint32_t NTLMSSP_NEGOTIATE_56 = 0x80000000;

using TNtlmKey = std::array<uint8_t, 16>;
using TNtlmNonce = std::array<uint8_t, 8>;

// The flags this client asks for in its negotiate message.
uint32_t NtlmClientFlags();
TBytes NtlmNegotiateMessage();

struct TNtlmChallenge {
    uint32_t Flags = 0;
    TNtlmNonce ServerChallenge{};
    TBytes TargetInfo;         // the AV pairs as sent, terminator included
    bool HasTimestamp = false; // the server sent MsvAvTimestamp
    uint64_t Timestamp = 0;
};
// False for anything that is not a well-formed challenge message.
bool ParseNtlmChallenge(const TBytes& lMessage, TNtlmChallenge& lChallenge);

struct TNtlmCredentials {
    String User, Domain, Password;
};
// The values a client chooses for one authentication.
struct TNtlmClientValues {
    String Workstation;
    TNtlmNonce ClientChallenge{};
    uint64_t Time = 0; // FILETIME; the server's timestamp replaces it when the challenge has one
    TNtlmKey RandomSessionKey{};
};

struct TNtlmV2Responses {
    TBytes LmChallengeResponse, NtChallengeResponse;
    TNtlmKey NtProofStr{}, SessionBaseKey{};
    TBytes EncryptedRandomSessionKey; // only with key exchange
};

// False when the digests are unavailable (OpenSSL without its legacy provider).
bool NtlmDigestsAvailable();
// NTOWFv2 (= LMOWFv2): HMAC-MD5 over the upper-cased user and the domain, keyed by the MD4 of the password.
TNtlmKey NtOwfV2(const TNtlmCredentials& lCredentials);
TNtlmV2Responses NtlmV2Responses(const TNtlmCredentials& lCredentials, const TNtlmChallenge& lChallenge,
                                 const TNtlmClientValues& lValues, uint32_t lFlags);
// The flags of the answer: those of the challenge that this client supports.
uint32_t NtlmAuthenticateFlags(const TNtlmChallenge& lChallenge);
TBytes NtlmAuthenticateMessage(const TNtlmCredentials& lCredentials, const TNtlmChallenge& lChallenge,
                               const TNtlmClientValues& lValues);
