// Registry keys as sections of a hive file. The file is read when a key is opened and written whole to a
// temporary file that then replaces it.
#include "platform/win/Registry.h"

#include <mutex>

#include "platform/rtl/IniFiles.h"
#include "platform/win/KnownFolders.h"

namespace {

std::mutex gHiveLock;
// Indexed by whether the root is LocalMachine: 0 is the current user's file, 1 the machine's.
String gHiveFiles[2]; // guarded by gHiveLock; empty: the default

// "\Software\Maker\Product\" and "Software\Maker\Product" name the same key.
String SectionOf(const String& lKey) {
    // Only the separators at the two ends go; those inside stay as they are. A key made of nothing
    // but separators becomes empty, as the second loop stops at start.
    size_t start = 0, end = lKey.size();
    while (start < end && (lKey[start] == u'\\' || lKey[start] == u'/'))
        ++start;
    while (end > start && (lKey[end - 1] == u'\\' || lKey[end - 1] == u'/'))
        --end;
    return lKey.substr(start, end - start);
}

} // namespace

String GetRegistryHiveFile(TRegistryRoot lRoot) {
    {
        // The lock is held while the string is copied into the result, because set refers to the
        // shared entry. It is released before the default is worked out.
        std::lock_guard<std::mutex> g(gHiveLock);
        const String& set = gHiveFiles[lRoot == TRegistryRoot::LocalMachine];
        if (!set.empty()) return set;
    }
    return lRoot == TRegistryRoot::LocalMachine ? String(u"/etc/xdg/halvern/registry.ini")
                                                : GetConfigFolder() + u"halvern/registry.ini";
}

void SetRegistryHiveFile(TRegistryRoot lRoot, const String& lFile) {
    std::lock_guard<std::mutex> g(gHiveLock);
    gHiveFiles[lRoot == TRegistryRoot::LocalMachine] = lFile;
}

TRegistry::TRegistry(TRegistryRoot lRoot) : FRoot(lRoot) {}

// Defined here, where TMemIniFile is a complete type; the header only declares it, and unique_ptr
// cannot delete it there.
TRegistry::~TRegistry() = default;

// Reads the file anew and leaves an open key alone.
bool TRegistry::KeyExists(const String& lKey) const {
    const TMemIniFile hive(GetRegistryHiveFile(FRoot));
    return hive.SectionExists(SectionOf(lKey));
}

bool TRegistry::OpenKeyReadOnly(const String& lKey) {
    // Whatever was open is closed first, so after a failure no key is open, not even the earlier
    // one.
    CloseKey();
    auto hive = std::make_unique<TMemIniFile>(GetRegistryHiveFile(FRoot));
    if (!hive->SectionExists(SectionOf(lKey))) return false;
    FHive = std::move(hive);
    FKey = SectionOf(lKey);
    return true;
}

bool TRegistry::OpenKey(const String& lKey, bool lCanCreate) {
    CloseKey();
    auto hive = std::make_unique<TMemIniFile>(GetRegistryHiveFile(FRoot));
    if (!hive->SectionExists(SectionOf(lKey)) && !lCanCreate) return false;
    FHive = std::move(hive);
    FKey = SectionOf(lKey);
    // A missing key is not written here; its section reaches the file with the first WriteString.
    FWritable = true;
    return true;
}

void TRegistry::CloseKey() {
    FHive.reset();
    FKey.clear();
    FWritable = false;
}

bool TRegistry::ValueExists(const String& lName) const {
    return FHive && FHive->ValueExists(FKey, lName);
}

String TRegistry::ReadString(const String& lName) const {
    return FHive ? FHive->ReadString(FKey, lName, u"") : String();
}

void TRegistry::WriteString(const String& lName, const String& lValue) {
    if (!FHive || !FWritable) throw ERegistryException(u"The registry key is not open for writing");
    // A line break would start a new line in the file, and "=" in a name would move the border
    // between name and value: "a=b" with value "c" would read back as "a" with "b=c".
    if (lValue.find_first_of(u"\r\n") != String::npos || lName.find_first_of(u"=\r\n[]") != String::npos)
        throw ERegistryException(u"A registry value holds one line of text");
    const String file = GetRegistryHiveFile(FRoot);
    // Written from the file as it is now, so that another program's change since the key was opened stays.
    TMemIniFile current(file);
    current.WriteString(FKey, lName, lValue);
    ForceDirectories(ExtractFilePath(file));
    TStringList lines;
    current.GetStrings(lines);
    // It lies in the same folder as the hive, so the rename stays within one file system.
    const String temporary = file + u".new";
    {
        // The block ends the life of out before the file is renamed.
        TMemIniFile out(temporary);
        out.SetStrings(lines);
        out.UpdateFile();
    }
    if (!RenameFile(temporary, file)) {
        DeleteFile(temporary);
        throw ERegistryException(u"The registry file cannot be written: " + file);
    }
    // Reached only after the file was replaced, so that later reads through this object find the
    // new value, and a failed write leaves its copy unchanged.
    FHive->WriteString(FKey, lName, lValue);
}
