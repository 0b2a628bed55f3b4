// The RC4 stream cipher, the hexadecimal text form of enciphered values, and the string setting that
// stores its value enciphered in a typed settings file.
#pragma once

#include <array>
#include <cstdint>

#include "common/Shared.XMLFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

VX_DECLARE_EXCEPTION(ERC4cipher, Exception);

class TvxRC4Cipher : public TComponent {
  public:
    explicit TvxRC4Cipher(TComponent* AOwner = nullptr);
    ~TvxRC4Cipher() override;

    // Key set-up; a key of 0 or more than 256 bytes raises "Invalid key size" and leaves the cipher burnt.
    virtual void Init(const TBytes& Key);
    // Both tables filled with 0xFF; the cipher needs Init again.
    virtual void Burn();
    // Back to the table as it stood right after key set-up.
    void Reset();
    // Each call restarts the counters but continues from the table the previous call left.
    void Encrypt(const TBytes& InData, TBytes& OutData);
    void Decrypt(const TBytes& InData, TBytes& OutData);
    bool GetInitialized() const { return fInitialized; }

  private:
    void Transform(const TBytes& InData, TBytes& OutData);

    bool fInitialized = false;
    std::array<uint8_t, 256> KeyData{};
    std::array<uint8_t, 256> KeyOrg{};
};

TBytes RC4EncryptBytes(const TBytes& Data, const TBytes& Key);
// Nothing when Data or Key is empty.
TBytes RC4DecryptBytes(const TBytes& Data, const TBytes& Key);
// Lower-case hexadecimal of RC4 over the text's ANSI bytes, keyed with the key's ANSI bytes.
String EncryptStringToHex(const String& Text, const String& Key);
// Empty for an empty or odd-length text; a pair that is not hexadecimal raises EConvertError.
String DecryptHexToString(const String& Hex, const String& Key);

inline constexpr const char16_t* cDefaultPasswordKey = u"Qm52Tr40";

// A string setting stored as enciphered hexadecimal text; the server's layers never apply to it.
class TvxXMLStringEncryp : public TvxXMLString {
  public:
    TvxXMLStringEncryp(TvxXMLFileEx* SettingsData, const String& DataName, const String& DefaultValue = String());

    const String& GetPasswordKey() const { return FPasswordKey; }
    void SetPasswordKey(const String& v) { FPasswordKey = v; }

    String GetDefaultValue() const override;
    String GetValue() const override;
    void SetValue(const String& Value) override;
    String GetEffectiveValue() const override;
    // The text as the file holds it (or as memory holds it when unbound).
    String GetStoredText() const;

  private:
    String FPasswordKey = cDefaultPasswordKey;
};
