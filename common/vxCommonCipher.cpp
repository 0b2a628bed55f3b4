// The RC4 stream cipher and the enciphered string setting.
#include "common/vxCommonCipher.h"

#include <utility>

namespace {

// Text and key both pass through here, so a character outside the ANSI code page is already
// replaced before enciphering and cannot come back.
TBytes AnsiBytes(const String& s) {
    const std::string a = AnsiEncode(s);
    return TBytes(a.begin(), a.end());
}

// Gives 0 to 15, or -1 for any other character, which the caller must test before joining two
// digits.
int HexDigit(Char c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

TvxRC4Cipher::TvxRC4Cipher(TComponent* AOwner) : TComponent(AOwner) {
    Burn();
}

TvxRC4Cipher::~TvxRC4Cipher() {
    if (fInitialized) Burn();
}

void TvxRC4Cipher::Init(const TBytes& Key) {
    // Burning comes before the size check, so a refused key also ends the use of the earlier one.
    if (fInitialized) Burn();
    if (Key.empty() || Key.size() > 256) throw ERC4cipher(u"Invalid key size");
    const size_t len = Key.size();
    for (size_t i = 0; i < 256; ++i)
        KeyData[i] = uint8_t(i);
    uint8_t j = 0;
    for (size_t i = 0; i < 256; ++i) {
        // The sum wraps at 256 and a short key repeats. With "Key" (75, 101, 121), j is 0+0+75 =
        // 75 in the first round and 75+1+101 = 177 in the second.
        j = uint8_t(j + KeyData[i] + Key[i % len]);
        std::swap(KeyData[i], KeyData[j]);
    }
    KeyOrg = KeyData;
    fInitialized = true;
}

void TvxRC4Cipher::Burn() {
    KeyData.fill(0xFF);
    KeyOrg.fill(0xFF);
    fInitialized = false;
}

void TvxRC4Cipher::Reset() {
    KeyData = KeyOrg;
}

void TvxRC4Cipher::Transform(const TBytes& InData, TBytes& OutData) {
    if (!fInitialized) throw ERC4cipher(u"Cipher not initialized");
    if (InData.empty()) return;
    OutData.resize(InData.size());
    // Because the counters restart while the table carries on, data split over two calls enciphers
    // differently from the same data in one. Deciphering has to start from the same table state
    // and use the same call boundaries.
    uint8_t i = 0, j = 0;
    for (size_t n = 0; n < InData.size(); ++n) {
        i = uint8_t(i + 1);
        j = uint8_t(j + KeyData[i]);
        std::swap(KeyData[i], KeyData[j]);
        // XOR undoes itself, which is why Encrypt and Decrypt share this routine.
        OutData[n] = InData[n] ^ KeyData[uint8_t(KeyData[i] + KeyData[j])];
    }
}

void TvxRC4Cipher::Encrypt(const TBytes& InData, TBytes& OutData) {
    Transform(InData, OutData);
}

void TvxRC4Cipher::Decrypt(const TBytes& InData, TBytes& OutData) {
    Transform(InData, OutData);
}

// A fresh cipher for each call makes the result depend on Data and Key alone. An empty key gives
// an empty result here, but one over 256 bytes still raises from Init.
TBytes RC4EncryptBytes(const TBytes& Data, const TBytes& Key) {
    if (Data.empty() || Key.empty()) return {};
    TvxRC4Cipher cipher;
    cipher.Init(Key);
    TBytes out;
    cipher.Encrypt(Data, out);
    return out;
}

TBytes RC4DecryptBytes(const TBytes& Data, const TBytes& Key) {
    if (Data.empty() || Key.empty()) return {};
    TvxRC4Cipher cipher;
    cipher.Init(Key);
    TBytes out;
    cipher.Decrypt(Data, out);
    return out;
}

String EncryptStringToHex(const String& Text, const String& Key) {
    if (Text.empty() || Key.empty()) return {};
    static constexpr char16_t cDigits[] = u"0123456789abcdef";
    const TBytes out = RC4EncryptBytes(AnsiBytes(Text), AnsiBytes(Key));
    String hex;
    hex.reserve(out.size() * 2);
    for (uint8_t b : out) {
        hex += cDigits[b >> 4];
        hex += cDigits[b & 15];
    }
    return hex;
}

String DecryptHexToString(const String& Hex, const String& Key) {
    // Without the odd-length test the division below would silently drop the last digit.
    if (Hex.empty() || Key.empty() || Hex.size() % 2 != 0) return {};
    TBytes data(Hex.size() / 2);
    for (size_t n = 0; n < data.size(); ++n) {
        const int hi = HexDigit(Hex[2 * n]), lo = HexDigit(Hex[2 * n + 1]);
        if (hi < 0 || lo < 0)
            throw EConvertError(Format(u"'%s' is not a valid hexadecimal byte", {Hex.substr(2 * n, 2)}));
        // For "f3" this is 15 * 16 + 3 = 243.
        data[n] = uint8_t(hi * 16 + lo);
    }
    const TBytes plain = RC4DecryptBytes(data, AnsiBytes(Key));
    return AnsiDecode(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}

// ---------------------------------------------------------------- the enciphered setting

TvxXMLStringEncryp::TvxXMLStringEncryp(TvxXMLFileEx* SettingsData, const String& DataName, const String& DefaultValue)
    : TvxXMLString(SettingsData, DefaultValue, DataName, false, false, false, true, true) {
    // An unbound setting reads FMemoryValue back as hexadecimal, so no plain text may be left in
    // it.
    FMemoryValue.clear();
}

String TvxXMLStringEncryp::GetDefaultValue() const {
    return {};
}

String TvxXMLStringEncryp::GetStoredText() const {
    if (!FSettingsData) return FMemoryValue;
    const String dn = FileDN();
    String text;
    if (!dn.empty()) FSettingsData->Read(dn, FDataName, text);
    return text;
}

String TvxXMLStringEncryp::GetValue() const {
    // Deciphered anew on each call with the current key: changing the key does not re-encipher
    // what is stored, and stored text with a non-hexadecimal pair raises EConvertError from here.
    return DecryptHexToString(GetStoredText(), FPasswordKey);
}

String TvxXMLStringEncryp::GetEffectiveValue() const {
    return GetValue();
}

void TvxXMLStringEncryp::SetValue(const String& Value) {
    FNonNil = true;
    FMemoryValue = Value;
    const String hex = EncryptStringToHex(Value, FPasswordKey);
    if (!FSettingsData) {
        FMemoryValue = hex;
        return;
    }
    const String dn = FileDN();
    if (dn.empty()) return;
    FSettingsData->Write(dn, FDataName, hex, String(), FReadOnly);
}
