// libsecret items under one schema of the programs; the fallback file as lines of two Base64 fields.
#include "platform/win/SecretStore.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/rtl/SysUtils.h"

namespace {

const SecretSchema* Schema() {
    // Static, so the pointer stays valid after the return. The null name ends the attribute list;
    // the calls below must pass their attributes under exactly these two names.
    static const SecretSchema schema = {"com.halvern.Quorvane.Setting",
                                        SECRET_SCHEMA_NONE,
                                        {{"section", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"setting", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Without a session bus libsecret would try to autolaunch one, which needs a display and may hang.
bool SessionBusKnown() {
    return !GetEnvironmentVariable(u"DBUS_SESSION_BUS_ADDRESS").empty();
}

constexpr char cB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bits gather in acc and leave six at a time, so at most four wait for the next byte. "M"
// (01001101) gives 010011 = 19, 'T'; the last two bits are filled up to 010000 = 16, 'Q', and
// padding makes it "TQ==".
std::string Base64(const std::string& s) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : s) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6)
            out += cB64[(acc >> (bits -= 6)) & 63];
    }
    if (bits) out += cB64[(acc << (6 - bits)) & 63];
    while (out.size() % 4)
        out += '=';
    return out;
}

// The reverse of Base64, ending at the first '='. For "TQ==" the digits 19 and 16 make the 12 bits
// of 1232, whose upper eight are 77, 'M'; the four left over are dropped. After a false return,
// out may hold the part decoded so far.
bool Unbase64(const std::string& s, std::string& out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=') break;
        // The length 64 keeps the array's closing NUL out of the search, so a NUL in the input is
        // refused instead of being taken for a digit.
        const char* p = std::char_traits<char>::find(cB64, 64, c);
        if (!p) return false;
        acc = (acc << 6) | uint32_t(p - cB64);
        if ((bits += 6) >= 8) out += char((acc >> (bits -= 8)) & 0xFF);
    }
    return true;
}

using TSecretMap = std::map<std::string, std::string>;

bool ReadSecretFile(const String& lFileName, TSecretMap& lMap) {
    lMap.clear();
    const int fd = ::open(ToNativePath(lFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A missing file counts as an empty map, which lets the first Store create it. Other failures,
    // such as a symbolic link turned down by O_NOFOLLOW, are errors.
    if (fd < 0) return errno == ENOENT;
    // fstat asks the open descriptor, not the path, so the checks hold for the very file that is
    // read, even if the name is replaced meanwhile.
    struct stat st {};
    std::string text;
    // Anyone else's file, or one others may read, is not trusted with (or for) a secret.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
              st.st_size < (1 << 20);
    if (ok) {
        text.resize(size_t(st.st_size));
        ok = ::read(fd, text.data(), text.size()) == ssize_t(text.size());
    }
    ::close(fd);
    if (!ok) return false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        std::string key, secret;
        // An empty secret leaves nothing after the space and decodes to an empty string that is
        // still found. Lines without a space or with a foreign character are skipped; of two lines
        // with the same key the later wins.
        if (space != std::string::npos && Unbase64(line.substr(0, space), key) &&
            Unbase64(line.substr(space + 1), secret))
            lMap[key] = secret;
    }
    return true;
}

bool WriteSecretFile(const String& lFileName, const TSecretMap& lMap) {
    std::string text;
    // Base64 contains neither blanks nor line breaks, so keys and secrets may hold both without
    // upsetting the line format.
    for (const auto& [key, secret] : lMap)
        text += Base64(key) + " " + Base64(secret) + "\n";
    // The temporary file lies beside the target, so the rename stays within one file system and
    // swaps the contents in one step: a reader sees the old file or the new one, not a
    // half-written one.
    std::string temp = ToNativePath(lFileName) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // 0600, created exclusively
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (ok && ::rename(temp.c_str(), ToNativePath(lFileName).c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace

bool SecretServiceStore(const String& lSection, const String& lSetting, const std::string& lSecret) {
    if (!SessionBusKnown()) return false;
    GError* error = nullptr;
    const gboolean ok = secret_password_store_sync(
        Schema(), SECRET_COLLECTION_DEFAULT, "Quorvane proxy password", lSecret.c_str(), nullptr, &error, "section",
        UTF8Encode(lSection).c_str(), "setting", UTF8Encode(lSetting).c_str(), nullptr);
    if (error) g_error_free(error);
    return ok;
}

bool SecretServiceLookup(const String& lSection, const String& lSetting, std::string& lSecret, bool& lFound) {
    lFound = false;
    lSecret.clear();
    if (!SessionBusKnown()) return false;
    GError* error = nullptr;
    // A null result without an error means that no item matches: the call then succeeds with
    // lFound false.
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "section", UTF8Encode(lSection).c_str(),
                                                "setting", UTF8Encode(lSetting).c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    if (secret) {
        lFound = true;
        lSecret = secret;
        // Overwrites the password before freeing it, which a plain g_free would not do.
        secret_password_free(secret);
    }
    return true;
}

bool SecretServiceClear(const String& lSection, const String& lSetting) {
    if (!SessionBusKnown()) return false;
    GError* error = nullptr;
    // The result, which tells whether an item was removed, is left aside: clearing an absent item
    // succeeds, and only an error counts as failure.
    secret_password_clear_sync(Schema(), nullptr, &error, "section", UTF8Encode(lSection).c_str(), "setting",
                               UTF8Encode(lSetting).c_str(), nullptr);
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

bool TUserSecretFile::Store(const String& lKey, const std::string& lSecret) {
    TSecretMap map;
    // Stop here when the file was refused: going on with the empty map would replace its entries
    // with this one alone.
    if (!ReadSecretFile(FFileName, map)) return false;
    map[UTF8Encode(lKey)] = lSecret;
    return WriteSecretFile(FFileName, map);
}

bool TUserSecretFile::Lookup(const String& lKey, std::string& lSecret) const {
    TSecretMap map;
    if (!ReadSecretFile(FFileName, map)) return false;
    const auto it = map.find(UTF8Encode(lKey));
    // False stands for an absent key as well as an unreadable file; lSecret keeps its old value in
    // both cases.
    if (it == map.end()) return false;
    lSecret = it->second;
    return true;
}

bool TUserSecretFile::Remove(const String& lKey) {
    TSecretMap map;
    if (!ReadSecretFile(FFileName, map)) return false;
    // An absent key is already the wanted outcome, so the file is not rewritten.
    if (!map.erase(UTF8Encode(lKey))) return true;
    return WriteSecretFile(FFileName, map);
}
