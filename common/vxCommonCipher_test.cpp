/*
 * Checks the cipher at three levels: raw bytes against published vectors and the openssl program,
 * hexadecimal text in both directions, and the string setting on top of a settings document. The
 * byte tests go through the one-call functions, while the state test keeps a single cipher object
 * and depends on the order of its calls, since each Encrypt changes the table that the next one
 * starts from. The setting test likewise builds on what its earlier steps stored.
 */
#include "common/vxCommonCipher.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/TestSupport.h"

namespace {

// Keeps zero bytes, because the copy follows the string's length and not a terminator.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

std::string Hex(const TBytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b)
        s += d[c >> 4], s += d[c & 15];
    return s;
}

} // namespace

TEST(RC4Cipher, PublishedVectors) {
    struct {
        // Plain may be all zero bytes: XOR with zero leaves the keystream itself, which is what
        // the last case compares.
        std::string Key, Plain, Hex;
    } const cases[] = {
        {"Key", "Plaintext", "bb18d5a1f3cea95f63"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
        // RFC 6229, keystream from the first byte (over zero bytes)
        {std::string("\x01\x02\x03\x04\x05", 5), std::string(8, '\0'), "b2396305f03dc027"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(RC4EncryptBytes(Bytes(c.Plain), Bytes(c.Key))), c.Hex) << c.Key;
        // The round trip needs no reset in between, as each function call sets up its own cipher.
        EXPECT_EQ(RC4DecryptBytes(RC4EncryptBytes(Bytes(c.Plain), Bytes(c.Key)), Bytes(c.Key)), Bytes(c.Plain));
    }
    EXPECT_EQ(EncryptStringToHex(u"Plaintext", u"Key"), u"bb18d5a1f3cea95f63");
    EXPECT_EQ(DecryptHexToString(u"1021BF0420", u"Wiki"), u"pedia"); // upper case is read too
}

TEST(RC4Cipher, AgreesWithOpenssl) {
    VX_REQUIRE_PROGRAM("openssl");
    vxtest::TempDir dir;
    std::string data;
    // 300 bytes go past 256, so the cipher's first counter wraps. As 37 is odd, the first 256
    // values cover every byte value once.
    for (int i = 0; i < 300; ++i)
        data += char((i * 37 + 11) & 0xFF);
    const std::string in = dir.File("in.bin"), out = dir.File("out.bin");
    std::ofstream(in, std::ios::binary) << data;
    // openssl's RC4 takes 5-byte (rc4-40) and 16-byte (rc4) keys.
    struct {
        const char* Cipher;
        // A std::string with an explicit length, because one key has a zero as its second byte,
        // where a C string would end.
        std::string Key;
    } const cases[] = {
        {"-rc4-40", std::string("\x01\x02\x03\x04\x05", 5)},
        {"-rc4-40", "Zodak"},
        {"-rc4", "0123456789abcdef"},
        {"-rc4", std::string("\xff\x00\x80\x7f\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0", 16)},
    };
    for (const auto& c : cases) {
        std::string log;
        // OpenSSL 3 keeps RC4 in its legacy provider, and naming one provider stops the default
        // from loading by itself, so both are named. -K passes the key directly as hexadecimal,
        // with no password derivation.
        ASSERT_EQ(vxtest::RunCommand({"openssl", "enc", c.Cipher, "-provider", "legacy", "-provider", "default",
                                      "-nosalt", "-K", Hex(Bytes(c.Key)), "-in", in, "-out", out},
                                     &log),
                  0)
            << log;
        EXPECT_EQ(RC4EncryptBytes(Bytes(data), Bytes(c.Key)), Bytes(vxtest::ReadFileBytes(out))) << Hex(Bytes(c.Key));
    }
}

TEST(RC4Cipher, KeySizesStateAndReset) {
    TvxRC4Cipher cipher;
    // One marker byte of value 9, used below to show that an empty input does not touch the
    // output.
    TBytes out{9};
    try {
        cipher.Encrypt(Bytes("abc"), out);
        FAIL();
    } catch (const ERC4cipher& E) {
        EXPECT_EQ(E.Message(), u"Cipher not initialized");
    }
    // The sizes just outside the accepted range of 1 to 256; 256 itself is accepted further down.
    for (size_t size : {size_t(0), size_t(257)}) {
        try {
            cipher.Init(TBytes(size, 7));
            FAIL() << size;
        } catch (const ERC4cipher& E) {
            EXPECT_EQ(E.Message(), u"Invalid key size");
        }
        EXPECT_FALSE(cipher.GetInitialized());
    }
    cipher.Init(TBytes(256, 7));
    EXPECT_TRUE(cipher.GetInitialized());
    cipher.Encrypt({}, out);
    EXPECT_EQ(out, TBytes{9}); // an empty input leaves the output alone

    TBytes first, second, third;
    cipher.Encrypt(Bytes("same input"), first);
    cipher.Encrypt(Bytes("same input"), second);
    EXPECT_NE(first, second); // the table carries on
    // Reset restores the table saved after key set-up, so the third result must equal the first
    // and not the second.
    cipher.Reset();
    cipher.Encrypt(Bytes("same input"), third);
    EXPECT_EQ(first, third);
    cipher.Burn();
    EXPECT_FALSE(cipher.GetInitialized());
    EXPECT_THROW(cipher.Decrypt(first, out), ERC4cipher);
}

TEST(RC4Cipher, HexTexts) {
    EXPECT_EQ(EncryptStringToHex(u"", u"Key"), u"");
    EXPECT_EQ(EncryptStringToHex(u"text", u""), u"");
    EXPECT_EQ(DecryptHexToString(u"", u"Key"), u"");
    EXPECT_EQ(DecryptHexToString(u"bbf", u"Key"), u""); // odd length
    // The length is even and the first pair valid, so the error can only come from the second
    // pair.
    EXPECT_THROW(DecryptHexToString(u"bbzz", u"Key"), EConvertError);

    const String text = u"Gr\u00fc\u00dfe \u20ac5"; // one ANSI byte per character, the euro sign included
    const String hex = EncryptStringToHex(text, cDefaultPasswordKey);
    // The text has 8 characters and so 8 ANSI bytes, which makes 16 digits.
    EXPECT_EQ(hex.size(), 2 * AnsiEncode(text).size());
    EXPECT_EQ(hex, LowerCase(hex));
    EXPECT_EQ(DecryptHexToString(hex, cDefaultPasswordKey), text);
    // A wrong key raises nothing: it gives other text of the same length.
    const String other = DecryptHexToString(hex, u"Zodak");
    EXPECT_NE(other, text);
    EXPECT_EQ(other.size(), text.size());
    // A character outside the code page comes back as its replacement.
    EXPECT_EQ(DecryptHexToString(EncryptStringToHex(u"a\u4e2db", u"k"), u"k"), u"a?b");
}

namespace {

// A minimal accounts document with alice as the current entry; the test's direct reads and writes
// name the same entry to see what the setting stored.
class TSectionFile : public TvxXMLFileEx {
  public:
    explicit TSectionFile(TvxXmlDocumentEx* lDocument) : TvxXMLFileEx(lDocument) {
        lDocument->CreateRoot(u"accounts_XML");
        SetListNodeName(u"accounts");
        SetIndexNodeName(u"account");
        SetIndexAttributeName(u"DN");
        SetSaveOnFree(false);
        SetCurrentIndex(u"alice");
    }
};

} // namespace

TEST(EncipheredSetting, StoresHexInTheAccountSection) {
    TvxXmlDocumentEx doc;
    TSectionFile file(&doc);
    TvxXMLStringEncryp password(&file, u"Password", u"ignored default");
    EXPECT_EQ(password.GetDefaultValue(), u"");
    EXPECT_EQ(password.GetValue(), u"");

    password.SetValue(u"Plaintext");
    String stored;
    file.Read(u"alice", u"Password", stored);
    EXPECT_EQ(stored, EncryptStringToHex(u"Plaintext", cDefaultPasswordKey));
    EXPECT_EQ(password.GetValue(), u"Plaintext");
    EXPECT_EQ(password.GetEffectiveValue(), u"Plaintext");

    password.SetPasswordKey(u"Key");
    EXPECT_NE(password.GetValue(), u"Plaintext"); // readable only under the same key
    // This is the published vector for "Plaintext" under "Key", written past the setting, so
    // reading is checked independently of SetValue.
    file.Write(u"alice", u"Password", String(u"BB0182FFD28F12DDDD"), String(), false);
    EXPECT_EQ(password.GetValue(), u"Plaintext"); // upper case stored by hand
    file.Write(u"alice", u"Password", String(u"bb18d5a1f3cea95f6"), String(), false);
    EXPECT_EQ(password.GetValue(), u""); // odd length

    // The server's layers never reach it.
    password.SetProductValue(u"forced");
    // The odd-length text is still stored, so the value stays empty unless a layer shows through
    // as "forced".
    password.SetProfileValue(u"forced");
    EXPECT_EQ(password.GetValue(), u"");

    // With no settings file the enciphered text is held in memory, and GetStoredText returns it
    // from there.
    TvxXMLStringEncryp unbound(nullptr, u"Password");
    unbound.SetValue(u"pedia");
    EXPECT_EQ(unbound.GetStoredText(), EncryptStringToHex(u"pedia", cDefaultPasswordKey));
    EXPECT_EQ(unbound.GetValue(), u"pedia");
}
