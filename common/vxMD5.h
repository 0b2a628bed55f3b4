// MD5 digests (RFC 1321) of byte arrays.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

class TvxMD5 : public TObject {
  public:
    TvxMD5();
    ~TvxMD5() override;
    TvxMD5(const TvxMD5&) = delete;
    TvxMD5& operator=(const TvxMD5&) = delete;

    void Init();
    void Update(const TBytes& lBytes);
    // The 16-byte digest; the state is wiped afterwards, so hashing another message needs Init first.
    TBytes Final();

  private:
    void Update(const uint8_t* lData, size_t lCount);
    void Transform(const uint8_t* lBlock);
    void Wipe();

    uint32_t FState[4];
    uint32_t FCount[2]; // bits hashed so far, low word first
    uint8_t FBuffer[64];
};

TBytes MD5Bytes(const TBytes& lBytes);
